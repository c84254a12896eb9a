// A planar 4:2:0 frame as the processor's dewarp path keeps it: the Y plane and
// the U and V planes interleaved (U, V byte pairs), each with one repeated
// texel around its edge so that a 2 x 2 blend at any table position stays
// inside the plane (the sampler's clamp to edge), and each in the tiled pair
// layout of PlaneTiles.h, where one load reads a whole 2 x 2 block.
#pragma once

#include "FrameFormat.h"
#include "LargeBuffer.h"
#include "PlaneTiles.h"

#include <cstdint>

namespace glimra {

class CpuFrame {
public:
    // Copies the frame's planes in the layout of the format (planes 0, 1, 2 =
    // Y, U, V); false when memory is short (the previous frame is then gone).
    bool Load(const FrameFormatInfo &format, const uint8_t *data, uint32_t width, uint32_t height);
    void Clear();
    // False when the last Load brought the same picture as the one before it
    // (a still picture shown again, as when paused).
    bool Changed() const { return changed_; }

    bool Empty() const { return width_ == 0; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // Padded tiled planes: the 2 x 2 block of luma starting at texel (x, y) is
    // the 4 bytes at LumaTiling(Width(), Height()).Offset(x + 1, y + 1): top
    // left, bottom left, top right, bottom right. Chroma likewise with
    // ChromaTiling, 8 bytes: U, V top left, U, V bottom left, then the right column.
    // Both planes lie in one buffer (PlaneTiles.h, ChromaStart).
    const uint8_t *Planes() const { return planes_.Data(); }
    const uint8_t *Luma() const { return planes_.Data(); }
    const uint8_t *Chroma() const { return planes_.Data() + chromaStart_; }

private:
    uint32_t width_ = 0, height_ = 0;
    bool changed_ = true;
    size_t chromaStart_ = 0;
    LargeBuffer planes_;
};

}  // namespace glimra
