/*
 * Arrangement of the twelve view panes in the picture area for each view mode.
 *
 * Panes: 0 the 360-degree view, 1 the 180-degree view, 2 to 9 the PTZ views 1
 * to 8, 10 never placed, 11 the source picture. The picture area of a client
 * W x H with sidebar width s starts at (s + 12, 31) and is W - s - 12 wide and
 * H - 105 high.
 */
#ifndef VV_PLAYER_VIEWS_VIEW_PANE_LAYOUT_H
#define VV_PLAYER_VIEWS_VIEW_PANE_LAYOUT_H

#include "PlatformTypes.h"

#include <array>

namespace ViewPane {
constexpr int kCount = 12;
constexpr int k360 = 0;
constexpr int k180 = 1;
constexpr int kFirstPtz = 2;
constexpr int kLastPtz = 9;
constexpr int kUnused = 10;
constexpr int kSource = 11;

constexpr int kPlaceWall = 1;
constexpr int kPlaceFloor = 2;
constexpr int kPlaceCeiling = 3;

constexpr bool IsPtzPane(int pane) { return pane >= kFirstPtz && pane <= kLastPtz; }
} // namespace ViewPane

/* Where one pane goes: left, top, width, height (all zero hides it). */
struct PanePlacement {
    bool move = false;    /* false: the pane keeps its place */
    LONG x = 0;
    LONG y = 0;
    LONG width = 0;
    LONG height = 0;
    bool repaint = false; /* moved with a repaint */
};

struct ViewPanePlan {
    std::array<PanePlacement, ViewPane::kCount> panes{};
    bool invalidateOwner = false; /* the main window is repainted as a whole */
};

struct ViewPaneLayoutInput {
    int viewMode = 0;
    int placing = ViewPane::kPlaceFloor;
    bool single = false;   /* one PTZ pane shown alone (view modes 3 and 4) */
    int singlePane = 0;
    LONG clientWidth = 0;  /* W */
    LONG clientHeight = 0; /* H */
    LONG sidebarWidth = 0; /* s */
};

/* The pane moves of AdjustViewPanePos; an unknown view mode moves nothing. */
ViewPanePlan PlanViewPanes(const ViewPaneLayoutInput &in);

#endif
