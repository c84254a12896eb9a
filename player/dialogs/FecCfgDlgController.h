/*
 * The circle-fitting dialog's view of the player's fisheye view controller.
 */
#ifndef VV_PLAYER_FEC_CFG_DLG_CONTROLLER_H
#define VV_PLAYER_FEC_CFG_DLG_CONTROLLER_H

#include "dialogs/CfgDlgController.h"
#include "playlayer/FecViewController.h"

/* Forwards each call to a CFecViewController, so code written against ICfgDlgController can reach
   it. Only a reference is held: the view controller must outlive this object, and its results,
   failures included, are returned as they are. */
class CFecCfgDlgController : public ICfgDlgController {
public:
    explicit CFecCfgDlgController(CFecViewController &controller) : m_controller(controller) {}

    int GetPlayState() const override { return m_controller.GetPlayState(); }
    int GetSourceKind() const override { return m_controller.GetSourceKind(); }
    bool GetCircleParam(float *circle) override { return m_controller.GetCircleParam(circle); }
    bool SetCircleParam(const float *circle) override { return m_controller.SetCircleParam(circle); }

private:
    CFecViewController &m_controller;
};

#endif
