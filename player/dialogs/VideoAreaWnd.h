/*
 * CVideoAreaWnd: the circle-fitting dialog's video area, a window of the window
 * layer that the play-control library presents into (see CVvPresentWidget for
 * the threading and input rules).
 */
#ifndef VV_PLAYER_VIDEO_AREA_WND_H
#define VV_PLAYER_VIDEO_AREA_WND_H

#include "gdi/VvPresentWidget.h"

class CVideoAreaWnd : public CVvPresentWidget {
public:
    explicit CVideoAreaWnd(QWidget *parent = nullptr) : CVvPresentWidget(parent) {}
};

#endif
