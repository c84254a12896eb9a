/*
 * Runs one current video source behind a proxy and the fisheye sub-ports cut from its picture. A
 * source is opened and played, InitFECPorts then creates the sub-ports and fills one parameter
 * block for each, and SetFECStat binds those of a view mode to the windows that SetPaneWindows
 * stored beforehand. Sub-port methods find their slot through the placing table, edit the block
 * and send it with an update type, all under m_lock. PTZ positions are also copied under m_posLock
 * for readers that must not wait for m_lock. The cruise thread uses the proxy, so it is stopped
 * before the proxy is replaced or destroyed.
 */
#include "playlayer/FecViewController.h"

#include "playlayer/DebugTrace.h"
#include "playlayer/FecPortTable.h"
#include "playlayer/FileVidmoctl.h"
#include "playlayer/StreamVidmoctl.h"
#include "playlayer/VidmoctlProxy.h"

#include <cstring>
#include <new>
#include <utility>

using fectable::FindBinding;
using fectable::FindPlacing;
using fectable::PlacingSlots;
using fectable::ViewKind;

namespace {

// The proxy of the current source. Stopping or closing the source, or turning its correction off,
// frees what the cruise thread works on (the FEC cell, the port): the cruise ends first, whoever
// calls.
class CCruiseSafeProxy : public CVidmoctlProxy {
public:
    CCruiseSafeProxy(std::unique_ptr<CPlayControl> inner, CFecViewController *owner)
        : CVidmoctlProxy(std::move(inner)), m_owner(owner)
    {
    }
    bool Stop() override
    {
        m_owner->StopPTZAutoCruise();
        return CVidmoctlProxy::Stop();
    }
    bool Close() override
    {
        m_owner->StopPTZAutoCruise();
        return CVidmoctlProxy::Close();
    }
    bool FEC_Disable() override
    {
        m_owner->StopPTZAutoCruise();
        return CVidmoctlProxy::FEC_Disable();
    }

private:
    // A plain pointer is enough: the controller owns this proxy and destroys it while it still
    // exists itself.
    CFecViewController *const m_owner;
};

} // namespace

CFecViewController::CFecViewController(std::shared_ptr<const CVidmoctlLib> lib) : m_lib(std::move(lib)) {}

// The cruise thread ends first, then the proxy is taken out under m_lock and deleted after the
// lock is released, as in ReplaceProxy. Exceptions stop here, because one leaving a destructor
// would end the program.
CFecViewController::~CFecViewController()
{
    try {
        StopPTZAutoCruise();
        std::unique_ptr<CVidmoctlProxy> proxy;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            proxy = std::move(m_pProxy);
            m_bHasProxy = false;
        }
        proxy.reset();
        m_pFileCheck.reset();
        m_pStreamCheck.reset();
    } catch (...) {
    }
}

// ---- sources -----------------------------------------------------------------------------------------

bool CFecViewController::CheckLocalFile(const char *path)
{
    m_strCheckFileFailure.clear();
    if (!path) return false;
    // The checker is created on first use and kept for later checks, apart from the current
    // source, so a check does not disturb playback.
    if (!m_pFileCheck) {
        m_pFileCheck.reset(new (std::nothrow) CFileVidmoctl(m_lib));
        if (!m_pFileCheck) return false;
    }
    const bool passed = m_pFileCheck->CheckFile(path);
    m_strCheckFileFailure = m_pFileCheck->GetCheckFailure();
    return passed;
}

bool CFecViewController::CheckRealStream(const char *address, const StreamLoginInfo *login)
{
    if (!address || !login) return false;
    if (!m_pStreamCheck) {
        m_pStreamCheck.reset(new (std::nothrow) CStreamVidmoctl(m_lib));
        if (!m_pStreamCheck) return false;
    }
    return m_pStreamCheck->CheckStream(address, login);
}

// Makes proxy the current source and deletes the previous one; null leaves no source. Must be
// called without m_lock, which it takes itself and which the cruise thread may need in order to
// end.
void CFecViewController::ReplaceProxy(std::unique_ptr<CVidmoctlProxy> proxy)
{
    // The cruise thread works through the proxy: it ends before the proxy goes.
    StopPTZAutoCruise();
    std::unique_ptr<CVidmoctlProxy> old;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        old = std::move(m_pProxy);
        m_pProxy = std::move(proxy);
        // Mirrors the pointer for GetPTZParam and StartPTZAutoCruise, which test for a source
        // without taking m_lock.
        m_bHasProxy = m_pProxy != nullptr;
    }
    // A new source starts at its beginning: a seek to the last position of the old one must not be skipped.
    m_dwLastPlayPos = 0;
    // Deleting a source may talk to the device: not under the lock.
    old.reset();
}

bool CFecViewController::OpenSource(std::unique_ptr<CPlayControl> source, const char *text,
                                    const StreamLoginInfo *login, int kind)
{
    if (!source) return false;
    std::unique_ptr<CVidmoctlProxy> proxy(new (std::nothrow) CCruiseSafeProxy(std::move(source), this));
    if (!proxy) return false;
    // Ownership moves to m_pProxy on the next step; this pointer stays good for the Open call,
    // which runs outside m_lock.
    CVidmoctlProxy *opened = proxy.get();
    // An open that fails keeps the new source as the current one.
    ReplaceProxy(std::move(proxy));
    if (!opened->Open(text, login)) return false;
    // Changed only by a successful open, so a failed one leaves the previous kind in place.
    m_nSourceKind = kind;
    return true;
}

bool CFecViewController::OpenLocalFile(const char *path)
{
    if (!path) return false;
    // The old source goes before the new one is built, so the two never exist side by side. A null
    // path returns earlier and leaves the current source alone.
    ReplaceProxy(nullptr);
    return OpenSource(std::unique_ptr<CPlayControl>(new (std::nothrow) CFileVidmoctl(m_lib)), path, nullptr,
                      kSourceFile);
}

bool CFecViewController::OpenRealStream(const char *address, const StreamLoginInfo *login)
{
    if (!address || !login) return false;
    ReplaceProxy(nullptr);
    return OpenSource(std::unique_ptr<CPlayControl>(new (std::nothrow) CStreamVidmoctl(m_lib)), address, login,
                      kSourceStream);
}

bool CFecViewController::Play(HWND window)
{
    if (!m_pProxy || !window) return false;
    if (!m_pProxy->Play(window)) return false;
    m_nPlayState = kPlayPlaying;
    return true;
}

bool CFecViewController::SetVolume(WORD volume)
{
    return m_pProxy && m_pProxy->SetVolume(volume);
}

// Skips a seek to the position last set. Right after a source is opened that position is 0, so
// SetPlayPos(0) succeeds without a call. A failed seek is not remembered, so repeating it reaches
// the source again.
bool CFecViewController::SetPlayPos(DWORD milliseconds)
{
    if (milliseconds == m_dwLastPlayPos) return true;
    if (!m_pProxy || !m_pProxy->SetPlayedTimeEx(milliseconds)) return false;
    m_dwLastPlayPos = milliseconds;
    return true;
}

// ---- sub-ports ---------------------------------------------------------------------------------------

void CFecViewController::PublishPosition(int placeType, int view)
{
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p || view < 0 || view >= kPTZViews) return;
    const VIDMO_FEC_PARAM &block = m_blocks[p->slotPTZ + view];
    // Taken inside m_lock and held only for the copy, so a draw callback reading the position does
    // not wait for a library call made under m_lock. Code holding m_posLock must not take m_lock,
    // or the two orders could deadlock.
    std::lock_guard<std::mutex> guard(m_posLock);
    m_positions[placeType - 1][view] = {block.fPTZX, block.fPTZY};
}

// Zeroes the blocks and gives the PTZ views of all three placings their initial positions, which
// CreatePTZPorts then sends. The sub-port numbers are not touched. Runs under m_lock.
void CFecViewController::ResetFECParam()
{
    std::memset(m_blocks, 0, sizeof m_blocks);
    for (const PlacingSlots &p : fectable::kPlacings) {
        for (int view = 0; view < kPTZViews; ++view) {
            m_blocks[p.slotPTZ + view].fPTZX = fectable::kInitialPTZ[view].x;
            m_blocks[p.slotPTZ + view].fPTZY = fectable::kInitialPTZ[view].y;
            PublishPosition(p.placeType, view);
        }
    }
}

bool CFecViewController::CreatePanoramaPort(int slot, int placeType, DWORD correctType)
{
    // Slot -1 means the placing lacks this panorama; that is success, so creation goes on.
    if (slot < 0) return true;
    if (!m_pProxy->FEC_GetPort(&m_subPorts[slot], static_cast<DWORD>(placeType), correctType)) return false;
    return m_pProxy->FEC_GetParam(m_subPorts[slot], &m_blocks[slot]);
}

// Creates the eight PTZ sub-ports of a placing. ResetFECParam must have run, because the position
// sent first comes from the block. Callers hold m_lock and have checked the proxy.
bool CFecViewController::CreatePTZPorts(int placeType)
{
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return false;
    for (int view = 0; view < kPTZViews; ++view) {
        const int slot = p->slotPTZ + view;
        VIDMO_FEC_PARAM &block = m_blocks[slot];
        if (!m_pProxy->FEC_GetPort(&m_subPorts[slot], static_cast<DWORD>(placeType), VIDMO_FEC_CORRECT_PTZ))
            return false;
        // The sub-port takes its initial position first ...
        block.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
        const bool set = m_pProxy->FEC_SetParam(m_subPorts[slot], &block);
        block.nUpdateType = 0;
        if (!set) return false;
        // ... then the block takes the library's full state of it ...
        if (!m_pProxy->FEC_GetParam(m_subPorts[slot], &block)) return false;
        // Published after the read, so readers get the position the library reports, not just the
        // one requested.
        PublishPosition(placeType, view);
        // ... and the view its initial zoom.
        block.fZoom = 0.01f;
        // The result is not checked: a refused zoom makes ApplyPTZParam read back the library's
        // value, and creation continues.
        ApplyPTZParam(placeType, VIDMO_FEC_UPDATE_ZOOM, view);
    }
    return true;
}

// Resets the blocks, turns correction on, then creates the sub-ports in table order, stopping at
// the first failure. Floor and ceiling have ten each (two panoramas, eight PTZ views) and wall
// nine, which makes 29.
bool CFecViewController::InitFECPorts()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy) return false;
    ResetFECParam();
    if (!m_pProxy->FEC_Enable()) return false;
    for (const fectable::CreateStep &step : fectable::kCreateOrder) {
        const PlacingSlots *p = FindPlacing(step.placeType);
        bool ok = false;
        switch (step.kind) {
        case ViewKind::Panorama360:
            ok = CreatePanoramaPort(p->slot360, step.placeType, VIDMO_FEC_CORRECT_360);
            break;
        case ViewKind::Panorama180:
            ok = CreatePanoramaPort(p->slot180, step.placeType, VIDMO_FEC_CORRECT_180);
            break;
        case ViewKind::PTZ:
            ok = CreatePTZPorts(step.placeType);
            break;
        }
        if (!ok) return false;
    }
    return true;
}

// Only stores the windows; they take effect when SetFECStat or ShowSinglePTZ next binds sub-ports.
// A null array clears all eight PTZ windows.
void CFecViewController::SetPaneWindows(HWND window180, HWND window360, const HWND *ptzWindows)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_hWnd180 = window180;
    m_hWnd360 = window360;
    for (int view = 0; view < kPTZViews; ++view) m_hWndPTZ[view] = ptzWindows ? ptzWindows[view] : nullptr;
}

LONG CFecViewController::GetPTZSubPort(int placeType, int view) const
{
    const PlacingSlots *p = FindPlacing(placeType);
    // 0 stands for an unknown placing type or a view outside 0 to 7.
    if (!p || view < 0 || view >= kPTZViews) return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    return m_subPorts[p->slotPTZ + view];
}

// Hides everything and then shows what the view mode asks for, so no sub-port of an earlier mode
// or placing keeps a window. An unknown placing type returns before anything is hidden, while view
// mode 0 hides all and shows nothing.
bool CFecViewController::SetFECStat(int placeType, int viewMode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy) return false;
    const PlacingSlots *shown = FindPlacing(placeType);
    if (!shown) return true;

    // Hide every sub-port: wall, floor, ceiling; panorama, 180, PTZ 0-7 within each.
    for (const PlacingSlots &p : fectable::kPlacings) {
        if (!m_pProxy->FEC_SetWnd(m_subPorts[p.slot360], nullptr)) return false;
        if (p.slot180 >= 0 && !m_pProxy->FEC_SetWnd(m_subPorts[p.slot180], nullptr)) return false;
        for (int view = 0; view < kPTZViews; ++view)
            if (!m_pProxy->FEC_SetWnd(m_subPorts[p.slotPTZ + view], nullptr)) return false;
    }

    const fectable::ViewBinding *binding = FindBinding(viewMode);
    if (!binding) return true;
    switch (binding->kind) {
    case ViewKind::Panorama360:
        return m_pProxy->FEC_SetWnd(m_subPorts[shown->slot360], m_hWnd360);
    case ViewKind::Panorama180:
        // Wall placing has no 180-degree view: nothing is shown.
        return shown->slot180 < 0 || m_pProxy->FEC_SetWnd(m_subPorts[shown->slot180], m_hWnd180);
    case ViewKind::PTZ:
        // Mode 3 binds views 0 to 2 and mode 4 views 0 to 7; -1 matches no view, so none is
        // skipped.
        return SetPTZWindows(placeType, 0, binding->count, -1, true);
    }
    return true;
}

// Binds or hides views first to first + count - 1, leaving out the view keep. Callers hold m_lock
// and have checked the proxy. It stops at the first refusal, with earlier views already changed.
bool CFecViewController::SetPTZWindows(int placeType, int first, int count, int keep, bool show)
{
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return true;
    for (int view = first; view < first + count; ++view) {
        if (view == keep) continue;
        if (!m_pProxy->FEC_SetWnd(m_subPorts[p->slotPTZ + view], show ? m_hWndPTZ[view] : nullptr)) return false;
    }
    return true;
}

// With single set, hides the mode's other PTZ views and leaves the chosen one bound as it is: in
// mode 4 with view 3, views 0 to 2 and 4 to 7 lose their windows. Without it, view is ignored and
// all the mode's views are bound again.
bool CFecViewController::ShowSinglePTZ(int placeType, bool single, int view, int viewMode)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy) return false;
    const int count = fectable::PTZViewCount(viewMode);
    if (count == 0 || !FindPlacing(placeType)) return true;
    if (single) return SetPTZWindows(placeType, 0, count, view, false);
    return SetPTZWindows(placeType, 0, count, -1, true);
}

bool CFecViewController::SetPTZCallBack(int view, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placeType)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || view < 0 || view >= kPTZViews) return false;
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p) return true;
    // The callback belongs to one placing's sub-port, so the same view under another placing needs
    // its own call.
    return m_pProxy->FEC_SetCallBack(m_subPorts[p->slotPTZ + view], callBack, user);
}

// ---- circle and wide scan ------------------------------------------------------------------------------

namespace {
// The circle is kept on the ceiling 360-degree sub-port whatever the placing type.
const int kCircleSlot = fectable::kPlacings[2].slot360;
} // namespace

bool CFecViewController::GetCircleParam(float *circle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !circle) return false;
    VIDMO_FEC_PARAM &block = m_blocks[kCircleSlot];
    if (!m_pProxy->FEC_GetParam(m_subPorts[kCircleSlot], &block)) return false;
    circle[0] = block.fCircleLeft;
    circle[1] = block.fCircleRight;
    circle[2] = block.fCircleTop;
    circle[3] = block.fCircleBottom;
    // The trace prints left, top, right, bottom, while the array holds left, right, top, bottom.
    DebugTrace("vtrace::GetCircleParam %f %f %f %f\n", static_cast<double>(block.fCircleLeft),
               static_cast<double>(block.fCircleTop), static_cast<double>(block.fCircleRight),
               static_cast<double>(block.fCircleBottom));
    return true;
}

// Takes the array in the order GetCircleParam fills it: left, right, top, bottom.
bool CFecViewController::SetCircleParam(const float *circle)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !circle) return false;
    VIDMO_FEC_PARAM &block = m_blocks[kCircleSlot];
    block.fCircleLeft = circle[0];
    block.fCircleRight = circle[1];
    block.fCircleTop = circle[2];
    block.fCircleBottom = circle[3];
    block.nUpdateType = VIDMO_FEC_UPDATE_CIRCLE;
    const bool ok = m_pProxy->FEC_SetParam(m_subPorts[kCircleSlot], &block);
    block.nUpdateType = 0;
    return ok;
}

bool CFecViewController::GetStartWideScanOff(float *offset, int placeType, bool panorama360)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy || !offset) return false;
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p || p->slot180 < 0) {
        // Only floor and ceiling panoramas turn.
        *offset = 0.0f;
        return true;
    }
    // Read into a scratch block: the kept one is not touched.
    VIDMO_FEC_PARAM scratch;
    std::memset(&scratch, 0, sizeof scratch);
    // Asks the library, so the offset is the sub-port's present one even if the kept block
    // differs.
    if (!m_pProxy->FEC_GetParam(m_subPorts[panorama360 ? p->slot360 : p->slot180], &scratch)) return false;
    *offset = scratch.fWideScanOffset;
    return true;
}

bool CFecViewController::FEC_GetStart360WideScanOff(float *offset, int placeType)
{
    return GetStartWideScanOff(offset, placeType, true);
}

bool CFecViewController::FEC_GetStart180WideScanOff(float *offset, int placeType)
{
    return GetStartWideScanOff(offset, placeType, false);
}

// Turns a floor or ceiling panorama to an offset counted from start, not from the kept one, so
// repeated calls during one drag do not add up. With start 0.25 and delta 0.1, left gives 0.35 and
// right 0.15. Wall and unknown placings return true unchanged.
bool CFecViewController::WideScan(int direction, int placeType, float start, float delta, bool panorama360)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_pProxy) return false;
    const PlacingSlots *p = FindPlacing(placeType);
    if (!p || p->slot180 < 0) return true;
    const int slot = panorama360 ? p->slot360 : p->slot180;
    VIDMO_FEC_PARAM &block = m_blocks[slot];
    switch (direction) {
    case 2: case 4: case 6:  // left, up-left, down-left
        block.fWideScanOffset = start + delta;
        break;
    case 3: case 5: case 7:  // right, up-right, down-right
        block.fWideScanOffset = start - delta;
        break;
    // Straight up and down do not turn the panorama; the kept offset is sent again.
    default:
        break;
    }
    block.nUpdateType = VIDMO_FEC_UPDATE_WIDESCAN;
    const bool ok = m_pProxy->FEC_SetParam(m_subPorts[slot], &block);
    block.nUpdateType = 0;
    return ok;
}

bool CFecViewController::FEC_360WideScan(int direction, int placeType, float start, float delta)
{
    return WideScan(direction, placeType, start, delta, true);
}

bool CFecViewController::FEC_180WideScan(int direction, int placeType, float start, float delta)
{
    return WideScan(direction, placeType, start, delta, false);
}
