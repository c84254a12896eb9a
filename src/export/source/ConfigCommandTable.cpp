/*
 * Describes the device commands of the configuration exports as constant rows and finds a row by
 * name across the tables of the export families. Record kinds pair device offsets with the
 * caller's offsets, and a row joins such kinds to a command, a request form and a reply check.
 * Control enters through FindRow, which walks the family tables in order and hands back a pointer
 * to a constant row. ValidateRows walks the same tables and tests the rules that tie a row's
 * columns together. The tables are constant data, so lookups share no changing state.
 */
#include "export/source/ConfigCommandTable.h"

#include <string.h>

#include <set>
#include <string>

#include "Brevant.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRows.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// One conversion step for operations that the shared row helpers are not used for here. The device
// offset comes first and the application offset second, as in Op1(Op::Ipv6, 16, 28); swapping them
// still compiles.
constexpr Field Op1(Op op, uint32_t dev, uint32_t app, uint32_t param = 0) {
    return {op, dev, app, 1, 0, 0, param, BOTH, nullptr};
}
// Takes the field list as an array reference so its length is deduced and cannot drift from the
// list. The size words, the clearing and the directions are spelled out per kind, because a get
// and a set of one record often differ in them.
template <size_t N>
constexpr RecordKind K(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord, SizeWord appWord,
                       bool zeroFill, uint8_t dirs, const Field (&fields)[N]) {
    return {name, devSize, appSize, devWord, appWord, dirs, kErrParameter, zeroFill, kErrDeviceSize, kErrParameter,
            fields, (uint32_t)N};
}

// RTSP port: the record is cleared, its size set and the 16-bit port taken over.
constexpr Field kRtspFields[] = {U16(4, 4)};
// The port sits at bytes 4-5 on both sides, behind the length word. The get row uses a Leading
// check, so that length must say 60 before the port is converted.
constexpr RecordKind kRtsp = Sized("RTSP port record", 60, 60, kRtspFields);

// Output scale: one word of the older command, two of the newer record.
constexpr Field kWordFields[] = {U32(0, 0)};
// Shared by the rows for the older output scale, the behavior parameter key and the scene mode; a
// change here reaches all three replies.
constexpr RecordKind kWord = Plain("one word", 4, 4, kWordFields);
constexpr Field kScaleNewFields[] = {U32(4, 4, 2)};
// Get and set need separate kinds because their size words differ: the get writes the caller's
// host-order size, while the set writes the big-endian device length and does not check the
// caller's size.
constexpr RecordKind kScaleNewGet =
    K("output scale record", 20, 20, SizeWord::U32BE, SizeWord::U32Host, true, TO_APP, kScaleNewFields);
constexpr RecordKind kScaleNewSet =
    K("output scale record", 20, 20, SizeWord::U32BE, SizeWord::None, true, TO_DEV, kScaleNewFields);
constexpr Field kScaleOldFields[] = {U32(0, 4)};
// The older reply has no length word, so its word at device offset 0 lands at offset 4 of the
// caller's 20-byte record, behind the size. The remaining caller bytes are cleared, so the second
// scale word reads 0.
constexpr RecordKind kScaleOldGet =
    K("output scale word", 4, 20, SizeWord::None, SizeWord::U32Host, true, TO_APP, kScaleOldFields);
// Takes only the word at offset 4 of the caller's record into the 4-byte request; the second scale
// word cannot travel in the older command and is dropped.
constexpr RecordKind kScaleOldSet =
    K("output scale word", 4, 20, SizeWord::None, SizeWord::None, true, TO_DEV, kScaleOldFields);

// ATM port: a big-endian 16-bit port and two zero bytes.
constexpr Field kPortFields[] = {U16(0, 0)};
// The sizes differ on purpose: 4 bytes go over the wire but the caller holds a bare 2-byte port,
// so a get must not write more than 2 bytes to the caller.
constexpr RecordKind kPort = Plain("ATM port", 4, 2, kPortFields);

// Draw mode of a set: the length 12, then record bytes 4-11 unchanged.
constexpr Field kDrawModeFields[] = {Copy(4, 4, 8)};
// Used by the set row alone; the get row of the same record uses kVcaDrawModeKind. Keep the two in
// step when the layout changes.
constexpr RecordKind kDrawModeSet =
    K("draw mode", 12, 12, SizeWord::U32BE, SizeWord::None, true, TO_DEV, kDrawModeFields);

// Calibration check: a point of two thousandths on the way in, a rectangle or a
// thousandths word on the way back.
constexpr Field kPointFields[] = {Op1(Op::PointF, 0, 0)};
// Eight caller bytes shrink to four device bytes, one 16-bit value per coordinate, so 0.5 travels
// as 500 and anything finer than a thousandth is lost.
constexpr RecordKind kCalibPoint = K("calibration point", 4, 8, SizeWord::None, SizeWord::None, true, TO_DEV,
                                     kPointFields);
constexpr Field kRectFields[] = {Op1(Op::RectF, 0, 0)};
// The reply to a single point. It is half the size of the caller's record: 8 device bytes widen to
// 16.
constexpr RecordKind kCalibRect = K("calibration rectangle", 8, 16, SizeWord::None, SizeWord::None, false, TO_APP,
                                    kRectFields);
constexpr Field kMilliFields[] = {Op1(Op::MilliU32, 0, 0)};
// The reply of the "/points" row, whose request carries kCalibPointKind instead of a single point.
// Both rows use an Exact check, so a reply of the other form's length is refused.
constexpr RecordKind kCalibValue = K("calibration value", 4, 4, SizeWord::None, SizeWord::None, false, TO_APP,
                                     kMilliFields);

// IP-camera protocol list: the device's count word sits behind its entries.
constexpr Field kIpcProtoEntryFields[] = {U32(0, 0), Copy(4, 4, 16)};
constexpr RecordKind kIpcProtoEntry = Plain("IP-camera protocol entry", 20, 20, kIpcProtoEntryFields);
constexpr Field kIpcProtoFields[] = {Sub(kIpcProtoEntry, 4, 8, 50), U32(1004, 4), Copy(1008, 1008, 8)};
// The two layouts hold the count at opposite ends. On the device the 50 entries fill bytes 4-1003
// (50 x 20) and the count follows at 1004; for the caller the count is at 4 and the entries fill
// 8-1007. From byte 1008 on the offsets agree again.
constexpr RecordKind kIpcProto = K("IP-camera protocol list", 1016, 1016, SizeWord::U32BE, SizeWord::U32Host, true,
                                   TO_APP, kIpcProtoFields);

// Record label change: record bytes 0-63 and 96-135 at the same offsets, every other byte zero.
constexpr Field kLabelFields[] = {Copy(0, 0, 64), Copy(96, 96, 40)};
// The request is longer than the caller's record, 176 against 136 bytes. Clearing is what gives
// bytes 64-95 and 136-175 their zero value, so zeroFill must stay on.
constexpr RecordKind kLabel = K("record label change", 176, 136, SizeWord::None, SizeWord::None, true, TO_DEV,
                                kLabelFields);

// Record time span: the condition's byte at 4; the result's twelve words and a byte.
constexpr Field kSpanCondFields[] = {Copy(4, 4, 1)};
// The caller's size must be set to 68, as it is checked, and just one byte behind it is sent.
// Values in the rest of the condition do not reach the device.
constexpr RecordKind kSpanCond = K("record time span condition", 68, 68, SizeWord::U32BE, SizeWord::U32Host, true,
                                   TO_DEV, kSpanCondFields);
constexpr Field kSpanFields[] = {U32(4, 4, 12), Copy(52, 52, 1)};
// Twelve words from offset 4 end at 4 + 12 x 4 = 52, which is where the single byte follows.
constexpr RecordKind kSpan = K("record time span", 88, 88, SizeWord::U32BE, SizeWord::U32Host, true, TO_APP,
                               kSpanFields);

// UPnP NAT state: 12 entries; the text fields the entry does not write keep the caller's bytes.
constexpr Field kNatEntryFields[] = {U32(0, 0),          U16(4, 4, 2),         U32(8, 8),
                                     Ip4Rev(12, 12),     Op1(Op::Ipv6, 16, 28), Ip4Rev(36, 156),
                                     Op1(Op::Ipv6, 40, 172)};
// An address group takes 144 bytes in the caller's entry, 16 of IPv4 text and 128 for IPv6, hence
// 12 to 156 and 28 to 172. With clearing off, bytes no field writes keep what the caller had
// there.
constexpr RecordKind kNatEntry = K("UPnP NAT entry", 76, 316, SizeWord::None, SizeWord::None, false, TO_APP,
                                   kNatEntryFields);
constexpr Field kNatFields[] = {Sub(kNatEntry, 0, 0, 12)};
// Twelve entries fill the caller's record completely (12 x 316 = 3792) but just 912 of the 1112
// device bytes; the rest of the reply is not converted.
constexpr RecordKind kNat = K("UPnP NAT state", 1112, 3792, SizeWord::None, SizeWord::None, false, TO_APP,
                              kNatFields);

// Mobile device status: the 64 bytes behind the length unchanged.
constexpr Field kMobileFields[] = {Copy(4, 4, 64)};
constexpr RecordKind kMobile = K("mobile device status", 68, 68, SizeWord::U32BE, SizeWord::U32Host, true, TO_APP,
                                 kMobileFields);

// The older client frame format (192) as its V30 form (348).
int32_t ClientFrameFormatCompat(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    // The older record stands in for the device side. With kDirGet 192 bytes become 348, and the
    // other direction goes back, so the "/old" get and set rows share this function.
    return ConvertRecord(kClientFrameFormatCompatKind, older, olderLen, newer, newerLen, direction);
}

// The older position rule (3316) as its V41 form (5172).
int32_t PositionRuleToV41(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    // Second step of a two-step conversion. On a get the 1908-byte reply first becomes the
    // 3316-byte older rule through the row's kind, then the V41 form here; on a set the steps run
    // in reverse.
    return ConvertRecord(kPositionRuleToV41Kind, older, olderLen, newer, newerLen, direction);
}

// The kinds address the caller's structures by raw byte offset, so these checks stop the build
// when a structure's size or a tested member moves, instead of letting fields land in the wrong
// place.
static_assert(sizeof(NET_VIG_RTSPCFG) == 60 && sizeof(NET_VIG_SCALECFG) == 20);
static_assert(sizeof(NET_VIG_IPC_PROTO_LIST) == 1016 && offsetof(NET_VIG_IPC_PROTO_LIST, dwValue1) == 1008);
static_assert(sizeof(NET_VIG_ATM_PROTOCOL) == 36920 && offsetof(NET_VIG_ATM_PROTOCOL, struList2) == 9224);
// The 52 here is the entry size in the disk list row, whose reply length is 4 + 256 x 52 = 13316.
static_assert(sizeof(NET_VIG_INDEX_NAME_ITEM) == 52 && sizeof(NET_VIG_DISK_LIST) == 13320);
static_assert(sizeof(NET_VIG_RECORD_TIMESPAN_COND) == 68 && sizeof(NET_VIG_RECORD_TIMESPAN) == 88);
// Pins the byte behind the twelve words, the last offset kSpanFields writes.
static_assert(offsetof(NET_VIG_RECORD_TIMESPAN, byValue) == 52);
// 172 is the application offset of the second IPv6 text in kNatEntryFields.
static_assert(sizeof(NET_VIG_UPNP_NAT_ENTRY) == 316 && offsetof(NET_VIG_UPNP_NAT_ENTRY, sIpV6Second) == 172);
static_assert(sizeof(NET_VIG_UPNP_NAT_STATE) == 3792 && sizeof(NET_VIG_MOBILE_DEV_STATUS) == 68);

// ---- rows ----------------------------------------------------------------------------------------------------

constexpr uint32_t kDiskListTimeOutMs = 30000;

using Q = Request;
using P = Reply;

// A set fills the request kind and a get the reply kind with its device length. An "/old" row is a
// separate name that must be asked for explicitly; nothing in the table chooses between newer and
// older commands. Rows written with braces need columns R() leaves at their defaults: an entry
// size for counted lists (65540 is 4 + 256 x 256) or the built-in answer for an unsupported
// command. A row with neither kind, such as "/port", hands its reply over unconverted.
constexpr Row kRows[] = {
    // RTSP, output scale and ATM port.
    R("NET_VIG_GetRtspConfig", 0x20C02, Q::None, nullptr, 60, P::Leading, &kRtsp),
    R("NET_VIG_SetRtspConfig", 0x20C03, Q::None, &kRtsp, 0, P::None, nullptr),
    R("NET_VIG_SetScaleCFG", 0x20A05, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetScaleCFG", 0x20A04, Q::None, nullptr, 4, P::Exact, &kWord),
    R("NET_VIG_GetScaleCFG_V30", 0x110180, Q::None, nullptr, 20, P::ExactLeading, &kScaleNewGet),
    R("NET_VIG_GetScaleCFG_V30/old", 0x20A04, Q::None, nullptr, 4, P::Exact, &kScaleOldGet),
    R("NET_VIG_SetScaleCFG_V30", 0x110181, Q::None, &kScaleNewSet, 0, P::None, nullptr),
    R("NET_VIG_SetScaleCFG_V30/old", 0x20A05, Q::None, &kScaleOldSet, 0, P::None, nullptr),
    R("NET_VIG_SetATMPortCFG", 0x20A07, Q::None, &kPort, 0, P::None, nullptr),
    R("NET_VIG_GetATMPortCFG", 0x20A06, Q::None, nullptr, 4, P::Unchecked, &kPort),

    // VCA and behaviour analysis.
    R("NET_VIG_SetTrackMode", 0x100049, Q::Channel, &kTrackModeKind, 0, P::None, nullptr),
    R("NET_VIG_GetTrackMode", 0x10004A, Q::Channel, nullptr, 20, P::Unchecked, &kTrackModeKind),
    R("NET_VCA_RestartLib", 0x10004F, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetVCADrawMode", 0x100046, Q::Channel, nullptr, 12, P::Unchecked, &kVcaDrawModeKind),
    R("NET_VIG_SetVCADrawMode", 0x100045, Q::Channel, &kDrawModeSet, 0, P::None, nullptr),
    R("NET_VIG_SetBehaviorParamKey", 0x10003E, Q::ChannelWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetBehaviorParamKey", 0x10003F, Q::ChannelWords, nullptr, 4, P::Unchecked, &kWord),
    R("NET_VIG_ResetCounter", 0x100088, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_VerifyCalibration", 0x100084, Q::Channel, &kCalibPoint, 8, P::Exact, &kCalibRect),
    R("NET_VIG_VerifyCalibration/points", 0x100085, Q::Channel, &kCalibPointKind, 4, P::Exact, &kCalibValue),
    R("NET_VIG_GetVCAVersion", 0x100034, Q::Channel, nullptr, 20, P::Exact, &kVcaVersionKind),
    R("NET_VIG_SetSceneMode", 0x1000B8, Q::ChannelWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetSceneMode", 0x1000B9, Q::Channel, nullptr, 4, P::Exact, &kWord),

    // ATM frame formats and protocols.
    R("NET_VIG_ClientGetframeformat", 0x40200, Q::None, nullptr, 180, P::Exact, &kClientFrameFormatKind),
    R("NET_VIG_ClientSetframeformat", 0x40201, Q::None, &kClientFrameFormatKind, 0, P::None, nullptr),
    R("NET_VIG_ClientGetframeformat_V30", 0x110080, Q::None, nullptr, 228, P::Exact, &kClientFrameFormatV30Kind),
    WithCompat(R("NET_VIG_ClientGetframeformat_V30/old", 0x40200, Q::None, nullptr, 180, P::Exact,
                 &kClientFrameFormatKind),
               ClientFrameFormatCompat),
    R("NET_VIG_ClientSetframeformat_V30", 0x110081, Q::None, &kClientFrameFormatV30Kind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_ClientSetframeformat_V30/old", 0x40201, Q::None, &kClientFrameFormatKind, 0, P::None,
                 nullptr),
               ClientFrameFormatCompat),
    R("NET_VIG_GetAtmFrameFormat_V30", 0x110080, Q::Channel, nullptr, 1908, P::Exact, &kAtmFrameFormatV30Kind),
    WithCompat(R("NET_VIG_GetAtmFrameFormat_V30/old", 0x40200, Q::None, nullptr, 180, P::Exact,
                 &kClientFrameFormatKind),
               ConvertAtmFrameFormatCompat),
    // The older devices' ATM port, read behind the older frame format; its length is checked by the export.
    R("NET_VIG_GetAtmFrameFormat_V30/port", 0x20A06, Q::None, nullptr, 4, P::Unchecked, nullptr),
    R("NET_VIG_SetAtmFrameFormat_V30", 0x110081, Q::Channel, &kAtmFrameFormatV30Kind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_SetAtmFrameFormat_V30/old", 0x40201, Q::None, &kClientFrameFormatKind, 0, P::None,
                 nullptr),
               ConvertAtmFrameFormatCompat),
    R("NET_VIG_GetAtmProtocol", 0x110082, Q::None, nullptr, 36920, P::Exact, &kAtmProtocolKind),
    {"NET_VIG_GetIPCProtoList", 0x1110C0, Q::None, nullptr, 1016, P::ExactLeading, 0, &kIpcProto, nullptr, 0, true, 0, -1,
     true, nullptr},

    // Transparent pass-through.
    R("NET_VIG_GetTransparentParam", 0xFF1111, Q::Caller, nullptr, 0, P::Raw, nullptr),
    R("NET_VIG_SetTransparentParam", 0xFF2222, Q::Caller, nullptr, 0, P::None, nullptr),

    // PTZ positions, patrols, limit angles and position rules.
    WithIndex(R("NET_VIG_GetPtzPosition", 0x100091, Q::ChannelIndexByte, nullptr, 84, P::Exact,
                &kPtzPositionInfoKind),
              256),
    WithIndex(R("NET_VIG_SetPtzPosition", 0x100090, Q::ChannelIndexByte, &kPtzPositionInfoKind, 0, P::None, nullptr),
              256),
    WithIndex(R("NET_VIG_SetPatrolTrack", 0x100092, Q::ChannelIndexByte, &kPatrolTrackKind, 0, P::None, nullptr),
              256),
    WithIndex(R("NET_VIG_GetPatrolTrack", 0x100093, Q::ChannelIndexByte, nullptr, 100, P::Exact, &kPatrolTrackKind),
              256),
    R("NET_VIG_SetPositionLimitAngle", 0x100096, Q::ChannelIndexWord, &kLimitAngleKind, 0, P::None, nullptr),
    R("NET_VIG_GetPositionLimitAngle", 0x100097, Q::ChannelIndexWord, nullptr, 56, P::Exact, &kLimitAngleKind),
    R("NET_VIG_SetPatrolLimitAngle", 0x100098, Q::ChannelIndexByte, &kLimitAngleKind, 0, P::None, nullptr),
    R("NET_VIG_GetPatrolLimitAngle", 0x100099, Q::ChannelIndexByte, nullptr, 56, P::Unchecked, &kLimitAngleKind),
    R("NET_VIG_GetPositionRule", 0x100067, Q::ChannelIndexWord, nullptr, 1908, P::Exact, &kPositionRuleKind),
    WithConvertError(R("NET_VIG_SetPositionRule", 0x100066, Q::ChannelIndexWord, &kPositionRuleKind, 0, P::None,
                       nullptr),
                     6),
    R("NET_VIG_GetPositionRule_V41", 0x115033, Q::ChannelIndexWord, nullptr, 3764, P::Exact, &kPositionRuleV41Kind),
    WithCompat(R("NET_VIG_GetPositionRule_V41/old", 0x100067, Q::ChannelIndexWord, nullptr, 1908, P::Exact,
                 &kPositionRuleKind),
               PositionRuleToV41),
    WithConvertError(R("NET_VIG_SetPositionRule_V41", 0x115034, Q::ChannelIndexWord, &kPositionRuleV41Kind, 0,
                       P::None, nullptr),
                     6),
    WithConvertError(WithCompat(R("NET_VIG_SetPositionRule_V41/old", 0x100066, Q::ChannelIndexWord,
                                  &kPositionRuleKind, 0, P::None, nullptr),
                                PositionRuleToV41),
                     6),

    // Disks, device discovery, record labels and the record index.
    {"NET_VIG_GetDiskList", 0x1110E5, Q::None, nullptr, 13316, P::Counted, 52, nullptr, nullptr, kDiskListTimeOutMs,
     true, 0, -1, false, nullptr},
    {"NET_VIG_GetMirnInfoList", 0x1110E6, Q::None, nullptr, 65540, P::Counted, 256, nullptr, nullptr, 0, true, 0,
     -1, false, nullptr},
    WithSecond(R("NET_VIG_UpdateMirnInfo", 0x1110E7, Q::None, &kMirnUpdateKind, 0, P::None, nullptr),
               &kMirnInfoKind),
    R("NET_VIG_DelRecordLabel", 0x111157, Q::None, &kDelRecordLabelKind, 0, P::None, nullptr),
    R("NET_VIG_ModifyRecordLabel", 0x111165, Q::None, &kLabel, 0, P::None, nullptr),
    R("NET_VIG_InquiryRecordTimeSpan", 0x116107, Q::Channel, &kSpanCond, 88, P::Leading, &kSpan),
    R("NET_VIG_UpdateRecordIndex", 0x116108, Q::Channel, nullptr, 0, P::None, nullptr),

    // UPnP NAT state and mobile device status.
    R("NET_VIG_GetUpnpNatState", 0x11610D, Q::None, nullptr, 1112, P::Unchecked, &kNat),
    R("NET_VIG_GetMobileDevStatus", 0x111071, Q::Channel, nullptr, 68, P::Leading, &kMobile),
};

}  // namespace

// Gives other code access to the table, which is local to this source file. The count is written
// without a test, so `count` must not be null.
const Row *ConfigRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    // The rows have static storage, so pointers into the table stay valid and the caller frees
    // nothing.
    return kRows;
}

namespace {

// Every family's rows; a name is looked up in this order.
constexpr RowTable kTables[] = {
    ConfigRows,
    AlarmHostRows,
    ToolsRows,
    InquestDvrRows,
    RaidRows,
    MatrixTableRows,
    FaceRows,
    WallRows,
    MobileRows,
    TransferRows,
    MatrixRows,
    DecoderRows,
};

}  // namespace

// Exposes the same list that FindRow and ValidateRows walk. A new family must be entered in
// kTables, or its rows are neither found nor checked.
const RowTable *RowTables(size_t *count) {
    *count = sizeof(kTables) / sizeof(kTables[0]);
    return kTables;
}

// Compares whole names, case included, and returns the first match. There is no fallback between
// "X" and "X/old": asking for an older row that does not exist gives null. Row names must not be
// null, since strcmp reads each one it passes.
const Row *FindRow(const char *name) {
    if (!name) return nullptr;
    for (RowTable table : kTables) {
        size_t count = 0;
        const Row *rows = table(&count);
        for (size_t i = 0; i < count; ++i)
            if (strcmp(rows[i].name, name) == 0) return &rows[i];
    }
    return nullptr;
}

// Stops at the first broken rule and describes it in `why`, which may be null. Run it after
// changing any family's rows, because the compiler does not check how the columns fit together.
bool ValidateRows(std::string *why) {
    auto fail = [&](const std::string &text) {
        if (why) *why = text;
        return false;
    };
    // Lives outside the table loop so a name used in two families is caught; FindRow would return
    // the first and hide the second.
    std::set<std::string> names;
    for (RowTable table : kTables) {
        size_t count = 0;
        const Row *rows = table(&count);
        for (size_t i = 0; i < count; ++i) {
            const Row &row = rows[i];
            // A null name is turned into an empty one first, as building a std::string from null
            // is undefined; the next check then refuses both.
            const std::string name = row.name ? row.name : "";
            if (name.empty()) return fail("a row without a name");
            if (!names.insert(name).second) return fail(name + ": twice");
            if (!row.command) return fail(name + ": no command");
            // The kind's own check receives `why` directly, so its message is kept instead of
            // being replaced by one from fail().
            if (row.requestKind && !ValidateRecordKind(*row.requestKind, why)) return false;
            if (row.replyKind && !ValidateRecordKind(*row.replyKind, why)) return false;
            if (row.secondKind && !ValidateRecordKind(*row.secondKind, why)) return false;
            // Catches a kind made for gets in a set row: kScaleNewGet as a request kind, for
            // example, carries TO_APP alone and would be refused.
            if (row.requestKind && !(row.requestKind->dirs & TO_DEV)) return fail(name + ": request kind cannot set");
            // The second record goes behind the first, so it needs one in front of it. Compat is
            // excluded because its conversion handles a single pair of records.
            if (row.secondKind && (!row.requestKind || !(row.secondKind->dirs & TO_DEV) || row.compat))
                return fail(name + ": a second request record without a first, or one that cannot set");
            if (row.replyKind && !(row.replyKind->dirs & TO_APP)) return fail(name + ": reply kind cannot get");
            // Raw replies go to the caller's buffer and Whole replies arrive in a buffer of the
            // command layer, so neither has a row length; the two checks below enforce this both
            // ways.
            const bool reads = row.reply != Reply::None && row.reply != Reply::Raw && row.reply != Reply::Whole;
            if (reads && row.replyLen == 0) return fail(name + ": a reply without a length");
            if (!reads && row.replyLen != 0) return fail(name + ": a reply length without a reply");
            // Converting reads devSize bytes from the reply, so a shorter reply buffer would be
            // read past its end. A longer one is allowed.
            if (row.replyKind && row.replyKind->devSize > row.replyLen) return fail(name + ": reply record too long");
            const bool counted =
                row.reply == Reply::Counted || row.reply == Reply::CountedPrefix || row.reply == Reply::CountedByte;
            // Behind the 4-byte count the buffer must divide into whole entries: for the disk list
            // 13316 - 4 = 13312, which is 256 entries of 52. The zero test comes first to keep the
            // remainder from dividing by zero.
            if (counted && (row.entrySize == 0 || (row.replyLen - 4) % row.entrySize != 0))
                return fail(name + ": counted reply without whole entries");
            // The count is the last word of the head, so a head under 4 bytes cannot hold it, and
            // a head longer than the reply buffer could not be received.
            if (row.reply == Reply::List &&
                (!row.replyKind || row.entrySize < 4 || row.entrySize > row.replyLen || row.compat))
                return fail(name + ": list without an entry record or a head holding its count");
            // Caller sends the given bytes as the whole request; a request that also carries a
            // record uses CallerRecord or WordsRecordCaller.
            if (row.request == Request::Caller && row.requestKind) return fail(name + ": caller bytes and a record");
            if (row.reply == Reply::Whole && row.replyKind) return fail(name + ": a whole reply and a record");
            // Equal negations mean both kinds are present or both are missing, and either is
            // refused. The compat step needs exactly one older record to work on: the reply's in a
            // get, the request's in a set.
            if (row.compat && !row.requestKind == !row.replyKind) return fail(name + ": compat without one record");
        }
    }
    return true;
}

}  // namespace cfgcmd
