// Frame-format records of devices that read transaction text from teller
// machines and card terminals: the client frame format (old and V30), the
// ATM frame format V30 and the ATM protocol list. Their exports send the
// device commands themselves and convert with these kinds.
#include <string.h>

#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr Field Hook(const HookDesc &hook, uint32_t dev, uint32_t app) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, BOTH, &hook};
}

// The ATM records check no size: they write the target's size word
// (big-endian on the device side) over whatever the target held.
template <uint32_t DevSize, uint32_t AppSize>
int32_t WriteSize(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet) {
        const uint32_t size = AppSize;
        memcpy(app, &size, 4);
    } else {
        CfgStoreBE32(dev, DevSize);
    }
    return 0;
}
constexpr HookDesc kAtmFrameSize = {"ATM frame format size", 4, 4, WriteSize<1908, 2084>};
constexpr HookDesc kAtmProtocolSize = {"ATM protocol list size", 4, 4, WriteSize<36920, 36920>};

constexpr Field kClientFields[] = {U32(4, 24),      Ip4Rev(8, 4),     U32(12, 20), U32(16, 28, 2),
                                   Copy(24, 36, 12), U32(36, 48, 6), Copy(60, 72, 120)};

constexpr Field kClientV30Fields[] = {PairRev(4, 4),     U32(28, 148, 4), Copy(44, 164, 12), U32(56, 176, 6),
                                      Copy(80, 200, 120), U16(200, 320),  U16(202, 322)};

// ---- ATM frame format V30 blocks (equal offsets on both sides unless noted) ----

constexpr Field kHeadFields[] = {Copy(0, 0, 1), U32(4, 4), Copy(8, 8, 12), Copy(20, 20, 3)};
constexpr RecordKind kHead = Plain("frame head block", 32, 32, kHeadFields);
constexpr Field kPortFields[] = {Copy(0, 0, 2), Copy(4, 4, 24)};
constexpr RecordKind kPort = Plain("frame port block", 28, 28, kPortFields);
constexpr Field kOptionFields[] = {Copy(0, 0, 3), Copy(4, 4, 16)};
constexpr RecordKind kOption = Plain("frame option block", 20, 20, kOptionFields);
constexpr Field kMatchFields[] = {Copy(0, 0, 1), U32(4, 4, 3), Copy(16, 16, 1), Copy(20, 20, 12), U32(32, 32, 2)};
constexpr RecordKind kMatch = Plain("frame match block", 48, 48, kMatchFields);
constexpr Field kPairFields[] = {Copy(0, 0, 1), U32(4, 4, 2)};
constexpr RecordKind kPair = Plain("frame pair block", 12, 12, kPairFields);
constexpr Field kFrameFields[] = {Sub(kHead, 0, 0), Sub(kMatch, 32, 32), Sub(kPair, 80, 80), Copy(100, 100, 12)};
constexpr RecordKind kFrame = Plain("frame block", 120, 120, kFrameFields);
constexpr Field kItemFields[] = {Sub(kHead, 0, 0), Sub(kPair, 32, 32), Copy(52, 52, 24), Copy(76, 76, 1)};
constexpr RecordKind kItem = Plain("frame item block", 84, 84, kItemFields);
constexpr Field kFlagFields[] = {BitsLsb(0, 0, 64), U32(8, 64), Copy(12, 68, 1)};
constexpr RecordKind kFlagBlock = Plain("frame flag block", 13, 69, kFlagFields);
constexpr Field kEndFields[] = {Sub(kHead, 0, 0), Copy(32, 32, 4), Copy(56, 56, 8), Copy(64, 64, 1, TO_APP),
                                Sub(kPair, 92, 92)};
constexpr RecordKind kEnd = Plain("frame end block", 120, 120, kEndFields);
constexpr Field kEnd2Fields[] = {Sub(kHead, 0, 0), Copy(32, 32, 1), Copy(56, 56, 1), Copy(60, 60, 8),
                                 Copy(68, 68, 1), Copy(72, 72, 1), Sub(kPair, 92, 92)};
constexpr RecordKind kEnd2 = Plain("frame end block 2", 104, 104, kEnd2Fields);

// Input type byte: 1 and 2 are exchanged between the sides, others copied.
constexpr MapPair kInputSwap[] = {{1, 2}, {2, 1}};
constexpr TypeMapDesc kInputType = {"ATM input type", 1, 1, kInputSwap, 2, kInputSwap, 2, false, 0};

constexpr Field kAtmFields[] = {
    Hook(kAtmFrameSize, 0, 0),
    Copy(4, 4, 1),
    {Op::TypeMap, 5, 5, 1, 0, 0, 0, BOTH, &kInputType},
    Copy(8, 8, 32),
    PairRev(40, 40),
    U16(64, 184),
    U32(68, 188),
    Sub(kPort, 72, 192),
    Sub(kOption, 112, 232),
    Sub(kFrame, 144, 264),
    Sub(kItem, 264, 384, 12),
    Sub(kFrame, 1272, 1392, 2),
    Sub(kFlagBlock, 1512, 1632),
    Sub(kEnd, 1536, 1712),
    Sub(kEnd2, 1656, 1832),
};

// ATM protocol list: 1025 entries {u32 id, 32-byte name} one after the other
// on the device, each of the four lists behind its count in the application.
constexpr Field kProtocolEntryFields[] = {U32(0, 0), Copy(4, 4, 32)};
constexpr RecordKind kProtocolEntry = Plain("ATM protocol entry", 36, 36, kProtocolEntryFields);
constexpr Field kProtocolFields[] = {
    Hook(kAtmProtocolSize, 0, 0),
    Sub(kProtocolEntry, 4, 8, 256),
    Sub(kProtocolEntry, 4 + 36 * 256, 9228, 256),
    Sub(kProtocolEntry, 4 + 36 * 512, 18448, 256),
    Sub(kProtocolEntry, 4 + 36 * 768, 27668, 257),
    U32(36904, 4), U32(36908, 9224), U32(36912, 18444), U32(36916, 27664),  // list counts
};

constexpr RecordKind Unchecked(const char *name, uint32_t devSize, uint32_t appSize, const Field *fields,
                               uint32_t count) {
    return {name, devSize, appSize, SizeWord::None, SizeWord::None, BOTH, kErrParameter, false,
            kErrDeviceSize, kErrParameter, fields, count};
}

}  // namespace

constexpr RecordKind kClientFrameFormatKind = Sized("ConvertClientFrameFormat", 180, 192, kClientFields);
constexpr RecordKind kClientFrameFormatV30Kind = Sized("ConvertClientFrameFormatV30", 228, 348, kClientV30Fields);
constexpr RecordKind kAtmFrameFormatV30Kind = Unchecked("ConvertAtmFrameFormatV30", 1908, 2084, kAtmFields,
                                                        (uint32_t)(sizeof(kAtmFields) / sizeof(kAtmFields[0])));
constexpr RecordKind kAtmProtocolKind = Unchecked("ConvertAtmProtocol", 36920, 36920, kProtocolFields,
                                                  (uint32_t)(sizeof(kProtocolFields) / sizeof(kProtocolFields[0])));

}  // namespace cfg
