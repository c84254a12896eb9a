// Whether a file is an MP4 recording whose index (the moov box, which says where every frame lies)
// is missing: a recording cut short before the muxer wrote the index at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vidmo {

// True when the file's top-level boxes read as an MP4 (its first box is one an MP4 starts with)
// and no complete moov box is among them. False for a file that is not an MP4 at all or that
// has its index.
bool Mp4LacksIndex(const std::string &path);

// Reads `size` bytes at `offset` of the file into `out`; false when they cannot be read.
using Mp4Reader = std::function<bool(uint64_t offset, unsigned char *out, size_t size)>;

// The same for a file of `fileSize` bytes read through `read` (the box walk itself).
bool Mp4LacksIndex(uint64_t fileSize, const Mp4Reader &read);

}  // namespace vidmo
