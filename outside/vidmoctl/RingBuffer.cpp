/*
 * Keeps the unread bytes as a head position and a count, from which the write position is derived,
 * all under one mutex. Write refuses rather than wait for room, while Read sleeps on the condition
 * variable until Write, MarkEnd or Close notifies it. Init must come first, and only it clears the
 * closed state.
 */
#include "RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace vidmo {

bool RingBuffer::Init(size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    data_.reset(new (std::nothrow) uint8_t[capacity]);
    capacity_ = data_ ? capacity : 0;
    head_ = size_ = 0;
    ended_ = closed_ = false;
    return data_ != nullptr;
}

RingBuffer::WriteResult RingBuffer::Write(const uint8_t *data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return WriteResult::Closed;
    if (ended_) return WriteResult::Ended;
    if (size > capacity_) return WriteResult::TooLarge;
    if (size > capacity_ - size_) return WriteResult::Full;
    // With capacity 10, head 7 and 2 bytes held, tail is 9: of 4 new bytes, 1 goes to the end of
    // the storage and 3 to its start.
    size_t tail = (head_ + size_) % capacity_;
    const size_t first = std::min(size, capacity_ - tail);
    std::memcpy(data_.get() + tail, data, first);
    std::memcpy(data_.get(), data + first, size - first);
    size_ += size;
    readable_.notify_all();
    return WriteResult::Ok;
}

RingBuffer::WriteResult RingBuffer::MarkEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return WriteResult::Closed;
    if (ended_) return WriteResult::Ended;
    ended_ = true;
    readable_.notify_all();
    return WriteResult::Ok;
}

long RingBuffer::Read(uint8_t *out, size_t max) {
    std::unique_lock<std::mutex> lock(mutex_);
    readable_.wait(lock, [&] { return closed_ || size_ > 0 || ended_; });
    // Closing is tested before the data, so unread bytes are no longer delivered; after an end
    // mark they still are.
    if (closed_) return -1;
    if (size_ == 0) return 0;  // ended and drained
    const size_t n = std::min(max, size_);
    const size_t first = std::min(n, capacity_ - head_);
    std::memcpy(out, data_.get() + head_, first);
    std::memcpy(out + first, data_.get(), n - first);
    head_ = (head_ + n) % capacity_;
    size_ -= n;
    return long(n);
}

void RingBuffer::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    head_ = size_ = 0;
    ended_ = false;
}

void RingBuffer::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    readable_.notify_all();
}

size_t RingBuffer::Remain() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return size_;
}

bool RingBuffer::Ended() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ended_;
}

}  // namespace vidmo
