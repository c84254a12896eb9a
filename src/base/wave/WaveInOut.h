// Sound capture (WaveIn) and playback (WaveOut) in fixed blocks, each with a
// ring of buffers worth 240 ms of audio:
//   buffer count = average bytes per second / block size x 240 / 1000
// (integer arithmetic in that order, at least 1).
//
// WaveIn keeps capturing into the same buffers and hands each filled block
// to the callback on its capture thread. WaveOut plays the blocks the caller
// writes, one buffer per block, and never waits: a block that finds its
// buffer still queued is dropped ("no free block!").
//
// Errors (the calling thread's last error): 30 the device cannot be opened
// or started, 41 no memory, 12 open of an open object or close of a closed
// one, 17 a null object, format or callback.
#ifndef WAVE_WAVE_IN_OUT_H
#define WAVE_WAVE_IN_OUT_H

#include <stdint.h>

// The sound format, as the voice modules describe it (PCM only).
typedef struct {
    uint16_t wFormatTag;  // 1: PCM
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;

typedef void (*WaveInDataCallBack)(char *buffer, uint32_t bytes, void *user);

class WaveIn;
class WaveOut;

// Null on failure (the object is freed).
WaveIn *CreateWaveIn(const WAVEFORMATEX *format, uint32_t blockSize, WaveInDataCallBack callback, void *user);
// 0 when closed and freed; -1 with 17 for null, or -1 when the close fails
// (the object is kept). Called from the capture callback itself, it returns 0
// at once: no block follows the running one, and the capture thread is joined
// and the object freed on another thread after the callback returns.
int32_t FreeWaveIn(WaveIn *waveIn);
// Buffers queued at start, for the logs and the tests.
int32_t GetWaveInQueuedCount(const WaveIn *waveIn);

WaveOut *CreateWaveOut(const WAVEFORMATEX *format, uint32_t blockSize);
int32_t FreeWaveOut(WaveOut *waveOut);
// 0 when the block was queued; -1 when the ring is full (block dropped),
// nothing is open or the PCM pointer is null; -1 with 17 for a null object.
int32_t WriteWaveOut(WaveOut *waveOut, const char *pcm, uint32_t bytes);
// The low 16 bits go to both channels (volume x 0x10001). -1 with 17 for a
// null object, -1 without an error when nothing is open.
int32_t SetWaveOutVolume(WaveOut *waveOut, uint32_t volume);
// Both channels' volume word, and the ring size.
uint32_t GetWaveOutVolume(const WaveOut *waveOut);
int32_t GetWaveOutBufferCount(const WaveOut *waveOut);

#endif  // WAVE_WAVE_IN_OUT_H
