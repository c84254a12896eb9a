/*
 * Acts as a device that receives a voice broadcast: queries are logged and answered directly,
 * while a voice start occupies its OnRequest call until the link is over. RunLink serves both
 * directions in one loop by limiting the wait for the next packet to the time left until the next
 * keep-alive. Links write their logs under m_lock and signal m_changed, on which the Wait methods
 * sleep.
 */
#include "DevSimVoiceCast.h"

#include <chrono>

namespace devsim {

namespace {

uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

using Clock = std::chrono::steady_clock;

}  // namespace

std::shared_ptr<VoiceCastDevice> VoiceCastDevice::Create(const VoiceCastConfig &config) {
    return std::shared_ptr<VoiceCastDevice>(new VoiceCastDevice(config));
}

void VoiceCastDevice::Install(Simulator &simulator) {
    // Works only on an object already held by a shared_ptr, which Create provides.
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdVoiceTalk, kCmdVoiceTalkV30, kCmdAudioCompress}) simulator.SetHandler(command, self);
}

std::vector<std::pair<uint32_t, uint32_t>> VoiceCastDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

std::vector<uint32_t> VoiceCastDevice::Queries() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_queries;
}

std::vector<VoiceCastFrame> VoiceCastDevice::Frames() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_frames;
}

uint32_t VoiceCastDevice::LinksEnded() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_linksEnded;
}

// The count is compared with the whole log since creation, so a caller waiting for two more frames
// passes the present size plus two.
bool VoiceCastDevice::WaitForFrames(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

bool VoiceCastDevice::WaitForStarts(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_starts.size() >= count; });
}

bool VoiceCastDevice::WaitForLinksEnded(uint32_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_linksEnded >= count; });
}

void VoiceCastDevice::OnRequest(const Request &request, Connection &c) {
    if (request.command == kCmdAudioCompress) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // Logged before the answer, and also when the query is refused; content under 4 bytes
            // is logged as 0xFFFFFFFF.
            m_queries.push_back(request.content.size() >= 4 ? GetBE32(request.content.data()) : 0xFFFFFFFFu);
        }
        Reply reply;
        if (m_config.answerQuery) {
            reply.content.assign(8, 0);
            reply.content[0] = m_config.audioType;
        } else {
            reply.status = 23;
        }
        c.SendReply(reply);
        return;
    }
    RunLink(request, c);
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_linksEnded;
    m_changed.notify_all();
}

void VoiceCastDevice::RunLink(const Request &request, Connection &c) {
    const uint32_t channel = request.content.size() >= 4 ? GetBE32(request.content.data()) : 0xFFFFFFFFu;
    {
        // Counted before the answer: the client may look as soon as its start returns.
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.emplace_back(request.command, channel);
        m_changed.notify_all();
    }
    Reply reply;
    if (!c.SendReply(reply)) return;
    // Incoming packets carry no length, so this size must match the client's coding; a wrong one
    // would shift every later head value.
    const size_t blockSize = (m_config.audioType == 1 || m_config.audioType == 2) ? 320 : 80;
    const auto period = std::chrono::milliseconds(m_config.keepAliveMs);
    Clock::time_point nextKeepAlive = Clock::now() + period;
    int32_t taken = 0;
    bool quiet = m_config.silent;
    for (;;) {
        if (m_config.closeAfter >= 0 && taken >= m_config.closeAfter) {
            c.Close();
            return;
        }
        int32_t waitMs = -1;
        if (!quiet) {
            if (Clock::now() >= nextKeepAlive) {
                const uint8_t payload[8] = {0, 0, 0, 0, 0, 0, 0, 0};
                std::vector<uint8_t> packet = EncodeFramedPacket(payload, sizeof(payload));
                // Set before the send because it also picks the size: the packet has 4 + 8 = 12
                // bytes, and a stall sends 6. From then on it stops further keep-alives, which the
                // client would take for the missing half.
                quiet = m_config.stallMidPacket;
                if (!c.Send(packet.data(), quiet ? packet.size() / 2 : packet.size())) return;
                nextKeepAlive = Clock::now() + period;
            }
        }
        if (!quiet) {
            // The cast drops the fraction, so 1 is added to keep the wait from ending before the
            // keep-alive is due: 999.6 ms left gives 999 + 1 = 1000.
            waitMs = (int32_t)std::chrono::duration_cast<std::chrono::milliseconds>(nextKeepAlive - Clock::now())
                         .count() + 1;
        }
        uint8_t head[4];
        const Clock::time_point begin = Clock::now();
        if (!c.Receive(head, sizeof(head), waitMs)) {
            // A wait that used up (about) its time is the keep-alive time, not a closed link;
            // a link that is closed fails the next wait at once.
            if (waitMs >= 0 && Clock::now() - begin >= std::chrono::milliseconds(waitMs) - std::chrono::milliseconds(5))
                continue;
            return;
        }
        VoiceCastFrame frame;
        frame.head = GetBE32(head);
        frame.block.resize(blockSize);
        // Once a head has arrived, its block is read without a time limit; a keep-alive that falls
        // due meanwhile has to wait for the next round.
        if (!c.Receive(frame.block.data(), blockSize, -1)) return;
        ++taken;
        // The guard lives to the end of this round, so the lock is free again before the next wait
        // for a packet.
        std::lock_guard<std::mutex> guard(m_lock);
        m_frames.push_back(std::move(frame));
        m_changed.notify_all();
    }
}

}  // namespace devsim
