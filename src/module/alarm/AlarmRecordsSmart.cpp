// Smart and snapshot alarm records: behaviour analysis, people counting, line
// and statistics rules, rule lists, face snapshots and their matches, and the
// traffic snapshots. Most are followed on the wire by pictures or a clip.
#include <stddef.h>
#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "module/alarm/AlarmRecords.h"
#include "module/alarm/AlarmRecordsSmart.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVcaEvent.h"

namespace alarmrec {

using namespace cfg;
using namespace cfg::rows;

namespace {

// Set by ConvertSnapResult for both of its length failures: the six lengths do not add up to the
// declared total, or they reach past the bytes at hand.
constexpr int32_t kErrPictureData = 11;

// One rectangle, 8 bytes on the device side and 16 on the application side. Every offset behind a
// rectangle therefore lies 8 bytes further on in the application record, as kTarget's sizes 12 and
// 20 show.
constexpr Field RectF(uint32_t dev, uint32_t app) { return {Op::RectF, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
constexpr Field Milli32(uint32_t dev, uint32_t app) { return {Op::MilliU32, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
// Device points are 4 bytes apart and application points 8, so n points take 4n and 8n bytes. Two
// points at 56 / 56 end at 64 / 72, which is where the next field of kStatItemFields starts.
constexpr Field Points(uint32_t dev, uint32_t app, uint32_t n) {
    return {Op::PointF, dev, app, n, 4, 8, 0, BOTH, nullptr};
}

// Builds a top-level record that is only converted from device to application. If the device
// record starts with a size word, the application record gets one too, in host order. The array
// reference lets N follow the field table, so a table can grow without a count to keep in step.
template <size_t N>
constexpr RecordKind GetKind(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord,
                             const Field (&fields)[N], int32_t refused = kNoError) {
    return KindE(name, devSize, appSize, devWord, devWord == SizeWord::None ? SizeWord::None : SizeWord::U32Host,
                 kErrDeviceSize, kErrParameter, true, TO_APP, fields, refused);
}
// Builds a part that is nested in other records. It has no size word of its own, so its offsets
// start at the first byte of the part and the enclosing Sub or SubS field supplies the position on
// each side.
template <size_t N>
constexpr RecordKind Block(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    return KindE(name, devSize, appSize, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, false, BOTH,
                 fields);
}

// ---- shared blocks ----------------------------------------------------------------------------------------

// Device address: IPv4 word whose most significant byte (read in host order)
// is the first octet, 16 IPv6 bytes, 4 bytes not read, port, two bytes.
constexpr Field kAddrFields[] = {PairRev(0, 0), U16(24, 144), Copy(26, 146, 2)};
constexpr RecordKind kAddr = Block("ConvertIpAddrWithPort", 28, 148, kAddrFields);

constexpr Field kTargetFields[] = {U32(0, 0), RectF(4, 4)};
constexpr RecordKind kTarget = Block("ConvertVcaTargetInfo", 12, 20, kTargetFields);

// The event type sits 4 bytes before the union on both sides of the rule block.
constexpr UnionDesc kEventUnion = VcaEventUnion("event parameters", 36);

constexpr Field kRuleFields[] = {Copy(0, 0, 1), Copy(4, 4, 32), U32(36, 36), UnionOf(kEventUnion, 40, 40)};
// The sizes are the 40 byte head plus the union: 60 bytes on the device side give 100, and 92 on
// the application side give 132. A change to the event parameters has to be carried into both
// numbers.
constexpr RecordKind kRule = Block("ConvertVcaRuleInfo", 100, 132, kRuleFields);

// Same head as kRuleFields, but a line always follows at 40, so no event type selects the layout
// here.
constexpr Field kLineRuleFields[] = {Copy(0, 0, 1), Copy(4, 4, 32), U32(36, 36), Sub(kVcaLineKind, 40, 40)};
constexpr RecordKind kLineRule = Block("ConvertVcaLineRuleInfo", 48, 56, kLineRuleFields);

// The rectangle at 40 is the only field that changes size. Offsets up to 40 agree on both sides,
// and from 48 on the application offset is the device offset plus 8.
constexpr Field kDetailFields[] = {
    Copy(0, 0, 5),  RectF(40, 40), Copy(48, 56, 32), U32(80, 88),
    Copy(84, 92, 3), U16(88, 96, 2), Copy(92, 100, 1), Copy(96, 104, 16),
};
constexpr RecordKind kDetail = Block("snapshot detail", 112, 120, kDetailFields);

// ---- behaviour analysis, people counting ------------------------------------------------------------------

constexpr Field kBehaviorFields[] = {
    U32(4, offsetof(ApiBehaviorResult, value1), 2), Sub(kRule, 12, offsetof(ApiBehaviorResult, rule)),
    Sub(kTarget, 112, offsetof(ApiBehaviorResult, target)), Sub(kAddr, 128, offsetof(ApiBehaviorResult, device)),
    U32(156, offsetof(ApiBehaviorResult, pictureLength)), Copy(160, offsetof(ApiBehaviorResult, pictureKind), 1),
};
// Device offsets follow from the nested sizes: the rule at 12 takes 100 bytes and ends at 112, the
// target ends at 124, and the address at 128 ends at 156, where the picture length is read.
constexpr RecordKind kBehavior =
    GetKind("ConvertBehaviorResult", 176, sizeof(ApiBehaviorResult), SizeWord::U32BE, kBehaviorFields);
// Each entry pairs the offset of a length with the offset of the pointer to the bytes of that
// length, both within the application record.
constexpr BlockRef kBehaviorBlocks[] = {
    {offsetof(ApiBehaviorResult, pictureLength), offsetof(ApiBehaviorResult, picture)}};

// People counting: mode 1 carries a time span, mode 0 two values, other modes nothing.
int32_t PdcTimeBlock(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    // Nothing is written in the other direction, and the call still counts as a success.
    if (direction != kDirGet) return kNoError;
    // The hook is placed at device offset 0, so dev is the start of the whole record and this is
    // its byte 4. app, in contrast, already points at offset 156 of the application record.
    const uint8_t mode = dev[4];
    if (mode == 1) {
        // Two times of six words each: the start of the span fills t[0] to t[5], the end t[6] to
        // t[11]. The local array gives the words their alignment, which the byte pointer app does
        // not promise, and memcpy then moves all 48 bytes.
        uint32_t t[12] = {0};
        ConvertTimeSeconds(dev + 36, t, kDirGet, 1);
        ConvertTimeSeconds(dev + 40, t + 6, kDirGet, 1);
        memcpy(app, t, sizeof(t));
    } else if (mode == 0) {
        const uint32_t v[2] = {CfgLoadBE32(dev + 36), CfgLoadBE32(dev + 40)};
        memcpy(app, v, sizeof(v));
    }
    return 0;
}
// The hook reads up to device byte 44 (40 + 4) and covers 140 application bytes from 156 to 296,
// where the next field of kPdcFields begins.
constexpr HookDesc kPdcTime = {"people counting time block", 44, 140, PdcTimeBlock};
// The mode byte at 4 is also copied to the application, which needs it to tell whether a time span
// or two plain values lie at 156.
constexpr Field kPdcFields[] = {Copy(4, 4, 2), Sub(kAddr, 8, 8), GetOnly(HookOf(kPdcTime, 0, 156)), U32(136, 296, 2)};
constexpr RecordKind kPdc = GetKind("ConvertPdcResult", 184, 344, SizeWord::U32BE, kPdcFields);

// ---- line and statistics rules, snapshots of rules, rule lists --------------------------------------------

constexpr Field kVcaLineFields[] = {
    U32(4, offsetof(ApiVcaLineAlarm, value1), 2), Sub(kAddr, 12, offsetof(ApiVcaLineAlarm, device)),
    Sub(kLineRule, 40, offsetof(ApiVcaLineAlarm, lineRule)), U32(128, offsetof(ApiVcaLineAlarm, pictureLength)),
};
constexpr RecordKind kVcaLine =
    GetKind("ConvertVcaLineAlarm", 176, sizeof(ApiVcaLineAlarm), SizeWord::U32BE, kVcaLineFields);
constexpr BlockRef kVcaLineBlocks[] = {{offsetof(ApiVcaLineAlarm, pictureLength), offsetof(ApiVcaLineAlarm, picture)}};

// The two sides agree up to the points at 56. Two points add 8 bytes, so the word behind them
// moves from 64 to 72, and the single point at 68 to 76.
constexpr Field kStatItemFields[] = {
    Text(0, 0, 32), Copy(32, 32, 3), U32(36, 36, 4), Milli32(52, 52), Points(56, 56, 2), U32(64, 72), PointF(68, 76),
};
constexpr RecordKind kStatItem = Block("ConvertVcaStatItem", 104, 116, kStatItemFields);
// Eight items are converted at fixed steps of 104 and 116 bytes. They end at 44 + 8 * 104 = 876 on
// the device side and at 164 + 8 * 116 = 1092 on the application side, each followed by 32 bytes
// that complete the record.
constexpr Field kVcaStatFields[] = {
    U32(4, 4, 2), Sub(kAddr, 12, 12), U32(40, 160), SubS(kStatItem, 44, 164, 8, 104, 116),
};
constexpr RecordKind kVcaStat = GetKind("ConvertVcaStatAlarm", 908, 1124, SizeWord::U32BE, kVcaStatFields);

constexpr Field kVcaSnapFields[] = {
    U32(4, offsetof(ApiVcaSnapAlarm, value1), 2),          Copy(12, offsetof(ApiVcaSnapAlarm, ruleName), 32),
    Sub(kTarget, 44, offsetof(ApiVcaSnapAlarm, target)),   Sub(kAddr, 60, offsetof(ApiVcaSnapAlarm, device)),
    U32(88, offsetof(ApiVcaSnapAlarm, picture1Length)),    Copy(92, offsetof(ApiVcaSnapAlarm, bytes), 2),
    U32(96, offsetof(ApiVcaSnapAlarm, picture2Length)),
};
constexpr RecordKind kVcaSnap =
    GetKind("ConvertVcaSnapAlarm", 152, sizeof(ApiVcaSnapAlarm), SizeWord::U32BE, kVcaSnapFields, 12);
// The two lengths are separate fields with two bytes between them on the wire, and each has its
// own pointer.
constexpr BlockRef kVcaSnapBlocks[] = {
    {offsetof(ApiVcaSnapAlarm, picture1Length), offsetof(ApiVcaSnapAlarm, picture1)},
    {offsetof(ApiVcaSnapAlarm, picture2Length), offsetof(ApiVcaSnapAlarm, picture2)},
};

// Rule value of type 0x100: a u32 of thousandths as the device stored it,
// read least significant byte first.
int32_t StoredMilli(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    // Putting the word together byte by byte gives the same value on any host. The bytes 10 27 00
    // 00 (hexadecimal) give 0x2710 = 10000 thousandths, so the application receives 10.0.
    const uint32_t v = (uint32_t)dev[0] | (uint32_t)dev[1] << 8 | (uint32_t)dev[2] << 16 | (uint32_t)dev[3] << 24;
    const float f = MilliToFloat(v);
    // Copied as bytes because app need not be aligned for a float.
    memcpy(app, &f, 4);
    return 0;
}
constexpr HookDesc kStoredMilli = {"stored thousandths", 4, 4, StoredMilli};
constexpr Field kRuleValueRateFields[] = {GetOnly(HookOf(kStoredMilli, 16, 16))};
constexpr RecordKind kRuleValueRate = Block("rule value: rate", 20, 20, kRuleValueRateFields);
constexpr Field kRuleValueWordFields[] = {U32(12, 12)};
constexpr RecordKind kRuleValueWord = Block("rule value: word", 20, 20, kRuleValueWordFields);
// The type decides which word of the 20 byte value is used: 0x100 takes the thousandths at 16,
// 0x10000000 the plain word at 12.
constexpr UnionMember kRuleValueMembers[] = {{0x100, &kRuleValueRate}, {0x10000000, &kRuleValueWord}};
// The type is the word at 36 of the enclosing rule entry, directly before the union at 40, so this
// union only fits into a record with that head. With type 0x100 the value is read at 40 + 16 = 56
// of the entry.
constexpr UnionDesc kRuleValue = {"ConvertVcaRuleValue", 20, 20, 36, 36, 4, kRuleValueMembers, 2};

constexpr Field kRuleEntryFields[] = {Copy(0, 0, 1), Copy(4, 4, 32), U32(36, 36), UnionOf(kRuleValue, 40, 40)};
constexpr RecordKind kRuleEntry = Block("ConvertVcaRuleEntry", 60, 60, kRuleEntryFields);
// The rule list (ConvertVcaRuleList) lies at 40 / 160: one byte, 3 reserved bytes and 8 rule entries.
constexpr Field kRuleListFields[] = {
    U32(4, 4, 2), Sub(kAddr, 12, 12), Copy(40, 160, 1), SubS(kRuleEntry, 44, 164, 8, 60, 60),
};
constexpr RecordKind kRuleList =
    GetKind("ConvertVcaRuleListAlarm", 564, 684, SizeWord::U32BE, kRuleListFields, kErrParameter);

// A declared size that differs from 564 is only logged here; RunKind then decides whether the
// record is accepted. The test for four bytes comes first so that a shorter payload is not read
// past its end.
int32_t RuleListConverter(const uint8_t *p, size_t n, uint8_t *api, size_t apiLen) {
    if (n >= 4 && CfgLoadBE32(p) != kRuleList.devSize) SDK_DEBUG("NET_VIG_VERSIONNOMATCH");
    return RunKind(kRuleList, p, n, api, apiLen);
}

// ---- face snapshots ---------------------------------------------------------------------------------------

constexpr Field kFaceSnapFields[] = {
    U32(4, offsetof(ApiFaceSnapResult, values), 4),      Sub(kTarget, 20, offsetof(ApiFaceSnapResult, target)),
    RectF(36, offsetof(ApiFaceSnapResult, faceRect)),    Sub(kAddr, 44, offsetof(ApiFaceSnapResult, device)),
    U32(72, offsetof(ApiFaceSnapResult, picture1Length), 2),
};
// The last field of the table converts two words in one go, so picture1Length and picture2Length
// must stay neighbours in ApiFaceSnapResult, in this order.
constexpr RecordKind kFaceSnap =
    GetKind("ConvertFaceSnapResult", 140, sizeof(ApiFaceSnapResult), SizeWord::U32BE, kFaceSnapFields);
constexpr BlockRef kFaceSnapBlocks[] = {
    {offsetof(ApiFaceSnapResult, picture1Length), offsetof(ApiFaceSnapResult, picture1)},
    {offsetof(ApiFaceSnapResult, picture2Length), offsetof(ApiFaceSnapResult, picture2)},
};

// Black-list entry: values at 4 and 8, two bytes, eight values and the person
// block passed as they are.
constexpr Field kBlackListFields[] = {U32(4, 4, 2), Copy(12, 12, 2), Copy(16, 16, 160)};
// Both sides have the same size because the 160 bytes from 16 on are copied without any
// conversion. Numbers in that part reach the application in the device's byte order.
constexpr RecordKind kBlackList = Block("black-list entry", 176, 176, kBlackListFields);

// The two picture lengths lie far apart on the wire, one at 20 and the other at 248, directly
// behind the black-list entry (72 + 176).
constexpr Field kFaceMatchFields[] = {
    Milli16(4, offsetof(ApiFaceSnapMatchAlarm, similarity)),
    U32(8, offsetof(ApiFaceSnapMatchAlarm, values), 3),
    U32(20, offsetof(ApiFaceSnapMatchAlarm, snapPictureLength)),
    Sub(kAddr, 24, offsetof(ApiFaceSnapMatchAlarm, device)),
    Sub(kBlackList, 72, offsetof(ApiFaceSnapMatchAlarm, blackList)),
    U32(248, offsetof(ApiFaceSnapMatchAlarm, blackListPictureLength)),
};
constexpr RecordKind kFaceMatch =
    GetKind("ConvertFaceSnapMatchAlarm", 332, sizeof(ApiFaceSnapMatchAlarm), SizeWord::U32BE, kFaceMatchFields);
constexpr BlockRef kFaceMatchBlocks[] = {
    {offsetof(ApiFaceSnapMatchAlarm, snapPictureLength), offsetof(ApiFaceSnapMatchAlarm, snapPicture)},
    {offsetof(ApiFaceSnapMatchAlarm, blackListPictureLength), offsetof(ApiFaceSnapMatchAlarm, blackListPicture)},
};

// ---- traffic snapshots ------------------------------------------------------------------------------------

constexpr Field kSnapFields[] = {
    Copy(4, offsetof(ApiSnapResult, bytes1), 2),  U32(8, offsetof(ApiSnapResult, value)),
    Copy(12, offsetof(ApiSnapResult, block), 32), U32(44, offsetof(ApiSnapResult, length1), 3),
    Copy(56, offsetof(ApiSnapResult, bytes2), 3), U32(60, offsetof(ApiSnapResult, length4), 3),
    Sub(kDetail, 92, offsetof(ApiSnapResult, detail)),
};
// The runs of three words at 44 and 60 fill length1 to length3 and length4 to length6, so each
// group must stay contiguous in ApiSnapResult. This kind has no row in kSmartRows;
// ConvertSnapResult runs it.
constexpr RecordKind kSnap = GetKind("ConvertSnapResult", 220, sizeof(ApiSnapResult), SizeWord::U32BE, kSnapFields);

constexpr Field kSnapPictureFields[] = {
    U32(0, offsetof(ApiSnapPicture, length)),  Copy(4, offsetof(ApiSnapPicture, kind), 1),
    U32(8, offsetof(ApiSnapPicture, value)),   Copy(12, offsetof(ApiSnapPicture, bytes), 32),
    RectF(44, offsetof(ApiSnapPicture, rect1)), RectF(52, offsetof(ApiSnapPicture, rect2)),
};
constexpr RecordKind kSnapPicture = Block("snapshot picture", 76, sizeof(ApiSnapPicture), kSnapPictureFields);

// All six picture entries are converted, whatever pictureCount says. They start at 300 and end at
// 300 + 6 * 76 = 756, the end of the device record.
constexpr Field kSnapNewFields[] = {
    U32(4, offsetof(ApiSnapNewResult, value1)),       Copy(8, offsetof(ApiSnapNewResult, bytes1), 5),
    U16(16, offsetof(ApiSnapNewResult, value2)),      Copy(18, offsetof(ApiSnapNewResult, bytes2), 10),
    U16(28, offsetof(ApiSnapNewResult, value3)),      Sub(kDetail, 32, offsetof(ApiSnapNewResult, detail)),
    Copy(160, offsetof(ApiSnapNewResult, block1), 96), Copy(256, offsetof(ApiSnapNewResult, bytes4), 2),
    U32(296, offsetof(ApiSnapNewResult, pictureCount)),
    SubS(kSnapPicture, 300, offsetof(ApiSnapNewResult, pictures), 6, 76, sizeof(ApiSnapPicture)),
};
constexpr RecordKind kSnapNew =
    GetKind("ConvertSnapNewResult", 756, sizeof(ApiSnapNewResult), SizeWord::U32BE, kSnapNewFields);
// Length and data pointer of picture k. The first offset is that of the ApiSnapPicture itself, so
// length has to remain its first member; data may move, since its offset is taken by name.
#define PICTURE(k)                                                                    \
    {offsetof(ApiSnapNewResult, pictures) + (k) * sizeof(ApiSnapPicture),             \
     offsetof(ApiSnapNewResult, pictures) + (k) * sizeof(ApiSnapPicture) + offsetof(ApiSnapPicture, data)}
constexpr BlockRef kSnapNewBlocks[] = {PICTURE(0), PICTURE(1), PICTURE(2), PICTURE(3), PICTURE(4), PICTURE(5)};
#undef PICTURE

// ---- the rows ---------------------------------------------------------------------------------------------

template <const RecordKind &K>
int32_t KindConverter(const uint8_t *payload, size_t payloadLen, uint8_t *api, size_t apiLen) {
    return RunKind(K, payload, payloadLen, api, apiLen);
}

constexpr bool kDeliver = true;
constexpr bool kSkip = false;

// Expands to two initialisers, the table and its number of entries. It needs the array itself,
// since sizeof on a pointer would give a wrong count. Rows without blocks write nullptr, 0 in the
// same places.
#define BLOCKS(b) b, (uint32_t)(sizeof(b) / sizeof(b[0]))

// Each row repeats the application and device sizes of its kind, so a size changed in a kind must
// be changed here as well. For people counting these are 344 and 184, as in kPdc. The rule list is
// the one row with a converter of its own, because of the extra log line.
const AlarmTypeRow kSmartRows[] = {
    {102, "[%d]Vca rule alarm", 0x1102, sizeof(ApiBehaviorResult), 176, 176, &KindConverter<kBehavior>, kDeliver,
     BLOCKS(kBehaviorBlocks), nullptr},
    {103, "[%d]PDC alarm", 0x1103, 344, 184, 0, &KindConverter<kPdc>, kSkip, nullptr, 0, nullptr},
    {120, nullptr, 0x1110, sizeof(ApiVcaLineAlarm), 176, 0, &KindConverter<kVcaLine>, kSkip, BLOCKS(kVcaLineBlocks),
     nullptr},
    {121, nullptr, 0x1111, 1124, 908, 0, &KindConverter<kVcaStat>, kSkip, nullptr, 0, nullptr},
    {123, nullptr, 0x1106, sizeof(ApiVcaSnapAlarm), 152, 0, &KindConverter<kVcaSnap>, kSkip, BLOCKS(kVcaSnapBlocks),
     nullptr},
    {124, nullptr, 0x1107, 684, 564, 0, &RuleListConverter, kDeliver, nullptr, 0, nullptr},
    {125, "[%d]FaceSnap alarm", 0x1112, sizeof(ApiFaceSnapResult), 140, 0, &KindConverter<kFaceSnap>, kSkip,
     BLOCKS(kFaceSnapBlocks), "FaceSnapAlarm alloc memory failed[syserr: %d]"},
    {127, "[%d]FaceSnap Match ALARM", 0x2902, sizeof(ApiFaceSnapMatchAlarm), 332, 0, &KindConverter<kFaceMatch>,
     kSkip, BLOCKS(kFaceMatchBlocks), "ProcessFaceSnapMatchAlarm alloc memory failed[syserr: %d]"},
    {170, "[%d]Snap new alarm!", 0x3050, sizeof(ApiSnapNewResult), 756, 0, &KindConverter<kSnapNew>, kSkip,
     BLOCKS(kSnapNewBlocks), "SnapAlarm alloc memory failed[syserr: %d]"},
};

#undef BLOCKS

// Holds the top-level kinds, including kSnap, which has no row. Nested blocks such as kRule are
// reached through the kinds that contain them.
const RecordKind *const kSmartKinds[] = {&kBehavior, &kPdc,      &kVcaLine,   &kVcaStat, &kVcaSnap,
                                         &kRuleList, &kFaceSnap, &kFaceMatch, &kSnap,    &kSnapNew};

}  // namespace

// The table is static: the caller does not free it and may keep the pointer. count is written
// without a test and must not be null.
const AlarmTypeRow *SmartAlarmRows(size_t *count) {
    *count = sizeof(kSmartRows) / sizeof(kSmartRows[0]);
    return kSmartRows;
}

const RecordKind *const *SmartAlarmKinds(size_t *count) {
    *count = sizeof(kSmartKinds) / sizeof(kSmartKinds[0]);
    return kSmartKinds;
}

// Converts the fixed part of a traffic snapshot and then points the block pointers into the bytes
// behind it. Nothing is copied, so those pointers are valid only as long as the wire buffer. With
// check set, length must be the record size plus the six block lengths. Returns 0, or -1 on
// failure; the length failures come after the conversion, when api is already filled.
int32_t ConvertSnapResult(const uint8_t *wire, size_t available, ApiSnapResult *api, uint32_t length, bool check) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // This has to come first: it rejects input shorter than the record, and the subtraction that
    // computes room below relies on that.
    if (RunKind(kSnap, wire, available, reinterpret_cast<uint8_t *>(api), sizeof(*api)) != 0) return -1;
    const uint32_t lengths[6] = {api->length1, api->length2, api->length3, api->length4, api->length5, api->length6};
    if (check) {
        uint32_t sum = 0;  // 32-bit arithmetic, as the device computes it
        for (uint32_t n : lengths) sum += n;
        // With a record of 220 bytes and blocks of 1000 bytes in total, length must be 1220. The
        // sum may wrap at 32 bits, so a match does not prove that the blocks fit; the comparison
        // with room does that.
        if (length - kSnapWireSize != sum) {
            SetConfigLastError(kErrPictureData);
            return -1;
        }
    }
    // The blocks the pointers will address must lie inside the bytes at hand.
    const uint64_t room = available - kSnapWireSize;
    // 64 bits wide, so that six 32-bit lengths cannot wrap and pass as a small total.
    uint64_t need = 0;
    // The condition covers exactly the two cases in which pointers are set below. In the others,
    // such as length1 and length3 both non-zero, need stays 0 and the function succeeds without
    // setting a pointer. In the clip case all six lengths count, although only block1 is set.
    if (api->length3 == 0 || (api->length1 == 0 && api->length3 != UINT32_MAX))
        for (uint32_t n : lengths) need += n;
    if (need > room) {
        SetConfigLastError(kErrPictureData);
        return -1;
    }
    const uint8_t *end = wire + kSnapWireSize;
    if (api->length3 == 0) {
        // Blocks 1, 2, 4, 5, 6 in that order behind the record.
        uint8_t **pointers[5] = {&api->block1, &api->block2, &api->block4, &api->block5, &api->block6};
        const uint32_t sizes[5] = {api->length1, api->length2, api->length4, api->length5, api->length6};
        uint64_t at = 0;
        for (int i = 0; i < 5; ++i) {
            // An empty block leaves its pointer alone and takes no room. Sizes 100, 0, 50, 0, 20
            // put block1 at 0, block4 at 100 and block6 at 150 behind the record.
            if (sizes[i] > 0) *pointers[i] = const_cast<uint8_t *>(end + at);
            at += sizes[i];
        }
    } else if (api->length1 == 0 && api->length3 != UINT32_MAX) {
        // The clip is reached through block1, but its length is in length3, since length1 is 0 in
        // this case.
        api->block1 = const_cast<uint8_t *>(end);  // the video clip alone
    }
    return 0;
}

}  // namespace alarmrec
