// One voice talk: its own command link to a device voice channel, a sender
// thread that sends queued packets one per queued frame, and the receive path
// that plays the device's frames (local audio) or hands them to the
// application's callback (data only).
#ifndef VOICE_TALK_SESSION_H
#define VOICE_TALK_SESSION_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/voice/VoiceTalkEngine.h"
#include "module/voice/VoiceTalkFrames.h"

class WaveIn;
class WaveOut;

class CVoiceTalkSession : public CBaseSession<CVoiceTalkSession> {
public:
    static constexpr uint32_t kPacketBufferSize = 1024;
    static constexpr uint32_t kQueueSize = 1600;

    CVoiceTalkSession() = default;
    ~CVoiceTalkSession() override;

    int32_t Init(int32_t slot, const VoiceTalkStartParam &param);
    int32_t Start();
    // Lets received blocks reach the receive path (after the start completed).
    void ResumeDeliveries();
    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    // One encoded frame to send (17: null, or over the packet buffer).
    int32_t QueuePacket(const uint8_t *data, uint32_t length);
    void SetV30CallBack(VoiceDataCallBack callBack, void *user, int32_t pcmFlag);
    bool HasPlayback() const { return m_waveOut != nullptr; }
    int32_t SetVolume(uint16_t volume);
    int32_t AudioType() const { return m_type; }
    uint32_t Command() const { return m_command; }

private:
    int32_t LinkToDevice();
    int32_t OpenAudio();
    void CloseAudio();
    void VoiceTalkSendThread();
    bool PopPacket(uint8_t *out, uint32_t n);
    void PushPacket(const uint8_t *packet, uint32_t n);
    int32_t OnRecv(const uint8_t *data, uint32_t length, int32_t status);
    void OnRecvData(const uint8_t *block, uint32_t length);
    // Plays (and hands over) one received frame; false when the talk was
    // stopped from inside the callback.
    bool PlayFrame(const uint8_t *frame);
    void OnCaptureData(const char *pcm, uint32_t length);
    // Calls a callback slot (flag 0: a captured block, on the capture thread;
    // 1: from the device, on the receive thread) inside a callback scope;
    // false when the talk was stopped from inside it.
    bool Deliver(VoiceDataCallBack callBack, void *user, const void *data, uint32_t length, uint8_t flag);
    static int32_t VoiceTalkRecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    static void CaptureCallBack(char *buffer, uint32_t bytes, void *user);
    // The callback scope of the capture thread: a stop from there closes the
    // link as from any other thread, unlike one from the receive thread.
    const void *CaptureKey() const { return &m_waveIn; }

    int32_t m_slot = -1;
    int32_t m_userId = -1;
    int32_t m_localAudio = 0;
    uint32_t m_command = 0;
    uint32_t m_channel = 0;
    std::atomic<int32_t> m_pcmFlag{0};
    int32_t m_type = 0;
    const VoiceCoding *m_coding = nullptr;
    CTaskLink m_link;

    CVoiceFrameCollector m_frames;  // received audio of the local player, in whole frames

    std::mutex m_queueLock;  // the packet buffer, the ring and the posts
    std::condition_variable m_queueCond;
    uint8_t m_packet[kPacketBufferSize];
    uint32_t m_packetLength = 0;
    uint8_t m_queue[kQueueSize];
    uint32_t m_write = 0;
    uint32_t m_read = 0;
    uint32_t m_posts = 0;
    bool m_exit = false;
    std::atomic<bool> m_senderRunning{false};
    std::thread m_sender;

    WaveIn *m_waveIn = nullptr;
    WaveOut *m_waveOut = nullptr;
    intptr_t m_g722Enc = -1, m_g722Dec = -1;
    intptr_t m_g726Enc = -1, m_g726Dec = -1;
    void *m_g726EncState = nullptr;
    void *m_g726DecState = nullptr;
    bool m_decFirst = true, m_encFirst = true;
    bool m_audioHeld = false;
    int16_t m_pcmOut[640];  // decoded block (at most 1280 bytes)
    uint8_t m_frameOut[160];

    std::atomic<VoiceDataCallBack> m_plainCallBack{nullptr};
    std::atomic<void *> m_plainUser{nullptr};
    std::atomic<VoiceDataCallBack> m_v30CallBack{nullptr};
    std::atomic<void *> m_v30User{nullptr};

    std::atomic<int32_t> m_linkOk{1};
    std::atomic<int32_t> m_stopping{0};
    bool m_pushed = false;
    int32_t m_pushSocket = -1;
    bool m_counted = false;
    bool m_moduleCounted = false;
};

#endif  // VOICE_TALK_SESSION_H
