/*
 * Runs audio uploads and downloads against an in-memory store, with faults chosen by the
 * configuration. OnRequest copies the configuration and runs the whole transfer within the call,
 * sending and receiving on the connection itself. On every path the transfer ends in Finish,
 * directly or through StopHere, which records it, stores a complete upload and wakes the waiting
 * test. m_lock guards the store, the records and the hold flags, and is not held during network
 * calls.
 */
#include "DevSimAudioFile.h"

#include <string.h>

#include <algorithm>
#include <chrono>

namespace devsim {

namespace {

// Longest wait for bytes the client is expected to send.
constexpr int32_t kReceiveGuardMs = 20000;
// A silent device waits this long (or until the simulator stops).
constexpr uint32_t kSilenceMs = 120000;
// Also the size of the receive buffer in Upload, so the check on a packet's count must use the
// same limit.
constexpr uint32_t kUploadPacketData = 1024;
constexpr uint32_t kStatusAck = 3;
constexpr uint32_t kStatusEnd = 5;
constexpr uint32_t kStatusData = 20;
constexpr uint32_t kStatusUnknownIndex = 23;

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// A device packet: 4-byte total length, 4-byte status, then the data.
bool SendPacket(Connection &c, uint32_t status, const uint8_t *data = nullptr, size_t length = 0) {
    // The status is part of the framed payload: 1000 data bytes give a payload of 1004.
    std::vector<uint8_t> payload(4 + length);
    PutBE32(payload.data(), status);
    // Packets with only a status pass a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (length) memcpy(payload.data() + 4, data, length);
    std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
    return c.Send(packet.data(), packet.size());
}

bool SendStatus(Connection &c, uint32_t status) {
    Reply reply;
    reply.status = status;
    return c.SendReply(reply);
}

}  // namespace

std::shared_ptr<AudioStoreDevice> AudioStoreDevice::Create(const AudioStoreConfig &config) {
    return std::shared_ptr<AudioStoreDevice>(new AudioStoreDevice(config));
}

void AudioStoreDevice::Install(Simulator &simulator) {
    // Needs an object already owned by a shared_ptr, which Create ensures.
    std::shared_ptr<Handler> self = shared_from_this();
    simulator.SetHandler(kCmdAudioUpload, self);
    simulator.SetHandler(kCmdAudioDownload, self);
}

void AudioStoreDevice::Store(uint32_t index, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_store[index] = std::move(bytes);
}

bool AudioStoreDevice::Stored(uint32_t index, std::vector<uint8_t> *bytes) const {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_store.find(index);
    // An unknown index leaves *bytes untouched.
    if (it == m_store.end()) return false;
    *bytes = it->second;
    return true;
}

void AudioStoreDevice::SetConfig(const AudioStoreConfig &config) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Reaches only transfers that start later, because a running one works on its own copy.
    m_config = config;
}

bool AudioStoreDevice::WaitForHold(uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_held; });
}

void AudioStoreDevice::Release() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The flag stays set, so a Release given before an upload reaches its hold lets that upload
    // pass without waiting.
    m_released = true;
    m_changed.notify_all();
}

std::vector<AudioTransfer> AudioStoreDevice::Transfers() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_transfers;
}

bool AudioStoreDevice::WaitForTransfers(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_transfers.size() >= count; });
}

bool AudioStoreDevice::StopHere(Connection &c, const AudioStoreConfig &config, uint64_t done,
                                AudioTransfer &transfer) {
    // With stopAfter 0 the stop comes before the first data packet.
    if (config.stop == AudioStop::None || done < config.stopAfter) return false;
    if (config.stop == AudioStop::Close) {
        // Closed before the transfer is recorded, so a test that sees the record finds the link
        // already closed.
        c.Close();
        Finish(std::move(transfer));
    } else {
        // Recorded first: the test sees the stop while the link stays open.
        Finish(std::move(transfer));
        c.Wait(kSilenceMs);
    }
    // The transfer has been moved away by now, so a caller that gets true must return without
    // using it.
    return true;
}

void AudioStoreDevice::Finish(AudioTransfer transfer) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Stored under the same lock as the record, so a test woken by the transfer also finds its
    // bytes. A partial upload leaves the former file in place.
    if (transfer.command == kCmdAudioUpload && transfer.complete) m_store[transfer.index] = transfer.bytes;
    m_transfers.push_back(std::move(transfer));
    m_changed.notify_all();
}

void AudioStoreDevice::OnRequest(const Request &request, Connection &connection) {
    AudioStoreConfig config;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        config = m_config;
    }
    if (request.command == kCmdAudioUpload) {
        Upload(request, connection, config);
    } else {
        Download(request, connection, config);
    }
}

void AudioStoreDevice::Upload(const Request &request, Connection &c, const AudioStoreConfig &config) {
    AudioTransfer transfer;
    transfer.command = request.command;
    transfer.startContent = request.content;
    // Checked before the words at offsets 0 and 32 are read. A malformed start is recorded too,
    // with its content but with index and total left at 0.
    if (request.content.size() != 36) {
        SendStatus(c, 17);
        Finish(std::move(transfer));
        return;
    }
    transfer.index = GetBE32(request.content.data());
    transfer.announced = GetBE32(request.content.data() + 32);
    if (!SendStatus(c, config.startStatus) || config.startStatus != 1) {
        Finish(std::move(transfer));
        return;
    }
    if (!config.acknowledge) {
        Finish(std::move(transfer));
        c.Wait(kSilenceMs);
        return;
    }
    std::vector<uint8_t> data(kUploadPacketData);
    // An announced total of 0 skips the loop, and the upload is complete at once.
    while (transfer.bytes.size() < transfer.announced) {
        // Checked only between packets, so an upload stops at a packet's end: with stopAfter 1500
        // and packets of 1024 bytes it stops at 2048.
        if (StopHere(c, config, transfer.bytes.size(), transfer)) return;
        // The packet count passes this value once, so an upload holds at most once. The wait gives
        // up the lock, letting Release in, and after 20 seconds the upload goes on even without a
        // release.
        if (config.holdAfter >= 0 && transfer.packets.size() == (size_t)config.holdAfter) {
            std::unique_lock<std::mutex> lock(m_lock);
            m_held = true;
            m_changed.notify_all();
            m_changed.wait_for(lock, std::chrono::milliseconds(kReceiveGuardMs), [&] { return m_released; });
        }
        uint8_t count[4];
        if (!SendPacket(c, kStatusAck) || !c.Receive(count, 4, kReceiveGuardMs)) {
            Finish(std::move(transfer));
            return;
        }
        const uint32_t packet = GetBE32(count);
        // Recorded before the check, so a test can also see a count that was rejected.
        transfer.packets.push_back(packet);
        // The count includes its own 4 bytes: 1028 means 1024 data bytes. The tests run in this
        // order because a count below 4 would wrap the subtraction, and one above 1028 would
        // overrun the buffer.
        if (packet < 4 || packet - 4 > kUploadPacketData || !c.Receive(data.data(), packet - 4, kReceiveGuardMs)) {
            Finish(std::move(transfer));
            return;
        }
        transfer.bytes.insert(transfer.bytes.end(), data.begin(), data.begin() + (packet - 4));
    }
    // The last packet may overshoot: 2048 bytes received for an announced 1500 end the loop, but
    // the upload is not complete and is not stored.
    transfer.complete = transfer.bytes.size() == transfer.announced;
    if (SendPacket(c, config.uploadEnd)) transfer.endStatus = config.uploadEnd;
    Finish(std::move(transfer));
}

void AudioStoreDevice::Download(const Request &request, Connection &c, const AudioStoreConfig &config) {
    AudioTransfer transfer;
    transfer.command = request.command;
    transfer.startContent = request.content;
    std::vector<uint8_t> stored;
    // The size test comes first, so the index is never read from a short body. Stored copies the
    // bytes, so a later Store does not change a running download.
    if (request.content.size() != 4 || !Stored(GetBE32(request.content.data()), &stored)) {
        SendStatus(c, kStatusUnknownIndex);
        transfer.endStatus = kStatusUnknownIndex;
        Finish(std::move(transfer));
        return;
    }
    transfer.index = GetBE32(request.content.data());
    transfer.announced = config.announce >= 0 ? (uint32_t)config.announce : (uint32_t)stored.size();
    Reply reply;
    reply.status = config.startStatus;
    reply.content.assign(config.replyBytes, 0);
    // Bytes 28 to 31 are the last word of the 32. A shorter reply carries zeros and no length.
    if (config.replyBytes >= 32) PutBE32(reply.content.data() + 28, transfer.announced);
    if (!c.SendReply(reply) || config.startStatus != 1) {
        Finish(std::move(transfer));
        return;
    }
    // The stored bytes, then the extra ones (a pattern of their own).
    std::vector<uint8_t> out = stored;
    // The pattern starts A5, A4, A7 and repeats after 256 bytes.
    for (uint32_t i = 0; i < config.extraBytes; ++i) out.push_back((uint8_t)(0xA5 ^ i));
    // A chunk of 0 would never advance the loop, so it falls back to 1000.
    const size_t chunk = config.chunk ? config.chunk : 1000;
    size_t at = 0;
    while (at < out.size()) {
        if (StopHere(c, config, at, transfer)) return;
        size_t n = std::min(chunk, out.size() - at);
        // Shortens the packet so that the stop falls on the exact byte: with chunk 1000 and
        // stopAfter 1500 the packets are 1000 and 500. The subtraction cannot wrap, since StopHere
        // just returned false and so at is below stopAfter.
        if (config.stop != AudioStop::None) n = std::min<size_t>(n, config.stopAfter - at);
        if (!SendPacket(c, kStatusData, out.data() + at, n)) {
            Finish(std::move(transfer));
            return;
        }
        transfer.bytes.insert(transfer.bytes.end(), out.begin() + at, out.begin() + at + n);
        at += n;
    }
    transfer.complete = transfer.bytes.size() == transfer.announced;
    // Catches a stop that falls exactly on the last byte, which the loop no longer checks; the end
    // status is then not sent.
    if (StopHere(c, config, at, transfer)) return;
    if (SendPacket(c, kStatusEnd)) transfer.endStatus = kStatusEnd;
    Finish(std::move(transfer));
}

}  // namespace devsim
