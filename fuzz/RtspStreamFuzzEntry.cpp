// One input for what an RTSP link reads from the stream-transport library:
// the stream header in a session description's hexadecimal text, the SSRC
// filter of multicast sessions, and the reassembly of interleaved frames.
//
// Input: byte 0 chooses the packet sizes (low 4 bits) and, with its 4 high
// bits set, a packet about the size of the 512 KiB buffer among them (the
// body and a filler); bytes 1-4 seed the packet sizes and place the large
// packet;
// the rest (the body) is the description text, the filter's script and the
// interleaved stream, all three.
#include "FuzzCheck.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "FrameStreamReference.h"
#include "base/protocol/rtsp/RtspStreamInput.h"

namespace {

using namespace fuzzref;

int Nibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Two digits a byte, at most 80 digits, the rest of the 40 bytes zero.
void CheckDescription(const uint8_t *body, size_t size) {
    const std::string text((const char *)body, size);  // up to its first zero byte as a C text
    uint8_t header[40];
    memset(header, 0xEE, sizeof(header));
    const bool ok = ConvertStrToStreamHeader(text.c_str(), header);
    const size_t digits = strnlen(text.c_str(), 80);
    FUZZ_CHECK(ok == (digits > 0));
    for (size_t i = 0; i < 40; ++i) {
        const int high = 2 * i < digits ? Nibble(text[2 * i]) : 0;
        const int low = 2 * i + 1 < digits ? Nibble(text[2 * i + 1]) : 0;
        FUZZ_CHECK(header[i] == (uint8_t)(high << 4 | low));
    }
}

// Records of the body: a type byte, a length byte (below 32) and that many
// bytes; odd types announce an SSRC (the bytes as text), even ones are
// packets, multicast when bit 1 is set.
void CheckSsrcFilter(const uint8_t *body, size_t size) {
    CRtspSsrcFilter filter;
    bool on = false;
    uint32_t accepted[2] = {0, 0};
    size_t i = 0;
    while (i + 2 <= size) {
        const uint8_t type = body[i];
        const size_t n = body[i + 1] % 32 < size - i - 2 ? body[i + 1] % 32 : size - i - 2;
        const uint8_t *payload = body + i + 2;
        i += 2 + n;
        if (type & 1) {
            const std::string text((const char *)payload, n);
            filter.Announce(text.c_str());
            const uint32_t ssrc = (uint32_t)strtoul(text.c_str(), nullptr, 16);
            accepted[on ? 1 : 0] = ssrc;
            on = true;
            FUZZ_CHECK(filter.Enabled() && filter.Accepted(0) == accepted[0] && filter.Accepted(1) == accepted[1]);
            continue;
        }
        const bool multicast = type & 2;
        // The packet in a buffer of its own size, so that a read past it shows.
        std::unique_ptr<uint8_t[]> packet(new uint8_t[n ? n : 1]);
        memcpy(packet.get(), payload, n);
        bool expected = true;
        if (on && multicast) {
            expected = n >= 12;
            if (expected) {
                const uint32_t ssrc = (uint32_t)payload[8] << 24 | (uint32_t)payload[9] << 16 |
                                      (uint32_t)payload[10] << 8 | payload[11];
                expected = ssrc == accepted[0] || ssrc == accepted[1];
            }
        }
        FUZZ_CHECK(filter.Accepts(multicast, packet.get(), (uint32_t)n) == expected);
    }
    FUZZ_CHECK(filter.Enabled() == on);
}

// Compares every frame handed on with the next one the whole reading found.
struct Sink {
    const CRtspFrameAssembler *assembler;
    const uint8_t *stream;
    const std::vector<Frame> *expected;
    size_t next = 0;
    uint64_t bytes = 0;
};

void OnFrame(void *user, uint8_t *data, uint32_t length) {
    Sink *sink = static_cast<Sink *>(user);
    FUZZ_CHECK(length >= kHead - 4 && length <= 0xFFFF - 4);
    FUZZ_CHECK(sink->next < sink->expected->size());
    const Frame &want = (*sink->expected)[sink->next++];
    FUZZ_CHECK(length == want.length && memcmp(data, sink->stream + want.offset, length) == 0);
    sink->bytes += length;
}

void OnEvent(void *user, CRtspFrameAssembler::Event event, uint32_t position, uint32_t buffered) {
    Sink *sink = static_cast<Sink *>(user);
    FUZZ_CHECK(position < buffered && buffered <= CRtspFrameAssembler::kBufferSize);
    if (event == CRtspFrameAssembler::EVENT_NO_HEAD) {
        FUZZ_CHECK(sink->assembler->Buffered() == kHead - 1);
    } else {
        FUZZ_CHECK(event == CRtspFrameAssembler::EVENT_RESYNC && buffered - position >= kHead);
        FUZZ_CHECK(CRtspFrameAssembler::IsHead(sink->assembler->Buffer() + position));
    }
}

// The body as packets of sizes the seed draws (at most 32 KiB, so that they
// always fit beside an incomplete frame), with, when the mode asks for it, one
// packet about the size of the buffer among them: taken when it fits beside
// what is buffered before it, else dropped whole.
void CheckReassembly(uint8_t mode, uint32_t seed, const uint8_t *body, size_t size) {
    const uint32_t limitBits = mode & 0x0F;
    size_t limit = limitBits == 0 ? size : ((size_t)1 << limitBits);
    if (limit == 0 || limit > 32768) limit = limit ? 32768 : 1;
    const bool large = (mode & 0xF0) == 0xF0 && size != 0;
    const size_t largeAt = large ? seed % (size + 1) : size;
    const size_t largeSize = CRtspFrameAssembler::kBufferSize - seed % 70000;

    // The large packet, at the end of an area of the buffer's size taken once
    // (so that a read past the packet shows without an allocation per input):
    // the body, then frames of the largest length (zero payload), or zero
    // bytes without any head when the seed's top bit is set.
    static std::unique_ptr<uint8_t[]> largeArea(new uint8_t[CRtspFrameAssembler::kBufferSize]);
    uint8_t *const largePacket = largeArea.get() + (CRtspFrameAssembler::kBufferSize - largeSize);
    if (large) {
        uint8_t *p = largePacket;
        memset(p, 0, largeSize);
        for (size_t at = size; !(seed & 0x80000000u) && at + kHead <= largeSize; at += 65535) {
            memcpy(p + at, kHeadOfLargest, sizeof(kHeadOfLargest));
        }
        memcpy(p, body, size < largeSize ? size : largeSize);
    }

    // The stream of the packets taken, known beforehand (in an area kept from
    // input to input).
    static std::vector<uint8_t> area;
    if (area.size() < size + largeSize + 1) area.resize(size + largeSize + 1);
    uint8_t *stream = area.data();
    memcpy(stream, body, largeAt);
    size_t streamSize = largeAt;
    bool largeTaken = false;
    if (large) {
        const size_t before = ReadWhole(stream, streamSize, nullptr);
        largeTaken = largeSize < CRtspFrameAssembler::kBufferSize - before;
        if (largeTaken) {
            memcpy(stream + streamSize, largePacket, largeSize);
            streamSize += largeSize;
        }
    }
    memcpy(stream + streamSize, body + largeAt, size - largeAt);
    streamSize += size - largeAt;
    std::vector<Frame> expected;
    const size_t unread = ReadWhole(stream, streamSize, &expected);

    // One buffer for every input (Init empties it), as a link keeps its own.
    static CRtspFrameAssembler assembler;
    FUZZ_CHECK(assembler.Init());
    Sink sink;
    sink.assembler = &assembler;
    sink.stream = stream;
    sink.expected = &expected;
    bool largeSent = false;
    size_t offset = 0;
    uint64_t fed = 0;
    while (offset < size || (large && !largeSent)) {
        const uint8_t *from = body + offset;
        size_t n;
        const bool isLarge = large && !largeSent && offset == largeAt;
        if (isLarge) {
            n = largeSize;
            largeSent = true;
        } else {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            n = 1 + seed % limit;
            const size_t end = large && !largeSent ? largeAt : size;
            if (n > end - offset) n = end - offset;
            offset += n;
        }
        const uint32_t before = assembler.Buffered();
        const size_t framesBefore = sink.next;
        const uint8_t *bytes = isLarge ? largePacket : AtAreaEnd(from, n);
        const bool taken = assembler.Push(bytes, (uint32_t)n, &OnFrame, &OnEvent, &sink);
        FUZZ_CHECK(taken == (n < CRtspFrameAssembler::kBufferSize - before));
        if (isLarge) FUZZ_CHECK(taken == largeTaken);
        if (!taken) {
            // Dropped whole: nothing appended, nothing handed on.
            FUZZ_CHECK(assembler.Buffered() == before && sink.next == framesBefore);
            continue;
        }
        fed += n;
        FUZZ_CHECK(assembler.Buffered() <= fed && sink.bytes + assembler.Buffered() <= fed);
        FUZZ_CHECK(assembler.Buffered() < CRtspFrameAssembler::kBufferSize);
    }
    FUZZ_CHECK(sink.next == expected.size());
    FUZZ_CHECK(assembler.Buffered() == unread);
}

}  // namespace

int RtspStreamFuzzOne(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const uint8_t mode = data[0];
    const uint32_t seed = (uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24;
    const uint8_t *body = data + 5;
    const size_t bodySize = size - 5;
    CheckDescription(body, bodySize);
    CheckSsrcFilter(body, bodySize);
    CheckReassembly(mode, seed | 1, body, bodySize);
    return 0;
}
