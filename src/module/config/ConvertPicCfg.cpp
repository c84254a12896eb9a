// Picture records of three generations and the compression records.
// Positions and rectangles lie in a 704 x 576 picture: a set clamps them and
// writes the clamped values back into the caller's record too. The old
// picture record has a short device form for the earliest devices, chosen by
// the device version.
#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "Brevant.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

// Devices before 1.3 build 2005-04-01 send the 196-byte old picture record.
constexpr uint32_t kShortPicVersion = 0x01031501;

constexpr Field Point(uint32_t dev, uint32_t app) { return {Op::Clamp704Point, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
constexpr Field Rect(uint32_t dev, uint32_t app, uint32_t n = 1) {
    return {Op::Clamp704Rect, dev, app, n, 0, 0, 0, BOTH, nullptr};
}
// An application byte carried in the low byte of a big-endian device word.
constexpr Field ByteInWord(uint32_t dev, uint32_t app) { return Copy(dev + 3, app, 1); }
constexpr Field Hook(const HookDesc &hook, uint32_t dev, uint32_t app) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, BOTH, &hook};
}

// ---- picture records ----

constexpr Field kPicV30Fields[] = {
    Copy(4, 4, 32),            // channel name
    U32(36, 36),               // value 1
    Copy(40, 40, 64),          // display block
    U32(104, 104),             // name value
    Point(108, 108),           // name position
    ByteInWord(112, 112),      // value 2
    U32(116, 116),             // block 1 handling
    BitsLsb(120, 120, 96),
    Copy(136, 216, 224),       // block 1 schedule
    ByteInWord(360, 440),      // block 2 value
    U32(364, 444),
    BitsLsb(368, 448, 96),
    Copy(384, 544, 224),
    BitsLsb(608, 768, 64 * 96),  // detection grid, 12 bytes a row
    Copy(1376, 6912, 3),       // grid settings
    U32(1380, 6916),           // block 3 handling
    BitsLsb(1384, 6920, 96),
    Copy(1400, 7016, 224),
    BitsLsb(1624, 7240, 64),   // block 3 second flags
    U32(1640, 7304),           // block 4 value
    Rect(1644, 7308),
    U32(1652, 7316),
    BitsLsb(1656, 7320, 96),
    Copy(1672, 7416, 224),
    U32(1896, 7640),           // mask value
    Rect(1900, 7644, 4),       // masking rectangles
    U32(1932, 7676),           // value 3
    Point(1936, 7680),         // second position
    Copy(1940, 7684, 5),       // display bytes
};

// One row of the old detection grid: bits 0-21 of a big-endian word.
constexpr Field kGridRowFields[] = {BitsBE32(0, 0, 22)};
constexpr RecordKind kGridRow = Plain("detection grid row", 4, 22, kGridRowFields);

// Fields 0-843 of the application record, shared by the 556- and 532-byte forms.
#define PIC_COMMON_FIELDS(gridSettings)                                                                       \
    Copy(4, 4, 32), U32(36, 36), Copy(40, 40, 4), U32(44, 44), Point(48, 48), ByteInWord(52, 52), U32(56, 56), \
        BitsBE32(60, 60, 4), Copy(64, 64, 112), Sub(kGridRow, 176, 176, 18), Copy(248, 572, gridSettings),    \
        U32(252, 576), BitsBE32(256, 580, 4), Copy(260, 584, 112), BitsBE32(372, 696, 16), U32(376, 712),      \
        Rect(380, 716), U32(388, 724), BitsBE32(392, 728, 4), Copy(396, 732, 112), U32(508, 844)

constexpr Field kPicExFields[] = {
    PIC_COMMON_FIELDS(3),
    Rect(512, 848, 4),   // masking rectangles
    U32(544, 880),       // value 3
    Point(548, 884),     // second position
    Copy(552, 888, 4),   // display bytes 2
};

constexpr Field kPicFields[] = {
    PIC_COMMON_FIELDS(2),
    Rect(512, 848),      // masking rectangle
    U32(520, 856),
    Point(524, 860),
    Copy(528, 864, 3),
};
#undef PIC_COMMON_FIELDS

// The 196-byte form has no schedules.
constexpr Field kPicShortFields[] = {
    Copy(4, 4, 32),      U32(36, 36),           Copy(40, 40, 4),        U32(44, 44),
    Point(48, 48),       ByteInWord(52, 52),    U32(56, 56),            BitsBE32(60, 60, 4),
    Sub(kGridRow, 64, 176, 18),                 Copy(136, 572, 2),      U32(140, 576),
    BitsBE32(144, 580, 4),                      BitsBE32(148, 696, 16), U32(152, 712),
    Rect(156, 716),      U32(164, 724),         BitsBE32(168, 728, 4),  U32(172, 844),
    Rect(176, 848),      U32(184, 856),         Point(188, 860),        Copy(192, 864, 3),
};

// ---- compression records ----

// Stream type byte: a device 1 is the application's 0, anything else 1; the
// application's 0 goes out as 1, anything else as 3. With bit 7 kept the rule
// applies to the low seven bits and bit 7 passes unchanged.
uint8_t StreamType(uint8_t v, int32_t direction) {
    if (direction == kDirGet) return v == 1 ? 0 : 1;
    return v == 0 ? 1 : 3;
}
int32_t StreamTypeByte(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet)
        app[0] = StreamType(dev[0], direction);
    else
        dev[0] = StreamType(app[0], direction);
    return 0;
}
int32_t StreamTypeByteKeep7(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    const uint8_t from = direction == kDirGet ? dev[0] : app[0];
    const uint8_t to = (uint8_t)((from & 0x80) | StreamType((uint8_t)(from & 0x7F), direction));
    (direction == kDirGet ? app : dev)[0] = to;
    return 0;
}
constexpr HookDesc kStreamType = {"stream type byte", 1, 1, StreamTypeByte};
constexpr HookDesc kStreamTypeKeep7 = {"stream type byte, bit 7 kept", 1, 1, StreamTypeByteKeep7};

constexpr Field kStreamEntryFields[] = {Hook(kStreamType, 0, 0), Copy(1, 1, 3), U32(4, 4, 2), U16(12, 12),
                                        Copy(14, 14, 5)};
constexpr RecordKind kStreamEntry = Plain("stream compression entry", 28, 28, kStreamEntryFields);
constexpr Field kStreamEntryKeep7Fields[] = {Hook(kStreamTypeKeep7, 0, 0), Copy(1, 1, 3), U32(4, 4, 2),
                                             U16(12, 12), Copy(14, 14, 5)};
constexpr RecordKind kStreamEntryKeep7 = Plain("stream compression entry, bit 7 kept", 28, 28,
                                               kStreamEntryKeep7Fields);
constexpr Field kStreamCompressionFields[] = {Sub(kStreamEntry, 4, 4, 2), Sub(kStreamEntryKeep7, 60, 60),
                                              Sub(kStreamEntry, 88, 88)};

constexpr Field kHalfFields[] = {Hook(kStreamType, 0, 0), Copy(1, 1, 3), U32(4, 4, 2)};
constexpr RecordKind kHalf = Plain("compression half", 12, 12, kHalfFields);
constexpr Field kHalfKeep7Fields[] = {Hook(kStreamTypeKeep7, 0, 0), Copy(1, 1, 3), U32(4, 4, 2)};
constexpr RecordKind kHalfKeep7 = Plain("compression half, bit 7 kept", 12, 12, kHalfKeep7Fields);
constexpr Field kCompressionFields[] = {Sub(kHalfKeep7, 4, 4), Sub(kHalf, 16, 16)};

constexpr Field kHalfExFields[] = {Hook(kStreamType, 0, 0), Copy(1, 1, 3), U32(4, 4, 2), U16(12, 12),
                                   Copy(14, 14, 2)};
constexpr RecordKind kHalfEx = Plain("extended compression half", 16, 16, kHalfExFields);
constexpr Field kCompressionExFields[] = {Sub(kHalfEx, 4, 4, 2)};

}  // namespace

constexpr RecordKind kPicCfgV30Kind = Sized("ConvertPicCfgV30", 1968, 7752, kPicV30Fields);
constexpr RecordKind kPicCfgExKind = Sized("ConvertPicCfgEx", 556, 892, kPicExFields);
constexpr RecordKind kPicCfgKind = Sized("ConvertPicCfg", 532, 868, kPicFields);
constexpr RecordKind kPicCfgShortKind = Sized("ConvertPicCfg, 196-byte form", 196, 868, kPicShortFields);
constexpr RecordKind kStreamCompressionKind = Sized("ConvertStreamCompression", 116, 116, kStreamCompressionFields);
constexpr RecordKind kCompressionCfgKind = Sized("ConvertCompressionCfg", 28, 28, kCompressionFields);
constexpr RecordKind kCompressionCfgExKind = Sized("ConvertCompressionCfgEx", 36, 36, kCompressionExFields);

int32_t ConvertPicCfg(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                      const ConvertContext &context) {
    const bool shortForm = context.devVersion < kShortPicVersion;
    const int32_t result =
        ConvertRecord(shortForm ? kPicCfgShortKind : kPicCfgKind, wire, wireLen, api, apiLen, direction, context);
    if (result == 0 && shortForm && direction == kDirGet) {
        uint16_t r[4];
        memcpy(r, api + 848, sizeof(r));
        SDK_INFO("x:%d y:%d w:%d h:%d", r[0], r[1], r[2], r[3]);
    }
    return result;
}

// The application side of the kinds is the public record of their name.
static_assert(kPicCfgV30Kind.appSize == sizeof(NET_VIG_PICCFG_V30));

}  // namespace cfg
