// One playback or download of a device recording: links to the device, sends
// the start form, receives the status packets on the link's receive thread
// (media header, media data, position reports, end of all files), feeds the
// soft player, the recording file and two data callbacks, and runs a command
// thread that keeps the link alive and carries out position changes.
//
// The playback itself (CVodPlayback) is shared: the engine's slot object
// (CNetVODSession) owns it while the slot is in use, and every control holds
// it while it runs (CVodHold). A stop from inside one of the playback's own
// callbacks ends its deliveries at once and leaves the joins and the release
// to a later thread, which the playback outlives.
#ifndef NET_VOD_SESSION_H
#define NET_VOD_SESSION_H

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "base/common/HoldGate.h"
#include "base/common/SessionLifetime.h"
#include "module/vod/VodTypes.h"
#include "module/vod/VodWire.h"

class IPlayerInterface;

// The session's two signals: the exit signal (the session ends) and the
// position signal (a reposition was requested), each a count, under one
// lock so that a thread can wait for either.
class CVodSignals {
public:
    void PostExit() { Post(&m_exit); }
    void PostPosition() { Post(&m_position); }
    // Takes the exit count when there is one, without waiting.
    bool TakeExit() { return Take(&m_exit); }
    // Waits up to `ms` for the position count and takes it.
    bool TakePosition(uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_position > 0 || m_exit > 0; }))
            return false;
        if (m_position == 0) return false;  // woken by the exit signal: left for the caller to take
        --m_position;
        return true;
    }
    // Waits up to `ms` until either count is set; takes nothing. True when one is set.
    bool WaitEither(uint32_t ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_position > 0 || m_exit > 0; });
    }
    // The recording file of a download is open (or it never will be).
    void PostSaveReady() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_saveReady = true;
        m_cond.notify_all();
    }
    // Waits until the recording file is open or the exit signal is set (taking nothing).
    void WaitSaveReadyOrExit() {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait(lock, [this] { return m_saveReady || m_exit > 0; });
    }
    bool ExitPending() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_exit > 0;
    }

private:
    void Post(uint32_t *count) {
        std::lock_guard<std::mutex> guard(m_lock);
        ++*count;
        m_cond.notify_all();
    }
    bool Take(uint32_t *count) {
        std::lock_guard<std::mutex> guard(m_lock);
        if (*count == 0) return false;
        --*count;
        return true;
    }
    std::mutex m_lock;
    std::condition_variable m_cond;
    uint32_t m_exit = 0;
    uint32_t m_position = 0;
    bool m_saveReady = false;
};

class CVodPlayback : public std::enable_shared_from_this<CVodPlayback> {
public:
    CVodPlayback();
    ~CVodPlayback();
    CVodPlayback(const CVodPlayback &) = delete;
    CVodPlayback &operator=(const CVodPlayback &) = delete;

    int32_t GetUserID() const { return m_param.userId; }
    // Ends the playback: its deliveries, command thread, link, player and
    // recording file. From inside one of its own callbacks only the deliveries
    // end here; the rest runs on a later thread once the callback and every
    // control's hold are done.
    int32_t Stop();

    int32_t VODStart(int32_t handle, const PlaybackStartParam *param);
    int32_t PassiveStart(int32_t handle, const PassivePlayBackParam *param);

    // Link commands: a 4-byte big-endian value, or the given content.
    int32_t SendControl(uint32_t command, uint32_t value);
    int32_t SendControlData(uint32_t command, const void *content, uint32_t length);

    // Control operations (Part of the engine's slots 6-30, 42, 43). Results: 0,
    // -1 with the error set, -2 when the operation needs a player and none exists.
    int32_t PlayStart(uint32_t offset, uint32_t *totalSize);
    int32_t PlayStop();
    int32_t PlayPause();
    int32_t PlayResume();
    int32_t PlayFast();
    int32_t PlaySlow();
    int32_t PlayNormal();
    int32_t PlayFrame();
    int32_t Sound(int32_t which);  // 0 play, 1 play shared, 2 stop, 3 stop shared
    int32_t SetVolume(uint16_t volume);
    int32_t SetPos(uint32_t percent);
    int32_t GetPos(uint32_t *position);
    int32_t GetPlayedTime(uint32_t *time);
    int32_t GetPlayedFrames(uint32_t *frames);
    int32_t GetTotalFrames(uint32_t *frames);
    int32_t GetTotalTime(uint32_t *time);
    int32_t Control18();
    int32_t ThrowBFrame(uint32_t count);
    int32_t GetTotalSize(uint32_t *size);
    int32_t Control24(uint32_t value);
    int32_t SeekToTime(const VodTime *time);
    int32_t GetTotalLength(uint32_t *lowHigh);
    int32_t ChangeDirection(int32_t direction, const VodTime *time);

    // Slots 31-41.
    int32_t SetPlayDataCallBack(int32_t which, VodDataCallBack callBack, void *user);
    int32_t RigisterDrawFun(VodDrawCallBack callBack, void *user);
    int32_t CaptureFile(const char *fileName);
    int32_t GetPlayerIndex(int32_t *port);
    int32_t RefreshPlay();
    int32_t SaveData(const char *fileName);
    int32_t StopSaveData();
    int32_t GetOsdTime(VodTime *time);
    int32_t CapturePictureBlock(const char *fileName);
    int32_t InsertRecordLabel(const VodRecordLabel *label, uint8_t *result);

    // The link's receive callback.
    static int32_t RecvDataCallBack(void *user, void *data, uint32_t length, int32_t status);

    // Test accessors.
    int32_t GetKind() const { return m_param.kind; }
    int32_t GetDirection() const { return m_direction.load(); }
    int32_t GetState() const { return m_state.load(); }
    int32_t GetSilentLimit() const { return m_silentLimit; }
    bool HasPlayer();
    bool CommandThreadEnded() const { return m_threadEnded.load(); }

private:
    friend struct VodDrawAccess;
    friend class CVodHold;
    // The part of the stop that waits: the holds of other threads, the
    // command thread, the link, the player, the recording file.
    void FinishStop();
    void FinishAfterJoin();
    void ReleaseLinkCount();
    int32_t AcceptStart(int32_t handle, const void *param);
    int32_t LinkAndRun();
    int32_t LinkToDvr();
    void ApplyStartReply(const VodStartReply &reply);
    int32_t AttachPlayer();
    void DetachPlayer();
    // A value the player counts (-2 without a player).
    int32_t PlayerQuery(uint32_t *out, uint32_t (IPlayerInterface::*query)());
    void ApplyPendingControls();
    void InputToPlayer(const uint8_t *buffer, uint32_t length);
    void EndOfStream();
    int32_t OnPacket(const uint8_t *buffer, uint32_t length);
    int32_t OnError(int32_t status);
    void SaveBlock(const uint8_t *buffer, uint32_t length);
    void ResetPlayerBuffers();
    // Calls the data callbacks; true when one of them stopped the playback
    // (then nothing of it may be touched any more).
    bool CallDataCallBacksStopped(uint32_t type, uint8_t *buffer, uint32_t length);
    // Pauses delivery, sends the pause and drops what the socket buffered; false
    // (delivery resumed, session unhealthy) when the drop fails or the
    // playback stopped while the pause was awaited.
    bool PauseAndDrain(int32_t level, const char *failureLog);
    void CommandThread();
    bool Running() const { return m_running.load() != 0; }
    bool HeaderKnown() const { return m_headerLen != 0 && (m_header[0] | m_header[1] | m_header[2] | m_header[3]) != 0; }
    bool IsByName() const { return m_param.kind == VOD_PLAY_BY_NAME || m_param.kind == VOD_GET_BY_NAME; }
    bool IsByTime() const { return m_param.kind == VOD_PLAY_BY_TIME || m_param.kind == VOD_GET_BY_TIME; }
    bool IsPlayKind() const { return m_param.kind != VOD_GET_BY_NAME && m_param.kind != VOD_GET_BY_TIME; }
    static void DisplayCallBack(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                int32_t type, void *user);

    std::atomic<int32_t> m_link{-1};
    PlaybackStartParam m_param;
    int32_t m_handle = -1;
    uint8_t m_header[VOD_HEADER_MAX] = {};
    uint32_t m_headerLen = 0;
    VodDrawCallBack m_drawCallBack = nullptr;
    void *m_drawUser = nullptr;
    std::atomic<uint32_t> m_posBase{0};
    std::atomic<uint64_t> m_bytesSincePos{0};
    uint32_t m_totalSize = 0;
    uint32_t m_timeLength = 0;
    uint32_t m_headerWords[3] = {};
    uint32_t m_totalTime = 0;
    uint32_t m_totalFrames = 0;
    VodDataCallBack m_callBack2 = nullptr;  // slot 32
    void *m_user2 = nullptr;
    VodDataCallBack m_callBack1 = nullptr;  // slot 31
    void *m_user1 = nullptr;
    IPlayerInterface *m_player = nullptr;
    std::thread m_commandThread;
    int m_saveFile = -1;
    std::mutex m_saveLock;
    std::atomic<int32_t> m_capturePending{0};
    char m_capturePath[260] = {};
    CVodSignals m_signals;
    std::atomic<int32_t> m_state{0};
    std::atomic<int32_t> m_allFilesEnd{0};
    std::atomic<int32_t> m_normalExit{0};
    std::atomic<int32_t> m_playerOpen{0};
    // Pending controls, applied when the player opens.
    uint32_t m_pendingBDrop = 0;
    int32_t m_speedSteps = 0;
    int32_t m_pendingFrame = 0;
    int32_t m_pendingSoundOff = 0;
    int32_t m_pendingSoundOn = 0;
    int32_t m_pendingShareOff = 0;
    int32_t m_pendingShareOn = 0;
    int32_t m_pendingVolumeFlag = 0;
    uint16_t m_pendingVolume = 0;
    std::atomic<int32_t> m_silentCount{0};
    int32_t m_silentLimit = 0;
    std::atomic<int32_t> m_healthy{1};
    std::atomic<int32_t> m_running{1};
    int32_t m_attachedConnection = -1;
    uint8_t m_deviceInitiated = 0;
    uint32_t m_timeFlag = 0;
    std::atomic<uint64_t> m_totalLength{0};
    std::atomic<uint64_t> m_playedLength{0};
    std::atomic<int32_t> m_direction{1};
    std::atomic<int32_t> m_switching{0};
    std::atomic<int32_t> m_repositioning{0};  // a position request not yet carried out
    std::atomic<int32_t> m_threadEnded{0};
    int32_t m_linkCounted = 0;
    std::recursive_mutex m_playerLock;
    std::mutex m_callBackLock;
    std::recursive_mutex m_controlLock;  // serialises the controls that pause delivery (a callback may nest one)
    CHoldGate m_holds;                    // the controls that run on the playback; closed by the stop
};

// A control's hold on the playback of a handle: while it is held the playback
// is not released, and a stop waits for it before it closes the link and the
// player. Taken only while the handle's playback is running.
class CVodHold {
public:
    CVodHold() = default;
    ~CVodHold() { Release(); }
    CVodHold(const CVodHold &) = delete;
    CVodHold &operator=(const CVodHold &) = delete;

    // False (nothing held) when the handle has no running playback.
    bool Take(int32_t handle);
    void Release();
    CVodPlayback *Get() const { return m_playback.get(); }

private:
    std::shared_ptr<CVodPlayback> m_playback;
};

// The engine's slot object: owns the slot's playback from its start until
// the stop, and publishes it for the controls' holds while it runs.
class CNetVODSession : public CBaseSession<CNetVODSession> {
public:
    CNetVODSession() = default;
    ~CNetVODSession() override;
    CNetVODSession(const CNetVODSession &) = delete;
    CNetVODSession &operator=(const CNetVODSession &) = delete;

    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t VODStart(int32_t handle, const PlaybackStartParam *param);
    int32_t PassiveStart(int32_t handle, const PassivePlayBackParam *param);

private:
    int32_t Started(int32_t handle, int32_t result);

    std::shared_ptr<CVodPlayback> m_playback;
    int32_t m_handle = -1;
    int32_t m_userId = -1;
};

#endif  // NET_VOD_SESSION_H
