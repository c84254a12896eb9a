/*
 * Cuts a received byte stream into packets that start with a 4-byte big-endian total, the prefix
 * included. Prepare makes room before a read, and Received then counts the new bytes and passes
 * each complete packet to the callback. Both share the window from m_start to m_end, the bytes not
 * yet delivered. Prepare trusts the pending total because Received has checked it, so reading must
 * stop once Received returns false.
 */
#include "base/protocol/FramedPacketBuffer.h"

#include <stdlib.h>
#include <string.h>

namespace {

constexpr uint32_t kPrefix = 4;

uint32_t LoadTotal(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

}  // namespace

CFramedPacketBuffer::CFramedPacketBuffer(uint8_t *area, uint32_t areaSize, uint32_t largeSize)
    : m_area(area), m_areaSize(areaSize), m_largeSize(largeSize), m_buf(area), m_size(areaSize) {}

CFramedPacketBuffer::~CFramedPacketBuffer() { free(m_large); }

void CFramedPacketBuffer::Free() {
    free(m_large);
    m_large = nullptr;
    m_buf = m_area;
    m_size = m_areaSize;
    m_start = m_end = 0;
}

bool CFramedPacketBuffer::Received(uint32_t bytes, PacketFn fn, void *user) {
    m_end += bytes;
    // Every complete packet, in order, straight from the buffer.
    while (m_end - m_start >= kPrefix) {
        const uint32_t total = LoadTotal(m_buf + m_start);
        // Also guarantees progress, since m_start grows by `total`.
        if (total <= kPrefix || total > m_largeSize) return false;
        if (m_end - m_start < total) break;
        // The callback gets a pointer into the buffer, whose bytes a later Prepare may move.
        fn(user, m_buf + m_start, total);
        m_start += total;
    }
    return true;
}

CFramedPacketBuffer::Preparation CFramedPacketBuffer::Prepare() {
    if (m_start == m_end) m_start = m_end = 0;
    const uint32_t unparsed = m_end - m_start;
    const uint32_t needed = unparsed >= kPrefix ? LoadTotal(m_buf + m_start) : kPrefix;
    // Happens once until Free; the unparsed bytes fit because they are fewer than `needed`.
    if (needed > m_size && !m_large) {
        m_large = static_cast<uint8_t *>(malloc(m_largeSize));
        if (!m_large) return NO_MEMORY;
        memcpy(m_large, m_buf + m_start, unparsed);
        m_buf = m_large;
        m_size = m_largeSize;
        m_start = 0;
        m_end = unparsed;
    } else if (m_start + needed > m_size) {
        // memmove, since the two ranges may overlap.
        memmove(m_buf, m_buf + m_start, unparsed);
        m_start = 0;
        m_end = unparsed;
        return MOVED;
    }
    return PREPARED;
}
