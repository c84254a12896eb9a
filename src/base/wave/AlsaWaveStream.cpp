// ALSA backend: a non-blocking PCM whose waits poll the PCM's descriptors
// together with an eventfd that Interrupt signals.
#include <alsa/asoundlib.h>
#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <vector>

#include "base/wave/WaveStream.h"

namespace {

// Read and Write share one transfer loop, with m_capture picking the direction. The stream owns
// the PCM and the eventfd and closes both in the destructor, so no transfer may still be running
// then.
class AlsaWaveStream : public WaveStream {
public:
    AlsaWaveStream(snd_pcm_t *pcm, int wakeFd, uint32_t frameBytes, bool capture)
        : m_pcm(pcm), m_wakeFd(wakeFd), m_frameBytes(frameBytes), m_capture(capture) {
        int n = snd_pcm_poll_descriptors_count(pcm);
        size_t count = n > 0 ? (size_t)n : 0;
        m_fds.resize(count + 1);
        if (count > 0) snd_pcm_poll_descriptors(pcm, m_fds.data(), (unsigned)count);
        m_fds[count] = pollfd{wakeFd, POLLIN, 0};  // the last entry wakes the wait
    }
    ~AlsaWaveStream() override {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        close(m_wakeFd);
    }

    int32_t Read(void *buffer, uint32_t bytes) override { return Transfer(buffer, bytes); }
    int32_t Write(const void *buffer, uint32_t bytes) override { return Transfer(const_cast<void *>(buffer), bytes); }

    void Interrupt() override {
        // The flag is set before the eventfd is signalled, so a thread woken by the signal finds
        // it set. Nothing reads the eventfd back to zero, so an interrupt is final and later waits
        // end at once too.
        m_interrupted.store(true);
        uint64_t one = 1;
        ssize_t r = write(m_wakeFd, &one, sizeof(one));
        (void)r;
    }

private:
    int32_t Transfer(void *buffer, uint32_t bytes) {
        uint8_t *p = static_cast<uint8_t *>(buffer);
        snd_pcm_uframes_t total = bytes / m_frameBytes, done = 0;
        while (done < total) {
            if (m_interrupted.load()) return 0;
            // A non-blocking call may move fewer frames than asked, so done counts them and the
            // next pass continues behind them. With 4-byte frames and 640 bytes, total is 160;
            // after 100 frames the next call starts at byte 400 and asks for 60.
            snd_pcm_sframes_t n = m_capture ? snd_pcm_readi(m_pcm, p + done * m_frameBytes, total - done)
                                            : snd_pcm_writei(m_pcm, p + done * m_frameBytes, total - done);
            if (n > 0) {
                done += (snd_pcm_uframes_t)n;
                continue;
            }
            if (n == -EAGAIN || n == 0) {
                if (!Wait()) return 0;
                continue;
            }
            // Over- or underrun, or a suspend: recover and go on.
            if (snd_pcm_recover(m_pcm, (int)n, 1) < 0) return (int32_t)n;
            // Recovery from an overrun leaves the PCM prepared but stopped, so capture is started
            // again here. Playback starts from the writes that follow.
            if (m_capture) snd_pcm_start(m_pcm);
        }
        return (int32_t)bytes;
    }

    // Waits until the PCM is ready or Interrupt was called.
    bool Wait() {
        for (;;) {
            int r = poll(m_fds.data(), m_fds.size(), -1);
            if (r < 0 && errno == EINTR) continue;
            // An interrupt wins over a ready device, so a close is not held up by audio that keeps
            // flowing.
            if (m_interrupted.load() || (m_fds.back().revents & POLLIN)) return false;
            if (r < 0) return false;
            unsigned short revents = 0;
            // ALSA may use descriptors whose raw events do not match the stream's direction, so
            // this call translates them. The wake entry is left out of the count because it is not
            // the PCM's.
            snd_pcm_poll_descriptors_revents(m_pcm, m_fds.data(), (unsigned)(m_fds.size() - 1), &revents);
            if (revents & (POLLERR | POLLNVAL)) return true;  // the transfer reports and recovers
            if (revents & (m_capture ? POLLIN : POLLOUT)) return true;
        }
    }

    snd_pcm_t *m_pcm;
    int m_wakeFd;
    uint32_t m_frameBytes;
    bool m_capture;
    std::vector<pollfd> m_fds;
    std::atomic<bool> m_interrupted{false};
};

}  // namespace

std::unique_ptr<WaveStream> OpenAlsaWaveStream(const std::string &device, WaveDirection direction,
                                               const WaveStreamFormat &format, uint32_t blockBytes,
                                               uint32_t bufferBytes, int32_t *error) {
    bool capture = direction == WaveDirection::Capture;
    uint32_t frameBytes = (uint32_t)format.channels * (format.bitsPerSample / 8);
    // A zero frame size must stop here because the block and buffer sizes are divided by it below.
    if (frameBytes == 0 || format.sampleRate == 0 || (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
        *error = -EINVAL;
        return nullptr;
    }
    snd_pcm_t *pcm = nullptr;
    int r = snd_pcm_open(&pcm, device.c_str(), capture ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
    if (r < 0) {
        *error = r;
        return nullptr;
    }
    snd_pcm_hw_params_t *hw;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = blockBytes / frameBytes;
    snd_pcm_uframes_t buffer = bufferBytes / frameBytes;
    unsigned int rate = format.sampleRate;
    // The first failing step leaves its negative code in r and skips the rest. The near calls
    // accept the closest rate, period and buffer the device offers. Capture is started here
    // because its waits need incoming data, while playback starts from writes.
    if ((r = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
        (r = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (r = snd_pcm_hw_params_set_format(pcm, hw, format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                               : SND_PCM_FORMAT_S16)) < 0 ||
        (r = snd_pcm_hw_params_set_channels(pcm, hw, format.channels)) < 0 ||
        (r = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0 ||
        (r = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0 ||
        (r = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0 || (r = snd_pcm_hw_params(pcm, hw)) < 0 ||
        (r = snd_pcm_prepare(pcm)) < 0 || (capture && (r = snd_pcm_start(pcm)) < 0)) {
        snd_pcm_close(pcm);
        *error = r;
        return nullptr;
    }
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0) {
        *error = -errno;
        // errno is saved first because closing the PCM may change it.
        snd_pcm_close(pcm);
        return nullptr;
    }
    return std::unique_ptr<WaveStream>(new AlsaWaveStream(pcm, wakeFd, frameBytes, capture));
}
