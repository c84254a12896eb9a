/*
 * Main window geometry tables.
 */
#include "mainwnd/MainLayout.h"

#include "mainwnd/VeyVistrelDlg.h"

// Turns a client size and a sidebar width into rectangles by plain arithmetic, with no state kept
// between calls. The control table takes its picture entry from PictureAreaRect, and the
// background table takes its time band from PlayTimeArea, so a change in either helper reaches the
// table too. Control rectangles are QRect (left, top, width, height), while bands are RECT (left,
// top, right, bottom). For 1024 x 768 with a sidebar of 219, the picture area is 793 x 663 at 231,
// 31.
QRect PictureAreaRect(int width, int height, int sidebar)
{
    return QRect(sidebar + kSidebarButtonColumn, kTitleBarHeight, width - sidebar - kSidebarButtonColumn,
                 height - kTitleBarHeight - kTransportBandHeight);
}

std::vector<CtrlPlacement> ComputeDlgLayout(int W, int H, int s)
{
    // Left edges that centre the sidebar's two blocks: b for the rows 201 wide, d for the
    // direction pad 193 wide. A width of 219 gives b = 10 and d = 13. A width of 0 gives b = -99,
    // so those rows still reach x = 102: narrowing alone does not take them out of the window.
    const int b = (s - 199) / 2;
    const int d = (s - 193) / 2;
    const int g = H - 50;
    std::vector<CtrlPlacement> out = {
        {IDC_STATIC_TITLE, QRect(0, 0, W, kTitleBarHeight)},
        {IDC_STATIC_SOURCE, QRect(133, 6, W - 265, 19)},
        {IDC_STATIC_PICTURE, PictureAreaRect(W, H, s)},
        {IDC_SLIDER_PROGRESS, QRect(s + 13, H - 71, W - s - 114, 13)},
        {IDC_BTN_MENU, QRect(W - 119, 5, 53, 20)},
        {IDC_BTN_HIDE, QRect(W - 64, 5, 21, 20)},
        {IDC_BTN_MAXIMIZE, QRect(W - 43, 5, 21, 20)},
        {IDC_BTN_CLOSE, QRect(W - 22, 5, 21, 20)},
        // Sidebar.
        {IDC_LABEL_PLACING, QRect(5, 48, 201, 20)},
        {IDC_BTN_WALL, QRect(b, 83, 67, 52)},
        {IDC_BTN_FLOOR, QRect(b + 67, 83, 67, 52)},
        {IDC_BTN_CEILING, QRect(b + 134, 83, 67, 52)},
        {IDC_LABEL_VIEWMODE, QRect(5, 152, 201, 20)},
        {IDC_COMBO_VIEWMODE, QRect(b, 187, 201, 21)},
        {IDC_LABEL_PTZ, QRect(5, 239, 201, 20)},
        {IDC_BTN_PTZ_LEFTUP, QRect(d, 291, 65, 50)},
        {IDC_BTN_PTZ_UP, QRect(d + 65, 291, 63, 50)},
        {IDC_BTN_PTZ_RIGHTUP, QRect(d + 128, 291, 65, 50)},
        {IDC_BTN_PTZ_LEFT, QRect(d, 341, 65, 49)},
        {IDC_BTN_RESET, QRect(d + 65, 341, 63, 49)},
        {IDC_BTN_PTZ_RIGHT, QRect(d + 128, 341, 65, 49)},
        {IDC_BTN_PTZ_LEFTDOWN, QRect(d, 390, 65, 52)},
        {IDC_BTN_PTZ_DOWN, QRect(d + 65, 390, 63, 52)},
        {IDC_BTN_PTZ_RIGHTDOWN, QRect(d + 128, 390, 65, 52)},
        {IDC_BTN_ZOOM_OUT, QRect(b, 472, 34, 33)},
        {IDC_BTN_ZOOM_CAPTION, QRect(b + 34, 472, 52, 33)},
        {IDC_BTN_ZOOM_IN, QRect(b + 86, 472, 34, 33)},
        {IDC_BTN_CRUISE, QRect(b + 125, 472, 76, 33)},
        // Sidebar button column.
        {IDC_BTN_SIDEBAR, QRect(s, (H - 91) / 2 + 31, 12, 60)},
        // Transport row.
        {IDC_BTN_OPEN, QRect(s + 17, g, 50, 45)},
        {IDC_BTN_PLAY, QRect(s + 72, g, 48, 45)},
        {IDC_BTN_PAUSE, QRect(s + 72, g, 48, 45)},
        {IDC_BTN_STOP, QRect(s + 120, g, 46, 45)},
        {IDC_BTN_STEP_BACK, QRect(s + 166, g, 46, 45)},
        {IDC_BTN_STEP, QRect(s + 212, g, 48, 45)},
        {IDC_BTN_TILE, QRect(s + 265, g, 47, 45)},
        {IDC_BTN_FLIP, QRect(s + 312, g, 47, 45)},
        {IDC_BTN_FULLSCREEN, QRect(W - 55, g, 50, 45)},
        {IDC_SLIDER_VOLUME, QRect(W - 187, H - 34, 82, 13)},
    };
    // Speed rows: label 1087 + i beside combo 1091 + i.
    for (int i = 0; i < 4; ++i) {
        // Both id ranges must stay consecutive, in the same order. The rows start at 535, 577, 619
        // and 661.
        out.push_back({IDC_LABEL_CRUISE_SPEED + i, QRect(b, 535 + 42 * i, 90, 21)});
        out.push_back({IDC_COMBO_CRUISE_SPEED + i, QRect(b + 90, 535 + 42 * i, 90, 21)});
    }
    return out;
}

RECT PlayTimeArea(int W, int H) { return RECT{W - 100, H - 74, W, H - 55}; }

std::vector<BackgroundArea> ComputeBackgroundAreas(int W, int H, int s, bool sidebarOpen)
{
    std::vector<BackgroundArea> out;
    // Later bands cover earlier ones where they overlap, so the order matters: the two small
    // images at the end lie inside the bottom band 309, to the right and left of the volume
    // slider, and would vanish under it if they were drawn first.
    out.push_back({354, false, RECT{0, 31, s + 12, 62}});
    out.push_back({356, false, RECT{s, 32, s + 12, H}});
    if (sidebarOpen)
        out.push_back({353, false, RECT{0, 62, s, H}});
    out.push_back({339, false, RECT{s + 12, H - 74, W - 100, H - 55}});
    out.push_back({339, true, PlayTimeArea(W, H)});
    out.push_back({309, false, RECT{s + 12, H - 55, W, H}});
    out.push_back({364, false, RECT{W - 101, H - 37, W - 76, H - 17}});
    out.push_back({362, false, RECT{W - 206, H - 37, W - 192, H - 17}});
    return out;
}
