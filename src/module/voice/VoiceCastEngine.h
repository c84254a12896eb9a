// Voice broadcast: one local capture at 16 kHz spoken to up to 100 device
// voice channels at once. Each captured 40 ms block is coded once in each of
// the four device codings (G.711 mu-law and A-law, G.722.1, G.726) and every
// target gets the coding its device asked for. The capture and the targets
// start and stop separately; targets without a capture send nothing.
#ifndef VOICE_CAST_ENGINE_H
#define VOICE_CAST_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "base/baseengine/BaseEngine.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/wave/WaveInOut.h"
#include "module/voice/VoiceCastSession.h"

// Receives every captured PCM block (16 kHz, 16-bit, one channel) first.
typedef void (*VoiceCastDataCallBack)(char *buffer, uint32_t bytes, void *user);

class CVoiceCastInterface {
public:
    virtual ~CVoiceCastInterface() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t ClientAudioStart(VoiceCastDataCallBack callback, void *user) = 0;
    virtual int32_t ClientAudioStop() = 0;
    virtual int32_t AddDevice(int32_t userId, uint32_t command, uint32_t channel, int32_t *handle) = 0;
    // Closes every broadcast target of a user (also called DelUserDevices).
    virtual int32_t DelDeviceByUser(int32_t userId) = 0;
    virtual int32_t DelDevice(int32_t handle) = 0;
};

// Module 10 of the engine framework: 100 targets (handles 0..99).
class CVoiceCastEngine : public CVoiceCastInterface,
                         public CBaseModule<CVoiceCastSession, CVoiceCastSession::kModuleId, CVoiceCastSession, 100> {
public:
    typedef CBaseModule<CVoiceCastSession, CVoiceCastSession::kModuleId, CVoiceCastSession, 100> Module;
    static constexpr int32_t kMaxSessions = 100;
    static constexpr uint32_t kBlockBytes = 1280;  // 40 ms at 16 kHz

    CVoiceCastEngine();
    ~CVoiceCastEngine() override;

    int32_t Init() override { return Module::Init(); }  // use count + 1; 0
    int32_t Fini() override { return Module::Fini(); }  // 0, changes nothing
    // Opens the capture: 0, or -1 with 12 (idle), 69 (the audio input is
    // held, also by an open capture), 30 (sound device) or 41.
    int32_t ClientAudioStart(VoiceCastDataCallBack callback, void *user) override;
    // Closes the capture and removes every target: 0, or -1 with 12 (idle).
    int32_t ClientAudioStop() override;
    // Starts a target on the user's device (command 0: chosen by device
    // version; channel 0-based): 0 with the handle when asked for, or -1 with
    // 12 (idle), 46 (100 targets), 41, or the link's error.
    int32_t AddDevice(int32_t userId, uint32_t command, uint32_t channel, int32_t *handle) override;
    // Removes every target of the user: 0, or -1 with 12 (idle) or the user check's error.
    int32_t DelDeviceByUser(int32_t userId) override;
    // 0; -1 with 12 (idle or empty slot) or 17 (outside 0..99); -1 without
    // error for a target another thread is removing.
    int32_t DelDevice(int32_t handle) override;

    bool CaptureOpen() const;

private:
    // One open capture: the sound input and the block coders, which only its
    // capture thread uses once it runs.
    struct Capture {
        CVoiceCastEngine *engine = nullptr;
        WaveIn *wave = nullptr;
        intptr_t g722Encoder = kNoCodecHandle;
        void *g726Encoder = nullptr;
        intptr_t g726State = kNoCodecHandle;
        uint8_t g726FirstFrame = 1;
        VoiceCastDataCallBack callback = nullptr;
        void *user = nullptr;
        uint8_t lastBlock[kBlockBytes] = {};
    };

    static void CaptureHandler(char *buffer, uint32_t bytes, void *user);
    static int32_t ForceCloseUser(int32_t user);
    void OnBlock(Capture *capture, char *buffer, uint32_t bytes);
    // Takes the open capture out under the lock and closes it after giving
    // the lock back: from inside its own callback the capture ends when the
    // callback returns, else the close waits for its thread.
    void CloseCapture();
    static void ReleaseCoders(Capture *capture);
    // Stops feeding the slots of `user` (-1: every slot) and waits until no
    // capture pass uses them.
    void StopFeeding(int32_t slot, int32_t user);
    bool Idle() const;

    mutable std::mutex m_captureLock;  // the open capture's pointer
    Capture *m_capture = nullptr;
    WAVEFORMATEX m_format = {};
    // A capture pass holds this shared; a removal takes it exclusively after
    // clearing the slot's feed flag, so no pass touches a target being stopped.
    std::shared_mutex m_feedLock;
    std::atomic<uint8_t> m_feed[kMaxSessions] = {};
};
CVoiceCastEngine *GetVoiceCastEngine();

#endif  // VOICE_CAST_ENGINE_H
