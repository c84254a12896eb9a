/*
 * Converts the auxiliary-alarm record, a group of configuration records chosen by command, and a
 * set of remote-control records between device and application layout. Each lookup finds a row,
 * the row names a record kind, and the record engine walks that kind's fields; Finish then turns
 * the engine's result into 0, or -1 with the last error. Where a layout depends on a type or mode
 * stored in the record, a union or a hook function picks it during the conversion. The tables are
 * constant, and ValidateIpcAlarmTables checks that their sizes agree.
 */
#include "module/config/ConvertIpcAlarm.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// ---- shared blocks --------------------------------------------------------------------------------------------

// A word and 96 flags: device 12 bytes of bits, application one byte per flag.
constexpr Field kHandleBitsFields[] = {U32(0, 0), BitsLsb(4, 4, 96)};
// The sizes are 4 + 96 / 8 = 16 on the device and 4 + 96 = 100 in the application. Records that
// nest this block rely on both numbers for the offsets behind it.
constexpr RecordKind kHandleBits96 = Plain("ConvertHandleBits96", 16, 100, kHandleBitsFields);

// Auxiliary-alarm layouts.
constexpr Field kAux1Fields[] = {Copy(0, 0, 33), Sub(kHandleBits96, 36, 36), BitsLsb(56, 136, 64)};
// The nested block ends at 36 + 16 = 52 on the device, so 4 bytes are skipped before the flags at
// 56. In the application it ends at 36 + 100 = 136 and the flags follow at once.
constexpr RecordKind kAux1 = Plain("ConvertIpcAuxAlarmType1", 64, 200, kAux1Fields);
constexpr Field kAux2Fields[] = {Copy(0, 0, 34), Sub(kHandleBits96, 36, 36), BitsLsb(56, 136, 64)};
// Differs from type 1 by one more leading byte, 34 instead of 33; the rest keeps its offsets.
constexpr RecordKind kAux2 = Plain("ConvertIpcAuxAlarmType2", 64, 200, kAux2Fields);
constexpr Field kAux3Fields[] = {Copy(0, 0, 1), Sub(kHandleBits96, 4, 4), BitsLsb(24, 104, 64)};
constexpr RecordKind kAux3 = Plain("ConvertIpcAuxAlarmType3", 32, 168, kAux3Fields);

// Null for an unknown type. A new type needs a case here and a place in ValidateIpcAlarmTables,
// which checks the layouts by name.
const RecordKind *AuxLayout(uint8_t type) {
    switch (type) {
        case 1: return &kAux1;
        case 2: return &kAux2;
        case 3: return &kAux3;
        default: return nullptr;
    }
}

// Bytes 8-339 of the auxiliary-alarm record: the type byte and the layout it selects.
constexpr uint32_t kAuxTail = 340 - 8;
// The type is read from the side that is the source for this direction, because the target does
// not hold it yet. It is written to the target before it is checked, so an unknown type fails the
// record with the type byte already stored.
int32_t AuxTypeAndLayout(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    const bool get = direction == kDirGet;
    const uint8_t type = get ? dev[0] : app[0];
    if (get)
        app[0] = type;
    else
        dev[0] = type;
    const RecordKind *layout = AuxLayout(type);
    if (!layout) return kErrParameter;
    // The layout starts 4 bytes behind the type byte. Both sides offer 332 - 4 = 328 bytes, enough
    // for the largest layout, which needs 64 on the device and 200 in the application.
    return ConvertRecord(*layout, dev + 4, kAuxTail - 4, app + 4, kAuxTail - 4, direction, context);
}
constexpr HookDesc kAuxTypeAndLayout = {"auxiliary-alarm type and layout", kAuxTail, kAuxTail, AuxTypeAndLayout};
constexpr Field kAuxFields[] = {U32(4, 4), HookOf(kAuxTypeAndLayout, 8, 8)};

// ---- the 0x3000 group -----------------------------------------------------------------------------------------

// Record 305: a count and up to 20 entries of 32 bytes and five words.
constexpr uint32_t k305MaxEntries = 20;
constexpr Field kEntry52Fields[] = {Copy(0, 0, 32), U32(32, 32, 5)};
constexpr RecordKind kEntry52 = Plain("record 305 entry", 52, 52, kEntry52Fields);
// Runs from device to application only and ignores the direction; the row that uses it is marked
// GetOnly. Entries behind the count are not written here.
int32_t CountedEntries305(uint8_t *dev, uint8_t *app, int32_t, const ConvertContext &context) {
    const uint32_t count = CfgLoadBE32(dev);
    // The record holds 20 entries: a device that counts more sent a record it cannot have.
    if (count > k305MaxEntries) return kErrDeviceSize;
    memcpy(app, &count, 4);
    // The count has been limited to 20 before this loop, which keeps the last entry inside the 4 +
    // 20 * 52 = 1044 bytes of the hook. Entry 2, for example, lies at 4 + 104 = 108. A failing
    // entry ends the conversion with the count and the earlier entries already written.
    for (uint32_t i = 0; i < count; ++i) {
        const int32_t r = ConvertRecord(kEntry52, dev + 4 + 52 * i, 52, app + 4 + 52 * i, 52, kDirGet, context);
        if (r != 0) return r;
    }
    return 0;
}
constexpr HookDesc kCountedEntries305 = {"record 305 entries", 1044, 1044, CountedEntries305};
constexpr Field k305Fields[] = {GetOnly(HookOf(kCountedEntries305, 4, 4))};
constexpr RecordKind kCfg305 = KindE("ConvertCfgRecord305", 1048, 1048, SizeWord::U32BE, SizeWord::U32Host,
                                     kErrDeviceSize, kErrParameter, true, TO_APP, k305Fields);

// Record 306: addresses as texts, then a part chosen by the mode word.
constexpr Field kText33Fields[] = {Text(0, 0, 33)};
constexpr RecordKind kText33 = Plain("text of 33 bytes", 33, 33, kText33Fields);
constexpr Field kMode1Fields[] = {U32(0, 0, 4), SubS(kText33, 16, 16, 4, 33, 33)};
// Four words, then four texts of 33 bytes: 16 + 4 * 33 = 148. This is the largest mode and sets
// the size of the mode union.
constexpr RecordKind kMode1 = Plain("record 306 mode 1", 148, 148, kMode1Fields);
constexpr Field kMode2Fields[] = {U32(0, 0), Text(4, 4, 63), Copy(67, 67, 1)};
constexpr RecordKind kMode2 = Plain("record 306 modes 2 and 4", 68, 68, kMode2Fields);
constexpr Field kSub0Fields[] = {Copy(0, 0, 2), Copy(4, 4, 96)};
constexpr RecordKind kSub0 = Plain("record 306 sub-mode 0", 100, 100, kSub0Fields);
constexpr Field kSub1Fields[] = {Copy(0, 0, 100)};
constexpr RecordKind kSub1 = Plain("record 306 sub-mode 1", 100, 100, kSub1Fields);
constexpr Field kSub2Fields[] = {Copy(0, 0, 1), Copy(4, 4, 64)};
constexpr RecordKind kSub2 = Plain("record 306 sub-mode 2", 68, 68, kSub2Fields);
constexpr UnionMember kSubMembers[] = {{0, &kSub0}, {1, &kSub1}, {2, &kSub2}};
// The sub-mode is the byte at offset 1 of the mode 3 block, the second of the two bytes copied in
// front of the union. Offsets count from that block, not from the whole record.
constexpr UnionDesc kSubUnion = {"record 306 sub-mode", 100, 100, 1, 1, 1, kSubMembers, 3};
constexpr Field kMode3Fields[] = {Copy(0, 0, 2), UnionOf(kSubUnion, 4, 4)};
constexpr RecordKind kMode3 = Plain("record 306 modes 3 and 5", 104, 104, kMode3Fields);
// Modes 2 and 4 share one layout and modes 3 and 5 another, so a change to either layout affects
// two modes.
constexpr UnionMember kModeMembers[] = {{1, &kMode1}, {2, &kMode2}, {4, &kMode2}, {3, &kMode3}, {5, &kMode3}};
// The selector is a full word at 84 on the device and 144 in the application: the second of the
// two words that record 306 carries at 80 and 140, just before the union.
constexpr UnionDesc kModeUnion = {"record 306 mode", 148, 148, 84, 144, 4, kModeMembers, 5};
// An IPv4 address takes 4 bytes on the device and 16 as text, so each one adds 12 to the
// application offsets. The row with count 3 reads device offsets 28, 32 and 36 and writes 52, 68
// and 84. Five addresses add 60 in all, the difference between 236 and 296.
constexpr Field k306Fields[] = {Ip4Rev(4, 4),   Ip4Rev(8, 20),   Copy(12, 36, 6), U32(20, 44, 2),
                                Ip4Rev(28, 52, 3, 4, 16), Text(48, 108, 32), U32(80, 140, 2),
                                UnionOf(kModeUnion, 88, 148)};
constexpr RecordKind kCfg306 = Rec("ConvertCfgRecord306", 236, 296, true, true, k306Fields);

// Shared by records 308 and 3207; changing it changes both.
constexpr Field kWordAt4[] = {U32(4, 4)};
constexpr RecordKind kCfg308 = Rec("ConvertCfgRecord308", 8, 8, true, true, kWordAt4);

// Record 3209: eight blocks, each an alarm type byte and the layout(s) of that type.
constexpr Field kEightAux2Fields[] = {SubS(kAux2, 0, 0, 8, 104, 232)};
constexpr RecordKind kEightAux2 = Plain("eight type-2 layouts", 792, 1824, kEightAux2Fields);
constexpr UnionMember kBlockMembers[] = {{1, &kAux1}, {2, &kEightAux2}, {3, &kAux3}};
// Both sides reserve 1904 bytes whatever the type, so blocks have a fixed stride of 1908 even when
// a type 3 layout fills just 32 device bytes.
constexpr UnionDesc kBlockUnion = {"alarm block layout", 1904, 1904, 0, 0, 1, kBlockMembers, 3};
constexpr Field kAlarmBlockFields[] = {Copy(0, 0, 1), UnionOf(kBlockUnion, 4, 4)};
constexpr RecordKind kAlarmBlock = Plain("alarm block", 1908, 1908, kAlarmBlockFields);
constexpr Field k3209Fields[] = {Sub(kAlarmBlock, 4, 4, 8)};
// Eight blocks of 1908 from offset 4 end at 15268; the remaining 64 bytes are not carried.
constexpr RecordKind kCfg3209 = Rec("ConvertCfgRecord3209", 15332, 15332, true, true, k3209Fields);

constexpr Field kThreeBytes[] = {Copy(4, 4, 3)};
constexpr RecordKind kCfg3211 = Rec("ConvertCfgRecord3211", 68, 68, true, true, kThreeBytes);
constexpr Field kByteAt4[] = {Copy(4, 4, 1)};
constexpr RecordKind kCfg3218 = Rec("ConvertCfgRecord3218", 36, 36, true, true, kByteAt4);
constexpr Field kEightBytes[] = {Copy(4, 4, 8)};
constexpr RecordKind kCfg3221 = Rec("ConvertCfgRecord3221", 44, 44, true, true, kEightBytes);
constexpr Field k3232Fields[] = {Copy(4, 4, 2), Copy(24, 24, 1024)};
// Bytes 6-23 are skipped, and the 1024 bytes from 24 fill the record to its end.
constexpr RecordKind kCfg3232 = Rec("ConvertCfgRecord3232", 1048, 1048, true, true, k3232Fields);
constexpr Field k3234Fields[] = {Copy(4, 4, 1), U32(8, 8, 2), U16(16, 16, 2)};
constexpr RecordKind kCfg3234 = Rec("ConvertCfgRecord3234", 36, 36, true, true, k3234Fields);

// The flag at the end of a row forces device-to-application conversion, set just for 0x3000
// because its hook works in that direction alone. There is no row for 0x3003, so that command is
// answered with -2.
constexpr Cfg305Row kCfg305Rows[] = {
    {0x3000, "ConvertCfgRecord305", &kCfg305, true},   {0x3001, "ConvertCfgRecord306", &kCfg306, false},
    {0x3002, "ConvertCfgRecord308", &kCfg308, false},  {0x3004, "ConvertCfgRecord3209", &kCfg3209, false},
    {0x3005, "ConvertCfgRecord3211", &kCfg3211, false}, {0x3006, "ConvertCfgRecord3218", &kCfg3218, false},
    {0x3007, "ConvertCfgRecord3221", &kCfg3221, false}, {0x3008, "ConvertCfgRecord3232", &kCfg3232, false},
    {0x3009, "ConvertCfgRecord3234", &kCfg3234, false},
};

// ---- remote-control records -----------------------------------------------------------------------------------

constexpr Field k3205Fields[] = {U32(4, 4), U16(8, 8)};
constexpr RecordKind kCtrl3205 = Rec("ConvertCtrlRecord3205", 40, 40, true, true, k3205Fields);
constexpr RecordKind kCtrl3207 = Rec("ConvertCtrlRecord3207", 24, 24, true, true, kWordAt4);
constexpr Field k3208Fields[] = {U32(4, 4), Copy(8, 8, 1)};
constexpr RecordKind kCtrl3208 = Rec("ConvertCtrlRecord3208", 24, 24, true, true, k3208Fields);
constexpr Field k3213Fields[] = {U32(4, 4, 2), PointF(12, 12), U32(16, 20, 2)};
// The point takes 4 bytes on the device but 8 in the application, so the fields behind it move
// from 16 to 20 and the record grows from 56 to 60. Records 3214 and 3215 shift in the same way.
constexpr RecordKind kCtrl3213 = KindE("ConvertCtrlRecord3213", 56, 60, SizeWord::U32BE, SizeWord::U32Host,
                                       kErrDeviceSize, kErrDeviceSize, true, BOTH, k3213Fields);
constexpr Field k3214Fields[] = {U32(4, 4, 2), PointF(12, 12), U32(16, 20), U16(20, 24)};
constexpr RecordKind kCtrl3214 = Rec("ConvertCtrlRecord3214", 52, 56, true, true, k3214Fields);
constexpr Field k3215Fields[] = {U32(4, 4, 2), PointF(12, 12), U16(16, 20, 4)};
constexpr RecordKind kCtrl3215 = Rec("ConvertCtrlRecord3215", 56, 60, true, true, k3215Fields);
constexpr Field k3220Fields[] = {Copy(4, 4, 1), Copy(8, 8, 40)};
constexpr RecordKind kCtrl3220 = Rec("ConvertCtrlRecord3220", 80, 80, true, true, k3220Fields);
constexpr Field k6403Fields[] = {U32(4, 4, 3), Copy(16, 16, 1)};
constexpr RecordKind kCtrl6403 = Rec("ConvertCtrlRecord6403", 48, 48, true, true, k6403Fields);
constexpr Field kTwoWordsAt4[] = {U32(4, 4, 2)};
constexpr RecordKind kCtrl6404 = Rec("ConvertChannelCondParam", 28, 28, true, true, kTwoWordsAt4);

// Controls 3205 and 3206 share one kind and differ in the device command. Control 3223 has no
// record: its sizes are 0 and its kind is null, so code that uses a row must test the kind first.
// The sizes repeat those of the kind and have to be changed together with it.
constexpr CtrlRow kCtrlRows[] = {
    {3205, 0x113005, 40, 40, "ConvertCtrlRecord3205", &kCtrl3205},
    {3206, 0x113006, 40, 40, "ConvertCtrlRecord3205", &kCtrl3205},
    {3207, 0x113009, 24, 24, "ConvertCtrlRecord3207", &kCtrl3207},
    {3208, 0x11300A, 24, 24, "ConvertCtrlRecord3208", &kCtrl3208},
    {3213, 0x11300F, 56, 60, "ConvertCtrlRecord3213", &kCtrl3213},
    {3214, 0x113010, 52, 56, "ConvertCtrlRecord3214", &kCtrl3214},
    {3215, 0x113011, 56, 60, "ConvertCtrlRecord3215", &kCtrl3215},
    {3220, 0x113017, 80, 80, "ConvertCtrlRecord3220", &kCtrl3220},
    {3223, 0x11301A, 0, 0, nullptr, nullptr},
    {6403, 0x116053, 48, 48, "ConvertCtrlRecord6403", &kCtrl6403},
    {6404, 0x116054, 28, 28, "ConvertChannelCondParam", &kCtrl6404},
};

// 0, or -1 with the last error of a failed conversion.
int32_t Finish(int32_t result) {
    if (result == 0) return 0;
    // Positive results are error codes. A negative one becomes -1 too, but the last error keeps
    // its earlier value.
    if (result > 0) SetConfigLastError(result);
    return -1;
}

}  // namespace

constexpr RecordKind kIpcAuxAlarmKind = KindE("ConvertIpcAuxAlarm", 340, 340, SizeWord::U32BE, SizeWord::U32Host,
                                              kErrDeviceSize, kErrParameter, true, BOTH, kAuxFields);

int32_t ConvertIpcAuxAlarm(uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kIpcAuxAlarmKind, wire, wireLen, api, apiLen, direction));
}

const Cfg305Row *Cfg305Rows(size_t *count) {
    *count = sizeof(kCfg305Rows) / sizeof(kCfg305Rows[0]);
    return kCfg305Rows;
}

// Searches by the internal command, not by the record number in the converter's name: 0x3001, for
// instance, finds record 306.
const Cfg305Row *FindCfg305Row(uint32_t interComm) {
    for (const Cfg305Row &row : kCfg305Rows)
        if (row.interComm == interComm) return &row;
    return nullptr;
}

int32_t ConvertCfgParam305(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction) {
    const Cfg305Row *row = FindCfg305Row(interComm);
    // An unknown command gives -2 and sets no error, which keeps it apart from a failed conversion
    // (-1).
    if (!row) return -2;
    // For a row marked alwaysGet the caller's direction is dropped, so 0x3000 fills the
    // application record even when called with direction 0.
    return Finish(ConvertRecord(*row->kind, wire, wireLen, api, apiLen, row->alwaysGet ? kDirGet : direction));
}

const CtrlRow *CtrlRows(size_t *count) {
    *count = sizeof(kCtrlRows) / sizeof(kCtrlRows[0]);
    return kCtrlRows;
}

const CtrlRow *FindCtrlRow(uint32_t control) {
    for (const CtrlRow &row : kCtrlRows)
        if (row.control == control) return &row;
    return nullptr;
}

int32_t ConvertCtrlRecord(uint32_t control, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                          int32_t direction) {
    const CtrlRow *row = FindCtrlRow(control);
    // An unknown control and one without a record, such as 3223, both return -1 and leave the last
    // error alone. Unlike ConvertCfgParam305 there is no separate -2, so a caller that must tell
    // them apart has to use FindCtrlRow.
    if (!row || !row->kind) return -1;
    return Finish(ConvertRecord(*row->kind, wire, wireLen, api, apiLen, direction));
}

// Returns at the first defect; `why` may be null when the reason is not wanted.
bool ValidateIpcAlarmTables(std::string *why) {
    if (!ValidateRecordKind(kIpcAuxAlarmKind, why)) return false;
    // The three layouts are checked by name because a hook function chooses them at run time, and
    // the fields of the auxiliary-alarm record do not refer to them.
    for (const RecordKind *k : {&kAux1, &kAux2, &kAux3})
        if (!ValidateRecordKind(*k, why)) return false;
    for (const Cfg305Row &row : kCfg305Rows)
        if (!ValidateRecordKind(*row.kind, why)) return false;
    for (const CtrlRow &row : kCtrlRows) {
        if (row.kind && !ValidateRecordKind(*row.kind, why)) return false;
        // Guards against a kind being resized without its row: control 3213 must state 56 and 60
        // in both places. Rows without a kind have nothing to compare and are passed over.
        if (row.kind && (row.kind->devSize != row.wireSize || row.kind->appSize != row.apiSize)) {
            if (why) *why = std::string(row.converter) + ": sizes differ from the row";
            return false;
        }
    }
    return true;
}

}  // namespace cfg
