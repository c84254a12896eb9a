/*
 * IFecViews: what the view panes and the PTZ panel ask of the fisheye view
 * controller. CFecViewsAdapter (FecViewsAdapter.h) forwards every call to the
 * main window's CFecViewController; the tests put a recording fake in its place.
 *
 * Panes are the main window's view panes (PTZ view j sits in pane j + 2);
 * placing types 1 wall, 2 floor, 3 ceiling; view modes 0 to 4.
 */
#ifndef VV_PLAYER_VIEWS_FEC_VIEWS_H
#define VV_PLAYER_VIEWS_FEC_VIEWS_H

#include "Vidmoctl.h"

class IFecViews {
public:
    virtual ~IFecViews() = default;

    /* 0 closed, 1 playing, 2 paused, 3 stopped, 4 frame stepping. */
    virtual int GetPlayState() = 0;

    virtual bool SetFECStat(int placing, int viewMode) = 0;
    virtual bool ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode) = 0;

    virtual bool MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed) = 0;
    virtual bool SetPTZZoom(int pane, int direction, int placing, int zoomSpeed) = 0;
    virtual bool UpdatePTZParam(int placing, float x, float y, int ptzView) = 0;
    virtual bool GetPTZParam(int ptzView, float *x, float *y, int placing) = 0;
    virtual bool DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX,
                         float curY, float *x, float *y) = 0;

    virtual bool StartPTZAutoCruise(int pane, int placing, int viewMode) = 0;
    virtual void StopPTZAutoCruise() = 0;
    virtual bool IsCruiseThreadRunning() = 0;
    /* The cruising flag of one entry (pane 0 to 10) of the cruise table. */
    virtual bool IsPaneCruising(int pane) = 0;
    /* Writes the speed (1 to 5) into all eleven entries of the cruise table. */
    virtual void SetCruiseSpeed(int speed) = 0;

    /* The draw callback of a PTZ sub-port, through the controller. */
    virtual bool SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing) = 0;
    /* The same directly through the play proxy's FEC_SetCallBack on that PTZ sub-port. */
    virtual bool ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user) = 0;

    virtual bool FEC_GetStart360WideScanOff(float *offset, int placing) = 0;
    virtual bool FEC_GetStart180WideScanOff(float *offset, int placing) = 0;
    virtual bool FEC_360WideScan(int direction, int placing, float start, float delta) = 0;
    virtual bool FEC_180WideScan(int direction, int placing, float start, float delta) = 0;
};

#endif
