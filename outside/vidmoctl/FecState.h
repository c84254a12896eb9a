// Fisheye correction state of one open file or stream: the sub-ports with
// their placing, correction type, PTZ position, zoom, wide-scan offset, window
// and draw callback, and the port's circle. Callers on any thread change it
// under its lock; the play thread takes a snapshot per frame and brings the
// renderer in line (RenderMirror), so the renderer is only driven from there.
#pragma once

#include "Vidmoctl.h"
#include "ViewGeometry.h"

#include <array>
#include <mutex>

namespace vidmo {

constexpr int kMaxSubPorts = 32;  // renderer ports 1..31 are sub-ports

struct SubPortState {
    bool used = false;
    uint32_t place = 0, correct = 0;
    int32_t kind = 0;
    float ptzX = 0.5f, ptzY = 0.5f, zoom = 0.5f, wideScan = 0;
    float aimZoom = 0.5f;  // the zoom with which the PTZ position was accepted
    HWND window = nullptr;
    VIDMO_FEC_DRAW_CALLBACK callback = nullptr;
    void *user = nullptr;
    int scanDirection = 1;
};

struct FecSnapshot {
    bool enabled = false;
    Circle circle;
    std::array<SubPortState, kMaxSubPorts> subs{};
};

class FecState {
public:
    // Each returns 0 or a VIDMO_ERR_ code.
    int Enable();
    int Disable();
    int Add(uint32_t place, uint32_t correct, LONG *subPort);
    int Delete(LONG subPort);
    int SetParam(LONG subPort, const VIDMO_FEC_PARAM &param);
    int GetParam(LONG subPort, VIDMO_FEC_PARAM *param);
    int SetWindow(LONG subPort, HWND window);
    int SetCallback(LONG subPort, VIDMO_FEC_DRAW_CALLBACK callback, void *user);
    int Scan(LONG subPort, float step, uint32_t place, float *x, float *y);
    int Drag(LONG subPort, float px, float py, float sx, float sy, float cx, float cy, float *x, float *y);
    // The picture size became known: the default circle follows it until a circle is set.
    void PictureSize(int width, int height);
    FecSnapshot Snapshot();
    bool Enabled();

private:
    int Check(LONG subPort) const;  // lock held
    std::mutex mutex_;
    bool enabled_ = false;
    bool circleSet_ = false;
    Circle circle_;
    std::array<SubPortState, kMaxSubPorts> subs_{};
};

}  // namespace vidmo
