// Exported search functions: start a record, event, picture, label,
// directory, list or log search on the search engine, walk its results one
// record at a time in the caller's layout, close it; and fetch one picture by
// name with a single command.
//
// A start builds the condition the engine converts and sends (file
// conditions of 148 bytes, log conditions of 112, or the caller's own record),
// a find-next passes its fixed record size, a close ends the session.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "Brevant.h"
#include "QprFile.h"
#include "base/common/SdkHelpers.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/search/NetSearchEngine.h"

using namespace search;

// Runs searches as sessions of one shared engine, sorted into a file kind and a log kind. A start
// validates the caller's input, builds or passes on a condition and returns a handle; the
// find-next functions read one record per call through that handle, and a close function ends the
// session. The kind has to agree across all three steps, because the engine is initialised, read
// and released by kind. Each successful start holds one Init of its kind until the close calls
// Fini. The single-picture functions stand apart: they send one command and free its reply before
// returning.
static_assert(sizeof(NET_VIG_SEARCH_TIME) == 24, "date-time record is 24 bytes");
// The V40 start copies this many bytes from the front of its larger record, so both layouts have
// to agree over the first 96 bytes.
static_assert(sizeof(NET_VIG_FILECOND) == 96, "file condition is 96 bytes");
// The result sizes checked here return as literal numbers in the find-next calls, 152 for this
// record. A structure that changes size therefore stops the build instead of giving the engine a
// length that no longer fits the caller's record.
static_assert(sizeof(NET_VIG_FINDDATA) == 152, "found file is 152 bytes");
static_assert(sizeof(NET_VIG_FINDDATA_CARD) == 184, "found file with card number is 184 bytes");
static_assert(sizeof(NET_VIG_FINDDATA_V30) == 188, "found file V30 is 188 bytes");
// This byte is filled in by NET_VIG_FindNextFile_V30 after the engine has delivered the record.
static_assert(offsetof(NET_VIG_FINDDATA_V30, byFileNumber) == 185, "file-name number at 185");
static_assert(sizeof(NET_VIG_PCNVR_FILECOND) == 368, "PC recorder condition is 368 bytes");
static_assert(sizeof(NET_VIG_PCNVR_FINDDATA) == 196, "PC recorder file is 196 bytes");
static_assert(offsetof(NET_VIG_PCNVR_FINDDATA, byFileNumber) == 193, "file-name number at 193");
static_assert(sizeof(NET_VIG_SEARCH_EVENT_PARAM) == 480, "event condition is 480 bytes");
static_assert(sizeof(NET_VIG_SEARCH_EVENT_RET) == 456, "event result is 456 bytes");
static_assert(sizeof(NET_VIG_SMART_SEARCH_PARAM) == 6208, "smart-search condition is 6208 bytes");
static_assert(sizeof(NET_VIG_SMART_SEARCH_RET) == 64, "smart-search result is 64 bytes");
static_assert(sizeof(NET_VIG_IPSAN_SEARCH_PARAM) == 156, "directory condition is 156 bytes");
static_assert(sizeof(NET_VIG_IPSAN_SEARCH_RET) == 148, "directory is 148 bytes");
static_assert(sizeof(NET_VIG_FIND_PICTURE_PARAM) == 140, "picture condition is 140 bytes");
static_assert(sizeof(NET_VIG_FIND_PICTURE) == 164, "found picture is 164 bytes");
static_assert(sizeof(NET_VIG_FIND_LABEL) == 136, "label condition is 136 bytes");
static_assert(sizeof(NET_VIG_FINDLABEL_DATA) == 168, "found label is 168 bytes");
static_assert(sizeof(NET_VIG_INQUEST_FILEINFO) == 40, "interrogation file is 40 bytes");
static_assert(sizeof(NET_VIG_BLACKLIST_COND) == 140, "black-list condition is 140 bytes");
static_assert(sizeof(NET_VIG_BLACKLIST_INFO) == 176, "black-list entry is 176 bytes");
static_assert(sizeof(NET_VIG_SNAP_PICTURE_COND) == 64, "snapshot condition is 64 bytes");
static_assert(sizeof(NET_VIG_ADVANCE_SNAP_PICTURE_COND) == 124, "advanced snapshot condition is 124 bytes");
static_assert(sizeof(NET_VIG_SNAP_PICTURE_RECORD) == 6196, "snapshot is 6196 bytes");
static_assert(sizeof(NET_VIG_LOG) == 100, "log entry is 100 bytes");
static_assert(sizeof(NET_VIG_LOG_V30) == 12072, "log entry V30 is 12072 bytes");
static_assert(sizeof(NET_VIG_PDC_INFO) == 312, "people-counting entry is 312 bytes");
// The matrix record is copied to offset 56 of the 112-byte log condition, so 56 bytes is exactly
// the room left there.
static_assert(sizeof(NET_VIG_MATRIX_LOG_COND) == 56, "matrix record is 56 bytes");
static_assert(sizeof(NET_VIG_ALARMHOST_LOG_COND) == 60, "alarm-panel log condition is 60 bytes");
static_assert(sizeof(NET_VIG_ALARMHOST_LOG_RET) == 12060, "alarm-panel log entry is 12060 bytes");
static_assert(sizeof(NET_VIG_FACEMATCH_ALARM_COND) == 64, "face-match condition is 64 bytes");
static_assert(sizeof(NET_VIG_FACEMATCH_ALARM) == 448, "face-match alarm is 448 bytes");
static_assert(offsetof(NET_VIG_FACEMATCH_ALARM, struBlackList) == 188, "black-list entry at 188");

namespace {

constexpr SdkErrorCode kErrCreateFile = 34;
constexpr SdkErrorCode kErrBufferSmall = 43;
constexpr SdkErrorCode kErrWriteFile = 77;
// Devices from this version on take the V30 file, interrogation and log searches.
constexpr uint32_t kV30DeviceVersion = 0x0300209C;
// The fields written by FileCondition end at byte 84 and the V40 start adds one byte there; bytes
// 85 to 147 stay zero.
constexpr uint32_t kFileConditionSize = 148;
// Two type words and two 24-byte times take the first 56 bytes; the other 56 are zero except in a
// matrix search.
constexpr uint32_t kLogConditionSize = 112;
// Stands for no restriction on a log type; LogCondition puts it in place of a type of 0 in modes 1
// and 3.
constexpr uint32_t kAllTypes = 0xFFFF;

// ---- conditions ---------------------------------------------------------------------------------

void Put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// The record-file condition (host order): channel, file type, the two option
// values, 20 bytes of text, the two times, one further byte.
void FileCondition(uint8_t cond[kFileConditionSize], int32_t channel, uint32_t fileType, uint32_t option1,
                   uint32_t option2, const uint8_t *text, const NET_VIG_SEARCH_TIME *start,
                   const NET_VIG_SEARCH_TIME *stop) {
    // Clearing first makes unused fields and a missing text go out as zeros instead of stack
    // content. The times are copied without a check, so callers must have validated both pointers.
    memset(cond, 0, kFileConditionSize);
    Put32(cond, (uint32_t)channel);
    Put32(cond + 4, fileType);
    Put32(cond + 8, option1);
    Put32(cond + 12, option2);
    // Exactly 20 bytes are read whatever the text holds, so the caller's card number has to be a
    // full 20-byte field.
    if (text) memcpy(cond + 16, text, 20);
    memcpy(cond + 36, start, 24);
    memcpy(cond + 60, stop, 24);
}

// The null tests run before the cast pointers are used, which lets callers pass application
// pointers directly. The cast relies on the 24-byte time record having the layout of SDK_TIME.
bool TimeRangeOk(const void *start, const void *stop) {
    return start && stop &&
           CheckTimeRange(static_cast<const SDK_TIME *>(start), static_cast<const SDK_TIME *>(stop)) == 0;
}
// Times inside a caller's record, at byte offsets.
bool RecordTimesOk(const void *record, size_t startAt, size_t stopAt) {
    // The times are copied out rather than read in place, so the record needs no particular
    // alignment. The record must not be null; callers test that first in the same condition.
    const uint8_t *r = static_cast<const uint8_t *>(record);
    SDK_TIME start, stop;
    memcpy(&start, r + startAt, sizeof start);
    memcpy(&stop, r + stopAt, sizeof stop);
    return CheckTimeRange(&start, &stop) == 0;
}

// This range from 1970 to 2150 replaces the caller's times in the modes that don't select by time,
// whose time pointers may therefore be null.
const NET_VIG_SEARCH_TIME kDefaultStart = {1970, 1, 1, 0, 0, 0};
const NET_VIG_SEARCH_TIME kDefaultStop = {2150, 1, 1, 0, 0, 0};

// The log condition of the select modes; false (error 17) for bad times.
bool LogCondition(uint8_t cond[kLogConditionSize], LONG mode, uint32_t major, uint32_t minor,
                  const NET_VIG_SEARCH_TIME *start, const NET_VIG_SEARCH_TIME *stop) {
    memset(cond, 0, kLogConditionSize);
    // Mode 0 takes everything, 1 selects by type, 2 by time and 3 by both. For example, mode 1
    // with major 0 and minor 5 sends major 0xFFFF, minor 5 and the default range, while mode 2
    // ignores the given types and sends 0xFFFF for both.
    switch (mode) {
        case 0:
            major = minor = kAllTypes;
            start = &kDefaultStart;
            stop = &kDefaultStop;
            break;
        case 1:
            if (major == 0) major = kAllTypes;
            if (minor == 0) minor = kAllTypes;
            start = &kDefaultStart;
            stop = &kDefaultStop;
            break;
        case 2:
            // The caller's times matter from here on, so a null or rejected range ends the call
            // before any field is written.
            if (!TimeRangeOk(start, stop)) return false;
            major = minor = kAllTypes;
            break;
        case 3:
            if (!TimeRangeOk(start, stop)) return false;
            if (major == 0) major = kAllTypes;
            if (minor == 0) minor = kAllTypes;
            break;
        default:
            start = stop = nullptr;  // zero times, the types as given
            break;
    }
    Put32(cond, major);
    Put32(cond + 4, minor);
    // The pointers are null here only for an unlisted mode, and the cleared buffer then supplies
    // the zero times.
    if (start) memcpy(cond + 8, start, 24);
    if (stop) memcpy(cond + 32, stop, 24);
    return true;
}

// ---- the start, find-next and close frames ----------------------------------------------------------

// Engine start after the export's own checks; the handle, or -1.
LONG StartSearch(LONG user, int32_t kind, uint32_t command, uint32_t flag, const void *body, uint32_t length,
                 bool resetError = true, bool logFailure = false) {
    // Init comes before the start and must be undone by one Fini. A failed start does that here,
    // whereas a successful one keeps the engine initialised until CloseSearch.
    CNetSearchEngine *engine = GetNetSearchEngine();
    if (engine->Init(kind) != 0) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    const SearchStartParam param = {(uint32_t)kind, command, flag, body, length};
    int32_t handle = -1;
    if (engine->StartSearch(user, kind, &handle, &param) != 0) {
        // The error is read before Fini runs, so the log shows the code left by the failed start.
        if (logFailure) {
            SdkErrorCode code = 0;
            GetGlobalCtrl()->GetLastError(&code);
            SDK_LOG(SDK_LOG_DEBUG, "NetSearchFini need recv headlen but[%u]", (uint32_t)code);
        }
        engine->Fini(kind);
        return -1;
    }
    // Callers that pass false leave the last error as it was, so after such a start the handle
    // alone tells success.
    if (resetError) SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Initialised and a known user: else -1 with the error set.
bool UserReady(LONG user) { return ExportInitialised() && GetUserCtrl()->CheckUserIndex(user) == 0; }

// Returns -1 itself so that a start can set the error and leave in one statement.
LONG Refuse() {
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return -1;
}

// A start that passes the caller's record itself.
LONG StartWithRecord(LONG user, uint32_t command, const void *record, uint32_t length, int32_t kind = 0) {
    if (!UserReady(user)) return -1;
    if (!record) return Refuse();
    return StartSearch(user, kind, command, 0, record, length);
}

// Holds what differs between the find-next functions. size is the length of the caller's record,
// and initial is the status returned if the engine succeeds without writing one. The two flags
// decide whether success clears the last error and whether a null record sets one.
struct NextRow {
    int32_t kind;
    uint32_t size;
    LONG initial;
    bool resetError;
    bool nullSetsError;
};

// The find-next frame: the status, or -1 when the call failed.
LONG FindNext(LONG handle, void *record, const NextRow &row) {
    if (!ExportInitialised()) return -1;
    if (!record) {
        if (row.nullSetsError) SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Starting from the row's value keeps the result defined even when the engine leaves the
    // status alone. With an initial of -1 that case looks like a failed call to the application,
    // with 0 it does not.
    int32_t status = row.initial;
    // A failure sets no error here, so the application sees whatever the last error already holds.
    if (GetNetSearchEngine()->SearchNext(handle, row.kind, record, row.size, &status) != 0) return -1;
    if (row.resetError) SetSdkLastError(NET_VIG_NOERROR);
    return status;
}

// The number two characters of a found file's name spell (10 x first +
// second - 16, modulo 256): the last two characters of the name, or two zero
// bytes for a name shorter than 3 characters.
BYTE FileNameNumber(const char *name, size_t room) {
    // The search for the end is bounded by the field size, so a name that fills the field without
    // a terminator is handled too.
    const size_t n = strnlen(name, room);
    uint8_t first = 0, second = 0;
    if (n >= 3) {
        first = (uint8_t)name[n - 2];
        second = (uint8_t)name[n - 1];
    }
    // For two ASCII digits this gives their decimal value: "07" is 10 x 48 + 55 - 16 = 519, which
    // is 7 modulo 256, and "42" gives 554, which is 42. Other characters also produce a number
    // without any error. A short name gives 0 - 16, which the unsigned arithmetic wraps to 240.
    return (BYTE)((10u * first + second - 16u) & 0xFF);
}

BOOL CloseSearch(LONG handle, int32_t kind) {
    if (!ExportInitialised()) return FALSE;
    CNetSearchEngine *engine = GetNetSearchEngine();
    // Both calls run before either result is judged, so Fini balances the Init of the start even
    // when the handle could not be closed.
    const int32_t closed = engine->CloseSearch(handle, kind);
    const int32_t finished = engine->Fini(kind);
    if (closed != 0 || finished != 0) return FALSE;
    return ExportSuccess();
}

// The picture of `name`: the reply in a buffer of the command path (free()).
bool FetchPicture(LONG user, const char *name, void **reply, uint32_t *length) {
    *reply = nullptr;
    *length = 0;
    // On success the caller owns the buffer and must free it. The reply may be empty, in which
    // case the pointer can be null and the length is 0. The name is sent without its terminating
    // zero.
    void *buffer = nullptr;
    uint32_t received = 0;
    if (CommandWithUser(user, CMD_GET_PICTURE, name, (uint32_t)strlen(name), 0, buffer, received) != 0) return false;
    *reply = buffer;
    *length = buffer ? received : 0;
    return true;
}

}  // namespace

// ---- record-file searches ------------------------------------------------------------------------------

LONG NET_VIG_FindFile(LONG lUserID, LONG lChannel, DWORD dwFileType, NET_VIG_SEARCH_TIME *lpStartTime,
                      NET_VIG_SEARCH_TIME *lpStopTime) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindFile UserID[%d]Channel[%d]FileType[%d]", lUserID, lChannel, (int32_t)dwFileType);
    if (!UserReady(lUserID)) return -1;
    if (!TimeRangeOk(lpStartTime, lpStopTime)) return Refuse();
    uint8_t cond[kFileConditionSize];
    // A plain search sends zero for both option values and no text, and uses the older command
    // whatever the device version.
    FileCondition(cond, lChannel, dwFileType, 0, 0, nullptr, lpStartTime, lpStopTime);
    return StartSearch(lUserID, kSearchKindFile, CMD_FINDFILE, 0, cond, sizeof cond);
}

namespace {
// Shared by the V30 and V40 starts; extra is null for V30, which leaves byte 84 at zero.
LONG FindFileV30(LONG user, const NET_VIG_FILECOND *c, const BYTE *extra) {
    if (!UserReady(user)) return -1;
    if (!c || !TimeRangeOk(&c->struStartTime, &c->struStopTime)) return Refuse();
    uint8_t cond[kFileConditionSize];
    FileCondition(cond, c->lChannel, c->dwFileType, c->dwOption1, c->dwOption2, c->sCardNumber, &c->struStartTime,
                  &c->struStopTime);
    if (extra) cond[84] = *extra;
    // The body is the same 148 bytes in both cases and only the command depends on the device:
    // version 0x0300209B still gets CMD_FINDFILE, 0x0300209C gets CMD_FINDFILE_V30.
    const uint32_t command = GetUserCtrl()->GetDevVersion(user) < kV30DeviceVersion ? CMD_FINDFILE : CMD_FINDFILE_V30;
    return StartSearch(user, kSearchKindFile, command, 0, cond, sizeof cond);
}
}  // namespace

LONG NET_VIG_FindFile_V30(LONG lUserID, NET_VIG_FILECOND *pFindCond) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindFile_V30 lUserID[%d]", lUserID);
    return FindFileV30(lUserID, pFindCond, nullptr);
}

LONG NET_VIG_FindFile_V40(LONG lUserID, NET_VIG_FILECOND_V40 *pFindCond) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindFile_V40 lUserID[%d]", lUserID);
    // The null record is passed down instead of being refused here, so an uninitialised library or
    // unknown user is still detected before the parameter error.
    if (!pFindCond) return FindFileV30(lUserID, nullptr, nullptr);
    // The V40 record begins with the V30 record's fields.
    NET_VIG_FILECOND c;
    memcpy(&c, pFindCond, sizeof c);
    // The further byte lies outside the copied 96 bytes, so it is handed over by its address in
    // the caller's record.
    return FindFileV30(lUserID, &c, &pFindCond->byExtra);
}

LONG NET_VIG_FindFileByCard(LONG lUserID, LONG lChannel, DWORD dwFileType, BOOL bNeedCardNum, BYTE *sCardNumber,
                            NET_VIG_SEARCH_TIME *lpStartTime, NET_VIG_SEARCH_TIME *lpStopTime) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindFileByCard lUserID[%d] Channel[%d] FileType[%d]", lUserID, lChannel,
            (int32_t)dwFileType);
    if (!UserReady(lUserID)) return -1;
    // The card number is required only when the flag is set; otherwise the pointer is ignored,
    // even if it is not null.
    if ((bNeedCardNum && !sCardNumber) || !TimeRangeOk(lpStartTime, lpStopTime)) return Refuse();
    uint8_t cond[kFileConditionSize];
    // The flag itself travels in the second option value, telling the device whether the 20 text
    // bytes count.
    FileCondition(cond, lChannel, dwFileType, 0, (uint32_t)bNeedCardNum, bNeedCardNum ? sCardNumber : nullptr,
                  lpStartTime, lpStopTime);
    return StartSearch(lUserID, kSearchKindFile, CMD_FINDFILE, 0, cond, sizeof cond);
}

LONG NET_VIG_FindFile_PCNVR(LONG lUserID, NET_VIG_PCNVR_FILECOND *pFindCond) {
    if (!ExportInitialised()) return -1;
    // The caller must have set dwSize to 368 beforehand. The user index is not checked in this
    // function; it goes straight to the engine with the start.
    if (!pFindCond || pFindCond->dwSize != sizeof(NET_VIG_PCNVR_FILECOND)) return Refuse();
    return StartSearch(lUserID, kSearchKindFile, CMD_FINDFILE_PCNVR, 0, pFindCond, sizeof(NET_VIG_PCNVR_FILECOND));
}

LONG NET_VIG_FindFileByEvent(LONG lUserID, NET_VIG_SEARCH_EVENT_PARAM *lpSearchEventParam) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindFileByEvent");
    if (!UserReady(lUserID)) return -1;
    // The null test has to stand first, since RecordTimesOk reads through the pointer. The start
    // time lies at byte 4 and the stop time directly after it, 4 + 24 = 28.
    if (!lpSearchEventParam || !RecordTimesOk(lpSearchEventParam, 4, 28)) return Refuse();
    // The two trailing flags clear the last error on success and log the engine's error on
    // failure; the second is requested by this start alone.
    return StartSearch(lUserID, kSearchKindFile, CMD_FINDFILE_BYEVENT, 0, lpSearchEventParam,
                       sizeof(NET_VIG_SEARCH_EVENT_PARAM), true, true);
}

LONG NET_VIG_SmartSearch(LONG lUserID, NET_VIG_SMART_SEARCH_PARAM *lpSmartSearchParam) {
    if (!UserReady(lUserID)) return -1;
    if (!lpSmartSearchParam || !RecordTimesOk(lpSmartSearchParam, 4, 28)) return Refuse();
    return StartSearch(lUserID, kSearchKindFile, CMD_SMART_SEARCH, 0, lpSmartSearchParam,
                       sizeof(NET_VIG_SMART_SEARCH_PARAM));
}

LONG NET_VIG_FindPicture(LONG lUserID, NET_VIG_FIND_PICTURE_PARAM *pFindParam) {
    SDK_LOG(SDK_LOG_INFO, "FindPicture lUserID[%d]", lUserID);
    if (!UserReady(lUserID)) return -1;
    // In this record the times follow 52 bytes of other fields, so they lie at 52 and 52 + 24 =
    // 76.
    if (!pFindParam || !RecordTimesOk(pFindParam, 52, 76)) return Refuse();
    return StartSearch(lUserID, kSearchKindFile, CMD_FINDPICTURE, 0, pFindParam, sizeof(NET_VIG_FIND_PICTURE_PARAM));
}

LONG NET_VIG_InquestFindFile(LONG lUserID) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_InquestFindFile");
    if (!UserReady(lUserID)) return -1;
    // This search has no criteria, so the condition goes out as 148 zero bytes.
    uint8_t cond[kFileConditionSize] = {};
    return StartSearch(lUserID, kSearchKindFile, CMD_INQUEST_FINDFILE, 0, cond, sizeof cond);
}

LONG NET_VIG_InquestFindFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_InquestFindFile");
    if (!UserReady(lUserID)) return -1;
    if (!pInquestRoom) return Refuse();
    // The condition is 24 bytes with the room index in the first and zeros in the rest, whichever
    // of the two commands the device version selects.
    uint8_t cond[24] = {};
    cond[0] = pInquestRoom->byRoomIndex;
    const uint32_t command =
        GetUserCtrl()->GetDevVersion(lUserID) < kV30DeviceVersion ? CMD_INQUEST_FINDFILE : CMD_INQUEST_FINDFILE_V30;
    return StartSearch(lUserID, kSearchKindFile, command, 0, cond, sizeof cond);
}

LONG NET_VIG_FindIpSanDirectory(LONG lUserID, NET_VIG_IPSAN_SEARCH_PARAM *pIpsanSearchParam) {
    return StartWithRecord(lUserID, CMD_FIND_IPSAN_DIRECTORY, pIpsanSearchParam, sizeof(NET_VIG_IPSAN_SEARCH_PARAM));
}

LONG NET_VIG_FindRecordLabel(LONG lUserID, NET_VIG_FIND_LABEL *lpFindLabel) {
    return StartWithRecord(lUserID, CMD_FIND_RECORD_LABEL, lpFindLabel, sizeof(NET_VIG_FIND_LABEL));
}

LONG NET_VIG_FindBlackList(LONG lUserID, NET_VIG_BLACKLIST_COND *pBlackListCond) {
    return StartWithRecord(lUserID, CMD_FIND_BLACKLIST, pBlackListCond, sizeof(NET_VIG_BLACKLIST_COND));
}

LONG NET_VIG_FindSnapPicture(LONG lUserID, NET_VIG_SNAP_PICTURE_COND *pSnapCond) {
    return StartWithRecord(lUserID, CMD_FIND_SNAPPICTURE, pSnapCond, sizeof(NET_VIG_SNAP_PICTURE_COND));
}

LONG NET_VIG_AdvanceFindSnapPicture(LONG lUserID, NET_VIG_ADVANCE_SNAP_PICTURE_COND *pAdvanceCond) {
    return StartWithRecord(lUserID, CMD_ADVANCE_FIND_SNAPPICTURE, pAdvanceCond,
                           sizeof(NET_VIG_ADVANCE_SNAP_PICTURE_COND));
}

// ---- log searches ---------------------------------------------------------------------------------------

LONG NET_VIG_FindDVRLog(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                        NET_VIG_SEARCH_TIME *lpStartTime, NET_VIG_SEARCH_TIME *lpStopTime) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindDVRLog lUserID[%d] lSelectMode[%d] dwMajorType[%d] dwMinorType[%d]", lUserID,
            lSelectMode, (int32_t)dwMajorType, (int32_t)dwMinorType);
    if (!UserReady(lUserID)) return -1;
    uint8_t cond[kLogConditionSize];
    if (!LogCondition(cond, lSelectMode, dwMajorType, dwMinorType, lpStartTime, lpStopTime)) return Refuse();
    return StartSearch(lUserID, kSearchKindLog, CMD_FINDLOG, 0, cond, sizeof cond);
}

LONG NET_VIG_FindDVRLog_V30(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                            NET_VIG_SEARCH_TIME *lpStartTime, NET_VIG_SEARCH_TIME *lpStopTime, BOOL bOnlySmart) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindDVRLog_V30");
    if (!UserReady(lUserID)) return -1;
    uint8_t cond[kLogConditionSize];
    if (!LogCondition(cond, lSelectMode, dwMajorType, dwMinorType, lpStartTime, lpStopTime)) return Refuse();
    // Only the low byte of the flag is kept, and the same byte then selects the command and goes
    // to the engine as the start's flag.
    const uint8_t smart = (uint8_t)bOnlySmart;
    uint32_t command = CMD_FINDLOG_SMART;
    // The device version matters only for an ordinary search; a smart search uses its own command
    // on every device.
    if (!smart) command = GetUserCtrl()->GetDevVersion(lUserID) < kV30DeviceVersion ? CMD_FINDLOG : CMD_FINDLOG_V30;
    return StartSearch(lUserID, kSearchKindLog, command, smart, cond, sizeof cond);
}

LONG NET_VIG_FindPDCInfo(LONG lUserID, LONG lChannel, NET_VIG_SEARCH_TIME *lpStartTime,
                         NET_VIG_SEARCH_TIME *lpStopTime) {
    // A people-counting search is a log search in mode 3 with major type 11 and the channel as
    // minor type, so the times must be valid. Mode 3 turns a minor type of 0 into 0xFFFF, which
    // means channel 0 is sent as all channels.
    return NET_VIG_FindDVRLog_V30(lUserID, 3, 11, (DWORD)lChannel, lpStartTime, lpStopTime, FALSE);
}

LONG NET_VIG_FindDVRLog_Matrix(LONG lUserID, LONG lSelectMode, DWORD dwMajorType, DWORD dwMinorType,
                               NET_VIG_MATRIX_LOG_COND *pMatrixCond, NET_VIG_SEARCH_TIME *lpStartTime,
                               NET_VIG_SEARCH_TIME *lpStopTime) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindDVRLog_Matrix");
    if (!UserReady(lUserID)) return -1;
    if (!pMatrixCond) return Refuse();
    uint8_t cond[kLogConditionSize];
    if (!LogCondition(cond, lSelectMode, dwMajorType, dwMinorType, lpStartTime, lpStopTime)) return Refuse();
    // This copy has to follow LogCondition, which clears all 112 bytes. It fills bytes 56 to 111,
    // right behind the stop time.
    memcpy(cond + 56, pMatrixCond, sizeof(NET_VIG_MATRIX_LOG_COND));
    return StartSearch(lUserID, kSearchKindLog, CMD_FINDLOG_MATRIX, 0, cond, sizeof cond);
}

LONG NET_VIG_FindAlarmHostLog(LONG lUserID, LONG lSelectMode, NET_VIG_ALARMHOST_LOG_COND *lpSearchParam) {
    if (!UserReady(lUserID)) return -1;
    if (!lpSearchParam) return Refuse();
    // The select mode rewrites the caller's own record.
    if (lSelectMode == 0 || lSelectMode == 2) lpSearchParam->wMajorType = lpSearchParam->wMinorType = 0;
    // Because the record is changed in place, reusing it later with another mode searches with the
    // replaced values: after mode 0, its types are zero and its times run from 1970 to 2150.
    if (lSelectMode == 0 || lSelectMode == 1) {
        lpSearchParam->struStartTime = kDefaultStart;
        lpSearchParam->struStopTime = kDefaultStop;
    }
    // The check comes after the replacement, so modes 0 and 1 work whatever times the caller left
    // in the record, while modes 2 and 3 need a valid range.
    if (!TimeRangeOk(&lpSearchParam->struStartTime, &lpSearchParam->struStopTime)) return Refuse();
    // The false leaves the last error untouched when the start succeeds.
    return StartSearch(lUserID, kSearchKindLog, CMD_FIND_ALARMHOST_LOG, 0, lpSearchParam,
                       sizeof(NET_VIG_ALARMHOST_LOG_COND), false);
}

LONG NET_VIG_FindFaceMatchAlarm(LONG lUserID, NET_VIG_FACEMATCH_ALARM_COND *lpFaceMatchCond) {
    if (!UserReady(lUserID)) return -1;
    if (!lpFaceMatchCond || !RecordTimesOk(lpFaceMatchCond, 4, 28)) return Refuse();
    // Started as a log search, so its handle has to be read and closed by the face-match
    // functions, which use the log kind as well.
    return StartSearch(lUserID, kSearchKindLog, CMD_FIND_FACEMATCH_ALARM, 0, lpFaceMatchCond,
                       sizeof(NET_VIG_FACEMATCH_ALARM_COND));
}

// ---- find-next ------------------------------------------------------------------------------------------

LONG NET_VIG_FindNextFile(LONG lFindHandle, NET_VIG_FINDDATA *lpFindData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextFile lFindHandle [%d]", lFindHandle);
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 152, -1, true, true});
}

LONG NET_VIG_FindNextFile_V30(LONG lFindHandle, NET_VIG_FINDDATA_V30 *lpFindData) {
    // The null and initialisation failures return -1 too, which is why the log line below tests
    // both again and reports only failures of the engine.
    const LONG status = FindNext(lFindHandle, lpFindData, {kSearchKindFile, 188, 0, true, true});
    if (status == -1 && ExportInitialised() && lpFindData)
        SDK_LOG(SDK_LOG_ERROR, "[NET_VIG_FindNextFile_V30] SearchNext FAILED, handle=%d", lFindHandle);
    // The number is computed only for a delivered record; with any other status the name field
    // need not hold a file name. A null record cannot get here, since FindNext has returned -1 for
    // it.
    if (status == FIND_NEXT_FOUND)
        lpFindData->byFileNumber = FileNameNumber(lpFindData->sFileName, sizeof lpFindData->sFileName);
    return status;
}

LONG NET_VIG_FindNextFile_Card(LONG lFindHandle, NET_VIG_FINDDATA_CARD *lpFindData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextFile_Card lFindHandle[%d]", lFindHandle);
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 184, 0, true, true});
}

LONG NET_VIG_FindNextFile_PCNVR(LONG lFindHandle, NET_VIG_PCNVR_FINDDATA *lpFindData) {
    const LONG status = FindNext(lFindHandle, lpFindData, {kSearchKindFile, 196, -1, true, true});
    // Same rule as in the V30 function, applied to the name field of the 196-byte record.
    if (status == FIND_NEXT_FOUND)
        lpFindData->byFileNumber = FileNameNumber(lpFindData->sFileName, sizeof lpFindData->sFileName);
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextFile_V30[%d] out", lFindHandle);
    return status;
}

LONG NET_VIG_FindNextEvent(LONG lSearchHandle, NET_VIG_SEARCH_EVENT_RET *lpSearchEventRet) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextEvent");
    return FindNext(lSearchHandle, lpSearchEventRet, {kSearchKindFile, 456, 0, true, true});
}

LONG NET_VIG_SearchNextInfo(LONG lSearchHandle, NET_VIG_SMART_SEARCH_RET *lpSmartSearchRet) {
    return FindNext(lSearchHandle, lpSmartSearchRet, {kSearchKindFile, 64, -1, true, true});
}

LONG NET_VIG_FindNextPicture(LONG lFindHandle, NET_VIG_FIND_PICTURE *lpFindData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextPicture");
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 164, 0, true, true});
}

LONG NET_VIG_InquestFindNextFile(LONG lFindHandle, NET_VIG_INQUEST_FILEINFO *lpFindData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_InquestFindNextFile");
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 40, 0, true, true});
}

LONG NET_VIG_FindNextDirectory(LONG lFindHandle, NET_VIG_IPSAN_SEARCH_RET *lpFindData) {
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 148, -1, true, true});
}

LONG NET_VIG_FindNextLabel(LONG lFindHandle, NET_VIG_FINDLABEL_DATA *lpFindData) {
    // Unlike the other file-kind reads, a successful one here does not clear the last error, so
    // the application has to go by the returned status.
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 168, -1, false, true});
}

LONG NET_VIG_FindNextBlackList(LONG lFindHandle, NET_VIG_BLACKLIST_INFO *lpFindData) {
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 176, -1, true, true});
}

LONG NET_VIG_FindNextSnapPic(LONG lFindHandle, NET_VIG_SNAP_PICTURE_RECORD *lpFindData) {
    return FindNext(lFindHandle, lpFindData, {kSearchKindFile, 6196, -1, true, true});
}

LONG NET_VIG_FindNextLog(LONG lLogHandle, NET_VIG_LOG *lpLogData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextLog lLogHandle[%d]", lLogHandle);
    return FindNext(lLogHandle, lpLogData, {kSearchKindLog, 100, 0, true, true});
}

LONG NET_VIG_FindNextLog_V30(LONG lLogHandle, NET_VIG_LOG_V30 *lpLogData) {
    // This only writes the log line; the refusal of the null record and its error code come from
    // FindNext.
    if (!lpLogData && ExportInitialised()) SDK_LOG(SDK_LOG_ERROR, "NET_VIG_FindNextLog_V30[%d]", lLogHandle);
    return FindNext(lLogHandle, lpLogData, {kSearchKindLog, 12072, 0, true, true});
}

LONG NET_VIG_FindNextLog_MATRIX(LONG lLogHandle, NET_VIG_LOG_V30 *lpLogData) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindNextLog_MATRIX");
    // Matrix log entries arrive in the same 12072-byte record as V30 entries.
    return FindNext(lLogHandle, lpLogData, {kSearchKindLog, 12072, 0, true, true});
}

LONG NET_VIG_FindNextPDCInfo(LONG lLogHandle, NET_VIG_PDC_INFO *lpInfo) {
    return FindNext(lLogHandle, lpInfo, {kSearchKindLog, 312, 0, true, true});
}

LONG NET_VIG_FindNextAlarmHostLog(LONG lSearchHandle, NET_VIG_ALARMHOST_LOG_RET *lpSearchRet) {
    // With both flags false this read never touches the last error itself: a null record returns
    // -1 without a code, and success leaves an older code standing.
    return FindNext(lSearchHandle, lpSearchRet, {kSearchKindLog, 12060, -1, false, false});
}

LONG NET_VIG_FindNextFaceMatchAlarm(LONG lHandle, NET_VIG_FACEMATCH_ALARM *lpFaceMatchAlarm) {
    return FindNext(lHandle, lpFaceMatchAlarm, {kSearchKindLog, 448, -1, false, false});
}

// ---- close ----------------------------------------------------------------------------------------------

BOOL NET_VIG_FindClose_V30(LONG lFindHandle) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindClose_V30 lFindHandle[%d]", lFindHandle);
    return CloseSearch(lFindHandle, kSearchKindFile);
}
BOOL NET_VIG_FindClose(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_FindClose_PCNVR(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_CloseFindPicture(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_StopSearch(LONG lSearchHandle) { return NET_VIG_FindClose_V30(lSearchHandle); }
BOOL NET_VIG_InquestFindClose(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_FindDirectoryClose(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_StopFindLabel(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_FindBlackListClose(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }
BOOL NET_VIG_FindSnapPicClose(LONG lFindHandle) { return NET_VIG_FindClose_V30(lFindHandle); }

// The log-kind counterpart, used for device, people-counting, alarm-panel and face-match searches.
BOOL NET_VIG_FindLogClose_V30(LONG lLogHandle) {
    SDK_LOG(SDK_LOG_INFO, "NET_VIG_FindLogClose_V30");
    return CloseSearch(lLogHandle, kSearchKindLog);
}
BOOL NET_VIG_FindLogClose(LONG lLogHandle) { return NET_VIG_FindLogClose_V30(lLogHandle); }
BOOL NET_VIG_FindPDCClose(LONG lLogHandle) { return NET_VIG_FindLogClose_V30(lLogHandle); }
BOOL NET_VIG_FindAlarmHostLogClose(LONG lSearchHandle) { return NET_VIG_FindLogClose_V30(lSearchHandle); }
BOOL NET_VIG_FindFaceMatchAlarmClose(LONG lHandle) { return NET_VIG_FindLogClose_V30(lHandle); }

// ---- single pictures ------------------------------------------------------------------------------------

BOOL NET_VIG_GetPicture(LONG lUserID, char *sDVRFileName, const char *sSavedFileName) {
    if (!ExportInitialised()) return FALSE;
    if (!sDVRFileName || !sSavedFileName) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    void *reply = nullptr;
    uint32_t length = 0;
    // The picture is fetched before the file is opened, so a failed command neither creates nor
    // changes a file.
    if (!FetchPicture(lUserID, sDVRFileName, &reply, &length)) return FALSE;
    const QPR_FILE_T file = QPR_OpenFile(sSavedFileName, 0x16, 0x2000);
    if (file == QPR_INVALID_FILE) {
        free(reply);
        return ExportFailure(kErrCreateFile);
    }
    uint32_t written = 0;
    // An empty picture skips the write and still succeeds, leaving an empty file. A write that
    // stores fewer bytes than asked counts as a failure even if the call itself reports none.
    const bool ok = length == 0 || (QPR_WriteFile(file, reply, length, &written) == 0 && written == length);
    // The file is closed and the reply freed before the result is judged, so both outcomes release
    // them. After a failed write the file stays on disk with what was written.
    QPR_CloseFile(file);
    free(reply);
    if (!ok) return ExportFailure(kErrWriteFile);
    return TRUE;
}

BOOL NET_VIG_GetPicture_V30(LONG lUserID, char *sDVRFileName, char *sSavedFileBuf, DWORD dwBufLen,
                            DWORD *lpdwRetLen) {
    if (!ExportInitialised()) return FALSE;
    if (!sDVRFileName) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // Two forms are accepted: a buffer with a non-zero length, or no buffer with length 0 and a
    // place for the size, which asks only how large the picture is. With a buffer, lpdwRetLen is
    // optional.
    if (sSavedFileBuf ? dwBufLen == 0 : (dwBufLen != 0 || !lpdwRetLen))
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    void *reply = nullptr;
    uint32_t length = 0;
    // A size query fetches the whole picture as well, so asking first and then reading transfers
    // it twice.
    if (!FetchPicture(lUserID, sDVRFileName, &reply, &length)) return FALSE;
    BOOL result = TRUE;
    if (sSavedFileBuf) {
        // An exact fit is accepted, and a buffer that is too small receives nothing rather than a
        // partial picture.
        if (dwBufLen >= length) {
            // An empty reply may have no buffer, so the copy is skipped for length 0.
            if (length) memcpy(sSavedFileBuf, reply, length);
        } else {
            SetSdkLastError(kErrBufferSmall);
            result = FALSE;
        }
    }
    // The true length is reported even when the copy was refused: with a 1000-byte buffer and a
    // 1500-byte picture the call returns FALSE with error 43 and stores 1500, which the caller can
    // use to allocate and try again.
    if (lpdwRetLen) *lpdwRetLen = length;
    free(reply);
    return result;
}
