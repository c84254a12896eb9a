/*
 * CVidmoctlProxy: owns one source and forwards every operation to it. With no
 * source every operation does nothing and answers false (0 for the times).
 * Replacing the source means deleting the proxy and making a new one.
 */
#ifndef VV_PLAYER_VIDMOCTL_PROXY_H
#define VV_PLAYER_VIDMOCTL_PROXY_H

#include "playlayer/PlayControl.h"

#include <memory>

class CVidmoctlProxy : public CPlayControl {
public:
    explicit CVidmoctlProxy(std::unique_ptr<CPlayControl> inner);
    ~CVidmoctlProxy() override;

    bool Open(const char *source, const StreamLoginInfo *login) override;
    bool Close() override;
    bool Play(HWND window) override;
    bool Pause(DWORD pause) override;
    bool Stop() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    bool RefreshPlay() override;
    bool PlaySound() override;
    bool SetVolume(WORD volume) override;
    bool SetPlayedTimeEx(DWORD milliseconds) override;
    DWORD GetFileTime() override;
    DWORD GetPlayedTimeEx() override;
    bool RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user) override;

    bool FEC_Enable() override;
    bool FEC_Disable() override;
    bool FEC_GetPort(LONG *subPort, DWORD placeType, DWORD correctType) override;
    bool FEC_DelPort(LONG subPort) override;
    bool FEC_SetParam(LONG subPort, VIDMO_FEC_PARAM *param) override;
    bool FEC_GetParam(LONG subPort, VIDMO_FEC_PARAM *param) override;
    bool FEC_SetWnd(LONG subPort, HWND window) override;
    bool FEC_SetCallBack(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callBack, void *user) override;
    bool FEC_Scan(LONG subPort, float step, float *x, float *y, DWORD placeType) override;
    bool FEC_PTZ2Window(LONG subPort, float ptzX, float ptzY, float startX, float startY, float curX, float curY,
                        float *x, float *y) override;

private:
    std::unique_ptr<CPlayControl> m_pInner;
};

#endif
