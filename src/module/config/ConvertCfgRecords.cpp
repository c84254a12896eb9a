/*
 * Describes fixed-size configuration records as constant tables, so that converting one is a walk
 * over its field list and not code of its own. A field gives the device offset first and the
 * application offset second; the record kind built from the list adds both sizes, the size-word
 * checks, the errors and the allowed directions. Nested entries, the date union and the hook come
 * before the lists that take their addresses. One hook function holds the only conversion logic,
 * for a device type that can arrive in two forms. Sizes, strides and offsets depend on each other,
 * so a changed entry must be followed through to its record.
 */
#include "module/config/ConvertCfgRecords.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// The name field is exactly this long and may be full, so code that reads it must not count on a
// closing zero.
constexpr uint32_t kTypeNameLen = 24;

// Bytes 116-163 of the device record 1100: bytes copied, the device's one-byte
// type at 123, the u16 type at 138 and the 24-byte type name at 140. A device
// that reports a one-byte type gets that type in the word, and its name from
// the library's table when it sent none.
int32_t DeviceType1100(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    // Offsets count from the start of the hook's span at record byte 116: 116 + 22 = 138 for the
    // word, 116 + 24 = 140 for the name and 116 + 7 = 123 for the one-byte type.
    constexpr uint32_t kWord = 22, kName = 24, kTypeByte = 7;
    // A set sends the word and the name as the caller gave them. The one-byte type leaves with the
    // 22 copied bytes and is not compared with the word.
    if (direction != kDirGet) {
        memcpy(dev, app, kWord);
        uint16_t type;
        memcpy(&type, app + kWord, 2);
        CfgStoreBE16(dev + kWord, type);
        memcpy(dev + kName, app + kName, kTypeNameLen);
        return 0;
    }
    memcpy(app, dev, kWord);
    memcpy(app + kName, dev + kName, kTypeNameLen);
    // The device's word counts only when the one-byte type is 0. With type byte 5 and word 0x0102
    // the application gets 5; with type byte 0 it gets 0x0102.
    uint16_t type = CfgLoadBE16(dev + kWord);
    if (dev[kTypeByte] != 0) {
        type = dev[kTypeByte];
        // Only the first byte decides whether a name was sent, so the memset below also removes
        // whatever followed that zero byte.
        if (app[kName] == 0) {
            const char *name = ConfigDeviceTypeName(type);
            // A null name from the lookup gives length 0 and leaves the field all zero. A longer
            // name is cut at 24 bytes, which keeps the copy inside the span.
            const size_t n = name ? strnlen(name, kTypeNameLen) : 0;
            memset(app + kName, 0, kTypeNameLen);
            if (n) memcpy(app + kName, name, n);
        }
    }
    memcpy(app + kWord, &type, 2);
    return 0;
}
// The span is 22 + 2 + 24 = 48 bytes on both sides, so the hook placed at 116 ends at 164, where
// the last Copy of record 1100 begins.
constexpr HookDesc kDeviceType1100 = {"device type of record 1100", 48, 48, DeviceType1100};

// A list given to Rec carries ApiSize exactly when its set does not check the application size
// word, and the number must equal the application size in that Rec call.
constexpr Field k1100[] = {ApiSize<180>(), Copy(4, 4, 32), U32(36, 36, 2), Copy(44, 44, 48), U32(92, 92, 6),
                           HookOf(kDeviceType1100, 116, 116), Copy(164, 164, 16)};
// The target is not zeroed for this record, so bytes without a field, such as 5 to 7 and those
// from 142 on, are not written by this list.
constexpr Field k1112[] = {ApiSize<244>(), Copy(4, 4, 1), U16(8, 8, 2), Copy(12, 12, 128), U16(140, 140)};
// The pair grows from 24 to 144 bytes, which moves the closing 64 bytes from 100 to 220 and
// accounts for the whole difference between 164 and 284.
constexpr Field k11070[] = {ApiSize<284>(), U16(4, 4), Copy(6, 6, 1), PairNet(76, 76), Copy(100, 220, 64)};

// Record 1240: 32 entries with a date union chosen by the entry's mode byte.
constexpr Field kDate0Fields[] = {Copy(0, 0, 4)};
constexpr RecordKind kDate0 = Plain("date mode 0", 4, 4, kDate0Fields);
constexpr Field kDate1Fields[] = {Copy(0, 0, 6)};
constexpr RecordKind kDate1 = Plain("date mode 1", 6, 6, kDate1Fields);
constexpr Field kDate2Fields[] = {U16(0, 0), Copy(2, 2, 2), U16(4, 4), Copy(6, 6, 2)};
constexpr RecordKind kDate2 = Plain("date mode 2", 8, 8, kDate2Fields);
constexpr UnionMember kDateMembers[] = {{0, &kDate0}, {1, &kDate1}, {2, &kDate2}};
// The members use 4, 6 or 8 bytes of a 12-byte slot. The slot size is fixed, so the entry's next
// field stays at 4 + 12 = 16 whatever the mode.
constexpr UnionDesc kDateUnion = {"date union", 12, 12, 1, 1, 1, kDateMembers, 3, "Unknown date mode"};
constexpr Field kDateEntryFields[] = {Copy(0, 0, 2), UnionOf(kDateUnion, 4, 4), Copy(16, 16, 32)};
constexpr RecordKind kDateEntry = Plain("dated entry", 68, 68, kDateEntryFields);
// The entries end at 4 + 32 * 68 = 2180; the remaining 160 bytes of the record have no field.
constexpr Field k1240[] = {ApiSize<2340>(), Sub(kDateEntry, 4, 4, 32)};

constexpr Field k1242[] = {ApiSize<276>(), Copy(4, 4, 32)};

constexpr Field kPieceFields[] = {Copy(0, 0, 4), Copy(4, 4, 2)};
constexpr RecordKind kPiece = Plain("entry of 4 and 2 bytes", 8, 8, kPieceFields);
constexpr Field k1252[] = {U16(4, 4), Copy(6, 6, 1), Sub(kPiece, 8, 8, 8)};

constexpr Field kLinkEntryFields[] = {Copy(0, 0, 8),  PairNet(8, 8),    PairNet(32, 152), U32(56, 296),
                                      U16(60, 300, 2), Copy(64, 304, 4), Copy(68, 308, 2), PairNet(72, 312)};
// Three pairs add 120 bytes each, which is the full difference between the entry sizes 116 and
// 476. The last 20 bytes on both sides have no field.
constexpr RecordKind kLinkEntry = Plain("record 1254 entry", 116, 476, kLinkEntryFields);
// Two entries end at 8 + 2 * 116 = 240 on the device and 8 + 2 * 476 = 960 in the application, 40
// bytes short of each record's end.
constexpr Field k1254[] = {ApiSize<1000>(), Copy(4, 4, 2), Sub(kLinkEntry, 8, 8, 2)};

constexpr Field kAddrEntryFields[] = {PairNet(0, 0), U32(24, 144)};
constexpr RecordKind kAddrEntry = Plain("record 1256 entry", 60, 180, kAddrEntryFields);
// The 128 entries end at 7688 on the device and 23048 in the application, so the last 32 bytes on
// either side are not converted.
constexpr Field k1256[] = {ApiSize<23080>(), U16(4, 4), Sub(kAddrEntry, 8, 8, 128)};

constexpr Field kBlock48Fields[] = {Copy(0, 0, 1), U32(8, 8, 4)};
constexpr RecordKind kBlock48 = Plain("block of 48 bytes", 48, 48, kBlock48Fields);
constexpr Field k1278[] = {ApiSize<160>(), Sub(kBlock48, 4, 4, 2)};

constexpr Field kName16Fields[] = {Copy(0, 0, 16)};
constexpr RecordKind kName16 = Plain("name of 16 bytes", 16, 16, kName16Fields);
// Names are packed every 16 bytes on the device but every 36 in the application. The first 32
// therefore end at 544 and 1184, and the next 16 at 800 and 1760, where the following fields
// start. The other 20 bytes of an application slot are not written.
constexpr Field k1280[] = {ApiSize<1840>(), U16(4, 4, 2),   U32(8, 8),        U16(24, 24, 2),
                           U32(28, 28),     SubS(kName16, 32, 32, 32, 16, 36), SubS(kName16, 544, 1184, 16, 16, 36),
                           Copy(800, 1760, 1)};

constexpr Field kTwoBytesFields[] = {Copy(0, 0, 2)};
constexpr RecordKind kTwoBytes = Plain("two bytes", 2, 2, kTwoBytesFields);
// Seven slots of 4 bytes run from 8 to 36, and only the first two bytes of each are copied.
constexpr Field k1282[] = {ApiSize<596>(), Copy(4, 4, 1),       SubS(kTwoBytes, 8, 8, 7, 4, 4), Copy(36, 36, 448),
                           Copy(484, 484, 2), Copy(488, 488, 64), U32(552, 552)};

constexpr Field k1286[] = {U16(4, 4), U32(152, 152, 6)};
// Records 6109 and 1710 share this list although their sizes are 68 and 20, so a change must fit
// both. Only 6109 has its target zeroed first.
constexpr Field kThreeBytes[] = {Copy(4, 4, 3)};
// The two U16 rows walk the same three blocks with a stride of 16, taking the numbers at 32, 48,
// 64 and at 34, 50, 66. The blocks end at 80 on the device and 200 in the application, where the
// next Copy starts.
constexpr Field k6111[] = {U16(4, 4, 2), Ip4Rev(8, 8), Ip6(12, 24), U16(32, 152, 3, 16, 16), U16(34, 154, 3, 16, 16),
                           Copy(80, 200, 64), Copy(144, 264, 1)};
constexpr Field k6113[] = {Copy(0, 0, 16)};
constexpr Field k6114[] = {Ip4Rev(0, 0), Ip6(4, 16)};
// Two groups of the same shape follow each other at 92 and 352, each with 2 bytes, a number and
// 256 bytes, or 260 in all. Bytes 24 to 87 have no field and are zero because this record clears
// its target.
constexpr Field k6116[] = {U32(4, 4),      Copy(8, 8, 16),  U32(88, 88),    Copy(92, 92, 2), U16(94, 94),
                           Copy(96, 96, 256), Copy(352, 352, 2), U16(354, 354), Copy(356, 356, 256)};
constexpr Field k6401[] = {Copy(4, 4, 2), U32(8, 8, 2)};
constexpr Field kTwoBytesAt4[] = {Copy(4, 4, 2)};

constexpr Field kAlarmEntryFields[] = {U32(0, 0, 4), Copy(16, 16, 3), Copy(24, 24, 3)};
constexpr RecordKind kAlarmEntry = Plain("alarm-host entry", 44, 44, kAlarmEntryFields);
// The entries fill the record exactly: 16 + 32 * 44 = 1424.
constexpr Field k4009[] = {ApiSize<1424>(), Copy(4, 4, 1), U32(12, 12), Sub(kAlarmEntry, 16, 16, 32)};
constexpr Field k4020[] = {ApiSize<72>(), Copy(4, 4, 32), Copy(36, 36, 2), U16(38, 38), Copy(40, 40, 1)};

// ---- by SDK command ---------------------------------------------------------------------------------------------

constexpr Field kTextBlockFields[] = {Text(0, 0, 32), Copy(32, 32, 3), Text(40, 40, 16), Text(56, 56, 16)};
constexpr RecordKind kTextBlock = Plain("block of texts", 72, 72, kTextBlockFields);
constexpr Field k1114[] = {ApiSize<320>(),   Copy(4, 4, 3), U16(10, 10), Copy(12, 12, 128), U16(140, 140),
                           Sub(kTextBlock, 144, 144, 2)};
// Records 6124, 6140, 155649 and 3228 share this list. It has no ApiSize because their kinds
// handle the application size word themselves.
constexpr Field kByteAt4Checked[] = {Copy(4, 4, 1)};
constexpr Field k6118[] = {ApiSize<36>(), Copy(4, 4, 1)};
constexpr Field k6120[] = {ApiSize<148>(), Copy(4, 4, 112)};
constexpr Field k6126[] = {Copy(4, 4, 64)};
constexpr Field k6301[] = {ApiSize<40>(), U16(4, 4)};
constexpr Field kTwoWordsAt4[] = {U32(4, 4, 2)};
// The device record has no size word, so its data starts at 0 and goes to application byte 4,
// behind the size word there.
constexpr Field k6001[] = {ApiSize<40>(), Copy(0, 4, 1)};
constexpr Field k6005[] = {ApiSize<12>(), Copy(0, 4, 1)};
constexpr Field k6008[] = {Text(0, 4, 16), Text(16, 20, 16)};
constexpr Field k6009[] = {ApiSize<52>(), U32(0, 4, 4)};
// Two shifts add up here: 4 bytes for the application's size word and 120 for the pair, so device
// byte 24 becomes 148.
constexpr Field k6012[] = {PairNet(0, 4), U16(24, 148)};
constexpr Field kEntry16Fields[] = {Copy(0, 0, 2), U16(2, 2), U32(4, 4)};
constexpr RecordKind kEntry16 = Plain("entry of 16 bytes", 16, 16, kEntry16Fields);
// The kind of this record handles no size word on either side, so both sizes are listed as fields.
// The 64 entries then fill the rest: 4 + 64 * 16 = 1028.
constexpr Field k6013[] = {ApiSize<1028>(), DevSize<1028>(), Sub(kEntry16, 4, 4, 64)};
constexpr Field k6100[] = {ApiSize<84>(), DevSize<84>(), U32(4, 4, 4)};
constexpr Field k6101[] = {Copy(4, 4, 2560)};
constexpr Field k6102[] = {Copy(4, 4, 1280)};
constexpr Field k6201[] = {Text(4, 4, 32), Copy(36, 36, 1)};
constexpr Field k6405[] = {U32(4, 4), Copy(8, 8, 2)};
constexpr Field k9009[] = {Copy(4, 4, 5), U32(16, 16, 2), U16(24, 24, 2)};
constexpr Field k9010[] = {Copy(4, 4, 64), U16(68, 68, 2), Copy(72, 72, 48)};
constexpr Field kEntry160Fields[] = {U32(0, 0), Copy(4, 4, 64), U16(68, 68), Copy(72, 72, 64)};
constexpr RecordKind kEntry160 = Plain("entry of 160 bytes", 160, 160, kEntry160Fields);
// Eight entries of 160 bytes end at 1284, and the last 32 bytes of the 1316 are not converted.
constexpr Field k9013[] = {Sub(kEntry160, 4, 4, 8)};

}  // namespace

// Conversion ids. Rec(name, device size, application size, a set checks the
// application size word, the target is zeroed first, fields).
constexpr RecordKind kCfgRecord1100 = Rec("ConvertCfgRecord1100", 180, 180, false, false, k1100);
// Being constexpr, the kinds are built before any code runs, so other static tables can hold their
// addresses whatever the initialization order.
constexpr RecordKind kCfgRecord1112 = Rec("ConvertCfgRecord1112", 244, 244, false, false, k1112);
constexpr RecordKind kCfgRecord11070 = Rec("ConvertCfgRecord11070", 164, 284, false, true, k11070);
constexpr RecordKind kCfgRecord1240 = Rec("ConvertCfgRecord1240", 2340, 2340, false, false, k1240);
constexpr RecordKind kCfgRecord1242 = Rec("ConvertCfgRecord1242", 136, 276, false, false, k1242);
constexpr RecordKind kCfgRecord1252 = Rec("ConvertCfgRecord1252", 92, 92, true, false, k1252);
constexpr RecordKind kCfgRecord1254 = Rec("ConvertCfgRecord1254", 280, 1000, false, false, k1254);
constexpr RecordKind kCfgRecord1256 = Rec("ConvertCfgRecord1256", 7720, 23080, false, false, k1256);
constexpr RecordKind kCfgRecord1278 = Rec("ConvertCfgRecord1278", 160, 160, false, false, k1278);
constexpr RecordKind kCfgRecord1280 = Rec("ConvertCfgRecord1280", 880, 1840, false, false, k1280);
constexpr RecordKind kCfgRecord1282 = Rec("ConvertCfgRecord1282", 596, 596, false, false, k1282);
constexpr RecordKind kCfgRecord1286 = Rec("ConvertCfgRecord1286", 248, 248, true, false, k1286);
constexpr RecordKind kCfgRecord6109 = Rec("ConvertCfgRecord6109", 68, 68, true, true, kThreeBytes);
constexpr RecordKind kCfgRecord6111 = Rec("ConvertCfgRecord6111", 240, 360, true, true, k6111);
// No size word exists on either side and data starts at byte 0, so a caller cannot learn of a
// mismatched record from its contents.
constexpr RecordKind kCfgRecord6113 = KindE("ConvertCfgRecord6113", 80, 80, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6113);
constexpr RecordKind kCfgRecord6114 = KindE("ConvertCfgRecord6114", 152, 272, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6114);
constexpr RecordKind kCfgRecord6116 = Rec("ConvertCfgRecord6116", 812, 812, true, true, k6116);
constexpr RecordKind kCfgRecord1710 = Rec("ConvertCfgRecord1710", 20, 20, true, false, kThreeBytes);
constexpr RecordKind kCfgRecord6401 = Rec("ConvertCfgRecord6401", 80, 80, true, false, k6401);
// A wrong size word on either side gives kErrDeviceSize; 6140, 9009 and 9010 follow the same rule.
constexpr RecordKind kCfgRecord9005 = KindE("ConvertCfgRecord9005", 40, 40, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrDeviceSize, kErrDeviceSize, false, BOTH, kTwoBytesAt4);
constexpr RecordKind kAlarmHostCfg4009 = Rec("ConvertAlarmHostCfg4009", 1424, 1424, false, false, k4009);
constexpr RecordKind kAlarmHostCfg4020 = Rec("ConvertAlarmHostCfg4020", 72, 72, false, false, k4020);

// SDK commands.
constexpr RecordKind kCfgRecord1114 = Rec("ConvertCfgRecord1114", 320, 320, false, false, k1114);
constexpr RecordKind kCfgRecord6118 = Rec("ConvertCfgRecord6118", 36, 36, false, false, k6118);
constexpr RecordKind kCfgRecord6120 = Rec("ConvertCfgRecord6120", 148, 148, false, false, k6120);
constexpr RecordKind kCfgRecord6124 = Rec("ConvertCfgRecord6124", 132, 132, true, false, kByteAt4Checked);
// Only bytes 4 to 67 are converted, so zeroing the target first is what gives the other 512 bytes
// a defined value.
constexpr RecordKind kCfgRecord6126 = Rec("ConvertCfgRecord6126", 580, 580, true, true, k6126);
constexpr RecordKind kCfgRecord6140 = KindE("ConvertCfgRecord6140", 36, 36, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrDeviceSize, kErrDeviceSize, false, BOTH, kByteAt4Checked);
constexpr RecordKind kCfgRecord6301 = Rec("ConvertCfgRecord6301", 40, 40, false, false, k6301);
constexpr RecordKind kCfgRecord155649 = Rec("ConvertCfgRecord155649", 68, 68, true, false, kByteAt4Checked);
constexpr RecordKind kCfgRecord3226 = Rec("ConvertCfgRecord3226", 20, 20, true, false, kTwoWordsAt4);
constexpr RecordKind kCfgRecord3227 = Rec("ConvertCfgRecord3227", 20, 20, true, false, kTwoWordsAt4);
constexpr RecordKind kCfgRecord3228 = Rec("ConvertCfgRecord3228", 68, 68, true, false, kByteAt4Checked);
constexpr RecordKind kCfgRecord6001 = KindE("ConvertCfgRecord6001", 36, 40, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6001);
constexpr RecordKind kCfgRecord6005 = KindE("ConvertCfgRecord6005", 8, 12, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6005);
// This record and 6012 go only to the device, while 6009 goes only to the application.
constexpr RecordKind kCfgRecord6008 = KindE("ConvertCfgRecord6008", 64, 68, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, TO_DEV, k6008);
constexpr RecordKind kCfgRecord6009 = KindE("ConvertCfgRecord6009", 48, 52, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, TO_APP, k6009);
constexpr RecordKind kCfgRecord6012 = KindE("ConvertCfgRecord6012", 152, 276, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, TO_DEV, k6012);
constexpr RecordKind kCfgRecord6013 = KindE("ConvertCfgRecord6013", 1028, 1028, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6013);
constexpr RecordKind kCfgRecord6100 = KindE("ConvertCfgRecord6100", 84, 84, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, BOTH, k6100);
// The one block fills everything behind the size word, 4 + 2560 = 2564, so the target needs no
// zeroing. Record 6102 works the same way with 1280 bytes.
constexpr RecordKind kCfgRecord6101 = Rec("ConvertCfgRecord6101", 2564, 2564, true, false, k6101);
constexpr RecordKind kCfgRecord6102 = Rec("ConvertCfgRecord6102", 1284, 1284, true, false, k6102);
constexpr RecordKind kCfgRecord6201 = Rec("ConvertCfgRecord6201", 68, 68, true, true, k6201);
constexpr RecordKind kCfgRecord6405 = Rec("ConvertCfgRecord6405", 40, 40, true, false, k6405);
constexpr RecordKind kCfgRecord9009 = KindE("ConvertCfgRecord9009", 60, 60, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrDeviceSize, kErrDeviceSize, false, BOTH, k9009);
constexpr RecordKind kCfgRecord9010 = KindE("ConvertCfgRecord9010", 144, 144, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrDeviceSize, kErrDeviceSize, false, BOTH, k9010);
// Read only: a set converts nothing and succeeds; a wrong device size is 17.
constexpr RecordKind kCfgRecord9013 = KindE("ConvertCfgRecord9013", 1316, 1316, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrParameter, kErrParameter, false, TO_APP, k9013, 0);

namespace {
constexpr const RecordKind *kUnreached[] = {&kAlarmHostCfg4009, &kAlarmHostCfg4020};
}

// The count is the number of pointers, not bytes, and is written without a null check. The caller
// gets a static array that it must not free.
const RecordKind *const *UnreachedCfgRecordKinds(size_t *count) {
    *count = sizeof(kUnreached) / sizeof(kUnreached[0]);
    return kUnreached;
}

}  // namespace cfg
