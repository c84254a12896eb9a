// The reading of one picture-preview packet: kind, data type and payload by
// the device's status; packets whose length word disagrees with their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "module/transfer/PicViewPacket.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Length word and status, both big-endian, then the payload.
Bytes Packet(uint32_t word, uint32_t status, const Bytes &payload) {
    // The eight head bytes are there even for an empty payload, so a packet shorter than a head
    // can't come from here; that case writes its bytes out by hand.
    Bytes p(8 + payload.size());
    for (int i = 0; i < 4; ++i) {
        // Shifts of 24, 16, 8 and 0 put the highest byte first on any machine: a word of 11
        // becomes 0, 0, 0, 11.
        p[i] = (uint8_t)(word >> (24 - 8 * i));
        p[4 + i] = (uint8_t)(status >> (24 - 8 * i));
    }
    std::copy(payload.begin(), payload.end(), p.begin() + 8);
    return p;
}

TEST(PicViewPacket, KindsByStatus) {
    struct Case {
        const char *name;
        Bytes bytes;
        PicViewKind kind;
        uint32_t dataType;
        Bytes payload;
    };
    // The length word counts itself, the status and the payload, so three payload bytes make 4 + 4
    // + 3 = 11; 12 and 10 are one off on either side.
    const std::vector<Case> cases = {
        {"picture", Packet(11, 1, {1, 2, 3}), PicViewKind::Data, 2, {1, 2, 3}},
        {"empty picture", Packet(8, 1, {}), PicViewKind::Data, 2, {}},
        {"kind zero", Packet(9, 3, {7}), PicViewKind::Data, 0, {7}},
        {"kind three", Packet(9, 4, {8}), PicViewKind::Data, 3, {8}},
        {"heartbeat", Packet(8, 2, {}), PicViewKind::Heartbeat, 0, {}},
        {"unknown status", Packet(9, 5, {9}), PicViewKind::Unknown, 0, {}},
        {"status 0", Packet(8, 0, {}), PicViewKind::Unknown, 0, {}},
        {"length word above the bytes", Packet(12, 1, {1, 2, 3}), PicViewKind::Malformed, 0, {}},
        {"length word below the bytes", Packet(10, 1, {1, 2, 3}), PicViewKind::Malformed, 0, {}},
        {"shorter than a head", Bytes{0, 0, 0, 7, 0, 0, 0}, PicViewKind::Malformed, 0, {}},
        {"nothing", Bytes{}, PicViewKind::Malformed, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PicViewPacket p = ReadPicViewPacket(c.bytes.data(), (uint32_t)c.bytes.size());
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.dataType, c.dataType);
        // Where no payload is expected, two equal pointers make an empty vector.
        EXPECT_EQ(Bytes(p.payload, p.payload + p.length), c.payload);
        // The payload must point into the caller's buffer just behind the head, so that buffer has
        // to outlive the packet.
        if (c.kind == PicViewKind::Data) {
            EXPECT_EQ(p.payload, c.bytes.data() + 8);
        }
    }
    // A length of 8 would be enough for a head, so the null pointer alone decides here.
    EXPECT_EQ(ReadPicViewPacket(nullptr, 8).kind, PicViewKind::Malformed);
}

}  // namespace
