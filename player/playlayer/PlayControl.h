/*
 * CPlayControl: the player's abstract video source (a local recording or a
 * live stream). The view controller and the circle-fitting dialog reach a
 * source only through a CVidmoctlProxy, itself a CPlayControl.
 *
 * Boolean results are true on success. The correction operations (FEC_*)
 * work on the play port on which correction was enabled.
 */
#ifndef VV_PLAYER_PLAY_CONTROL_H
#define VV_PLAYER_PLAY_CONTROL_H

#include "Vidmoctl.h"
#include "playlayer/StreamLoginInfo.h"

class CPlayControl {
public:
    virtual ~CPlayControl();
    CPlayControl(const CPlayControl &) = delete;
    CPlayControl &operator=(const CPlayControl &) = delete;

    /* Source text: a file path or a device address; the login record is null for a file. */
    virtual bool Open(const char *source, const StreamLoginInfo *login) = 0;
    virtual bool Close() = 0;
    virtual bool Play(HWND window) = 0;
    /* 1 pauses, 0 resumes. */
    virtual bool Pause(DWORD pause) = 0;
    virtual bool Stop() = 0;
    virtual bool OneByOne() = 0;
    virtual bool OneByOneBack() = 0;
    virtual bool RefreshPlay() = 0;
    virtual bool PlaySound() = 0;
    /* 0 .. 0xFFFF. */
    virtual bool SetVolume(WORD volume) = 0;
    virtual bool SetPlayedTimeEx(DWORD milliseconds) = 0;
    /* Total length in milliseconds; 0 when unknown. */
    virtual DWORD GetFileTime() = 0;
    /* Played time in milliseconds; 0 when unknown. */
    virtual DWORD GetPlayedTimeEx() = 0;
    virtual bool RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user) = 0;

    virtual bool FEC_Enable() = 0;
    virtual bool FEC_Disable() = 0;
    virtual bool FEC_GetPort(LONG *subPort, DWORD placeType, DWORD correctType) = 0;
    virtual bool FEC_DelPort(LONG subPort) = 0;
    virtual bool FEC_SetParam(LONG subPort, VIDMO_FEC_PARAM *param) = 0;
    virtual bool FEC_GetParam(LONG subPort, VIDMO_FEC_PARAM *param) = 0;
    /* A null window hides the view. */
    virtual bool FEC_SetWnd(LONG subPort, HWND window) = 0;
    virtual bool FEC_SetCallBack(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callBack, void *user) = 0;
    /* The PTZ position one cruise step on. */
    virtual bool FEC_Scan(LONG subPort, float step, float *x, float *y, DWORD placeType) = 0;
    /* The PTZ position that follows a drag. */
    virtual bool FEC_PTZ2Window(LONG subPort, float ptzX, float ptzY, float startX, float startY, float curX,
                                float curY, float *x, float *y) = 0;

    LONG GetPort() const { return m_lPort; }

protected:
    CPlayControl() = default;

    // Each -1 while unused: the play port, the device login id and the live-view handle.
    LONG m_lPort = -1;
    LONG m_lUserID = -1;
    LONG m_lRealHandle = -1;
};

#endif
