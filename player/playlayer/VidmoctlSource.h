/*
 * CVidmoctlSource: what the file and stream sources share. It holds the
 * play-control library binding and the FEC cell, and implements RefreshPlay,
 * SetVolume and every correction operation the same way for both.
 *
 * The FEC cell is a separately allocated integer holding the port on which
 * correction was enabled (-1 while it is off); it does not exist until
 * correction is first enabled. Correction calls go to the port in the cell.
 */
#ifndef VV_PLAYER_VIDMOCTL_SOURCE_H
#define VV_PLAYER_VIDMOCTL_SOURCE_H

#include "playlayer/PlayControl.h"
#include "playlayer/VidmoctlLib.h"

#include <memory>

class CVidmoctlSource : public CPlayControl {
public:
    bool RefreshPlay() override;
    bool SetVolume(WORD volume) override;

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

    /* Whether the FEC cell exists, and the port it holds (-1 without a cell). */
    bool HasFECCell() const { return m_pFECPort != nullptr; }
    LONG GetFECPort() const { return m_pFECPort ? *m_pFECPort : -1; }

protected:
    /* A null binding makes every library operation fail. */
    explicit CVidmoctlSource(std::shared_ptr<const CVidmoctlLib> lib);

    /*
     * Turns correction off on the cell's port; the cell then holds -1. The
     * caller frees the cell afterwards. A cell that already holds -1 has
     * nothing to turn off and succeeds without a call.
     */
    bool DisableFEC();
    void FreeFECCell() { m_pFECPort.reset(); }

    /* The library's error code of a port, for the trace; 0 without a library. */
    DWORD LastError(LONG port) const;

    const std::shared_ptr<const CVidmoctlLib> m_lib;

private:
    std::unique_ptr<LONG> m_pFECPort;
};

#endif
