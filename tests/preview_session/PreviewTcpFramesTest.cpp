// Frame reassembly of device-initiated TCP standard streams.
#include <gtest/gtest.h>

#include <vector>

#include "module/preview/NetPreviewSessionTcpFrames.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A frame of `total` bytes (head included) whose payload bytes count up from `seed`.
Bytes Frame(uint32_t total, uint8_t seed) {
    // The length sits in bytes 2 and 3, low byte first, and counts the head: 1500 is 0x05DC, so DC
    // 05. Two bytes hold it, so `total` must stay below 65536, and below 16 the frame still comes
    // out 16 bytes long.
    Bytes f = {3, 0, static_cast<uint8_t>(total & 0xFF), static_cast<uint8_t>(total >> 8)};
    for (int i = 0; i < 8; ++i) f.push_back(static_cast<uint8_t>(seed + i));
    f.insert(f.end(), {0x55, 0x66, 0x77, 0x88});
    for (uint32_t i = 16; i < total; ++i) f.push_back(static_cast<uint8_t>(seed + i));
    return f;
}

// Drops 4 bytes, not 16: the sink is expected to get the last 12 head bytes too, so Frame(16, 1)
// gives a 12-byte payload.
Bytes Payload(const Bytes &frame) { return Bytes(frame.begin() + 4, frame.end()); }

struct Sink {
    std::vector<Bytes> frames;
    // Copies each payload, so the later comparison doesn't depend on the reassembly buffer.
    static void Fn(void *user, uint8_t *payload, uint32_t length) {
        static_cast<Sink *>(user)->frames.emplace_back(payload, payload + length);
    }
};

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PreviewTcpFrames, DeliversPayloadsAndResynchronises) {
    const Bytes a = Frame(16, 1), b = Frame(100, 7), c = Frame(1500, 9);
    // A head whose length cannot hold its own 16 bytes is not a head.
    Bytes zero = Frame(16, 0x40), fifteen = Frame(16, 0x50);
    // The high length byte of a 16-byte frame is already 0, so changing the low byte alone sets
    // the length to 0 here and 15 below.
    zero[2] = 0;
    fifteen[2] = 15;
    // In the garbage case, 3, 0, 1 followed by the next head's 3 reads as length 0x0301 = 769.
    // Waiting for those bytes would hold back the real frame, so the false head has to be
    // rejected.
    struct Case {
        const char *name;
        Bytes stream;
        std::vector<Bytes> expected;
    } cases[] = {
        {"one whole frame, delivered without waiting for more", a, {Payload(a)}},
        {"three frames in one block", Cat({a, b, c}), {Payload(a), Payload(b), Payload(c)}},
        {"garbage before a head", Cat({Bytes{9, 9, 9, 3, 0, 1}, b}), {Payload(b)}},
        {"length 0 head skipped", Cat({zero, b}), {Payload(b)}},
        {"length 15 head skipped", Cat({fifteen, c}), {Payload(c)}},
        {"incomplete tail held back", Cat({a, Bytes(b.begin(), b.end() - 1)}), {Payload(a)}},
    };
    for (const Case &k : cases) {
        CNetPreviewTcpFrames frames;
        ASSERT_TRUE(frames.Init());
        Sink sink;
        frames.Push(k.stream.data(), (uint32_t)k.stream.size(), &Sink::Fn, &sink);
        EXPECT_EQ(sink.frames, k.expected) << k.name;
    }
}

TEST(PreviewTcpFrames, FramesSplitAcrossBlocksOfEverySize) {
    const Bytes stream = Cat({Frame(40, 1), Bytes{1, 2, 3}, Frame(3000, 2), Frame(17, 3)});
    for (uint32_t step : {1u, 2u, 15u, 16u, 17u, 999u}) {
        CNetPreviewTcpFrames frames;
        ASSERT_TRUE(frames.Init());
        Sink sink;
        // The last block may be shorter than `step`. Steps of 1 to 15 split even a 16-byte head.
        for (size_t at = 0; at < stream.size(); at += step) {
            const uint32_t n = (uint32_t)std::min<size_t>(step, stream.size() - at);
            frames.Push(stream.data() + at, n, &Sink::Fn, &sink);
        }
        ASSERT_EQ(sink.frames.size(), 3u) << step;
        EXPECT_EQ(sink.frames[1], Payload(Frame(3000, 2))) << step;
        EXPECT_EQ(frames.Buffered(), 0u) << step;
    }
}

TEST(PreviewTcpFrames, BlockLargerThanTheBufferLosesNoFrame) {
    Bytes stream;
    // Twelve copies are needed to pass 716800 bytes, giving 720000. The stream ends on a frame
    // boundary, so nothing is left over before the junk.
    const Bytes f = Frame(60000, 5);
    while (stream.size() < 700 * 1024) stream.insert(stream.end(), f.begin(), f.end());
    CNetPreviewTcpFrames frames;
    ASSERT_TRUE(frames.Init());
    Sink sink;
    frames.Push(stream.data(), (uint32_t)stream.size(), &Sink::Fn, &sink);
    EXPECT_EQ(sink.frames.size(), stream.size() / f.size());
    // Garbage only: the last 15 bytes are kept, the rest is dropped.
    const Bytes junk(1000, 0xAB);
    // A 16-byte head could still begin in the last 15 bytes, so those must be kept.
    frames.Push(junk.data(), (uint32_t)junk.size(), &Sink::Fn, &sink);
    EXPECT_EQ(frames.Buffered(), 15u);
}

}  // namespace
