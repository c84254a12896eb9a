/*
 * Turns start records into big-endian request bytes and reads the replies and packets back,
 * keeping nothing between calls. The builder fills a zeroed buffer in the layout that kind and
 * command select together; the reply parser then takes the totals, and the packet parser sorts
 * what follows by status. Both parsers reset their output before they read, so fields that did not
 * arrive read as zero. The percentage functions turn byte counts into progress with integer
 * arithmetic only.
 */
#include "module/vod/VodWire.h"

#include <arpa/inet.h>
#include <string.h>

namespace {

void PutTime(uint8_t *p, const VodTime *t) {
    if (!t) return;  // left zero
    const uint32_t f[6] = {t->year, t->month, t->day, t->hour, t->minute, t->second};
    for (int i = 0; i < 6; ++i) VodPutBE32(p + 4 * i, f[i]);
}

bool IsDownload(int32_t kind) { return kind == VOD_GET_BY_NAME || kind == VOD_GET_BY_TIME; }

// Stops after `field` bytes, so text without a terminator is not read past its array.
size_t BoundedLength(const char *text, size_t field) {
    size_t n = 0;
    while (n < field && text[n]) ++n;
    return n;
}

}  // namespace

int32_t BuildVodStartRequest(const PlaybackStartParam &param, uint8_t *out, size_t capacity) {
    // All 192 bytes are required even for the shortest form, because the whole buffer is cleared
    // first. Gaps that a form does not write are therefore sent as zeros.
    if (!out || capacity < VOD_REQUEST_MAX) return -1;
    memset(out, 0, VOD_REQUEST_MAX);
    // 1 for a download, 0 for a playback. Only the extended by-name form and the 54-byte by-time
    // form carry it.
    const uint8_t d = IsDownload(param.kind) ? 1 : 0;
    switch (param.kind) {
        case VOD_PLAY_BY_NAME:
        case VOD_GET_BY_NAME: {
            // Names are shorter than 100 characters (the exports check it).
            const size_t n = BoundedLength(param.selection.fileName, 99);
            // Length word, name, direction byte: a 5-character name gives 4 + 5 + 1 = 10 bytes.
            // The other form is the bare name without terminator, so its length shows only in the
            // return value.
            if (param.command == VOD_CMD_BYNAME_EX) {
                VodPutBE32(out, (uint32_t)n);
                memcpy(out + 4, param.selection.fileName, n);
                out[4 + n] = d;
                return (int32_t)(5 + n);
            }
            memcpy(out, param.selection.fileName, n);
            return (int32_t)n;
        }
        case VOD_PLAY_BY_TIME:
        case VOD_GET_BY_TIME: {
            const auto &t = param.selection.time;
            if (param.command == VOD_CMD_BYTIME_PCNVR) {
                // One byte longer than the record's field, so that an address filling the field
                // still ends in a zero for inet_pton. An empty or unparsable address leaves its
                // bytes zero.
                char v4[17] = {};
                memcpy(v4, param.pcnvrIPv4, sizeof(param.pcnvrIPv4));
                char v6[129] = {};
                memcpy(v6, param.pcnvrIPv6, sizeof(param.pcnvrIPv6));
                in_addr a4{};
                if (v4[0] && inet_pton(AF_INET, v4, &a4) == 1) memcpy(out, &a4, 4);  // network order is big-endian
                in6_addr a6{};
                if (v6[0] && inet_pton(AF_INET6, v6, &a6) == 1) memcpy(out + 4, &a6, 16);
                out[24] = (uint8_t)(param.pcnvrWord >> 8);
                out[25] = (uint8_t)param.pcnvrWord;
                memcpy(out + 28, param.pcnvrText1, sizeof(param.pcnvrText1));
                memcpy(out + 92, param.pcnvrText2, sizeof(param.pcnvrText2));
                VodPutBE32(out + 140, (uint32_t)t.channel);
                PutTime(out + 144, &t.start);
                PutTime(out + 168, &t.stop);
                return 192;
            }
            VodPutBE32(out, (uint32_t)t.channel);
            PutTime(out + 4, &t.start);
            PutTime(out + 28, &t.stop);
            out[52] = t.streamByte;
            out[53] = d;
            return 54;
        }
        case VOD_PLAY_BY_TIME_NEW: {
            const auto &t = param.selection.time;
            VodPutBE32(out, (uint32_t)t.channel);
            PutTime(out + 4, &t.start);
            PutTime(out + 28, &t.stop);
            VodPutBE32(out + 52, t.extra[0]);
            VodPutBE32(out + 56, t.extra[1]);
            return 60;
        }
        case VOD_PLAY_BY_TIME_STREAM: {
            const auto &s = param.selection.stream;
            // The first word equals the returned length. Bytes 44-75 stay zero because the block's
            // `rest` is not copied, and a null start or stop leaves its 24 bytes zero.
            VodPutBE32(out, 156);
            VodPutBE32(out + 4, s.block.word);
            memcpy(out + 8, s.block.id, sizeof(s.block.id));
            VodPutBE32(out + 40, (uint32_t)s.block.channel);
            PutTime(out + 76, s.start);
            PutTime(out + 100, s.stop);
            return 156;
        }
        default:
            return -1;
    }
}

void ParseVodStartReply(int32_t kind, const uint8_t *content, uint32_t length, VodStartReply *out) {
    *out = VodStartReply();
    if (!content) return;
    auto word = [&](uint32_t offset) -> uint32_t { return offset + 4 <= length ? VodGetBE32(content + offset) : 0; };
    if (kind == VOD_PLAY_BY_NAME || kind == VOD_GET_BY_NAME) {
        out->totalSize = word(0);
        out->totalTime = word(4);
        out->totalFrames = word(8);
        uint32_t n = word(12);
        // The announced length is cut to what arrived: a 30-byte reply announcing 40 header bytes
        // keeps 30 - 16 = 14.
        const uint32_t available = length > 16 ? length - 16 : 0;
        if (n > available) n = available;
        if (n > VOD_HEADER_MAX) n = VOD_HEADER_MAX;
        memcpy(out->header, content + (n ? 16 : 0), n);
        out->headerLength = n;
        return;
    }
    // With high 0x80000001 and low 5, the flag is 1, the time length 1 and the total length
    // 0x100000005.
    const uint32_t low = word(0);
    const uint32_t high = word(4);
    out->totalSize = low;
    out->timeFlag = high >> 31;
    out->timeLength = high & 0x7FFFFFFFu;
    out->totalLength = (uint64_t)out->timeLength << 32 | low;
    // The header itself comes with the first status-19 packet.
    out->headerLength = 0;
}

// `header` and `data` point into `buffer` and are valid only as long as it is. The status stays
// set when the result is too short, bad header or unknown, provided 8 bytes arrived.
VodPacketResult ParseVodPacket(const uint8_t *buffer, uint32_t length, VodPacket *out) {
    *out = VodPacket();
    if (!buffer || length < 8) return VOD_PACKET_TOO_SHORT;
    out->status = VodGetBE32(buffer + 4);
    switch (out->status) {
        case VOD_PACKET_HEADER:
            if (length < 24) return VOD_PACKET_TOO_SHORT;
            out->headerWords[0] = VodGetBE32(buffer + 8);
            out->headerWords[1] = VodGetBE32(buffer + 12);
            out->headerWords[2] = VodGetBE32(buffer + 16);
            out->headerLength = VodGetBE32(buffer + 20);
            if (out->headerLength != VOD_HEADER_SIZE) return VOD_PACKET_BAD_HEADER;
            if (length < 24 + VOD_HEADER_SIZE) return VOD_PACKET_TOO_SHORT;
            out->header = buffer + 24;
            return VOD_PACKET_OK;
        case VOD_PACKET_DATA:
        case VOD_PACKET_DATA_B:
        case VOD_PACKET_DATA_C:
            out->data = buffer + 8;
            // A packet of exactly 8 bytes is accepted as an empty block.
            out->dataLength = length - 8;
            return VOD_PACKET_OK;
        case VOD_PACKET_ALL_FILES_END:
            return VOD_PACKET_OK;
        case VOD_PACKET_POSITION:
            if (length < 12) return VOD_PACKET_TOO_SHORT;
            out->positionLow = VodGetBE32(buffer + 8);
            if (length >= 16) {
                out->positionHigh = VodGetBE32(buffer + 12);
                out->hasHigh = true;
            }
            return VOD_PACKET_OK;
        default:
            return VOD_PACKET_UNKNOWN;
    }
}

uint32_t VodBaseFromOffset(uint32_t base, uint32_t offset, uint32_t totalSize) {
    if (totalSize == 0) return base;
    // The hundredth is rounded down, so the quotient can pass 100: offset 240 of 250 gives 240 / 2
    // = 120, which the next line limits to 100.
    uint64_t percent = totalSize >= 100 ? offset / (totalSize / 100) : (uint64_t)offset * 100 / totalSize;
    return percent > 100 ? 100 : (uint32_t)percent;
}

uint32_t VodRunningPercent(uint32_t base, uint64_t progress, uint64_t total) {
    uint64_t add = 0;
    if (total >= 100)
        add = progress / (total / 100);
    else if (total > 0)
        add = progress >= UINT64_MAX / 100 ? 100 : progress * 100 / total;
    // Base 40 with 150 of 250 bytes gives 40 + 150 / 2 = 115, returned as 99.
    const uint64_t result = base + add;
    return result >= 100 ? 99 : (uint32_t)result;
}
