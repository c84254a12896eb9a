// The device's compression-ability list (the reply of ability types 0x400 to
// 0x402) converted into the caller's 160232-byte list record. A pure function
// over the bytes received (no device, no last error).
#ifndef ABILITY_LIST_REPLY_H
#define ABILITY_LIST_REPLY_H

#include <stdint.h>

// Clears the record (kAbilityListRecordSize bytes at `out`), sets its size
// word and converts the items and entries as far as the `replyLen` bytes
// hold them: at most 12 items of at most 256 entries.
void ConvertAbilityList(const uint8_t *reply, uint32_t replyLen, uint8_t *out);

#endif  // ABILITY_LIST_REPLY_H
