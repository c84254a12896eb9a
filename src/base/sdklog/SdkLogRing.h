// Ring buffer of queued log lines: one preallocated block, lines stored
// contiguously in queue order, a line never placed over one that is still
// queued or being written out. Not locked: the log module guards it.
#ifndef SDK_LOG_RING_H
#define SDK_LOG_RING_H

#include <stdint.h>

#include <deque>

class SdkLogRing {
public:
    struct Line {
        const char *text;  // zero-terminated line inside the ring
        uint32_t length;   // including the terminating zero byte
    };

    explicit SdkLogRing(uint32_t size) : m_size(size) {}
    ~SdkLogRing() { Release(); }
    SdkLogRing(const SdkLogRing &) = delete;
    SdkLogRing &operator=(const SdkLogRing &) = delete;

    // Allocates the block when there is none and empties the queue; false when
    // there is no memory.
    bool Allocate();
    // Frees the block and forgets every line.
    void Release();
    bool Allocated() const { return m_buffer != nullptr; }

    // Copies `length` bytes (the line with its zero byte) in and queues them.
    // 0; -4 when the line cannot be placed without overwriting a line in use;
    // -1 when the queue cannot grow (the line is dropped).
    int32_t Push(const char *line, uint32_t length);
    // Takes the first queued line for writing out; false when none is queued.
    // The line stays in use until FinishWrite.
    bool TakeFirst(Line *line);
    // Gives the space of the line taken by TakeFirst back.
    void FinishWrite();

    bool QueueEmpty() const { return m_queue.empty(); }
    uint32_t FreeBytes() const { return m_free; }

private:
    struct Record {
        uint32_t offset;
        uint32_t length;
    };
    // Offset of the oldest line still in use; false when none is.
    bool OldestInUse(uint32_t *offset) const;

    const uint32_t m_size;
    char *m_buffer = nullptr;
    uint32_t m_writePos = 0;  // end of the newest line
    uint32_t m_free = 0;
    std::deque<Record> m_queue;
    bool m_writing = false;
    Record m_current{0, 0};
};

#endif  // SDK_LOG_RING_H
