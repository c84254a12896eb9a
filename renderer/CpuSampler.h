// Draws view rows from a remap table and a frame: the 2 x 2 blends of Y, U and
// V in fixed point, converted to RGB with the programs' coefficients, written
// as opaque BGRA.
#pragma once

#include "CpuFrame.h"
#include "DewarpMap.h"

#include <cstddef>
#include <cstdint>

namespace glimra {

// Which code draws: the best the processor has (eight pixels per step where
// it can), or the plain one pixel at a time (same results; tests compare them).
enum class SampleCode { Best, Scalar };

// How the view's rows are written: through the caches (the picture is read
// again soon, as a copy to present), or streamed past them to memory (a
// window's picture that nothing reads soon).
enum class ViewStore { Cached, Streamed };

// Rows [firstRow, lastRow) of the table's view into bgra (rows pitch bytes
// apart, row 0 first). The frame must have the table's frame size.
void SampleRows(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch, uint32_t firstRow,
                uint32_t lastRow, SampleCode code, ViewStore store = ViewStore::Cached);

// The whole view, rows shared among the worker threads.
void SampleView(const RemapTable &table, const CpuFrame &frame, uint8_t *bgra, size_t pitch, ViewStore store);

// A view of a frame and where it goes (rows pitch bytes apart).
struct ViewTarget {
    const RemapTable *table;
    uint8_t *bgra;
    size_t pitch;
};

// Whole views of one frame (at most 32), the rows of all shared among the
// worker threads in one call.
void SampleViews(const ViewTarget *views, size_t count, const CpuFrame &frame, ViewStore store);

}  // namespace glimra
