// One ALSA playback stream of signed 16-bit interleaved samples. Writes never
// block the play thread: what does not fit into the device buffer is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace vidmo {

class SoundOut {
public:
    ~SoundOut();
    // Opens the device named by VIDMO_SOUND_DEVICE ("default" when unset); false when it cannot.
    bool Open(int rate, int channels);
    // Writes samples scaled by volume (0..0xFFFF); reconfigures when the format changes.
    void Write(const int16_t *samples, int frames, int channels, int rate, uint16_t volume);
    // Drops what is queued (pause, seek, stop).
    void Drop();

private:
    bool Configure(int rate, int channels);
    snd_pcm_t *pcm_ = nullptr;
    int rate_ = 0, channels_ = 0;
    std::vector<int16_t> scaled_;
};

}  // namespace vidmo
