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
} VV_WINDOW_CALLBACKS;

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
