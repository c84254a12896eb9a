#include "LargeBuffer.h"

#include <sys/mman.h>

#include <cstdint>

#include <utility>

namespace glimra {
namespace {

constexpr size_t kLargePage = size_t(2) << 20;

}  // namespace

LargeBuffer::~LargeBuffer() { Clear(); }

LargeBuffer::LargeBuffer(LargeBuffer &&o) noexcept
    : map_(std::exchange(o.map_, nullptr)),
      mapBytes_(std::exchange(o.mapBytes_, 0)),
      data_(std::exchange(o.data_, nullptr)),
      size_(std::exchange(o.size_, 0)) {}

LargeBuffer &LargeBuffer::operator=(LargeBuffer &&o) noexcept {
    if (this != &o) {
        Clear();
        map_ = std::exchange(o.map_, nullptr);
        mapBytes_ = std::exchange(o.mapBytes_, 0);
        data_ = std::exchange(o.data_, nullptr);
        size_ = std::exchange(o.size_, 0);
    }
    return *this;
}

void LargeBuffer::Clear() {
    if (map_) munmap(map_, mapBytes_);
    map_ = nullptr;
    mapBytes_ = 0;
    data_ = nullptr;
    size_ = 0;
}

bool LargeBuffer::Resize(size_t bytes) {
    if (bytes == size_) return true;
    Clear();
    if (bytes == 0) return true;
    // Arrays of nearly a large page or more start on a large-page boundary,
    // and their last large page is mapped whole when that wastes at most a
    // sixteenth of the array, so that all of it can be backed by large pages.
    const bool large = bytes >= kLargePage - kLargePage / 16;
    if (bytes > SIZE_MAX / 2 - 2 * kLargePage) return false;
    size_t used = bytes;
    if (large) {
        const size_t whole = (bytes + kLargePage - 1) & ~(kLargePage - 1);
        if (whole - bytes <= bytes / 16) used = whole;
    }
    const size_t mapBytes = large ? used + kLargePage : used;
    void *map = mmap(nullptr, mapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return false;
    uint8_t *data = static_cast<uint8_t *>(map);
    if (large) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(data);
        data += ((at + kLargePage - 1) & ~uintptr_t(kLargePage - 1)) - at;
        // Advice only: without large pages the buffer works the same.
        madvise(data, used, MADV_HUGEPAGE);
    }
    map_ = map;
    mapBytes_ = mapBytes;
    data_ = data;
    size_ = bytes;
    return true;
}

}  // namespace glimra
