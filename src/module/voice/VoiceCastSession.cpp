// Link start, sender thread, receive watch and stop of one broadcast target.
#include "module/voice/VoiceCastSession.h"

#include <string.h>

#include <chrono>
#include <new>
#include <system_error>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {
// Longest single wait of the sender. Running out is no error: the loop tests the exit flag again
// and goes on waiting.
constexpr uint32_t kSendWaitMs = 40;
}  // namespace

CVoiceCastSession::~CVoiceCastSession() {
    // A started target always went through Stop; this covers a failed start.
    if (m_sender.joinable()) {
        // Destroying a std::thread that is still joinable ends the process through std::terminate,
        // so the sender is told to leave and joined first.
        PostExit();
        m_sender.join();
    }
    delete[] m_packet;
}

int32_t CVoiceCastSession::Init(int32_t slot, int32_t userId, uint32_t command, uint32_t channel) {
    m_slot = slot;
    m_userId = userId;
    m_channel = channel;
    m_command = ChooseVoiceCommand(userId, command);
    // A buffer left from an earlier Init is kept and only cleared below.
    if (!m_packet) {
        m_packet = new (std::nothrow) uint8_t[kPacketSize];
        if (!m_packet) {
            SDK_ERROR("Voicecast [%d] alloc [%u] failed!", slot, kPacketSize);
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
    }
    memset(m_packet, 0, kPacketSize);
    m_link.Bind(slot, userId, kModuleId);
    std::lock_guard<std::mutex> guard(m_packetLock);
    m_sendPosts = 0;
    m_exitPosted = false;
    return 0;
}

int32_t CVoiceCastSession::Start() {
    // 1. The device's coding; a device that does not answer gets G.722.1.
    SdkErrorCode kept = NET_VIG_NOERROR;
    // A failed query does not fail the start, so the last error is saved before it and put back
    // afterwards.
    GetGlobalCtrl()->GetLastError(&kept);
    m_audioType = QueryVoiceAudioType(m_userId, m_channel);
    SetSdkLastError(kept);
    // 2-3. The link with the start command carrying the voice channel.
    uint8_t body[4];
    TaskStoreBE32(body, m_channel);
    TaskLinkStart start;
    start.command = m_command;
    start.body = body;
    start.bodyLength = sizeof(body);
    if (m_link.Start(start, &CVoiceCastSession::RecvCallBack, this) != 0) return -1;
    // 4. Receive time-out and the count of time-outs tolerated.
    m_link.ApplyRecvTimeOut();
    // 5. The sender.
    try {
        m_sender = std::thread(&CVoiceCastSession::AudioCastThread, this);
    } catch (const std::system_error &e) {
        // Nothing could be sent without the sender, so the link is taken down again here, before
        // it has been counted.
        m_link.Destroy();
        SDK_ERROR("Voicecast [%d] audio cast create AudioCastThread failed[syserr: %d]", m_slot, e.code().value());
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    // 6. The login's link count.
    m_link.Count();
    return 0;
}

int32_t CVoiceCastSession::SetPacket(const uint8_t *block, uint32_t length) {
    // The head takes 4 of the 360 bytes: a block of 356 bytes still fits, one of 357 is refused.
    // There is no buffer before Init or after Fini.
    if (!block || length + 4 > kPacketSize || !m_packet) return -1;
    {
        // The packet and its length change under one lock, so the sender copies either the old
        // packet or the new one, not a mixture.
        std::lock_guard<std::mutex> guard(m_packetLock);
        memset(m_packet, 0, kPacketSize);
        // The head is 2 for both G.711 codings and 1 for the others. A mu-law block of 320 bytes
        // goes out as 00 00 00 02 and the data, 324 bytes in all.
        const uint32_t head =
            (m_audioType == VOICE_AUDIO_ULAW || m_audioType == VOICE_AUDIO_ALAW) ? 2u : 1u;
        TaskStoreBE32(m_packet, head);
        memcpy(m_packet + 4, block, length);
        m_packetLength = length + 4;
        ++m_sendPosts;
    }
    m_wake.notify_one();
    return 0;
}

void CVoiceCastSession::PostExit() {
    {
        // Setting the flag under the lock keeps the wake-up from falling between the sender's test
        // of its condition and the start of its wait.
        std::lock_guard<std::mutex> guard(m_packetLock);
        m_exitPosted = true;
    }
    m_wake.notify_one();
}

// Waits for a post, copies the packet and sends the copy, until an exit is posted or a send fails.
// State 0 is what Sending() reports as running, so it is set before the loop and taken back after
// it.
void CVoiceCastSession::AudioCastThread() {
    SDK_INFO("Voicecast [%d] send audio data thread start!", m_slot);
    m_senderState.store(0);
    uint8_t copy[kPacketSize];
    for (;;) {
        uint32_t length = 0;
        {
            std::unique_lock<std::mutex> lock(m_packetLock);
            if (m_exitPosted) break;
            m_wake.wait_for(lock, std::chrono::milliseconds(kSendWaitMs),
                            [&] { return m_exitPosted || m_sendPosts > 0; });
            // An exit wins over a posted packet, which is then dropped.
            if (m_exitPosted) break;
            if (m_sendPosts == 0) continue;
            --m_sendPosts;
            length = m_packetLength;
            // The copy lets the send run without the lock, so SetPacket does not wait behind a
            // slow device.
            memcpy(copy, m_packet, length);
        }
        COMMAND_SEND_BUF send = {copy, length};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, -1) != 0) {
            // Stop closes the link while the sender may still be sending, so an error after
            // m_stopping is set does not count as a lost link.
            if (m_stopping.load() == 0) {
                SDK_DEBUG("Voicecast [%d] send audio data error!", m_slot);
                m_linkOk.store(0);
            }
            break;
        }
    }
    m_senderState.store(-1);
    // Reached with m_linkOk at 0 after a failed send or after OnReceive gave up. Only a loss that
    // nobody asked for is reported to the application; in a normal stop, Stop destroys the link
    // itself.
    if (m_linkOk.load() == 0 && m_stopping.load() == 0) {
        m_link.Destroy();
        if (CMsgCallBack *messages = GetMsgCallBackInstance())
            messages->PostExceptionMessage(EXCEPTION_VOICE_TALK, m_userId, m_slot);
    }
    SDK_INFO("Voicecast [%d] send audio data thread exit!", m_slot);
}

int32_t CVoiceCastSession::RecvCallBack(void *user, void *, uint32_t, int32_t status) {
    CVoiceCastSession *self = static_cast<CVoiceCastSession *>(user);
    return self ? self->OnReceive(status) : -1;
}

// Returns 0 while the link is to be kept and -1 once it is given up or being stopped.
int32_t CVoiceCastSession::OnReceive(int32_t status) {
    if (m_stopping.load() != 0) return -1;
    if (status == COMMAND_RECV_DATA) {
        m_link.ResetTimeOuts();  // the data themselves are not used
        return 0;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        // Arriving data reset the count, so the limit is meant for time-outs without data in
        // between.
        const bool atLimit = m_link.CountTimeOut();
        SDK_DEBUG("Voicecast [%d] recv timeout [%d]!", m_slot, m_link.TimeOuts());
        if (!atLimit) return 0;
        CommandEnlargeSocketBuffer(m_link.Id(), 2, 0);
    } else {
        SDK_DEBUG("Voicecast [%d] recv error!", m_slot);
    }
    // Cleared before the exit is posted, because the sender reads it after leaving its loop; in
    // the other order it could leave without reporting the loss.
    m_linkOk.store(0);
    PostExit();
    return -1;
}

// The order matters: m_stopping comes first so that errors caused by the closing are not reported
// as a loss, and the sender is joined before Destroy because it still uses the link's id.
int32_t CVoiceCastSession::Stop() {
    m_stopping.store(1);
    m_link.StopDeliveries();
    m_link.Close();
    if (m_sender.joinable()) {
        PostExit();
        m_sender.join();
    }
    m_link.Destroy();
    m_link.Uncount();
    return 0;
}

int32_t CVoiceCastSession::Fini() {
    delete[] m_packet;
    // With the pointer null, the destructor's delete does nothing and SetPacket refuses blocks.
    m_packet = nullptr;
    return 0;
}
