/*
 * Answers database queries with a status reply followed by a stream of framed packets, built from
 * records laid out byte by byte in big-endian order. A request is logged and its status chosen
 * under the lock; the packets are then built and sent without it, so other threads can read the
 * log meanwhile. After sending, the count of answered queries goes up and waiting threads are
 * woken. The configuration never changes after construction, which is why it is read without the
 * lock.
 */
#include "DevSimFaceSearch.h"

#include <string.h>

#include <chrono>

namespace devsim {

namespace {

// Writes in place, so the four bytes from `at` must already exist in the vector. 308 (0x134)
// becomes 00 00 01 34.
void Put32(std::vector<uint8_t> &r, size_t at, uint32_t v) {
    r[at] = (uint8_t)(v >> 24);
    r[at + 1] = (uint8_t)(v >> 16);
    r[at + 2] = (uint8_t)(v >> 8);
    r[at + 3] = (uint8_t)v;
}
void Put16(std::vector<uint8_t> &r, size_t at, uint16_t v) {
    r[at] = (uint8_t)(v >> 8);
    r[at + 1] = (uint8_t)v;
}
// The terminator is not copied; the zeros the record was filled with end the text. It has to be
// shorter than its field, or it runs into the next one.
void PutText(std::vector<uint8_t> &r, size_t at, const char *text) { memcpy(r.data() + at, text, strlen(text)); }

// A person block of the face database (88 bytes): two bytes, ten bytes, a
// 32-byte name, four 16-bit words, a 32-byte text.
void PutPerson(std::vector<uint8_t> &r, size_t at, uint8_t sex, const char *name, uint16_t year) {
    r[at] = sex;
    r[at + 1] = 2;
    PutText(r, at + 2, "ID-0042");
    PutText(r, at + 12, name);
    Put16(r, at + 44, year);
    Put16(r, at + 46, 7);
    Put16(r, at + 48, 15);
    Put16(r, at + 50, 1);
    PutText(r, at + 56, "Dept 3");
}

// Face records: size, two words, person, 32 + 64 bytes of text, then by kind
// (inquiry: word at 216, picture length at 220; search: similarity in
// thousandths at 216, word at 220, picture length at 224).
std::vector<uint8_t> FaceRecord(bool search, uint32_t id, const char *name, uint16_t similarity, uint32_t value,
                                const std::vector<uint8_t> &picture) {
    // This is the size without the picture, and the size word carries the same value. With an
    // 8-byte picture a search record is 316 bytes long but still says 308; the picture length
    // field accounts for the rest.
    const size_t size = search ? 308 : 304;
    std::vector<uint8_t> r(size, 0);
    Put32(r, 0, (uint32_t)size);
    Put32(r, 4, id);
    Put32(r, 8, 0x0A0B0C0D);
    PutPerson(r, 12, 1, name, 1990);
    PutText(r, 120, "library east");
    PutText(r, 152, "entered 2020-05-06");
    if (search) {
        // Fills only bytes 216 and 217; the two after it stay zero, so the next word starts at
        // 220. A similarity of 500 stands for 0.5.
        Put16(r, 216, similarity);
        Put32(r, 220, value);
        Put32(r, 224, (uint32_t)picture.size());
    } else {
        Put32(r, 216, value);
        Put32(r, 220, (uint32_t)picture.size());
    }
    r.insert(r.end(), picture.begin(), picture.end());
    return r;
}

// Snapshot records: size, two words, six words, a byte, 10 + 10 + 32 + 32
// bytes, then by kind (inquiry: word at 124, picture length at 128; search:
// similarity at 124, word at 128, picture length at 132).
std::vector<uint8_t> SnapRecord(bool search, uint32_t id, uint16_t similarity, const std::vector<uint8_t> &picture) {
    const size_t size = search ? 220 : 212;
    std::vector<uint8_t> r(size, 0);
    Put32(r, 0, (uint32_t)size);
    Put32(r, 4, id);
    Put32(r, 8, 2);
    const uint32_t words[6] = {2021, 3, 14, 15, 9, 26};
    // The words lie at 12, 16 and so on up to 32, so the last one ends right before the byte at
    // 36.
    for (size_t i = 0; i < 6; ++i) Put32(r, 12 + 4 * i, words[i]);
    r[36] = 5;
    PutText(r, 40, "cam-01");
    PutText(r, 50, "gate");
    PutText(r, 60, "north entrance");
    PutText(r, 92, "snap store");
    if (search) {
        Put16(r, 124, similarity);
        Put32(r, 128, 0x01020304);
        Put32(r, 132, (uint32_t)picture.size());
    } else {
        Put32(r, 124, 0x01020304);
        Put32(r, 128, (uint32_t)picture.size());
    }
    r.insert(r.end(), picture.begin(), picture.end());
    return r;
}

std::vector<uint8_t> Picture(std::initializer_list<uint8_t> bytes) { return std::vector<uint8_t>(bytes); }

// The status word goes in front of the data inside the frame: a 308-byte record makes a payload of
// 312 bytes. Empty data leaves a payload of just the status.
std::vector<uint8_t> PacketBytes(uint32_t status, const std::vector<uint8_t> &data) {
    std::vector<uint8_t> payload(4, 0);
    Put32(payload, 0, status);
    payload.insert(payload.end(), data.begin(), data.end());
    return EncodeFramedPacket(payload.data(), payload.size());
}

std::vector<uint8_t> Word(uint32_t value) {
    std::vector<uint8_t> w(4, 0);
    Put32(w, 0, value);
    return w;
}

}  // namespace

// The ids differ between the four kinds (101, 201, 301, 401 and the number after each), so a
// record shows which query it came from. The second record has picture length 0 and ends at its
// fixed part.
std::vector<std::vector<uint8_t>> FaceDbLiteralRecords(uint32_t command) {
    const std::vector<uint8_t> jpeg = Picture({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46});
    switch (command) {
        case kCmdInquireFaceDb:
            return {FaceRecord(false, 101, "Ada", 0, 0x55, jpeg), FaceRecord(false, 102, "Bo", 0, 0x66, {})};
        case kCmdSearchFaceDb:
            return {FaceRecord(true, 201, "Ada", 500, 0x55, jpeg), FaceRecord(true, 202, "Bo", 875, 0x66, {})};
        case kCmdInquireSnapDb: return {SnapRecord(false, 301, 0, jpeg), SnapRecord(false, 302, 0, {})};
        case kCmdSearchSnapDb: return {SnapRecord(true, 401, 500, jpeg), SnapRecord(true, 402, 875, {})};
        default: return {};
    }
}

std::shared_ptr<FaceDbDevice> FaceDbDevice::Create(const FaceDbConfig &config) {
    return std::shared_ptr<FaceDbDevice>(new FaceDbDevice(config));
}

// The object must already be owned by a shared_ptr, which Create ensures; otherwise
// shared_from_this throws. One object serves all four commands, so they share one log and one set
// of counters.
void FaceDbDevice::Install(Simulator &simulator) {
    auto self = shared_from_this();
    for (uint32_t command : {kCmdInquireFaceDb, kCmdSearchFaceDb, kCmdInquireSnapDb, kCmdSearchSnapDb})
        simulator.SetHandler(command, self);
}

std::vector<FaceDbStart> FaceDbDevice::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

// The count runs from the object's creation, not from this call, so queries answered earlier are
// included and may end the wait at once.
bool FaceDbDevice::WaitForAnswered(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_answered >= count; });
}

void FaceDbDevice::OnRequest(const Request &request, Connection &c) {
    Reply answer;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_starts.push_back({request.command, request.content});
        answer.status = m_config.startStatus;
        // The counter is shared by all commands and overrides startStatus. With relogins 2, the
        // first two starts get 30 and the third gets the configured status.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            answer.status = 30;
        }
    }
    // Packets follow only a reply that was sent and had status 1. A query answered with 30 or
    // another status ends with its reply.
    if (c.SendReply(answer) && answer.status == 1) {
        std::vector<std::vector<uint8_t>> packets;
        for (const FaceDbPacket &p : m_config.before) packets.push_back(PacketBytes(p.status, p.data));
        if (m_config.statusValue) packets.push_back(PacketBytes(kFaceDbStatusValue, Word(m_config.statusValue)));
        // An entry with an empty list still counts as found: such a query sends no records and
        // goes on to the completion packet.
        const auto found = m_config.records.find(request.command);
        const std::vector<std::vector<uint8_t>> records =
            found != m_config.records.end() ? found->second : FaceDbLiteralRecords(request.command);
        // A limit equal to the number of records also counts as stopping: with 2 records and
        // stopAfter 2, both are sent but the completion is not. The default SIZE_MAX never stops.
        const bool stopped = m_config.stopAfter <= records.size();
        const size_t sent = stopped ? m_config.stopAfter : records.size();
        for (size_t i = 0; i < sent; ++i) {
            packets.push_back(PacketBytes(kFaceDbStatusRecord, records[i]));
            // Dividing by one more than the number of records keeps progress below 100: two
            // records report 33 and 66. The end is told by the completion packet alone.
            const uint32_t progress = (uint32_t)(100 * (i + 1) / (records.size() + 1));
            packets.push_back(PacketBytes(kFaceDbStatusProgress, Word(progress)));
        }
        if (!stopped) packets.push_back(PacketBytes(kFaceDbStatusComplete, {}));
        // The first failed send drops the remaining packets.
        for (const std::vector<uint8_t> &p : packets)
            if (!c.Send(p.data(), p.size())) break;
        if (stopped && m_config.stopEnding == FaceDbEnding::Close) c.Close();
    }
    // Counted after the sending and a possible close, so a waiter does not wake while packets are
    // still going out. Refused queries notify too, but leave the count alone.
    std::lock_guard<std::mutex> guard(m_lock);
    if (answer.status == 1) ++m_answered;
    m_changed.notify_all();
}

}  // namespace devsim
