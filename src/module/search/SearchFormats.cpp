#include "module/search/SearchFormats.h"

#include <string.h>
#include <time.h>

#include <string>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsVcaEvent.h"

namespace search {

using namespace cfg;
using namespace cfg::rows;

namespace {

// ---- row constructors of this family ----------------------------------------------------------

// Device seconds -> application date-time record, broken down in UTC.
constexpr Field TimeGet(uint32_t dev, uint32_t app) { return {Op::Time, dev, app, 1, 0, 0, 1, TO_APP, nullptr}; }
// Application date-time record -> device seconds, read as local time.
constexpr Field TimeSet(uint32_t dev, uint32_t app) { return {Op::Time, dev, app, 1, 0, 0, 0, TO_DEV, nullptr}; }
// Text of at most n characters, zero-filled.
constexpr Field Text(uint32_t dev, uint32_t app, uint32_t n) { return {Op::Text, dev, app, n, 0, 0, 0, BOTH, nullptr}; }
// Wire address {u32 IPv4 first octet first, 16 bytes IPv6} <-> address record.
constexpr Field PairNet(uint32_t dev, uint32_t app) {
    return {Op::AddrPair, dev, app, 1, 0, 0, (uint32_t)kIpv4NetworkOrder, BOTH, nullptr};
}
// Wire u32 IPv4 (first octet in the top byte) <-> char[16] text.
constexpr Field Ip4Net(uint32_t dev, uint32_t app) {
    return {Op::Ipv4, dev, app, 1, 0, 0, (uint32_t)kIpv4NetworkOrder, BOTH, nullptr};
}
constexpr Field MilliU16(uint32_t dev, uint32_t app) { return {Op::MilliU16, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
// A hook runs in one direction: TO_DEV for requests, TO_APP for records.
constexpr Field Hook(const HookDesc &hook, uint32_t dev, uint32_t app, uint8_t dirs) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, dirs, &hook};
}
constexpr Field Union(const UnionDesc &u, uint32_t dev, uint32_t app) {
    return {Op::Union, dev, app, 1, 0, 0, 0, BOTH, &u};
}

// A request kind (condition -> request, no size words) and a record kind
// (device -> application, no size words); the other direction is refused.
template <size_t N>
constexpr RecordKind Request(const char *name, uint32_t requestSize, uint32_t conditionSize,
                             const Field (&fields)[N], SizeWord devWord = SizeWord::None) {
    return {name, requestSize, conditionSize, devWord, SizeWord::None, TO_DEV, kErrParameter, true,
            kErrDeviceSize, kErrParameter, fields, (uint32_t)N};
}
template <size_t N>
constexpr RecordKind Result(const char *name, uint32_t recordSize, uint32_t apiSize, const Field (&fields)[N],
                            SizeWord devWord = SizeWord::None, SizeWord appWord = SizeWord::None) {
    return {name, recordSize, apiSize, devWord, appWord, TO_APP, kErrParameter, true,
            kErrDeviceSize, kErrParameter, fields, (uint32_t)N};
}

uint32_t LoadBE32(const uint8_t *p) { return CfgLoadBE32(p); }

// ---- hooks ----------------------------------------------------------------------------------

// The event search's time-zone bias: the low 16 bits, big-endian.
int32_t TimeZoneBiasHook(uint8_t *dev, uint8_t *, int32_t direction, const ConvertContext &) {
    if (direction != kDirSet) return 0;
    CfgStoreBE16(dev, (uint16_t)(LocalTimeZoneBiasMinutes() & 0xFFFF));
    return 0;
}
const HookDesc kTimeZoneBias = {"time-zone bias", 2, 0, TimeZoneBiasHook};

// Snapshot record: the picture length (u32 BE at device offset 4; the hook's
// device span starts there) and the picture bytes behind the nine values
// (device 52, application 52): at most 6144 bytes.
constexpr uint32_t kSnapPictureMax = 6144;
int32_t SnapPictureHook(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    uint32_t n = LoadBE32(dev);
    if (n > kSnapPictureMax) n = kSnapPictureMax;
    if (n) memcpy(app, dev + 48, n);
    return 0;
}
const HookDesc kSnapPicture = {"snapshot picture", 48 + kSnapPictureMax, kSnapPictureMax, SnapPictureHook};

// Advanced snapshot condition: the sub-block at 80 holds u32 values whose
// count is the u32 at 76; the request has room for ten of them.
int32_t AdvanceSubBlockHook(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirSet) return kNoError;
    uint32_t count;
    memcpy(&count, app, 4);
    if (count > 10) count = 10;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t v;
        memcpy(&v, app + 4 + 4 * i, 4);
        CfgStoreBE32(dev + 4 * i, v);
    }
    return 0;
}
// Application span from 76 (count, then 44 bytes), device span from 80 (40 bytes).
const HookDesc kAdvanceSubBlock = {"advanced snapshot sub-block", 40, 48, AdvanceSubBlockHook};

// Log information text: the length n (u32 BE at the span's start) and the
// text 4 bytes behind it; `limit` bytes at most, nothing when n is above
// `dropAbove` (0: never dropped).
template <uint32_t Limit, uint32_t DropAbove>
int32_t InformationHook(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    uint32_t n = LoadBE32(dev);
    if (DropAbove && n > DropAbove) return 0;
    if (n > Limit) n = Limit;
    memcpy(app, dev + 4, n);
    return 0;
}
// V30 log: 1..4400 bytes; above 4400 nothing.
const HookDesc kInfoV30 = {"log information", 4 + 4400, 4400, InformationHook<4400, 4400>};
// Smart log: at most 11840 bytes.
const HookDesc kInfoSmart = {"smart log information", 4 + 11840, 11840, InformationHook<11840, 0>};

// Matrix log: n up to 4345 copies n + 55 bytes of the 4400-byte area, else all of it.
int32_t MatrixInformationHook(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    const uint32_t n = LoadBE32(dev);
    const uint32_t copy = n <= 4345 ? n + 55 : 4400;
    memcpy(app, dev + 4, copy);
    return 0;
}
const HookDesc kInfoMatrix = {"matrix log information", 4 + 4400, 4400, MatrixInformationHook};

// Alarm-panel log: when the length (u32 BE 4 bytes before the span's text)
// is not 0, the text of at most 4400 characters.
int32_t AlarmHostTextHook(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    if (LoadBE32(dev) == 0) return 0;
    const size_t n = strnlen(reinterpret_cast<const char *>(dev + 4), 4400);
    memcpy(app, dev + 4, n);
    return 0;
}
const HookDesc kAlarmHostText = {"alarm-panel log text", 4 + 4400, 4400, AlarmHostTextHook};

// ---- shared entries -----------------------------------------------------------------------------

// Black-list entry (176 bytes both sides): values at 4 and 8, two bytes,
// eight values and the person block passed as they are.
constexpr Field kBlackListFields[] = {U32(4, 4, 2), Copy(12, 12, 2), Copy(16, 16, 32), Copy(48, 48, 128)};
constexpr RecordKind kBlackListEntry = Result("ConvertBlackListInfo", 176, 176, kBlackListFields);

// ---- record-file search: requests -----------------------------------------------------------------

constexpr Field kFindFileReqFields[] = {
    U32(0, 0, 2),    // channel, file type
    U32(8, 12),      // second option value
    Copy(12, 16, 20),
    U32(32, 36, 6),  // start time, six words
    U32(56, 60, 6),  // stop time
};
constexpr RecordKind kFindFileReq = Request("CMD_FINDFILE request", 80, 148, kFindFileReqFields);

constexpr Field kFindFileV30ReqFields[] = {U32(0, 0, 4), Copy(16, 16, 20), U32(36, 36, 6), U32(60, 60, 6),
                                           Copy(84, 84, 1)};
constexpr RecordKind kFindFileV30Req = Request("CMD_FINDFILE_V30 request", 88, 148, kFindFileV30ReqFields);

constexpr Field kInquestV30ReqFields[] = {Copy(0, 0, 24)};
constexpr RecordKind kInquestV30Req = Request("CMD_INQUEST_FINDFILE_V30 request", 24, 24, kInquestV30ReqFields);

// Event search: type-specific blocks (condition 180 -> request 80).
constexpr Field kEvtReq0Fields[] = {BitsLsb(0, 0, 64)};
constexpr RecordKind kEvtReq0 = Request("event block 0", 256, 300, kEvtReq0Fields);
constexpr Field kEvtReq1Fields[] = {BitsLsb(0, 0, 128)};
constexpr RecordKind kEvtReq1 = Request("event block 1", 256, 300, kEvtReq1Fields);
constexpr Field kEvtReq2Fields[] = {BitsLsb(0, 0, 64), Copy(8, 64, 1)};
constexpr RecordKind kEvtReq2 = Request("event block 2", 256, 300, kEvtReq2Fields);
constexpr Field kEvtReq3Fields[] = {Copy(0, 0, 1)};
constexpr RecordKind kEvtReq3 = Request("event block 3", 256, 300, kEvtReq3Fields);
constexpr Field kEvtReq100Fields[] = {U32(0, 0), Copy(4, 4, 32), U32(36, 36), U32(72, 72)};
constexpr RecordKind kEvtReq100 = Request("event block 100", 256, 300, kEvtReq100Fields);
constexpr UnionMember kEvtReqMembers[] = {{0, &kEvtReq0}, {1, &kEvtReq1}, {2, &kEvtReq2}, {3, &kEvtReq3},
                                          {100, &kEvtReq100}};
// Selector: the event type, u16 at 0 of both records.
constexpr UnionDesc kEvtReqUnion = {"event request block", 256, 300, 0, 0, 2, kEvtReqMembers, 5};

constexpr Field kByEventReqFields[] = {
    U16(0, 0, 2),  // event type and subtype
    TimeSet(4, 4),
    TimeSet(8, 28),
    Hook(kTimeZoneBias, 12, 0, TO_DEV),
    Copy(14, 52, 1),
    Union(kEvtReqUnion, 80, 180),
};
constexpr RecordKind kByEventReq = Request("CMD_FINDFILE_BYEVENT request", 336, 480, kByEventReqFields);

// Smart search: 64 rows of 96 flags, 12 bytes a row on the device.
constexpr Field kSmartRowFields[] = {BitsLsb(0, 0, 96)};
constexpr RecordKind kSmartRow = Request("smart search row", 12, 96, kSmartRowFields);
constexpr Field kSmartReqFields[] = {Copy(0, 0, 1), U32(4, 4, 12), Sub(kSmartRow, 52, 52, 64), Copy(820, 6196, 1)};
constexpr RecordKind kSmartReq = Request("CMD_SMART_SEARCH request", 832, 6208, kSmartReqFields);

constexpr Field kIpSanReqFields[] = {PairRev(0, 0), U16(24, 144)};
constexpr RecordKind kIpSanReq = Request("CMD_FIND_IPSAN_DIRECTORY request", 36, 156, kIpSanReqFields);

// The size word 140 replaces whatever the condition holds at 0.
constexpr Field kPictureReqFields[] = {U32(4, 4), Copy(8, 8, 2), Copy(12, 12, 40), U32(52, 52, 12)};
constexpr RecordKind kPictureReq =
    Request("CMD_FINDPICTURE request", 140, 140, kPictureReqFields, SizeWord::U32BE);

constexpr Field kLabelReqFields[] = {U32(4, 4), U32(8, 8, 12), Copy(56, 56, 40), Copy(96, 96, 1)};
constexpr RecordKind kLabelReq = Request("CMD_FIND_RECORD_LABEL request", 136, 136, kLabelReqFields, SizeWord::U32BE);

constexpr Field kBlackListReqFields[] = {U32(0, 0, 2), Copy(8, 8, 2), Copy(12, 12, 128)};
constexpr RecordKind kBlackListReq = Request("ConvertBlackListCondHostToNet", 140, 140, kBlackListReqFields);

constexpr Field kSnapReqFields[] = {U32(0, 0, 13)};
constexpr RecordKind kSnapReq = Request("ConvertSnapPictureCondHostToNet", 64, 64, kSnapReqFields);

constexpr Field kAdvSnapReqFields[] = {U32(0, 0, 13), Copy(52, 52, 1), U32(76, 76), Hook(kAdvanceSubBlock, 80, 76, TO_DEV)};
constexpr RecordKind kAdvSnapReq = Request("ConvertAdvanceSnapPictureCondHostToNet", 120, 124, kAdvSnapReqFields);

constexpr Field kPcNvrReqFields[] = {PairNet(0, 4),    U16(24, 148),     Text(28, 152, 64), Text(92, 216, 48),
                                     U32(140, 264, 4), Copy(156, 280, 40), U32(196, 320, 12)};
constexpr RecordKind kPcNvrReq = Request("CMD_FINDFILE_PCNVR request", 244, 368, kPcNvrReqFields);

// ---- record-file search: records ------------------------------------------------------------------

constexpr Field kFileFields[] = {Text(0, 0, 32), TimeGet(32, 100), TimeGet(36, 124), U32(40, 148)};
constexpr RecordKind kFileRecord = Result("CMD_FINDFILE record", 44, 152, kFileFields);
constexpr RecordLayout kFileLayouts[] = {{0, &kFileRecord}};

constexpr Field kFileV30Fields[] = {Text(0, 0, 32), TimeGet(32, 100), TimeGet(36, 124), U32(40, 148),
                                    Text(44, 152, 32), Copy(76, 184, 1)};
constexpr RecordKind kFileV30Record = Result("CMD_FINDFILE_V30 record", 80, 188, kFileV30Fields);
constexpr RecordLayout kFileV30Layouts[] = {{0, &kFileV30Record}};

constexpr Field kInquestFields[] = {Copy(0, 0, 36), U32(36, 36)};
constexpr RecordKind kInquestRecord = Result("inquest record", 40, 40, kInquestFields);
constexpr RecordLayout kInquestLayouts[] = {{0, &kInquestRecord}};

// Event records: the head, then the block that the event type (u16 at 0 of
// both records) selects. Each block's kind holds the head and names its
// fields by record offset, so that the analysis parameters of type 2 can
// read their selector, the event subtype at 2; any other type is the head alone.
constexpr Field kEvtHeadFields[] = {U16(0, 0, 2), TimeGet(4, 4), TimeGet(8, 28), BitsLsb(12, 52, 64)};
constexpr RecordKind kEvtHead = Result("event record head", 256, 456, kEvtHeadFields);
constexpr Field kEvt01Fields[] = {Sub(kEvtHead, 0, 0), U32(56, 152)};
constexpr RecordKind kEvt01 = Result("event record 0/1", 256, 456, kEvt01Fields);
// Type 2: the analysis parameters (record 96, API 192) are the event union
// of an analysis rule, its member chosen by the event subtype.
constexpr UnionDesc kEvtAnalysisUnion = VcaEventUnion("ConvertVcaEventUnion", 2, 2);
constexpr Field kEvt2Fields[] = {Sub(kEvtHead, 0, 0), U32(56, 152), Copy(60, 156, 1), Copy(64, 160, 32),
                                 Union(kEvtAnalysisUnion, 96, 192)};
constexpr RecordKind kEvt2 = Result("event record 2", 256, 456, kEvt2Fields);
constexpr Field kEvt3Fields[] = {Sub(kEvtHead, 0, 0), Copy(56, 152, 2), U32(64, 160), U16(68, 164, 2)};
constexpr RecordKind kEvt3 = Result("event record 3", 256, 456, kEvt3Fields);
constexpr Field kEvt100Fields[] = {Sub(kEvtHead, 0, 0), U32(56, 152, 2), Copy(64, 160, 32), Copy(96, 192, 2)};
constexpr RecordKind kEvt100 = Result("event record 100", 256, 456, kEvt100Fields);
constexpr UnionMember kEvtMembers[] = {{0, &kEvt01}, {1, &kEvt01}, {2, &kEvt2}, {3, &kEvt3}, {100, &kEvt100}};
constexpr UnionDesc kEvtUnion = {"event record by type", 256, 456, 0, 0, 2, kEvtMembers, 5, nullptr, &kEvtHead};

constexpr Field kByEventFields[] = {Union(kEvtUnion, 0, 0)};
constexpr RecordKind kByEventRecord = Result("CMD_FINDFILE_BYEVENT record", 256, 456, kByEventFields);
constexpr RecordLayout kByEventLayouts[] = {{0, &kByEventRecord}};

constexpr Field kSmartFields[] = {U32(0, 0, 12)};
constexpr RecordKind kSmartRecord = Result("CMD_SMART_SEARCH record", 112, 64, kSmartFields);
constexpr RecordLayout kSmartLayouts[] = {{0, &kSmartRecord}};

constexpr Field kIpSanFields[] = {Copy(0, 0, 128)};
constexpr RecordKind kIpSanRecord = Result("CMD_FIND_IPSAN_DIRECTORY record", 148, 148, kIpSanFields);
constexpr RecordLayout kIpSanLayouts[] = {{0, &kIpSanRecord}};

constexpr Field kPictureFields[] = {Copy(0, 0, 64), TimeGet(64, 64), U32(68, 88), Copy(72, 92, 40)};
constexpr RecordKind kPictureRecord = Result("CMD_FINDPICTURE record", 144, 164, kPictureFields);
constexpr RecordLayout kPictureLayouts[] = {{0, &kPictureRecord}};

constexpr Field kLabelFields[] = {Copy(0, 0, 40), TimeGet(40, 40), Copy(44, 64, 64)};
constexpr RecordKind kLabelRecord = Result("CMD_FIND_RECORD_LABEL record", 148, 168, kLabelFields);
constexpr RecordLayout kLabelLayouts[] = {{0, &kLabelRecord}};

constexpr RecordLayout kBlackListLayouts[] = {{0, &kBlackListEntry}};

constexpr Field kSnapFields[] = {U32(0, 0, 9), Hook(kSnapPicture, 4, 52, TO_APP)};
constexpr RecordKind kSnapRecord = Result("ConvertSnapPictureRecordNetToHost", 6196, 6196, kSnapFields);
constexpr RecordLayout kSnapLayouts[] = {{0, &kSnapRecord}};

constexpr Field kPcNvrFields[] = {Text(0, 0, 48),    TimeGet(48, 100),  TimeGet(52, 124),
                                  U32(56, 148),      Text(60, 152, 40), Copy(100, 192, 1)};
constexpr RecordKind kPcNvrRecord = Result("CMD_FINDFILE_PCNVR record", 104, 196, kPcNvrFields);
constexpr RecordLayout kPcNvrLayouts[] = {{0, &kPcNvrRecord}};

// ---- log search: requests -------------------------------------------------------------------------

constexpr Field kLogReqFields[] = {U32(0, 0, 14)};
constexpr RecordKind kLogReq = Request("log request", 56, 112, kLogReqFields);

constexpr Field kMatrixReqFields[] = {U32(0, 0, 2), Copy(8, 56, 56), U32(64, 8, 12)};
constexpr RecordKind kMatrixReq = Request("CMD_FINDLOG_MATRIX request", 112, 112, kMatrixReqFields);

constexpr Field kAlarmHostReqFields[] = {U16(0, 0, 2), U32(4, 4, 12)};
constexpr RecordKind kAlarmHostReq = Request("CMD_FIND_ALARMHOST_LOG request", 60, 60, kAlarmHostReqFields);

constexpr Field kDatabaseReqFields[] = {U32(0, 0)};
constexpr RecordKind kDatabaseReq = Request("CMD_FIND_DATABASE request", 16, 16, kDatabaseReqFields);

// ---- log search: records --------------------------------------------------------------------------

// Common head: time, types, two text blocks; the address follows per command.
#define LOG_HEAD TimeGet(0, 0), U32(4, 24, 2), Copy(12, 32, 32)

constexpr Field kLog100Fields[] = {LOG_HEAD, Ip4Net(44, 64), U32(48, 80, 5)};
constexpr RecordKind kLog100 = Result("CMD_FINDLOG record, 100 bytes", 68, 100, kLog100Fields);
constexpr Field kLog12072Fields[] = {LOG_HEAD, Ip4Net(44, 64), U32(48, 208, 5)};
constexpr RecordKind kLog12072 = Result("CMD_FINDLOG record, 12072 bytes", 68, 12072, kLog12072Fields);
constexpr RecordLayout kLogLayouts[] = {{100, &kLog100}, {12072, &kLog12072}};

constexpr Field kLogV30Fields[] = {LOG_HEAD, PairNet(44, 64), U32(68, 208, 6), Hook(kInfoV30, 88, 232, TO_APP)};
constexpr RecordKind kLogV30 = Result("CMD_FINDLOG_V30 record", 4492, 12072, kLogV30Fields);
// People counting: the record's time, a second time, two values crosswise.
constexpr Field kPdcFields[] = {TimeGet(0, 0), TimeGet(68, 24), U32(72, 52), U32(76, 48)};
constexpr RecordKind kPdc = Result("people-counting record", 4492, 312, kPdcFields);
constexpr RecordLayout kLogV30Layouts[] = {{12072, &kLogV30}, {312, &kPdc}};

constexpr Field kLogSmartFields[] = {LOG_HEAD, PairNet(44, 64), U32(68, 208, 6), Hook(kInfoSmart, 88, 232, TO_APP)};
constexpr RecordKind kLogSmart = Result("CMD_FINDLOG_SMART record", 11932, 12072, kLogSmartFields);
constexpr RecordLayout kLogSmartLayouts[] = {{0, &kLogSmart}};

constexpr Field kLogMatrixFields[] = {LOG_HEAD, PairNet(44, 64), U32(68, 208, 6), Hook(kInfoMatrix, 88, 232, TO_APP)};
constexpr RecordKind kLogMatrix = Result("CMD_FINDLOG_MATRIX record", 4492, 12072, kLogMatrixFields);
constexpr RecordLayout kLogMatrixLayouts[] = {{0, &kLogMatrix}};

#undef LOG_HEAD

constexpr Field kAlarmHostFields[] = {U32(0, 0, 6), Copy(24, 24, 32), PairNet(56, 56), U16(80, 200, 3),
                                      U32(96, 216), Hook(kAlarmHostText, 96, 220, TO_APP)};
constexpr RecordKind kAlarmHostRecord = Result("CMD_FIND_ALARMHOST_LOG record", 4500, 12060, kAlarmHostFields);
constexpr RecordLayout kAlarmHostLayouts[] = {{0, &kAlarmHostRecord}};

// Face-match alarm: size words 328 (device, checked) and 448 (written);
// address with port (the IPv4 word as a native integer: reversed octets).
constexpr Field kFaceMatchFields[] = {MilliU16(4, 4),  U32(8, 8, 3), PairRev(20, 20), U16(44, 164),
                                      Copy(46, 166, 2), Sub(kBlackListEntry, 68, 188), U32(244, 364)};
constexpr RecordKind kFaceMatchRecord =
    Result("CMD_FIND_FACEMATCH_ALARM record", 328, 448, kFaceMatchFields, SizeWord::U32BE, SizeWord::U32Host);
constexpr RecordLayout kFaceMatchLayouts[] = {{0, &kFaceMatchRecord}};

constexpr Field kDatabaseFields[] = {U32(4, 4, 2), Copy(12, 12, 96)};
constexpr RecordKind kDatabaseRecord =
    Result("CMD_FIND_DATABASE record", 128, 128, kDatabaseFields, SizeWord::U32BE, SizeWord::U32Host);
constexpr RecordLayout kDatabaseLayouts[] = {{0, &kDatabaseRecord}};

// ---- the command table ------------------------------------------------------------------------------

#define LAYOUTS(a) a, (uint32_t)(sizeof(a) / sizeof(a[0]))
constexpr int32_t F = kSearchKindFile;
constexpr int32_t L = kSearchKindLog;
using CL = ConditionLength;

const SearchCommandInfo kCommands[] = {
    {CMD_FINDFILE, F, "CMD_FINDFILE", 148, CL::AtMost, 80, 44, 4000, &kFindFileReq, LAYOUTS(kFileLayouts), false},
    {CMD_FINDFILE_V30, F, "CMD_FINDFILE_V30", 148, CL::AtMost, 88, 80, 4000, &kFindFileV30Req,
     LAYOUTS(kFileV30Layouts), false},
    {CMD_INQUEST_FINDFILE, F, "CMD_INQUEST_FINDFILE", 148, CL::AtMost, 80, 40, 40, &kFindFileReq,
     LAYOUTS(kInquestLayouts), false},
    {CMD_INQUEST_FINDFILE_V30, F, "CMD_INQUEST_FINDFILE_V30", 24, CL::Exact, 24, 40, 40, &kInquestV30Req,
     LAYOUTS(kInquestLayouts), false},
    {CMD_FINDFILE_BYEVENT, F, "CMD_FINDFILE_BYEVENT", 480, CL::Exact, 336, 256, 4000, &kByEventReq,
     LAYOUTS(kByEventLayouts), false},
    {CMD_SMART_SEARCH, F, "CMD_SMART_SEARCH", 6208, CL::Exact, 832, 112, 4000, &kSmartReq, LAYOUTS(kSmartLayouts),
     false},
    {CMD_FIND_IPSAN_DIRECTORY, F, "CMD_FIND_IPSAN_DIRECTORY", 156, CL::Exact, 36, 148, 4000, &kIpSanReq,
     LAYOUTS(kIpSanLayouts), false},
    {CMD_FINDPICTURE, F, "CMD_FINDPICTURE", 140, CL::Fixed, 140, 144, 4000, &kPictureReq, LAYOUTS(kPictureLayouts),
     false},
    {CMD_FIND_RECORD_LABEL, F, "CMD_FIND_RECORD_LABEL", 136, CL::Fixed, 136, 148, 4000, &kLabelReq,
     LAYOUTS(kLabelLayouts), false},
    {CMD_FIND_BLACKLIST, F, "CMD_FIND_BLACKLIST", 140, CL::Exact, 140, 176, 2000, &kBlackListReq,
     LAYOUTS(kBlackListLayouts), false},
    {CMD_FIND_SNAPPICTURE, F, "CMD_FIND_SNAPPICTURE", 64, CL::Exact, 64, 6196, 2000, &kSnapReq,
     LAYOUTS(kSnapLayouts), false},
    {CMD_ADVANCE_FIND_SNAPPICTURE, F, "CMD_ADVANCE_FIND_SNAPPICTURE", 124, CL::Exact, 120, 6196, 2000,
     &kAdvSnapReq, LAYOUTS(kSnapLayouts), false},
    {CMD_FINDFILE_PCNVR, F, "CMD_FINDFILE_PCNVR", 368, CL::Fixed, 244, 104, 4000, &kPcNvrReq,
     LAYOUTS(kPcNvrLayouts), false},
    {CMD_FINDLOG, L, "CMD_FINDLOG", 112, CL::AtMost, 56, 68, 2000, &kLogReq, LAYOUTS(kLogLayouts), true},
    {CMD_FINDLOG_V30, L, "CMD_FINDLOG_V30", 112, CL::AtMost, 56, 4492, 2000, &kLogReq, LAYOUTS(kLogV30Layouts),
     true},
    {CMD_FINDLOG_SMART, L, "CMD_FINDLOG_SMART", 112, CL::AtMost, 56, 11932, 500, &kLogReq,
     LAYOUTS(kLogSmartLayouts), false},
    {CMD_FINDLOG_MATRIX, L, "CMD_FINDLOG_MATRIX", 112, CL::AtMost, 112, 4492, 2000, &kMatrixReq,
     LAYOUTS(kLogMatrixLayouts), false},
    {CMD_FIND_ALARMHOST_LOG, L, "CMD_FIND_ALARMHOST_LOG", 60, CL::AtMost, 60, 4500, 2000, &kAlarmHostReq,
     LAYOUTS(kAlarmHostLayouts), false},
    {CMD_FIND_FACEMATCH_ALARM, L, "CMD_FIND_FACEMATCH_ALARM", 64, CL::AtMost, 64, 328, 2000, &kSnapReq,
     LAYOUTS(kFaceMatchLayouts), false},
    {CMD_FIND_DATABASE, L, "CMD_FIND_DATABASE", 16, CL::AtMost, 16, 128, 2000, &kDatabaseReq,
     LAYOUTS(kDatabaseLayouts), false},
};
#undef LAYOUTS

void StoreU32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
uint32_t LoadU32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

const SearchCommandInfo *FindSearchCommand(int32_t kind, uint32_t command) {
    for (const SearchCommandInfo &c : kCommands)
        if (c.command == command && c.kind == kind) return &c;
    return nullptr;
}

const SearchCommandInfo *SearchCommands(size_t *count) {
    *count = sizeof(kCommands) / sizeof(kCommands[0]);
    return kCommands;
}

int32_t StoreSearchCondition(const SearchCommandInfo &info, const void *condition, uint32_t length, uint8_t *area) {
    if (!condition || !area) return kErrParameter;
    uint32_t copy = info.conditionSize;
    switch (info.lengthRule) {
        case ConditionLength::AtMost:
            if (length > info.conditionSize) return kErrParameter;
            copy = length;
            break;
        case ConditionLength::Exact:
            if (length != info.conditionSize) return kErrParameter;
            break;
        case ConditionLength::Fixed:
            // The condition's size whatever the length says, but never more
            // than the caller gave: the rest of the area stays zero.
            if (length < copy) copy = length;
            break;
    }
    memset(area, 0, info.conditionSize);
    memcpy(area, condition, copy);
    if (info.command == CMD_FINDFILE || info.command == CMD_FINDFILE_V30) {
        // File type 7 without the second option value searches as type 9.
        if (LoadU32(area + 4) == 7 && LoadU32(area + 12) == 0) StoreU32(area + 4, 9);
    } else if (info.command == CMD_FINDLOG_SMART) {
        StoreU32(area, 4);
        StoreU32(area + 4, 162);
    }
    return 0;
}

int32_t BuildSearchRequest(const SearchCommandInfo &info, const uint8_t *condition, uint8_t *request) {
    if (!condition || !request || !info.request) return kErrParameter;
    // The interpreter reads the condition only (the set direction writes the device side).
    return ConvertRecord(*info.request, request, info.requestSize, const_cast<uint8_t *>(condition),
                         info.conditionSize, kDirSet);
}

uint32_t AddPushHandle(uint32_t command, int32_t handle, uint8_t *content, uint32_t length) {
    uint8_t *at = content + length;
    if (command == CMD_FINDFILE_V30 && length >= 86) {
        at = content + 84;
    } else {
        at[2] = at[3] = 0;
        length += 4;
    }
    at[0] = (uint8_t)((uint32_t)handle >> 8);
    at[1] = (uint8_t)handle;
    return length;
}

const RecordLayout *SelectRecordLayout(const SearchCommandInfo &info, uint32_t apiSize) {
    for (uint32_t i = 0; i < info.layoutCount; ++i) {
        const RecordLayout &l = info.layouts[i];
        if (!info.sizeSelects || l.apiSize == 0 || l.apiSize == apiSize) return &l;
    }
    return nullptr;
}

int32_t ConvertSearchRecord(const SearchCommandInfo &info, const RecordLayout &layout, const uint8_t *record,
                            uint32_t length, uint8_t *api, uint32_t apiLength) {
    if (!record || !api || length < info.recordSize || layout.kind->devSize > info.recordSize) return kErrParameter;
    // The get direction reads the device record only.
    return ConvertRecord(*layout.kind, const_cast<uint8_t *>(record), length, api, apiLength, kDirGet);
}

int32_t LocalTimeZoneBiasMinutes() {
    const time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return 0;
    // Bias of the standard time: UTC minus local time.
    long offset = local.tm_gmtoff;
    if (local.tm_isdst > 0) offset -= 3600;
    return (int32_t)(-offset / 60);
}

bool ValidateSearchFormats(std::string *why) {
    for (const SearchCommandInfo &c : kCommands) {
        if (c.request->devSize != c.requestSize || c.request->appSize > c.conditionSize) {
            if (why) *why = std::string(c.name) + ": request sizes";
            return false;
        }
        if (!ValidateRecordKind(*c.request, why)) return false;
        for (uint32_t i = 0; i < c.layoutCount; ++i) {
            const RecordKind &k = *c.layouts[i].kind;
            if (k.devSize != c.recordSize || k.appSize > kMaxSearchApiRecord) {
                if (why) *why = std::string(c.name) + ": record sizes of " + k.name;
                return false;
            }
            if (!ValidateRecordKind(k, why)) return false;
        }
    }
    return true;
}

}  // namespace search
