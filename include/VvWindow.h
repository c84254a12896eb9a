/*
 * Window layer: the stand-in for the platform's window handles.
 *
 * A user-interface toolkit (or a test) registers each of its windows with three
 * callbacks and a user pointer and receives an HWND for it. The libraries then
 * reach the window only through this layer: they ask its client size, present a
 * BGRA image into it and post messages to the toolkit's own thread.
 *
 * Guarantees: every call on an HWND that is not (or no longer) registered fails
 * cleanly (FALSE); once VvWindow_Unregister has returned, no callback of that
 * window runs any more. A window must not unregister itself from inside one of
 * its own callbacks.
 *
 * A window that keeps its picture in memory of its own may also lend that
 * memory for drawing a whole picture straight into it (VvWindow_BeginDraw), so
 * that a picture made at the window's size is not copied once more.
 *
 * A memory window keeps the presented pixels in an image of its own and queues
 * the posted messages; the tests read both back.
 */
#ifndef VV_WINDOW_H
#define VV_WINDOW_H

#include "PlatformTypes.h"

#if defined(VV_WINDOW_BUILD)
#define VV_WINDOW_API VV_EXPORT
#else
#define VV_WINDOW_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct VV_WINDOW_CALLBACKS {
    /* Writes the client area size in pixels; FALSE when it is not known. */
    BOOL (*getClientSize)(void *user, LONG *width, LONG *height);
    /*
     * Copies the source rectangle of the image into the destination rectangle
     * of the client area (scaled when the sizes differ). Both rectangles are
     * always given; the image is valid only during the call.
     */
    void (*present)(void *user, const VV_DC *image, const RECT *source, const RECT *destination);
    /* Queues the message for the toolkit's own thread; FALSE when it cannot. */
    BOOL (*postMessage)(void *user, UINT message, WPARAM wParam, LPARAM lParam);
    /*
     * Optional, both null when the window has no picture memory to lend.
     * beginDraw fills *surface with the window's own BGRA memory and returns
     * TRUE only when its client area is exactly width x height; the memory is
     * the caller's until endDraw, which shows what was drawn, as a present of
     * the whole picture would.
     */
    BOOL (*beginDraw)(void *user, LONG width, LONG height, VV_DC *surface);
    void (*endDraw)(void *user);
} VV_WINDOW_CALLBACKS;

/* A window's memory lent by VvWindow_BeginDraw, until VvWindow_EndDraw. */
typedef struct VV_DRAW_SURFACE {
    VV_DC image;
    void *lender; /* the layer's own */
} VV_DRAW_SURFACE;

/* Registers a window; null when a callback is missing or memory is short. */
VV_WINDOW_API HWND VvWindow_Register(const VV_WINDOW_CALLBACKS *callbacks, void *user);
/* Unregisters; waits for callbacks of the window that are still running. */
VV_WINDOW_API BOOL VvWindow_Unregister(HWND window);
/* TRUE while the handle is registered. */
VV_WINDOW_API BOOL VvWindow_IsWindow(HWND window);
VV_WINDOW_API BOOL VvWindow_GetClientSize(HWND window, LONG *width, LONG *height);
/*
 * Presents a BGRA image. A null source means the whole image, a null
 * destination the whole client area. The source is clipped to the image;
 * an empty source or destination presents nothing and gives FALSE.
 */
VV_WINDOW_API BOOL VvWindow_Present(HWND window, const VV_DC *image, const RECT *source,
                                    const RECT *destination);
/*
 * Lends the window's own picture memory for a whole width x height picture;
 * FALSE when the window has none to lend or its client area has another size
 * (present a picture instead). After TRUE, VvWindow_EndDraw must follow on the
 * same thread, which makes no other call on the window in between; until then
 * the window cannot finish unregistering.
 */
VV_WINDOW_API BOOL VvWindow_BeginDraw(HWND window, LONG width, LONG height, VV_DRAW_SURFACE *surface);
/* Shows what was drawn since VvWindow_BeginDraw and takes the memory back. */
VV_WINDOW_API void VvWindow_EndDraw(VV_DRAW_SURFACE *surface);
/* The PostMessage of the libraries. */
VV_WINDOW_API BOOL VvWindow_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* Memory window: a registered window over an image of its own (opaque black at start). */
VV_WINDOW_API HWND VvMemoryWindow_Create(LONG width, LONG height);
VV_WINDOW_API BOOL VvMemoryWindow_Destroy(HWND window);
/* Copies the window's current image (width * height * 4 bytes, BGRA, rows top first). */
VV_WINDOW_API BOOL VvMemoryWindow_CopyImage(HWND window, BYTE *buffer, size_t bufferSize);
/* Number of presents the window has received. */
VV_WINDOW_API LONG VvMemoryWindow_PresentCount(HWND window);
/* Takes the oldest posted message; FALSE when none is queued. */
VV_WINDOW_API BOOL VvMemoryWindow_TakeMessage(HWND window, UINT *message, WPARAM *wParam, LPARAM *lParam);

#ifdef __cplusplus
}
#endif

#endif /* VV_WINDOW_H */
