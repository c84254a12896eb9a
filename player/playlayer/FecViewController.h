/*
 * CFecViewController: the one object through which the main window plays a
 * source and shapes its fisheye views.
 *
 * It owns the current source (through a CVidmoctlProxy), a file and a stream
 * test source for checks before use, every correction sub-port of the play
 * port with its FEC parameter block, the binding of sub-ports to the view
 * panes per view mode, the circle bounds, the panorama wide-scan offsets, the
 * PTZ positions and zooms, and the cruise thread.
 *
 * Placing types: 1 wall, 2 floor, 3 ceiling. Floor and ceiling have a 360-
 * and a 180-degree panorama and eight PTZ views; wall has one panorama and
 * eight PTZ views. All 29 sub-ports are created at once (InitFECPorts), so a
 * change of placing type or view mode only rebinds windows (SetFECStat).
 * View modes: 0 original picture, 1 360-degree panorama, 2 180-degree
 * panorama (not for wall), 3 four panes with PTZ views 0-2, 4 nine panes
 * with PTZ views 0-7. Panes of the main window: 0 the 360 view, 1 the 180
 * view, 2-9 PTZ views 0-7 (view = pane - 2), 10 never shown, 11 the source.
 * Directions: 0 up, 1 down, 2 left, 3 right, 4 up-left, 5 up-right,
 * 6 down-left, 7 down-right.
 *
 * Threads: every operation is called on the user-interface thread, except
 * that the cruise thread moves the cruising PTZ views. Blocks, sub-ports and
 * the proxy are used under one lock; the cruise flags and speeds are atomic
 * words; GetPTZParam reads a copy of the positions that is safe to read from
 * the play-control library's draw callbacks.
 *
 * Results are true on success. Apart from the checks and opens, every
 * operation fails at once when no source is open.
 */
#ifndef VV_PLAYER_FEC_VIEW_CONTROLLER_H
#define VV_PLAYER_FEC_VIEW_CONTROLLER_H

#include "playlayer/StreamLoginInfo.h"
#include "playlayer/VidmoctlLib.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class CPlayControl;
class CVidmoctlProxy;
class CFileVidmoctl;
class CStreamVidmoctl;

/* A PTZ position: the picture point shown at the centre of a PTZ view, as fractions of the picture. */
struct PTZ_POSITION {
    float fX;
    float fY;
};

class CFecViewController {
public:
    static constexpr int kPlaceWall = 1;
    static constexpr int kPlaceFloor = 2;
    static constexpr int kPlaceCeiling = 3;

    static constexpr int kViewOriginal = 0;
    static constexpr int kView360 = 1;
    static constexpr int kView180 = 2;
    static constexpr int kViewFourPanes = 3;
    static constexpr int kViewNinePanes = 4;

    static constexpr int kSourceNone = -1;
    static constexpr int kSourceFile = 0;
    static constexpr int kSourceStream = 1;

    static constexpr int kPlayClosed = 0;
    static constexpr int kPlayPlaying = 1;
    static constexpr int kPlayPaused = 2;
    static constexpr int kPlayStopped = 3;
    static constexpr int kPlayStepping = 4;

    static constexpr int kPTZViews = 8;
    static constexpr int kSubPorts = 29;
    static constexpr int kCruisePanes = 11;
    /* Milliseconds between two cruise steps. */
    static constexpr int kCruiseIntervalMs = 10;

    /* The play-control binding the sources play through (the process's library by default). */
    explicit CFecViewController(std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Default());
    /* Stops the cruise, then deletes the current source and both test sources. */
    ~CFecViewController();
    CFecViewController(const CFecViewController &) = delete;
    CFecViewController &operator=(const CFecViewController &) = delete;

    // ---- sources ---------------------------------------------------------------------------------

    /* Test-open of a file through the file test source (made on first use). */
    bool CheckLocalFile(const char *path);
    /* Why the last CheckLocalFile failed: the file's name and the cause, one sentence; empty
     * when it passed or had no path. */
    const std::string &GetCheckFileFailure() const { return m_strCheckFileFailure; }
    /* Test login through the stream test source (made on first use); shows login failures. */
    bool CheckRealStream(const char *address, const StreamLoginInfo *login);
    /* Replaces the current source by the file; on an open failure the new (unopened) source is kept. */
    bool OpenLocalFile(const char *path);
    /* Replaces the current source by the device's live stream. */
    bool OpenRealStream(const char *address, const StreamLoginInfo *login);
    /* Plays the current source into `window`; play state 1 on success. */
    bool Play(HWND window);
    bool SetVolume(WORD volume);
    /* Seeks (milliseconds); true at once when equal to the last position set. */
    bool SetPlayPos(DWORD milliseconds);

    /*
     * The current source's proxy (null when none): the main window plays, stops and closes through it.
     * Its Stop, Close and FEC_Disable end the cruise first, since they free what the cruise works on.
     */
    CVidmoctlProxy *GetPlayProxy() const { return m_pProxy.get(); }
    /* -1 none, 0 local file, 1 live stream. */
    int GetSourceKind() const { return m_nSourceKind; }
    /* 0 closed, 1 playing, 2 paused, 3 stopped, 4 frame stepping; the main window sets all but 1. */
    int GetPlayState() const { return m_nPlayState; }
    void SetPlayState(int state) { m_nPlayState = state; }

    // ---- correction sub-ports and pane bindings ----------------------------------------------------

    /* Enables correction and creates all 29 sub-ports; stops at the first failure. */
    bool InitFECPorts();
    /*
     * The windows of the view panes: the 180-degree pane, the 360-degree pane and
     * PTZ panes 0-7 (`ptzWindows` holds 8 handles; null clears them). Null means none.
     */
    void SetPaneWindows(HWND window180, HWND window360, const HWND *ptzWindows);
    /* Hides every sub-port, then shows those of `placeType` for `viewMode` in their panes. */
    bool SetFECStat(int placeType, int viewMode);
    /* Modes 3 and 4: with `single`, only PTZ view `view` keeps its window; without, all get theirs back. */
    bool ShowSinglePTZ(int placeType, bool single, int view, int viewMode);
    /* Draw callback of PTZ view `view` (0-7) of the placing type. */
    bool SetPTZCallBack(int view, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placeType);
    /*
     * Sub-port of PTZ view `view` (0-7) of the placing type, 0 before InitFECPorts or for
     * arguments out of range; the main window clears the views' draw callbacks through the proxy.
     */
    LONG GetPTZSubPort(int placeType, int view) const;

    /* Circle bounds, 4 floats in the order left, right, top, bottom (fractions of the picture). */
    bool GetCircleParam(float *circle);
    bool SetCircleParam(const float *circle);

    /* Current wide-scan offset (radians) of the floor or ceiling 360 / 180 panorama; 0.0 for wall. */
    bool FEC_GetStart360WideScanOff(float *offset, int placeType);
    bool FEC_GetStart180WideScanOff(float *offset, int placeType);
    /* Turns the panorama: start + delta for directions 2, 4, 6, start - delta for 3, 5, 7. */
    bool FEC_360WideScan(int direction, int placeType, float start, float delta);
    bool FEC_180WideScan(int direction, int placeType, float start, float delta);

    // ---- PTZ moves, zoom and cruise ---------------------------------------------------------------

    /* One step of PTZ view pane - 2 (pane 2-9) in `direction`; speeds 1-5. */
    bool MovePTZ(int pane, int direction, int placeType, int panSpeed, int tiltSpeed);
    /* A negative direction zooms in (zoom value up), zero or positive zooms out. */
    bool SetPTZZoom(int pane, int direction, int placeType, int zoomSpeed);
    /* Sets and applies the position of PTZ view `view` (0-7). */
    bool UpdatePTZParam(int placeType, const PTZ_POSITION *position, int view);
    /* The kept position of PTZ view `view`; no library call. */
    bool GetPTZParam(int view, PTZ_POSITION *position, int placeType) const;
    /*
     * The position that follows a drag in pane 2-9 (PTZ position at the drag start,
     * start and current points as fractions of the pane); nothing is applied.
     */
    bool DragPTZ(int pane, int placeType, float ptzX, float ptzY, float startX, float startY, float curX,
                 float curY, float *x, float *y);
    /* Toggles cruise of pane 0-10 (every other pane stops) and starts the thread when none runs. */
    bool StartPTZAutoCruise(int pane, int placeType, int viewMode);
    /* Clears every cruise flag and returns once the cruise thread has ended. */
    void StopPTZAutoCruise();

    /* Cruise table: the speed (1-5) of one pane or of all 11, and whether a pane cruises. */
    void SetCruiseSpeed(int pane, DWORD speed);
    void SetAllCruiseSpeeds(DWORD speed);
    bool IsPaneCruising(int pane) const;
    /* Whether the cruise thread runs. */
    bool IsCruiseRunning() const { return m_bCruiseRunning.load(); }

private:
    struct CruiseEntry {
        std::atomic<LONG> bCruising{0};
        std::atomic<DWORD> dwSpeed{1};
    };

    // Blocks and sub-ports (under m_lock).
    bool ApplyPTZParam(int placeType, DWORD flags, int view);
    bool CreatePTZPorts(int placeType);
    bool CreatePanoramaPort(int slot, int placeType, DWORD correctType);
    void ResetFECParam();
    bool GetStartWideScanOff(float *offset, int placeType, bool panorama360);
    bool WideScan(int direction, int placeType, float start, float delta, bool panorama360);
    bool SetPTZWindows(int placeType, int first, int count, int keep, bool show);
    void PublishPosition(int placeType, int view);
    void ReplaceProxy(std::unique_ptr<CVidmoctlProxy> proxy);
    bool OpenSource(std::unique_ptr<CPlayControl> source, const char *text, const StreamLoginInfo *login, int kind);

    // Cruise.
    void PTZAutoCruiseThread();
    bool UpdatePTZCruisePos(int placeType, int viewMode);
    bool AnyPaneCruising(int viewMode) const;

    const std::shared_ptr<const CVidmoctlLib> m_lib;

    // Guards the proxy, the sub-port ids, the blocks and the pane windows.
    mutable std::mutex m_lock;
    std::unique_ptr<CVidmoctlProxy> m_pProxy;
    std::atomic<bool> m_bHasProxy{false};  // whether m_pProxy is set, readable without m_lock
    std::unique_ptr<CFileVidmoctl> m_pFileCheck;
    std::unique_ptr<CStreamVidmoctl> m_pStreamCheck;
    std::string m_strCheckFileFailure;  // the user-interface thread's, as the checks
    std::atomic<int> m_nSourceKind{kSourceNone};
    std::atomic<int> m_nPlayState{kPlayClosed};
    LONG m_subPorts[kSubPorts] = {};
    VIDMO_FEC_PARAM m_blocks[kSubPorts] = {};
    HWND m_hWnd180 = nullptr;
    HWND m_hWnd360 = nullptr;
    HWND m_hWndPTZ[kPTZViews] = {};

    // The positions as last kept, readable without m_lock (placing 1-3, view 0-7).
    mutable std::mutex m_posLock;
    PTZ_POSITION m_positions[3][kPTZViews] = {};

    // Cruise: flags and speeds are read afresh by the thread on every turn.
    CruiseEntry m_cruise[kCruisePanes];
    std::mutex m_cruiseLock;                // orders flag changes against the thread's end
    std::condition_variable m_cruiseWake;   // wakes the thread early when the flags change
    std::thread m_cruiseThread;
    std::atomic<bool> m_bCruiseRunning{false};
    std::atomic<int> m_nCruisePlaceType{0};
    std::atomic<int> m_nCruiseViewMode{0};

    DWORD m_dwLastPlayPos = 0;
};

#endif
