/*
 * Turns raw input of an RTSP session into usable pieces: hexadecimal text into a 40-byte header,
 * announced SSRCs into a packet filter, and a byte stream into whole frames. The frame assembler
 * keeps unfinished bytes at the front of its buffer between calls, so packets must be pushed in
 * stream order. Nothing here locks, so calls on one object must not overlap.
 */
#include "base/protocol/rtsp/RtspStreamInput.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint32_t kHeaderSize = 40;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

}  // namespace

// An even position fills the high half of a byte and an odd one the low half: "3aF" gives 0x3A,
// 0xF0 and then zeros.
bool ConvertStrToStreamHeader(const char *text, uint8_t header[40]) {
    memset(header, 0, kHeaderSize);
    if (!text || !text[0]) return false;
    const size_t digits = strnlen(text, 2 * kHeaderSize);
    for (size_t i = 0; i < digits; ++i) {
        const int value = HexDigit(text[i]);
        header[i / 2] = (uint8_t)(header[i / 2] | (i % 2 == 0 ? value << 4 : value));
    }
    return true;
}

void CRtspSsrcFilter::Announce(const char *text) {
    if (!text) return;
    const uint32_t ssrc = (uint32_t)strtoul(text, nullptr, 16);
    if (!m_on) {
        m_ssrc[0] = ssrc;
        m_on = true;
    } else {
        m_ssrc[1] = ssrc;
    }
}

bool CRtspSsrcFilter::Accepts(bool multicast, const uint8_t *packet, uint32_t length) const {
    if (!m_on || !multicast) return true;
    if (!packet || length < 12) return false;
    // Bytes 12 34 56 78 (hexadecimal) at offset 8 give 0x12345678.
    const uint32_t ssrc = (uint32_t)packet[8] << 24 | (uint32_t)packet[9] << 16 | (uint32_t)packet[10] << 8 | packet[11];
    return ssrc == m_ssrc[0] || ssrc == m_ssrc[1];
}

CRtspFrameAssembler::~CRtspFrameAssembler() { free(m_buffer); }

bool CRtspFrameAssembler::Init() {
    if (!m_buffer) m_buffer = static_cast<uint8_t *>(malloc(kBufferSize));
    m_fill = 0;
    return m_buffer != nullptr;
}

// A frame head: 0x03 0x00, a total length that can hold the head, and the
// marker bytes where the RTP packet's SSRC was.
bool CRtspFrameAssembler::IsHead(const uint8_t *p) {
    const uint32_t total = p[2] | (uint32_t)p[3] << 8;
    return p[0] == 0x03 && p[1] == 0x00 && p[12] == 0x55 && p[13] == 0x66 && p[14] == 0x77 && p[15] == 0x88 &&
           total >= kHeadSize;
}

// The buffered bytes start at a frame or at skippable data. With 100 bytes holding a frame of 60
// and part of one of 50, the first is handed on and the other 40 move to the front for the next
// packet.
bool CRtspFrameAssembler::Push(const uint8_t *packet, uint32_t length, FrameFn onFrame, EventFn onEvent, void *user) {
    if (!m_buffer || length >= kBufferSize - m_fill) return false;
    memcpy(m_buffer + m_fill, packet, length);
    m_fill += length;
    uint32_t pos = 0;
    while (m_fill - pos >= kHeadSize) {
        uint8_t *p = m_buffer + pos;
        if (!IsHead(p)) {
            // Every head starts with 0x03: only the places of that byte are
            // tried, so a long run of other bytes is passed at memchr's pace.
            uint32_t found = 0;
            // Only places with room for a whole head are tried: with 100 bytes buffered, the last
            // is 84. As q starts above 0, found can use 0 for none.
            for (uint32_t q = pos + 1; q + kHeadSize <= m_fill; ++q) {
                const void *at = memchr(m_buffer + q, 0x03, m_fill - kHeadSize + 1 - q);
                if (!at) break;
                q = (uint32_t)(static_cast<const uint8_t *>(at) - m_buffer);
                if (IsHead(m_buffer + q)) {
                    found = q;
                    break;
                }
            }
            if (!found) {
                const uint32_t buffered = m_fill;
                // The last 15 bytes may begin a head that the next packet completes.
                memmove(m_buffer, m_buffer + m_fill - (kHeadSize - 1), kHeadSize - 1);
                m_fill = kHeadSize - 1;
                if (onEvent) onEvent(user, EVENT_NO_HEAD, pos, buffered);
                return true;
            }
            pos = found;
            if (onEvent) onEvent(user, EVENT_RESYNC, pos, m_fill);
            continue;
        }
        const uint32_t total = p[2] | (uint32_t)p[3] << 8;
        if (total > m_fill - pos) break;  // incomplete
        onFrame(user, p + 4, total - 4);
        pos += total;
    }
    if (pos > 0) {
        memmove(m_buffer, m_buffer + pos, m_fill - pos);
        m_fill -= pos;
    }
    return true;
}
