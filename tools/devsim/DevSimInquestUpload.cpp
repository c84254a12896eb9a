/*
 * Plays the receiving end of a file upload and records what came in for a test to check. Create
 * makes the device and Install puts it behind three start commands; OnRequest then runs a whole
 * upload, from the start's answer to the end of the link, on the thread that called it. The
 * recorded starts, packets and bytes, the release count and the closed flag are shared with the
 * test's threads under m_lock, and m_changed wakes the waiting ones. Packets and bytes pile up
 * over successive uploads, since nothing clears them.
 */
#include "DevSimInquestUpload.h"

#include <chrono>

namespace devsim {

namespace {

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Where the file record starts in a start body.
size_t FileRecordOffset(uint32_t command) {
    // The record follows whatever comes first in the body: with the 24 leading bytes of the room
    // command it spans bytes 24 to 63, so that start needs at least 64 bytes.
    if (command == kCmdInquestUploadRoom) return 24;
    if (command == kCmdTypedUpload) return 44;
    return 0;
}

}  // namespace

std::shared_ptr<InquestUploadDevice> InquestUploadDevice::Create(const InquestUploadConfig &config) {
    return std::shared_ptr<InquestUploadDevice>(new InquestUploadDevice(config));
}

void InquestUploadDevice::Install(Simulator &simulator) {
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdInquestUpload, kCmdInquestUploadRoom, kCmdTypedUpload})
        simulator.SetHandler(command, self);
}

std::vector<UploadStart> InquestUploadDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}
std::vector<uint32_t> InquestUploadDevice::Packets() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_packets;
}
std::vector<uint8_t> InquestUploadDevice::Data() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data;
}
uint32_t InquestUploadDevice::Bad() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bad;
}
uint32_t InquestUploadDevice::Answers() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answers;
}
bool InquestUploadDevice::Closed() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closed;
}

bool InquestUploadDevice::WaitForPackets(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_packets.size() >= count; });
}

bool InquestUploadDevice::WaitForClosed(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_closed; });
}

void InquestUploadDevice::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Counted, so a release that comes before its packet is kept for it.
    ++m_releases;
    m_changed.notify_all();
}

bool InquestUploadDevice::SendStatus(Connection &c, uint32_t status) {
    uint8_t payload[4];
    PutBE32(payload, status);
    const std::vector<uint8_t> packet = EncodeFramedPacket(payload, sizeof(payload));
    return c.Send(packet.data(), packet.size());
}

void InquestUploadDevice::OnRequest(const Request &request, Connection &c) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            Reply reply;
            reply.status = 30;
            c.SendReply(reply);
            return;
        }
    }
    Reply reply;
    reply.status = m_config.startStatus;
    const size_t recordAt = FileRecordOffset(request.command);
    // A body too short to hold the file record is refused with 23; a configured refusal keeps its
    // own status.
    if (m_config.startStatus != 1 || request.content.size() < recordAt + 40) {
        if (m_config.startStatus == 1) reply.status = 23;
        c.SendReply(reply);
        return;
    }
    const uint32_t size = GetBE32(request.content.data() + recordAt + 36);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back({request.command, request.content});
        // A new start reopens the flag, or WaitForClosed would report the end of the previous
        // upload.
        m_closed = false;
        m_changed.notify_all();
    }
    // Takes m_lock itself, so it must not be called where the lock is held; the branches below
    // that hold it set the flag themselves.
    auto ended = [&] {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
        m_changed.notify_all();
    };
    if (!c.SendReply(reply)) return ended();
    if (!m_config.silent)
        for (uint32_t status : m_config.beforeData)
            if (!SendStatus(c, status)) return ended();
    if (!m_config.rawBeforeData.empty() && !c.Send(m_config.rawBeforeData.data(), m_config.rawBeforeData.size()))
        return ended();
    uint32_t received = 0;
    int32_t taken = 0;
    while (received < size) {
        // Checked before reading, so 0 closes the link right after the start phase without taking
        // a packet.
        if (m_config.closeAfter >= 0 && taken >= m_config.closeAfter) {
            c.Close();
            return ended();
        }
        uint8_t head[4];
        if (!c.Receive(head, 4, -1)) return ended();
        const uint32_t n = GetBE32(head);
        // The largest n is 36860. The remainder size - received cannot wrap, as the loop runs
        // while received is below size; a zero length is refused too because it would bring no
        // progress.
        if (n + 4 > kUploadPacketMax || n > size - received || n == 0) {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_bad;
            m_closed = true;
            m_changed.notify_all();
            c.Close();
            return;
        }
        std::vector<uint8_t> bytes(n);
        if (!c.Receive(bytes.data(), n, -1)) return ended();
        received += n;
        ++taken;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_packets.push_back(n);
            m_data.insert(m_data.end(), bytes.begin(), bytes.end());
            m_changed.notify_all();
        }
        if (m_config.silent) continue;
        if (m_config.failAfter >= 0 && taken >= m_config.failAfter) {
            SendStatus(c, m_config.failStatus);
            break;
        }
        // The last packet gets the final status in place of 24, so three packets mean two
        // "uploading" answers.
        if (received == size) break;
        if (m_config.held) {
            // Released by the test; looks at the simulator's stop between short waits.
            std::unique_lock<std::mutex> lock(m_lock);
            while (m_releases == 0) {
                m_changed.wait_for(lock, std::chrono::milliseconds(20));
                if (m_releases > 0) break;
                // Wait is called without m_lock, so Release and the test's getters are not held
                // up; the loop then looks at the count again.
                lock.unlock();
                const bool running = c.Wait(0);
                lock.lock();
                if (!running) {
                    m_closed = true;
                    m_changed.notify_all();
                    return;
                }
            }
            --m_releases;
        }
        if (!SendStatus(c, 24)) return ended();
        std::lock_guard<std::mutex> guard(m_lock);
        // Counted after the send, so a test woken by WaitForPackets may still read the older
        // count.
        ++m_answers;
    }
    if (!m_config.silent && received == size) SendStatus(c, m_config.finalStatus);
    // The client ends the link once it has the final (or a failure) status.
    uint8_t rest[1];
    while (c.Receive(rest, 1, -1)) {
    }
    ended();
}

}  // namespace devsim
