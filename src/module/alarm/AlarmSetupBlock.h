// The 20-byte set-up block that an alarm channel sends with its set-up
// command to devices that take one.
#ifndef ALARM_SETUP_BLOCK_H
#define ALARM_SETUP_BLOCK_H

#include <stdint.h>

// API record (20 bytes): size u32, two parameter bytes, 14 reserved bytes.
// Block: u32 BE 20, the two parameter bytes at 4 and 5, 14 bytes 0; all 20
// bytes 0 when the record's size word is not 20.
void ConvertAlarmSetupParam(const uint8_t record[20], uint8_t block[20]);

#endif  // ALARM_SETUP_BLOCK_H
