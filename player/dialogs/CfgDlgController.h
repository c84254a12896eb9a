/*
 * What the circle-fitting dialog uses of the main window's view controller:
 * the play state and source kind, and the circle bounds (four floats: left,
 * right, top, bottom, as fractions of the picture).
 */
#ifndef VV_PLAYER_CFG_DLG_CONTROLLER_H
#define VV_PLAYER_CFG_DLG_CONTROLLER_H

class ICfgDlgController {
public:
    virtual ~ICfgDlgController() = default;
    /* 0 closed, 1 playing, 2 paused, 3 stopped, 4 stepping. */
    virtual int GetPlayState() const = 0;
    /* -1 none, 0 local file, 1 live stream. */
    virtual int GetSourceKind() const = 0;
    virtual bool GetCircleParam(float *circle) = 0;
    virtual bool SetCircleParam(const float *circle) = 0;
};

#endif
