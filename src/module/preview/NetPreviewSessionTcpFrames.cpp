#include "module/preview/NetPreviewSessionTcpFrames.h"

#include <string.h>

#include <new>

bool CNetPreviewTcpFrames::Init() {
    if (!m_buffer) m_buffer.reset(new (std::nothrow) uint8_t[kBufferSize]);
    m_length = 0;
    return m_buffer != nullptr;
}

bool CNetPreviewTcpFrames::IsHead(const uint8_t *p) {
    if (p[0] != 3 || p[1] != 0) return false;
    if (p[12] != 0x55 || p[13] != 0x66 || p[14] != 0x77 || p[15] != 0x88) return false;
    const uint32_t frame = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8);
    return frame >= kHeadSize;  // the 16-bit length never exceeds the buffer
}

void CNetPreviewTcpFrames::Push(const uint8_t *data, uint32_t length, FrameFn fn, void *user) {
    if (!m_buffer) return;
    // A block larger than the free room goes in pieces: every piece is
    // drained before the next one, so no byte of the stream is dropped.
    while (length > 0) {
        const uint32_t room = kBufferSize - m_length;
        const uint32_t piece = length < room ? length : room;
        memcpy(m_buffer.get() + m_length, data, piece);
        m_length += piece;
        data += piece;
        length -= piece;
        Drain(fn, user);
    }
}

void CNetPreviewTcpFrames::Drain(FrameFn fn, void *user) {
    uint8_t *buf = m_buffer.get();
    uint32_t pos = 0;
    while (m_length - pos >= kHeadSize) {
        const uint8_t *p = buf + pos;
        if (IsHead(p)) {
            const uint32_t frame = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8);
            if (frame > m_length - pos) break;  // wait for the rest of the frame
            fn(user, buf + pos + 4, frame - 4);
            pos += frame;
            continue;
        }
        // Resynchronise: the next offset that starts a valid head.
        uint32_t next = pos + 1;
        while (next + kHeadSize <= m_length && !IsHead(buf + next)) ++next;
        if (next + kHeadSize > m_length) {
            // No head in what is buffered: keep the last 15 bytes, which may
            // begin one.
            pos = m_length - (kHeadSize - 1);
            break;
        }
        pos = next;
    }
    if (pos > 0) {
        memmove(buf, buf + pos, m_length - pos);
        m_length -= pos;
    }
}
