// One direction of a sound device, in fixed blocks, for WaveIn and WaveOut.
// Two backends: ALSA (any PCM name, "default" unless the setting says
// otherwise) and a paced null device of our own (kWaveNullDevice) that plays
// into a loopback ring and captures from it, silence when it is empty, at the
// real-time rate of the format. The null device serves machines without a
// sound card and the tests.
#ifndef WAVE_WAVE_STREAM_H
#define WAVE_WAVE_STREAM_H

#include <stdint.h>

#include <memory>
#include <string>

constexpr const char *kWaveNullDevice = "vv-null";

// Sound device name used by the next opens ("default" at start, or the
// environment variable BREVANT_SOUND_DEVICE when it is set).
void SetWaveDeviceName(const char *name);
std::string GetWaveDeviceName();

struct WaveStreamFormat {
    uint32_t sampleRate;
    uint16_t channels;
    uint16_t bitsPerSample;  // 8 or 16
};

class WaveStream {
public:
    virtual ~WaveStream() = default;
    // Transfers exactly `bytes` (one block), waiting as the device needs.
    // Returns `bytes`, 0 after Interrupt, or a negative system error.
    virtual int32_t Read(void *buffer, uint32_t bytes) = 0;
    virtual int32_t Write(const void *buffer, uint32_t bytes) = 0;
    // Wakes a Read or Write in progress and makes every later one return 0.
    // Safe from any thread.
    virtual void Interrupt() = 0;
};

enum class WaveDirection { Capture, Playback };

// Opens the device named by the setting with `bufferBytes` of device buffer.
// Null with a negative system error in *error when it cannot be opened.
std::unique_ptr<WaveStream> OpenWaveStream(WaveDirection direction, const WaveStreamFormat &format,
                                           uint32_t blockBytes, uint32_t bufferBytes, int32_t *error);

// Backends (used by OpenWaveStream).
std::unique_ptr<WaveStream> OpenAlsaWaveStream(const std::string &device, WaveDirection direction,
                                               const WaveStreamFormat &format, uint32_t blockBytes,
                                               uint32_t bufferBytes, int32_t *error);
std::unique_ptr<WaveStream> OpenNullWaveStream(WaveDirection direction, const WaveStreamFormat &format);

// Test control of the null device: while held, its playback takes no block
// (a Write waits), so that a playback ring fills deterministically.
void HoldNullWavePlayback(bool hold);

#endif  // WAVE_WAVE_STREAM_H
