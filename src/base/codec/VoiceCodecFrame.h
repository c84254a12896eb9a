// Frame interface of the three voice codecs (G.711, the wideband G.722.1
// codec at 16 kHz, G.726 at 16 kbit/s): fixed frame sizes, codec instances
// owned behind opaque handles, and the library's error codes. Used by voice
// talk, voice broadcast and the exported codec functions.
//
// Sample buffers are 16-bit signed PCM in host order, one channel; they may
// sit at any byte address. Every failure sets the calling thread's last
// error (17 for null buffers and bad handles, 41 when an instance cannot be
// made) and leaves the caller's buffers untouched; a G.726 core refusal
// during a frame gives 0 without an error code.
#ifndef CODEC_VOICE_CODEC_FRAME_H
#define CODEC_VOICE_CODEC_FRAME_H

#include <stdint.h>

#include "base/codec/G726.h"

// "No handle".
constexpr intptr_t kNoCodecHandle = -1;

constexpr uint32_t kG711DecodeSamples = 160;
constexpr uint32_t kG722CodedBytes = 80;
constexpr uint32_t kG722PcmBytes = 1280;
constexpr uint32_t kG726CodedBytes = 80;
constexpr uint32_t kG726PcmBytes = 640;

// G.711 (law 0 mu-law, anything else A-law): `count` samples into as many
// bytes; decoding always takes 160 bytes. 1, or 0 with error 17.
int32_t EncodeG711Frame(uint32_t law, uint32_t count, const void *pcm, uint8_t *coded);
int32_t DecodeG711Frame(uint32_t law, const uint8_t *coded, void *pcm);

// Wideband codec. Decoders at 16000, 24000 or 32000 bit/s; encoders at
// 16000. Init gives a handle or -1 (error 41). Decode takes 80 bytes and
// writes 640 bytes per whole frame in them (1280 at 16 kbit/s); encode takes
// 1280 bytes and writes 80. Releases ignore 0 and -1.
intptr_t InitG722Decoder(int32_t bitRate);
int32_t DecodeG722Frame(intptr_t handle, const uint8_t *coded, void *pcm);
void ReleaseG722Decoder(intptr_t handle);
intptr_t InitG722Encoder();
int32_t EncodeG722Frame(intptr_t handle, const void *pcm, uint8_t *coded);
void ReleaseG722Encoder(intptr_t handle);

// G.726 at 16 kbit/s. Init writes the codec instance into *instance and
// returns the state block's address (the same value), or -1 (error 41).
// Frames are 320 samples against 80 bytes. Releases ignore 0 and -1.
intptr_t InitG726Encoder(void **instance);
int32_t EncodeG726Frame(void *instance, G726EncProcessParam *param);
void ReleaseG726Encoder(intptr_t block);
intptr_t InitG726Decoder(void **instance);
int32_t DecodeG726Frame(void *instance, G726DecProcessParam *param);
void ReleaseG726Decoder(intptr_t block);

#endif  // CODEC_VOICE_CODEC_FRAME_H
