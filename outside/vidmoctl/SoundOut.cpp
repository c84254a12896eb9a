/*
 * Feeds interleaved 16-bit samples to one ALSA playback device. Open has to succeed before Write
 * or Drop has any effect. Each Write goes through Configure first, which does nothing while the
 * format stays the same and otherwise sets the device up again.
 */
#include "SoundOut.h"

#include <alsa/asoundlib.h>

#include <cstdlib>

namespace vidmo {

SoundOut::~SoundOut() {
    if (pcm_) snd_pcm_close(pcm_);
}

bool SoundOut::Open(int rate, int channels) {
    const char *name = std::getenv("VIDMO_SOUND_DEVICE");
    if (!name || !*name) name = "default";
    if (snd_pcm_open(&pcm_, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        pcm_ = nullptr;
        return false;
    }
    if (!Configure(rate, channels)) {
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        return false;
    }
    return true;
}

bool SoundOut::Configure(int rate, int channels) {
    if (rate == rate_ && channels == channels_) return true;
    if (rate_) {
        snd_pcm_drop(pcm_);
        snd_pcm_hw_free(pcm_);
    }
    // Cleared first, so that after a failed setup the next Write tries again instead of matching
    // the old format.
    rate_ = channels_ = 0;
    if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(channels),
                           unsigned(rate), 1, 500000) < 0)
        return false;
    rate_ = rate;
    channels_ = channels;
    return true;
}

void SoundOut::Write(const int16_t *samples, int frames, int channels, int rate, uint16_t volume) {
    if (!pcm_ || frames <= 0 || channels < 1 || rate < 1000) return;
    if (!Configure(rate, channels)) return;
    const int16_t *data = samples;
    if (volume != 0xFFFF) {
        scaled_.resize(size_t(frames) * channels);
        // Sample 1000 at volume 0x8000 becomes 500; even -32768 * 65534 still fits in int32_t.
        for (size_t i = 0; i < scaled_.size(); ++i) scaled_[i] = int16_t(int32_t(samples[i]) * volume / 0xFFFF);
        data = scaled_.data();
    }
    // The second attempt follows a successful recovery, for example from an underrun.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data, snd_pcm_uframes_t(frames));
        if (n >= 0 || n == -EAGAIN) return;     // written, or no room: drop the rest
        if (snd_pcm_recover(pcm_, int(n), 1) < 0) return;
    }
}

void SoundOut::Drop() {
    if (pcm_ && rate_) {
        snd_pcm_drop(pcm_);
        snd_pcm_prepare(pcm_);
    }
}

}  // namespace vidmo
