/*
 * Converts condition and batch records between device and application layout from constant field
 * tables, in which the device offset or size stands first and the application's second. For a
 * condition, ConvertRecordCondHostToNet looks up the command's row, checks both buffer lengths,
 * writes a count word where the row wants one, then runs ConvertRecord once per record. The batch
 * lists are only declared here: each ties a record kind to the count and logging rules of
 * BatchListKind. The tables are constant, so the calls share no state beyond the last error.
 * ValidateBatchCfgTables checks the kinds behind both groups.
 */
#include "module/config/ConvertBatchCfg.h"

#include <string.h>

#include <string>

#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// ---- condition records (application to device) ----------------------------------------------------------------

// Stream identifier: 32 bytes and a word; the rest of the wire condition is zero.
constexpr Field kStreamInfoFields[] = {Copy(4, 4, 32), U32(36, 36)};
// Names no error code for a wrong size word, unlike the device identifier condition below, which
// gives kErrDeviceSize.
constexpr RecordKind kStreamInfoCond =
    KindE("ConvertStreamInfoHostToNet", 72, 72, SizeWord::U32BE, SizeWord::U32Host, kNoError, kNoError, true,
          TO_DEV, kStreamInfoFields);

// Device identifier: bytes 44-103 of the wire condition are not written.
constexpr Field kDeviceIdFields[] = {Copy(4, 4, 32), U32(36, 36, 2)};
constexpr RecordKind kDeviceIdCond =
    KindE("ConvertDeviceIDInfoHostToNet", 104, 104, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
          kErrDeviceSize, false, TO_DEV, kDeviceIdFields);

// Shared by the five kinds below, which differ in name and total size (20, 28 or 44 bytes). An
// edit here changes all five wire layouts; only the words at 4 and 8 are carried.
constexpr Field kTwoWordsFields[] = {U32(4, 4, 2)};
constexpr RecordKind kVideoTrigCond = KindE("ConvertItcVideoTrigCond", 28, 28, SizeWord::U32BE, SizeWord::U32Host,
                                            kErrDeviceSize, kErrDeviceSize, false, TO_DEV, kTwoWordsFields);
constexpr RecordKind kItsOverlapCond = KindE("ConvertItsOverlapCond", 28, 28, SizeWord::U32BE, SizeWord::U32Host,
                                             kErrDeviceSize, kErrDeviceSize, false, TO_DEV, kTwoWordsFields);
constexpr RecordKind kDefaultVideoCond =
    KindE("ConvertDefaultVideoCond", 44, 44, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize, kErrDeviceSize,
          false, TO_DEV, kTwoWordsFields);
constexpr RecordKind kPresetCond = KindE("ConvertPrestcfgHostToNet", 20, 20, SizeWord::U32BE, SizeWord::U32Host,
                                         kErrDeviceSize, kErrDeviceSize, false, TO_DEV, kTwoWordsFields);
constexpr RecordKind kPtzCruiseCond =
    KindE("ConvertPtzCruiseCfgHostToNet", 20, 20, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
          kErrDeviceSize, false, TO_DEV, kTwoWordsFields);

// Multi-stream compression: three words and a 32-byte block; the two other blocks stay zero.
constexpr Field kMutiStreamCondFields[] = {U32(4, 4), Copy(8, 8, 32), U32(40, 40), U32(76, 76)};
// The record is three groups of a 32-byte block and a word after the word at 4: blocks at 8, 44
// and 80, words at 40, 76 and 112 where the record ends. Only the first block has a field.
constexpr RecordKind kMutiStreamCond =
    KindE("ConvertMutiStreamCompressionCondHostToNet", 112, 112, SizeWord::U32BE, SizeWord::U32Host, kNoError,
          kNoError, true, TO_DEV, kMutiStreamCondFields);

// Channel condition of 6405: application {size 28, two words, 16 bytes}, wire
// {the size word as given, two words} in 12 bytes.
constexpr Field kChannelCondFields[] = {SetOnly(U32(0, 0)), U32(4, 4, 2)};
// The wire side has SizeWord::None because its first word is an ordinary field: the device
// receives the application's 28 there, not the wire length 12.
constexpr RecordKind kChannelCond =
    KindE("ConvertChannelCondParam", 12, 28, SizeWord::None, SizeWord::U32Host, kErrParameter, kErrParameter, true,
          TO_DEV, kChannelCondFields);

// Condition of 9009: application {size 28, a, b}, wire {a, b}.
constexpr Field kCond9009Fields[] = {U32(0, 4, 2)};
// Dropping the size word shifts both words down by 4: application 4 goes to wire 0, and 8 to wire
// 4. Application bytes 12-27 are not carried.
constexpr RecordKind kCond9009 = KindE("ConvertCond9009HostToNet", 8, 28, SizeWord::None, SizeWord::U32Host,
                                       kErrDeviceSize, kErrDeviceSize, true, BOTH, kCond9009Fields);

// Condition of 9010: two words and a byte, no size word.
constexpr Field kCond9010Fields[] = {U32(0, 0, 2), Copy(8, 8, 1)};
constexpr RecordKind kCond9010 = KindE("ConvertCond9010HostToNet", 9, 9, SizeWord::None, SizeWord::None,
                                       kErrParameter, kErrParameter, true, TO_DEV, kCond9010Fields);

// Command ranges include both ends and do not overlap, so row order does not affect the lookup;
// 1655, for example, falls in the first row. A new row that overlaps an earlier one would be
// hidden by it.
constexpr CondRecordRow kCondRows[] = {
    {1650, 1659, "ConvertDeviceIDInfoHostToNet", &kDeviceIdCond, true, false, false},
    {3017, 3018, "ConvertItcVideoTrigCond", &kVideoTrigCond, true, false, false},
    {3216, 3217, "ConvertMutiStreamCompressionCondHostToNet", &kMutiStreamCond, true, false, true},
    {3224, 3224, "ConvertPrestcfgHostToNet", &kPresetCond, true, true, true},
    {3225, 3225, "ConvertPtzCruiseCfgHostToNet", &kPtzCruiseCond, true, true, true},
    {5072, 5073, "ConvertItsOverlapCond", &kItsOverlapCond, true, false, false},
    {6017, 6022, "ConvertStreamInfoHostToNet", &kStreamInfoCond, true, false, true},
    {6105, 6105, "ConvertDefaultVideoCond", &kDefaultVideoCond, true, false, false},
    {6405, 6405, "ConvertChannelCondParam", &kChannelCond, false, true, false},
    {9009, 9009, "ConvertCond9009HostToNet", &kCond9009, false, true, false},
    {9010, 9010, "ConvertCond9010HostToNet", &kCond9010, false, true, false},
};

// ---- batch records ---------------------------------------------------------------------------------------------

// Stream source: the type byte at 4 selects the address variant (0) or the text variant (4).
constexpr Field kSourceAddressFields[] = {Copy(0, 0, 2),      Text(4, 4, 32),  Text(36, 36, 16),
                                          Text(52, 52, 64),   PairRev(116, 116), U16(140, 260),
                                          Copy(142, 262, 2),  U32(144, 264)};
// From 116 to the next field the device has 24 bytes and the application 144, so what follows is
// shifted by 120: 140 becomes 260, and the total 148 becomes 268.
constexpr RecordKind kSourceAddress = Plain("stream source, address variant", 148, 268, kSourceAddressFields);
constexpr Field kSourceTextFields[] = {Copy(0, 0, 1), Text(1, 1, 240)};
constexpr RecordKind kSourceText = Plain("stream source, text variant", 241, 241, kSourceTextFields);
constexpr UnionMember kSourceMembers[] = {{0, &kSourceAddress}, {4, &kSourceText}};
// The union starts at 8 in both records and fills them to the end: 8 + 252 = 260 on the device, 8
// + 296 = 304 in the application. Either variant must fit in those sizes.
constexpr UnionDesc kSourceUnion = {"stream source variant", 252, 296, 4, 4, 1, kSourceMembers, 2};
constexpr Field kStreamSourceFields[] = {Copy(4, 4, 1), UnionOf(kSourceUnion, 8, 8)};
constexpr RecordKind kStreamSource = Sized("ConvertStreamSourceCfg", 260, 304, kStreamSourceFields);

// Record plan: type byte 9 on the device is 6 in the application.
constexpr MapPair kPlanTypeGet[] = {{9, 6}};
// Inverse of the get table; change both together or a value read and written back will differ.
constexpr MapPair kPlanTypeSet[] = {{6, 9}};
constexpr TypeMapDesc kPlanType = {"record plan type", 1, 1, kPlanTypeGet, 1, kPlanTypeSet, 1, false, 0};
constexpr Field kPlanDayFields[] = {U16(0, 0), Map(kPlanType, 2, 2)};
constexpr RecordKind kPlanDay = Plain("record plan day", 4, 4, kPlanDayFields);
constexpr Field kPlanSegmentFields[] = {Copy(0, 0, 4), Map(kPlanType, 4, 4)};
constexpr RecordKind kPlanSegment = Plain("record plan segment", 8, 8, kPlanSegmentFields);
// The parts adjoin: 7 days of 4 bytes run from 12 to 40, then 56 segments of 8 bytes from 40 to
// 488. A change in either entry size moves everything after it.
constexpr Field kStreamRecordPlanFields[] = {U32(8, 8), Sub(kPlanDay, 12, 12, 7), Sub(kPlanSegment, 40, 40, 56),
                                             U32(488, 488, 3), Copy(500, 500, 2)};
constexpr RecordKind kStreamRecordPlan = Sized("ConvertStreamRecordPlan", 512, 512, kStreamRecordPlanFields);

constexpr Field kStreamRecordStatusFields[] = {Copy(4, 4, 1), U32(8, 8)};
constexpr RecordKind kStreamRecordStatus = Sized("ConvertStreamRecordStatus", 20, 20, kStreamRecordStatusFields);

// Stream type word and flag byte: the flag depends on the type of the same record.
constexpr uint32_t kStreamTypeWithKeptBit = 2;

// Device 1 becomes 0 and any other value 1. For type 2 the top bit is carried over and only the
// low seven bits are compared, so 0x81 gives 0x80 and 0x83 gives 0x81; with another type 0x81
// gives plain 1.
uint8_t StreamFlagToApi(uint32_t type, uint8_t device) {
    if (type != kStreamTypeWithKeptBit) return device == 1 ? 0 : 1;
    return (uint8_t)((device & 0x80) | ((device & 0x7F) == 1 ? 0 : 1));
}

// Application 0 becomes 1 and any other value 3, so a device flag other than 1 or 3 does not
// survive a round trip: 2 reads as 1 and is written back as 3. For type 2, 0x80 gives 0x81.
uint8_t StreamFlagToDevice(uint32_t type, uint8_t api) {
    if (type != kStreamTypeWithKeptBit) return api == 0 ? 1 : 3;
    return (uint8_t)((api & 0x80) | ((api & 0x7F) == 0 ? 1 : 3));
}

// Type and flag are converted in one hook because the flag rule needs the type in host order,
// which is therefore loaded first in both directions. The application word goes through memcpy, so
// its address need not be aligned.
int32_t StreamTypeAndFlag(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    uint32_t type;
    if (direction == kDirGet) {
        type = CfgLoadBE32(dev);
        memcpy(app, &type, 4);
        app[4] = StreamFlagToApi(type, dev[4]);
    } else {
        memcpy(&type, app, 4);
        CfgStoreBE32(dev, type);
        dev[4] = StreamFlagToDevice(type, app[4]);
    }
    return 0;
}
constexpr HookDesc kStreamTypeAndFlag = {"stream type and flag", 5, 5, StreamTypeAndFlag};

// The hook covers bytes 4-8, the type word and the flag right after it, so the plain copy starts
// at 9.
constexpr Field kMutiStreamFields[] = {HookOf(kStreamTypeAndFlag, 4, 4), Copy(9, 9, 3), U32(12, 12, 2),
                                       U16(20, 20), Copy(22, 22, 5)};
// A wrong size word is error 6 in both directions.
constexpr RecordKind kMutiStream =
    KindE("ConvertMutiStreamCompressionParam", 116, 116, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
          kErrDeviceSize, true, BOTH, kMutiStreamFields);

// The Milli16 fields are 2 bytes apart on the device and 4 in the application, so offsets part
// after 8: device 10 is application 12, and 12 is 16.
constexpr Field kPresetFields[] = {U32(4, 4), Milli16(8, 8), Milli16(10, 12), U16(12, 16)};
constexpr RecordKind kPreset = Sized("ConvertPresetCfg", 44, 48, kPresetFields);

constexpr Field kCruisePointFields[] = {U32(0, 0, 2), Milli16(8, 8), Milli16(10, 12), Copy(12, 16, 2),
                                        U16(14, 18)};
constexpr RecordKind kCruisePoint = Plain("cruise point", 44, 48, kCruisePointFields);
// 32 points end at 8 + 32 * 44 = 1416 on the device and 8 + 32 * 48 = 1544 in the application; the
// last 32 bytes of either record have no field.
constexpr Field kPtzCruiseFields[] = {U32(4, 4), Sub(kCruisePoint, 8, 8, 32)};
constexpr RecordKind kPtzCruise = Sized("ConvertPtzCruiseCfg", 1448, 1576, kPtzCruiseFields);

// Six words swapped, the size word among them, no size checked.
constexpr Field kDefaultVideoFields[] = {U32(0, 0, 6)};
constexpr RecordKind kDefaultVideo = Plain("ConvertDefaultVideoCfg", 36, 36, kDefaultVideoFields);

// The union variants, listed so that ValidateBatchCfgTables checks them directly as well.
constexpr const RecordKind *kEntryKindsOfThisFile[] = {&kSourceAddress, &kSourceText};

}  // namespace

// The three stream lists share one log text.
constexpr BatchListKind kStreamSourceList = {"ConvertStreamSourceCfg", &kStreamSource, false, false,
                                             "ConvertStreamRecordStatus"};
// Both flags are false here and in the lists below: the device list has no count word, and a get
// with count 0 converts one record.
constexpr BatchListKind kStreamRecordPlanList = {"ConvertStreamRecordPlan", &kStreamRecordPlan, false, false,
                                                 "ConvertStreamRecordStatus"};
constexpr BatchListKind kStreamRecordStatusList = {"ConvertStreamRecordStatus", &kStreamRecordStatus, false, false,
                                                   "ConvertStreamRecordStatus"};
constexpr BatchListKind kMutiStreamCompressionList = {"ConvertMutiStreamCompressionParam", &kMutiStream, false,
                                                      false, "ConvertMutiStreamCompressionParam"};
constexpr BatchListKind kPresetList = {"ConvertPresetCfg", &kPreset, false, false, "ConvertPresetCfg"};
constexpr BatchListKind kPtzCruiseList = {"ConvertPtzCruiseCfg", &kPtzCruise, false, false, "ConvertPtzCruiseCfg"};
// Has no log text, since its kind checks no size word.
constexpr BatchListKind kDefaultVideoList = {"ConvertDefaultVideoCfg", &kDefaultVideo, false, false};

// `count` must not be null. The returned rows are static and stay valid for the whole run.
const CondRecordRow *CondRecordRows(size_t *count) {
    *count = sizeof(kCondRows) / sizeof(kCondRows[0]);
    return kCondRows;
}

const CondRecordRow *FindCondRecordRow(uint32_t command) {
    for (const CondRecordRow &row : kCondRows)
        if (command >= row.first && command <= row.last) return &row;
    return nullptr;
}

// Returns 0 on success, -2 when the command has no row (last error untouched), and -1 on failure.
// The separate -2 lets a caller tell an unknown command from a failed conversion.
int32_t ConvertRecordCondHostToNet(uint32_t command, uint32_t count, uint8_t *send, uint32_t sendLen,
                                   const uint8_t *cond, uint32_t condLen) {
    const CondRecordRow *row = FindCondRecordRow(command);
    if (!row) return -2;
    const RecordKind &kind = *row->kind;
    // Checked after the lookup because the log line needs the row's converter name.
    if (!send || !cond) {
        if (row->prefix && row->nullLog) SDK_DEBUG("%s buffer is NULL", row->converter);
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // A single-record row ignores the count, and count 0 still converts one record. The 64-bit
    // type keeps the size products below from wrapping.
    const uint64_t n = row->single || count == 0 ? 1 : (uint64_t)count;
    const uint64_t prefix = row->prefix ? 4 : 0;
    // Command 1650 with count 3 needs 4 + 3 * 104 = 316 bytes in `send` and 312 in `cond`. Larger
    // buffers are accepted.
    if (prefix + n * kind.devSize > sendLen || n * kind.appSize > condLen) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // Stores the caller's count, not `n`: with count 0 the word is 0 although one record follows.
    if (row->prefix) CfgStoreBE32(send, count);
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t *wire = send + prefix + i * kind.devSize;
        // The cast is needed because ConvertRecord takes one non-const pointer type for both
        // directions; with kDirSet the application record is the source.
        uint8_t *api = const_cast<uint8_t *>(cond) + i * kind.appSize;
        uint32_t found = 0;
        // Only logs; whether a wrong size word stops the conversion is decided by ConvertRecord
        // below. Rows without a count word log nothing.
        if (row->prefix && !ReadSideSizeWordMatches(kind, wire, api, kDirSet, &found))
            SDK_DEBUG("%s size[%d] is wrong", row->converter, (int)found);
        const int32_t result = ConvertRecord(kind, wire, kind.devSize, api, kind.appSize, kDirSet);
        // The first failure ends the loop, leaving the count word and earlier records in `send`. A
        // positive result is an error code and becomes the last error; a negative one sets none
        // here.
        if (result != 0) {
            if (result > 0) SetConfigLastError(result);
            return -1;
        }
    }
    return 0;
}

// Stops at the first kind that fails, leaving its reason in `why`. New condition rows are covered
// automatically, but a new batch list must be added to the loop by hand.
bool ValidateBatchCfgTables(std::string *why) {
    for (const CondRecordRow &row : kCondRows)
        if (!ValidateRecordKind(*row.kind, why)) return false;
    for (const BatchListKind *list : {&kStreamSourceList, &kStreamRecordPlanList, &kStreamRecordStatusList,
                                      &kMutiStreamCompressionList, &kPresetList, &kPtzCruiseList, &kDefaultVideoList})
        if (!ValidateRecordKind(*list->kind, why)) return false;
    for (const RecordKind *kind : kEntryKindsOfThisFile)
        if (!ValidateRecordKind(*kind, why)) return false;
    return true;
}

}  // namespace cfg
