// Records of the mobile-device exports that the exports convert themselves
// besides their rows: the entries of the SMS list.
#ifndef MOBILE_RECORDS_H
#define MOBILE_RECORDS_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfgcmd {

// One SMS list entry (20 bytes each side): the first word and the 16-bit
// value at 12 big-endian on the device, the other bytes unchanged.
extern const cfg::RecordKind kSmsEntryKind;

constexpr uint32_t kSmsReplyMax = 10240;    // the SMS list reply buffer
constexpr uint32_t kSmsEntriesAt = 16;      // first entry in the reply
constexpr uint32_t kSmsCountAt = 4;         // the reply's big-endian count
constexpr uint32_t kSmsEntrySize = 20;
constexpr uint32_t kSmsEntriesMax = 10224;  // entries must take fewer bytes than this

}  // namespace cfgcmd

#endif  // MOBILE_RECORDS_H
