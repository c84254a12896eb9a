// The paced null device: each block takes its real-time duration (deadlines
// on the monotonic clock, waited on a condition variable), playback
// goes into a process-wide loopback ring and capture reads from it.
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/wave/WaveStream.h"

namespace {

using Clock = std::chrono::steady_clock;

// Loopback ring shared by the null device's playback and capture.
class LoopbackRing {
public:
    void Put(const uint8_t *data, uint32_t bytes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (uint32_t i = 0; i < bytes; ++i) {
            if (m_used == sizeof(m_ring)) {  // full: the oldest byte goes
                m_head = (m_head + 1) % sizeof(m_ring);
                --m_used;
            }
            m_ring[(m_head + m_used) % sizeof(m_ring)] = data[i];
            ++m_used;
        }
    }
    // Whatever is there, the rest silence.
    void Take(uint8_t *data, uint32_t bytes, uint8_t silence) {
        std::lock_guard<std::mutex> lock(m_mutex);
        uint32_t n = bytes < m_used ? bytes : m_used;
        for (uint32_t i = 0; i < n; ++i) data[i] = m_ring[(m_head + i) % sizeof(m_ring)];
        m_head = (m_head + n) % sizeof(m_ring);
        m_used -= n;
        memset(data + n, silence, bytes - n);
    }

private:
    std::mutex m_mutex;
    uint8_t m_ring[65536];
    uint32_t m_head = 0;
    uint32_t m_used = 0;
};

LoopbackRing &Loopback() {
    static LoopbackRing ring;
    return ring;
}

std::mutex g_holdMutex;
std::condition_variable g_holdChanged;
bool g_hold = false;

class NullWaveStream : public WaveStream {
public:
    NullWaveStream(WaveDirection direction, const WaveStreamFormat &format)
        : m_direction(direction), m_format(format), m_next(Clock::now()) {}

    int32_t Read(void *buffer, uint32_t bytes) override {
        if (!WaitBlock(bytes, false)) return 0;
        Loopback().Take(static_cast<uint8_t *>(buffer), bytes, m_format.bitsPerSample == 8 ? 0x80 : 0);
        return (int32_t)bytes;
    }

    int32_t Write(const void *buffer, uint32_t bytes) override {
        if (!WaitBlock(bytes, true)) return 0;
        Loopback().Put(static_cast<const uint8_t *>(buffer), bytes);
        return (int32_t)bytes;
    }

    void Interrupt() override {
        {
            std::lock_guard<std::mutex> lock(g_holdMutex);
            m_interrupted = true;
        }
        g_holdChanged.notify_all();
    }

private:
    // Waits until the block's time has come (and, for playback, the device is
    // not held); false when interrupted.
    bool WaitBlock(uint32_t bytes, bool playback) {
        uint32_t bytesPerSecond = m_format.sampleRate * m_format.channels * (m_format.bitsPerSample / 8);
        if (bytesPerSecond == 0) bytesPerSecond = 1;
        std::unique_lock<std::mutex> lock(g_holdMutex);
        if (playback) g_holdChanged.wait(lock, [this] { return m_interrupted || !g_hold; });
        // Each block takes at least its own duration after the previous one;
        // a stream that fell behind does not catch up in a burst.
        Clock::time_point now = Clock::now();
        if (m_next < now) m_next = now;
        m_next += std::chrono::microseconds((int64_t)bytes * 1000000 / bytesPerSecond);
        g_holdChanged.wait_until(lock, m_next, [this] { return m_interrupted; });
        return !m_interrupted;
    }

    WaveDirection m_direction;
    WaveStreamFormat m_format;
    Clock::time_point m_next;
    bool m_interrupted = false;  // guarded by g_holdMutex
};

}  // namespace

std::unique_ptr<WaveStream> OpenNullWaveStream(WaveDirection direction, const WaveStreamFormat &format) {
    return std::unique_ptr<WaveStream>(new NullWaveStream(direction, format));
}

void HoldNullWavePlayback(bool hold) {
    {
        std::lock_guard<std::mutex> lock(g_holdMutex);
        g_hold = hold;
    }
    g_holdChanged.notify_all();
}
