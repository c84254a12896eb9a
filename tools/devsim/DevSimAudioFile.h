// Audio store of a simulated device: audio files kept under an audio index.
//
// Upload (0x111249): the 36-byte start body names the index (bytes 0..3) and
// the total length (bytes 32..35), big-endian. The start is answered (the
// configured status); the device then asks for each packet with a status-3
// packet and reads one packet of a 4-byte big-endian count (data + 4) and at
// most 1024 data bytes, until the announced total arrived; it keeps the bytes
// under the index and ends with status 5 (or the configured end status).
//
// Download (0x11124A): the 4-byte start body names the index. An unknown
// index is refused (status 23). The reply carries 32 bytes whose last word is
// the announced length (the stored length unless configured otherwise); the
// stored bytes follow as status-20 packets (8-byte head: length, status) of
// `chunk` bytes each, then status 5.
//
// A test may hold an upload after some packets until it releases it.
// Faults: a device that never acknowledges an upload (silence); a device that
// stops after some bytes of an upload or download, by closing the link or by
// going silent; a download that sends more bytes than it announced, or ends
// with fewer.
#ifndef DEVSIM_AUDIO_FILE_H
#define DEVSIM_AUDIO_FILE_H

#include <stdint.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdAudioUpload = 0x111249;
constexpr uint32_t kCmdAudioDownload = 0x11124A;

enum class AudioStop {
    None,
    Close,   // close the link after `stopAfter` data bytes
    Silent,  // say nothing more after `stopAfter` data bytes; the link stays open
};

struct AudioStoreConfig {
    uint32_t startStatus = 1;
    // Upload.
    bool acknowledge = true;      // false: never ask for a packet (silence after the start's answer)
    uint32_t uploadEnd = 5;       // status after the last byte (4: refused)
    int32_t holdAfter = -1;       // after this many packets wait for Release() before asking for more
    // Download.
    uint32_t chunk = 1000;        // data bytes per status-20 packet
    int64_t announce = -1;        // the announced length; -1: the stored length
    uint32_t replyBytes = 32;     // content bytes of the start's reply (the length word only from 32 on)
    uint32_t extraBytes = 0;      // bytes sent after the stored ones (beyond the announcement)
    // Both directions.
    AudioStop stop = AudioStop::None;
    uint64_t stopAfter = 0;
};

// One transfer as the device saw it.
struct AudioTransfer {
    uint32_t command = 0;
    std::vector<uint8_t> startContent;
    uint32_t index = 0;
    uint32_t announced = 0;        // upload: the body's total; download: the reply's length word
    std::vector<uint32_t> packets;  // upload: each packet's count word
    std::vector<uint8_t> bytes;    // the data received (upload) or sent (download)
    bool complete = false;         // every announced byte went across
    uint32_t endStatus = 0;        // the last status the device sent (0: none)
};

class AudioStoreDevice : public Handler, public std::enable_shared_from_this<AudioStoreDevice> {
public:
    static std::shared_ptr<AudioStoreDevice> Create(const AudioStoreConfig &config);
    void Install(Simulator &simulator);

    // Puts `bytes` under `index` (as an upload would).
    void Store(uint32_t index, std::vector<uint8_t> bytes);
    // The bytes under `index`; false when there are none.
    bool Stored(uint32_t index, std::vector<uint8_t> *bytes) const;
    void SetConfig(const AudioStoreConfig &config);
    // Waits until an upload holds (holdAfter); false on time-out.
    bool WaitForHold(uint32_t timeoutMs) const;
    // Lets a held upload go on.
    void Release();

    std::vector<AudioTransfer> Transfers() const;
    // Waits until `count` transfers have ended on the device's side; false on time-out.
    bool WaitForTransfers(size_t count, uint32_t timeoutMs) const;

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit AudioStoreDevice(const AudioStoreConfig &config) : m_config(config) {}
    void Upload(const Request &request, Connection &connection, const AudioStoreConfig &config);
    void Download(const Request &request, Connection &connection, const AudioStoreConfig &config);
    void Finish(AudioTransfer transfer);
    // The configured stop once `done` data bytes went across: true when the
    // device stopped (the transfer is then recorded).
    bool StopHere(Connection &c, const AudioStoreConfig &config, uint64_t done, AudioTransfer &transfer);

    AudioStoreConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::map<uint32_t, std::vector<uint8_t>> m_store;
    std::vector<AudioTransfer> m_transfers;
    bool m_held = false;
    bool m_released = false;
};

}  // namespace devsim

#endif  // DEVSIM_AUDIO_FILE_H
