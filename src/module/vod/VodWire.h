// The playback link's wire forms as pure functions: the start request of each
// start form, the start reply, the status packets that follow the start and
// the percentages of the position queries. No session state, no I/O.
#ifndef VOD_WIRE_H
#define VOD_WIRE_H

#include <stddef.h>
#include <stdint.h>

#include "module/vod/VodTypes.h"

enum { VOD_HEADER_SIZE = 40, VOD_HEADER_MAX = 100, VOD_REQUEST_MAX = 192 };

// Builds the start request of `param` into `out` (at least VOD_REQUEST_MAX
// bytes); returns its length, or -1 when the kind is unknown.
int32_t BuildVodStartRequest(const PlaybackStartParam &param, uint8_t *out, size_t capacity);

// What the start reply tells.
struct VodStartReply {
    uint32_t totalSize = 0;     // by name: the file size; by time: low 32 bits of the total length
    uint32_t totalTime = 0;
    uint32_t totalFrames = 0;
    uint32_t timeFlag = 0;      // by time: bit 31 of the high word
    uint32_t timeLength = 0;    // by time: bits 0-30 of the high word
    uint64_t totalLength = 0;   // by time: the 64-bit total length
    uint32_t headerLength = 0;  // by name: the header bytes kept (at most 100, at most what was received)
    uint8_t header[VOD_HEADER_MAX] = {};
};

// Parses the start reply of a start of `kind` (`length` bytes). Fields the
// reply is too short for stay 0; the header is bounded by the bytes received.
void ParseVodStartReply(int32_t kind, const uint8_t *content, uint32_t length, VodStartReply *out);

// One status packet as delivered by the link (its 4-byte length word first).
enum VodPacketKind : int32_t {
    VOD_PACKET_HEADER = 19,
    VOD_PACKET_DATA = 20,
    VOD_PACKET_DATA_B = 90,
    VOD_PACKET_DATA_C = 91,
    VOD_PACKET_ALL_FILES_END = 21,
    VOD_PACKET_POSITION = 92,
};

enum VodPacketResult : int32_t {
    VOD_PACKET_OK = 0,
    VOD_PACKET_TOO_SHORT = 1,   // shorter than the fields its status needs
    VOD_PACKET_BAD_HEADER = 2,  // status 19 announcing a header length other than 40
    VOD_PACKET_UNKNOWN = 3,     // a status this link does not carry
};

struct VodPacket {
    uint32_t status = 0;
    // Status 19.
    uint32_t headerWords[3] = {};  // [8] kept, [12] total time, [16] total frames
    uint32_t headerLength = 0;     // [20]
    const uint8_t *header = nullptr;
    // Media data (status 20, 90, 91): the block from offset 8.
    const uint8_t *data = nullptr;
    uint32_t dataLength = 0;
    // Status 92: [8] low (by name: the byte offset), [12] high (by time).
    uint32_t positionLow = 0;
    uint32_t positionHigh = 0;
    bool hasHigh = false;
};

// Parses one packet of `length` bytes; never reads beyond it.
VodPacketResult ParseVodPacket(const uint8_t *buffer, uint32_t length, VodPacket *out);

// The position base after a status-92 byte offset of a by-name playback:
// offset / (total size / 100). A total size of 0 leaves the base; one of 1-99
// (no whole hundredth) takes the offset over the size in percent. At most 100.
uint32_t VodBaseFromOffset(uint32_t base, uint32_t offset, uint32_t totalSize);
// The running percentage of progress bytes over a total, added to the base:
// base + progress / (total / 100); total 0: the base alone; total 1-99: progress
// * 100 / total. Results of 100 or more become 99.
uint32_t VodRunningPercent(uint32_t base, uint64_t progress, uint64_t total);

// Big-endian helpers shared by the module.
inline void VodPutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
inline uint32_t VodGetBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

#endif  // VOD_WIRE_H
