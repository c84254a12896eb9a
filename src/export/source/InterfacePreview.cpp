// Exported live-view functions: start and stop, the operations on a running
// live view (forwarded to the live-view engine), the player-wide display and
// sound functions, the decode-card functions, and the one-command requests of
// live viewing (key frames, zero-channel paging, video levels).
#include <stddef.h>
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/player/HardDecodeCard.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/player/SoftPlayerCaps.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/PreviewTypes.h"

// Callers fill or read these two records through pointers, so their size is part of the exported
// interface. Both hold six 4-byte values, 6 * 4 = 24; an added field or extra padding stops the
// build here instead of shifting the fields under existing callers.
static_assert(sizeof(NET_VIG_OSD_TIME) == 24, "time record is 24 bytes");
static_assert(sizeof(NET_VIG_DISPLAY_PARA) == 24, "display record is 24 bytes");

namespace {

// The caller's link mode word carries two values: the low 31 bits are the link mode and the top
// bit is the stream type. SetLinkModeWord takes them apart.
constexpr uint32_t kLinkModeMask = 0x7FFFFFFFu;
constexpr uint32_t kStreamTypeBit = 31;
// Both limits are taken from the destination fields, so the cut in CopyMulticastText follows when
// a field is resized.
constexpr size_t kMulticastIPv4Len = sizeof(PreviewStartParam::multicastIPv4);
constexpr size_t kMulticastIPv6Len = sizeof(PreviewStartParam::multicastIPv6);
// NET_VIG_RealPlay_Card's value of the unused argument.
constexpr DWORD kCardUnusedArgument = 3;
// NET_VIG_SaveRealData has no file type argument and passes this one on to
// NET_VIG_SaveRealData_V30.
constexpr DWORD kSaveFileTypeDefault = 1;
// Reported by NET_VIG_CloseSound when IsAudioShared() gives 0.
constexpr SdkErrorCode kErrorSoundMode = 42;


// ---- Start ------------------------------------------------------------------

// The multicast text goes to the IPv6 field when it holds ':', else to the
// IPv4 field, each cut to its field (no terminator when the field is full).
void CopyMulticastText(const char *text, PreviewStartParam *param) {
    // No text is not an error: both fields keep the state the caller's value-initialised record
    // gave them.
    if (!text) return;
    if (strchr(text, ':'))
        memcpy(param->multicastIPv6, text, strnlen(text, kMulticastIPv6Len));
    else
        memcpy(param->multicastIPv4, text, strnlen(text, kMulticastIPv4Len));
}

// Splits the word for both the soft and the card start. 0x80000002 gives linkMode 2 and streamType
// 1; 0x00000004 gives linkMode 4 and streamType 0. The mask also keeps linkMode from turning
// negative in the signed field.
void SetLinkModeWord(DWORD word, PreviewStartParam *param) {
    param->linkMode = (int32_t)(word & kLinkModeMask);
    param->streamType = (int32_t)(word >> kStreamTypeBit);
}

// Init of the engine, then its start; a failing start ends with Fini and
// keeps the start's error.
LONG StartLiveView(const PreviewStartParam &param) {
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    // A failed Init returns without Fini, because Fini is the counterpart of an Init that
    // succeeded.
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->PreviewStart(&param, &handle) != 0) {
        // The error is fetched before Fini and written back after it, since the teardown may set
        // an error of its own and the caller has to see why the start failed.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        engine->Fini();
        SetSdkLastError(error);
        return -1;
    }
    // Success returns without Fini: the Init taken above stays held for as long as the live view
    // runs, and NET_VIG_StopRealPlay gives it back.
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Common path of the starts that play in a window. The checks run in a fixed order, SDK state,
// user index, then the client record, so the first one that fails decides the outcome, and each
// ends with -1. The callback may be null, as NET_VIG_RealPlay passes none. zeroChannel is 1 only
// for NET_VIG_ZeroStartPlay.
LONG StartSoftLiveView(LONG lUserID, const NET_VIG_PREVIEW_CLIENT_INFO *info, NET_VIG_REALDATA_CALLBACK callBack,
                       void *user, BOOL blocking, int32_t zeroChannel) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!info || info->lChannel < 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Value-initialised so that what is not assigned below has a defined value, among it cardMode,
    // which only the card start sets, and the multicast field that stays unused.
    PreviewStartParam param{};
    param.userId = lUserID;
    param.channel = info->lChannel;
    param.blocking = blocking;
    SetLinkModeWord(info->dwLinkMode, &param);
    // A soft view uses only the first slot, for its window handle; the card start fills four slots
    // with its display region.
    param.window[0] = (uintptr_t)info->hPlayWnd;
    CopyMulticastText(info->sMultiCastIP, &param);
    param.dataCallBack = callBack;
    param.user = user;
    param.zeroChannel = zeroChannel;
    return StartLiveView(param);
}

// ---- Engine operations ------------------------------------------------------

// The tail of an engine, player or card operation: 0 is success (last error
// 0), anything else failure with the operation's error.
BOOL EngineResult(int32_t result) { return result == 0 ? ExportSuccess() : FALSE; }

CNetPreviewEngine *Engine() { return GetNetPreviewEngine(); }

// ---- One-command requests -----------------------------------------------------

enum LiveCommand : uint32_t {
    // The two key frame commands take the same body, one channel word, so the command number alone
    // tells the device which of them is meant.
    CMD_MAKE_KEY_FRAME = 0x90100,
    CMD_MAKE_KEY_FRAME_SUB = 0x90101,
    CMD_ZERO_MAKE_KEY_FRAME = 0x1110CA,
    CMD_ZERO_TURN_OVER = 0x1110C6,
    // Set and get are separate commands: set sends the channel with four level bytes, get sends
    // the channel alone and receives the four bytes as its reply.
    CMD_SET_VIDEOEFFECT = 0x30008,
    CMD_GET_VIDEOEFFECT = 0x30007,
};

// Writes the most significant byte first by shifting, so the result does not depend on the byte
// order of the host. 0x00000102 becomes 00 00 01 02. The caller provides room for four bytes.
void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// A command whose request is one or two big-endian words and that has no reply.
BOOL SendWords(LONG u, LiveCommand command, uint32_t first) {
    uint8_t body[4];
    PutBE32(body, first);
    // On failure the last error is left as the command set it; only success goes through
    // ExportSuccess.
    if (SimpleCommandToDvr(u, command, body, sizeof(body), 0) != 0) return FALSE;
    return ExportSuccess();
}

// Two-word form: the second word follows the first directly, with no padding, so 1 and 2 become 00
// 00 00 01 00 00 00 02.
BOOL SendWords(LONG u, LiveCommand command, uint32_t first, uint32_t second) {
    uint8_t body[8];
    PutBE32(body, first);
    PutBE32(body + 4, second);
    if (SimpleCommandToDvr(u, command, body, sizeof(body), 0) != 0) return FALSE;
    return ExportSuccess();
}

}  // namespace

extern "C" {

// ---- Start and stop -----------------------------------------------------------

LONG NET_VIG_RealPlay_V30(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo,
                          NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser, BOOL bBlocked) {
    // The closing 0 marks an ordinary channel; NET_VIG_ZeroStartPlay takes the same path with 1.
    return StartSoftLiveView(lUserID, lpClientInfo, fRealDataCallBack, pUser, bBlocked, 0);
}

// Short form without a data callback and with the blocking flag off.
LONG NET_VIG_RealPlay(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo) {
    return NET_VIG_RealPlay_V30(lUserID, lpClientInfo, nullptr, nullptr, 0);
}

// Differs from NET_VIG_RealPlay_V30 only in the zero-channel flag. The handle comes from the same
// engine, which is why NET_VIG_ZeroStopPlay can simply forward to the ordinary stop.
LONG NET_VIG_ZeroStartPlay(LONG lUserID, NET_VIG_PREVIEW_CLIENT_INFO *lpClientInfo,
                           NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser, BOOL bBlocked) {
    return StartSoftLiveView(lUserID, lpClientInfo, fRealDataCallBack, pUser, bBlocked, 1);
}

// Card counterpart of StartSoftLiveView: it runs the same SDK and user checks and ends in the same
// StartLiveView, but describes a card output instead of a window. The unnamed argument is ignored.
LONG NET_VIG_RealPlay_Card_V30(LONG lUserID, NET_VIG_CARD_CLIENT_INFO *lpCardInfo, LONG lDisplayChannel,
                               DWORD /*dwUnused*/, BOOL bBlocked, NET_VIG_REALDATA_CALLBACK fRealDataCallBack,
                               void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    // The sign is tested before the cast, as the comparison with the card's channel count is
    // unsigned. With four card channels, 0 to 3 pass and 4 is refused; with a count of 0 no
    // display channel passes.
    if (!lpCardInfo || lDisplayChannel < 0 || (uint32_t)lDisplayChannel >= CardChannelCount()) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    PreviewStartParam param{};
    param.userId = lUserID;
    param.channel = lpCardInfo->lChannel;
    param.blocking = bBlocked;
    // These two fields set the request apart from a soft view; the soft start leaves both at their
    // initial values.
    param.cardMode = 1;
    param.cardDisplayChannel = lDisplayChannel;
    SetLinkModeWord(lpCardInfo->dwLinkMode, &param);
    // In card mode the window slots carry the four display region values and no window handle.
    for (size_t i = 0; i < 4; ++i) param.window[i] = lpCardInfo->dwDisplayRegion[i];
    for (size_t i = 0; i < 2; ++i) param.cardWords[i] = lpCardInfo->dwCardWord[i];
    CopyMulticastText(lpCardInfo->sMultiCastIP, &param);
    param.dataCallBack = fRealDataCallBack;
    param.user = pUser;
    return StartLiveView(param);
}

LONG NET_VIG_RealPlay_Card(LONG lUserID, NET_VIG_CARD_CLIENT_INFO *lpCardInfo, LONG lDisplayChannel) {
    return NET_VIG_RealPlay_Card_V30(lUserID, lpCardInfo, lDisplayChannel, kCardUnusedArgument, 0, nullptr, nullptr);
}

// Ends a live view and returns the engine Init that its start took. The order matters: the view is
// stopped first, and Fini follows only when that worked.
BOOL NET_VIG_StopRealPlay(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    CNetPreviewEngine *engine = Engine();
    if (engine->PreviewStop(lRealHandle) != 0) {
        // Fetched for the log line only; the last error is not changed here, so the caller still
        // finds the reason the stop failed.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        SDK_ERROR("[%d]NET_VIG_StopRealPlay failed, error[%d]", (int)lRealHandle, (int)error);
        return FALSE;
    }
    // Matches the Init in StartLiveView. A failed stop, for instance with an unknown handle, does
    // not get here, so it cannot release an Init that belongs to another running view.
    engine->Fini();
    return ExportSuccess();
}

BOOL NET_VIG_ZeroStopPlay(LONG lRealHandle) { return NET_VIG_StopRealPlay(lRealHandle); }

LONG NET_VIG_StartRealStream(LONG /*lUserID*/, void * /*lpClientInfo*/, void * /*fStreamCallBack*/,
                             void * /*pUser*/) {
    ExportInitialised();
    return -1;
}

// ---- Operations on a running live view ------------------------------------------

BOOL NET_VIG_SetRealDataCallBack(LONG lRealHandle, NET_VIG_REALDATA_CALLBACK fRealDataCallBack, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    // The pattern of most functions in this group: the SDK check, then the engine call with the
    // handle passed through unchecked by this layer, then EngineResult, which turns 0 into success
    // and leaves the engine's error in place otherwise.
    return EngineResult(Engine()->SetRealDataCallBack(lRealHandle, fRealDataCallBack, pUser));
}

BOOL NET_VIG_SetStandardDataCallBack(LONG lRealHandle, NET_VIG_REALDATA_CALLBACK fStdDataCallBack, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->SetStandardDataCallBack(lRealHandle, fStdDataCallBack, pUser));
}

BOOL NET_VIG_SaveRealData_V30(LONG lRealHandle, DWORD dwFileType, const char *sFileName) {
    if (!ExportInitialised()) return FALSE;
    // The engine takes the file name before the type, the reverse of the exported order.
    return EngineResult(Engine()->SaveRealData(lRealHandle, sFileName, (int32_t)dwFileType));
}

BOOL NET_VIG_SaveRealData(LONG lRealHandle, const char *sFileName) {
    return NET_VIG_SaveRealData_V30(lRealHandle, kSaveFileTypeDefault, sFileName);
}

BOOL NET_VIG_StopSaveRealData(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->StopSaveRealData(lRealHandle));
}

BOOL NET_VIG_GetRealPlayOsdTime(LONG lRealHandle, NET_VIG_OSD_TIME *lpOsdTime) {
    if (!ExportInitialised()) return FALSE;
    // A null record is still passed to the engine, so the result and the error are the engine's
    // own and not one made up here.
    if (!lpOsdTime) return EngineResult(Engine()->GetRealPlayOsdTime(lRealHandle, nullptr));
    // The engine fills a local record, and the caller's is written only after success, so a failed
    // call leaves it unchanged.
    PreviewOsdTime time{};
    if (Engine()->GetRealPlayOsdTime(lRealHandle, &time) != 0) return FALSE;
    lpOsdTime->dwYear = (DWORD)time.year;
    lpOsdTime->dwMonth = (DWORD)time.month;
    lpOsdTime->dwDay = (DWORD)time.day;
    lpOsdTime->dwHour = (DWORD)time.hour;
    lpOsdTime->dwMinute = (DWORD)time.minute;
    lpOsdTime->dwSecond = (DWORD)time.second;
    return ExportSuccess();
}

BOOL NET_VIG_RealPlayPause(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->RealPlayPause(lRealHandle));
}

BOOL NET_VIG_RealPlayRestart(LONG lRealHandle, HWND hPlayWnd) {
    if (!ExportInitialised()) return FALSE;
    // Only the first slot is used, for the window; the same record type carries six values in
    // NET_VIG_ResetPara_Card.
    PreviewDisplayParam display{};
    display.display[0] = (uintptr_t)hPlayWnd;
    return EngineResult(Engine()->RealPlayRestart(lRealHandle, &display));
}

BOOL NET_VIG_RigisterDrawFun(LONG lRealHandle, NET_VIG_DrawFunProc fDrawFun, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    // The cast only changes the pointer's type. The engine calls the function through
    // PreviewDrawCallBack, so that type and NET_VIG_DrawFunProc must keep matching parameters and
    // calling convention; the compiler no longer checks it.
    return EngineResult(
        Engine()->RigisterDrawFun(lRealHandle, reinterpret_cast<PreviewDrawCallBack>(fDrawFun), pUser));
}

BOOL NET_VIG_SetPlayerBufNumber(LONG lRealHandle, DWORD dwBufNum) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->SetPlayerBufNumber(lRealHandle, dwBufNum));
}

BOOL NET_VIG_ThrowBFrame(LONG lRealHandle, DWORD dwNum) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->ThrowBFrame(lRealHandle, dwNum));
}

BOOL NET_VIG_OpenSound(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->OpenSound(lRealHandle));
}

BOOL NET_VIG_OpenSoundShare(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->OpenSoundShare(lRealHandle));
}

BOOL NET_VIG_CloseSoundShare(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CloseSoundShare(lRealHandle));
}

BOOL NET_VIG_Volume(LONG lRealHandle, WORD wVolume) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->SetVolume(lRealHandle, wVolume));
}

BOOL NET_VIG_CapturePicture(LONG lRealHandle, const char *sPicFileName) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CapturePicture(lRealHandle, sPicFileName));
}

BOOL NET_VIG_CapturePictureBlock(LONG lRealHandle, const char *sPicFileName, DWORD dwValue) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CapturePictureBlock(lRealHandle, sPicFileName, (intptr_t)dwValue));
}

// Returns a number and not a BOOL, so failure is -1 and success clears the last error itself
// instead of going through EngineResult.
LONG NET_VIG_GetRealPlayerIndex(LONG lRealHandle) {
    if (!ExportInitialised()) return -1;
    int32_t index = -1;
    if (Engine()->GetPlayerIndex(lRealHandle, &index) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return index;
}

// Addresses a running view by its handle and goes to the engine. NET_VIG_SetVideoEffect is the
// other route: it takes a user and a channel and sends the levels to the device.
BOOL NET_VIG_ClientSetVideoEffect(LONG lRealHandle, DWORD dwBrightValue, DWORD dwContrastValue,
                                  DWORD dwSaturationValue, DWORD dwHueValue) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(
        Engine()->SetVideoEffect(lRealHandle, dwBrightValue, dwContrastValue, dwSaturationValue, dwHueValue));
}

BOOL NET_VIG_ClientGetVideoEffect(LONG lRealHandle, DWORD *pBrightValue, DWORD *pContrastValue,
                                  DWORD *pSaturationValue, DWORD *pHueValue) {
    // All four pointers are required here, while NET_VIG_GetVideoEffect skips null ones. The test
    // comes before the SDK check, so a null pointer reports a parameter error even when the SDK is
    // not initialised.
    if (!pBrightValue || !pContrastValue || !pSaturationValue || !pHueValue)
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    if (!ExportInitialised()) return FALSE;
    return EngineResult(
        Engine()->GetVideoEffect(lRealHandle, pBrightValue, pContrastValue, pSaturationValue, pHueValue));
}

BOOL NET_VIG_ResetPara_Card(LONG lRealHandle, NET_VIG_DISPLAY_PARA *lpDisplayPara) {
    if (!ExportInitialised()) return FALSE;
    // The record is handed on to the card player: without one there is none.
    if (!lpDisplayPara) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The six caller values are copied slot by slot because the engine's record has its own
    // element type; a plain memory copy would rely on both having the same width.
    PreviewDisplayParam display{};
    for (size_t i = 0; i < 6; ++i) display.display[i] = lpDisplayPara->dwDisplay[i];
    return EngineResult(Engine()->ResetParaCard(lRealHandle, &display));
}

// Ends in the same engine call as NET_VIG_OpenSound, as NET_VIG_SetVolume_Card does with
// NET_VIG_Volume, so a change to either engine operation affects both exported names.
BOOL NET_VIG_OpenSound_Card(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->OpenSound(lRealHandle));
}

// Closes the sound of one view by its handle, unlike NET_VIG_CloseSound, which takes no handle and
// stops the soft player's sound.
BOOL NET_VIG_CloseSound_Card(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CloseSound(lRealHandle));
}

BOOL NET_VIG_SetVolume_Card(LONG lRealHandle, WORD wVolume) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->SetVolume(lRealHandle, wVolume));
}

BOOL NET_VIG_AudioPreview_Card(LONG lRealHandle, BOOL bEnable) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->AudioPreviewCard(lRealHandle, bEnable));
}

BOOL NET_VIG_CapturePicture_Card(LONG lRealHandle, const char *sPicFileName) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(Engine()->CapturePictureCard(lRealHandle, sPicFileName));
}

// Failure is 0 here, not -1 as in the other functions that return a LONG.
LONG NET_VIG_GetChanHandle_Card(LONG lRealHandle) {
    if (!ExportInitialised()) return 0;
    intptr_t value = 0;
    if (Engine()->GetChanHandleCard(lRealHandle, &value) != 0) return 0;
    SetSdkLastError(NET_VIG_NOERROR);
    return (LONG)value;
}

// ---- Without a live view ----------------------------------------------------------

BOOL NET_VIG_CloseSound(void) {
    if (!ExportInitialised()) return FALSE;
    // When IsAudioShared() gives 0 the call ends here with error 42 and the soft player is not
    // touched.
    if (GetGlobalCtrl()->IsAudioShared() == 0) return ExportFailure(kErrorSoundMode);
    return EngineResult(SoftPlayerStopSound());
}

BOOL NET_VIG_InitDevice_Card(LONG *pDeviceTotalChan) {
    if (!ExportInitialised()) return FALSE;
    // Counting into a local lets the caller pass null for the total: the device is initialised
    // either way, and the caller's variable is written only on success.
    uint32_t count = 0;
    if (CardInitDecDevice(&count) != 0) return FALSE;
    if (pDeviceTotalChan) *pDeviceTotalChan = (LONG)count;
    // The card call has already succeeded, so the constant 0 just takes the success path, which
    // sets the last error to 0.
    return EngineResult(0);
}

BOOL NET_VIG_ReleaseDevice_Card(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardReleaseDecDevice());
}

BOOL NET_VIG_InitDDraw_Card(HWND hParent, DWORD colorKey) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardInitDirectDraw((uintptr_t)hParent, colorKey));
}

BOOL NET_VIG_ReleaseDDraw_Card(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardReleaseDirectDraw());
}

BOOL NET_VIG_RefreshSurface_Card(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardRefreshSurface());
}

BOOL NET_VIG_ClearSurface_Card(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardClearSurface());
}

BOOL NET_VIG_RestoreSurface_Card(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardRestoreSurface());
}

// The card gets the window first and the message id second.
BOOL NET_VIG_SetDspErrMsg_Card(DWORD nMessage, HWND hWnd) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardSetDspErrMsg((uintptr_t)hWnd, nMessage));
}

BOOL NET_VIG_ResetDSP_Card(LONG lChannelIndex) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardResetDsp(lChannelIndex));
}

BOOL NET_VIG_GetSerialNum_Card(LONG lChannelIndex, BYTE *pSerialNo) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(CardGetSerialNum(lChannelIndex, pSerialNo));
}

// Has no ExportInitialised check; the reference count of the card library takes its place. With no
// reference held the answer is -1 and the library is not asked.
LONG NET_VIG_GetCardLastError_Card(void) {
    // The card library's last result; the calling thread's error stays.
    if (GetHardPlayerLibRefCount() == 0) return -1;
    return CardLastResult();
}

BOOL NET_VIG_InitDDrawDevice(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(SoftPlayerInitDDrawDevice());
}

BOOL NET_VIG_ReleaseDDrawDevice(void) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(SoftPlayerReleaseDDrawDevice());
}

// A count of 0 is a valid answer, so failure is told apart by -1, and success clears the last
// error.
LONG NET_VIG_GetDDrawDeviceTotalNums(void) {
    if (!ExportInitialised()) return -1;
    int32_t count = -1;
    if (SoftPlayerGetDDrawDeviceTotalNums(&count) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return count;
}

// The first argument is a play port handed to the soft player, not a live-view handle, and the
// engine is not involved.
BOOL NET_VIG_SetDDrawDevice(LONG lPlayPort, DWORD nDeviceNum) {
    if (!ExportInitialised()) return FALSE;
    return EngineResult(SoftPlayerSetDDrawDevice(lPlayPort, (int32_t)nDeviceNum));
}

// ---- One-command requests -----------------------------------------------------------

BOOL NET_VIG_MakeKeyFrame(LONG lUserID, LONG lChannel) {
    if (!ExportInitialised()) return FALSE;
    return SendWords(lUserID, CMD_MAKE_KEY_FRAME, (uint32_t)lChannel);
}

BOOL NET_VIG_MakeKeyFrameSub(LONG lUserID, LONG lChannel) {
    if (!ExportInitialised()) return FALSE;
    return SendWords(lUserID, CMD_MAKE_KEY_FRAME_SUB, (uint32_t)lChannel);
}

// Same one-word request as the key frame functions above, but with its own command number and a
// zero-channel number in the body.
BOOL NET_VIG_ZeroMakeKeyFrame(LONG lUserID, LONG lZeroChannel) {
    if (!ExportInitialised()) return FALSE;
    return SendWords(lUserID, CMD_ZERO_MAKE_KEY_FRAME, (uint32_t)lZeroChannel);
}

BOOL NET_VIG_ZeroTurnOver(LONG lUserID, LONG lZeroChannel, DWORD dwPage) {
    if (!ExportInitialised()) return FALSE;
    // The channel goes first and the page second: channel 1, page 3 is sent as 00 00 00 01 00 00
    // 00 03.
    return SendWords(lUserID, CMD_ZERO_TURN_OVER, (uint32_t)lZeroChannel, dwPage);
}

BOOL NET_VIG_SetVideoEffect(LONG lUserID, LONG lChannel, DWORD dwBrightValue, DWORD dwContrastValue,
                            DWORD dwSaturationValue, DWORD dwHueValue) {
    if (!ExportInitialised()) return FALSE;
    // Built by hand because SendWords writes whole words only, while here the channel word is
    // followed by one byte per level: brightness, contrast, saturation, hue.
    // NET_VIG_GetVideoEffect reads its reply in the same order, so the two must change together.
    uint8_t body[8];
    PutBE32(body, (uint32_t)lChannel);
    // The caller's levels and the bytes sent use different scales; PreviewVideoLevelToByte
    // converts here and PreviewVideoByteToLevel converts back in the get function.
    body[4] = PreviewVideoLevelToByte(dwBrightValue);
    body[5] = PreviewVideoLevelToByte(dwContrastValue);
    body[6] = PreviewVideoLevelToByte(dwSaturationValue);
    body[7] = PreviewVideoLevelToByte(dwHueValue);
    if (SimpleCommandToDvr(lUserID, CMD_SET_VIDEOEFFECT, body, sizeof(body), 0) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_GetVideoEffect(LONG lUserID, LONG lChannel, DWORD *pBrightValue, DWORD *pContrastValue,
                            DWORD *pSaturationValue, DWORD *pHueValue) {
    if (!ExportInitialised()) return FALSE;
    uint8_t body[4];
    PutBE32(body, (uint32_t)lChannel);
    uint8_t reply[4] = {0};
    // The call is given the reply's size of four bytes, one per level. When it fails the function
    // returns before the loop, so none of the caller's variables is written.
    if (SimpleCommandToDvrExact(lUserID, CMD_GET_VIDEOEFFECT, body, sizeof(body), 0, reply, sizeof(reply)) != 0)
        return FALSE;
    // The order of the pointers ties each reply byte to its level: reply[0] is brightness and
    // reply[3] is hue.
    DWORD *levels[4] = {pBrightValue, pContrastValue, pSaturationValue, pHueValue};
    // A null pointer means the caller does not want that level; it is skipped and the others are
    // still delivered.
    for (size_t i = 0; i < 4; ++i)
        if (levels[i]) *levels[i] = PreviewVideoByteToLevel(reply[i]);
    return ExportSuccess();
}

}  // extern "C"
