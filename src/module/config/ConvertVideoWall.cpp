/*
 * Converts video wall records between the device layout and the application layout, driven by
 * constant field tables. A configuration id selects a row with a record kind and a form; the form
 * can fix the direction, repeat the record or skip the work, and ConvertRecord then applies the
 * kind's fields. Two layouts need code instead of plain fields, the embedded stream source and the
 * device-list signal block, and hooks handle those. Id-based results pass through Finish, which
 * turns error codes into the last error and -1. Some kinds have no id and are reachable only as
 * kinds, so a separate list gathers them all for validation.
 */
#include "module/config/ConvertVideoWall.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertDecoder.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// A kind that converts in one direction only; the other fails without an error.
template <size_t N>
constexpr RecordKind OneWay(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord,
                            SizeWord appWord, uint8_t dirs, const Field (&fields)[N]) {
    // The true argument asks for a cleared target, so bytes without a field come out as 0, for
    // example bytes 44 to 103 of ConvertAddNetSignalResult.
    return KindE(name, devSize, appSize, devWord, appWord, kErrDeviceSize, kErrParameter, true, dirs, fields,
                 kNoError);
}

// ---- screen windows and window lists ------------------------------------------------------------------------

constexpr Field kScreenWinFields[] = {Copy(4, 4, 2), U16(6, 6), U32(8, 8), U16(12, 12, 4), Copy(20, 20, 19)};
// A window inside a list: both size words are set to 44 rather than checked.
constexpr Field kListWinFields[] = {ApiSize<44>(), DevSize<44>(),   Copy(4, 4, 2),   U16(6, 6),
                                    U32(8, 8),     U16(12, 12, 4), Copy(20, 20, 19)};
// From offset 4 on, the fields repeat kScreenWinFields, and the two lists must be kept in step
// because they describe the same 44-byte window.
constexpr RecordKind kListWinKind = Plain("ConvertScreenWinInfo in a list", 44, 44, kListWinFields);

// The 224 windows end at 40 + 224 x 44 = 9896, where the closing 16 bytes begin.
constexpr Field kWallWinListFields[] = {Copy(0, 0, 8), Text(8, 8, 32), SubS(kListWinKind, 40, 40, 224, 44, 44),
                                        Copy(9896, 9896, 16)};

// ---- stream sources embedded in signals ---------------------------------------------------------------------

constexpr uint32_t kSourceDev = 252;
// The source is 240 bytes longer in the application, so the signal fields behind it shift by 240,
// for example 300 to 540 and 288 to 528.
constexpr uint32_t kSourceApp = 492;
// The source's two IPv4 words (device offsets 8 and 104) come first octet
// first in signal records, the other way round from the stream-source record.
constexpr uint32_t kSourceIpv4[] = {8, 104};

// Swaps bytes in place, so 1 2 3 4 becomes 4 3 2 1. Applying it twice restores the input, which is
// why one function serves both directions. It needs a buffer in the device layout, since the
// offsets do not hold for the application form.
void ReverseWords(uint8_t *source) {
    for (uint32_t at : kSourceIpv4) {
        uint8_t *w = source + at;
        uint8_t t = w[0];
        w[0] = w[3];
        w[3] = t;
        t = w[1];
        w[1] = w[2];
        w[2] = t;
    }
}

// The embedded stream source; `forceSizes`: its size words are taken as
// right (network signals), else they are checked (input signals). The
// received record is read through a copy, so the device bytes stay as they came.
int32_t EmbeddedSource(uint8_t *dev, uint8_t *app, int32_t direction, bool forceSizes) {
    // The size word and the octet order are both adjusted in the local copy before the conversion,
    // because ConvertStreamSource expects its own address order and, with forced sizes, must find
    // 252 in the size word.
    if (direction == kDirGet) {
        uint8_t source[kSourceDev];
        memcpy(source, dev, sizeof(source));
        if (forceSizes) CfgStoreBE32(source, kSourceDev);
        ReverseWords(source);
        return ConvertStreamSource(source, sizeof(source), app, kSourceApp, kDirGet);
    }
    // On a set the device buffer is the output, so the address words can be turned round in place
    // once the converter has filled it.
    int32_t result;
    // The size is patched in a copy so that the caller's application record keeps its own size
    // word. It is stored in host order, unlike the big-endian word of the device side.
    if (forceSizes) {
        uint8_t source[kSourceApp];
        memcpy(source, app, sizeof(source));
        const uint32_t size = kSourceApp;
        memcpy(source, &size, 4);
        result = ConvertStreamSource(dev, kSourceDev, source, sizeof(source), kDirSet);
    } else {
        result = ConvertStreamSource(dev, kSourceDev, app, kSourceApp, kDirSet);
    }
    // After a refusal the device bytes stay as the converter left them, and the error is passed on
    // unchanged.
    if (result == 0) ReverseWords(dev);
    return result;
}
// The hook signature has no place for the forceSizes choice, so this function and ForcedSource
// each fix one value of it.
int32_t CheckedSource(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    return EmbeddedSource(dev, app, direction, false);
}
int32_t ForcedSource(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    return EmbeddedSource(dev, app, direction, true);
}
// The two sizes tell the tables how many bytes the hook covers on each side, and the fields that
// follow it start right behind: 48 + 252 = 300 and 48 + 492 = 540.
constexpr HookDesc kCheckedSource = {"stream source, sizes checked", kSourceDev, kSourceApp, &CheckedSource};
constexpr HookDesc kForcedSource = {"stream source, sizes forced", kSourceDev, kSourceApp, &ForcedSource};

constexpr Field kInputSignalFields[] = {Copy(4, 4, 2),     U16(6, 6),           Copy(8, 8, 32),
                                        Copy(40, 40, 8),   HookOf(kCheckedSource, 48, 48),
                                        U16(300, 540, 4),  Copy(308, 548, 2),   Copy(310, 550, 32)};

// The source starts at 36 here, so the next byte lies at 36 + 252 = 288 and 36 + 492 = 528.
constexpr Field kNetSignalFields[] = {Copy(4, 4, 32), HookOf(kForcedSource, 36, 36), Copy(288, 528, 1),
                                      Copy(292, 532, 32)};

}  // namespace

constexpr RecordKind kScreenWinInfoKind = Sized("ConvertScreenWinInfo", 44, 44, kScreenWinFields);
// Bytes 0 to 7 are copied as data, so this record has no size word to check.
constexpr RecordKind kWallWinListKind = Plain("ConvertWallWinList", 9912, 9912, kWallWinListFields);
constexpr RecordKind kInputSignalInfoKind = Sized("ConvertInputSignalInfo", 344, 584, kInputSignalFields);
constexpr RecordKind kNetSignalInfoKind = Sized("ConvertNetSignalInfo", 352, 592, kNetSignalFields);

namespace {

// Sixteen whole window lists follow the first 4 bytes: 4 + 16 x 9912 = 158596, where the last 4
// bytes start.
constexpr Field kWallWinListAllFields[] = {Copy(0, 0, 4), SubS(kWallWinListKind, 4, 4, 16, 9912, 9912),
                                           Copy(158596, 158596, 4)};

// Signals of a list: each converted on its own, a refused one left zero.
constexpr Field kInputSignalListFields[] = {Copy(0, 0, 4), SubOwn(kInputSignalInfoKind, 4, 4, 224, 344, 584),
                                            Copy(77060, 130820, 4)};

constexpr Field kWordFields[] = {U32(0, 0)};

// ---- wall settings ------------------------------------------------------------------------------------------

constexpr Field kCfg88Fields[] = {Copy(4, 4, 16), U32(20, 20), Copy(24, 24, 64)};

// The 176-byte record: a body chosen by the mode byte at 5 (offsets inside the body from 92).
constexpr Field kCfg176Mode0[] = {Copy(0, 0, 2), Copy(12, 132, 40)};
constexpr Field kCfg176Mode1[] = {PairRev(0, 0), U16(24, 144)};
// Mode 0 has no field for body bytes 2-11 on the device and 2-131 in the application. The 40 bytes
// at its end are what fix the body size of 52 and 172.
constexpr RecordKind kCfg176Mode0Kind = Plain("ConvertWallCfg176 mode 0", 52, 172, kCfg176Mode0);
constexpr RecordKind kCfg176Mode1Kind = Plain("ConvertWallCfg176 mode 1", 26, 146, kCfg176Mode1);
constexpr UnionMember kCfg176Members[] = {{0, &kCfg176Mode0Kind}, {1, &kCfg176Mode1Kind}};
// The body size is that of the larger mode, since mode 1 ends at 26 and 146. The selector offset 5
// counts from the start of the record, not from the body at 92.
constexpr UnionDesc kCfg176Union = {"ConvertWallCfg176 body", 52, 172, 5, 5, 1, kCfg176Members, 2};
// The body is 120 bytes longer in the application, so the fields after it move from 92 + 52 = 144
// to 92 + 172 = 264.
constexpr Field kCfg176Fields[] = {Copy(4, 4, 40),   Copy(44, 44, 16),    Copy(60, 60, 32), UnionOf(kCfg176Union, 92, 92),
                                   Copy(144, 264, 31), Copy(175, 295, 1)};

// The 256 values end at 24 + 512 = 536, and the remaining 32 bytes of the record have no field.
constexpr Field kCfg568Fields[] = {Copy(4, 4, 8), U16(12, 12, 4), U32(20, 20), U16(24, 24, 256)};
constexpr Field kCfg72Fields[] = {Copy(4, 4, 68)};
constexpr Field kCfg140Fields[] = {U32(4, 4, 2), Copy(12, 12, 1)};

// Plans: a body chosen by the mode byte at 5 (offsets inside the body from 40), and 32 plan items.
constexpr Field kPlanMode2[] = {U16(0, 0), Copy(2, 2, 5)};
constexpr Field kPlanEntry[] = {Copy(0, 0, 1), U16(4, 4), Copy(6, 6, 6)};
constexpr RecordKind kPlanEntryKind = Plain("ConvertPlanInfo entry", 12, 12, kPlanEntry);
// Seven entries of 12 bytes from offset 8 give the 92-byte body that sets the size of the plan
// union. Mode 2 uses 7 bytes of it.
constexpr Field kPlanMode3[] = {SubS(kPlanEntryKind, 8, 8, 7, 12, 12)};
constexpr RecordKind kPlanMode2Kind = Plain("ConvertPlanInfo mode 2", 7, 7, kPlanMode2);
constexpr RecordKind kPlanMode3Kind = Plain("ConvertPlanInfo mode 3", 92, 92, kPlanMode3);
constexpr UnionMember kPlanMembers[] = {{2, &kPlanMode2Kind}, {3, &kPlanMode3Kind}};
constexpr UnionDesc kPlanUnion = {"ConvertPlanInfo body", 92, 92, 5, 5, 1, kPlanMembers, 2};
// Bytes 12 to 43 of an item have no field, although the list steps by the full 44 bytes.
constexpr Field kPlanItem[] = {Copy(0, 0, 2), U16(2, 2), Copy(4, 4, 1), U32(8, 8)};
constexpr RecordKind kPlanItemKind = Plain("ConvertPlanInfo item", 44, 44, kPlanItem);
// The body ends at 40 + 92 = 132 and the items at 136 + 32 x 44 = 1544, which leaves 64 bytes of
// the 1608 without a field.
constexpr Field kPlanFields[] = {Copy(4, 4, 2), Copy(8, 8, 32), UnionOf(kPlanUnion, 40, 40), U32(132, 132),
                                 SubS(kPlanItemKind, 136, 136, 32, 44, 44)};

// ---- batch records ------------------------------------------------------------------------------------------

constexpr Field kCfg64Fields[] = {Copy(4, 4, 2), Text(8, 8, 32)};

// An attached device's entry: device {464 in front, entry of 100 bytes},
// application {entry size 464, the entry}.
constexpr Field kWallDevEntry[] = {ApiSize<464>(),   DevSize<464>(),     Copy(4, 4, 1),  PairNet(8, 8),
                                   PairNet(32, 152), PairNet(56, 296),   U16(80, 440),   Copy(82, 442, 6)};
// The device size word is set to 464 although the entry takes 104 bytes there. Three address pairs
// of 24 device and 144 application bytes make up the difference: 3 x 120 = 360.
constexpr RecordKind kWallDevEntryKind = Plain("ConvertWallDevBatch entry", 104, 464, kWallDevEntry);
constexpr Field kWallDevFields[] = {SubS(kWallDevEntryKind, 4, 4, 2, 104, 464)};

// This is not the layout of kCfg88Fields, although both records have 88 bytes: here bytes 44 to 87
// have no field and no word changes its byte order.
constexpr Field kCfg88BatchFields[] = {Copy(4, 4, 2), Copy(8, 8, 36)};
constexpr Field kCfg36Fields[] = {Copy(4, 4, 2)};

// ---- records of the wall's own exports ----------------------------------------------------------------------

constexpr Field kInputStatusFields[] = {U16(0, 0), Copy(2, 2, 10), U32(12, 12), Copy(16, 16, 64)};

constexpr Field kScreenCtrlMode3[] = {Copy(0, 0, 1)};
constexpr Field kScreenCtrlMode45[] = {Copy(0, 0, 2)};
constexpr RecordKind kScreenCtrlMode3Kind = Plain("ConvertScreenCtrlHostToNet mode 3", 1, 1, kScreenCtrlMode3);
constexpr RecordKind kScreenCtrlMode45Kind = Plain("ConvertScreenCtrlHostToNet modes 4, 5", 2, 2, kScreenCtrlMode45);
constexpr UnionMember kScreenCtrlMembers[] = {{3, &kScreenCtrlMode3Kind}, {4, &kScreenCtrlMode45Kind},
                                              {5, &kScreenCtrlMode45Kind}};
// The selector is four bytes wide here, while the other unions of the wall records use a single
// byte. Modes 4 and 5 share one body of two bytes and mode 3 uses one.
constexpr UnionDesc kScreenCtrlUnion = {"ConvertScreenCtrlHostToNet body", 2, 2, 4, 4, 4, kScreenCtrlMembers, 3};
constexpr Field kScreenCtrlFields[] = {U32(4, 4), Copy(8, 8, 1), UnionOf(kScreenCtrlUnion, 12, 12)};

constexpr Field kAddResultFields[] = {Copy(4, 4, 32), U32(36, 36, 2)};

}  // namespace

// Defined ahead of the other exported kinds because SignalBlock below needs it.
constexpr RecordKind kWallCfg88BatchKind = Sized("ConvertWallCfg88Batch", 88, 88, kCfg88BatchFields);

namespace {

// The signal block of a device-list entry (device 320, application 1040,
// 1408 bytes), by the signal kind at 14: 4 none, 5 one network signal, any
// other sixteen 88-byte records. The hook sits at offset 14 of both records.
constexpr uint32_t kKindAt = 14;
// The hook receives pointers to offset 14, so block offsets are taken relative to that: 320 - 14 =
// 306 on the device and 1040 - 14 = 1026 in the application.
constexpr uint32_t kBlockDev = 320 - kKindAt;
constexpr uint32_t kBlockApp = 1040 - kKindAt;
// dev[0] is the kind byte itself, because the hook is anchored on it. A direction other than get
// returns success without touching either buffer.
int32_t SignalBlock(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    if (direction != kDirGet) return 0;
    uint8_t *blockDev = dev + kBlockDev;
    uint8_t *blockApp = app + kBlockApp;
    switch (dev[0]) {
        case 4: memset(blockApp, 0, 1408); return 0;
        // A single signal fills 592 of the block's 1408 application bytes, and this call does not
        // write the other 816.
        case 5: return ConvertRecord(kNetSignalInfoKind, blockDev, 352, blockApp, 592, kDirGet, context);
        default:
            // Sixteen records of 88 bytes fill the 1408-byte block. The first refusal ends the
            // loop with its error, and the records before it have already been written.
            for (uint32_t i = 0; i < 16; ++i) {
                const int32_t r =
                    ConvertRecord(kWallCfg88BatchKind, blockDev + 88 * i, 88, blockApp + 88 * i, 88, kDirGet, context);
                if (r != 0) return r;
            }
            return 0;
    }
}
// The hook claims everything from offset 14 to the end of both records, because it reads its
// selector at the front and reaches the block far behind it.
constexpr HookDesc kSignalBlock = {"device-list signal block", 1748 - kKindAt, 2468 - kKindAt, &SignalBlock};
// The hook's range overlaps the fields listed before it, for instance Copy(12, 12, 20) also covers
// byte 14, so the hook entry is wrapped in Rewrite. The two entries end at 64 + 2 x 104 = 272 and
// 64 + 2 x 464 = 992.
constexpr Field kDevListFields[] = {U32(4, 4, 2),      Copy(12, 12, 20), Copy(32, 32, 32),
                                    SubS(kWallDevEntryKind, 64, 64, 2, 104, 464),
                                    Copy(272, 992, 48), Rewrite(GetOnly(HookOf(kSignalBlock, kKindAt, kKindAt)))};

// A positive result is an error code and becomes the last error. A negative one also returns -1
// but leaves the last error as it was.
int32_t Finish(int32_t result) {
    if (result == 0) return 0;
    if (result > 0) SetConfigLastError(result);
    return -1;
}

}  // namespace

constexpr RecordKind kWallWinListAllKind = OneWay("ConvertWallWinListAll", 158600, 158600, SizeWord::None,
                                                  SizeWord::None, TO_APP, kWallWinListAllFields);
constexpr RecordKind kWordToNetKind = Plain("ConvertWordToNet", 4, 4, kWordFields);
// The signals end at 4 + 224 x 344 = 77060 and 4 + 224 x 584 = 130820, and 4 copied bytes close
// both records.
constexpr RecordKind kInputSignalListKind = OneWay("ConvertInputSignalList", 77064, 130824, SizeWord::None,
                                                   SizeWord::None, TO_APP, kInputSignalListFields);
constexpr RecordKind kWallCfg88Kind = Sized("ConvertWallCfg88", 88, 88, kCfg88Fields);
constexpr RecordKind kWallCfg176Kind = Sized("ConvertWallCfg176", 176, 296, kCfg176Fields);
constexpr RecordKind kWallCfg568Kind = Sized("ConvertWallCfg568", 568, 568, kCfg568Fields);
constexpr RecordKind kWallCfg72Kind = Sized("ConvertWallCfg72", 72, 72, kCfg72Fields);
// A wrong size on either side is reported as a device size error.
constexpr RecordKind kPlanInfoKind = KindE("ConvertPlanInfo", 1608, 1608, SizeWord::U32BE, SizeWord::U32Host,
                                           kErrDeviceSize, kErrDeviceSize, true, BOTH, kPlanFields);
constexpr RecordKind kWallCfg140Kind = Sized("ConvertWallCfg140", 140, 140, kCfg140Fields);
constexpr RecordKind kWallCfg64Kind = Sized("ConvertWallCfg64Batch", 64, 64, kCfg64Fields);
constexpr RecordKind kWallDevKind = Sized("ConvertWallDevBatch", 276, 996, kWallDevFields);
constexpr RecordKind kWallCfg36Kind = Sized("ConvertWallCfg36", 36, 36, kCfg36Fields);
constexpr RecordKind kScreenInputStatusKind = OneWay("ConvertScreenInputStatusNetToHost", 80, 80, SizeWord::None,
                                                     SizeWord::None, TO_APP, kInputStatusFields);
constexpr RecordKind kScreenCtrlKind = OneWay("ConvertScreenCtrlHostToNet", 80, 80, SizeWord::U32BE,
                                              SizeWord::U32Host, TO_DEV, kScreenCtrlFields);
constexpr RecordKind kDevListKind = OneWay("ConvertDevListNetToHost", 1748, 2468, SizeWord::U32BE, SizeWord::U32Host,
                                           TO_APP, kDevListFields);
// The device side has no size word to check, while the application side carries one in its first
// four bytes.
constexpr RecordKind kAddNetSignalResultKind = OneWay("ConvertAddNetSignalResult", 104, 104, SizeWord::None,
                                                      SizeWord::U32Host, TO_APP, kAddResultFields);

namespace {

// Rows with the form Nothing are known ids without a conversion, so they succeed where a missing
// id gives -2. Consecutive ids can share a kind, such as 1650 and 1651. The converter text also
// serves as the label in validation messages.
constexpr VideoWallRow kRows[] = {
    {503, "ConvertScreenWinInfo", &kScreenWinInfoKind, WallForm::Single},
    {504, "ConvertWallWinList", &kWallWinListKind, WallForm::Single},
    {505, "ConvertWallWinListAll", &kWallWinListAllKind, WallForm::Single},
    {506, "ConvertWordToNet", &kWordToNetKind, WallForm::ToDev},
    {508, "ConvertInputSignalList", &kInputSignalListKind, WallForm::Single},
    {509, "ConvertInputSignalInfo", &kInputSignalInfoKind, WallForm::Single},
    {510, "ConvertWallCfg88", &kWallCfg88Kind, WallForm::Single},
    {511, "ConvertWallCfg176", &kWallCfg176Kind, WallForm::Single},
    {512, "ConvertWallCfg568", &kWallCfg568Kind, WallForm::Single},
    {513, "ConvertWallCfg72", &kWallCfg72Kind, WallForm::ToApp},
    {1616, "ConvertPlanInfo", &kPlanInfoKind, WallForm::Single},
    {1617, "ConvertWordToNet", &kWordToNetKind, WallForm::ToDev},
    {1618, "ConvertWallCfg140", &kWallCfg140Kind, WallForm::ToApp},
    {1650, "ConvertWallCfg64Batch", &kWallCfg64Kind, WallForm::Batch},
    {1651, "ConvertWallCfg64Batch", &kWallCfg64Kind, WallForm::Batch},
    {1652, "ConvertWallDevBatch", &kWallDevKind, WallForm::Batch},
    {1653, "ConvertWallDevBatch", &kWallDevKind, WallForm::Batch},
    {1654, "ConvertWallCfg88Batch", &kWallCfg88BatchKind, WallForm::Batch},
    {1655, "ConvertWallCfg88Batch", &kWallCfg88BatchKind, WallForm::Batch},
    {1656, "ConvertWallCfg36", &kWallCfg36Kind, WallForm::FirstOnly},
    {1657, "none", nullptr, WallForm::Nothing},
    {1658, "ConvertNetSignalInfo", &kNetSignalInfoKind, WallForm::Batch},
    {1659, "none", nullptr, WallForm::Nothing},
};

// n records of `kind` side by side; the first refused one ends the walk with
// its error, those before it stay converted. The count is bounded by both
// buffers.
int32_t ConvertBatch(const RecordKind &kind, uint32_t itemCount, uint8_t *wire, uint32_t wireLen, uint8_t *api,
                     uint32_t apiLen, int32_t direction) {
    // A count of 0 is taken as one record. The products are 64-bit because a 32-bit one could
    // wrap: 0x10000000 records of 64 bytes would come out as 0 and pass the length test.
    const uint64_t n = itemCount == 0 ? 1 : itemCount;
    // The error depends on the direction, not on which buffer is too short. Longer buffers are
    // accepted and their tails are not used.
    if (n * kind.devSize > wireLen || n * kind.appSize > apiLen)
        return direction == kDirGet ? kErrDeviceSize : kErrParameter;
    for (uint64_t i = 0; i < n; ++i) {
        // The kind's exact sizes are passed as lengths, so a record is not judged by what is left
        // of the buffer.
        const int32_t r = ConvertRecord(kind, wire + i * kind.devSize, kind.devSize, api + i * kind.appSize,
                                        kind.appSize, direction);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

const VideoWallRow *VideoWallRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

// The first row with the id wins. Null means an unknown id, which differs from a row whose kind is
// null.
const VideoWallRow *FindVideoWallRow(uint32_t id) {
    for (const VideoWallRow &row : kRows)
        if (row.id == id) return &row;
    return nullptr;
}

// Returns 0 on success, -1 after a refused conversion and -2 for an unknown id. The -2 case does
// not touch the last error.
int32_t ConvertVideoWallCfgParam(uint32_t id, uint32_t itemCount, uint8_t *wire, uint32_t wireLen, uint8_t *api,
                                 uint32_t apiLen, int32_t direction) {
    const VideoWallRow *row = FindVideoWallRow(id);
    if (!row) return -2;
    switch (row->form) {
        case WallForm::Nothing: return 0;
        case WallForm::Batch:
            return Finish(ConvertBatch(*row->kind, itemCount, wire, wireLen, api, apiLen, direction));
        // The caller's direction is replaced, so id 513 writes the application buffer even when a
        // set was asked for, and id 506 writes the device buffer even on a get.
        case WallForm::ToApp: direction = kDirGet; break;
        case WallForm::ToDev: direction = kDirSet; break;
        case WallForm::Single:
        // itemCount plays no part for these forms, so one record is converted whatever the count
        // says. The full buffer lengths go to ConvertRecord.
        case WallForm::FirstOnly: break;
    }
    return Finish(ConvertRecord(*row->kind, wire, wireLen, api, apiLen, direction));
}

// The list is kept by hand, apart from kRows, because it also holds kinds that no id reaches, such
// as kDevListKind and kScreenCtrlKind. A new kind has to be added here to be validated.
const RecordKind *const *VideoWallKinds(size_t *count) {
    static const RecordKind *const kKinds[] = {
        &kScreenWinInfoKind, &kWallWinListKind,    &kWallWinListAllKind, &kWordToNetKind,
        &kInputSignalInfoKind, &kInputSignalListKind, &kWallCfg88Kind,    &kWallCfg176Kind,
        &kWallCfg568Kind,    &kWallCfg72Kind,      &kPlanInfoKind,       &kWallCfg140Kind,
        &kWallCfg64Kind,     &kWallDevKind,        &kWallCfg88BatchKind, &kWallCfg36Kind,
        &kNetSignalInfoKind, &kScreenInputStatusKind, &kScreenCtrlKind,  &kDevListKind,
        &kAddNetSignalResultKind};
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

// Stops at the first problem, so `why` describes one fault at most. It may be null for the row
// check below.
bool ValidateVideoWallKinds(std::string *why) {
    size_t count = 0;
    const RecordKind *const *kinds = VideoWallKinds(&count);
    for (size_t i = 0; i < count; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    // ConvertVideoWallCfgParam dereferences the kind for all forms except Nothing, so a row with a
    // null kind and another form would crash there. The reverse, a kind on a Nothing row, would be
    // silently ignored.
    for (const VideoWallRow &row : kRows)
        if ((row.kind == nullptr) != (row.form == WallForm::Nothing)) {
            if (why) *why = std::string(row.converter) + ": kind and form disagree";
            return false;
        }
    return true;
}

}  // namespace cfg
