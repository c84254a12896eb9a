// Exported voice talk: starts, stops and configures talks of the voice-talk
// engine, and asks a device for its voice coding.
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/voice/VoiceTalkEngine.h"

// Turns the exported talk calls into sessions of the one engine that GetVoiceTalkEngine returns.
// The start exports differ only in the arguments they give StartTalk, which fills a start record,
// runs the engine's Init and creates the session. The handle it returns is what the stop, volume,
// send and callback calls use to name the talk. Stopping a talk runs Fini, the counterpart of the
// Init made at its start. The audio-coding query stands apart: it needs a user id but no session.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t), "callback types match");

namespace {

LONG StartTalk(const char *name, LONG lUserID, int32_t localAudio, uint32_t command, uint32_t channel,
               int32_t dataFlag, NET_VIG_VoiceDataCallBack callBack, void *user) {
    SDK_DEBUG("%s", name);
    if (!ExportInitialised()) return -1;
    // The user is checked before Init, so a bad id can return without a matching Fini.
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    VoiceTalkStartParam param;
    memset(&param, 0, sizeof(param));
    param.userId = lUserID;
    param.localAudio = localAudio;
    param.command = command;
    param.channel = channel;
    param.dataFlag = dataFlag;
    param.dataCallBack = reinterpret_cast<void *>(callBack);
    param.userData = user;
    // Zero is a valid socket descriptor on POSIX systems, so the cleared record needs -1 here to
    // say that no socket is given.
    param.pushSocket = -1;
    CVoiceTalkEngine *engine = GetVoiceTalkEngine();
    engine->Init();
    int32_t handle = -1;
    // No handle exists after a failed create, so the caller could never stop this talk; Fini has
    // to be run here instead.
    if (engine->CreateSession(&param, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

}  // namespace

LONG NET_VIG_StartVoiceCom(LONG lUserID, NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser) {
    // This older form names the command CMD_VOICETALK and channel 0, while the V30 forms pass
    // command 0 and a channel of the caller's choice.
    return StartTalk("StartVoiceCom", lUserID, 1, CMD_VOICETALK, 0, 0, fVoiceDataCallBack, pUser);
}

LONG NET_VIG_StartVoiceCom_V30(LONG lUserID, DWORD dwVoiceChan, BOOL bNeedCBNoEncData,
                               NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser) {
    // Callers count channels from 1 and the engine from 0: channel 2 is passed as 1.
    return StartTalk("StartVoiceCom_V30", lUserID, 1, 0, dwVoiceChan - 1, bNeedCBNoEncData, fVoiceDataCallBack,
                     pUser);
}

LONG NET_VIG_StartVoiceCom_MR(LONG lUserID, NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser) {
    // The MR forms pass 0 for localAudio where the plain forms pass 1; the rest of the start is
    // shared.
    return StartTalk("StartVoiceCom_MR", lUserID, 0, CMD_VOICETALK, 0, 0, fVoiceDataCallBack, pUser);
}

LONG NET_VIG_StartVoiceCom_MR_V30(LONG lUserID, DWORD dwVoiceChan, NET_VIG_VoiceDataCallBack fVoiceDataCallBack,
                                  void *pUser) {
    return StartTalk("StartVoiceCom_MR_V30", lUserID, 0, 0, dwVoiceChan - 1, 0, fVoiceDataCallBack, pUser);
}

BOOL NET_VIG_StopVoiceCom(LONG lVoiceComHandle) {
    SDK_DEBUG("StopVoiceCom");
    if (!ExportInitialised()) return FALSE;
    CVoiceTalkEngine *engine = GetVoiceTalkEngine();
    // Fini runs only once the session is destroyed. A handle the engine refuses returns early, so
    // it cannot undo the Init of another talk.
    if (engine->DestroySession(lVoiceComHandle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}

BOOL NET_VIG_SetVoiceComClientVolume(LONG lVoiceComHandle, WORD wVolume) {
    if (!ExportInitialised()) return FALSE;
    if (GetVoiceTalkEngine()->SetClientVolume(lVoiceComHandle, wVolume) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_VoiceComSendData(LONG lVoiceComHandle, char *pSendBuf, DWORD dwBufSize) {
    if (!ExportInitialised()) return FALSE;
    // Data must come in whole blocks of 80 bytes: 160 passes, 100 leaves 20 over and is refused. A
    // size of 0 also passes this test and is left to the engine.
    if (dwBufSize % 80 != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return FALSE;
    }
    if (GetVoiceTalkEngine()->SendData(lVoiceComHandle, pSendBuf, dwBufSize) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_SetVoiceDataCallBack(LONG lVoiceComHandle, BOOL bNeedCBNoEncData,
                                  NET_VIG_VoiceDataCallBack fVoiceDataCallBack, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    SDK_DEBUG("NET_VIG_SetVoiceDataCallBack");
    // The start record is reused just to carry the flag, callback and user pointer; its other
    // fields stay zero and say nothing about the running talk.
    VoiceTalkStartParam param;
    memset(&param, 0, sizeof(param));
    param.dataFlag = bNeedCBNoEncData;
    param.dataCallBack = reinterpret_cast<void *>(fVoiceDataCallBack);
    param.userData = pUser;
    if (GetVoiceTalkEngine()->SetVoiceDataCallBack(lVoiceComHandle, &param) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_GetCurrentAudioCompress(LONG lUserID, BYTE *pCompressType) {
    if (!ExportInitialised()) return FALSE;
    if (!pCompressType) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return FALSE;
    }
    SDK_DEBUG("GetCurrentAudioCompress");
    uint8_t reply[8];
    memset(reply, 0, sizeof(reply));
    uint32_t received = 0;
    // A failed command or an empty reply is not an error to the caller: the coding is reported as
    // 0 and the call succeeds. Otherwise the first reply byte is mapped to the exported coding
    // value.
    if (SimpleCommandToDvr(lUserID, CMD_GET_CURRENT_AUDIO_COMPRESS, nullptr, 0, 0, reply, sizeof(reply), &received) !=
            0 ||
        received < 1) {
        *pCompressType = 0;
        SDK_DEBUG("out GetCurrentAudioCompress fail %d %d", (int)lUserID, 0);
        return ExportSuccess();
    }
    *pCompressType = (BYTE)MapVoiceAudioType(reply[0]);
    SDK_DEBUG("out GetCurrentAudioCompress %d %d", (int)lUserID, (int)*pCompressType);
    return ExportSuccess();
}
