// What the driver says about itself: whether a renderer name denotes a
// software rasterizer, and extension lookup in a space-separated list.
#pragma once

namespace vvgpu {

// True for the names of Mesa's software rasterizers (llvmpipe, softpipe, swrast).
bool IsSoftwareRendererName(const char *name);
// True when the space-separated list holds the extension name as a whole word.
bool ListHasExtension(const char *list, const char *name);

}  // namespace vvgpu
