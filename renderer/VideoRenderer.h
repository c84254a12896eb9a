// The renderer behind a render handle, as an abstract interface; the exports
// reach each operation under the handle's lock.
#pragma once

#include "Glimra.h"

namespace glimra {

class VideoRenderer {
public:
    virtual ~VideoRenderer() = default;
    virtual LONG Init(uint32_t frameFormat) = 0;
    virtual BOOL Fini() = 0;
    virtual BOOL UpdateFrameData(const BYTE *data, uint32_t width, uint32_t height) = 0;
    virtual BOOL Display(LONG port, HWND window, const RECT *source, const RECT *destination) = 0;
    virtual BOOL SetCallBack(LONG port, void *value, GLM_DRAW_CALLBACK callback, void *user) = 0;
    virtual LONG Reset() = 0;
    virtual BOOL DrawLine(const GLM_POINT *start, const GLM_POINT *end, const DWORD *colour, DWORD width) = 0;
    virtual BOOL DrawRect(const GLM_AREA *rect, const DWORD *colour, DWORD width) = 0;
    virtual BOOL DrawCircle(const GLM_POINT *centre, LONG radiusX, LONG radiusY, const DWORD *colour,
                            DWORD width) = 0;
    virtual BOOL SetDisplayRect(LONG port, const GLM_AREA *source, const GLM_AREA *destination) = 0;
    virtual BOOL AddSubPort(LONG port, LONG kind) = 0;
    virtual BOOL DelSubPort(LONG port) = 0;
    // Saves the back buffer: BMP when bmp is non-zero, else JPEG.
    virtual LONG SnapShot(const char *fileName, LONG bmp) = 0;
    virtual BOOL SetTransform(LONG transform) = 0;
    virtual BOOL FEC_UpDatePTZPosition(LONG port, float x, float y) = 0;
    virtual BOOL FEC_UpDateCircyeParam(float left, float right, float top, float bottom) = 0;
    virtual BOOL FEC_UpDateWideScanAngle(LONG port, float angle) = 0;
    virtual BOOL FEC_UpDateRangeParam(LONG port, float zoom) = 0;
};

}  // namespace glimra
