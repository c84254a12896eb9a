/*
 * Plays the device's side of a picture upload and of a picture preview. In both classes OnRequest
 * runs a link from its start: it picks the answer, and after an accepted start it stays in the
 * call until the link is over. What happened goes into a list guarded by m_lock; each change of
 * that list notifies m_changed, on which the WaitFor methods sleep with a timeout. The sink works
 * on a local copy of the upload and publishes it through Update, while the preview source copies
 * what it will send before it answers.
 */
#include "DevSimPicture.h"

#include <string.h>

#include <chrono>

namespace devsim {

namespace {

constexpr uint32_t kStatusAck = 24;
constexpr uint32_t kUploadBodyLen = 80;
constexpr uint32_t kAnnouncedOffset = 16;
constexpr uint32_t kPacketMax = 4 + 1024;

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

bool SendStatus(Connection &c, uint32_t status) {
    uint8_t word[4];
    PutBE32(word, status);
    std::vector<uint8_t> packet = EncodeFramedPacket(word, sizeof(word));
    return c.Send(packet.data(), packet.size());
}

// Reads until the client closes (or the simulator stops); the byte count.
uint32_t DrainUntilClosed(Connection &c) {
    // One byte at a time, because Receive only tells success or failure: with larger reads a
    // partial tail before the close would go uncounted.
    uint32_t count = 0;
    uint8_t byte = 0;
    while (c.Receive(&byte, 1, -1)) ++count;
    return count;
}

}  // namespace

// Three picture bytes give a 7-byte payload. The length word is not part of it; EncodeFramedPacket
// adds the framing when the payload is sent.
std::vector<uint8_t> PicturePayload(uint32_t status, const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> payload(4 + bytes.size());
    PutBE32(payload.data(), status);
    if (!bytes.empty()) memcpy(payload.data() + 4, bytes.data(), bytes.size());
    return payload;
}

// ---- sink ---------------------------------------------------------------------------------

std::shared_ptr<PictureSink> PictureSink::Create(const PictureSinkConfig &config) {
    return std::shared_ptr<PictureSink>(new PictureSink(config));
}

// shared_from_this needs an object that a shared_ptr already owns, which Create with the private
// constructor guarantees.
void PictureSink::Install(Simulator &simulator) { simulator.SetHandler(kCmdPicUpload, shared_from_this()); }

std::vector<PictureUpload> PictureSink::Uploads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

// Counts over all uploads so far. A refused start counts as ended at once; a start answered with
// status 30 by the relogin count has no entry.
bool PictureSink::WaitForEnded(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        size_t ended = 0;
        for (const PictureUpload &u : m_uploads) ended += u.ended ? 1 : 0;
        return ended >= count;
    });
}

// Looks at the newest upload only, so the count begins again when another upload starts.
bool PictureSink::WaitForPackets(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return !m_uploads.empty() && m_uploads.back().lengthWords.size() >= count;
    });
}

// The release is never taken back: holds reached later, also in other uploads, pass at once.
void PictureSink::ReleaseHold() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_released = true;
    m_changed.notify_all();
}

bool PictureSink::Ack(Connection &c, uint32_t status) {
    for (uint32_t i = 0; i < m_config.acksPerPacket; ++i)
        if (!SendStatus(c, status)) return false;
    return true;
}

// The index stays valid because entries are only appended, never removed.
void PictureSink::Update(size_t index, const PictureUpload &upload) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploads[index] = upload;
    m_changed.notify_all();
}

void PictureSink::OnRequest(const Request &request, Connection &c) {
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
    PictureUpload upload;
    upload.startBody = request.content;
    // A body shorter than 80 bytes leaves the announced length at 0, so the first well-formed
    // packet completes the upload and its bytes all count as beyond.
    if (upload.startBody.size() >= kUploadBodyLen) upload.announced = GetBE32(upload.startBody.data() + kAnnouncedOffset);
    size_t index;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        index = m_uploads.size();
        m_uploads.push_back(upload);
        m_changed.notify_all();
    }
    Reply reply;
    reply.status = m_config.startStatus;
    if (!c.SendReply(reply) || m_config.startStatus != 1) {
        upload.ended = true;
        Update(index, upload);
        return;
    }
    for (uint32_t i = 0; i < m_config.acksAhead; ++i) SendStatus(c, kStatusAck);
    int32_t packets = 0;
    for (;;) {
        // Tested before the read: 0 closes right after the start's answer and any acknowledgements
        // ahead, 2 once the second packet has been dealt with.
        if (m_config.closeAfter >= 0 && packets >= m_config.closeAfter) {
            c.Close();
            break;
        }
        uint8_t word[4];
        if (!c.Receive(word, 4, -1)) break;
        const uint32_t length = GetBE32(word);
        upload.lengthWords.push_back(length);
        // Must come before the buffer is sized, since length - 4 would wrap for a smaller word. A
        // length of 4 is a valid packet without picture bytes.
        if (length < 4 || length > kPacketMax) {
            upload.bad = true;
            Update(index, upload);
            c.Close();
            break;
        }
        std::vector<uint8_t> data(length - 4);
        if (!data.empty() && !c.Receive(data.data(), data.size(), -1)) break;
        ++packets;
        // Cannot wrap, as the kept data never exceed the announced length. With 1500 announced and
        // two packets of 1024 bytes, the second finds room for 476 and adds 548 to beyond.
        const size_t room = upload.announced - upload.data.size();
        const size_t kept = data.size() < room ? data.size() : room;
        upload.data.insert(upload.data.end(), data.begin(), data.begin() + (std::ptrdiff_t)kept);
        upload.beyond += (uint32_t)(data.size() - kept);
        upload.complete = upload.data.size() == upload.announced;
        Update(index, upload);
        if (upload.complete) {
            // The final status takes the place of the last packet's acknowledgement.
            SendStatus(c, m_config.finalStatus);
            upload.beyond += DrainUntilClosed(c);
            break;
        }
        if (m_config.acksUntil >= 0 && packets > m_config.acksUntil) continue;
        // The packet is already published by Update, so a test can see it with WaitForPackets
        // while its acknowledgement is held.
        if (m_config.holdAfter >= 0 && packets == m_config.holdAfter) {
            std::unique_lock<std::mutex> lock(m_lock);
            while (!m_released && !m_changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return m_released; }))
                if (!c.Wait(0)) return;
        }
        if (!Ack(c, kStatusAck)) break;
    }
    upload.ended = true;
    Update(index, upload);
}

// ---- preview source -----------------------------------------------------------------------

std::shared_ptr<PicturePreviewSource> PicturePreviewSource::Create(const PicturePreviewConfig &config) {
    return std::shared_ptr<PicturePreviewSource>(new PicturePreviewSource(config));
}

void PicturePreviewSource::Install(Simulator &simulator) {
    std::shared_ptr<Handler> self = shared_from_this();
    simulator.SetHandler(kCmdPicView, self);
    simulator.SetHandler(kCmdPicViewOld, self);
}

std::vector<PreviewStart> PicturePreviewSource::Starts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_starts;
}

bool PicturePreviewSource::WaitForStarts(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_starts.size() >= count; });
}

bool PicturePreviewSource::WaitForEndedLinks(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_ended >= count; });
}

// Links already accepted go on with the copy they took in OnRequest.
void PicturePreviewSource::SetPayloads(std::vector<std::vector<uint8_t>> payloads) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_config.payloads = std::move(payloads);
}

void PicturePreviewSource::OnRequest(const Request &request, Connection &c) {
    PreviewStart start;
    start.command = request.command;
    start.body = request.content;
    bool close = false;
    std::vector<std::vector<uint8_t>> payloads;
    std::vector<uint8_t> raw;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            start.status = 30;
        } else {
            bool first = true;
            // A start is the first one while every earlier answer was 30. With relogins 2 the
            // answers are 30, 30, firstStatus, then laterStatus.
            for (const PreviewStart &s : m_starts) first = first && s.status == 30;
            start.status = first ? m_config.firstStatus : m_config.laterStatus;
        }
        if (start.status == 1) {
            // Only accepted starts use up faultLinks; refused ones leave the count alone.
            close = m_accepted < m_config.faultLinks;
            ++m_accepted;
            payloads = m_config.payloads;
            if (close) raw = m_config.raw;
        }
        // Counted before the answer: the client may look as soon as its start returns.
        m_starts.push_back(start);
        m_changed.notify_all();
    }
    Reply reply;
    reply.status = start.status;
    if (c.SendReply(reply) && start.status == 1) {
        bool sent = true;
        for (const std::vector<uint8_t> &payload : payloads) {
            std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
            if (!(sent = c.Send(packet.data(), packet.size()))) break;
        }
        if (sent && !raw.empty()) c.Send(raw.data(), raw.size());
        if (close) {
            c.Close();
        } else {
            DrainUntilClosed(c);
        }
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Counts accepted links only, including one whose answer could not be sent.
    if (start.status == 1) ++m_ended;
    m_changed.notify_all();
}

}  // namespace devsim
