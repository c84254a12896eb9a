// One packet of a picture-preview link as the device sends it: a big-endian
// total length (itself included), a big-endian status, then the payload.
// The status says what the payload is: 1 a picture (data type 2), 3 and 4
// the device's other kinds (data types 0 and 3), 2 a heartbeat without
// payload for the application. Pure function, no state.
#ifndef PIC_VIEW_PACKET_H
#define PIC_VIEW_PACKET_H

#include <stdint.h>

enum class PicViewKind {
    Malformed,  // shorter than its head, or its length word disagrees with the bytes
    Data,       // for the data callback: dataType, payload, length
    Heartbeat,
    Unknown,    // a status the link does not know: the link ends
};

struct PicViewPacket {
    PicViewKind kind = PicViewKind::Malformed;
    uint32_t status = 0;
    uint32_t dataType = 0;
    const uint8_t *payload = nullptr;  // inside the caller's buffer
    uint32_t length = 0;
};

PicViewPacket ReadPicViewPacket(const uint8_t *buffer, uint32_t length);

#endif  // PIC_VIEW_PACKET_H
