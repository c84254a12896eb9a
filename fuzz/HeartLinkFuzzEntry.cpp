// One input for what a push device sends over its heart link: the byte
// stream cut into receives and collected into whole messages as a heart link
// collects them, in a small receive buffer so that messages too large for it
// and receives that do not fit come up often.
//
// Input: byte 0 chooses the buffer capacity (20 + 4 * value bytes), byte 1
// the receive sizes (1 + value % 64, 1 + (value * 7) % 700 for odd bytes);
// the rest is the stream.
#include "FuzzCheck.h"

#include <string.h>

#include <vector>

#include "module/cms/CmsMessage.h"

namespace {

struct Seen {
    uint32_t command;
    uint32_t sequence;
    std::vector<uint8_t> bytes;
};

struct Run {
    const CmsReceiveState *state;
    std::vector<Seen> seen;
};

bool OnMessage(void *context, const uint8_t *message, uint32_t total, const CmsPushHeader &header) {
    Run *run = static_cast<Run *>(context);
    // A whole message inside the kept bytes, its length as its header says.
    FUZZ_CHECK(total == CMS_HEADER_SIZE + header.contentLength);
    FUZZ_CHECK(message >= run->state->buffer);
    FUZZ_CHECK(message + total <= run->state->buffer + run->state->fill);
    FUZZ_CHECK(total < run->state->capacity);
    uint8_t record[CMS_NOTIFICATION_RECORD_SIZE];
    CmsBuildNotificationRecord(message, total, record);
    uint8_t response[CMS_HEADER_SIZE];
    CmsBuildResponseHeader(response, message, 1);
    FUZZ_CHECK(response[5] == CMS_HEADER_SIZE && (response[7] & 1) && response[16] == 0 && response[19] == 0);
    FUZZ_CHECK(memcmp(response + 8, message + 8, 8) == 0);
    run->seen.push_back({header.command, header.sequence, std::vector<uint8_t>(message, message + total)});
    return true;
}

uint32_t Be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// The messages of the stream read by their headers alone: too-large ones
// skipped whole, an incomplete last one left out.
FUZZ_REFERENCE std::vector<std::vector<uint8_t>> Reference(const uint8_t *stream, size_t size, uint32_t capacity) {
    std::vector<std::vector<uint8_t>> out;
    size_t at = 0;
    while (size - at >= CMS_HEADER_SIZE) {
        const uint64_t total = (uint64_t)CMS_HEADER_SIZE + Be32(stream + at + 16);
        if (total > capacity - 1) {
            at = total > size - at ? size : at + (size_t)total;
            continue;
        }
        if (total > size - at) break;
        out.emplace_back(stream + at, stream + at + total);
        at += (size_t)total;
    }
    return out;
}

}  // namespace

int HeartLinkFuzzOne(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    const uint32_t capacity = CMS_HEADER_SIZE + 4u * data[0];
    const uint8_t cut = data[1];
    const uint8_t *stream = data + 2;
    const size_t streamSize = size - 2;
    std::vector<uint8_t> buffer(capacity);
    CmsReceiveState state = {buffer.data(), capacity, 0, 0};
    Run run{&state, {}};
    bool dropped = false;
    size_t at = 0;
    for (size_t piece = 0; at < streamSize; ++piece) {
        const size_t want = (cut & 1) ? 1 + (cut * 7 + piece) % 700 : 1 + (cut + piece) % 64;
        const uint32_t n = (uint32_t)(want < streamSize - at ? want : streamSize - at);
        const CmsAppendResult r = CmsReceiveAppend(&state, stream + at, n, OnMessage, nullptr, &run);
        FUZZ_CHECK(r != CMS_APPEND_STOPPED);
        dropped |= r == CMS_APPEND_NO_ROOM;
        FUZZ_CHECK(state.fill < capacity);
        at += n;
    }
    if (!dropped) {
        // Nothing lost: exactly the messages of the stream, in order.
        const std::vector<std::vector<uint8_t>> want = Reference(stream, streamSize, capacity);
        FUZZ_CHECK(want.size() == run.seen.size());
        for (size_t i = 0; i < want.size(); ++i) FUZZ_CHECK(want[i] == run.seen[i].bytes);
    }
    return 0;
}
