/*
 * Glimra: draws decoded video frames into windows and dewarps fisheye images
 * on the GPU. Exports 22 plain functions with the prefix GLM_.
 *
 * A caller creates one render handle per display surface, initialises it for
 * one frame format (GLM_Init), feeds it decoded frames (GLM_UpdateFrameData),
 * displays ports in windows of the window layer (GLM_Display) and adds
 * fisheye sub-ports whose direction, zoom, rotation and circle it updates.
 *
 * Results: 1 for success, 0 for failure (GLM_Init also 4097 when no usable
 * GPU device exists). Every call on a handle runs under that handle's lock.
 * Handles that were never created or are already destroyed are refused (0).
 * The library keeps no error state: GLM_GetLastError always gives 1.
 *
 * Frame formats (w, h: frame width and height in pixels, 1 to 8192 each; the
 * buffer given to GLM_UpdateFrameData must hold the bytes listed):
 *    1  planar 4:2:0 Y, V, U            w*h + 2*(w/2)*(h/2) bytes (w, h >= 2)
 *    3, 9 planar 4:2:0 Y, U, V          as format 1
 *    2  Y plane, interleaved U,V plane  w*h + (w/2)*(h/2)*2 bytes (w, h >= 2)
 *    4  packed 4:2:2 U Y V Y            2*w*h bytes (w even)
 *    6  16-bit R5G6B5                   2*w*h bytes
 *   12  32-bit pixels (bytes B, G, R, A) 4*w*h bytes
 *   13  24-bit pixels (bytes B, G, R), bottom row first, rows of 3*w bytes
 *   14, 15 16-bit A4R4G4B4              2*w*h bytes
 * Other codes are accepted by GLM_Init but every frame is refused.
 * Only formats 1, 3 and 9 show fisheye views.
 *
 * Where views are drawn: frames of formats 1, 3 and 9 are drawn from per-view
 * remap tables on the processor when the GPU device is a software rasterizer,
 * else by the pixel programs on the GPU; both agree within two levels per
 * channel. The environment variable GLIMRA_RENDER_PATH set to "cpu" or "gpu"
 * when a handle's first GLM_Init runs forces one of the two for that handle.
 *
 * Fisheye view kinds of sub-ports: 0 plain, 1 PTZ, 2 PTZ with the vertical
 * sense reversed, 3 PTZ with pan and tilt as rotations, 4 360-degree panorama
 * (circle edge at the top), 5 two 180-degree halves (edge at the top), 6
 * 360-degree panorama (centre at the top), 7 two 180-degree halves (centre at
 * the top), 8 circle stretched row by row.
 */
#ifndef GLIMRA_H
#define GLIMRA_H

#include "PlatformTypes.h"

#if defined(GLIMRA_BUILD)
#define GLIMRA_API VV_EXPORT
#else
#define GLIMRA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of GLM_Init when no usable GPU device exists. */
#define GLM_ERR_NO_DEVICE 4097
/* Renderer kind of GLM_Init: the GPU renderer. */
#define GLM_RENDERER_GPU 1
/* The back buffer that every port is drawn into. */
#define GLM_BACKBUFFER_WIDTH 800
#define GLM_BACKBUFFER_HEIGHT 640

/* Rectangle of GLM_SetDisplayRect and GLM_DrawRect. */
typedef struct GLM_AREA {
    LONG x;
    LONG y;
    LONG width;
    LONG height;
} GLM_AREA;

/* A back-buffer pixel. */
typedef struct GLM_POINT {
    DWORD x;
    DWORD y;
} GLM_POINT;

/*
 * Called during GLM_Display of its port, after the view is drawn and before it
 * is presented: user value, port, the value given with the callback, the back
 * buffer as a BGRA image (valid only during the call; what the callback paints
 * on it is presented), back-buffer width 800 and height 640. Runs on the thread
 * of GLM_Display with the handle's lock held; overlays drawn with GLM_DrawLine,
 * GLM_DrawRect and GLM_DrawCircle from inside it are presented too.
 */
typedef void (CALLBACK *GLM_DRAW_CALLBACK)(void *pUser, LONG nPort, void *pValue, HDC hDC, LONG nWidth,
                                          LONG nHeight);

GLIMRA_API void *WINAPI GLM_CreateHandle(void);
GLIMRA_API LONG WINAPI GLM_Init(void *hHandle, LONG nFrameFormat, LONG nRendererKind);
GLIMRA_API BOOL WINAPI GLM_DestroyHandle(void *hHandle);
GLIMRA_API BOOL WINAPI GLM_UpdateFrameData(void *hHandle, const BYTE *pData, DWORD nWidth, DWORD nHeight);
/* Null source: the whole back buffer; null destination: the window's whole client area. */
GLIMRA_API BOOL WINAPI GLM_Display(void *hHandle, LONG nPort, HWND hWnd, const RECT *pSrcRect,
                                   const RECT *pDstRect);
GLIMRA_API LONG WINAPI GLM_Reset(void *hHandle);
/* A source of width 0 and height 255 clears the port's last window. */
GLIMRA_API BOOL WINAPI GLM_SetDisplayRect(void *hHandle, LONG nPort, const GLM_AREA *pSrc, const GLM_AREA *pDst);
GLIMRA_API BOOL WINAPI GLM_SetCallBack(void *hHandle, LONG nPort, void *pValue, GLM_DRAW_CALLBACK pfnCallBack,
                                       void *pUser);
/* 1 unchanged, 2 quarter clockwise, 3 half, 4 quarter counter-clockwise, 5 upside down, 6 mirrored. */
GLIMRA_API BOOL WINAPI GLM_SetTransform(void *hHandle, LONG nTransform);
/* Colours point to a packed value with red in the lowest byte; null is white. Width 0 means 2. */
GLIMRA_API BOOL WINAPI GLM_DrawLine(void *hHandle, const GLM_POINT *pStart, const GLM_POINT *pEnd,
                                    const DWORD *pColor, DWORD nLineWidth);
GLIMRA_API BOOL WINAPI GLM_DrawRect(void *hHandle, const GLM_AREA *pRect, const DWORD *pColor, DWORD nLineWidth);
GLIMRA_API BOOL WINAPI GLM_DrawCircle(void *hHandle, const GLM_POINT *pCentre, LONG nRadiusX, LONG nRadiusY,
                                      const DWORD *pColor, DWORD nLineWidth);
GLIMRA_API BOOL WINAPI GLM_DrawPixels(DWORD nArg1, DWORD nArg2, DWORD nArg3, DWORD nArg4, DWORD nArg5,
                                      DWORD nArg6);
GLIMRA_API BOOL WINAPI GLM_AddSubPort(void *hHandle, LONG nPort, LONG nFecKind);
GLIMRA_API BOOL WINAPI GLM_DelSubPort(void *hHandle, LONG nPort);
/* The circle point (unit coordinates, centre 0.5, 0.5) that a PTZ port looks at. */
GLIMRA_API BOOL WINAPI GLM_FEC_UpDatePTZPosition(void *hHandle, LONG nPort, float fX, float fY);
/* Zoom of a PTZ port, 0.00001 to 1. */
GLIMRA_API BOOL WINAPI GLM_FEC_UpDateRangeParam(void *hHandle, LONG nPort, float fZoom);
/* Rotation of a panorama port (kinds 4 to 7) in radians. */
GLIMRA_API BOOL WINAPI GLM_FEC_UpDateWideScanAngle(void *hHandle, LONG nPort, float fAngle);
/* The fisheye circle's bounds in unit texture coordinates, used by every port. */
GLIMRA_API BOOL WINAPI GLM_FEC_UpDateCircyeParam(void *hHandle, float fLeft, float fRight, float fTop,
                                                 float fBottom);
GLIMRA_API LONG WINAPI GLM_GetCapability(void);
GLIMRA_API LONG WINAPI GLM_GetLastError(void *hHandle);
/* Gives 20120718; *ppVersion, when given, receives a static version text. */
GLIMRA_API LONG WINAPI GLM_GetSDKVersion(const char **ppVersion);

#ifdef __cplusplus
}
#endif

#endif /* GLIMRA_H */
