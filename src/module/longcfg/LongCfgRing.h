// The result ring of a long-configuration session: records that the link's
// receive thread queues until the application reads them one by one. One
// writer (the receive path) and one reader (the application); both positions
// are byte offsets modulo the ring size, equal positions mean empty, and a
// write never lets the write position reach the read position (a full ring
// refuses the write).
#ifndef LONG_CFG_RING_H
#define LONG_CFG_RING_H

#include <stdint.h>

#include <atomic>
#include <memory>

class CLongCfgRing {
public:
    static constexpr uint32_t kSize = 0x100000;  // 1 MiB
    static constexpr uint32_t kMask = kSize - 1;

    // Takes the buffer; false when it cannot be had.
    bool Allocate();
    bool Allocated() const { return m_buffer != nullptr; }
    // Queues n bytes; false without a buffer or when they do not fit.
    bool Write(const void *bytes, uint32_t n);
    // Takes n bytes; false without a buffer or when fewer than n are queued.
    bool Read(void *bytes, uint32_t n);
    // Bytes queued now.
    uint32_t Queued() const;

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    std::atomic<uint32_t> m_write{0};
    std::atomic<uint32_t> m_read{0};
};

#endif  // LONG_CFG_RING_H
