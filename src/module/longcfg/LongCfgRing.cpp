/*
 * Moves byte runs through a circular buffer between one producing and one consuming thread without
 * a lock. Write copies bytes in before it publishes the new write position, and Read copies them
 * out before it publishes the new read position. Allocate has to succeed first, since both refuse
 * to work without the buffer.
 */
#include "module/longcfg/LongCfgRing.h"

#include <string.h>

#include <new>

bool CLongCfgRing::Allocate() {
    if (!m_buffer) m_buffer.reset(new (std::nothrow) uint8_t[kSize]);
    return m_buffer != nullptr;
}

uint32_t CLongCfgRing::Queued() const {
    const uint32_t w = m_write.load(std::memory_order_acquire);
    const uint32_t r = m_read.load(std::memory_order_acquire);
    // Unsigned subtraction and the mask cover a wrapped writer: w = 0x10 and r = 0xFFFF0 give
    // 0x20.
    return (w - r) & kMask;
}

bool CLongCfgRing::Write(const void *bytes, uint32_t n) {
    if (!m_buffer || !bytes || n == 0 || n >= kSize) return false;
    const uint32_t w = m_write.load(std::memory_order_relaxed);
    const uint32_t r = m_read.load(std::memory_order_acquire);
    const uint8_t *from = static_cast<const uint8_t *>(bytes);
    const uint64_t end = (uint64_t)w + n;
    if (w >= r) {
        if (end < kSize) {
            memcpy(m_buffer.get() + w, from, n);
        } else {
            // Wraps: the part at the start must stay short of the reader.
            const uint32_t wrapped = (uint32_t)(end - kSize);
            // Equality is refused too, as a full ring would then look empty: with r = 0, a write
            // may not end exactly at kSize.
            if (wrapped >= r) return false;
            const uint32_t first = kSize - w;
            memcpy(m_buffer.get() + w, from, first);
            memcpy(m_buffer.get(), from + first, wrapped);
        }
    } else {
        if (end >= r) return false;
        memcpy(m_buffer.get() + w, from, n);
    }
    // Published after the copy, so a reader that acquires this position also sees the bytes.
    m_write.store((uint32_t)(end & kMask), std::memory_order_release);
    return true;
}

bool CLongCfgRing::Read(void *bytes, uint32_t n) {
    if (!m_buffer || !bytes || n == 0) return false;
    const uint32_t r = m_read.load(std::memory_order_relaxed);
    const uint32_t w = m_write.load(std::memory_order_acquire);
    if (r == w) return false;
    const uint32_t queued = (w - r) & kMask;
    if (n > queued) return false;
    uint8_t *to = static_cast<uint8_t *>(bytes);
    const uint64_t end = (uint64_t)r + n;
    if (end <= kSize) {
        memcpy(to, m_buffer.get() + r, n);
    } else {
        const uint32_t first = kSize - r;
        memcpy(to, m_buffer.get() + r, first);
        memcpy(to + first, m_buffer.get(), n - first);
    }
    m_read.store((uint32_t)(end & kMask), std::memory_order_release);
    return true;
}
