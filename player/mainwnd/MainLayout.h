/*
 * Geometry of the main window: where each control sits for a client size
 * W x H and a sidebar width s, and which skin image fills which band. The
 * window places its controls and paints its bands from these tables.
 */
#ifndef VV_PLAYER_MAIN_LAYOUT_H
#define VV_PLAYER_MAIN_LAYOUT_H

#include "gdi/VvGdi.h"

#include <QRect>

#include <vector>

/* Fixed bands of the main window. */
constexpr int kTitleBarHeight = 31;
constexpr int kTransportBandHeight = 74;
constexpr int kSidebarButtonColumn = 12;
constexpr int kSidebarOpenWidth = 219;

struct CtrlPlacement {
    int id;
    QRect rect; /* client pixels: left, top, width, height */
};

/* The picture area: left s + 12, top 31, width W - s - 12, height H - 105. */
QRect PictureAreaRect(int width, int height, int sidebar);

/* Every control's rectangle (the view panes are placed by the views module). */
std::vector<CtrlPlacement> ComputeDlgLayout(int width, int height, int sidebar);

/* One band of the background: a skin image tiled over a rectangle (left, top, right, bottom). */
struct BackgroundArea {
    int image;
    bool withText; /* the play-time area: the time text is drawn over the image */
    RECT rect;
};

/* The bands in drawing order; the sidebar image only while the sidebar is open. */
std::vector<BackgroundArea> ComputeBackgroundAreas(int width, int height, int sidebar, bool sidebarOpen);

/* The play-time area above the right end of the progress slider. */
RECT PlayTimeArea(int width, int height);

#endif /* VV_PLAYER_MAIN_LAYOUT_H */
