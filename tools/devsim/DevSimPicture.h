// Pictures of a simulated device: a picture sink for uploads (0x11131A) and a
// picture-preview source (0x1119D0, and 0x1119B0 of older devices).
//
// Sink: the 80-byte start body announces the picture's length at offset 16
// (big-endian). After its answer the sink reads the client's packets - a
// big-endian length word that counts itself (4..1028), then the picture
// bytes - and acknowledges each with status 24 until the announced length
// has arrived; then it sends the final status (1, or 23 for a refusal) and
// keeps reading until the client closes, counting any byte beyond the
// announced length. Faults: acknowledgements sent twice or ahead of the
// packets (out of order), acknowledgements that stop after some packets
// (missing), a close after some packets (the device stops mid-transfer), and
// an acknowledgement held until the test lets it go.
//
// Source: each start is answered (status 30 first a configured number of
// times, then the first link's status and later links' status), then the
// configured payloads (status word first) go out, each framed with its
// length. The first `faultLinks` links then send the configured raw bytes
// (e.g. a length word that is no packet's) and are closed; other links stay
// open, silent, until the client closes.
#ifndef DEVSIM_PICTURE_H
#define DEVSIM_PICTURE_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdPicUpload = 0x11131A;
constexpr uint32_t kCmdPicView = 0x1119D0;
constexpr uint32_t kCmdPicViewOld = 0x1119B0;

struct PictureSinkConfig {
    uint32_t startStatus = 1;
    uint32_t relogins = 0;      // answer the start with status 30 this many times first
    uint32_t finalStatus = 1;   // after the announced length: 1 finished, 23 refused
    uint32_t acksPerPacket = 1;  // 2: every acknowledgement twice
    uint32_t acksAhead = 0;      // acknowledgements sent before the first packet is read
    int32_t acksUntil = -1;      // acknowledge only this many packets (-1: all)
    int32_t closeAfter = -1;     // close the link after this many packets (-1: never)
    int32_t holdAfter = -1;      // after this many packets the next acknowledgement waits for ReleaseHold
};

// One upload as the sink received it.
struct PictureUpload {
    std::vector<uint8_t> startBody;
    uint32_t announced = 0;
    std::vector<uint32_t> lengthWords;  // each packet's length word, in order
    std::vector<uint8_t> data;          // the picture bytes up to the announced length
    uint32_t beyond = 0;                // bytes received after the announced length
    bool complete = false;              // the announced length arrived
    bool bad = false;                   // a length word outside 4..1028
    bool ended = false;                 // the link is over
};

class PictureSink : public Handler, public std::enable_shared_from_this<PictureSink> {
public:
    static std::shared_ptr<PictureSink> Create(const PictureSinkConfig &config);
    void Install(Simulator &simulator);

    std::vector<PictureUpload> Uploads() const;
    // Waits until `count` uploads are over (their links ended).
    bool WaitForEnded(size_t count, uint32_t timeoutMs) const;
    // Waits until the current upload received `count` packets.
    bool WaitForPackets(size_t count, uint32_t timeoutMs) const;
    // Lets a held acknowledgement go.
    void ReleaseHold();

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit PictureSink(const PictureSinkConfig &config) : m_config(config), m_reloginsLeft(config.relogins) {}
    bool Ack(Connection &c, uint32_t status);
    void Update(size_t index, const PictureUpload &upload);

    PictureSinkConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    bool m_released = false;
    std::vector<PictureUpload> m_uploads;
};

struct PicturePreviewConfig {
    uint32_t relogins = 0;
    uint32_t firstStatus = 1;  // answer to the first start that is not a relogin refusal
    uint32_t laterStatus = 1;  // answer to the starts after it
    std::vector<std::vector<uint8_t>> payloads;  // status word first; sent on every accepted link
    std::vector<uint8_t> raw;                    // sent as they are after the payloads of a faulty link
    uint32_t faultLinks = 0;                     // the first links: raw bytes, then closed
};

struct PreviewStart {
    uint32_t command = 0;
    std::vector<uint8_t> body;
    uint32_t status = 0;  // the answer it got
};

class PicturePreviewSource : public Handler, public std::enable_shared_from_this<PicturePreviewSource> {
public:
    static std::shared_ptr<PicturePreviewSource> Create(const PicturePreviewConfig &config);
    void Install(Simulator &simulator);

    std::vector<PreviewStart> Starts() const;
    bool WaitForStarts(size_t count, uint32_t timeoutMs) const;
    // Links whose client closed them (or that the source closed).
    bool WaitForEndedLinks(size_t count, uint32_t timeoutMs) const;
    // The payloads that every later accepted link sends.
    void SetPayloads(std::vector<std::vector<uint8_t>> payloads);

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit PicturePreviewSource(const PicturePreviewConfig &config)
        : m_config(config), m_reloginsLeft(config.relogins) {}

    PicturePreviewConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    uint32_t m_reloginsLeft = 0;
    uint32_t m_accepted = 0;
    size_t m_ended = 0;
    std::vector<PreviewStart> m_starts;
};

// A device packet as the preview source sends it: length word, then the payload.
std::vector<uint8_t> PicturePayload(uint32_t status, const std::vector<uint8_t> &bytes);

}  // namespace devsim

#endif  // DEVSIM_PICTURE_H
