// Internal access for the tests: the renderer behind a handle (not exported).
#pragma once

#include "VideoRenderer.h"

namespace glimra {

// The renderer of a live handle, or null. The caller must not race the handle's other users.
VideoRenderer *RendererOfHandle(void *handle);

}  // namespace glimra
