// Exported device control functions: reboot and shutdown, panel keys and
// lock, alarm outputs, recording, JPEG snapshots, the configuration file,
// the device's local display output, lenses, traffic cameras and historic
// data, custom configuration blocks and remote-control commands. Each sends
// one device command: the commands are rows of the one-command table
// (ToolsCommandRows.cpp); the functions here check their arguments, build the
// requests the rows carry as caller bytes and store what the rows hand back
// (files, pictures, lengths). Remote-control commands are chosen by their SDK
// number through the control lookups of the configuration module.
#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/common/SdkHelpers.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/CfgParam.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/alarm/AlarmRecords.h"
#include "module/config/ConvertRemoteCtrlCfg.h"

// Most exports first pass Enter, then put their arguments into a Call and run it against a row
// found by name. RunExport covers the usual case, while WholeReply and ReceiveSnap use Run
// directly because they still have work to do on the reply. Replies go straight into the caller's
// memory through Call::target, or into a local buffer when a file must be written or pictures
// split off. Remote control and the plain configuration upload skip the rows and call the command
// layer themselves. Failures are mostly reported as FALSE, with the reason in the SDK's last
// error.
static_assert(sizeof(NET_VIG_JPEGPARA) == 4, "JPEG parameter");
static_assert(sizeof(NET_VIG_HISTORIC_DATA_INFO) == 24, "historic data information");
// The two manual record exports pass sizeof of these structs to SetRecord as the record size, so a
// change in member order or padding would change what the row is given.
static_assert(sizeof(NET_VIG_MANUAL_RECORD_START) == 108 && offsetof(NET_VIG_MANUAL_RECORD_START, dwValue3) == 72,
              "manual record start");
static_assert(sizeof(NET_VIG_MANUAL_RECORD_STOP) == 72 && offsetof(NET_VIG_MANUAL_RECORD_STOP, dwValue2) == 36,
              "manual record stop");
static_assert(sizeof(NET_VIG_TIME) == 24, "date-time record");
static_assert(sizeof(NET_VIG_MANUAL_SNAP_REQUEST) == 24, "manual snapshot request");
// The caller's snapshot result is the converter's record.
static_assert(sizeof(NET_VIG_SNAP_RESULT) == sizeof(alarmrec::ApiSnapResult), "snapshot result");
// Snapshot results are moved between the two types with memcpy, so equal size is not enough and
// the offsets must agree as well. The numbering differs on purpose in these checks: the caller's
// third picture is the converter's block4, and the fifth is block6.
static_assert(offsetof(NET_VIG_SNAP_RESULT, dwPicLen1) == offsetof(alarmrec::ApiSnapResult, length1) &&
                  offsetof(NET_VIG_SNAP_RESULT, dwPicLen3) == offsetof(alarmrec::ApiSnapResult, length4) &&
                  offsetof(NET_VIG_SNAP_RESULT, pPicBuffer3) == offsetof(alarmrec::ApiSnapResult, block4) &&
                  offsetof(NET_VIG_SNAP_RESULT, pPicBuffer5) == offsetof(alarmrec::ApiSnapResult, block6) &&
                  offsetof(NET_VIG_SNAP_RESULT, byDetail) == offsetof(alarmrec::ApiSnapResult, detail) &&
                  offsetof(NET_VIG_SNAP_RESULT, pPicBuffer1) == offsetof(alarmrec::ApiSnapResult, block1) &&
                  offsetof(NET_VIG_SNAP_RESULT, pPicBuffer2) == offsetof(alarmrec::ApiSnapResult, block2),
              "snapshot result layout");

namespace {

using namespace cfgcmd;

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrPictureData = 11;
constexpr SdkErrorCode kErrCreateFile = 34;
constexpr SdkErrorCode kErrOpenFile = 35;
constexpr SdkErrorCode kErrAlloc = 41;
constexpr SdkErrorCode kErrWriteFile = 77;
constexpr SdkErrorCode kErrUnsupported = 23;

// Record sizes the exports pass to the rows.
constexpr size_t kAlarmOutStates = 4;
constexpr size_t kAlarmOutStatesV30 = 96;
constexpr size_t kContinuousShootSize = 40;
constexpr size_t kDeadPixelSize = 28;
constexpr size_t kShutterSize = 68;
// The largest snapshot reply.
constexpr size_t kSnapReplySize = 2 * 1024 * 1024;

// Shifting instead of copying memory makes the byte order independent of the host: 0x00020A01 is
// appended as 00 02 0A 01.
void AppendBE32(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    out.insert(out.end(), b, b + 4);
}

// A user-only export: the row's command without content.
BOOL Plain(const char *row, LONG u) {
    if (!Enter(u)) return FALSE;
    return ChannelOnly(row, u, 0);
}

// The row with up to two words (and the channel for rows that send it).
BOOL WithWords(const char *row, LONG u, LONG channel, std::initializer_list<uint32_t> words) {
    if (!Enter(u)) return FALSE;
    Call c = For(u, channel);
    // Words keep the order of the list, and wordCount grows with them: {2, 1} gives words[0] = 2,
    // words[1] = 1 and a count of 2. The loop has no limit of its own, so a list longer than the
    // two values used today must first be checked against the size of Call::words.
    for (uint32_t w : words) c.words[c.wordCount++] = w;
    return RunExport(row, c);
}

// The row with bytes the export built.
BOOL WithBytes(const char *row, LONG u, const std::vector<uint8_t> &bytes, void *target = nullptr,
               size_t targetLen = 0, uint32_t *returned = nullptr) {
    // Enter is not called here; the exports do that before they build their bytes. The Call only
    // points into `bytes`, so the vector must live until RunExport returns, which a temporary in
    // the call expression does.
    Call c = For(u);
    // An empty vector may return a non-null data(), so "no content" is passed explicitly as null
    // with length 0. The configuration file downloads depend on this when they pass {}.
    c.caller = bytes.empty() ? nullptr : bytes.data();
    c.callerLen = (uint32_t)bytes.size();
    c.target = target;
    c.targetLen = targetLen;
    if (!RunExport(row, c)) return FALSE;
    // Written only after success, so a failed command leaves the caller's variable as it was.
    if (returned) *returned = c.returned;
    return TRUE;
}

// The whole reply of a row (its content as the command layer received it).
bool WholeReply(const char *row, Call &c) {
    // The reply stays in the Call, where the export reads c.reply or c.returned afterwards.
    // Success is not recorded here; the export does so once its own work, such as writing the
    // file, has succeeded too.
    const Row *r = FindRow(row);
    if (!r) {
        SetSdkLastError(kErrParameter);
        return false;
    }
    return Run(*r, c) == Outcome::Done;
}

// Writes `bytes` to `path`, created or truncated: 34 when it cannot be
// created, 77 (and the file removed) when the write is incomplete.
BOOL WriteWholeFile(const char *path, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(path, "wb");
    if (!f) return ExportFailure(kErrCreateFile);
    // Only a regular file is removed after a failed write (never a device node the caller named).
    struct stat st;
    // The type is taken from the open descriptor, so it describes the file being written even if
    // the path changes meanwhile. It has to be read before fclose, because fileno needs an open
    // stream.
    const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    const size_t written = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), f);
    // fclose flushes what stdio still holds, so a full disk may show up only here. Its result
    // therefore counts as much as the number of bytes fwrite accepted.
    const bool closed = fclose(f) == 0;
    if (written != bytes.size() || !closed) {
        if (regular) unlink(path);
        return ExportFailure(kErrWriteFile);
    }
    return ExportSuccess();
}

// Reads the whole file at `path`: 35 when it cannot be opened, 41 when it
// does not fit in memory (or in a 32-bit length).
bool ReadWholeFile(const char *path, std::vector<uint8_t> *out) {
    FILE *f = fopen(path, "rb");
    if (!f) {
        SetSdkLastError(kErrOpenFile);
        return false;
    }
    bool ok = true;
    try {
        uint8_t chunk[64 * 1024];
        size_t n;
        // Reading 64 KiB at a time until nothing comes needs no file size in advance. An empty
        // file ends the loop at once and counts as success with `out` left empty.
        while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
            // Callers cast the size to 32 bits, so the limit is tested before the chunk is added:
            // 4294967295 bytes still pass, one more does not. Throwing bad_alloc reuses the
            // handler below for error 41.
            if (out->size() + n > UINT32_MAX) throw std::bad_alloc();
            out->insert(out->end(), chunk, chunk + n);
        }
        // fread returns 0 both at the end of the file and on a read error, and only ferror tells
        // them apart. After a failure `out` may hold the part already read, so callers must not
        // use it.
        if (ferror(f)) {
            SetSdkLastError(kErrOpenFile);
            ok = false;
        }
    } catch (const std::bad_alloc &) {
        SetSdkLastError(kErrAlloc);
        ok = false;
    }
    // The handler above does not return, so the file is closed on the memory failure path as well.
    fclose(f);
    return ok;
}

// The JPEG request: the channel, then the picture size and quality as big-endian 16-bit values.
std::vector<uint8_t> JpegRequest(LONG channel, const NET_VIG_JPEGPARA *para) {
    const uint32_t c = (uint32_t)channel;
    // Channel 1 with wPicSize 255 and wPicQuality 2 becomes 00 00 00 01 00 FF 00 02. `para` is
    // read unchecked, so the exports refuse a null one beforehand.
    const uint8_t req[8] = {(uint8_t)(c >> 24),
                            (uint8_t)(c >> 16),
                            (uint8_t)(c >> 8),
                            (uint8_t)c,
                            (uint8_t)(para->wPicSize >> 8),
                            (uint8_t)para->wPicSize,
                            (uint8_t)(para->wPicQuality >> 8),
                            (uint8_t)para->wPicQuality};
    return std::vector<uint8_t>(req, req + sizeof req);
}

// A login record that cannot be read counts as "no push login", which sends NET_VIG_SetConfigFile
// down its plain path instead of failing the call.
bool PushLogin(LONG u) {
    USER_LOGIN_RECORD record{};
    return GetUserCtrl()->GetLoginRecord(u, &record) == 0 && record.summary.pushLogin != 0;
}


// ---- snapshots -----------------------------------------------------------------------------------------------

// Receives a snapshot reply of up to 2 MiB into `buffer` and converts it into
// `api`, whose picture pointers then address `buffer`; false with the last
// error set (41 with `allocLog`, 11 with `dataLog` when the pictures do not
// add up to the reply).
bool ReceiveSnap(const char *row, Call &c, std::vector<uint8_t> &buffer, alarmrec::ApiSnapResult *api,
                 const char *allocLog, const char *dataLog) {
    try {
        // The full 2097152 bytes are reserved before the command runs, since the reply's length is
        // not known yet. The caller owns the buffer and must keep it until the pictures are
        // copied, because `api` points into it.
        buffer.assign(kSnapReplySize, 0);
    } catch (const std::bad_alloc &) {
        SDK_ERROR(allocLog, errno);
        SetSdkLastError(kErrAlloc);
        return false;
    }
    const Row *r = FindRow(row);
    if (!r) {
        SetSdkLastError(kErrParameter);
        return false;
    }
    // The target is set here for both snapshot exports, so they fill in only the request side of
    // the Call: caller bytes in one case, a word in the other.
    c.target = buffer.data();
    c.targetLen = buffer.size();
    if (Run(*r, c) != Outcome::Done) return false;
    // The converter is given the number of bytes received, not the capacity of the buffer, so the
    // zero filling behind the reply is not taken for picture data.
    if (alarmrec::ConvertSnapResult(buffer.data(), c.returned, api, c.returned, true) != 0) {
        SDK_ERROR(dataLog, (int)c.returned);
        SetSdkLastError(kErrPictureData);
        return false;
    }
    return true;
}

// Copies the converted record into the caller's, whose five picture pointers stay as they are.
void CopySnapResult(NET_VIG_SNAP_RESULT *result, const alarmrec::ApiSnapResult &api) {
    uint8_t *const pictures[5] = {result->pPicBuffer1, result->pPicBuffer2, result->pPicBuffer3,
                                  result->pPicBuffer4, result->pPicBuffer5};
    // This also overwrites the five pointers with addresses inside the reply buffer, which is
    // freed when the export returns. That is why they are saved before the copy and put back after
    // it.
    memcpy(result, &api, sizeof(*result));
    result->pPicBuffer1 = pictures[0];
    result->pPicBuffer2 = pictures[1];
    result->pPicBuffer3 = pictures[2];
    result->pPicBuffer4 = pictures[3];
    result->pPicBuffer5 = pictures[4];
}

// Copies a converted picture into the caller's buffer, when both exist.
void CopyPicture(uint8_t *to, const uint8_t *from, uint32_t length) {
    // A null destination is a normal case: a caller that does not want a picture leaves its
    // pointer null and still gets the rest of the result.
    if (to && from && length) memcpy(to, from, length);
}

// ---- remote control ------------------------------------------------------------------------------------------

// The remote-control records of the SDK commands 3205-3223 and those of 6403 on (one table, two steps).
constexpr uint32_t kCtrl6403 = 6403;
int32_t LookupCtrlRows(CFG_PARAM *p, bool upper) {
    const cfg::CtrlRow *row = cfg::FindCtrlRow(p->dwCommand);
    // -2 means "not my command" and lets the chain go on. One table serves two steps: a row whose
    // control is 3205 is accepted with `upper` false and answers -2 with `upper` true, and a row
    // from 6403 on does the reverse.
    if (!row || (row->control >= kCtrl6403) != upper) return -2;
    p->dwCommToDVR = row->devCommand;
    p->struTempBuf.dwBufSize = row->wireSize;
    // Until now this field held the length the caller passed; from here on it is the size of the
    // SDK record. Code that still needs the caller's length has to keep its own copy.
    p->struSdkBuf.dwBufSize = row->apiSize;
    return 0;
}
int32_t LookupCtrlCmd3205(CFG_PARAM *p) { return LookupCtrlRows(p, false); }
int32_t LookupCtrlCmd6403(CFG_PARAM *p) { return LookupCtrlRows(p, true); }
int32_t ConvertCtrlRows(CFG_PARAM *p) {
    return cfg::ConvertCtrlRecord(p->dwCommand, static_cast<uint8_t *>(p->struTempBuf.pBuf), p->struTempBuf.dwBufSize,
                                  static_cast<uint8_t *>(p->struSdkBuf.pBuf), p->struSdkBuf.dwBufSize,
                                  p->dwDirection);
}
// The split at 6403 matters only to the lookups. Both steps convert in the same way, because
// ConvertCtrlRecord is given the command itself.
int32_t ConvertCtrlParam3205(CFG_PARAM *p) { return ConvertCtrlRows(p); }
int32_t ConvertCtrlParam6403(CFG_PARAM *p) { return ConvertCtrlRows(p); }
// ConvertXvrCtrlParam takes the buffers one by one and the device version besides, so this wrapper
// gives it the single-argument form that CtrlStep needs.
int32_t ConvertXvr(CFG_PARAM *p) {
    return cfg::ConvertXvrCtrlParam(p->dwCommand, static_cast<uint8_t *>(p->struTempBuf.pBuf),
                                    p->struTempBuf.dwBufSize, static_cast<uint8_t *>(p->struSdkBuf.pBuf),
                                    p->struSdkBuf.dwBufSize, p->dwDirection, p->dwDevVersion);
}

// One step of the control chain: its lookup and the converter of its records.
struct CtrlStep {
    int32_t (*lookup)(CFG_PARAM *);
    int32_t (*convert)(CFG_PARAM *);
};
// The order is significant: the first lookup that does not answer -2 wins, so a command known to
// two steps goes to the earlier one. Rows from 6403 on are asked last, after the video wall, alarm
// host, matrix and XVR lookups.
constexpr CtrlStep kCtrlChain[] = {
    {LookupCtrlCmd3205, ConvertCtrlParam3205},
    {cfg::LookupVideoWallCtrlCmd, cfg::ConvertVideoWallCtrlParam},
    {cfg::LookupAlarmHostCtrlCmd, cfg::ConvertAlarmHostCtrlParam},
    {cfg::LookupMatrixCtrlCmd, cfg::ConvertMatrixCtrlParam},
    {cfg::LookupXvrCtrlCmd, ConvertXvr},
    {LookupCtrlCmd6403, ConvertCtrlParam6403},
};

// The first lookup that knows the command chooses the step, which sets the
// device command and the record sizes; null with `*error` set when a lookup
// fails or none knows the command.
const CtrlStep *LookupCtrlCmdChain(CFG_PARAM *p, int32_t *error) {
    for (const CtrlStep &s : kCtrlChain) {
        // Clearing the error before each lookup makes sure that what LastError reports after a
        // failure comes from this step and not from an earlier one. If the lookup set nothing, the
        // parameter error is used.
        SetSdkLastError(NET_VIG_NOERROR);
        const int32_t r = s.lookup(p);
        if (r == -2) continue;
        // A failure other than -2 ends the search. The step has recognised the command but cannot
        // serve it, so later steps are not tried.
        if (r != 0) {
            *error = LastError() ? LastError() : kErrParameter;
            return nullptr;
        }
        return &s;
    }
    *error = kErrParameter;
    return nullptr;
}

// The caller's record converted by the converter of the step whose lookup
// claimed the command (each step converts the commands its lookup knows).
int32_t ConvertCtrlParamChain(const CtrlStep &step, CFG_PARAM *p) { return step.convert(p); }

}  // namespace

extern "C" {

// ---- commands without content ----------------------------------------------------------------------------------

BOOL NET_VIG_RebootDVR(LONG lUserID) { return Plain("NET_VIG_RebootDVR", lUserID); }
BOOL NET_VIG_ShutDownDVR(LONG lUserID) { return Plain("NET_VIG_ShutDownDVR", lUserID); }
BOOL NET_VIG_LockPanel(LONG lUserID) { return Plain("NET_VIG_LockPanel", lUserID); }
BOOL NET_VIG_UnLockPanel(LONG lUserID) { return Plain("NET_VIG_UnLockPanel", lUserID); }
BOOL NET_VIG_RestoreConfig(LONG lUserID) { return Plain("NET_VIG_RestoreConfig", lUserID); }
BOOL NET_VIG_SaveConfig(LONG lUserID) { return Plain("NET_VIG_SaveConfig", lUserID); }
BOOL NET_VIG_TestDVRAlive(LONG lUserID) { return Plain("NET_VIG_TestDVRAlive", lUserID); }
BOOL NET_VIG_StartPanelKey(LONG lUserID) { return Plain("NET_VIG_StartPanelKey", lUserID); }
BOOL NET_VIG_StopPanelKey(LONG lUserID) { return Plain("NET_VIG_StopPanelKey", lUserID); }
BOOL NET_VIG_DoorBellControl(LONG lUserID) { return Plain("NET_VIG_DoorBellControl", lUserID); }
BOOL NET_VIG_StopLocDisplayPlay(LONG lUserID) { return Plain("NET_VIG_StopLocDisplayPlay", lUserID); }
BOOL NET_VIG_ShutterCompensation(LONG lUserID) { return Plain("NET_VIG_ShutterCompensation", lUserID); }

// ---- commands of one or two words ------------------------------------------------------------------------------

BOOL NET_VIG_SetAlarmOut(LONG lUserID, LONG lAlarmOutPort, LONG lAlarmOutStatic) {
    // The casts keep the bit pattern of negative values, so -1 is passed on as 0xFFFFFFFF. The
    // port comes first and the state second, and the row sees only this order.
    return WithWords("NET_VIG_SetAlarmOut", lUserID, 0, {(uint32_t)lAlarmOutPort, (uint32_t)lAlarmOutStatic});
}
BOOL NET_VIG_ClickKey(LONG lUserID, LONG lKeyIndex) {
    return WithWords("NET_VIG_ClickKey", lUserID, 0, {(uint32_t)lKeyIndex});
}
BOOL NET_VIG_StartDVRRecord(LONG lUserID, LONG lChannel, LONG lRecordType) {
    return WithWords("NET_VIG_StartDVRRecord", lUserID, lChannel, {(uint32_t)lRecordType});
}
BOOL NET_VIG_StopDVRRecord(LONG lUserID, LONG lChannel) {
    // The empty list does not mean an empty request: the channel is carried by the Call itself and
    // not among the words.
    return WithWords("NET_VIG_StopDVRRecord", lUserID, lChannel, {});
}
BOOL NET_VIG_Preview(LONG lUserID, LONG lChannel) { return WithWords("NET_VIG_Preview", lUserID, lChannel, {}); }
BOOL NET_VIG_PreviewOne(LONG lUserID, LONG lChannel) {
    return WithWords("NET_VIG_PreviewOne", lUserID, lChannel, {});
}
BOOL NET_VIG_ClearHistoricData(LONG lUserID, DWORD dwValue) {
    return WithWords("NET_VIG_ClearHistoricData", lUserID, 0, {dwValue});
}
BOOL NET_VIG_FocusOnePush(LONG lUserID, LONG lChannel) {
    return WithWords("NET_VIG_FocusOnePush", lUserID, lChannel, {});
}
BOOL NET_VIG_ResetLens(LONG lUserID, LONG lChannel) { return WithWords("NET_VIG_ResetLens", lUserID, lChannel, {}); }

// ---- pictures and alarm output states --------------------------------------------------------------------------

BOOL NET_VIG_CaptureJPEGPicture(LONG lUserID, LONG lChannel, NET_VIG_JPEGPARA *lpJpegPara,
                                const char *sPicFileName) {
    // Enter comes before the argument checks here and in the other exports that use it, so its
    // failure decides the result even when an argument is null as well.
    if (!Enter(lUserID)) return FALSE;
    if (!lpJpegPara || !sPicFileName) return ExportFailure(kErrParameter);
    try {
        // The request needs a name of its own because c.caller points into it until WholeReply
        // returns.
        const std::vector<uint8_t> req = JpegRequest(lChannel, lpJpegPara);
        Call c = For(lUserID, lChannel);
        c.caller = req.data();
        c.callerLen = (uint32_t)req.size();
        if (!WholeReply("NET_VIG_CaptureJPEGPicture", c)) return FALSE;
        // The file is opened only after the whole picture has arrived, so a failed command leaves
        // an existing file of that name untouched.
        return WriteWholeFile(sPicFileName, c.reply);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_CaptureJPEGPicture_NEW(LONG lUserID, LONG lChannel, NET_VIG_JPEGPARA *lpJpegPara, char *sJpegPicBuffer,
                                    DWORD dwPicSize, DWORD *lpSizeReturned) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpJpegPara || !sJpegPicBuffer || dwPicSize == 0 || !lpSizeReturned) return ExportFailure(kErrParameter);
    try {
        // The length goes through a local so that *lpSizeReturned changes only when the picture
        // was delivered.
        uint32_t returned = 0;
        // WithBytes builds its Call without a channel. The channel reaches the row only as the
        // first four bytes of JpegRequest, so it must not be dropped from there.
        if (!WithBytes("NET_VIG_CaptureJPEGPicture_NEW", lUserID, JpegRequest(lChannel, lpJpegPara), sJpegPicBuffer,
                       dwPicSize, &returned))
            return FALSE;
        *lpSizeReturned = returned;
        return TRUE;
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_GetAlarmOut(LONG lUserID, BYTE *lpAlarmOutState) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetAlarmOut", lUserID, 0, 0, lpAlarmOutState, kAlarmOutStates);
}

BOOL NET_VIG_GetAlarmOut_V30(LONG lUserID, BYTE *lpAlarmOutState) {
    if (!Enter(lUserID)) return FALSE;
    // The choice of row depends on the device, the size does not: the caller's array must hold 96
    // bytes in both cases.
    const char *row = NewDevice(lUserID) ? "NET_VIG_GetAlarmOut_V30" : "NET_VIG_GetAlarmOut_V30/old";
    return GetRecord(row, lUserID, 0, 0, lpAlarmOutState, kAlarmOutStatesV30);
}

// ---- configuration file --------------------------------------------------------------------------------------

BOOL NET_VIG_GetConfigFile(LONG lUserID, const char *sFileName) {
    if (!Enter(lUserID)) return FALSE;
    if (!sFileName) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    if (!WholeReply("NET_VIG_GetConfigFile", c)) return FALSE;
    return WriteWholeFile(sFileName, c.reply);
}

BOOL NET_VIG_GetConfigFile_V30(LONG lUserID, char *sOutBuffer, DWORD dwOutSize, DWORD *pReturnSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!pReturnSize) return ExportFailure(kErrParameter);
    // Buffer and size must be given together or left out together. A buffer with 4096 fetches the
    // file and null with 0 asks for its length, while null with 4096 or a buffer with 0 is refused
    // below.
    if (sOutBuffer && dwOutSize) {
        uint32_t returned = 0;
        if (!WithBytes("NET_VIG_GetConfigFile_V30", lUserID, {}, sOutBuffer, dwOutSize, &returned)) return FALSE;
        *pReturnSize = returned;
        return TRUE;
    }
    if (sOutBuffer || dwOutSize) return ExportFailure(kErrParameter);
    // The size probe: the file goes into a buffer of the command layer, only its length is stored.
    Call c = For(lUserID);
    if (!WholeReply("NET_VIG_GetConfigFile_V30/size", c)) return FALSE;
    *pReturnSize = c.returned;
    // WholeReply does not record success, so it is done here. The fetching branch above needs no
    // such call, since RunExport has finished the export already.
    return ExportSuccess();
}

BOOL NET_VIG_GetConfigFile_EX(LONG lUserID, char *sOutBuffer, DWORD dwOutSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!sOutBuffer || dwOutSize == 0) return ExportFailure(kErrParameter);
    // This variant has no output for the length, so the number of bytes received is not passed on
    // to the caller.
    return WithBytes("NET_VIG_GetConfigFile_EX", lUserID, {}, sOutBuffer, dwOutSize);
}

BOOL NET_VIG_SetConfigFile(LONG lUserID, const char *sFileName) {
    if (!Enter(lUserID)) return FALSE;
    if (!sFileName) return ExportFailure(kErrParameter);
    std::vector<uint8_t> file;
    // The file is read completely before any configuration is sent, so an unreadable file cannot
    // lead to a partial upload.
    if (!ReadWholeFile(sFileName, &file)) return FALSE;
    // A push login sends the file through a table row with its length in front: a file of 300
    // bytes becomes a request of 304 bytes that starts with 00 00 01 2C. Other logins use the
    // direct call further down, which takes the bytes and their length separately.
    if (PushLogin(lUserID)) {
        try {
            std::vector<uint8_t> req;
            req.reserve(4 + file.size());
            AppendBE32(req, (uint32_t)file.size());
            req.insert(req.end(), file.begin(), file.end());
            return WithBytes("NET_VIG_SetConfigFile/push", lUserID, req);
        } catch (const std::bad_alloc &) {
            return ExportFailure(kErrAlloc);
        }
    }
    if (SendConfigFileWithUser(lUserID, 0x20A01, file.data(), (uint32_t)file.size()) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_SetConfigFile_EX(LONG lUserID, const char *sInBuffer, DWORD dwInSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!sInBuffer || dwInSize == 0) return ExportFailure(kErrParameter);
    // The caller's buffer is handed over directly, without a copy or a length prefix, so it must
    // stay unchanged until the call returns.
    if (SendConfigFileWithUser(lUserID, 0x20A01, sInBuffer, dwInSize) != 0) return FALSE;
    return ExportSuccess();
}

// ---- the device's local display output --------------------------------------------------------------------------

BOOL NET_VIG_PlayBackByNameLocDisplay(LONG lUserID, const char *sFileName) {
    if (!Enter(lUserID)) return FALSE;
    if (!sFileName) return ExportFailure(kErrParameter);
    const uint8_t *name = reinterpret_cast<const uint8_t *>(sFileName);
    try {
        // The name is sent without its terminating zero, so "ch01.mp4" gives 8 bytes. An empty
        // name gives an empty vector, which WithBytes turns into a request without content.
        return WithBytes("NET_VIG_PlayBackByNameLocDisplay", lUserID, std::vector<uint8_t>(name, name + strlen(sFileName)));
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_PlayBackByTimeLocDisplay(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                      const NET_VIG_TIME *lpStopTime) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpStartTime || !lpStopTime) return ExportFailure(kErrParameter);
    const SDK_TIME *start = reinterpret_cast<const SDK_TIME *>(lpStartTime);
    const SDK_TIME *stop = reinterpret_cast<const SDK_TIME *>(lpStopTime);
    // The range is checked before packing, so only a pair of times that CheckTimeRange accepts is
    // turned into a request.
    if (CheckTimeRange(start, stop) != 0) return ExportFailure(kErrParameter);
    // The request is 52 bytes long: 4 for the channel and 6 words of 4 bytes for each of the two
    // times, start first. A year of 2024 is stored as 00 00 07 E8.
    std::vector<uint8_t> req;
    AppendBE32(req, (uint32_t)lChannel);
    for (const NET_VIG_TIME *t : {lpStartTime, lpStopTime})
        for (DWORD v : {t->dwYear, t->dwMonth, t->dwDay, t->dwHour, t->dwMinute, t->dwSecond}) AppendBE32(req, v);
    return WithBytes("NET_VIG_PlayBackByTimeLocDisplay", lUserID, req);
}

BOOL NET_VIG_PlayControlLocDisplay(LONG lUserID, DWORD dwControlCode) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = nullptr;
    // The code itself is not passed on, since ChannelOnly gets 0. It only selects the row, so
    // supporting another code takes a new case here and a row of that name.
    switch (dwControlCode) {
        case 5: row = "NET_VIG_PlayControlLocDisplay/5"; break;
        case 6: row = "NET_VIG_PlayControlLocDisplay/6"; break;
        case 7: row = "NET_VIG_PlayControlLocDisplay/7"; break;
        case 8: row = "NET_VIG_PlayControlLocDisplay/8"; break;
        case 18: row = "NET_VIG_PlayControlLocDisplay/18"; break;
        case 19: row = "NET_VIG_PlayControlLocDisplay/19"; break;
        default: return ExportFailure(kErrParameter);
    }
    return ChannelOnly(row, lUserID, 0);
}

// ---- traffic cameras, lenses, historic data and manual recording -------------------------------------------------

BOOL NET_VIG_ManualSnap(LONG lUserID, const NET_VIG_MANUAL_SNAP_REQUEST *lpRequest, NET_VIG_SNAP_RESULT *lpResult) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpRequest || !lpResult) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    // The request struct is passed as it lies in memory, all 24 bytes, and is not packed
    // big-endian first as the JPEG request is.
    c.caller = lpRequest;
    c.callerLen = sizeof(*lpRequest);
    // Declared in the export and not in ReceiveSnap, because the picture pointers in `api` address
    // this buffer until both copies below are done.
    std::vector<uint8_t> buffer;
    alarmrec::ApiSnapResult api{};
    if (!ReceiveSnap("NET_VIG_ManualSnap", c, buffer, &api, "ManualSnap alloc memory failed[syserr: %d]",
                     "ManualSnap picture data error[%d]"))
        return FALSE;
    // The record up to the two picture pointers, which stay the caller's; the
    // further pictures are not delivered here, so their pointers (which would
    // address the released reply) are cleared.
    uint8_t *picture1 = lpResult->pPicBuffer1;
    uint8_t *picture2 = lpResult->pPicBuffer2;
    memcpy(lpResult, &api, offsetof(NET_VIG_SNAP_RESULT, pPicBuffer1));
    // A caller that reuses its record for NET_VIG_GetHistoricData has to set these three pointers
    // again, since that export copies only into buffers it is given.
    lpResult->pPicBuffer3 = lpResult->pPicBuffer4 = lpResult->pPicBuffer5 = nullptr;
    CopyPicture(picture1, api.block1, api.length1);
    CopyPicture(picture2, api.block2, api.length2);
    return ExportSuccess();
}

BOOL NET_VIG_GetHistoricData(LONG lUserID, DWORD dwValue, NET_VIG_SNAP_RESULT *lpResult) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpResult) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.words[0] = dwValue;
    c.wordCount = 1;
    std::vector<uint8_t> buffer;
    alarmrec::ApiSnapResult api{};
    if (!ReceiveSnap("NET_VIG_GetHistoricData", c, buffer, &api, "GetHistoricData alloc memory failed[syserr: %d]",
                     "GetHistoricData picture data error[%d]"))
        return FALSE;
    // The record, then the pictures into the buffers the caller gave.
    CopySnapResult(lpResult, api);
    CopyPicture(lpResult->pPicBuffer1, api.block1, api.length1);
    CopyPicture(lpResult->pPicBuffer2, api.block2, api.length2);
    // From here the numbers shift by one: the caller's pictures 3, 4 and 5 come from blocks 4, 5
    // and 6. Block 3 is not delivered.
    CopyPicture(lpResult->pPicBuffer3, api.block4, api.length4);
    CopyPicture(lpResult->pPicBuffer4, api.block5, api.length5);
    CopyPicture(lpResult->pPicBuffer5, api.block6, api.length6);
    return ExportSuccess();
}

BOOL NET_VIG_ContinuousShoot(LONG lUserID, LPVOID lpContinuousShoot) {
    if (!Enter(lUserID)) return FALSE;
    // The parameter is untyped, so the constant alone says how much memory the caller must supply:
    // 40 bytes here, 28 for the dead pixel record and 68 for the shutter record.
    return SetRecord("NET_VIG_ContinuousShoot", lUserID, 0, 0, lpContinuousShoot, kContinuousShootSize);
}

BOOL NET_VIG_CorrectDeadPixel(LONG lUserID, LONG lChannel, LPVOID lpDeadPixel) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_CorrectDeadPixel", lUserID, lChannel, 0, lpDeadPixel, kDeadPixelSize);
}

BOOL NET_VIG_GetHistoricDataInfo(LONG lUserID, DWORD dwValue, NET_VIG_HISTORIC_DATA_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInfo) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.words[0] = dwValue;
    c.wordCount = 1;
    // This result carries no pictures, so the row can store it directly in the caller's 24-byte
    // record without the detour through a reply buffer.
    c.target = lpInfo;
    c.targetLen = sizeof(*lpInfo);
    return RunExport("NET_VIG_GetHistoricDataInfo", c);
}

BOOL NET_VPD_SetShutter(LONG lUserID, LONG lChannel, LPVOID lpShutter) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VPD_SetShutter", lUserID, lChannel, 0, lpShutter, kShutterSize);
}

BOOL NET_VPD_SendPicture(LONG lUserID, DWORD dwCount1, const BYTE *pData, DWORD dwCount2, DWORD dwCount3) {
    if (!Enter(lUserID)) return FALSE;
    if (!pData) return ExportFailure(kErrParameter);
    // The data length in 32 bits, as the device computes it.
    const uint32_t length = 2u * dwCount1 * (dwCount2 * dwCount3 + 2u);
    try {
        std::vector<uint8_t> req;
        // The cast widens the sum to size_t, so on a 64-bit build adding the 16 header bytes
        // cannot wrap for a length near the 32-bit limit. In the example the request takes 16 + 56
        // = 72 bytes.
        req.reserve(16 + (size_t)length);
        for (uint32_t v : {dwCount1, dwCount2, dwCount3, length}) AppendBE32(req, v);
        req.insert(req.end(), pData, pData + length);
        return WithBytes("NET_VPD_SendPicture", lUserID, req);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_StartManualRecord(LONG lUserID, NET_VIG_MANUAL_RECORD_START *lpRecord) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_StartManualRecord", lUserID, 0, 0, lpRecord, sizeof(NET_VIG_MANUAL_RECORD_START));
}

BOOL NET_VIG_StopManualRecord(LONG lUserID, NET_VIG_MANUAL_RECORD_STOP *lpRecord) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_StopManualRecord", lUserID, 0, 0, lpRecord, sizeof(NET_VIG_MANUAL_RECORD_STOP));
}

BOOL NET_VIG_CustomConfig(LONG lUserID, DWORD dwCommand, const void *lpInBuffer, DWORD dwInBufferSize,
                          void *lpOutBuffer, DWORD dwOutBufferSize, DWORD *lpBytesReturned) {
    if (!Enter(lUserID)) return FALSE;
    // A null input is refused even when its size is 0. A valid pointer with size 0 is accepted and
    // sends the four command bytes alone.
    if (!lpInBuffer || !lpOutBuffer || !lpBytesReturned || dwOutBufferSize == 0) return ExportFailure(kErrParameter);
    std::vector<uint8_t> req;
    try {
        req.reserve(4 + (size_t)dwInBufferSize);
        // The custom command number is part of the content, in front of the caller's bytes. With
        // 10 input bytes the request is 14 bytes long.
        AppendBE32(req, dwCommand);
        const uint8_t *in = static_cast<const uint8_t *>(lpInBuffer);
        req.insert(req.end(), in, in + dwInBufferSize);
    } catch (const std::bad_alloc &) {
        SDK_ERROR("NET_VIG_CustomConfig alloc memory failed[syserr: %d]", errno);
        return ExportFailure(kErrAlloc);
    }
    // As in the JPEG export, the local keeps *lpBytesReturned unchanged when the command fails.
    uint32_t returned = 0;
    if (!WithBytes("NET_VIG_CustomConfig", lUserID, req, lpOutBuffer, dwOutBufferSize, &returned)) return FALSE;
    *lpBytesReturned = returned;
    return TRUE;
}

// ---- remote control ------------------------------------------------------------------------------------------

BOOL NET_VIG_RemoteControl(LONG lUserID, DWORD dwCommand, LPVOID lpInBuffer, DWORD dwInBufferSize) {
    if (!Enter(lUserID)) return FALSE;
    UserCtrl *users = GetUserCtrl();
    // Zeroing matters because several fields are filled only under conditions: the wire buffer
    // stays null until there is input, and wDevType stays 0 when the login record cannot be read.
    CFG_PARAM p{};
    p.lUserID = lUserID;
    p.dwDevVersion = users->GetDevVersion(lUserID);
    p.dwCommand = dwCommand;
    // Direction 0 is the one used for sending: the converter reads the caller's record and fills
    // the wire buffer.
    p.dwDirection = 0;
    p.struSdkBuf.pBuf = lpInBuffer;
    p.struSdkBuf.dwBufSize = dwInBufferSize;
    p.dwDevInfoByte55 = users->GetDevInfoByte55(lUserID);
    p.dwAbility1 = users->GetDevInfoByte56(lUserID);
    USER_LOGIN_RECORD record{};
    if (users->GetLoginRecord(lUserID, &record) == 0) p.wDevType = (int16_t)record.summary.value62;

    int32_t lookupError = 0;
    // The device facts above are filled in first because the lookups and converters receive
    // nothing but `p`. On success it also holds the device command and both record sizes.
    const CtrlStep *step = LookupCtrlCmdChain(&p, &lookupError);
    if (!step) return ExportFailure(lookupError);
    // The lookup has replaced the caller's length in `p` with the record size, so the check below
    // compares this value with dwInBufferSize. For a record of 40 bytes, 39 are refused and 64 are
    // accepted.
    const uint32_t apiSize = p.struSdkBuf.dwBufSize;
    const uint32_t wireSize = p.struTempBuf.dwBufSize;

    std::vector<uint8_t> wire;
    // Without input nothing is converted and the command goes out without content, whatever record
    // size the lookup gave.
    if (dwInBufferSize > 0) {
        // The record is read from the caller's input: it must hold the whole record.
        if (!lpInBuffer || dwInBufferSize < apiSize) return ExportFailure(kErrParameter);
        try {
            // Zero filling gives bytes the converter does not write a fixed value on the wire.
            wire.assign(wireSize, 0);
        } catch (const std::bad_alloc &) {
            return ExportFailure(kErrAlloc);
        }
        p.struTempBuf.pBuf = wire.empty() ? nullptr : wire.data();
        // Cleared for the same reason as in the lookup chain: an error found after a failed
        // conversion must be the converter's own.
        SetSdkLastError(NET_VIG_NOERROR);
        if (wireSize > 0 && ConvertCtrlParamChain(*step, &p) != 0)
            return ExportFailure(LastError() ? LastError() : kErrParameter);
    }
    SDK_DEBUG("Remote control dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
              (int)dwInBufferSize);
    // The size sent is that of the vector, which is 0 when no input was given and the full wire
    // record otherwise. This is why `wire` is declared outside the block that fills it.
    if (SimpleCommandToDvr(lUserID, p.dwCommToDVR, wire.empty() ? nullptr : wire.data(), (uint32_t)wire.size(),
                           0) != 0)
        return FALSE;
    return ExportSuccess();
}

// ---- constant exports ----------------------------------------------------------------------------------------

LONG NET_VIG_GetBMPByTime(DWORD, DWORD, const NET_VIG_TIME *lpTime, BYTE *lpBuffer) {
    if (!ExportInitialised()) return -1;
    // The arguments are still checked although no picture is ever produced: bad ones give the
    // parameter error, good ones error 23. Both return -1, and lpBuffer is not written.
    if (!lpTime || !lpBuffer || CheckTimeValid(reinterpret_cast<const SDK_TIME *>(lpTime)) != 0) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    SetSdkLastError(kErrUnsupported);
    return -1;
}

// The result is fixed. Neither the arguments nor the initialisation are looked at, and the last
// error keeps its earlier value, so it says nothing about this call.
BOOL NET_VIG_CommandDevice(DWORD, DWORD, DWORD, DWORD) { return FALSE; }

BOOL NET_VIG_SetSimAbilityPath(DWORD) { return TRUE; }

}  // extern "C"
