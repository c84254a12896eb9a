/*
 * Keeps one process-wide device name behind a mutex and picks the backend of each open from it:
 * the null device's own name gives the paced null stream, another name goes to ALSA.
 */
#include "base/wave/WaveStream.h"

#include <stdlib.h>

#include <mutex>

namespace {

std::mutex g_nameMutex;
std::string *g_deviceName = nullptr;  // made on first use, kept for the process

// The caller holds g_nameMutex for as long as it uses the reference.
std::string &DeviceName() {
    if (!g_deviceName) {
        const char *env = getenv("BREVANT_SOUND_DEVICE");
        g_deviceName = new std::string(env && *env ? env : "default");
    }
    return *g_deviceName;
}

}  // namespace

void SetWaveDeviceName(const char *name) {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    DeviceName() = name && *name ? name : "default";
}

std::string GetWaveDeviceName() {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    return DeviceName();
}

std::unique_ptr<WaveStream> OpenWaveStream(WaveDirection direction, const WaveStreamFormat &format,
                                           uint32_t blockBytes, uint32_t bufferBytes, int32_t *error) {
    *error = 0;
    // A copy, so the name lock is released before the device opens.
    std::string device = GetWaveDeviceName();
    if (device == kWaveNullDevice) return OpenNullWaveStream(direction, format);
    return OpenAlsaWaveStream(device, direction, format, blockBytes, bufferBytes, error);
}
