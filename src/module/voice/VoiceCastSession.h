// One target of the voice broadcast: a command link to one device's voice
// channel and a sender thread. The capture handler of the broadcast engine
// hands the session the newest coded block in the device's coding; the
// sender sends it as raw content on the link. Nothing is received from the
// device except to watch the link (time-outs and errors).
//
// The session keeps only one packet: a packet not yet sent when the next
// block arrives is replaced, so a slow device never holds up the capture.
#ifndef VOICE_CAST_SESSION_H
#define VOICE_CAST_SESSION_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/transfer/TaskLink.h"
#include "module/voice/VoiceCoding.h"

class CVoiceCastSession : public CBaseSession<CVoiceCastSession> {
public:
    static constexpr int32_t kModuleId = 10;
    static constexpr uint32_t kPacketSize = 360;

    CVoiceCastSession() = default;
    ~CVoiceCastSession() override;

    int32_t GetUserID() override { return m_userId; }
    int32_t Stop() override;
    int32_t Fini() override;

    // Fills the fields and allocates the packet buffer: 0, or -1 with 41.
    int32_t Init(int32_t slot, int32_t userId, uint32_t command, uint32_t channel);
    // Asks the coding, links, sets the receive time-out and starts the
    // sender: 0, or -1 with the last error set.
    int32_t Start();
    // Replaces the waiting packet by `block` behind its head value and wakes
    // the sender: 0, or -1 when the block does not fit.
    int32_t SetPacket(const uint8_t *block, uint32_t length);

    // True while the sender runs (the capture handler feeds only such targets).
    bool Sending() const { return m_senderState.load() == 0; }
    int32_t AudioType() const { return m_audioType; }
    uint32_t Command() const { return m_command; }

private:
    static int32_t RecvCallBack(void *user, void *buffer, uint32_t length, int32_t status);
    int32_t OnReceive(int32_t status);
    void AudioCastThread();
    void PostExit();

    int32_t m_slot = -1;
    int32_t m_userId = -1;
    uint32_t m_channel = 0;
    uint32_t m_command = 0;
    uint8_t *m_packet = nullptr;
    uint32_t m_packetLength = 0;
    CTaskLink m_link;
    std::thread m_sender;
    std::mutex m_packetLock;  // guards the packet buffer and the semaphore counts
    std::condition_variable m_wake;
    uint32_t m_sendPosts = 0;
    bool m_exitPosted = false;
    std::atomic<int32_t> m_senderState{-1};
    std::atomic<int32_t> m_linkOk{1};
    std::atomic<int32_t> m_stopping{0};
    int32_t m_audioType = VOICE_AUDIO_G722;
};

#endif  // VOICE_CAST_SESSION_H
