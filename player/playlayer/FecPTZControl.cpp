// PTZ moves, zoom, drag and cruise of the fisheye view controller.
#include "playlayer/DebugTrace.h"
#include "playlayer/FecPortTable.h"
#include "playlayer/FecViewController.h"
#include "playlayer/VidmoctlProxy.h"

#include <chrono>
#include <system_error>

using fectable::FindPlacing;
using fectable::PlacingSlots;

namespace {

// PTZ panes 2 to 9 carry PTZ views 0 to 7, so pane 5 is view 3.
constexpr int kFirstPTZPane = 2;
constexpr int kLastPTZPane = 9;

bool IsPTZPane(int pane) { return pane >= kFirstPTZPane && pane <= kLastPTZPane; }

} // namespace

// Sends one view's block, already edited by the caller, to its sub-port with flags naming what
// changed. Callers hold m_lock. The slot is the placing's PTZ base plus the view: floor view 3 is
// 2 + 3 = 5. An unknown placing type sends nothing and counts as success.
bool CFecViewController::ApplyPTZParam(int placeType, DWORD flags, int view)
{
    if (!m_pProxy || view < 0 || view >= kPTZViews) return false;
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return true;
    const int slot = p->slotPTZ + view;
    VIDMO_FEC_PARAM &block = m_blocks[slot];
    block.nUpdateType = flags;
    if (m_pProxy->FEC_SetParam(m_subPorts[slot], &block)) {
        // The update type is set only around a call, so a later call cannot resend an old change.
        block.nUpdateType = 0;
        PublishPosition(placeType, view);
        return true;
    }
    // Refused: the block takes the library's values again.
    m_pProxy->FEC_GetParam(m_subPorts[slot], &block);
    // Cleared after the read too, since the read fills the same block.
    block.nUpdateType = 0;
    PublishPosition(placeType, view);
    return false;
}

// Moves a view by a step relative to its kept position. A speed of 20 is a step of 0.02, so
// direction 3 takes x from 0.51 to 0.53. The range is not checked here: if the library refuses the
// result, ApplyPTZParam puts its values back.
bool CFecViewController::MovePTZ(int pane, int direction, int placeType, int panSpeed, int tiltSpeed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !IsPTZPane(pane)) return false;
    if (direction < 0 || direction > 7) return false;
    const float xStep = static_cast<float>(panSpeed * 0.001);
    const float yStep = static_cast<float>(tiltSpeed * 0.001);
    const int view = pane - kFirstPTZPane;
    if (const PlacingSlots *p = FindPlacing(placeType)) {
        VIDMO_FEC_PARAM &block = m_blocks[p->slotPTZ + view];
        // Per direction: the signs of the x and y steps (0 up, 1 down, 2 left, 3 right,
        // 4 up-left, 5 up-right, 6 down-left, 7 down-right).
        static constexpr int kSigns[8][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        const int sx = kSigns[direction][0];
        const int sy = kSigns[direction][1];
        if (sx > 0) block.fPTZX = block.fPTZX + xStep;
        if (sx < 0) block.fPTZX = block.fPTZX - xStep;
        if (sy > 0) block.fPTZY = block.fPTZY + yStep;
        if (sy < 0) block.fPTZY = block.fPTZY - yStep;
    }
    return ApplyPTZParam(placeType, VIDMO_FEC_UPDATE_PTZ, view);
}

// A negative direction adds to the zoom value, zero or a positive one subtracts. A speed of 5 is a
// step of 0.05, so direction -1 takes 0.01 to 0.06.
bool CFecViewController::SetPTZZoom(int pane, int direction, int placeType, int zoomSpeed)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !IsPTZPane(pane)) return false;
    const double step = zoomSpeed * static_cast<double>(0.01f);
    const int view = pane - kFirstPTZPane;
    if (const PlacingSlots *p = FindPlacing(placeType)) {
        VIDMO_FEC_PARAM &block = m_blocks[p->slotPTZ + view];
        const double zoom = block.fZoom;
        block.fZoom = static_cast<float>(direction < 0 ? zoom + step : zoom - step);
        if (placeType == kPlaceCeiling) DebugTrace("vtrace:: Zoom Value %f\n", static_cast<double>(block.fZoom));
    }
    return ApplyPTZParam(placeType, VIDMO_FEC_UPDATE_ZOOM, view);
}

// Sets an absolute position, unlike MovePTZ, and takes a view number (0 to 7) instead of a pane.
bool CFecViewController::UpdatePTZParam(int placeType, const PTZ_POSITION *position, int view)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !position || view < 0 || view >= kPTZViews) return false;
    if (const PlacingSlots *p = FindPlacing(placeType)) {
        m_blocks[p->slotPTZ + view].fPTZX = position->fX;
        m_blocks[p->slotPTZ + view].fPTZY = position->fY;
    }
    return ApplyPTZParam(placeType, VIDMO_FEC_UPDATE_PTZ, view);
}

bool CFecViewController::GetPTZParam(int view, PTZ_POSITION *position, int placeType) const
{
    // Read by draw callbacks on the play-control library's threads: only the position copy's own lock.
    if (!m_bHasProxy || !position || view < 0 || view >= kPTZViews || !FindPlacing(placeType)) return false;
    // Both coordinates are copied under the lock PublishPosition writes them under, so x and y
    // belong to the same update.
    std::lock_guard<std::mutex> guard(m_posLock);
    *position = m_positions[placeType - 1][view];
    return true;
}

// Only asks the library to convert a drag into x and y; the kept block and the published position
// do not change. For an unknown placing type it returns true and leaves x and y as they were.
bool CFecViewController::DragPTZ(int pane, int placeType, float ptzX, float ptzY, float startX, float startY,
                                 float curX, float curY, float *x, float *y)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !IsPTZPane(pane)) return false;
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return true;
    return m_pProxy->FEC_PTZ2Window(m_subPorts[p->slotPTZ + pane - kFirstPTZPane], ptzX, ptzY, startX, startY, curX,
                                    curY, x, y);
}

// ---- cruise --------------------------------------------------------------------------------------------

void CFecViewController::SetCruiseSpeed(int pane, DWORD speed)
{
    if (pane < 0 || pane >= kCruisePanes) return;
    // Needs no lock: the cruise thread loads the speed anew on each turn, so a change takes effect
    // from the next one.
    m_cruise[pane].dwSpeed = speed;
}

void CFecViewController::SetAllCruiseSpeeds(DWORD speed)
{
    for (CruiseEntry &entry : m_cruise) entry.dwSpeed = speed;
}

bool CFecViewController::IsPaneCruising(int pane) const
{
    return pane >= 0 && pane < kCruisePanes && m_cruise[pane].bCruising.load() != 0;
}

// Counts only the panes the view mode shows: mode 3 looks at panes 2 to 4, mode 4 at panes 2 to 9.
// Other modes have no PTZ views, so the answer is false and the cruise thread ends.
bool CFecViewController::AnyPaneCruising(int viewMode) const
{
    const int views = fectable::PTZViewCount(viewMode);
    for (int view = 0; view < views; ++view)
        if (m_cruise[kFirstPTZPane + view].bCruising.load() != 0) return true;
    return false;
}

// Toggles the cruise of one pane and ends that of the others, so at most one pane cruises after
// it. A second call for the same pane stops it.
bool CFecViewController::StartPTZAutoCruise(int pane, int placeType, int viewMode)
{
    if (!m_bHasProxy || pane < 0 || pane >= kCruisePanes) return false;
    std::unique_lock<std::mutex> lock(m_cruiseLock);
    for (int i = 0; i < kCruisePanes; ++i)
        if (i != pane) m_cruise[i].bCruising = 0;
    m_cruise[pane].bCruising = m_cruise[pane].bCruising.load() ? 0 : 1;
    m_nCruisePlaceType = placeType;
    m_nCruiseViewMode = viewMode;
    m_cruiseWake.notify_all();
    // A running thread reads the new placing type and view mode at its next turn.
    if (m_bCruiseRunning) return true;

    // A thread that ended by itself has marked itself not running and takes no lock any more.
    if (m_cruiseThread.joinable()) m_cruiseThread.join();
    // Set before the thread exists, under the lock the thread takes first, so the thread's own
    // reset to false can only come later.
    m_bCruiseRunning = true;
    try {
        m_cruiseThread = std::thread(&CFecViewController::PTZAutoCruiseThread, this);
    } catch (const std::system_error &) {
        m_bCruiseRunning = false;
        DebugTrace("vtrace::StartPTZAutoCruise Thread Fail\n");
        return false;
    }
    return true;
}

// Ends the cruise and returns once the thread is gone. Callers must not hold m_lock, because the
// thread may be waiting for it in UpdatePTZCruisePos.
void CFecViewController::StopPTZAutoCruise()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> guard(m_cruiseLock);
        for (CruiseEntry &entry : m_cruise) entry.bCruising = 0;
        m_cruiseWake.notify_all();
        // Moved out so that the join happens without m_cruiseLock, which the thread needs in order
        // to finish.
        thread = std::move(m_cruiseThread);
    }
    // The thread sees the cleared flags at once and ends; wait for it.
    if (thread.joinable()) thread.join();
}

void CFecViewController::PTZAutoCruiseThread()
{
    std::unique_lock<std::mutex> lock(m_cruiseLock);
    for (;;) {
        if (!AnyPaneCruising(m_nCruiseViewMode)) {
            // Cleared under the same lock as the flag test, so StartPTZAutoCruise either finds a
            // thread that will still see its new flag or starts another.
            m_bCruiseRunning = false;
            break;
        }
        const int placeType = m_nCruisePlaceType;
        const int viewMode = m_nCruiseViewMode;
        // The library calls run without m_cruiseLock, so starting or changing a cruise does not
        // wait for them.
        lock.unlock();
        if (!UpdatePTZCruisePos(placeType, viewMode)) {
            switch (placeType) {
            case kPlaceWall: DebugTrace("vtrace::UpdateWallPTZCruisePos Fail\n"); break;
            case kPlaceFloor: DebugTrace("vtrace::UpdateFloorPTZCruisePos Fail\n"); break;
            case kPlaceCeiling: DebugTrace("vtrace::UpdateCeilingPTZCruisePos Fail\n"); break;
            default: break;
            }
        }
        lock.lock();
        // The next turn after the interval, or at once when the flags change.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCruiseIntervalMs);
        // The condition is tested before the first wait, so a stop made while the lock was
        // released is not missed. Only the end of all cruising cuts the interval short; a switch
        // from pane 2 to pane 3 waits it out.
        m_cruiseWake.wait_until(lock, deadline, [this] { return !AnyPaneCruising(m_nCruiseViewMode); });
    }
    lock.unlock();
    DebugTrace("vtrace::PTZAutoCruiseThread End\n");
}

// One turn: each cruising view asks the library for its next position, then sets it. The first
// failure ends the turn, and the thread tries again after the interval.
bool CFecViewController::UpdatePTZCruisePos(int placeType, int viewMode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return true;
    const int views = fectable::PTZViewCount(viewMode);
    for (int view = 0; view < views; ++view) {
        const CruiseEntry &entry = m_cruise[kFirstPTZPane + view];
        if (!entry.bCruising.load()) continue;
        if (!m_pProxy) return false;
        const int slot = p->slotPTZ + view;
        // A speed of 5 scans 0.02 per turn.
        const float step = static_cast<float>(entry.dwSpeed.load() * 0.004);
        float x = 0.0f;
        float y = 0.0f;
        if (!m_pProxy->FEC_Scan(m_subPorts[slot], step, &x, &y, static_cast<DWORD>(placeType))) return false;
        VIDMO_FEC_PARAM &block = m_blocks[slot];
        block.fPTZX = x;
        block.fPTZY = y;
        block.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
        if (!m_pProxy->FEC_SetParam(m_subPorts[slot], &block)) {
            // After a refusal the block and the published position follow the library again, as in
            // ApplyPTZParam.
            m_pProxy->FEC_GetParam(m_subPorts[slot], &block);
            block.nUpdateType = 0;
            PublishPosition(placeType, view);
            return false;
        }
        block.nUpdateType = 0;
        PublishPosition(placeType, view);
    }
    return true;
}
