// Byte ring buffer between the thread that feeds a stream and the play thread
// that reads it. The storage is allocated once; a write either fits whole or is
// refused (the feeder retries: back-pressure). An end marker lets the reader
// drain what is left and then see the end; closing wakes a waiting reader.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vidmo {

class RingBuffer {
public:
    enum class WriteResult { Ok, Full, TooLarge, Ended, Closed };

    // False when the storage cannot be allocated.
    bool Init(size_t capacity);

    WriteResult Write(const uint8_t *data, size_t size);
    // No more data after this (until Reset); the reader sees the end once the buffer is empty.
    WriteResult MarkEnd();
    // Blocks until data, the end or closing. Returns the bytes copied, 0 at the end, -1 when closed.
    long Read(uint8_t *out, size_t max);
    // Drops unread data and the end marker.
    void Reset();
    // Wakes every waiting reader for good.
    void Close();

    size_t Remain() const;
    size_t Capacity() const { return capacity_; }
    bool Ended() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable readable_;
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_ = 0;
    size_t head_ = 0;  // next byte to read
    size_t size_ = 0;  // bytes held
    bool ended_ = false;
    bool closed_ = false;
};

}  // namespace vidmo
