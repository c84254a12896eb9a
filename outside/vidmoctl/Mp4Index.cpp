#include "Mp4Index.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace vidmo {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

uint64_t ReadBe(const unsigned char *p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Boxes an MP4 file starts with: the file type, padding, or (in older writers) the media data.
bool IsLeadingBox(const char *type) {
    for (const char *t : {"ftyp", "free", "skip", "wide", "mdat"})
        if (std::memcmp(type, t, 4) == 0) return true;
    return false;
}

}  // namespace

bool Mp4LacksIndex(const std::string &path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
    const long end = std::ftell(file.get());
    if (end <= 0) return false;
    return Mp4LacksIndex(uint64_t(end), [&](uint64_t offset, unsigned char *out, size_t size) {
        return std::fseek(file.get(), long(offset), SEEK_SET) == 0 && std::fread(out, 1, size, file.get()) == size;
    });
}

bool Mp4LacksIndex(uint64_t fileSize, const Mp4Reader &read) {
    // Walk the top-level boxes by their headers: size (32-bit; 1 = a 64-bit size follows, 0 = to the
    // end of the file) and type.
    uint64_t offset = 0;
    bool first = true;
    while (offset + 8 <= fileSize) {
        unsigned char header[16];
        if (!read(offset, header, 8)) break;
        const char *type = reinterpret_cast<const char *>(header + 4);
        uint64_t size = ReadBe(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            if (offset + 16 > fileSize || !read(offset + 8, header + 8, 8)) break;
            size = ReadBe(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - offset;
        }
        if (first) {
            if (!IsLeadingBox(type) || size < headerSize) return false;
            first = false;
        }
        if (size < headerSize) break;  // damaged box header: nothing after it can be found
        if (std::memcmp(type, "moov", 4) == 0) return size > fileSize - offset;  // cut inside the index
        if (size > fileSize - offset) break;  // cut inside an earlier box
        offset += size;
    }
    return !first;
}

}  // namespace vidmo
