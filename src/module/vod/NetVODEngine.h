// The playback engine: module 1 of the engine framework, 512 sessions of
// CNetVODSession; every operation makes the framework's common handle checks
// and forwards to its session.
#ifndef NET_VOD_ENGINE_H
#define NET_VOD_ENGINE_H

#include <stdint.h>

#include "base/baseengine/BaseEngine.h"
#include "module/vod/NetVODInterface.h"
#include "module/vod/NetVODSession.h"

// Gives callers one object that is both the abstract playback interface and the framework module
// holding the sessions. A start has its CNetVODSession build a CVodPlayback and, on success,
// publish it in a table indexed by handle. Controls take a CVodHold on that entry, and a stop
// waits for running holds before it tears down the link and the player. The stop empties the entry
// first, so no new hold can begin.
class CNetVODEngine : public CNetVODInterface,
                      public CBaseModule<CNetVODSession, 1, CNetVODSession, VOD_MAX_SESSIONS> {
public:
    // Must repeat the base's argument list exactly: Init and Fini use this name to call into that
    // base, and a different list would name a class that is no base of this one.
    typedef CBaseModule<CNetVODSession, 1, CNetVODSession, VOD_MAX_SESSIONS> Module;

    CNetVODEngine() = default;
    ~CNetVODEngine() override = default;

    // The qualifier is needed, since a plain Init() would find this override and call itself
    // without end; the same goes for Fini.
    int32_t Init() override { return Module::Init(); }
    int32_t Fini() override { return Module::Fini(); }
    // The start takes over the kind-6 time copies of `param` in every case.
    int32_t CreateSession(const PlaybackStartParam *param, int32_t *handle) override;
    // For a device-initiated link the session sends no start request and takes the totals and the
    // header from `param`, counting a negative header length as 0 and cutting a long one to its
    // buffer. It keeps no time pointers of a by-time stream, unlike CreateSession.
    int32_t PassivePlayBackStart(const PassivePlayBackParam *param, int32_t *handle) override;
    // Called from inside one of the playback's own callbacks, it returns before the threads have
    // ended and leaves the rest to run later, because waiting there would be waiting for itself.
    int32_t StopPlayBack(int32_t handle) override;
    int32_t PlayStart(int32_t handle, uint32_t offset, uint32_t *totalSize) override;
    int32_t PlayStop(int32_t handle) override;
    int32_t PlayPause(int32_t handle) override;
    int32_t PlayResume(int32_t handle) override;
    int32_t PlayFast(int32_t handle) override;
    int32_t PlaySlow(int32_t handle) override;
    int32_t PlayNormal(int32_t handle) override;
    int32_t PlayFrame(int32_t handle) override;
    int32_t PlaySound(int32_t handle) override;
    int32_t PlaySoundShare(int32_t handle) override;
    int32_t StopSound(int32_t handle) override;
    int32_t StopSoundShare(int32_t handle) override;
    int32_t SetVolume(int32_t handle, uint16_t volume) override;
    int32_t SetPos(int32_t handle, uint32_t percent) override;
    int32_t GetPos(int32_t handle, uint32_t *position) override;
    int32_t GetPlayedTime(int32_t handle, uint32_t *time) override;
    int32_t GetPlayedFrames(int32_t handle, uint32_t *frames) override;
    int32_t GetTotalFrames(int32_t handle, uint32_t *frames) override;
    int32_t GetTotalTime(int32_t handle, uint32_t *time) override;
    int32_t Control18(int32_t handle, uint32_t value, void *output) override;
    int32_t ThrowBFrame(int32_t handle, uint32_t count) override;
    int32_t GetTotalSize(int32_t handle, uint32_t *size) override;
    int32_t Control24(int32_t handle, uint32_t value) override;
    int32_t SeekToTime(int32_t handle, const VodTime *time) override;
    int32_t GetTotalLength(int32_t handle, uint32_t *lowHigh) override;
    int32_t SetPlayDataCallBack(int32_t handle, VodDataCallBack callBack, void *user) override;
    int32_t SetPlayDataCallBackV40(int32_t handle, VodDataCallBack callBack, void *user) override;
    int32_t RigisterDrawFun(int32_t handle, VodDrawCallBack callBack, void *user) override;
    int32_t CaptureFile(int32_t handle, const char *fileName) override;
    int32_t GetPlayerIndex(int32_t handle, int32_t *port) override;
    int32_t RefreshPlay(int32_t handle) override;
    int32_t SaveData(int32_t handle, const char *fileName) override;
    // A save file still open when the playback stops is closed by that stop, after the command
    // thread has been joined.
    int32_t StopSaveData(int32_t handle) override;
    int32_t GetOsdTime(int32_t handle, VodTime *time) override;
    int32_t CapturePictureBlock(int32_t handle, const char *fileName, intptr_t value) override;
    int32_t InsertRecordLabel(int32_t handle, const VodRecordLabel *label, uint8_t *result) override;
    int32_t PlayForward(int32_t handle, const VodTime *time) override;
    int32_t PlayReverse(int32_t handle, const VodTime *time) override;

private:
    // The common handle checks, then a hold on the handle's running playback
    // (error 12 when it is stopping).
    int32_t HoldPlayback(int32_t handle, CVodHold *hold) const;
};

CNetVODEngine *GetNetVODEngine();

#endif  // NET_VOD_ENGINE_H
