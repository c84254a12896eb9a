// Pictures to files: YV12 to 24-bit BGR (the renderer's colour conversion),
// BMP and JPEG file images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vidmo {

// False for sizes that are not even and positive or a buffer that is too small.
bool Yv12ToBgr(const uint8_t *yv12, size_t size, int width, int height, std::vector<uint8_t> *bgr);
std::vector<uint8_t> EncodeBmp(const std::vector<uint8_t> &bgr, int width, int height);
bool EncodeJpeg(const std::vector<uint8_t> &bgr, int width, int height, int quality, std::vector<uint8_t> *out);
bool WriteWholeFile(const char *path, const std::vector<uint8_t> &data);

}  // namespace vidmo
