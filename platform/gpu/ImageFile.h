// Writes BGRA images to BMP (24-bit, bottom-up rows) and JPEG files.
#pragma once

#include "PlatformTypes.h"

namespace vvgpu {

bool WriteBmp(const char *path, const VV_DC &image);
bool WriteJpeg(const char *path, const VV_DC &image, int quality);

}  // namespace vvgpu
