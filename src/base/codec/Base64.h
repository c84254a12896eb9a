// Base64 of the login challenge and of a few configuration texts: the
// standard alphabet (A-Z, a-z, 0-9, '+', '/') with '=' padding.
#ifndef CODEC_BASE64_H
#define CODEC_BASE64_H

#include <stdint.h>

// Encodes `length` bytes into `output`, with CR LF after every full line of
// 76 characters (also after the last line when it is full); a final group of
// one or two bytes ends the text without a line break. No zero byte is
// written. The output needs 4 × ceil(length / 3) + 2 × (full lines) bytes.
// Returns the number of characters written (CR LF counted), or -1 for a null
// input, null output, zero length or a result longer than INT32_MAX.
int32_t Base64EncodeWithLineBreaks(const uint8_t *bytes, uint32_t length, char *output);

// Decodes `textLength` characters of `text` in groups of four; a CR or LF
// where a group would begin is skipped, and a zero byte there ends the text.
// A group gives three bytes, one when its third character is '=', two when
// its fourth is '='; a padded group ends the data. Writes the bytes and a
// zero byte after them into `output` (`outputSize` bytes) and returns the
// number of bytes. Returns -1 with nothing written for a null text or
// output, zero length, a character outside the alphabet, an incomplete final
// group, data after a padded group, or an output too small for the bytes and
// the zero byte.
int32_t Base64Decode(const char *text, uint32_t textLength, uint8_t *output, uint32_t outputSize);

#endif  // CODEC_BASE64_H
