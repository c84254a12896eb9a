// A device taking file uploads: the inquest uploads (0x30D09 with the file
// record, 0x30D20 with a room record first) and the typed upload (0x113014
// with its 44-byte parameter first). The file record (40 bytes) holds the
// file name (36 bytes) and its size (big-endian) at its end.
//
// The start is answered (status 30 first a configured number of times, then
// the configured status). Then the device reads the data packets - a
// big-endian length n and n bytes - and keeps the bytes and every packet's
// n. A packet whose n + 4 exceeds 36864, or whose bytes pass the announced
// size, is counted as bad and the link closes. After each packet the device
// answers "uploading" (24) unless it is held (the test releases each answer
// with Release) or silent; once every announced byte arrived it sends the
// final status. A failure status can replace the answer after a given
// packet. Faults: silence (no answer at all) and close (after a given
// number of packets); raw bytes after the start's answer (malformed packets).
#ifndef DEVSIM_INQUEST_UPLOAD_H
#define DEVSIM_INQUEST_UPLOAD_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdInquestUpload = 0x30D09;
constexpr uint32_t kCmdInquestUploadRoom = 0x30D20;
constexpr uint32_t kCmdTypedUpload = 0x113014;
constexpr uint32_t kUploadPacketMax = 36864;

struct InquestUploadConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;
    uint32_t finalStatus = 1;
    std::vector<uint32_t> beforeData;  // statuses sent right after the start's answer (e.g. 301 waiting)
    std::vector<uint8_t> rawBeforeData;  // bytes sent as they are after those (e.g. a bad length word)
    bool held = false;    // each "uploading" answer waits for Release
    bool silent = false;  // no status at all after the start
    int32_t failAfter = -1;  // after this many packets send `failStatus` instead (-1: never)
    uint32_t failStatus = 503;
    int32_t closeAfter = -1;  // close the link after this many packets (-1: never)
};

struct UploadStart {
    uint32_t command = 0;
    std::vector<uint8_t> body;
};

class InquestUploadDevice : public Handler, public std::enable_shared_from_this<InquestUploadDevice> {
public:
    static std::shared_ptr<InquestUploadDevice> Create(const InquestUploadConfig &config);
    void Install(Simulator &simulator);

    std::vector<UploadStart> Starts() const;
    std::vector<uint32_t> Packets() const;  // each packet's length word
    std::vector<uint8_t> Data() const;
    uint32_t Bad() const;
    uint32_t Answers() const;  // "uploading" answers sent
    bool Closed() const;       // the link of the last start ended

    bool WaitForPackets(size_t count, uint32_t timeoutMs) const;
    bool WaitForClosed(uint32_t timeoutMs) const;
    // Lets the device send one held "uploading" answer.
    void Release();

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit InquestUploadDevice(const InquestUploadConfig &config)
        : m_config(config), m_reloginsLeft(config.relogins) {}
    bool SendStatus(Connection &c, uint32_t status);

    InquestUploadConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    uint32_t m_releases = 0;
    uint32_t m_bad = 0;
    uint32_t m_answers = 0;
    bool m_closed = false;
    std::vector<UploadStart> m_starts;
    std::vector<uint32_t> m_packets;
    std::vector<uint8_t> m_data;
};

}  // namespace devsim

#endif  // DEVSIM_INQUEST_UPLOAD_H
