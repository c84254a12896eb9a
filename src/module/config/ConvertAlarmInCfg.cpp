// Alarm-input records (old and V30) and the two schedule records of SDK
// commands 116 and 1026. Flag lists travel as bit sets on the device side
// and as one byte per flag in the application record; schedules are copied.
#include <string.h>

#include "QprUtil.h"
#include "Brevant.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr Field kAlarmInFields[] = {
    Copy(4, 4, 32),       // name
    Copy(36, 36, 3),      // option bytes
    U32(40, 40),
    BitsBE32(44, 44, 4),  // bits 0-3 of a big-endian word
    Copy(48, 48, 112),    // schedule 7 x 4
    BitsLsb(160, 160, 16),
    Copy(176, 176, 96),   // six 16-byte groups
};

constexpr Field kAlarmInV30Fields[] = {
    Copy(4, 4, 32),       // name
    Copy(36, 36, 3),      // option bytes
    U32(40, 40),
    BitsLsb(44, 44, 96),
    Copy(60, 140, 224),   // schedule 7 x 8
    BitsLsb(284, 364, 64),
    Copy(300, 428, 192),  // three groups of 64 bytes
    U16(492, 620, 64),
    Copy(620, 748, 256),  // four groups of 64 bytes
};

constexpr Field kCmd116Fields[] = {Copy(4, 4, 32), U32(36, 36), Copy(40, 40, 112)};
constexpr Field kCmd1026Fields[] = {Copy(4, 4, 32), U32(36, 36), Copy(40, 40, 224)};

}  // namespace

constexpr RecordKind kAlarmInCfgKind = Sized("ConvertAlarmInCfg", 272, 272, kAlarmInFields);
constexpr RecordKind kAlarmInCfgV30Kind = Sized("ConvertAlarmInCfgV30", 876, 1020, kAlarmInV30Fields);
constexpr RecordKind kBaseCfgCmd116Kind = Sized("ConvertBaseCfgCmd116", 152, 152, kCmd116Fields);
constexpr RecordKind kBaseCfgCmd1026Kind = Sized("ConvertBaseCfgCmd1026", 280, 280, kCmd1026Fields);

int32_t ConvertAlarmInCfgV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                             const ConvertContext &context) {
    if (direction == kDirSet && api && apiLen >= 4) {
        // The record sizes of a set, for the debugger's output (never the log file).
        uint32_t size;
        memcpy(&size, api, 4);
        QPR_OutputDebug("lpOuter->dwSize %d\n", (int)size);
        QPR_OutputDebug("sizeof(NET_VIG_ALARMINCFG_V30) %d\n", (int)kAlarmInCfgV30Kind.appSize);
    }
    return ConvertRecord(kAlarmInCfgV30Kind, wire, wireLen, api, apiLen, direction, context);
}

// The application side of the kinds is the public record of their name.
static_assert(kAlarmInCfgKind.appSize == sizeof(NET_VIG_ALARMINCFG));
static_assert(kAlarmInCfgV30Kind.appSize == sizeof(NET_VIG_ALARMINCFG_V30));

}  // namespace cfg
