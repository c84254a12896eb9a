// The fields of the listen requests whose content holds a block of a length
// the request states (live view, playback, picture view), read from the
// request alone. A reader answers false when the request is too short for a
// field, a stated length is out of range or the block does not lie inside
// the request: the handler then answers status 14. No reader looks at a byte
// past the request's length, whatever the lengths in it say.
#ifndef LISTEN_REQUEST_FIELDS_H
#define LISTEN_REQUEST_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include "module/monitor/ListenSession.h"

namespace listensvc {

// Longest stream header block of a live-view or playback request.
constexpr uint32_t kMaxHeaderBlock = 100;
// Longest data block of a picture-view request: what its 160-byte info holds
// behind its 28 bytes of fixed fields.
constexpr uint32_t kMaxPicViewData = 132;

// Field readers: false when the field does not lie inside the request.
bool ReadBE32(const ListenRequest &r, size_t at, uint32_t *value);
bool ReadBE16(const ListenRequest &r, size_t at, uint16_t *value);
bool ReadByte(const ListenRequest &r, size_t at, uint8_t *value);

// Live view (0x30000, 0x30001). Fields are filled in message order up to the
// first that is missing (the reply echoes the index even then).
struct PreviewFields {
    uint32_t user = 0;
    uint16_t channel = 0;
    uint8_t stream = 0;
    uint8_t reconnect = 0;
    uint16_t index = 0;
    uint16_t udpPort = 0;
    uint32_t tag = 0;
    uint16_t blockLength = 0;  // 1..100
    const uint8_t *block = nullptr;
};
bool ReadPreviewFields(const ListenRequest &r, PreviewFields *out);

// Playback by name (0x30101) or by time (0x30102, every other command).
struct PlaybackFields {
    uint32_t user = 0;
    bool byName = false;
    const uint8_t *fileName = nullptr;  // 100 bytes, by name
    uint16_t channel = 0;               // by time
    uint32_t start[6] = {0};            // by time: year, month, day, hour, minute, second
    uint32_t stop[6] = {0};
    uint32_t totalSize = 0;
    uint32_t totalTime = 0;
    uint32_t totalFrames = 0;
    uint16_t blockLength = 0;  // by name: 0..100
    const uint8_t *block = nullptr;
    bool hasExtra = false;  // header version 2 or higher
    uint32_t extra = 0;
};
bool ReadPlaybackFields(const ListenRequest &r, PlaybackFields *out);

// Picture view (0x1119D0).
struct PicViewFields {
    uint32_t user = 0;
    uint16_t value = 0;
    const uint8_t *fourFields = nullptr;  // the 16 bytes at 32, as they came
    uint16_t dataLength = 0;              // 0..132
    const uint8_t *data = nullptr;
};
bool ReadPicViewFields(const ListenRequest &r, PicViewFields *out);

}  // namespace listensvc

#endif  // LISTEN_REQUEST_FIELDS_H
