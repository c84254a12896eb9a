// One input for the frame reassembly of device-initiated TCP standard
// streams: the input is cut into blocks as a connection might deliver them
// and pushed block by block. The frames handed on must be exactly those a
// reading of the whole stream at once finds, byte for byte and in order, and
// what stays buffered is the unread tail of that reading.
//
// Input: byte 0 chooses the block sizes (low 5 bits) and, with its 5 high
// bits set, a stream longer than the 512 KB buffer (the rest of the input
// around a filler); bytes 1-4 seed the block sizes; the rest is the stream.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "FrameStreamReference.h"
#include "module/preview/NetPreviewSessionTcpFrames.h"

namespace {

using namespace fuzzref;

// Compares every frame handed on with the next one the whole reading found.
struct Sink {
    const uint8_t *stream;
    const std::vector<Frame> *expected;
    size_t next = 0;
    uint64_t bytes = 0;
};

void OnFrame(void *user, uint8_t *payload, uint32_t length) {
    Sink *sink = static_cast<Sink *>(user);
    FUZZ_CHECK(length >= kHead - 4 && length <= 0xFFFF - 4);
    FUZZ_CHECK(sink->next < sink->expected->size());
    const Frame &want = (*sink->expected)[sink->next++];
    FUZZ_CHECK(length == want.length && memcmp(payload, sink->stream + want.offset, length) == 0);
    sink->bytes += length;
}

}  // namespace

int PreviewFramesFuzzOne(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const uint8_t mode = data[0];
    // Odd, so that the block sizes drawn from it never stick at 1 byte (a zero
    // seed stays zero), which over a long stream cost half a million pushes.
    uint32_t seed =
        ((uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24) | 1;
    const bool repeated = (mode & 0xF8) == 0xF8;
    const size_t piece = size - 5;
    // A long stream: the rest of the input, then more than the buffer holds
    // of filler, then the rest of the input again. The filler is frames of
    // the largest length (zero payload), or zero bytes without any head when
    // the low 3 bits are all set.
    const bool garbage = (mode & 7) == 7;
    const size_t filler = repeated ? 9 * 65535 : 0;
    const size_t streamSize = 2 * piece + filler;
    // Kept from input to input: its room is used again.
    static std::vector<uint8_t> area;
    if (area.size() < streamSize + 1) area.resize(streamSize + 1);
    uint8_t *stream = area.data();
    if (piece) memcpy(stream, data + 5, piece);
    if (repeated) {
        memset(stream + piece, 0, filler);
        for (size_t at = piece; !garbage && at < piece + filler; at += 65535) {
            memcpy(stream + at, kHeadOfLargest, sizeof(kHeadOfLargest));
        }
        if (piece) memcpy(stream + piece + filler, data + 5, piece);
    }
    const size_t total = repeated ? streamSize : piece;

    std::vector<Frame> expected;
    const size_t unread = ReadWhole(stream, total, &expected);

    // One buffer for every input (Init empties it), as a session keeps its own.
    static CNetPreviewTcpFrames frames;
    FUZZ_CHECK(frames.Init());
    Sink sink;
    sink.stream = stream;
    sink.expected = &expected;
    // Block sizes: 1 up to a limit the mode chooses (a single block for 0);
    // a long stream goes in one block or in blocks of 32 KB up to 1 MB.
    uint32_t limitBits = mode & 0x1F;
    if (limitBits > 20) limitBits = 20;
    if (repeated) limitBits = (mode & 3) == 0 ? 0 : 14 + 2 * (mode & 3);
    const size_t limit = limitBits == 0 ? 0 : ((size_t)1 << limitBits);
    size_t offset = 0;
    while (offset < total) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t block = limit ? 1 + seed % limit : total;
        if (block > total - offset) block = total - offset;
        frames.Push(AtAreaEnd(stream + offset, block), (uint32_t)block, &OnFrame, &sink);
        offset += block;
        FUZZ_CHECK(frames.Buffered() <= offset);
        FUZZ_CHECK(frames.Buffered() < CNetPreviewTcpFrames::kBufferSize);
        FUZZ_CHECK(sink.bytes + frames.Buffered() <= offset);
    }

    FUZZ_CHECK(sink.next == expected.size());
    FUZZ_CHECK(frames.Buffered() == unread);
    return 0;
}
