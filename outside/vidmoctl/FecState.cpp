/*
 * Holds the fisheye settings of a port's sub-ports and the circle they share, and checks changes
 * before storing them. The public methods take the mutex themselves, while Check relies on its
 * caller holding it. Correction must be enabled and a sub-port added before the calls that name a
 * sub-port succeed. Snapshot hands the whole state out as a copy, so a reader can work on it
 * without the lock.
 */
#include "FecState.h"

#include <cmath>
#include <cstring>

namespace vidmo {

int FecState::Enable() {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = true;
    return VIDMO_ERR_NONE;
}

int FecState::Disable() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return VIDMO_ERR_ORDER;
    enabled_ = false;
    // Frees the sub-ports, so their numbers are invalid after the next Enable. The circle and
    // circleSet_ stay as they were.
    subs_.fill(SubPortState{});
    return VIDMO_ERR_NONE;
}

bool FecState::Enabled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

// Tests the range before it reads the array. Sub-port 0 is refused, and so is 32, leaving 1 to 31.
int FecState::Check(LONG subPort) const {
    if (!enabled_) return VIDMO_ERR_ORDER;
    if (subPort < 1 || subPort >= kMaxSubPorts) return VIDMO_ERR_PARA_OVER;
    if (!subs_[subPort].used) return VIDMO_ERR_ORDER;
    return VIDMO_ERR_NONE;
}

int FecState::Add(uint32_t place, uint32_t correct, LONG *subPort) {
    // A negative kind means that this placing and correction do not go together. Add then stops
    // before it looks at the state.
    const int32_t kind = ViewKindFor(place, correct);
    if (!subPort || kind < 0) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!enabled_) return VIDMO_ERR_ORDER;
    // Takes the lowest free number, so a deleted sub-port's number is handed out again. With all
    // 31 in use the loop ends and the call reports VIDMO_ERR_ALLOC_MEMORY.
    for (LONG i = 1; i < kMaxSubPorts; ++i) {
        if (subs_[i].used) continue;
        SubPortState s;
        s.used = true;
        s.place = place;
        s.correct = correct;
        s.kind = kind;
        // a new PTZ view looks at the middle of the circle
        s.ptzX = 0.5f * (circle_.left + circle_.right);
        s.ptzY = 0.5f * (circle_.top + circle_.bottom);
        subs_[i] = s;
        *subPort = i;
        return VIDMO_ERR_NONE;
    }
    return VIDMO_ERR_ALLOC_MEMORY;
}

int FecState::Delete(LONG subPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Works because VIDMO_ERR_NONE is 0: a nonzero rc is an error and is returned as it is.
    if (int rc = Check(subPort)) return rc;
    subs_[subPort] = SubPortState{};
    return VIDMO_ERR_NONE;
}

// Applies the flagged fields together or not at all. The changes are gathered in next and circle
// and stored after the last check, so a refused zoom also leaves a circle sent in the same call
// unset.
int FecState::SetParam(LONG subPort, const VIDMO_FEC_PARAM &p) {
    const DWORD known = VIDMO_FEC_UPDATE_CIRCLE | VIDMO_FEC_UPDATE_ZOOM | VIDMO_FEC_UPDATE_WIDESCAN |
                        VIDMO_FEC_UPDATE_PTZ;
    if (p.nUpdateType & ~known) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    SubPortState next = subs_[subPort];
    Circle circle = circle_;
    const bool ptz = IsPtzKind(next.kind);
    if (p.nUpdateType & VIDMO_FEC_UPDATE_CIRCLE) {
        circle = {p.fCircleLeft, p.fCircleRight, p.fCircleTop, p.fCircleBottom};
        if (!CircleValid(circle)) return VIDMO_ERR_PARA_OVER;
    }
    if (p.nUpdateType & VIDMO_FEC_UPDATE_ZOOM) {
        // The converted zoom is not used further; the conversion serves as the check, and the
        // value is stored in the caller's own scale.
        float fZoom;
        if (!ptz) return VIDMO_ERR_SYS_NOT_SUPPORT;
        if (!ZoomToRenderer(p.fZoom, &fZoom)) return VIDMO_ERR_UPDATE;
        next.zoom = p.fZoom;
    }
    if (p.nUpdateType & VIDMO_FEC_UPDATE_WIDESCAN) {
        if (!IsTurnablePanorama(next.kind)) return VIDMO_ERR_SYS_NOT_SUPPORT;
        if (!std::isfinite(p.fWideScanOffset)) return VIDMO_ERR_PARA_OVER;
        next.wideScan = p.fWideScanOffset;
    }
    if (p.nUpdateType & VIDMO_FEC_UPDATE_PTZ) {
        if (!ptz) return VIDMO_ERR_SYS_NOT_SUPPORT;
        // Comes after the circle and zoom steps so that the position is judged by the values sent
        // in the same call, not by the old ones.
        if (!PtzAccepted(next.kind, circle, next.zoom, p.fPTZX, p.fPTZY)) return VIDMO_ERR_UPDATE;
        next.ptzX = p.fPTZX;
        next.ptzY = p.fPTZY;
        // Remembers the zoom this position was accepted with, as a later call may change the zoom
        // alone.
        next.aimZoom = next.zoom;
    }
    subs_[subPort] = next;
    // The circle belongs to the port, so a change made through one sub-port applies to the others
    // too. circleSet_ stops PictureSize from replacing it.
    if (p.nUpdateType & VIDMO_FEC_UPDATE_CIRCLE) {
        circle_ = circle;
        circleSet_ = true;
    }
    return VIDMO_ERR_NONE;
}

int FecState::GetParam(LONG subPort, VIDMO_FEC_PARAM *p) {
    if (!p) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    const SubPortState &s = subs_[subPort];
    // Clears the fields that are not filled below, nUpdateType among them.
    std::memset(p, 0, sizeof *p);
    p->nPlaceType = s.place;
    p->nCorrectType = s.correct;
    p->fPTZX = s.ptzX;
    p->fPTZY = s.ptzY;
    p->fCircleLeft = circle_.left;
    p->fCircleRight = circle_.right;
    p->fCircleTop = circle_.top;
    p->fCircleBottom = circle_.bottom;
    p->fZoom = s.zoom;
    p->fWideScanOffset = s.wideScan;
    p->nSubPort = subPort;
    return VIDMO_ERR_NONE;
}

int FecState::SetWindow(LONG subPort, HWND window) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    subs_[subPort].window = window;
    return VIDMO_ERR_NONE;
}

int FecState::SetCallback(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callback, void *user) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    // Callback and user are stored under one lock, so a snapshot holds a matching pair.
    subs_[subPort].callback = callback;
    subs_[subPort].user = user;
    return VIDMO_ERR_NONE;
}

int FecState::Scan(LONG subPort, float step, uint32_t place, float *x, float *y) {
    if (!x || !y) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    // Not const, because ScanStep receives the address of scanDirection, so the direction carries
    // over from one call to the next. The caller must repeat the placing that was given to Add.
    SubPortState &s = subs_[subPort];
    if (!IsPtzKind(s.kind)) return VIDMO_ERR_SYS_NOT_SUPPORT;
    if (place != s.place) return VIDMO_ERR_PARA_OVER;
    if (!ScanStep(s.kind, circle_, s.zoom, step, s.ptzX, s.ptzY, &s.scanDirection, x, y)) return VIDMO_ERR_UPDATE;
    return VIDMO_ERR_NONE;
}

int FecState::Drag(LONG subPort, float px, float py, float sx, float sy, float cx, float cy, float *x, float *y) {
    if (!x || !y) return VIDMO_ERR_PARA_OVER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (int rc = Check(subPort)) return rc;
    // Const, because a drag only computes a position into x and y; the view moves once that
    // position is passed to SetParam.
    const SubPortState &s = subs_[subPort];
    if (!IsPtzKind(s.kind)) return VIDMO_ERR_SYS_NOT_SUPPORT;
    if (!DragPosition(s.kind, circle_, s.zoom, px, py, sx, sy, cx, cy, x, y)) return VIDMO_ERR_PARA_OVER;
    return VIDMO_ERR_NONE;
}

void FecState::PictureSize(int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A circle set through SetParam wins over the default for the rest of this object's life.
    if (circleSet_) return;
    // The old circle is needed after circle_ is overwritten, to tell which views still sit in its
    // middle. The exact float comparison works because Add and this method compute the middle with
    // the same expression.
    const Circle old = circle_;
    circle_ = DefaultCircle(width, height);
    // PTZ views that still look at the old middle follow the new one
    for (SubPortState &s : subs_)
        if (s.used && s.ptzX == 0.5f * (old.left + old.right) && s.ptzY == 0.5f * (old.top + old.bottom)) {
            s.ptzX = 0.5f * (circle_.left + circle_.right);
            s.ptzY = 0.5f * (circle_.top + circle_.bottom);
        }
}

// Copies the whole sub-port array under the lock, so flag, circle and views belong together. Later
// changes show in the next snapshot.
FecSnapshot FecState::Snapshot() {
    std::lock_guard<std::mutex> lock(mutex_);
    FecSnapshot snap;
    snap.enabled = enabled_;
    snap.circle = circle_;
    snap.subs = subs_;
    return snap;
}

}  // namespace vidmo
