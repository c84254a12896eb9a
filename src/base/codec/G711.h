// G.711 core: 16-bit linear PCM against 8-bit A-law or mu-law code words,
// sample by sample, in the transmitted form (A-law with its even bits
// inverted). Stateless; the pointers are not checked (the frame layer does).
#ifndef CODEC_G711_H
#define CODEC_G711_H

#include <stdint.h>

// Law flag 0 selects mu-law, any other value A-law.
void G711Encode(uint32_t law, uint32_t count, const int16_t *samples, uint8_t *codes);
void G711Decode(uint32_t law, uint32_t count, int16_t *samples, const uint8_t *codes);

uint8_t G711ALawCompress(int16_t sample);
int16_t G711ALawExpand(uint8_t code);
uint8_t G711MuLawCompress(int16_t sample);
int16_t G711MuLawExpand(uint8_t code);

#endif  // CODEC_G711_H
