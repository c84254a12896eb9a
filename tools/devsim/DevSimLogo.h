// A matrix decoder taking logo uploads (0x4053E): the 32-byte header is
// answered with the configured status; after status 1 the device reads the
// logo length (header bytes 28-31, big-endian) of raw data and answers with a
// length-prefixed packet of two big-endian words, the second the final status.
#ifndef DEVSIM_LOGO_H
#define DEVSIM_LOGO_H

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdUploadLogo = 0x4053E;

struct LogoConfig {
    uint32_t headStatus = 1;
    uint32_t finalStatus = 1;
    bool shortAnswer = false;  // the answer to the data holds one word only
};

class LogoDevice : public Handler, public std::enable_shared_from_this<LogoDevice> {
public:
    static std::shared_ptr<LogoDevice> Create(const LogoConfig &config);
    void Install(Simulator &simulator);
    void OnRequest(const Request &request, Connection &connection) override;

    std::vector<uint8_t> Head() const;  // the last header's content
    std::vector<uint8_t> Data() const;  // the last upload's data
    uint32_t Uploads() const;           // headers seen

private:
    explicit LogoDevice(const LogoConfig &config) : m_config(config) {}
    LogoConfig m_config;
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_head;
    std::vector<uint8_t> m_data;
    uint32_t m_uploads = 0;
};

}  // namespace devsim

#endif  // DEVSIM_LOGO_H
