// Memory for the large arrays that the processor's dewarp path reads at
// scattered places (frame planes, remap tables). Each array is mapped on its
// own, aligned to 2 MB and, where the kernel allows, backed by 2 MB pages: a
// view's samples jump across megabytes of a plane, and with 4 KB pages most of
// those reads would first miss the address translation cache.
#pragma once

#include <cstddef>
#include <cstdint>

namespace glimra {

class LargeBuffer {
public:
    LargeBuffer() = default;
    ~LargeBuffer();
    LargeBuffer(const LargeBuffer &) = delete;
    LargeBuffer &operator=(const LargeBuffer &) = delete;
    LargeBuffer(LargeBuffer &&o) noexcept;
    LargeBuffer &operator=(LargeBuffer &&o) noexcept;

    // Makes the buffer `bytes` long. A buffer that has that size already
    // keeps its contents; a new one reads as zeros. False when memory is
    // short (the buffer is then empty).
    bool Resize(size_t bytes);
    void Clear();

    uint8_t *Data() { return data_; }
    const uint8_t *Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

private:
    void *map_ = nullptr;  // the whole mapping (alignment slack included)
    size_t mapBytes_ = 0;
    uint8_t *data_ = nullptr;
    size_t size_ = 0;
};

// An array of n trivially copyable T in a LargeBuffer.
template <typename T>
class LargeArray {
public:
    bool Resize(size_t n) {
        if (!buffer_.Resize(n * sizeof(T))) return false;
        size_ = n;
        return true;
    }
    void Clear() {
        buffer_.Clear();
        size_ = 0;
    }
    T *data() { return reinterpret_cast<T *>(buffer_.Data()); }
    const T *data() const { return reinterpret_cast<const T *>(buffer_.Data()); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T &operator[](size_t i) { return data()[i]; }
    const T &operator[](size_t i) const { return data()[i]; }

private:
    LargeBuffer buffer_;
    size_t size_ = 0;
};

}  // namespace glimra
