// The remap table of one port on the processor's dewarp path. A move of the
// view (PTZ direction, zoom, panorama rotation) while frames keep coming
// builds the new table on a background thread, and displays keep drawing with
// the old one until it is ready. Any other change (first display, frame or
// view size, program, circle, transform), and a move while the same picture
// is shown again (paused: no later frame would show the new table), builds
// the table before the display goes on.
#pragma once

#include "DewarpMap.h"

#include <future>
#include <memory>

namespace glimra {

class CpuViewTable {
public:
    CpuViewTable() = default;
    ~CpuViewTable();  // waits for a background build
    CpuViewTable(const CpuViewTable &) = delete;
    CpuViewTable &operator=(const CpuViewTable &) = delete;

    // The table to draw the wanted geometry with now: its own when ready, else
    // (when mayDefer) the previous one of the same sizes. Null when no table
    // can be built.
    std::shared_ptr<const RemapTable> Get(const ViewGeometry &wanted, bool mayDefer);
    // Waits for a background build and takes its table (tests, benchmarks).
    void WaitForBuild();
    // Tables built so far, in the background or not.
    int Builds() const { return builds_; }

private:
    static bool SameSizes(const ViewGeometry &a, const ViewGeometry &b);
    static bool OnlyViewMoved(const ViewGeometry &a, const ViewGeometry &b);
    void TakeFinished(const ViewGeometry &wanted, bool wait);

    std::shared_ptr<const RemapTable> current_;
    std::future<std::shared_ptr<const RemapTable>> pending_;
    ViewGeometry pendingGeometry_;
    int builds_ = 0;
};

}  // namespace glimra
