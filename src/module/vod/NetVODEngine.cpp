/*
 * Maps playback calls on a handle to the session behind it. The two starts check the output
 * pointer, the use count and the parameters, in that order, and then let the module base pick a
 * slot and run the session's start there. Later operations take a hold on the playback, forward to
 * the session and drop the hold on return. Refusals made here set error 12 or 17; session results
 * are passed on, and where an operation needs a player, -2 also sets error 12.
 */
#include "module/vod/NetVODEngine.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

enum : SdkErrorCode { kErrOrder = 12, kErrParameter = 17 };

// -2 from a session operation: it needs a player and none exists (error 12).
int32_t PlayerResult(int32_t result) {
    if (result == -2) SetSdkLastError(kErrOrder);
    return result;
}

// Only a by-time stream start owns heap copies of its two times; for other kinds the selection
// holds something else and must not be read as a stream. The parameter block itself stays the
// caller's.
void FreeTimeCopies(const PlaybackStartParam *param) {
    if (!param || param->kind != VOD_PLAY_BY_TIME_STREAM) return;
    delete param->selection.stream.start;
    delete param->selection.stream.stop;
}

}  // namespace

// The handle's playback, held for the operation: a stop on another thread
// waits until the operation is done before it closes the link and the player,
// and the playback is not released under it.
#define VOD_WITH_SESSION(handle)                            \
    CVodHold hold;                                          \
    if (HoldPlayback((handle), &hold) != 0) return -1;      \
    CVodPlayback *session = hold.Get()

// CheckHandle alone is not enough: a stop can begin right after it, and then Take refuses. When
// CheckHandle refuses, no error is added here.
int32_t CNetVODEngine::HoldPlayback(int32_t handle, CVodHold *hold) const {
    if (CheckHandle(handle, nullptr) != 0) return -1;
    if (!hold->Take(handle)) {  // stopping, or not started yet
        SetSdkLastError(kErrOrder);
        return -1;
    }
    return 0;
}

// Takes over the time copies inside the parameters whatever the result, so a caller must not free
// or reuse them after a failure. Each early return therefore frees them, except the one for null
// parameters, which have none.
int32_t CNetVODEngine::CreateSession(const PlaybackStartParam *param, int32_t *handle) {
    if (!handle) {
        FreeTimeCopies(param);
        SetSdkLastError(kErrParameter);
        return -1;
    }
    *handle = -1;
    if (GetUseCount() == 0) {
        FreeTimeCopies(param);
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // Tells who owns the copies once the module's create returns. If it failed before running the
    // start, for instance for want of a slot, the flag is still false and they are freed here. If
    // the start ran and failed, the session has already taken them, and freeing them again would
    // be a double delete.
    bool taken = false;
    const int32_t result = Module::CreateSession(handle, [&](CNetVODSession *session, int32_t slot) {
        taken = true;  // the session frees the copies from here on
        return session->VODStart(slot, param);
    });
    if (!taken) FreeTimeCopies(param);
    return result;
}

// Makes the same checks in the same order as CreateSession, but frees nothing on a refusal, as no
// time copies are handed over here.
int32_t CNetVODEngine::PassivePlayBackStart(const PassivePlayBackParam *param, int32_t *handle) {
    if (!handle) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    *handle = -1;
    if (GetUseCount() == 0) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!param) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    return Module::CreateSession(
        handle, [&](CNetVODSession *session, int32_t slot) { return session->PassiveStart(slot, param); });
}

// Takes no hold, unlike the operations below: a stop is what waits for holds to be dropped.
int32_t CNetVODEngine::StopPlayBack(int32_t handle) { return DestroySession(handle); }

// The pattern of the calls below: the macro declares `hold` and `session` and returns -1 from the
// method itself when the playback cannot be held. It must stand first in the body, and the hold
// lasts until the method returns.
int32_t CNetVODEngine::PlayStart(int32_t handle, uint32_t offset, uint32_t *totalSize) {
    VOD_WITH_SESSION(handle);
    return session->PlayStart(offset, totalSize);
}
int32_t CNetVODEngine::PlayStop(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return session->PlayStop();
}
int32_t CNetVODEngine::PlayPause(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return session->PlayPause();
}
int32_t CNetVODEngine::PlayResume(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return session->PlayResume();
}
// The speed and frame steps need a player, so their results go through PlayerResult; pause and
// resume above are returned as they come.
int32_t CNetVODEngine::PlayFast(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->PlayFast());
}
int32_t CNetVODEngine::PlaySlow(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->PlaySlow());
}
int32_t CNetVODEngine::PlayNormal(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->PlayNormal());
}
int32_t CNetVODEngine::PlayFrame(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->PlayFrame());
}
// This and the next three calls share the session's Sound and differ in its number: 0 and 1 start
// the sound, 2 and 3 stop it, with the odd numbers for the shared form. A changed number would
// swap the operations without a compile error.
int32_t CNetVODEngine::PlaySound(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->Sound(0));
}
int32_t CNetVODEngine::PlaySoundShare(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->Sound(1));
}
int32_t CNetVODEngine::StopSound(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->Sound(2));
}
int32_t CNetVODEngine::StopSoundShare(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->Sound(3));
}
int32_t CNetVODEngine::SetVolume(int32_t handle, uint16_t volume) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->SetVolume(volume));
}
int32_t CNetVODEngine::SetPos(int32_t handle, uint32_t percent) {
    VOD_WITH_SESSION(handle);
    return session->SetPos(percent);
}
int32_t CNetVODEngine::GetPos(int32_t handle, uint32_t *position) {
    VOD_WITH_SESSION(handle);
    return session->GetPos(position);
}
int32_t CNetVODEngine::GetPlayedTime(int32_t handle, uint32_t *time) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->GetPlayedTime(time));
}
int32_t CNetVODEngine::GetPlayedFrames(int32_t handle, uint32_t *frames) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->GetPlayedFrames(frames));
}
int32_t CNetVODEngine::GetTotalFrames(int32_t handle, uint32_t *frames) {
    VOD_WITH_SESSION(handle);
    return session->GetTotalFrames(frames);
}
int32_t CNetVODEngine::GetTotalTime(int32_t handle, uint32_t *time) {
    VOD_WITH_SESSION(handle);
    return session->GetTotalTime(time);
}
// The value and the pointer are accepted but not used.
int32_t CNetVODEngine::Control18(int32_t handle, uint32_t, void *) {
    VOD_WITH_SESSION(handle);
    return session->Control18();
}
int32_t CNetVODEngine::ThrowBFrame(int32_t handle, uint32_t count) {
    VOD_WITH_SESSION(handle);
    return session->ThrowBFrame(count);
}
int32_t CNetVODEngine::GetTotalSize(int32_t handle, uint32_t *size) {
    VOD_WITH_SESSION(handle);
    return session->GetTotalSize(size);
}
int32_t CNetVODEngine::Control24(int32_t handle, uint32_t value) {
    VOD_WITH_SESSION(handle);
    return session->Control24(value);
}
int32_t CNetVODEngine::SeekToTime(int32_t handle, const VodTime *time) {
    VOD_WITH_SESSION(handle);
    return session->SeekToTime(time);
}
int32_t CNetVODEngine::GetTotalLength(int32_t handle, uint32_t *lowHigh) {
    VOD_WITH_SESSION(handle);
    return session->GetTotalLength(lowHigh);
}
// The first number tells the session which of the two callback forms is being set: 1 here, 2 for
// the V40 form. Both take the same callback type, so only this number separates them.
int32_t CNetVODEngine::SetPlayDataCallBack(int32_t handle, VodDataCallBack callBack, void *user) {
    VOD_WITH_SESSION(handle);
    return session->SetPlayDataCallBack(1, callBack, user);
}
int32_t CNetVODEngine::SetPlayDataCallBackV40(int32_t handle, VodDataCallBack callBack, void *user) {
    VOD_WITH_SESSION(handle);
    return session->SetPlayDataCallBack(2, callBack, user);
}
int32_t CNetVODEngine::RigisterDrawFun(int32_t handle, VodDrawCallBack callBack, void *user) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->RigisterDrawFun(callBack, user));
}
int32_t CNetVODEngine::CaptureFile(int32_t handle, const char *fileName) {
    VOD_WITH_SESSION(handle);
    return session->CaptureFile(fileName);
}
int32_t CNetVODEngine::GetPlayerIndex(int32_t handle, int32_t *port) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->GetPlayerIndex(port));
}
int32_t CNetVODEngine::RefreshPlay(int32_t handle) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->RefreshPlay());
}
int32_t CNetVODEngine::SaveData(int32_t handle, const char *fileName) {
    VOD_WITH_SESSION(handle);
    return session->SaveData(fileName);
}
// Works under the slot mutex as well as a hold, so it does not use the macro. CheckHandle runs
// before the lock and its answer may be out of date by the time the mutex is held, hence the
// second round of tests.
int32_t CNetVODEngine::StopSaveData(int32_t handle) {
    if (CheckHandle(handle, nullptr) != 0) return -1;
    QPR_MUTEX_T *slotMutex = GetSlotMutex(handle);
    if (!slotMutex) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    CQprMutexGuard guard(slotMutex);
    // Declared after the guard, so it is destroyed first: the hold is dropped while the slot mutex
    // is still held.
    CVodHold hold;
    // A stopping session is its stop's.
    if (GetUseCount() == 0 || !GetSessionUnchecked(handle) || IsStopping(handle) || !hold.Take(handle)) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    return hold.Get()->StopSaveData();
}
int32_t CNetVODEngine::GetOsdTime(int32_t handle, VodTime *time) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->GetOsdTime(time));
}
// The last argument is ignored; only the file name reaches the session.
int32_t CNetVODEngine::CapturePictureBlock(int32_t handle, const char *fileName, intptr_t) {
    VOD_WITH_SESSION(handle);
    return session->CapturePictureBlock(fileName);
}
int32_t CNetVODEngine::InsertRecordLabel(int32_t handle, const VodRecordLabel *label, uint8_t *result) {
    VOD_WITH_SESSION(handle);
    return session->InsertRecordLabel(label, result);
}
// Direction 1 is forward and 2, in PlayReverse, is backward. Both need a player, so a missing one
// gives error 12.
int32_t CNetVODEngine::PlayForward(int32_t handle, const VodTime *time) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->ChangeDirection(1, time));
}
int32_t CNetVODEngine::PlayReverse(int32_t handle, const VodTime *time) {
    VOD_WITH_SESSION(handle);
    return PlayerResult(session->ChangeDirection(2, time));
}

// Built on the first call, so code that runs during static initialisation elsewhere can use it
// without depending on the order of initialisers.
CNetVODEngine *GetNetVODEngine() {
    static CNetVODEngine engine;
    return &engine;
}

namespace {
// The engine registers its forced-close callback (module 1) when the library loads.
CNetVODEngine *const g_engineAtLoad = GetNetVODEngine();
}  // namespace
