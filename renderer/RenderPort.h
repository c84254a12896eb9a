// One of the 32 views of a renderer: port 0 the main view, 1 to 31 fisheye sub-ports.
#pragma once

#include "Glimra.h"
#include "ShaderProgram.h"

#include <memory>
#include <optional>

namespace glimra {

constexpr int kPortCount = 32;

// The view kind of a port: 0 plain, 1 to 3 PTZ views, 4 to 8 panorama views.
using FecKind = int32_t;

struct RenderPort {
    bool prepared = false;
    float fHAngleCos = 1.0f, fHAngleSin = 0.0f, fVAngleCos = 1.0f, fVAngleSin = 0.0f;
    float fAngle = 0.0f;
    float fZoom = 0.0f;  // 0 for port 0, 4.5 for sub-ports
    float fRX1 = 0.0f, fRX2 = 1.0f, fRY1 = 0.0f, fRY2 = 1.0f;
    bool clearNeeded = true;
    GLM_DRAW_CALLBACK callback = nullptr;
    void *callbackUser = nullptr;
    void *callbackValue = nullptr;
    std::optional<RECT> source;
    std::optional<RECT> destination;
    FecKind kind = 0;
    std::unique_ptr<ShaderProgram> program;
    HWND lastWindow = nullptr;
};

}  // namespace glimra
