// Records of the alarm host's dedicated exports (users, keyboard users,
// operators, air condition, report modes, list entries, channel masks).
#include "module/config/ConvertAlarmHostUsers.h"

#include <string.h>

#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// A user record: the device size word is tested on a get (6) and written on
// a set; the application size word is written on a get and not tested on a
// set. Nothing is zero-filled: the caller's other bytes stay.
template <size_t N>
constexpr RecordKind UserRecord(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    return Rec(name, devSize, appSize, false, false, fields);
}

// Name, 16 bytes, the address pair (network order), a word and a half-word
// as they are, four bytes and 32 flags from a 4-byte map.
constexpr Field kDeviceUser[] = {ApiSize<440>(), Copy(4, 4, 32),  Copy(36, 36, 16),   PairNet(52, 52),
                                 Copy(76, 196, 4), Copy(80, 200, 2), Copy(82, 202, 4), BitsLsb(86, 206, 32)};
constexpr Field kKeyboardUser[] = {ApiSize<1080>(), U32(4, 4), BitsLsb(8, 8, 512)};
constexpr Field kOperateUser[] = {Copy(4, 4, 32), Copy(36, 36, 20)};
constexpr Field kAirCondition[] = {Copy(4, 4, 3)};
constexpr Field kReportMode[] = {Copy(4, 4, 40)};
constexpr Field kListItem[] = {U32(0, 0), Copy(4, 4, 16)};

// Channel i is bit i mod 8 of byte i / 8; a flag selects its channel when its
// lowest bit is 1 (the flag's other bits are ignored).
constexpr uint32_t kChannels = 512;
int32_t PackChannelMask(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirSet) return kNoError;
    for (uint32_t i = 0; i < kChannels; ++i)
        if (app[i] & 1) dev[i / 8] = (uint8_t)(dev[i / 8] | (1u << (i % 8)));
    return 0;
}
constexpr HookDesc kChanMaskHook = {"channel mask", kChannels / 8, kChannels, &PackChannelMask};
constexpr Field kChanMask[] = {SetOnly(HookOf(kChanMaskHook, 0, 0))};

}  // namespace

constexpr RecordKind kAlarmDeviceUserKind = UserRecord("ConvertAlarmDeviceUser", 212, 440, kDeviceUser);
constexpr RecordKind kKeyboardUserKind = UserRecord("ConvertKeyboardUser", 200, 1080, kKeyboardUser);
constexpr RecordKind kOperateUserKind = KindE("ConvertOperateUser", 116, 116, SizeWord::U32BE, SizeWord::U32Host,
                                              kErrDeviceSize, kErrParameter, false, BOTH, kOperateUser);
constexpr RecordKind kAirConditionKind = KindE("ConvertAirCondition", 16, 16, SizeWord::U32BE, SizeWord::None,
                                               kErrDeviceSize, kErrParameter, false, TO_DEV, kAirCondition, kNoError);
constexpr RecordKind kAlarmHostReportModeKind =
    KindE("ConvertAlarmHostReportMode", 44, 44, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize, kErrDeviceSize,
          false, BOTH, kReportMode);
constexpr RecordKind kDeviceTypeItemKind = KindE("ConvertDeviceTypeItemNetToHost", 20, 20, SizeWord::None,
                                                 SizeWord::None, kErrDeviceSize, kErrParameter, false, TO_APP,
                                                 kListItem, kNoError);
constexpr RecordKind kDeviceProtoItemKind = KindE("ConvertDeviceProtoItemNetToHost", 20, 20, SizeWord::None,
                                                  SizeWord::None, kErrDeviceSize, kErrParameter, false, TO_APP,
                                                  kListItem, kNoError);
constexpr RecordKind kAlarmHostChanMaskKind = KindE("ConvertAlarmHostChanMaskHostToNet", 96, 512, SizeWord::None,
                                                    SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_DEV,
                                                    kChanMask, kNoError);

int32_t ConvertDeviceList(const RecordKind &item, uint8_t *reply, size_t returned, uint8_t *list, size_t listLen) {
    if (returned < 4 || listLen < kDeviceListSize) return kErrDeviceSize;
    const uint64_t count = CfgLoadBE32(reply);
    if (count > kDeviceListMaxEntries || 4 + count * kDeviceListEntryLen > returned) return kErrDeviceSize;
    // Converted apart first: the caller's list is written only when every entry converted.
    std::vector<uint8_t> out(kDeviceListSize, 0);
    const uint32_t size = (uint32_t)kDeviceListSize, n = (uint32_t)count;
    memcpy(out.data(), &size, 4);
    memcpy(out.data() + 4, &n, 4);
    for (size_t i = 0; i < count; ++i) {
        const int32_t r = ConvertRecord(item, reply + 4 + kDeviceListEntryLen * i, kDeviceListEntryLen,
                                        out.data() + 8 + kDeviceListEntryLen * i, kDeviceListEntryLen, kDirGet);
        if (r != 0) return r;
    }
    memcpy(list, out.data(), kDeviceListSize);
    return 0;
}

int32_t ConvertReportModeList(uint8_t *reply, size_t returned, uint8_t *out, size_t outLen) {
    if (returned < kReportModeHeadLen) return kErrDeviceSize;
    const size_t count = reply[0];
    if (count * kReportModeLen != outLen || kReportModeHeadLen + count * kReportModeLen > returned)
        return kErrDeviceSize;
    std::vector<uint8_t> modes(outLen, 0);
    for (size_t i = 0; i < count; ++i) {
        const int32_t r = ConvertRecord(kAlarmHostReportModeKind, reply + kReportModeHeadLen + kReportModeLen * i,
                                        kReportModeLen, modes.data() + kReportModeLen * i, kReportModeLen, kDirGet);
        if (r != 0) return r;
    }
    if (outLen) memcpy(out, modes.data(), outLen);
    return 0;
}

}  // namespace cfg
