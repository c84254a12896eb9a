/*
 * Cuts a received byte stream into messages and builds headers and the notification record.
 * CmsReceiveAppend adds bytes to the caller's buffer, asks CmsNextMessage for one whole message at
 * a time, hands it to the handler and keeps an unfinished rest for the next call. Progress lives
 * in the caller's CmsReceiveState, so calls for one state must not overlap.
 */
#include "module/cms/CmsMessage.h"

#include <string.h>

namespace {

const uint8_t kMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};

uint32_t ReadBe32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void WriteBe32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// A big-endian u32 at `offset` of the message, 0 when the message ends before it.
uint32_t Be32At(const uint8_t *message, size_t length, size_t offset) {
    return length >= offset + 4 ? ReadBe32(message + offset) : 0;
}

}  // namespace

CmsFrameResult CmsNextMessage(const uint8_t *buffer, size_t fill, size_t capacity, CmsPushHeader *header,
                              uint32_t *total) {
    if (!buffer || fill < CMS_HEADER_SIZE) return CMS_FRAME_NEED_MORE;
    const uint32_t content = ReadBe32(buffer + 16);
    header->version = buffer[4];
    header->headerLength = buffer[5];
    header->status = buffer[6];
    header->flags = buffer[7];
    header->command = ReadBe32(buffer + 8);
    header->sequence = ReadBe32(buffer + 12);
    header->contentLength = content;
    // The 64-bit sum keeps a content length near 2^32 from wrapping to a small total. Testing this
    // before the fill reports an oversized message as soon as its header is in; the header is
    // filled by then, and the caller works out from it how much to skip.
    if ((uint64_t)content + CMS_HEADER_SIZE > capacity) return CMS_FRAME_TOO_LARGE;
    if (fill < (size_t)content + CMS_HEADER_SIZE) return CMS_FRAME_NEED_MORE;
    *total = content + CMS_HEADER_SIZE;
    return CMS_FRAME_COMPLETE;
}

void CmsBuildRequestHeader(uint8_t out[CMS_HEADER_SIZE], uint32_t command, uint32_t sequence,
                           uint32_t contentLength) {
    memcpy(out, kMagic, sizeof(kMagic));
    out[4] = (command == 0x30101 || command == 0x30102) ? 2 : 1;
    out[5] = CMS_HEADER_SIZE;
    out[6] = 1;
    out[7] = 0;
    WriteBe32(out + 8, command);
    WriteBe32(out + 12, sequence);
    WriteBe32(out + 16, contentLength);
}

void CmsBuildResponseHeader(uint8_t out[CMS_HEADER_SIZE], const uint8_t received[CMS_HEADER_SIZE],
                            uint8_t status) {
    // The copy keeps the received command and sequence number, which tie the answer to its
    // message. Bit 0 is set below without touching the other flags: 0x04 becomes 0x05.
    memcpy(out, received, CMS_HEADER_SIZE);
    out[4] = 1;
    out[5] = CMS_HEADER_SIZE;
    out[6] = status;
    out[7] = (uint8_t)(out[7] | 1);
    WriteBe32(out + 16, 0);
}

void CmsBuildNotificationRecord(const uint8_t *message, size_t length, uint8_t out[CMS_NOTIFICATION_RECORD_SIZE]) {
    memset(out, 0, CMS_NOTIFICATION_RECORD_SIZE);
    if (!message) return;
    // Record fields in host order; the message carries them big-endian.
    const struct {
        size_t from;
        size_t to;
    } words[] = {{20, 0}, {24, 4}, {60, 40}, {96, 76}, {100, 80}};
    for (const auto &w : words) {
        const uint32_t v = Be32At(message, length, w.from);
        memcpy(out + w.to, &v, sizeof(v));
    }
    if (length > 28) {
        // A 40-byte message gives 12 bytes here and the rest stays zero. The cap of 32 ends the
        // copy at record offset 40, where the next word begins.
        const size_t n = length - 28 < 32 ? length - 28 : 32;
        memcpy(out + 8, message + 28, n);
    }
}

CmsAppendResult CmsReceiveAppend(CmsReceiveState *state, const uint8_t *data, uint32_t length,
                                 CmsMessageHandler onMessage, CmsOversizeHandler onOversize, void *context) {
    if (state->skip > 0) {
        const uint32_t skip = state->skip < length ? (uint32_t)state->skip : length;
        state->skip -= skip;
        data += skip;
        length -= skip;
        if (length == 0) return CMS_APPEND_DONE;
    }
    // One byte stays free: with a capacity of 1024, the fill reaches 1023 at most. `most` below is
    // the same limit, so a message of 1024 bytes counts as too large instead of waiting forever.
    if (length >= state->capacity - state->fill) return CMS_APPEND_NO_ROOM;
    memcpy(state->buffer + state->fill, data, length);
    state->fill += length;
    const uint32_t most = state->capacity - 1;
    uint32_t offset = 0;
    for (;;) {
        CmsPushHeader header;
        uint32_t total = 0;
        const CmsFrameResult frame = CmsNextMessage(state->buffer + offset, state->fill - offset, most, &header, &total);
        if (frame == CMS_FRAME_NEED_MORE) break;
        if (frame == CMS_FRAME_TOO_LARGE) {
            // It could never complete and would block the link for good.
            if (onOversize) onOversize(context, header);
            // The part of the message still to come: a total of 5000 with 120 bytes here leaves
            // 4880. It cannot go below zero, as at most `most` bytes are buffered and the message
            // is larger.
            state->skip = (uint64_t)CMS_HEADER_SIZE + header.contentLength - (state->fill - offset);
            offset = state->fill;
            break;
        }
        // The handler gets a pointer into the receive buffer and must copy what it wants to keep,
        // since the move below or a later append overwrites the bytes.
        if (!onMessage(context, state->buffer + offset, total, header)) return CMS_APPEND_STOPPED;
        offset += total;
    }
    if (offset > 0) {
        // Moved once after the loop, not per message; source and target can overlap, hence
        // memmove.
        memmove(state->buffer, state->buffer + offset, state->fill - offset);
        state->fill -= offset;
    }
    return CMS_APPEND_DONE;
}
