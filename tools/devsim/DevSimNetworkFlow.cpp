/*
 * Answers a flow test start and sends all its reports within the same handler call. The start is
 * recorded and its status chosen under the lock, the network work runs without it, and the lock is
 * taken again to count the start and wake WaitForReported. Only an answer of status 1 is followed
 * by reports.
 */
#include "DevSimNetworkFlow.h"

#include <chrono>

namespace devsim {

namespace {

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

std::shared_ptr<NetworkFlowDevice> NetworkFlowDevice::Create(const NetworkFlowConfig &config) {
    return std::shared_ptr<NetworkFlowDevice>(new NetworkFlowDevice(config));
}

void NetworkFlowDevice::Install(Simulator &simulator) { simulator.SetHandler(kCmdNetworkFlowTest, shared_from_this()); }

std::vector<std::vector<uint8_t>> NetworkFlowDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

bool NetworkFlowDevice::WaitForReported(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_reported >= count; });
}

void NetworkFlowDevice::OnRequest(const Request &request, Connection &c) {
    Reply answer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back(request.content);
        answer.status = m_config.startStatus;
        // This count is shared by all connections and overrides the configured status: with
        // relogins 2 and startStatus 1, the first two starts get 30 and the third gets 1. Each of
        // them is kept in m_starts.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            answer.status = 30;
        }
    }
    bool sent = c.SendReply(answer);
    if (sent && answer.status == 1) {
        for (const NetworkFlowReport &report : m_config.reports) {
            // A device packet: total length, status, figure words.
            std::vector<uint8_t> payload(4 + 4 * report.words.size());
            PutBE32(payload.data(), report.status);
            for (size_t i = 0; i < report.words.size(); ++i) PutBE32(payload.data() + 4 + 4 * i, report.words[i]);
            const std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
            if (!c.Send(packet.data(), packet.size())) break;
        }
        if (m_config.closeAfter) c.Close();
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Goes up once per start, not per report, and after any configured close.
    if (answer.status == 1) ++m_reported;
    m_changed.notify_all();
}

}  // namespace devsim
