// The decoder's status records on a passive-decode control link: the input
// (after its first 5 bytes) is the stream of 16-byte records, cut into
// receives as the link might deliver them. The statuses handed on must be
// the big-endian words at 0 of every whole record, in order, whatever the
// cuts, and what is kept is the tail of an incomplete record.
//
// Input: byte 0 chooses the receive sizes (low 5 bits: 1 up to 2^n bytes,
// 0 for the whole stream at once); bytes 1-4 seed them.
#include <string.h>


#include "FrameStreamReference.h"
#include "FuzzCheck.h"
#include "module/matrix/PassiveDecodeStatus.h"

namespace {

struct Sink {
    const uint8_t *stream;
    size_t records;
    size_t next = 0;
};

void OnStatus(void *user, int32_t status) {
    Sink *sink = static_cast<Sink *>(user);
    FUZZ_CHECK(sink->next < sink->records);
    const uint8_t *p = sink->stream + 16 * sink->next++;
    const uint32_t want = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    FUZZ_CHECK((uint32_t)status == want);
}

}  // namespace

int PassiveDecodeStatusFuzzOne(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    const uint8_t mode = data[0];
    uint32_t seed = ((uint32_t)data[1] | (uint32_t)data[2] << 8 | (uint32_t)data[3] << 16 | (uint32_t)data[4] << 24) | 1;
    const uint8_t *stream = data + 5;
    const size_t total = size - 5;
    uint32_t bits = mode & 0x1F;
    if (bits > 16) bits = 16;
    const size_t limit = bits == 0 ? 0 : (size_t)1 << bits;

    CPassiveDecodeStatusRecords records;
    Sink sink;
    sink.stream = stream;
    sink.records = total / 16;
    size_t offset = 0;
    while (offset < total) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        size_t n = limit ? 1 + seed % limit : total;
        if (n > total - offset) n = total - offset;
        // Each receive at the end of an area kept from call to call, so that a read past it shows.
        records.Push(fuzzref::AtAreaEnd(stream + offset, n), (uint32_t)n, &OnStatus, &sink);
        offset += n;
        FUZZ_CHECK(sink.next == offset / 16 && records.Carried() == offset % 16);
    }
    FUZZ_CHECK(sink.next == sink.records);
    return 0;
}
