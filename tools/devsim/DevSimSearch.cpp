/*
 * Plays one scripted search for each request: it sends the reply, then streams length-prefixed
 * packets over the same connection on the calling thread. OnRequest first decides whether to
 * refuse, then passes each packet it builds through one local send function, which counts packets
 * and applies the silence and bad-length faults. The lock covers just the answered counter, which
 * a test may read from another thread; the script stays unchanged after construction.
 */
#include "DevSimSearch.h"

namespace devsim {

namespace {

void PutBE32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

constexpr uint32_t kStatusSessionUnknown = 30;

}  // namespace

// The total counts its own word: two 100-byte records give 8 + 4 + 200 = 212, while a status other
// than 27 gives 8 and ignores the count and records passed in.
std::vector<uint8_t> EncodeSearchPacket(uint32_t status, uint32_t count, const uint8_t *records, size_t length) {
    std::vector<uint8_t> out;
    const bool withRecords = status == kSearchStatusRecords;
    const size_t total = 8 + (withRecords ? 4 + length : 0);
    PutBE32(out, (uint32_t)total);
    PutBE32(out, status);
    if (withRecords) {
        PutBE32(out, count);
        if (length) out.insert(out.end(), records, records + length);
    }
    return out;
}

void SearchResponder::OnRequest(const Request &, Connection &connection) {
    bool refuse;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // With refuseFirst 1 the counter is 0 for the first request, which is refused, and 1 for
        // the second, which is served.
        refuse = m_answered < m_script.refuseFirst;
        ++m_answered;
    }
    Reply reply;
    if (refuse) {
        reply.status = kStatusSessionUnknown;
        connection.SendReply(reply);
        return;
    }
    if (!connection.SendReply(reply)) return;

    // Every packet goes out in order until the silence point.
    uint32_t sent = 0;
    uint32_t silentAfter = m_script.silentAfterPackets;
    auto send = [&](std::vector<uint8_t> packet) {
        if (sent >= silentAfter) return false;
        if ((int64_t)sent == m_script.malformedLengthAt) {
            packet[0] = packet[1] = packet[2] = 0;
            packet[3] = 2;
            connection.Send(packet.data(), packet.size());
            silentAfter = sent;  // nothing follows
            return false;
        }
        ++sent;
        return connection.Send(packet.data(), packet.size());
    };
    if (m_script.recordsHeadOnly) {
        // Length 8: the status word 27 without its count word.
        const uint8_t head[8] = {0, 0, 0, 8, 0, 0, 0, (uint8_t)kSearchStatusRecords};
        if (!send(std::vector<uint8_t>(head, head + sizeof head))) return;
    }
    for (uint32_t i = 0; i < m_script.searchingPackets; ++i)
        if (!send(EncodeSearchPacket(kSearchStatusSearching))) return;

    const size_t n = m_script.records.size();
    // A page size of 0 becomes 1, or the loop would not advance.
    const size_t step = m_script.perPacket ? m_script.perPacket : 1;
    for (size_t first = 0; first < n; first += step) {
        const size_t last = first + step < n ? first + step : n;
        std::vector<uint8_t> bytes;
        for (size_t i = first; i < last; ++i)
            bytes.insert(bytes.end(), m_script.records[i].begin(), m_script.records[i].end());
        // The length word is computed after the cut but the count word is not lowered, so the
        // framing holds while the last record is incomplete.
        if (last == n && m_script.cutLastRecordBy) {
            const size_t cut = m_script.cutLastRecordBy < bytes.size() ? m_script.cutLastRecordBy : bytes.size();
            bytes.resize(bytes.size() - cut);
        }
        const uint32_t count =
            m_script.countOverride >= 0 ? (uint32_t)m_script.countOverride : (uint32_t)(last - first);
        if (!send(EncodeSearchPacket(kSearchStatusRecords, count, bytes.data(), bytes.size()))) return;
    }
    // Close does not go through send, so the silence point is tested here too: one searching and
    // one record packet with a limit of 2 leave the connection open.
    if (sent >= silentAfter) return;
    if (m_script.closeInsteadOfDone) {
        connection.Close();
        return;
    }
    if (m_script.sendDone) send(EncodeSearchPacket(kSearchStatusDone));
}

size_t SearchResponder::Answered() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_answered;
}

std::shared_ptr<SearchResponder> InstallSearch(Simulator &simulator, uint32_t command, SearchScript script) {
    auto responder = std::make_shared<SearchResponder>(std::move(script));
    simulator.SetHandler(command, responder);
    return responder;
}

}  // namespace devsim
