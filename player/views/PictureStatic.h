/*
 * CPictureStatic: the picture static of a view pane (control 1064), a window of
 * the window layer that the play-control library presents into (see
 * CVvPresentWidget for the threading and input rules).
 */
#ifndef VV_PLAYER_VIEWS_PICTURE_STATIC_H
#define VV_PLAYER_VIEWS_PICTURE_STATIC_H

#include "gdi/VvPresentWidget.h"

class CPictureStatic : public CVvPresentWidget {
public:
    static constexpr int kControlId = 1064;

    explicit CPictureStatic(QWidget *parent) : CVvPresentWidget(parent) {}
};

#endif
