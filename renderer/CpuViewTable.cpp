#include "CpuViewTable.h"

#include <chrono>
#include <cstring>
#include <exception>

namespace glimra {

CpuViewTable::~CpuViewTable() {
    if (pending_.valid()) pending_.wait();
}

bool CpuViewTable::SameSizes(const ViewGeometry &a, const ViewGeometry &b) {
    return a.frameWidth == b.frameWidth && a.frameHeight == b.frameHeight && a.viewWidth == b.viewWidth &&
           a.viewHeight == b.viewHeight;
}

bool CpuViewTable::OnlyViewMoved(const ViewGeometry &a, const ViewGeometry &b) {
    // Direction, zoom (constants 0 to 4) and rotation (5) may differ.
    return SameSizes(a, b) && a.program == b.program &&
           std::memcmp(a.constants + 6, b.constants + 6, 4 * sizeof(float)) == 0 &&
           std::memcmp(a.texCoords, b.texCoords, sizeof a.texCoords) == 0;
}

void CpuViewTable::TakeFinished(const ViewGeometry &wanted, bool wait) {
    if (!pending_.valid()) return;
    if (!wait && pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    std::shared_ptr<const RemapTable> built = pending_.get();
    // A table for other sizes than the frame's now would read outside its
    // planes; a table already made for the wanted geometry stays.
    if (built && SameSizes(built->geometry, wanted) && !(current_ && current_->geometry == wanted))
        current_ = std::move(built);
}

std::shared_ptr<const RemapTable> CpuViewTable::Get(const ViewGeometry &wanted, bool mayDefer) {
    TakeFinished(wanted, !mayDefer && pending_.valid() && pendingGeometry_ == wanted);
    if (current_ && current_->geometry == wanted) return current_;
    if (!current_ || !mayDefer || !OnlyViewMoved(current_->geometry, wanted)) {
        current_ = BuildRemapTable(wanted);
        ++builds_;
        return current_;
    }
    // The old table stays in use until the new one is ready; a build for an
    // older geometry finishes first, and the next display starts the next one.
    if (!pending_.valid()) {
        pendingGeometry_ = wanted;
        try {
            pending_ = std::async(std::launch::async, [g = wanted] { return BuildRemapTable(g); });
            ++builds_;
        } catch (const std::exception &) {
            // No thread for it now: build before this display instead.
            current_ = BuildRemapTable(wanted);
            ++builds_;
        }
    }
    return current_;
}

void CpuViewTable::WaitForBuild() {
    if (pending_.valid()) TakeFinished(pendingGeometry_, true);
}

}  // namespace glimra
