#include "module/alarm/AlarmSetupBlock.h"

#include <string.h>

void ConvertAlarmSetupParam(const uint8_t record[20], uint8_t block[20]) {
    memset(block, 0, 20);
    uint32_t size;
    memcpy(&size, record, 4);
    // A record without its size word (or none at all) leaves the block zero.
    if (size != 20) return;
    block[3] = 20;
    block[4] = record[4];
    block[5] = record[5];
}
