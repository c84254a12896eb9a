/*
 * Turns a view's geometry into a remap table: for each view pixel, the luma and chroma offsets to
 * read, the packed blend weights, and for each row the cache lines it touches. BuildRemapTable
 * interpolates the quad's texture coordinates, ProgramSamplePoint repeats the pixel program's
 * arithmetic to get a frame position, and Texel turns that into a texel and fraction per plane.
 * Rows are built in parallel pieces that share only the output arrays and a flag for failed
 * allocations.
 */
#include "DewarpMap.h"

#include "PlaneTiles.h"
#include "RowWorkers.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

namespace glimra {
namespace {

// Indexes into ViewGeometry::constants, so their order must match the order in which the constants
// are filled.
enum { kHC, kHS, kVC, kVS, kZ, kAng, kX1, kX2, kY1, kY2 };

// The programs' CircleMap followed by the black-out test of SampleInside.
bool Inside(const float *c, float a, float b, float *x, float *y) {
    *x = c[kX1] + (c[kX2] - c[kX1]) * a;
    *y = c[kY1] + (c[kY2] - c[kY1]) * b;
    // Written as a negation, so a NaN coordinate counts as inside; BuildRemapTable tests for NaN
    // afterwards.
    return !(*x < 0.0f || *x > 1.0f || *y < 0.0f || *y > 1.0f);
}

// Polar to frame position: r = 0 is the circle's centre, r = 0.5 its rim, and a negative r lies on
// the opposite side.
bool Panorama(const float *c, float theta, float r, float *x, float *y) {
    return Inside(c, r * std::cos(theta) + 0.5f, r * std::sin(theta) + 0.5f, x, y);
}

// Fixed-point position of a sample in a plane of `size` texels: the texel left
// of (or above) the sample point in padded coordinates (0 is the copied edge
// before texel 0) and the blend fraction in 1/256. Outside the plane the edge
// texel is repeated, as the sampler's clamp to edge does.
void Texel(float t, uint32_t size, uint32_t *padded, uint32_t *fraction) {
    // Texel centres sit at half steps. With t = 0.5 and size = 4, p is 1.5 and fixed 384, giving
    // padded 2 (texel 1) and fraction 128, halfway to texel 2.
    float p = t * float(size) - 0.5f;
    const float lo = -1.0f, hi = float(size);
    // Both limits also keep the integer conversion in range for infinite input. NaN passes both
    // tests, so callers must filter it out first.
    if (p < lo) p = lo;
    if (p > hi) p = hi;
    // p + 1 >= 0, so truncation rounds to nearest here.
    int32_t fixed = int32_t((p + 1.0f) * 256.0f + 0.5f) - 256;
    // Keeps the right neighbour within the one copied texel after the edge: for size 4 the largest
    // result is padded 4, fraction 255, which blends texel 3 with its copy at padded 5.
    const int32_t last = int32_t(size) * 256 - 1;
    if (fixed > last) fixed = last;
    *padded = uint32_t((fixed >> 8) + 1);
    *fraction = uint32_t(fixed & 255);
}

// Appends the cache lines of one plane (starting `start` bytes into the
// planes) that a row's pixels read, in the order the pixels first reach them.
// The sample points of neighbouring pixels lie side by side, so a line a row
// leaves it does not come back to; a line is listed again where one does (a
// second load of a line costs little).
void AddRowLines(const uint32_t *offsets, const uint32_t *luma, uint32_t n, size_t start,
                 std::vector<uint32_t> *lines) {
    const size_t first = lines->size();
    for (uint32_t i = 0; i < n; ++i) {
        // The luma entry marks black pixels for both planes; their chroma offset is a mere 0 and
        // must not list a line.
        if (luma[i] == kBlack) continue;
        const uint32_t line = uint32_t((start + offsets[i]) & ~size_t(kCacheLine - 1));
        // The size test keeps a plane's first line from being compared with an entry left by the
        // plane before it.
        if (lines->size() == first || lines->back() != line) lines->push_back(line);
    }
}

// A row's luma and chroma lines; false when memory is short.
bool RowLines(const uint32_t *luma, const uint32_t *chroma, uint32_t n, size_t chromaStart,
              std::vector<uint32_t> *lines) {
    try {
        AddRowLines(luma, luma, n, 0, lines);
        AddRowLines(chroma, luma, n, chromaStart, lines);
        lines->shrink_to_fit();
        return true;
    } catch (const std::bad_alloc &) {
        // The exception is turned into a result here because this runs inside a RunPieces piece.
        return false;
    }
}

}  // namespace

// Floats are compared by their bytes: 0.0 and -0.0 differ, while identical NaNs match.
bool ViewGeometry::operator==(const ViewGeometry &o) const {
    return program == o.program && std::memcmp(constants, o.constants, sizeof constants) == 0 &&
           std::memcmp(texCoords, o.texCoords, sizeof texCoords) == 0 && frameWidth == o.frameWidth &&
           frameHeight == o.frameHeight && viewWidth == o.viewWidth && viewHeight == o.viewHeight;
}

// Must list the same programs as ProgramSamplePoint: one missing here gets no table, one missing
// there gets an entirely black one.
bool TableProgram(ProgramId program) {
    switch (program) {
        case ProgramId::PlainPlanar:
        case ProgramId::PtzA:
        case ProgramId::PtzAReversed:
        case ProgramId::PtzB:
        case ProgramId::Panorama4:
        case ProgramId::Panorama5:
        case ProgramId::Panorama6:
        case ProgramId::Panorama7:
        case ProgramId::Stretch8:
            return true;
        default:
            return false;
    }
}

// Gives the frame position, 0 to 1 across the frame, for a quad coordinate; false means the pixel
// is black. PlainPlanar and Stretch8 skip the Inside test, so Texel clamps their outside positions
// to the edge.
bool ProgramSamplePoint(const ViewGeometry &g, float u, float v, float *x, float *y) {
    const float *c = g.constants;
    switch (g.program) {
        case ProgramId::PlainPlanar:
            *x = u;
            *y = v;
            return true;
        case ProgramId::PtzA:
        case ProgramId::PtzAReversed: {
            const bool reversed = g.program == ProgramId::PtzAReversed;
            const float ox = u - 0.5f, oy = reversed ? v - 0.5f : 0.5f - v;
            const float z = c[kZ];
            // Tilts the view plane point at depth z, scales it to a sphere of radius 0.5 and drops
            // the depth; the second rotation then turns the flat result about the circle's centre.
            float px = ox, py = oy * c[kVC] + z * c[kVS];
            const float z2 = z * c[kVC] - oy * c[kVS];
            const float d = std::sqrt(px * px + py * py + z2 * z2);
            px = 0.5f * px / d;
            py = 0.5f * py / d;
            const float a = (px * c[kHC] - py * c[kHS]) + 0.5f;
            const float b = reversed ? (px * c[kHS] + py * c[kHC]) + 0.5f : 0.5f - (px * c[kHS] + py * c[kHC]);
            return Inside(c, a, b, x, y);
        }
        case ProgramId::PtzB: {
            const float ox = u - 0.5f, oy = v - 0.5f;
            const float z = c[kZ];
            const float px = ox, py = oy * c[kVC] + z * c[kVS];
            const float z2 = z * c[kVC] - oy * c[kVS];
            // Unlike PtzA, the second rotation happens in space, before projection. Adding z3 to
            // the length makes the projection stereographic: a direction at right angles to the
            // axis (z3 = 0) lands exactly on the rim, at 0.5.
            const float qx = px * c[kHC] + z2 * c[kHS], qy = py;
            const float z3 = z2 * c[kHC] - px * c[kHS];
            const float d = std::sqrt(qx * qx + qy * qy + z3 * z3) + z3;
            return Inside(c, 0.5f * qx / d + 0.5f, 0.5f * qy / d + 0.5f, x, y);
        }
        case ProgramId::Panorama4: {
            const float s = v;
            return Panorama(c, 1.57f - 6.28f * u + c[kAng], 0.5f - s / 2.0f, x, y);
        }
        case ProgramId::Panorama5: {
            // The halves of the view show opposite half turns, each from rim to centre: v = 0.25
            // gives radius 0.25, v = 0.75 gives -0.25, across the centre.
            const float s = v > 0.5f ? 1.5f - v : v;
            return Panorama(c, 1.57f - 3.14f * u + c[kAng], 0.5f - s, x, y);
        }
        case ProgramId::Panorama6: {
            const float s = 1.0f - v;
            return Panorama(c, 1.57f - 6.28f * u + c[kAng], 0.5f - s / 2.0f, x, y);
        }
        case ProgramId::Panorama7: {
            // As Panorama5, but each half runs from centre to rim: v = 0.1 gives radius 0.1, v =
            // 0.6 gives -0.1.
            const float s = v < 0.5f ? 0.5f - v : v;
            return Panorama(c, 1.57f - 3.14f * u + c[kAng], 0.5f - s / 1.0f, x, y);
        }
        case ProgramId::Stretch8: {
            const float gs = 1.0f, beta = 1.0f;
            const float e = v / gs - 0.5f;
            // Half the circle's chord at this height, to which the row is stretched. At v = 0.1, d
            // is 0.3, so u from 0 to 1 covers 0.2 to 0.8. A v outside 0 to 1 makes the root NaN,
            // which the caller draws black.
            const float d = std::sqrt(0.25f - e * e * beta * beta);
            const float w = (0.5f - u / gs) * d / 0.5f * beta;
            *x = c[kX1] + (c[kX2] - c[kX1]) * (0.5f - w);
            *y = c[kY1] + (c[kY2] - c[kY1]) * (0.5f - (0.5f - v / gs) * beta);
            return true;
        }
        default:
            return false;
    }
}

// Returns null for a program without a table, an empty view, a frame side under 2 (its halved
// chroma side would be 0) or when memory is short.
std::shared_ptr<const RemapTable> BuildRemapTable(const ViewGeometry &g) {
    if (!TableProgram(g.program) || g.frameWidth < 2 || g.frameHeight < 2 || g.viewWidth == 0 ||
        g.viewHeight == 0)
        return nullptr;
    std::shared_ptr<RemapTable> table(new (std::nothrow) RemapTable());
    if (!table) return nullptr;
    const uint32_t fw = g.frameWidth, fh = g.frameHeight, cw = fw / 2, ch = fh / 2;
    const uint32_t vw = g.viewWidth, vh = g.viewHeight;
    table->geometry = g;
    const PlaneTiling lumaTiles = LumaTiling(fw, fh), chromaTiles = ChromaTiling(fw, fh);
    const size_t chromaStart = ChromaStart(fw, fh);
    const size_t n = size_t(vw) * vh;
    if (!table->luma.Resize(n) || !table->chroma.Resize(n) || !table->weights.Resize(n)) return nullptr;
    const float *tc = g.texCoords;
    // Only three corners are read, so the quad is taken to be a parallelogram. Coordinates 0,0,
    // 1,0, 0,1 give u = fx and v = fy.
    const float du[2] = {tc[2] - tc[0], tc[4] - tc[0]};  // along a row, down a column
    const float dv[2] = {tc[3] - tc[1], tc[5] - tc[1]};
    uint32_t *lumaOut = table->luma.data(), *chromaOut = table->chroma.data(), *weightOut = table->weights.data();
    std::vector<std::vector<uint32_t>> &rowLines = table->lines;
    try {
        // Sized before the pieces start, so that each row fills its own element without a lock.
        rowLines.resize(vh);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    std::atomic<bool> memoryShort{false};
    constexpr uint32_t kRowsPerPiece = 16;
    // A view of 40 rows makes 3 pieces: rows 0 to 15, 16 to 31 and 32 to 39. Pieces write disjoint
    // rows, and the code below relies on all of them having finished.
    RunPieces((vh + kRowsPerPiece - 1) / kRowsPerPiece, [&](size_t piece) {
        const uint32_t first = uint32_t(piece) * kRowsPerPiece;
        const uint32_t last = first + kRowsPerPiece < vh ? first + kRowsPerPiece : vh;
        // Relaxed order is enough, as the flag only ends the work early and publishes no other
        // data.
        for (uint32_t j = first; j < last && !memoryShort.load(std::memory_order_relaxed); ++j) {
            const float fy = (float(j) + 0.5f) / float(vh);
            const size_t row = size_t(j) * vw;
            for (uint32_t i = 0; i < vw; ++i) {
                // The quad's texture coordinate at the pixel centre.
                const float fx = (float(i) + 0.5f) / float(vw);
                const float u = tc[0] + du[0] * fx + du[1] * fy;
                const float v = tc[1] + dv[0] * fx + dv[1] * fy;
                float x, y;
                if (!ProgramSamplePoint(g, u, v, &x, &y) || std::isnan(x) || std::isnan(y)) {
                    lumaOut[row + i] = kBlack;
                    chromaOut[row + i] = 0;
                    weightOut[row + i] = 0;
                    continue;
                }
                uint32_t lx, ly, cx, cy, wlx, wly, wcx, wcy;
                Texel(x, fw, &lx, &wlx);
                Texel(y, fh, &ly, &wly);
                Texel(x, cw, &cx, &wcx);
                Texel(y, ch, &cy, &wcy);
                lumaOut[row + i] = uint32_t(lumaTiles.Offset(lx, ly));
                chromaOut[row + i] = uint32_t(chromaTiles.Offset(cx, cy));
                weightOut[row + i] = PackWeights(wlx, wly, wcx, wcy);
            }
            if (!RowLines(lumaOut + row, chromaOut + row, vw, chromaStart, &rowLines[j]))
                memoryShort = true;
        }
    });
    // Some rows may be unfilled by now, so the whole table is dropped.
    if (memoryShort) return nullptr;
    return table;
}

}  // namespace glimra
