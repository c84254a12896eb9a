// One packet of a picture-preview link as the device sends it, read as the
// receive callback reads it: the kind and data type by the status, and the
// payload inside the packet.
#include "FuzzCheck.h"

#include "module/transfer/PicViewPacket.h"

namespace {
FUZZ_REFERENCE uint32_t Word(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
}  // namespace

int PicViewPacketFuzzOne(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t length = (uint32_t)size;
    const PicViewPacket packet = ReadPicViewPacket(data, length);
    const bool framed = length >= 8 && Word(data) == length;
    FUZZ_CHECK((packet.kind == PicViewKind::Malformed) == !framed);
    if (!framed) {
        FUZZ_CHECK(packet.payload == nullptr && packet.length == 0);
        return 0;
    }
    const uint32_t status = Word(data + 4);
    FUZZ_CHECK(packet.status == status);
    switch (packet.kind) {
        case PicViewKind::Data:
            FUZZ_CHECK(status == 1 || status == 3 || status == 4);
            FUZZ_CHECK(packet.dataType == (status == 1 ? 2u : status == 3 ? 0u : 3u));
            FUZZ_CHECK(packet.payload == data + 8);
            FUZZ_CHECK(packet.length == length - 8);
            break;
        case PicViewKind::Heartbeat:
            FUZZ_CHECK(status == 2 && packet.length == 0);
            break;
        case PicViewKind::Unknown:
            FUZZ_CHECK(status < 1 || status > 4);
            FUZZ_CHECK(packet.payload == nullptr && packet.length == 0);
            break;
        case PicViewKind::Malformed: FUZZ_CHECK(false); break;
    }
    return 0;
}
