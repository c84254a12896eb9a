/*
 * Turns live-view calls made with an integer handle into calls on the session in that slot. The
 * start methods allocate a slot, or reuse one on a passive restart, and hand back its number; the
 * operations on a running view pass CheckHandle first, then forward to the session or send the
 * device a command. Device-initiated views also enter m_passive, where SharedRecvCallBack matches
 * the stream tag of a datagram to find the view it is for. Starts, stops and the receiving thread
 * share that table through atomics, and a stop clears the entry before it stops the session.
 */
#include "module/preview/NetPreviewEngine.h"

#include <string.h>

#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/preview/ExchangeProxy.h"

namespace {
// Index 0 holds the byte for level 1. The values must stay in ascending order, because
// PreviewVideoByteToLevel searches down from the top and stops at the first one that is not above
// its input.
const uint8_t kLevelBytes[10] = {0, 25, 50, 75, 100, 128, 160, 192, 224, 255};
const uint32_t CMD_GET_VIDEOEFFECT = 0x30007;
const uint32_t CMD_SET_VIDEOEFFECT = 0x30008;
// Set when a sound call does not fit the current mode: the plain calls are refused in shared mode,
// the Share calls outside it.
const int32_t kErrorSoundMode = 42;

// Writes the highest byte first whatever the byte order of the host: 0x00000021 becomes 00 00 00
// 21.
void PutBe32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Here a zero from IsAudioShared selects the shared mode; the four open and close sound calls all
// test it through this function.
bool SoundShared() { return GetGlobalCtrl()->IsAudioShared() == 0; }
}  // namespace

// Levels 1 to 10 index the table, so 5 gives 100. Level 0 gives the same byte as level 1, and
// anything above 10 is clamped to 255 rather than refused.
uint8_t PreviewVideoLevelToByte(uint32_t level) {
    if (level == 0) return 0;
    if (level > 10) return 255;
    return kLevelBytes[level - 1];
}

// Finds the highest level whose byte does not exceed the value, so bytes between two steps round
// down: 130 gives level 6 (128) and 127 gives level 5 (100). The result is at least 1, so level 0
// written by PreviewVideoLevelToByte reads back as 1.
uint32_t PreviewVideoByteToLevel(uint8_t value) {
    uint32_t level = 10;
    while (level > 1 && kLevelBytes[level - 1] > value) --level;
    return level;
}

CNetPreviewEngine::CNetPreviewEngine() {
    // Free entries need handle -1, since 0 is a valid slot number.
    for (int32_t i = 0; i < PREVIEW_MAX_SESSIONS; ++i) m_passive[i] = {-1, 0};
}

CNetPreviewEngine::~CNetPreviewEngine() {}

// Records the order error for -2 but still returns -2, so callers of these operations can see -2
// as well as -1. RealPlayPause, RealPlayRestart and GetChanHandleCard turn it into -1 instead.
int32_t CNetPreviewEngine::PlayerResult(int32_t result) {
    if (result == -2) SetSdkLastError(NET_VIG_ORDER_ERROR);
    return result;
}

// Once the handle pointer is accepted, every failure leaves -1 in it; on success it holds the slot
// number that the other operations take.
int32_t CNetPreviewEngine::PreviewStart(const PreviewStartParam *param, int32_t *handle) {
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (GetUseCount() == 0) {
        WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "[%d]PreviewStart err[%d]", *handle, NET_VIG_ORDER_ERROR);
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        *handle = -1;
        return -1;
    }
    *handle = -1;
    if (!param) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (AllocSession(handle) != 0) {
        *handle = -1;
        return -1;
    }
    int32_t slot = *handle;
    INetPreviewSession *session = GetSessionUnchecked(slot);
    WriteSdkLog(SDK_LOG_INFO, __FILE__, __LINE__, "[%d]PreviewStartchan[%d], AllocSession, UserID[%d]", slot,
                param->channel, param->userId);
    if (session->PreviewStart(slot, param) == 0) {
        // The user is tied to the slot only after the session has started, so a failed start needs
        // no undoing of it.
        SetSlotUser(slot, param->userId);
        return 0;
    }
    WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "[%d]PreviewStart failed, UserID[%d]", slot, param->userId);
    // The session is shut down before its slot is given up; after the destroy call the session
    // pointer must not be used.
    session->Fini();
    DestroySessionByIndex(slot);
    *handle = -1;
    WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "PreviewStart failed return, UserID[%d]", param->userId);
    return -1;
}

// With restart set, *handle is an input naming an existing session; otherwise it is only an
// output. Refusals before the allocation leave *handle unchanged, while a failed allocation or a
// failed session start sets it to -1. A failed restart also destroys the session it was meant to
// reuse.
int32_t CNetPreviewEngine::PassivePreviewStart(const PassivePreviewParam *param, int32_t *handle) {
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (GetUseCount() == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (!param) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (param->restart) {
        if (*handle < 0 || *handle >= PREVIEW_MAX_SESSIONS) {
            SetSdkLastError(NET_VIG_PARAMETER_ERROR);
            return -1;
        }
        if (!GetSessionUnchecked(*handle)) {
            SetSdkLastError(NET_VIG_ORDER_ERROR);
            return -1;
        }
    } else if (AllocSession(handle) != 0) {
        *handle = -1;
        return -1;
    }
    int32_t slot = *handle;
    INetPreviewSession *session = GetSessionUnchecked(slot);

    uint8_t push[GLOBAL_PUSH_PARAM_LEN] = {};
    GetGlobalCtrl()->GetPushModeParam(push);
    int32_t sharing = push[0] == 1 ? 1 : 0;

    CommandDataCallBack sharedRecv = nullptr;
    // Only link mode 1 uses the tag table. When no entry has a tag yet, this start counts as the
    // first of a group and arms m_sharePending.
    if (param->linkMode == 1) {
        bool anyTag = false;
        for (int32_t i = 0; i < PREVIEW_MAX_SESSIONS && !anyTag; ++i)
            anyTag = __atomic_load_n(&m_passive[i].streamTag, __ATOMIC_SEQ_CST) != 0;
        if (!anyTag) __atomic_store_n(&m_sharePending, 1, __ATOMIC_SEQ_CST);
        // The tag is stored before the handle because SharedRecvCallBack reads the handle first:
        // once it sees a newly stored handle, the matching tag is in place.
        __atomic_store_n(&m_passive[slot].streamTag, param->streamTag, __ATOMIC_SEQ_CST);
        __atomic_store_n(&m_passive[slot].handle, slot, __ATOMIC_SEQ_CST);
        // The exchange lets one start claim the pending flag and pass the shared receive function.
        // Suppose tag 7 starts with sharing on and an empty table: it arms the flag, claims it and
        // gets the function. Tag 9 then finds a tag in the table and the flag at 0, so it gets
        // null. With sharing off the flag stays armed for a later start.
        if (sharing && __atomic_exchange_n(&m_sharePending, 0, __ATOMIC_SEQ_CST) != 0)
            sharedRecv = &CNetPreviewEngine::SharedRecvCallBack;
    }

    if (session->Preview3GStart(slot, param, sharedRecv, sharing) == 0) {
        SetSlotUser(slot, param->userId);
        return 0;
    }
    // The entry goes too, so that no datagram reaches a later session of the slot.
    __atomic_store_n(&m_passive[slot].handle, -1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_passive[slot].streamTag, 0u, __ATOMIC_SEQ_CST);
    session->Fini();
    DestroySessionByIndex(slot);
    *handle = -1;
    return -1;
}

int32_t CNetPreviewEngine::PreviewStop(int32_t handle) {
    WriteSdkLog(SDK_LOG_INFO, __FILE__, __LINE__, "[%d]PreviewStop begin", handle);
    if (CheckHandle(handle, nullptr) != 0) return -1;
    // Cleared before the stop so that new datagrams find no match. A receiver that already matched
    // rechecks the handle under the slot mutex and gives up if it reads -1.
    __atomic_store_n(&m_passive[handle].handle, -1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&m_passive[handle].streamTag, 0u, __ATOMIC_SEQ_CST);
    return StopSlot(handle);
}

// Asks the device about the session's channel and converts the four reply bytes to levels 1 to 10.
// A null output pointer is skipped, and on failure no output is written.
int32_t CNetPreviewEngine::GetVideoEffect(int32_t handle, uint32_t *brightness, uint32_t *contrast,
                                          uint32_t *saturation, uint32_t *hue) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    uint8_t body[4];
    PutBe32(body, (uint32_t)session->GetChannel());
    uint8_t reply[4] = {};
    if (SimpleCommandToDvrExact(session->GetUserID(), CMD_GET_VIDEOEFFECT, body, sizeof(body), 0, reply,
                                sizeof(reply)) != 0)
        return -1;
    uint32_t *out[4] = {brightness, contrast, saturation, hue};
    for (int32_t i = 0; i < 4; ++i)
        if (out[i]) *out[i] = PreviewVideoByteToLevel(reply[i]);
    return 0;
}

// The body is the channel in four bytes, highest first, then one byte per setting. Channel 1 with
// levels 5, 6, 7 and 8 gives 00 00 00 01 64 80 A0 C0 in hexadecimal.
int32_t CNetPreviewEngine::SetVideoEffect(int32_t handle, uint32_t brightness, uint32_t contrast,
                                          uint32_t saturation, uint32_t hue) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    uint8_t body[8];
    PutBe32(body, (uint32_t)session->GetChannel());
    body[4] = PreviewVideoLevelToByte(brightness);
    body[5] = PreviewVideoLevelToByte(contrast);
    body[6] = PreviewVideoLevelToByte(saturation);
    body[7] = PreviewVideoLevelToByte(hue);
    return SimpleCommandToDvr(session->GetUserID(), CMD_SET_VIDEOEFFECT, body, sizeof(body), 0);
}

int32_t CNetPreviewEngine::SetRealDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->SetRealDataCallBack(callBack, user);
}

int32_t CNetPreviewEngine::GetUserAndChannel(int32_t handle, int32_t *userId, int32_t *channel) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (userId) *userId = session->GetUserID();
    if (channel) *channel = session->GetChannel();
    return 0;
}

int32_t CNetPreviewEngine::SendPTZCommand(int32_t handle, uint32_t command, const void *body, uint32_t length) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    // The link is tested before the RTSP check, so an RTSP session without a main link reports the
    // order error, not the unsupported one.
    int32_t link = session->GetMainLink();
    if (link == -1) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (session->IsRtsp()) {
        SetSdkLastError(NET_VIG_NOSUPPORT);
        return -1;
    }
    // A null body forces the length to 0, so the send is never told to read bytes from a null
    // pointer.
    COMMAND_SEND_BUF send = {body, body ? length : 0};
    return SendCommandWithoutRecv(link, command, &send);
}

int32_t CNetPreviewEngine::SaveRealData(int32_t handle, const char *fileName, int32_t fileType) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->SaveRealData(fileName, fileType);
}

int32_t CNetPreviewEngine::StopSaveRealData(int32_t handle) {
    if (CheckHandle(handle, nullptr) != 0) return -1;
    QPR_MUTEX_T *lock = GetSlotMutex(handle);
    if (!lock) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // The state may have changed since CheckHandle, so the session is looked up again under the
    // slot mutex. SharedRecvCallBack saves its data under the same mutex, so the recording cannot
    // be stopped in the middle of such a write.
    CQprMutexGuard guard(lock);
    INetPreviewSession *session = GetSessionUnchecked(handle);
    if (GetUseCount() == 0 || !session || IsStopping(handle)) {  // a stopping session is its stop's
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return session->StopSaveRealData();
}

int32_t CNetPreviewEngine::GetRealPlayOsdTime(int32_t handle, PreviewOsdTime *time) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!time) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    uint32_t word = 0;
    int32_t rc = session->GetPlayerSpecialData(&word);
    if (rc == -2) return PlayerResult(rc);
    if (rc != 0) {
        WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "[%d] GetSpecialData failed", handle);
        return -1;
    }
    // The word packs, from the top, 6 bits of year since 2000, 4 of month, 5 of day, 5 of hour, 6
    // of minute and 6 of second. For example, 0x60DEA7AD splits into 24, 3, 15, 10, 30 and 45, and
    // the year becomes 2024. The fields are not range-checked: a zero word gives month 0 and day
    // 0.
    time->year = (int32_t)(word >> 26) + 2000;
    time->month = (int32_t)((word >> 22) & 0xF);
    time->day = (int32_t)((word >> 17) & 0x1F);
    time->hour = (int32_t)((word >> 12) & 0x1F);
    time->minute = (int32_t)((word >> 6) & 0x3F);
    time->second = (int32_t)(word & 0x3F);
    return 0;
}

int32_t CNetPreviewEngine::RealPlayPause(int32_t handle) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    int32_t rc = session->RealPlayPause();
    // The session's -2 is folded into -1 here, so this call does not pass it on as the
    // PlayerResult operations do.
    if (rc == -2) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return rc;
}

int32_t CNetPreviewEngine::RealPlayRestart(int32_t handle, const PreviewDisplayParam *display) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!display) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    int32_t rc = session->RealPlayRestart(display);
    if (rc == -2) {  // a player exists
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return rc;
}

int32_t CNetPreviewEngine::SetPlayerBufNumber(int32_t handle, uint32_t count) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->SetPlayerBufNumber(count);
}

int32_t CNetPreviewEngine::ThrowBFrame(int32_t handle, uint32_t count) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    // Accepts 0, 1 and 2; a count of 3 or more is refused before the session sees it.
    if (count > 2) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return session->ThrowBFrame(count);
}

int32_t CNetPreviewEngine::OpenSound(int32_t handle) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    // The mode is checked before the session is touched, so a refused call leaves its sound state
    // alone.
    if (SoundShared()) {
        SetSdkLastError(kErrorSoundMode);
        return -1;
    }
    return PlayerResult(session->PlaySound());
}

int32_t CNetPreviewEngine::OpenSoundShare(int32_t handle) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!SoundShared()) {
        SetSdkLastError(kErrorSoundMode);
        return -1;
    }
    return PlayerResult(session->PlaySoundShare());
}

int32_t CNetPreviewEngine::CloseSound(int32_t handle) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (SoundShared()) {
        SetSdkLastError(kErrorSoundMode);
        return -1;
    }
    return PlayerResult(session->StopSound());
}

int32_t CNetPreviewEngine::CloseSoundShare(int32_t handle) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!SoundShared()) {
        SetSdkLastError(kErrorSoundMode);
        return -1;
    }
    return PlayerResult(session->StopSoundShare());
}

// Has no mode check, unlike the open and close calls, so the volume can be set in either sound
// mode.
int32_t CNetPreviewEngine::SetVolume(int32_t handle, uint16_t volume) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return PlayerResult(session->SetVolume(volume));
}

int32_t CNetPreviewEngine::GetPlayerIndex(int32_t handle, int32_t *index) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    if (!index) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return PlayerResult(session->GetPlayerPort(index));
}

int32_t CNetPreviewEngine::SetStandardDataCallBack(int32_t handle, PreviewDataCallBack callBack, void *user) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->SetStandardDataCallBack(callBack, user);
}

int32_t CNetPreviewEngine::RigisterDrawFun(int32_t handle, PreviewDrawCallBack callBack, void *user) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return PlayerResult(session->RigisterDrawFun(callBack, user));
}

int32_t CNetPreviewEngine::CapturePicture(int32_t handle, const char *fileName) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->CapturePicture(fileName);
}

int32_t CNetPreviewEngine::CapturePictureBlock(int32_t handle, const char *fileName, intptr_t value) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return session->CapturePictureBlock(fileName, value);
}

int32_t CNetPreviewEngine::ResetParaCard(int32_t handle, const PreviewDisplayParam *display) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return PlayerResult(session->ResetParaCard(display));
}

int32_t CNetPreviewEngine::CapturePictureCard(int32_t handle, const char *fileName) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return PlayerResult(session->CapturePictureCard(fileName));
}

int32_t CNetPreviewEngine::GetChanHandleCard(int32_t handle, intptr_t *value) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    int32_t rc = session->GetChanHandleCard(value);
    // Mapped by hand rather than through PlayerResult, so the caller gets -1 and not -2.
    if (rc == -2) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    return rc;
}

int32_t CNetPreviewEngine::AudioPreviewCard(int32_t handle, int32_t on) {
    INetPreviewSession *session = nullptr;
    if (CheckHandle(handle, &session) != 0) return -1;
    return PlayerResult(session->AudioPreviewCard(on));
}

// Receives the datagrams of all views on a shared link and passes each one to the view whose tag
// it carries. The user argument names the owner of the link, which may differ from the view that
// gets the data. A non-zero status, a short datagram or an unknown tag is ignored with 0.
int32_t CNetPreviewEngine::SharedRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    if (status != 0) return 0;
    // A datagram shorter than its 8-byte prefix carries no stream tag: dropped.
    if (!data || length < 8) return 0;
    const uint8_t *p = static_cast<const uint8_t *>(data);
    // The tag is in bytes 4 to 7, highest byte first: 00 00 00 07 is tag 7.
    uint32_t tag = ((uint32_t)p[4] << 24) | ((uint32_t)p[5] << 16) | ((uint32_t)p[6] << 8) | p[7];
    // This thread receives for the live view that owns the shared link (the
    // user): a stop of that view from inside a callback defers its links.
    CCallbackScope owner(user);
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    for (int32_t i = 0; i < PREVIEW_MAX_SESSIONS; ++i) {
        int32_t h = __atomic_load_n(&engine->m_passive[i].handle, __ATOMIC_SEQ_CST);
        // This match is made without a lock and is only a hint; the handle is read again below
        // once the slot mutex is held.
        if (h == -1 || __atomic_load_n(&engine->m_passive[i].streamTag, __ATOMIC_SEQ_CST) != tag) continue;
        // The view is another one's, which a stop on another thread may free:
        // under its slot mutex it is either still running or gone.
        QPR_MUTEX_T *mutex = GetSlotMutex(h);
        if (!mutex) return 0;
        CQprMutexGuard guard(mutex);
        INetPreviewSession *session = GetSessionUnchecked(h);
        if (!session || __atomic_load_n(&engine->m_passive[i].handle, __ATOMIC_SEQ_CST) != h) return 0;
        // Both calls get the whole datagram, including the 8-byte prefix. The session is not used
        // after Dispatch, and the loop ends, so one datagram reaches at most one view.
        session->SaveRealDataBlock(p, length);
        session->Dispatch(2, static_cast<uint8_t *>(data), length);
        break;
    }
    // The owner stopped from inside: its link is going, and the owner is gone.
    return owner.Stopped() ? -1 : 0;
}

// The two fields are loaded separately, so a start or stop running at the same time can give a
// pair that mixes old and new values. An out-of-range handle reads as a free entry.
PassivePreviewEntry CNetPreviewEngine::GetPassiveEntry(int32_t handle) const {
    if (handle < 0 || handle >= PREVIEW_MAX_SESSIONS) return {-1, 0};
    return {__atomic_load_n(&m_passive[handle].handle, __ATOMIC_SEQ_CST),
            __atomic_load_n(&m_passive[handle].streamTag, __ATOMIC_SEQ_CST)};
}

// The engine is built on the first call and the same object is returned after that;
// SharedRecvCallBack also reaches the table through here, being static.
CNetPreviewEngine *GetNetPreviewEngine() {
    static CNetPreviewEngine engine;
    return &engine;
}

namespace {
// The live-view engine is constructed at library load (its module id is then
// registered with the module registry).
[[maybe_unused]] CNetPreviewEngine *const g_loadEngine = GetNetPreviewEngine();
}  // namespace
