/*
 * Serves a logo upload within one handler call: the header content is kept and answered, and with
 * a header status of 1 the raw data is read and a closing packet sent. The lock covers only the
 * copies into the shared fields, not the network calls, so a test reading the getters never waits
 * for a slow client. The data is published once it is complete.
 */
#include "DevSimLogo.h"

namespace devsim {

namespace {

constexpr size_t kLogoLengthAt = 28;
constexpr int32_t kDataWaitMs = 10000;

uint32_t LoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

std::shared_ptr<LogoDevice> LogoDevice::Create(const LogoConfig &config) {
    return std::shared_ptr<LogoDevice>(new LogoDevice(config));
}

void LogoDevice::Install(Simulator &simulator) { simulator.SetHandler(kCmdUploadLogo, shared_from_this()); }

void LogoDevice::OnRequest(const Request &request, Connection &connection) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_head = request.content;
        // Drops the previous upload's data, so Data() stays empty until the new data has arrived
        // in full.
        m_data.clear();
        ++m_uploads;
    }
    Reply head;
    head.status = m_config.headStatus;
    if (!connection.SendReply(head) || m_config.headStatus != 1) return;
    // The length word ends at byte 32; shorter content gets no second answer.
    if (request.content.size() < kLogoLengthAt + 4) return;
    const uint32_t length = LoadBE32(request.content.data() + kLogoLengthAt);
    std::vector<uint8_t> data(length);
    // A length of 0 skips the read but still gets the closing packet.
    if (length && !connection.Receive(data.data(), data.size(), kDataWaitMs)) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_data = data;
    }
    uint8_t answer[8] = {0};
    StoreBE32(answer + 4, m_config.finalStatus);
    // The first word stays 0. The short form sends just that word, so the final status is left
    // out.
    const std::vector<uint8_t> packet = EncodeFramedPacket(answer, m_config.shortAnswer ? 4 : 8);
    connection.Send(packet.data(), packet.size());
}

std::vector<uint8_t> LogoDevice::Head() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_head;
}

std::vector<uint8_t> LogoDevice::Data() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_data;
}

uint32_t LogoDevice::Uploads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

}  // namespace devsim
