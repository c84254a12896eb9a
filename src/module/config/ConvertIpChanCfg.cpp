// IP-channel records of three generations: the IP channel record, the
// extended record (devices from 3.1 build 2009-07-30) and the stream-source
// record, whose entries name their source in one of six forms chosen by the
// entry's form byte.
#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "Brevant.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

// An address pair in network order. It takes 24 bytes on the device and 144 in the application, as
// the layouts below show: a pair at 4/4 is followed by a field at 28/148. Each pair thus pushes
// the later application offsets 120 further out.
constexpr Field PairNet(uint32_t dev, uint32_t app) {
    return {Op::AddrPair, dev, app, 1, 0, 0, kIpv4NetworkOrder, BOTH, nullptr};
}
constexpr Field Ip6(uint32_t dev, uint32_t app) { return {Op::Ipv6, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }

// IP-device entry of the IP channel record: device 112 bytes, application 232.
constexpr Field kIpcDevFields[] = {U32(0, 0),     Copy(4, 4, 32), Copy(36, 36, 16), Ip4Rev(52, 52),
                                   Ip6(56, 68),   U16(76, 196),   Copy(78, 198, 34)};
// The two addresses occupy device bytes 52-75 and application bytes 52-195. Fields behind them sit
// 120 bytes further on in the application, which is also the whole difference between 112 and 232.
constexpr RecordKind kIpcDevEntry = Plain("IP-device entry of the IP channel record", 112, 232, kIpcDevFields);

// Offsets follow from the entry sizes: 4 + 32 * 112 = 3588 on the device and 4 + 32 * 232 = 7428
// in the application. The 32 flags take 4 bytes as bits but 32 as bytes, so the channel entries
// start at 3592 and 7460.
constexpr Field kIpcCfgFields[] = {
    Sub(kIpcDevEntry, 4, 4, 32),
    BitsLsb(3588, 7428, 32),    // channel enable flags
    Copy(3592, 7460, 1152),     // 32 IP-channel entries
};

// Same plan as the older record with larger device entries: (5636 - 4) / 32 = 176 bytes on the
// device and (9476 - 4) / 32 = 296 in the application. The channel entries, 36 bytes on either
// side, go through their own kind here instead of a plain copy.
constexpr Field kIpcCfgExFields[] = {
    Sub(kIpcDevInfoKind, 4, 4, 32),
    BitsLsb(5636, 9476, 32),
    Sub(kIpcChanInfoKind, 5640, 9508, 32),
};

// ---- stream-source entries ----

// The form 1 block begins with its own size: 252 big-endian on the device,
// 492 in the application.
int32_t Form1Size(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    // The target gets its own size as a constant. The source's size word is neither copied, since
    // the two sides differ, nor checked.
    if (direction == kDirGet) {
        const uint32_t size = 492;
        memcpy(app, &size, 4);
    } else {
        CfgStoreBE32(dev, 252);
    }
    return 0;
}
constexpr HookDesc kForm1Size = {"form 1 block size", 4, 4, Form1Size};

constexpr Field kHeadFields[] = {Copy(0, 0, 1), PairRev(4, 4), U16(28, 148), Copy(30, 150, 1)};
constexpr RecordKind kHeadBlock = Plain("ConvertStreamSourceHeadBlock", 100, 220, kHeadFields);
constexpr Field kAddrBlockFields[] = {PairRev(0, 0),   U16(24, 144),     Copy(26, 146, 3),  Copy(30, 150, 4),
                                      Copy(36, 156, 64), Copy(100, 220, 32), Copy(132, 252, 16)};
constexpr RecordKind kAddrBlock = Plain("ConvertStreamSourceAddrBlock", 148, 268, kAddrBlockFields);

// The parts follow each other without gaps: 4 + 100 = 104 and 104 + 148 = 252 on the device, 4 +
// 220 = 224 and 224 + 268 = 492 in the application.
constexpr Field kForm1Fields[] = {{Op::Hook, 0, 0, 1, 0, 0, 0, BOTH, &kForm1Size}, Sub(kHeadBlock, 4, 4),
                                  Sub(kAddrBlock, 104, 224)};

constexpr Field kForm2Fields[] = {Copy(0, 0, 1),     PairNet(4, 4),      U16(28, 148),      U16(30, 150),
                                  Copy(32, 152, 32), U16(64, 184),       Copy(70, 190, 48), Copy(118, 238, 32),
                                  Copy(150, 270, 16), Copy(166, 286, 1)};
constexpr RecordKind kForm2 = Plain("ConvertStreamSourceForm2", 252, 492, kForm2Fields);

// Two address pairs, so the shift between the sides grows in steps: 120 after the first (28 to
// 148) and 240 after the second (56 to 296).
constexpr Field kForm3Fields[] = {Copy(0, 0, 1),      PairNet(4, 4),      U16(28, 148),      Copy(30, 150, 1),
                                  PairNet(32, 152),   U16(56, 296),       Copy(60, 300, 32), U16(92, 332, 2),
                                  Copy(96, 336, 48),  Copy(144, 384, 32), Copy(176, 416, 16), U16(192, 432),
                                  Copy(196, 436, 1),  Copy(198, 438, 2)};
constexpr RecordKind kForm3 = Plain("ConvertStreamSourceForm3", 252, 492, kForm3Fields);

// Copied as plain bytes, so no value in it changes byte order. Application bytes 252-491 of the
// block are not filled from the device.
constexpr Field kForm4Fields[] = {Copy(0, 0, 252)};
constexpr RecordKind kForm4 = Plain("ConvertStreamSourceForm4", 252, 492, kForm4Fields);

// There is no address pair in this form, so every offset is the same on both sides and the
// application block is used only up to byte 204.
constexpr Field kForm5Fields[] = {Copy(0, 0, 1),      Copy(4, 4, 64),     U16(68, 68, 2),    Copy(72, 72, 32),
                                  U16(104, 104),      Copy(108, 108, 48), Copy(156, 156, 32), Copy(188, 188, 16),
                                  Copy(204, 204, 1)};
constexpr RecordKind kForm5 = Plain("ConvertStreamSourceForm5", 252, 492, kForm5Fields);

}  // namespace

constexpr RecordKind kStreamSourceForm1Kind = Plain("ConvertStreamSourceForm1", 252, 492, kForm1Fields);

namespace {

// Forms above 5 leave the block zero.
constexpr UnionMember kForms[] = {{0, &kIpcChanInfoKind}, {1, &kStreamSourceForm1Kind}, {2, &kForm2},
                                  {3, &kForm3},           {4, &kForm4},                 {5, &kForm5}};
// The selector offsets 0 and 0 count from the start of the entry, not of the block: they name the
// one-byte form field that kEntryFields copies before the union at 4. The sizes 252 and 492 are
// the room for the largest form; the channel form 0 needs much less.
constexpr UnionDesc kFormUnion = {"stream-source form block", 252, 492, 0, 0, 1, kForms,
                                  (uint32_t)(sizeof(kForms) / sizeof(kForms[0]))};

constexpr Field kEntryFields[] = {Copy(0, 0, 1), {Op::Union, 4, 4, 1, 0, 0, 0, BOTH, &kFormUnion}};

}  // namespace

constexpr RecordKind kStreamSourceEntryKind = Plain("ConvertStreamSourceEntry", 256, 496, kEntryFields);

namespace {

// The 64 flags take 8 bytes on the device and 64 in the application, which puts the IP devices at
// 28 and 84. With 176 and 296 bytes each they end at 11292 and 19028, where the entries of 256 and
// 496 bytes begin. The last 20 bytes of both records are not carried.
constexpr Field kStreamSourceFields[] = {
    U32(4, 4, 4),                              // counts 1-3, first IP channel number
    BitsLsb(20, 20, 64),                       // channel enable flags
    Sub(kIpcDevInfoKind, 28, 84, 64),
    Sub(kStreamSourceEntryKind, 11292, 19028, 64),
};

}  // namespace

constexpr RecordKind kIpcCfgKind = Sized("ConvertIpcCfg", 4744, 8612, kIpcCfgFields);
constexpr RecordKind kIpcCfgExKind = Sized("ConvertIpcCfgEx", 6792, 10660, kIpcCfgExFields);
constexpr RecordKind kIpcStreamSourceCfgKind = Sized("ConvertIpcStreamSourceCfg", 27696, 50792, kStreamSourceFields);

// Adds a diagnostic to the plain conversion and returns the engine's result unchanged. It neither
// retries with the older layout nor sets the last error, so both are left to the caller.
int32_t ConvertIpcCfgEx(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                        const ConvertContext &context) {
    const int32_t result = ConvertRecord(kIpcCfgExKind, wire, wireLen, api, apiLen, direction, context);
    // The log line sets the size the device reported beside the two known ones, so that 4744 where
    // 6792 was expected points to the older record.
    if (result == kErrDeviceSize) {
        // A device that answers with the older record shows its size here.
        SDK_ERROR("dev size%d, local size %d, size %d", (int)CfgLoadBE32(wire), (int)kIpcCfgExKind.devSize,
                  (int)kIpcCfgKind.devSize);
    }
    return result;
}

// The application side of the kinds is the public record of their name.
static_assert(kIpcCfgKind.appSize == sizeof(NET_VIG_IPC_CFG) && kIpcDevEntry.appSize == sizeof(NET_VIG_IPC_DEVINFO_OLD));
static_assert(kIpcCfgExKind.appSize == sizeof(NET_VIG_IPC_CFG_EX));
static_assert(kIpcStreamSourceCfgKind.appSize == sizeof(NET_VIG_STREAM_SOURCE_CFG) &&
              kStreamSourceEntryKind.appSize == sizeof(NET_VIG_STREAM_SOURCE));

}  // namespace cfg
