// Decoder and matrix-decode records: the records that decoder devices and the
// decoding boards of matrix systems exchange (decoder channels, transparent
// ports, playback control, link status, dynamic decoding, channel status and
// information, remote playback, the stream-source record) and the dispatcher
// that picks one by its conversion id.
//
// Device IPv4 addresses in these records are words in reversed-octet order;
// the application holds dotted text. Every converter reads the size word of
// the record it reads (6 for the device side, 17 for the application side)
// and writes the size word of the record it writes.
#ifndef CONVERT_DECODER_H
#define CONVERT_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kDecoderInfoKind;          // 0x1010, 1256 / 1144
extern const RecordKind kDecoderTransPortKind;     // 0x1011, 36 / 60
extern const RecordKind kDecoderPlayBackCtrlKind;  // 0x1012, 112 / 124
extern const RecordKind kDecoderSpecialConKind;    // 0x1013, 72 / 70, no size words
extern const RecordKind kDecoderLinkStatusKind;    // 0x1014, 468 / 516
extern const RecordKind kDynamicDecodeKind;        // 0x1040, 64 / 76
extern const RecordKind kDecChanStatusKind;        // 0x1049, 76 / 76
extern const RecordKind kDecChanInfoKind;          // 0x104A, 244 / 256
extern const RecordKind kRemotePlayKind;           // 0x104C, 240 / 252
extern const RecordKind kRemotePlayV41Kind;        // 0x109D, 324 / 444 (size words 240 / 252)
extern const RecordKind kStreamSourceKind;         // 0x1100, 252 / 492
extern const RecordKind kDecChanInfoV30Kind;       // 0x1101, 504 / 864
extern const RecordKind kDynamicDecodeExKind;      // 0x1102, 384 / 624

// The stream-source record (252 device bytes, 492 application bytes): where a
// decoder takes a stream from, directly or through a stream-media server.
// Records that embed it nest kStreamSourceKind. 0 or an error code.
int32_t ConvertStreamSource(uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen, int32_t direction);

// The decoder record of conversion id `id` (0x1010-0x1102 above): 0, the
// interpreter's error code, or kNoError for an id that has no record.
int32_t ConvertDecoderRecord(uint32_t id, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                             int32_t direction);
// As ConvertDecoderRecord, and sets the last error from a failure: 0 or -1.
int32_t ConvertDecoderRecordSetError(uint32_t id, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                                     int32_t direction);
// The record kind of a conversion id, or null.
const RecordKind *FindDecoderRecordKind(uint32_t id);
// Every kind of the decoder records (validation and fuzzing).
const RecordKind *const *DecoderRecordKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_DECODER_H
