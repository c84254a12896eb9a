/*
 * CFecViewsAdapter: IFecViews over the main window's CFecViewController. The
 * main window makes one with its controller and keeps it as long as the
 * controller.
 */
#ifndef VV_PLAYER_VIEWS_FEC_VIEWS_ADAPTER_H
#define VV_PLAYER_VIEWS_FEC_VIEWS_ADAPTER_H

#include "views/FecViews.h"

/* A forward declaration is enough because this header only stores a reference; the source file
   includes the full definition to make the calls. */
class CFecViewController;

class CFecViewsAdapter : public IFecViews {
public:
    /* Binds the reference and calls nothing on the controller, so construction has no effect on
       playback. */
    explicit CFecViewsAdapter(CFecViewController &controller) : m_ctrl(controller) {}

    int GetPlayState() override;
    bool SetFECStat(int placing, int viewMode) override;
    bool ShowSinglePTZ(int placing, bool single, int ptzView, int viewMode) override;
    bool MovePTZ(int pane, int direction, int placing, int panSpeed, int tiltSpeed) override;
    bool SetPTZZoom(int pane, int direction, int placing, int zoomSpeed) override;
    bool UpdatePTZParam(int placing, float x, float y, int ptzView) override;
    /* Writes x and y only when it returns true. */
    bool GetPTZParam(int ptzView, float *x, float *y, int placing) override;
    bool DragPTZ(int pane, int placing, float ptzX, float ptzY, float startX, float startY, float curX, float curY,
                 float *x, float *y) override;
    bool StartPTZAutoCruise(int pane, int placing, int viewMode) override;
    void StopPTZAutoCruise() override;
    bool IsCruiseThreadRunning() override;
    bool IsPaneCruising(int pane) override;
    void SetCruiseSpeed(int speed) override;
    bool SetPTZCallBack(int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user, int placing) override;
    /* Bypasses the controller's own SetPTZCallBack and returns false while the controller has no
       play proxy. */
    bool ProxySetPTZCallBack(int placing, int ptzView, VIDMO_FEC_DRAW_CALLBACK callBack, void *user) override;
    bool FEC_GetStart360WideScanOff(float *offset, int placing) override;
    bool FEC_GetStart180WideScanOff(float *offset, int placing) override;
    bool FEC_360WideScan(int direction, int placing, float start, float delta) override;
    bool FEC_180WideScan(int direction, int placing, float start, float delta) override;

private:
    /* Not owned and never null. A reference cannot be rebound, so a different controller needs a
       new adapter, and the controller must outlive this object's last call. */
    CFecViewController &m_ctrl;
};

#endif
