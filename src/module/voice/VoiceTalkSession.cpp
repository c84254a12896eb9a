/*
 * Carries one voice talk over a command link, with a ring of packets between the producers of
 * audio and one sender thread. Captured PCM is encoded, shown to the application's callback and
 * queued. Blocks from the link are cut into frames, decoded and played, or go to the callback
 * alone. Init comes before Start, and ResumeDeliveries after it, since the link starts with its
 * deliveries held back. The ring, m_posts and m_exit are shared under m_queueLock, and m_linkOk
 * tells the sender whether it must report a lost link.
 */
#include "module/voice/VoiceTalkSession.h"

#include <string.h>

#include "Brevant.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/wave/WaveInOut.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/voice/AudioMonopolize.h"

namespace {

// The link counter under which data-only talks are counted.
constexpr int32_t kTalkLinkCounter = 9;
// The module's own counter: while it is nonzero a logout closes the login's talks.
constexpr int32_t kTalkModuleId = 8;

}  // namespace

// Destroying a joinable std::thread would terminate the process, hence the join. Nothing here
// tells the sender to leave: that is Stop's work.
CVoiceTalkSession::~CVoiceTalkSession() {
    if (m_sender.joinable()) m_sender.join();
}

int32_t CVoiceTalkSession::Init(int32_t slot, const VoiceTalkStartParam &param) {
    m_slot = slot;
    m_userId = param.userId;
    m_localAudio = param.localAudio;
    m_channel = param.channel;
    m_pcmFlag.store(param.dataFlag);
    m_pushed = param.pushFlag != 0;
    m_pushSocket = param.pushSocket;
    // For a talk that is not pushed this is a starting value, which LinkToDevice replaces with the
    // type it queries.
    m_type = m_pushed ? (int32_t)param.audioType : VOICE_AUDIO_G722;
    VoiceDataCallBack callBack = reinterpret_cast<VoiceDataCallBack>(param.dataCallBack);
    // One callback pair is filled and the other stays null. Received audio looks for the V30 pair
    // first, coded captured blocks for the plain pair first, so a later SetV30CallBack on a plain
    // talk takes over the former but not the latter.
    if (param.command != 0 || m_pushed) {
        m_plainCallBack.store(callBack);
        m_plainUser.store(param.userData);
        m_command = param.command;
    } else {
        m_v30CallBack.store(callBack);
        m_v30User.store(param.userData);
        m_command = ChooseVoiceCommand(m_userId, 0);
    }
    m_link.Bind(slot, m_userId, kTalkLinkCounter);
    return 0;
}

int32_t CVoiceTalkSession::LinkToDevice() {
    if (!m_pushed) {
        m_type = QueryVoiceAudioType(m_userId, m_channel);
        SDK_INFO("Voicetalk [%d] Device audio stream type:%d!", m_slot, m_type);
    } else {
        m_link.AttachPushSocket(m_pushSocket);
    }
    // Set before the link starts, because the sender, OpenAudio and the receive path read their
    // sizes from it without checking it.
    m_coding = &VoiceCodingOf(m_type);
    uint8_t body[4];
    TaskStoreBE32(body, m_channel);
    TaskLinkStart start;
    start.command = m_command;
    start.body = body;
    start.bodyLength = sizeof(body);
    // Deliveries resume once the talk holds its handle (ResumeDeliveries), so
    // that the application's callback can already stop it.
    start.resumeDeliveries = false;
    return m_link.Start(start, &CVoiceTalkSession::VoiceTalkRecvCallBack, this);
}

// A failing step returns at once and leaves open what was opened. Stop goes by the handles and
// flags, so it can also undo a half-finished start.
int32_t CVoiceTalkSession::Start() {
    if (LinkToDevice() != 0) return -1;
    m_link.ApplyRecvTimeOut();
    if (m_localAudio && OpenAudio() != 0) {
        SDK_DEBUG("Voicetalk [%d] Open audio failed!", m_slot);
        return -1;  // the engine's stop closes what was opened
    }
    // Raised before the thread exists, because PushPacket drops packets while it is false. Capture
    // may already be running: a block queued earlier raises m_posts but leaves no bytes, and the
    // sender then just waits again.
    m_senderRunning.store(true);
    try {
        m_sender = std::thread([this] { VoiceTalkSendThread(); });
    } catch (...) {
        m_senderRunning.store(false);
        SDK_ERROR("Voicetalk [%d] Send audio thread create failed[syserr: %d]!", m_slot, 0);
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    if (!m_localAudio) {
        m_link.Count();
        m_counted = true;
    }
    IncModuleLinkCount(kTalkModuleId);
    m_moduleCounted = true;
    return 0;
}

int32_t CVoiceTalkSession::OpenAudio() {
    WAVEFORMATEX format;
    VoiceWaveFormat(m_type, &format);
    if (EnterAudioIn(m_slot) != 0) return -1;
    // Noted right after EnterAudioIn succeeds, so that CloseAudio gives the hold back when a later
    // step fails, and does not when it was refused.
    m_audioHeld = true;
    // The codecs exist before capture starts, so a captured block always finds them.
    if (m_type == VOICE_AUDIO_G722) {
        m_g722Enc = InitG722Encoder();
        m_g722Dec = InitG722Decoder(16000);
        if (m_g722Enc == -1 || m_g722Dec == -1) return -1;
    } else if (m_type == VOICE_AUDIO_G726) {
        m_encFirst = m_decFirst = true;
        m_g726Enc = InitG726Encoder(&m_g726EncState);
        m_g726Dec = InitG726Decoder(&m_g726DecState);
        if (m_g726Enc == -1 || m_g726Dec == -1) return -1;
    }
    m_waveIn = CreateWaveIn(&format, m_coding->pcmBlock, &CVoiceTalkSession::CaptureCallBack, this);
    if (!m_waveIn) return -1;
    m_waveOut = CreateWaveOut(&format, m_coding->pcmBlock);
    if (!m_waveOut) return -1;
    return 0;
}

void CVoiceTalkSession::CloseAudio() {
    // Capture goes first, since its callback uses the encoders released below.
    if (m_waveIn) FreeWaveIn(m_waveIn);
    m_waveIn = nullptr;
    if (m_waveOut) FreeWaveOut(m_waveOut);
    m_waveOut = nullptr;
    ReleaseG722Encoder(m_g722Enc);
    ReleaseG722Decoder(m_g722Dec);
    ReleaseG726Encoder(m_g726Enc);
    ReleaseG726Decoder(m_g726Dec);
    m_g722Enc = m_g722Dec = m_g726Enc = m_g726Dec = -1;
    m_g726EncState = m_g726DecState = nullptr;
    if (m_audioHeld) {
        LeaveAudioIn(m_slot);
        m_audioHeld = false;
    }
}

int32_t CVoiceTalkSession::Stop() {
    // Raised first, so that a send failing because the link is being closed is not reported as a
    // lost link. The sender checks it before clearing m_linkOk and again before posting the
    // exception.
    m_stopping.store(1);
    // From inside one of the talk's callbacks (receive or capture thread) the
    // talk is gone once the stop returns: the callback's caller touches it no
    // more, and the capture, when this is its thread, ends with the callback.
    const bool onLinkThread = CCallbackScope::StopInside(this);
    CCallbackScope::StopInside(CaptureKey());
    if (onLinkThread) {
        m_link.StopDeliveries();
    } else {
        m_link.Close();
    }
    {
        // The sender tests m_exit under this lock. Set without it, the change could fall between
        // that test and the wait, and the wake-up would be lost.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_exit = true;
    }
    m_queueCond.notify_all();
    // The sender uses the link until it leaves, so it is joined before the link is destroyed.
    if (m_sender.joinable()) m_sender.join();
    m_senderRunning.store(false);
    if (onLinkThread) {
        // On the link's own receive thread a destroy would wait for this very callback.
        const int32_t id = m_link.Id();
        if (id != -1) DestroyCommandConnectionsLater(id, -1);
    } else {
        m_link.Destroy();
    }
    CloseAudio();
    if (m_counted) {
        m_link.Uncount();
        m_counted = false;
    }
    if (m_moduleCounted) {
        DecModuleLinkCount(kTalkModuleId);
        m_moduleCounted = false;
    }
    return 0;
}

// ---- sending ----------------------------------------------------------------------

int32_t CVoiceTalkSession::QueuePacket(const uint8_t *data, uint32_t length) {
    // The packet is 4 bytes longer than its data: with the 1024-byte buffer, 1020 bytes pass and
    // 1021 fail.
    if (!data || length + 4 > kPacketBufferSize) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    {
        // m_packet is shared by all callers, so building it needs the lock as much as the ring
        // does. m_posts rises even when PushPacket drops or overwrites a packet, so it can exceed
        // the packets queued; PopPacket then returns false.
        std::lock_guard<std::mutex> guard(m_queueLock);
        BuildVoicePacket(data, length, m_packet);
        m_packetLength = length + 4;
        PushPacket(m_packet, m_packetLength);
        ++m_posts;
    }
    m_queueCond.notify_one();
    return 0;
}

// Call with m_queueLock held. The ring stores no lengths, so packet borders hold as long as each
// packet has the m_coding->packet bytes that the sender takes at a time.
void CVoiceTalkSession::PushPacket(const uint8_t *packet, uint32_t n) {
    if (!m_senderRunning.load() || n >= kQueueSize) return;  // nobody sends: dropped
    // Adding kQueueSize keeps the unsigned difference from wrapping: m_write 100 and m_read 1500
    // give 200 used bytes.
    const uint32_t used = (m_write + kQueueSize - m_read) % kQueueSize;
    uint32_t at = m_write;
    // One byte stays free, since a full ring would have m_write equal to m_read and look empty.
    // Example from an empty ring at 0 with 164-byte packets: nine take 1476 bytes, the tenth finds
    // 123 free and goes to 1312, over the ninth, while m_write stays at 1476.
    const bool room = n <= kQueueSize - 1 - used;
    // No room: the packet replaces the newest queued bytes.
    if (!room) at = (m_write + kQueueSize - n) % kQueueSize;
    // A packet may run over the end of the ring: 164 bytes at 1500 are copied as 100 there and 64
    // at the start.
    const uint32_t first = n < kQueueSize - at ? n : kQueueSize - at;
    memcpy(m_queue + at, packet, first);
    memcpy(m_queue, packet + first, n - first);
    if (room) m_write = (m_write + n) % kQueueSize;
}

bool CVoiceTalkSession::PopPacket(uint8_t *out, uint32_t n) {
    const uint32_t used = (m_write + kQueueSize - m_read) % kQueueSize;
    if (used == 0 || used < n) return false;
    const uint32_t first = n < kQueueSize - m_read ? n : kQueueSize - m_read;
    memcpy(out, m_queue + m_read, first);
    memcpy(out + first, m_queue, n - first);
    m_read = (m_read + n) % kQueueSize;
    return true;
}

void CVoiceTalkSession::VoiceTalkSendThread() {
    SDK_INFO("Voicetalk [%d] Send audio data thread start!", m_slot);
    uint8_t packet[kPacketBufferSize];
    const uint32_t size = m_coding->packet;
    for (;;) {
        bool taken;
        {
            std::unique_lock<std::mutex> lock(m_queueLock);
            m_queueCond.wait(lock, [this] { return m_exit || m_posts > 0; });
            // Tested before the posts are used, so a stop does not wait for the ring to drain;
            // packets still queued are not sent.
            if (m_exit) break;
            --m_posts;
            taken = PopPacket(packet, size);
        }
        if (!taken) continue;
        COMMAND_SEND_BUF send = {packet, size};
        if (SendCommandContentWithoutRecv(m_link.Id(), &send, 0) != 0) {
            if (!m_stopping.load()) {
                SDK_DEBUG("Voicetalk [%d] Send audio data error!", m_slot);
                m_linkOk.exchange(0);
            }
            break;
        }
    }
    // Reached with m_linkOk at 0 after a failed send above or after OnRecv gave up. OnRecv leaves
    // the destroy to this thread, as on the receive thread it would wait for its own callback.
    if (m_linkOk.load() == 0 && !m_stopping.load()) {
        m_link.Destroy();
        if (CMsgCallBack *messages = GetMsgCallBackInstance())
            messages->PostExceptionMessage(EXCEPTION_VOICE_TALK, m_userId, m_slot);
    }
    SDK_INFO("Voicetalk [%d] Send audio data thread exit!", m_slot);
}

// ---- receiving --------------------------------------------------------------------

int32_t CVoiceTalkSession::VoiceTalkRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    CVoiceTalkSession *self = static_cast<CVoiceTalkSession *>(user);
    CCallbackScope scope(self);
    const int32_t result = self->OnRecv(static_cast<const uint8_t *>(data), length, status);
    if (scope.Stopped()) return -1;  // stopped from inside: the talk is gone
    return result;
}

int32_t CVoiceTalkSession::OnRecv(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_DATA) {
        m_link.ResetTimeOuts();
        OnRecvData(data, length);
        return 0;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        // Below the limit the link is kept, and a block that arrives resets the count, so timeouts
        // add up only while no data comes between them.
        const bool limit = m_link.CountTimeOut();
        SDK_DEBUG("Voicetalk [%d] Recv audio data time out:%d\n", m_slot, m_link.TimeOuts());
        if (!limit) return 0;
        m_linkOk.exchange(0);
        CommandEnlargeSocketBuffer(m_link.Id(), 2, 0);
    } else {
        m_linkOk.exchange(0);
        SDK_DEBUG("Voicetalk [%d] Recv audio data error!", m_slot);
    }
    {
        // m_linkOk is cleared before m_exit is set, so the woken sender sees the lost link and
        // does the cleanup and the message.
        std::lock_guard<std::mutex> guard(m_queueLock);
        m_exit = true;
    }
    m_queueCond.notify_all();
    return -1;
}

bool CVoiceTalkSession::Deliver(VoiceDataCallBack callBack, void *user, const void *data, uint32_t length,
                                uint8_t flag) {
    // The capture's blocks come from the capture thread, under a key of their own.
    CCallbackScope scope(flag == 0 ? CaptureKey() : this);
    // After a stop from inside this call only the local scope is consulted. A caller that gets
    // false must return without touching a member.
    callBack(m_slot, static_cast<char *>(const_cast<void *>(data)), length, flag, user);
    return !scope.Stopped();
}

void CVoiceTalkSession::OnRecvData(const uint8_t *block, uint32_t length) {
    const uint8_t *payload = nullptr;
    uint32_t size = 0;
    if (!VoiceBlockPayload(m_command, block, length, &payload, &size) || size == 0) return;
    if (m_localAudio) {
        // When PlayFrame returns false, Add returns without moving its leftover bytes, which
        // matters because m_frames went with the talk.
        m_frames.Add(payload, size, m_coding->frame, [this](const uint8_t *frame) {
            return PlayFrame(frame);
        });
        return;
    }
    VoiceDataCallBack callBack = m_v30CallBack.load();
    void *user = m_v30User.load();
    if (!callBack) {
        callBack = m_plainCallBack.load();
        user = m_plainUser.load();
    }
    if (!callBack) return;
    if (m_type == VOICE_AUDIO_ULAW || m_type == VOICE_AUDIO_ALAW) {
        // A payload of 400 bytes gives two calls, at 0 and 160; the last 80 bytes are not handed
        // over.
        for (uint32_t at = 0; size - at >= 160; at += 160)
            if (!Deliver(callBack, user, payload + at, 160, 1)) return;
    } else {
        Deliver(callBack, user, payload, size, 1);
    }
}

bool CVoiceTalkSession::PlayFrame(const uint8_t *frame) {
    uint32_t pcmBytes = 0;
    switch (m_type) {
        case VOICE_AUDIO_ULAW:
        case VOICE_AUDIO_ALAW:
            if (DecodeG711Frame(m_type == VOICE_AUDIO_ALAW ? 1 : 0, frame, m_pcmOut)) pcmBytes = 320;
            break;
        case VOICE_AUDIO_G726: {
            G726DecProcessParam param;
            memset(&param, 0, sizeof(param));
            param.input = frame;
            param.output = m_pcmOut;
            param.inputLength = kG726CodedBytes;
            param.firstFrame = m_decFirst ? 1 : 0;
            m_decFirst = false;
            if (m_g726Dec != -1 && DecodeG726Frame(m_g726DecState, &param)) pcmBytes = kG726PcmBytes;
            break;
        }
        default:
            // Types without a decoder also land here with m_g722Dec at -1: nothing is played, but
            // the coded frame can still reach a callback.
            if (m_g722Dec != -1 && DecodeG722Frame(m_g722Dec, frame, m_pcmOut)) pcmBytes = kG722PcmBytes;
            break;
    }
    const uint32_t frameBytes = m_coding->frame;
    VoiceDataCallBack callBack = m_v30CallBack.load();
    if (callBack) {
        if (m_pcmFlag.load() == 1) {
            if (pcmBytes && !Deliver(callBack, m_v30User.load(), m_pcmOut, pcmBytes, 1)) return false;
        } else if (!Deliver(callBack, m_v30User.load(), frame, frameBytes, 1)) {
            return false;
        }
    } else if ((callBack = m_plainCallBack.load()) != nullptr) {
        if (!Deliver(callBack, m_plainUser.load(), frame, frameBytes, 1)) return false;
    }
    // Played after the callback, so that a stop from inside it returns before m_waveOut, freed by
    // CloseAudio, is used.
    if (pcmBytes && m_waveOut) WriteWaveOut(m_waveOut, reinterpret_cast<const char *>(m_pcmOut), pcmBytes);
    return true;
}

// ---- capture ----------------------------------------------------------------------

void CVoiceTalkSession::CaptureCallBack(char *buffer, uint32_t bytes, void *user) {
    static_cast<CVoiceTalkSession *>(user)->OnCaptureData(buffer, bytes);
}

void CVoiceTalkSession::OnCaptureData(const char *pcm, uint32_t length) {
    // Passing this check is not enough: each coding takes one size, such as 320 for G.711.
    // Otherwise coded stays 0 and the block reaches neither callback nor queue.
    if (length != 320 && length != 640 && length != 1280) {
        SDK_DEBUG("Voicetalk [%d] Wave in data length error! Data length:%d\n", m_slot, (int)length);
        return;
    }
    uint32_t coded = 0;
    switch (m_type) {
        case VOICE_AUDIO_ULAW:
        case VOICE_AUDIO_ALAW:
            if (length == 320 && EncodeG711Frame(m_type == VOICE_AUDIO_ALAW ? 1 : 0, 160, pcm, m_frameOut)) coded = 160;
            break;
        case VOICE_AUDIO_G726: {
            if (length != kG726PcmBytes || m_g726Enc == -1) break;
            G726EncProcessParam param;
            memset(&param, 0, sizeof(param));
            param.input = reinterpret_cast<const int16_t *>(pcm);
            param.output = m_frameOut;
            param.firstFrame = m_encFirst ? 1 : 0;
            m_encFirst = false;
            if (EncodeG726Frame(m_g726EncState, &param)) coded = kG726CodedBytes;
            break;
        }
        default:
            if (length == kG722PcmBytes && m_g722Enc != -1 && EncodeG722Frame(m_g722Enc, pcm, m_frameOut))
                coded = kG722CodedBytes;
            break;
    }
    if (!coded) return;
    if (m_pcmFlag.load() == 0) {
        VoiceDataCallBack callBack = m_plainCallBack.load();
        void *user = m_plainUser.load();
        if (!callBack) {
            callBack = m_v30CallBack.load();
            user = m_v30User.load();
        }
        // The callback gets m_frameOut itself before it is queued, so what it writes there goes to
        // the device. In the PCM branch the block is already encoded, and changes to pcm have no
        // such effect.
        if (callBack && !Deliver(callBack, user, m_frameOut, coded, 0)) return;
    } else if (VoiceDataCallBack callBack = m_v30CallBack.load()) {
        if (!Deliver(callBack, m_v30User.load(), pcm, length, 0)) return;
    }
    QueuePacket(m_frameOut, coded);
}

void CVoiceTalkSession::ResumeDeliveries() {
    const int32_t id = m_link.Id();
    if (id != -1) CommandCallBackContrl(id, 1);
}

// m_waveOut is null in a data-only talk; HasPlayback tells the two apart.
int32_t CVoiceTalkSession::SetVolume(uint16_t volume) { return SetWaveOutVolume(m_waveOut, volume); }

void CVoiceTalkSession::SetV30CallBack(VoiceDataCallBack callBack, void *user, int32_t pcmFlag) {
    // The function is stored last, so a thread that loads the new callback finds its user pointer
    // already in place.
    m_pcmFlag.store(pcmFlag);
    m_v30User.store(user);
    m_v30CallBack.store(callBack);
}
