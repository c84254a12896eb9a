/*
 * Plays the device's end of firmware, alarm-host and device-side upgrades and of disk formatting,
 * and builds package files for tests. OnRequest picks a routine by command, and that routine runs
 * the whole exchange on the connection before it returns. The firmware and alarm-host routines
 * gather an upload in a local record, pass its bytes through Take and hand it to Finish, which
 * wakes waiting tests. The mutex covers the finished records, the device-side state, the relogin
 * counter and the stalled socket, while the configuration is only read once the device exists.
 */
#include "DevSimUpgrade.h"

#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace devsim {

namespace {

// Longest wait for bytes the client is expected to send.
constexpr int32_t kReceiveGuardMs = 20000;
constexpr uint32_t kAlarmHeadBytes = 40;
constexpr uint32_t kAlarmPacketData = 1024;

void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
uint32_t GetBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
void PutLE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// A device packet: total length, status, then `data`.
bool SendPacket(Connection &c, uint32_t status, const std::vector<uint8_t> &data = {}) {
    // The status takes the first 4 payload bytes, so 8 bytes of data make a 12-byte payload for
    // the framing.
    std::vector<uint8_t> payload(4 + data.size());
    PutBE32(payload.data(), status);
    if (!data.empty()) memcpy(payload.data() + 4, data.data(), data.size());
    std::vector<uint8_t> packet = EncodeFramedPacket(payload.data(), payload.size());
    return c.Send(packet.data(), packet.size());
}

// Status 24 of an upgrade: step, sub-step, 2 bytes, percent.
bool SendProgress(Connection &c, uint8_t step, uint8_t subStep, uint32_t percent) {
    // Step 1 at 40 percent becomes 01 28 00 00 00 00 00 28; bytes 2 and 3 stay zero.
    std::vector<uint8_t> data(8, 0);
    data[0] = step;
    data[1] = subStep;
    PutBE32(data.data() + 4, percent);
    return SendPacket(c, 24, data);
}

bool SendStatus(Connection &c, uint32_t status) {
    Reply reply;
    reply.status = status;
    return c.SendReply(reply);
}

}  // namespace

std::shared_ptr<UpgradeDevice> UpgradeDevice::Create(const UpgradeConfig &config) {
    std::shared_ptr<UpgradeDevice> device(new UpgradeDevice(config));
    // The count runs down in a member of its own, so m_config stays as given. No lock is needed,
    // as nobody else has the pointer yet.
    device->m_reloginsLeft = config.relogins;
    return device;
}

void UpgradeDevice::Install(Simulator &simulator) {
    // One object serves all these commands, so its state is shared between them and between
    // connections.
    std::shared_ptr<Handler> self = shared_from_this();
    for (uint32_t command : {kCmdUpgradeFirmware, kCmdUpgradeAdapter, kCmdUpgradeCalibration, kCmdUpgradeOptical,
                             kCmdDeviceLanguage, kCmdAlarmHostProbe, kCmdAlarmHostUpgrade, kCmdDeviceSideUpgrade,
                             kCmdFormatDisk})
        simulator.SetHandler(command, self);
}

std::vector<UpgradeUpload> UpgradeDevice::Uploads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_uploads;
}

bool UpgradeDevice::WaitForUploads(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    // Returns at once when enough uploads have already ended; the predicate also guards against
    // spurious wake-ups.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_uploads.size() >= count; });
}

std::vector<std::vector<uint8_t>> UpgradeDevice::DeviceStarts() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_deviceStarts;
}

bool UpgradeDevice::WaitForDeviceStarts(size_t count, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_deviceStarts.size() >= count; });
}

void UpgradeDevice::Finish(UpgradeUpload upload) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_uploads.push_back(std::move(upload));
    // Wakes both kinds of waiters, since uploads and device-side starts share one condition
    // variable; each rechecks its own list.
    m_changed.notify_all();
}

void UpgradeDevice::Take(UpgradeUpload &upload, bool &same, const uint8_t *bytes, size_t n) const {
    const std::vector<uint8_t> &expected = m_config.expected;
    if (!expected.empty()) {
        const uint64_t at = upload.receivedCount;
        // The length test comes before memcmp and keeps it inside the expected bytes. Once false,
        // `same` stays false. An upload that is merely too short passes here, so the callers also
        // compare the total size.
        same = same && at + n <= expected.size() && memcmp(expected.data() + at, bytes, n) == 0;
    }
    if (m_config.keepBytes) upload.received.insert(upload.received.end(), bytes, bytes + n);
    // Must follow the comparison, which uses the old count as the offset of these bytes.
    upload.receivedCount += n;
}

void UpgradeDevice::OnRequest(const Request &request, Connection &connection) {
    switch (request.command) {
        case kCmdDeviceLanguage: {
            if (!m_config.answerLanguage) {
                SendStatus(connection, 23);
                return;
            }
            Reply reply;
            reply.content.assign(24, 0);
            // Offset 20 is the last word of the 24-byte content.
            PutBE32(reply.content.data() + 20, m_config.language);
            connection.SendReply(reply);
            return;
        }
        case kCmdAlarmHostProbe: SendStatus(connection, m_config.alarmHost ? 1 : 23); return;
        case kCmdAlarmHostUpgrade: AlarmHost(request, connection); return;
        case kCmdDeviceSideUpgrade: DeviceSide(request, connection); return;
        case kCmdFormatDisk: Format(request, connection); return;
        // The four firmware upgrade commands end up here; the record's command field tells them
        // apart afterwards.
        default: Firmware(request, connection); return;
    }
}

void UpgradeDevice::Firmware(const Request &request, Connection &c) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The counter is shared by the four upgrade commands. With relogins = 1 the first start
        // gets status 30 and the second goes on to the configured status. A start turned away here
        // leaves no upload record.
        if (m_reloginsLeft > 0) {
            --m_reloginsLeft;
            SendStatus(c, 30);
            return;
        }
    }
    // With a start status other than 1 the device reads no data and records no upload, so
    // WaitForUploads does not see a refused start.
    if (!SendStatus(c, m_config.startStatus) || m_config.startStatus != 1) return;
    UpgradeUpload upload;
    upload.command = request.command;
    upload.startContent = request.content;
    uint8_t count[4];
    if (!c.Receive(count, 4, kReceiveGuardMs)) {
        Finish(std::move(upload));
        return;
    }
    upload.announced = GetBE32(count);
    // The count includes its own 4 bytes: 40004 announces 40000 data bytes. Counts below 4 are
    // taken as no data instead of wrapping round.
    const uint64_t total = upload.announced >= 4 ? upload.announced - 4 : 0;
    // A device that will stop reading keeps a small receive buffer (no
    // growth with the flow), so that the client's sends stall soon after.
    int stallSocket = -1;
    // The duplicate refers to the same socket as the connection, so the option set through it
    // applies to the upload itself. Other outcomes leave stallSocket at -1, which the later checks
    // rely on.
    if (m_config.outcome == UpgradeOutcome::Stall && (stallSocket = c.DuplicateSocket()) >= 0) {
        const int size = 65536;
        setsockopt(stallSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    }
    const uint32_t piece = m_config.pieceBytes ? m_config.pieceBytes : 16384;
    std::vector<uint8_t> buffer(piece);
    bool same = true;
    while (upload.receivedCount < total) {
        uint64_t want = std::min<uint64_t>(piece, total - upload.receivedCount);
        if (m_config.outcome == UpgradeOutcome::Drop || m_config.outcome == UpgradeOutcome::Stall) {
            // Tested before each read, so dropAfter = 0 ends the upload right after the count. A
            // value at or above the total is never reached inside the loop.
            if (upload.receivedCount >= m_config.dropAfter) {
                const bool stall = m_config.outcome == UpgradeOutcome::Stall;
                if (!stall) c.Close();
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    // Published before Finish: a test woken by WaitForUploads may call
                    // AnswerStalled at once and must find the socket.
                    m_stallSocket = stallSocket;
                }
                Finish(std::move(upload));
                // Reads nothing more until the simulator stops; AnswerStalled may still answer.
                if (stall) c.Wait(120000);
                // Closing and resetting under the lock keeps AnswerStalled from sending on a
                // descriptor that has been closed and perhaps reused.
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_stallSocket >= 0) close(m_stallSocket);
                m_stallSocket = -1;
                return;
            }
            // Shortens the last read so that it ends exactly at dropAfter: with 20000 and pieces
            // of 16384 the reads are 16384 and 3616 bytes. The check above keeps the subtraction
            // from wrapping.
            want = std::min<uint64_t>(want, m_config.dropAfter - upload.receivedCount);
        }
        if (!c.Receive(buffer.data(), (size_t)want, kReceiveGuardMs)) {
            if (stallSocket >= 0) close(stallSocket);
            Finish(std::move(upload));
            return;
        }
        Take(upload, same, buffer.data(), (size_t)want);
        // For 40000 bytes in pieces of 16384 the reports are 40, 81 and 100. The total cannot be
        // zero inside the loop, and the percentage fits the one-byte sub-step.
        const uint32_t percent = (uint32_t)(upload.receivedCount * 100 / total);
        if (!SendProgress(c, 1, (uint8_t)percent, percent)) break;
    }
    if (stallSocket >= 0) close(stallSocket);
    upload.complete = upload.receivedCount == total;
    // The size comparison catches an upload that equals only the beginning of the expected bytes.
    upload.matched = upload.complete && same && (m_config.expected.empty() || total == m_config.expected.size());
    // Reached when the data ended before dropAfter; the link is closed without an end status, and
    // endStatus stays 0.
    if (m_config.outcome == UpgradeOutcome::Drop) {
        c.Close();
    } else if (m_config.outcome != UpgradeOutcome::Silent) {
        for (const auto &step : m_config.stepsAfterUpload) SendProgress(c, step.first, step.second, 100);
        uint32_t status = upload.matched ? 1 : 22;
        if (m_config.outcome == UpgradeOutcome::Fail) status = 22;
        if (m_config.outcome == UpgradeOutcome::LanguageMismatch) status = 38;
        SendPacket(c, status);
        upload.endStatus = status;
    }
    Finish(std::move(upload));
}

bool UpgradeDevice::AnswerStalled(uint32_t status) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Holding the lock through the send keeps Firmware from closing the socket in between.
    if (m_stallSocket < 0) return false;
    uint8_t payload[4];
    PutBE32(payload, status);
    const std::vector<uint8_t> packet = EncodeFramedPacket(payload, sizeof(payload));
    // MSG_NOSIGNAL turns a link closed by the client into a failed send instead of a SIGPIPE that
    // would end the process. A partial send also counts as failure.
    return send(m_stallSocket, packet.data(), packet.size(), MSG_NOSIGNAL) == (ssize_t)packet.size();
}

void UpgradeDevice::AlarmHost(const Request &request, Connection &c) {
    if (!SendStatus(c, m_config.startStatus) || m_config.startStatus != 1) return;
    UpgradeUpload upload;
    upload.command = request.command;
    upload.startContent = request.content;
    // The content must hold the 4-byte length and all 40 head bytes, as the code below reads from
    // it directly. A shorter start is recorded as an incomplete upload.
    if (request.content.size() < 4 + kAlarmHeadBytes) {
        Finish(std::move(upload));
        return;
    }
    upload.announced = GetBE32(request.content.data());
    // A file shorter than 40 bytes fills only part of the head: of 30 announced bytes, 30 are
    // taken and no packet is requested.
    const uint32_t head = std::min(upload.announced, kAlarmHeadBytes);
    bool same = true;
    Take(upload, same, request.content.data() + 4, head);
    std::vector<uint8_t> data(kAlarmPacketData);
    while (upload.receivedCount < upload.announced) {
        // Checked only between packets, so the received count can go past dropAfter by part of a
        // packet.
        if (m_config.outcome == UpgradeOutcome::Drop && upload.receivedCount >= m_config.dropAfter) {
            c.Close();
            Finish(std::move(upload));
            return;
        }
        // A file of 1100 bytes has 40 from the start, so the requests report 3 and then 96
        // percent, answered by packets with counts 1028 and 40.
        const uint32_t percent = (uint32_t)(upload.receivedCount * 100 / upload.announced);
        std::vector<uint8_t> ack(8, 0);
        PutBE32(ack.data() + 4, percent);
        uint8_t count[4];
        if (!SendPacket(c, 24, ack) || !c.Receive(count, 4, kReceiveGuardMs)) {
            Finish(std::move(upload));
            return;
        }
        const uint32_t packet = GetBE32(count);
        upload.packets.push_back(packet);
        const uint32_t n = packet - 4;
        // The test for counts below 4 comes first, because n has wrapped round for them; the upper
        // limit keeps Receive inside the buffer.
        if (packet < 4 || n > kAlarmPacketData || !c.Receive(data.data(), n, kReceiveGuardMs)) {
            Finish(std::move(upload));
            return;
        }
        Take(upload, same, data.data(), n);
    }
    // Equality matters here: a last packet that carries more than the file had left ends the loop
    // but leaves the upload incomplete.
    upload.complete = upload.receivedCount == upload.announced;
    upload.matched =
        upload.complete && same && (m_config.expected.empty() || upload.announced == m_config.expected.size());
    if (m_config.outcome != UpgradeOutcome::Silent) {
        uint32_t status = upload.matched ? 1 : 22;
        if (m_config.outcome == UpgradeOutcome::Fail) status = 22;
        if (m_config.outcome == UpgradeOutcome::LanguageMismatch) status = 38;
        SendPacket(c, status);
        upload.endStatus = status;
    }
    Finish(std::move(upload));
}

void UpgradeDevice::DeviceSide(const Request &request, Connection &c) {
    bool report;
    bool breakLink;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        report = !m_deviceDone;
        // The break is decided and marked as used in one locked step, so only one start gets it
        // and the next one runs through.
        breakLink = report && !m_deviceBroken && m_config.deviceBreakAfter >= 0;
        if (breakLink) m_deviceBroken = true;
        if (report) m_deviceStarts.push_back(request.content);
        m_changed.notify_all();
    }
    // Once a run has reported all its values, further requests count as stop orders and are not
    // added to m_deviceStarts.
    if (!report) {
        SendStatus(c, m_config.deviceStopStatus);
        return;
    }
    if (!SendStatus(c, 1)) return;
    for (size_t i = 0; i < m_config.deviceReports.size(); ++i) {
        // With deviceBreakAfter = 2, reports 0 and 1 go out and the link closes before report 2; 0
        // closes it right after the start answer.
        if (breakLink && (int32_t)i == m_config.deviceBreakAfter) {
            c.Close();
            return;
        }
        std::vector<uint8_t> value(4);
        PutBE32(value.data(), m_config.deviceReports[i]);
        if (!SendPacket(c, 24, value)) return;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set before the end status goes out, so that a client sending its stop order on receipt
        // of that status is not taken for a new start.
        m_deviceDone = true;
    }
    std::vector<uint8_t> value(4, 0);
    SendPacket(c, m_config.deviceEnd, value);
}

void UpgradeDevice::Format(const Request &, Connection &c) {
    if (!SendStatus(c, m_config.startStatus) || m_config.startStatus != 1) return;
    // Each report carries the pair as two big-endian words, disk first; a failed send ends the
    // format without an end status.
    for (const auto &r : m_config.formatReports) {
        std::vector<uint8_t> data(8);
        PutBE32(data.data(), r.first);
        PutBE32(data.data() + 4, r.second);
        if (!SendPacket(c, 28, data)) return;
    }
    if (m_config.formatEnd != 0) SendPacket(c, m_config.formatEnd);
}

// ---- package files --------------------------------------------------------------------------

void ScramblePackageHeader(const uint8_t key[16], uint8_t *header, uint32_t length) {
    // The key shifts by one byte every 16 bytes: byte 1 uses key byte 1, byte 17 key byte 2, and
    // byte 31 wraps to key byte 0. `header` must therefore point at the header's start.
    for (uint32_t i = 0; i < length; ++i) header[i] ^= key[(i % 16 + i / 16) % 16];
}

std::vector<uint8_t> BuildUpgradePackage(const uint8_t key[16], const std::vector<PackageImage> &images) {
    std::vector<uint8_t> file;
    for (const PackageImage &image : images) {
        // At least 24 bytes are laid out so that the fixed fields up to offset 23 fit; the length
        // field still holds the requested value, which lets a test build a malformed header.
        const uint32_t length = std::max<uint32_t>(image.headerLength, 24);
        std::vector<uint8_t> header(length, 0);
        if (image.magic) memcpy(header.data(), "PTRV", 4);
        PutLE32(header.data() + 8, image.headerLength);
        PutLE32(header.data() + 20, image.language);
        // From 36 bytes on, the two part lengths in the last 12 bytes lie clear of the language
        // word at 20.
        if (length >= 36) {
            const uint64_t package = image.packageLength >= 0 ? (uint64_t)image.packageLength
                                                               : (uint64_t)length + image.image.size();
            // Split in two parts as the tools do: the header, then the rest.
            const uint32_t first = (uint32_t)std::min<uint64_t>(package, length);
            // A 64-byte header with a 1000-byte image stores 64 at offset 52 and 1000 at offset
            // 56. A configured package length of 50 gives 50 and 0.
            PutLE32(header.data() + length - 12, first);
            PutLE32(header.data() + length - 8, (uint32_t)(package - first));
        }
        // Comes after all fields are written; the image itself is appended unscrambled.
        ScramblePackageHeader(key, header.data(), length);
        file.insert(file.end(), header.begin(), header.end());
        file.insert(file.end(), image.image.begin(), image.image.end());
    }
    return file;
}

std::pair<size_t, size_t> PackageImageRange(const std::vector<PackageImage> &images, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        // Must use the same minimum of 24 as BuildUpgradePackage, or the later offsets would
        // shift.
        const size_t size = std::max<uint32_t>(images[i].headerLength, 24) + images[i].image.size();
        if (i == index) return {start, size};
        start += size;
    }
    // An index past the last image gives the file's total size and an empty range.
    return {start, 0};
}

}  // namespace devsim
