// Exported playback and download functions: the starts (each fills a start
// record for the playback engine), the stop and the operations on a running
// playback, the control codes, and the one-command lock requests.
#include <stddef.h>
#include <string.h>

#include <new>

#include "Brevant.h"
#include "base/common/SdkHelpers.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/vod/NetVODEngine.h"
#include "module/vod/VodWire.h"

// Turns the exported playback, download and file-lock calls into engine sessions or single device
// commands. A start checks the SDK and user, then its arguments, fills a PlaybackStartParam and
// hands it to StartSession, which pairs the engine's Init with a new handle. Operations and
// control codes then pass that handle to the engine, and a successful stop calls the matching
// Fini. Locks need no session: they send a name or a big-endian copy of the caller's record
// through SimpleCommandToDvr. These assertions guard the pointer casts and fixed byte offsets used
// below, so a changed public structure stops the build.
static_assert(sizeof(NET_VIG_TIME) == sizeof(VodTime), "time records agree");
static_assert(sizeof(NET_VIG_STREAM_INFO) == 72, "stream block is 72 bytes");
static_assert(sizeof(NET_VIG_IPADDR) == 144, "source block is 144 bytes");
static_assert(sizeof(NET_VIG_RECORD_LABEL) == sizeof(VodRecordLabel), "label record is 112 bytes");
static_assert(sizeof(NET_VIG_LOCK_FILE_BY_TIME_COND) == 76, "lock condition is 76 bytes");
static_assert(sizeof(NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND) == 144, "lock-stream condition is 144 bytes");
static_assert(sizeof(NET_VIG_LOCK_FILE_RESULT) == 72, "lock result is 72 bytes");
static_assert(offsetof(NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND, byStreamID) == 56, "stream id at byte 56");
static_assert(offsetof(NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND, dwRes2) == 124, "fields 31 and 32 at byte 124");

namespace {

// The two name limits differ at the edge: a playback name may have at most 99 characters, a lock
// name 100. The code values are shared by the lock exports at the end.
enum : uint32_t {
    kMaxPlayName = 100,   // names are shorter than this for playback
    kMaxLockName = 100,   // lock names are at most this long
    kMaxLocalName = 256,
    kCmdLockByName = 0x30112,
    kCmdUnlockByName = 0x30113,
    kCmdLockByTime = 0x30114,
    kCmdUnlockByTime = 0x30115,
    kCmdLockStreamByTime = 0x30118,
    kCmdUnlockStreamByTime = 0x30119,
    kLockByNameV40Size = 548,
};

CNetVODEngine *Engine() { return GetNetVODEngine(); }

// Sets the success state only for result 0. On failure it leaves the last error alone, so the
// application reads whatever was recorded further down.
BOOL EngineResult(int32_t result) { return result == 0 ? ExportSuccess() : FALSE; }

// The starts call this before they read the times, and test the pointer to an enclosing condition
// record first, so the || chain never forms a member address from null.
bool BadTimeRange(const NET_VIG_TIME *start, const NET_VIG_TIME *stop) {
    return CheckTimeRange(reinterpret_cast<const SDK_TIME *>(start), reinterpret_cast<const SDK_TIME *>(stop)) != 0;
}

// Copies field by field, so the start record holds its own times and not pointers into the
// caller's memory.
VodTime ToVodTime(const NET_VIG_TIME &t) { return {t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond}; }

// Init, create, and Fini when the create fails (keeping its error). Downloads
// then open their local file; a failure stops the session again.
LONG StartSession(PlaybackStartParam &param, const char *localFile) {
    CNetVODEngine *engine = Engine();
    engine->Init();
    int32_t handle = -1;
    if (engine->CreateSession(&param, &handle) != 0) {
        // The error is read before Fini and put back after it, because cleanup may record a result
        // of its own and hide why the create failed.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        engine->Fini();
        SetSdkLastError(error);
        return -1;
    }
    // Only downloads pass a local file; for playback the null pointer skips this step. The session
    // has to exist first, since SaveData works on its handle.
    if (localFile && engine->SaveData(handle, localFile) != 0) {
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        // The session already exists at this point, so it is stopped before Fini, in the same
        // order as the exported stop. The caller gets -1 and has no handle to close.
        engine->StopPlayBack(handle);
        engine->Fini();
        SetSdkLastError(error);
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// A start refused for its arguments.
LONG ParameterError() {
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return -1;
}

// Initialisation is tested before the user control object is asked about the id. Either failure
// returns false without setting an error here, and the starts then return -1.
bool CommonStartChecks(LONG lUserID) {
    if (!ExportInitialised()) return false;
    return GetUserCtrl()->CheckUserIndex(lUserID) == 0;
}

bool PlayNameOk(const char *name) { return name && strlen(name) < kMaxPlayName; }
bool LocalNameOk(const char *name) { return name && strlen(name) <= kMaxLocalName; }

// Bit 1 of the device information byte selects the extended command: 0x06 has it and gives
// VOD_CMD_BYNAME_EX, 0x05 does not and gives VOD_CMD_BYNAME.
uint32_t ByNameCommand(LONG lUserID) {
    return (GetUserCtrl()->GetDevInfoByte56(lUserID) & 0x02) ? VOD_CMD_BYNAME_EX : VOD_CMD_BYNAME;
}

// Expects names already checked by PlayNameOk and LocalNameOk, as it measures and copies them
// without a test of its own. Local may be null only for VOD_PLAY_BY_NAME, where the target is a
// window; any other kind copies it as the file name.
LONG StartByName(LONG lUserID, const char *name, uint32_t command, int32_t kind, HWND window, const char *local) {
    PlaybackStartParam param{};
    param.kind = kind;
    param.command = command;
    param.userId = lUserID;
    // Copies the characters without their terminator, so the record must be zeroed beforehand,
    // which param{} does.
    memcpy(param.selection.fileName, name, strlen(name));
    if (kind == VOD_PLAY_BY_NAME) param.target.window = reinterpret_cast<uintptr_t>(window);
    else memcpy(param.target.localFile, local, strlen(local));
    return StartSession(param, local);
}

void FillTimes(PlaybackStartParam &param, LONG channel, const NET_VIG_TIME &start, const NET_VIG_TIME &stop) {
    param.selection.time.channel = channel;
    param.selection.time.start = ToVodTime(start);
    param.selection.time.stop = ToVodTime(stop);
}

// The start record of a playback or download chosen by channel and time.
PlaybackStartParam TimeParam(int32_t kind, uint32_t command, LONG lUserID, LONG channel, const NET_VIG_TIME &start,
                             const NET_VIG_TIME &stop) {
    // Starting from zeros matters: fields that only some starts use, such as streamByte and extra,
    // stay 0 unless the caller of this helper sets them afterwards.
    PlaybackStartParam param{};
    param.kind = kind;
    param.command = command;
    param.userId = lUserID;
    FillTimes(param, channel, start, stop);
    return param;
}

// ---- lock records ---------------------------------------------------------------------

void PutWords(uint8_t *wire, const void *record, size_t offset, size_t count) {
    const uint8_t *p = static_cast<const uint8_t *>(record) + offset;
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        memcpy(&v, p + 4 * i, 4);
        VodPutBE32(wire + offset + 4 * i, v);
    }
}

// The reverse of PutWords: reads big-endian words from the reply and stores them in host order at
// the same offsets.
void GetWords(void *record, const uint8_t *wire, size_t offset, size_t count) {
    uint8_t *p = static_cast<uint8_t *>(record) + offset;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = VodGetBE32(wire + offset + 4 * i);
        memcpy(p + 4 * i, &v, 4);
    }
}

void ConvertLockFileByTimeCond(uint8_t wire[76], const NET_VIG_LOCK_FILE_BY_TIME_COND &cond) {
    memset(wire, 0, 76);
    VodPutBE32(wire, 76);
    // Fifteen words from byte 4 end at byte 63; bytes 64 to 75 are sent as 0 whatever the caller
    // left there.
    PutWords(wire, &cond, 4, 15);
}

void ConvertLockStreamFileByTimeCond(uint8_t wire[144], const NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND &cond) {
    memset(wire, 0, 144);
    VodPutBE32(wire, 144);
    // Thirteen words from byte 4 end at byte 55, just before the stream identifier.
    PutWords(wire, &cond, 4, 13);
    // The 32-byte identifier is text, not numbers, so it is copied unswapped; PutWords would
    // reverse each group of four characters on a little-endian host.
    memcpy(wire + 56, reinterpret_cast<const uint8_t *>(&cond) + 56, 32);
    PutWords(wire, &cond, 88, 1);
    // Covers bytes 124 to 131. The gap from 92 to 123 and the tail from 132 to 143 are not taken
    // from the caller and stay 0.
    PutWords(wire, &cond, 124, 2);
}

void ConvertLockFileByTimeResult(NET_VIG_LOCK_FILE_RESULT *result, const uint8_t wire[72]) {
    memset(result, 0, sizeof(*result));
    // The size is set from the constant and not from the reply's first word, so the caller gets a
    // valid size even when the reply was short.
    result->dwSize = 72;
    // Twelve words fill bytes 4 to 51; the last 20 bytes of the result stay 0 from the clearing
    // above.
    GetWords(result, wire, 4, 12);
}

BOOL LockByName(LONG lUserID, const char *name, uint32_t command) {
    if (!ExportInitialised()) return FALSE;
    if (!name || strlen(name) > kMaxLockName) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The body is the bare name without its terminator, so "ch01" is sent as 4 bytes and the
    // length alone tells where it ends.
    if (SimpleCommandToDvr(lUserID, command, name, (uint32_t)strlen(name), 0) != 0) return FALSE;
    return ExportSuccess();
}

// Cond is deduced from both the condition and the converter, so a converter for the other record
// type does not compile. The converter writes a fixed 76 or 144 bytes into a buffer of
// sizeof(Cond), which the assertions at the top keep equal.
template <class Cond>
BOOL LockByTime(LONG lUserID, const Cond *cond, NET_VIG_LOCK_FILE_RESULT *result, uint32_t command,
                void (*convert)(uint8_t *, const Cond &)) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    // The caller must fill in dwSize in both records, the result included, before the call. The
    // null tests come first so that the sizes can be read.
    if (!cond || !result || cond->dwSize != sizeof(Cond) || result->dwSize != sizeof(NET_VIG_LOCK_FILE_RESULT))
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t request[sizeof(Cond)];
    convert(request, *cond);
    uint8_t reply[72] = {};
    uint32_t got = 0;
    if (SimpleCommandToDvr(lUserID, command, request, sizeof(request), 0, reply, sizeof(reply), &got) != 0)
        return FALSE;
    // Only the bytes received count; the rest of the reply record stays 0.
    if (got < sizeof(reply)) memset(reply + got, 0, sizeof(reply) - got);
    ConvertLockFileByTimeResult(result, reply);
    return TRUE;
}

}  // namespace

extern "C" {

// ---- starts -----------------------------------------------------------------------------

LONG NET_VIG_PlayBackByName(LONG lUserID, const char *sPlayBackFileName, HWND hWnd) {
    if (!CommonStartChecks(lUserID)) return -1;
    // The name is checked before ByNameCommand and StartByName run, as the latter takes its length
    // without a null test.
    if (!PlayNameOk(sPlayBackFileName)) return ParameterError();
    return StartByName(lUserID, sPlayBackFileName, ByNameCommand(lUserID), VOD_PLAY_BY_NAME, hWnd, nullptr);
}

LONG NET_VIG_PlayBackReverseByName(LONG lUserID, const char *sPlayBackFileName, HWND hWnd) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (!PlayNameOk(sPlayBackFileName)) return ParameterError();
    // Reverse playback uses its own fixed command and does not consult the device information byte
    // as the forward start does.
    return StartByName(lUserID, sPlayBackFileName, VOD_CMD_REVERSE_BYNAME, VOD_PLAY_BY_NAME, hWnd, nullptr);
}

LONG NET_VIG_PlayBackByTime(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                            const NET_VIG_TIME *lpStopTime, HWND hWnd) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (BadTimeRange(lpStartTime, lpStopTime)) return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_PLAY_BY_TIME, VOD_CMD_BYTIME, lUserID,
                                         lChannel, *lpStartTime, *lpStopTime);
    param.target.window = reinterpret_cast<uintptr_t>(hWnd);
    return StartSession(param, nullptr);
}

LONG NET_VIG_PlayBackReverseByTime_V40(LONG lUserID, HWND hWnd, const NET_VIG_PLAYCOND *pPlayCond) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (!pPlayCond || BadTimeRange(&pPlayCond->struStartTime, &pPlayCond->struStopTime)) return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_PLAY_BY_TIME, VOD_CMD_REVERSE_BYTIME, lUserID,
                                         pPlayCond->lChannel, pPlayCond->struStartTime, pPlayCond->struStopTime);
    // Set after TimeParam, which leaves this field at 0; the plain by-time start sends that 0.
    param.selection.time.streamByte = pPlayCond->byStreamType;
    param.target.window = reinterpret_cast<uintptr_t>(hWnd);
    return StartSession(param, nullptr);
}

LONG NET_VIG_PlayBackByTime_V40(LONG lUserID, const NET_VIG_VOD_PARA *pVodPara) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (!pVodPara || BadTimeRange(&pVodPara->struBeginTime, &pVodPara->struEndTime)) return ParameterError();
    const NET_VIG_STREAM_INFO &info = pVodPara->struIDInfo;
    // An empty identifier means the recording is chosen by channel; a non-empty one takes the
    // stream path below, whatever the channel says.
    const bool noIdentifier = info.byID[0] == 0;
    // With no identifier, channel 0xFFFFFFFF, which is -1 as a LONG, would leave nothing to
    // select. Beside an identifier the same value is accepted.
    if (noIdentifier && (LONG)info.dwChannel == -1) return ParameterError();
    PlaybackStartParam param{};
    param.userId = lUserID;
    param.target.window = reinterpret_cast<uintptr_t>(pVodPara->hWnd);
    if (noIdentifier) {
        param.kind = VOD_PLAY_BY_TIME;
        param.command = VOD_CMD_BYTIME;
        FillTimes(param, (LONG)info.dwChannel, pVodPara->struBeginTime, pVodPara->struEndTime);
        // This start puts byDrawFrame in the byte that the other V40 starts fill with
        // byStreamType.
        param.selection.time.streamByte = pVodPara->byDrawFrame;
        return StartSession(param, nullptr);
    }
    // The stream selection holds pointers to its times, so they are copied to the heap and do not
    // depend on the caller's record staying alive. The nothrow form reports exhaustion as null,
    // which keeps an exception from leaving a C interface.
    VodTime *start = new (std::nothrow) VodTime(ToVodTime(pVodPara->struBeginTime));
    VodTime *stop = new (std::nothrow) VodTime(ToVodTime(pVodPara->struEndTime));
    if (!start || !stop) {
        // One allocation may have succeeded while the other failed, so both are released; delete
        // on a null pointer does nothing.
        delete start;
        delete stop;
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    param.kind = VOD_PLAY_BY_TIME_STREAM;
    param.command = VOD_CMD_BYTIME_STREAM;
    // The block is taken over byte for byte in host order, so VodStreamBlock has to follow the
    // layout of NET_VIG_STREAM_INFO.
    memcpy(&param.selection.stream.block, &info, sizeof(VodStreamBlock));
    param.selection.stream.start = start;
    param.selection.stream.stop = stop;
    return StartSession(param, nullptr);  // the engine owns the copies from here on
}

LONG NET_VIG_PlayBackByTime_NEW(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                                const NET_VIG_TIME *lpStopTime, DWORD dwExtra1, DWORD dwExtra2, HWND hWnd) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (BadTimeRange(lpStartTime, lpStopTime)) return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_PLAY_BY_TIME_NEW, VOD_CMD_BYTIME_NEW, lUserID,
                                         lChannel, *lpStartTime, *lpStopTime);
    // The two extra values are passed on unchecked and unchanged; this kind and command are used
    // by no other start here.
    param.selection.time.extra[0] = dwExtra1;
    param.selection.time.extra[1] = dwExtra2;
    param.target.window = reinterpret_cast<uintptr_t>(hWnd);
    return StartSession(param, nullptr);
}

LONG NET_VIG_PlayBackByTime_PCNVR(LONG lUserID, const NET_VIG_PCNVR_PLAYCOND *pCond) {
    if (!CommonStartChecks(lUserID)) return -1;
    // The order counts: null first, then the size, then the times, so no time is read from a
    // record whose layout does not match.
    if (!pCond || pCond->dwSize != sizeof(NET_VIG_PCNVR_PLAYCOND) ||
        BadTimeRange(&pCond->struStartTime, &pCond->struStopTime))
        return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_PLAY_BY_TIME, VOD_CMD_BYTIME_PCNVR, lUserID,
                                         pCond->lChannel, pCond->struStartTime, pCond->struStopTime);
    param.target.window = reinterpret_cast<uintptr_t>(pCond->hWnd);
    // The source address, port and two texts travel beside the time selection, not inside it. Each
    // copy takes the size of the destination field, so the source field must be at least that
    // large.
    memcpy(param.pcnvrIPv4, pCond->struSource.sIpV4, sizeof(param.pcnvrIPv4));
    memcpy(param.pcnvrIPv6, pCond->struSource.byIPv6, sizeof(param.pcnvrIPv6));
    param.pcnvrWord = pCond->wSourcePort;
    memcpy(param.pcnvrText1, pCond->sText1, sizeof(param.pcnvrText1));
    memcpy(param.pcnvrText2, pCond->sText2, sizeof(param.pcnvrText2));
    return StartSession(param, nullptr);
}

LONG NET_VIG_GetFileByName(LONG lUserID, const char *sDVRFileName, const char *sSavedFileName) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (!PlayNameOk(sDVRFileName) || !LocalNameOk(sSavedFileName)) return ParameterError();
    // Passing the local name makes StartSession open the file after the session is created. The
    // window is unused for this kind.
    return StartByName(lUserID, sDVRFileName, ByNameCommand(lUserID), VOD_GET_BY_NAME, nullptr, sSavedFileName);
}

LONG NET_VIG_GetFileByTime(LONG lUserID, LONG lChannel, const NET_VIG_TIME *lpStartTime,
                           const NET_VIG_TIME *lpStopTime, const char *sSavedFileName) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (BadTimeRange(lpStartTime, lpStopTime) || !LocalNameOk(sSavedFileName)) return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_GET_BY_TIME, VOD_CMD_BYTIME, lUserID, lChannel, *lpStartTime, *lpStopTime);
    // The name is needed twice: once in the start record, and again as the argument that tells
    // StartSession to begin saving.
    memcpy(param.target.localFile, sSavedFileName, strlen(sSavedFileName));
    return StartSession(param, sSavedFileName);
}

LONG NET_VIG_GetFileByTime_V40(LONG lUserID, const char *sSavedFileName, const NET_VIG_PLAYCOND *pDownloadCond) {
    if (!CommonStartChecks(lUserID)) return -1;
    if (!pDownloadCond || BadTimeRange(&pDownloadCond->struStartTime, &pDownloadCond->struStopTime) ||
        !LocalNameOk(sSavedFileName))
        return ParameterError();
    PlaybackStartParam param = TimeParam(VOD_GET_BY_TIME, VOD_CMD_BYTIME, lUserID, pDownloadCond->lChannel,
                                         pDownloadCond->struStartTime, pDownloadCond->struStopTime);
    param.selection.time.streamByte = pDownloadCond->byStreamType;
    memcpy(param.target.localFile, sSavedFileName, strlen(sSavedFileName));
    return StartSession(param, sSavedFileName);
}

// ---- stop and operations ------------------------------------------------------------------

BOOL NET_VIG_StopPlayBack(LONG lPlayHandle) {
    if (!ExportInitialised()) return FALSE;
    // Fini gives back the Init of the start, so it must run once for each session. Returning early
    // on an unknown or already stopped handle keeps the count right for the others.
    if (Engine()->StopPlayBack(lPlayHandle) != 0) return FALSE;
    Engine()->Fini();
    return ExportSuccess();
}

BOOL NET_VIG_StopGetFile(LONG lFileHandle) {
    if (!ExportInitialised()) return FALSE;
    // Saving ends while the session still exists. The result is not tested, so the session is
    // stopped even when there was no save to end.
    Engine()->StopSaveData(lFileHandle);
    if (Engine()->StopPlayBack(lFileHandle) != 0) return FALSE;
    Engine()->Fini();
    return TRUE;
}

BOOL NET_VIG_SetPlayDataCallBack(LONG lPlayHandle, NET_VIG_PlayDataCallBackProc fPlayDataCallBack, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    // The older and the V40 setter take the same callback type but reach different engine methods,
    // so they are not interchangeable.
    return EngineResult(Engine()->SetPlayDataCallBack(lPlayHandle, fPlayDataCallBack, pUser));
}

BOOL NET_VIG_SetPlayDataCallBack_V40(LONG lPlayHandle, NET_VIG_PlayDataCallBackProc fPlayDataCallBack,
                                     void *pUser) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->SetPlayDataCallBackV40(lPlayHandle, fPlayDataCallBack, pUser));
}

BOOL NET_VIG_PlayBackSaveData(LONG lPlayHandle, const char *sFileName) {
    if (!ExportInitialised()) return FALSE;
    // This is the same engine call a download makes at its start; here it adds saving to a session
    // that is already running, and a failure leaves that session open.
    return EngineResult(Engine()->SaveData(lPlayHandle, sFileName));
}

BOOL NET_VIG_StopPlayBackSave(LONG lPlayHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->StopSaveData(lPlayHandle));
}

BOOL NET_VIG_GetPlayBackOsdTime(LONG lPlayHandle, NET_VIG_TIME *pOsdTime) {
    if (!ExportInitialised()) return FALSE;
    // The engine writes straight into the caller's record through this cast, which depends on both
    // time structures having the same fields in the same order.
    return EngineResult(Engine()->GetOsdTime(lPlayHandle, reinterpret_cast<VodTime *>(pOsdTime)));
}

BOOL NET_VIG_PlayBackCaptureFile(LONG lPlayHandle, const char *sFileName) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CaptureFile(lPlayHandle, sFileName));
}

BOOL NET_VIG_CapturePlaybackPictureBlock(LONG lPlayHandle, const char *sFileName, DWORD dwValue) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CapturePictureBlock(lPlayHandle, sFileName, dwValue));
}

BOOL NET_VIG_RigisterPlayBackDrawFun(LONG lPlayHandle, NET_VIG_DrawFunProc fDrawFun, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->RigisterDrawFun(lPlayHandle, reinterpret_cast<VodDrawCallBack>(fDrawFun), pUser));
}

BOOL NET_VIG_RefreshPlay(LONG lPlayHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->RefreshPlay(lPlayHandle));
}

LONG NET_VIG_GetPlayBackPlayerIndex(LONG lPlayHandle) {
    if (!ExportInitialised()) return -1;
    int32_t port = -1;
    // The port goes through a separate variable, so -1 is returned for failure and the engine's
    // result code never reaches the caller as a port number.
    if (Engine()->GetPlayerIndex(lPlayHandle, &port) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return port;
}

BOOL NET_VIG_InsertRecordLabel(LONG lPlayHandle, const NET_VIG_RECORD_LABEL *lpRecordLabel,
                               NET_VIG_LABEL_IDENTIFY *lpLableIdentify) {
    if (!ExportInitialised()) return FALSE;
    // The identifier output is optional: without a record the engine gets null in place of the
    // buffer.
    return EngineResult(Engine()->InsertRecordLabel(lPlayHandle, reinterpret_cast<const VodRecordLabel *>(lpRecordLabel),
                                                    lpLableIdentify ? lpLableIdentify->sLabelIdentify : nullptr));
}

int NET_VIG_GetDownloadPos(LONG lFileHandle) {
    if (!ExportInitialised()) return -1;
    uint32_t position = 0;
    if (Engine()->GetPos(lFileHandle, &position) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return (int)position;
}

// Playbacks and downloads are sessions of one engine, so a single position query serves both
// handle types.
int NET_VIG_GetPlayBackPos(LONG lPlayHandle) { return NET_VIG_GetDownloadPos(lPlayHandle); }

// ---- control codes ------------------------------------------------------------------------

BOOL NET_VIG_PlayBackControl_V40(LONG lPlayHandle, DWORD dwControlCode, LPVOID lpInBuffer, DWORD /*dwInLen*/,
                                 LPVOID lpOutBuffer, DWORD * /*lpOutLen*/) {
    if (!ExportInitialised()) return FALSE;
    CNetVODEngine *e = Engine();
    // One input buffer has two readings: a 32-bit value for most codes and a time record for 26,
    // 29 and 30. The control code decides which applies.
    const uint32_t *in = static_cast<const uint32_t *>(lpInBuffer);
    uint32_t *out = static_cast<uint32_t *>(lpOutBuffer);
    const VodTime *time = static_cast<const VodTime *>(lpInBuffer);
    // IsAudioShared answers 0 when sound is shared, so the comparison turns it into a plain bool.
    const bool shared = GetGlobalCtrl()->IsAudioShared() == 0;
    // Guards the codes that dereference the input. It records the parameter error itself, so a
    // case only has to return FALSE.
    auto needInput = [&]() {
        if (in) return true;
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return false;
    };
    int32_t r = -1;
    switch (dwControlCode) {
        // The input is optional for this code: a null buffer starts with value 0 and is not an
        // error.
        case 1: r = e->PlayStart(lPlayHandle, in ? *in : 0, out); break;
        case 2: r = e->PlayStop(lPlayHandle); break;
        case 3: r = e->PlayPause(lPlayHandle); break;
        case 4: r = e->PlayResume(lPlayHandle); break;
        case 5: r = e->PlayFast(lPlayHandle); break;
        case 6: r = e->PlaySlow(lPlayHandle); break;
        case 7: r = e->PlayNormal(lPlayHandle); break;
        case 8: r = e->PlayFrame(lPlayHandle); break;
        // Codes 9 and 10 read the same sharing mode, so sound should be stopped in the mode it was
        // started in; changing the mode in between selects the other pair.
        case 9: r = shared ? e->PlaySoundShare(lPlayHandle) : e->PlaySound(lPlayHandle); break;
        case 10: r = shared ? e->StopSoundShare(lPlayHandle) : e->StopSound(lPlayHandle); break;
        case 11:
            if (!needInput()) return FALSE;
            // Only the low 16 bits are the volume: 0x00018000 is passed as 0x8000.
            r = e->SetVolume(lPlayHandle, (uint16_t)(*in & 0xFFFF));
            break;
        case 12:
            if (!needInput()) return FALSE;
            r = e->SetPos(lPlayHandle, *in);
            break;
        case 13: r = e->GetPos(lPlayHandle, out); break;
        case 14: r = e->GetPlayedTime(lPlayHandle, out); break;
        case 15: r = e->GetPlayedFrames(lPlayHandle, out); break;
        case 16: r = e->GetTotalFrames(lPlayHandle, out); break;
        case 17: r = e->GetTotalTime(lPlayHandle, out); break;
        case 18:
            if (!needInput()) return FALSE;
            r = e->Control18(lPlayHandle, *in, lpOutBuffer);
            break;
        case 20:
            if (!needInput()) return FALSE;
            r = e->ThrowBFrame(lPlayHandle, *in);
            break;
        case 23: r = e->GetTotalSize(lPlayHandle, out); break;
        case 24:
            if (!needInput()) return FALSE;
            r = e->Control24(lPlayHandle, *in);
            break;
        // Reports success without calling the engine, so the handle is not looked at either.
        case 25: return ExportSuccess();
        case 26:
            if (!needInput()) return FALSE;
            r = e->SeekToTime(lPlayHandle, time);
            break;
        case 27: r = e->GetTotalLength(lPlayHandle, out); break;
        // Codes 29 and 30 hand a null time on to the engine, whereas 26 refuses it here.
        case 29: r = e->PlayForward(lPlayHandle, time); break;
        case 30: r = e->PlayReverse(lPlayHandle, time); break;
        // Codes 0, 19, 21, 22 and 28 and those above 30 end here. Returning directly keeps this
        // error from being handled as an engine result.
        default: return ExportFailure(NET_VIG_NOSUPPORT);
    }
    return EngineResult(r);
}

BOOL NET_VIG_PlayBackControl(LONG lPlayHandle, DWORD dwControlCode, DWORD dwInValue, DWORD *lpOutValue) {
    DWORD length = 0;
    // The value is passed by address, so the input is never null on this route and needInput
    // always succeeds; code 1 then gets dwInValue where V40 could fall back to 0.
    return NET_VIG_PlayBackControl_V40(lPlayHandle, dwControlCode, &dwInValue, sizeof(dwInValue), lpOutValue,
                                       &length);
}

// ---- locks ---------------------------------------------------------------------------------

BOOL NET_VIG_LockFileByName(LONG lUserID, const char *sLockFile) {
    return LockByName(lUserID, sLockFile, kCmdLockByName);
}

BOOL NET_VIG_UnlockFileByName(LONG lUserID, const char *sUnlockFile) {
    return LockByName(lUserID, sUnlockFile, kCmdUnlockByName);
}

BOOL NET_VIG_LockFileByNameV40(LONG lUserID, BOOL bLock, const NET_VIG_LOCK_FILE_PARAM *lpLockFilePara) {
    if (!ExportInitialised()) return FALSE;
    if (!lpLockFilePara) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t request[kLockByNameV40Size] = {};
    // The first 32 bytes go out as they are and the duration follows at byte 32 in big-endian
    // order. Bytes 36 to 547 stay 0 but are still sent, as the request has a fixed length.
    memcpy(request, lpLockFilePara, 32);
    VodPutBE32(request + 32, lpLockFilePara->dwLockDuration);
    // Uses the same two command codes as the plain by-name calls; the body differs, being this
    // fixed record and not a bare name.
    if (SimpleCommandToDvr(lUserID, bLock ? kCmdLockByName : kCmdUnlockByName, request, sizeof(request), 0) != 0)
        return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_LockFileByTime(LONG lUserID, const NET_VIG_LOCK_FILE_BY_TIME_COND *lpCond,
                            NET_VIG_LOCK_FILE_RESULT *lpResult) {
    // The lock and unlock exports of a pair differ only in the command code; record checks,
    // conversion and reply handling are the same for both.
    return LockByTime(lUserID, lpCond, lpResult, kCmdLockByTime, &ConvertLockFileByTimeCond);
}

BOOL NET_VIG_UnlockFileByTime(LONG lUserID, const NET_VIG_LOCK_FILE_BY_TIME_COND *lpCond,
                              NET_VIG_LOCK_FILE_RESULT *lpResult) {
    return LockByTime(lUserID, lpCond, lpResult, kCmdUnlockByTime, &ConvertLockFileByTimeCond);
}

BOOL NET_VIG_LockStreamFileByTime(LONG lUserID, const NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND *lpCond,
                                  NET_VIG_LOCK_FILE_RESULT *lpResult) {
    // The 144-byte condition selects the other converter, while the result record is the same 72
    // bytes as for the channel form.
    return LockByTime(lUserID, lpCond, lpResult, kCmdLockStreamByTime, &ConvertLockStreamFileByTimeCond);
}

BOOL NET_VIG_UnlockStreamFileByTime(LONG lUserID, const NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND *lpCond,
                                    NET_VIG_LOCK_FILE_RESULT *lpResult) {
    return LockByTime(lUserID, lpCond, lpResult, kCmdUnlockStreamByTime, &ConvertLockStreamFileByTimeCond);
}

}  // extern "C"
