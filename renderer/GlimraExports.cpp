// The 22 exported functions and the render handles behind them. Handles are
// tokens kept in a registry of live handles: a null, unknown or destroyed
// handle is refused, never followed.
#include "D3D9Renderer.h"
#include "Glimra.h"
#include "GlimraInternal.h"

#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

// State behind one token. The registry and every call in progress share ownership, so the lock
// stays valid for a running call even after the handle has left the registry.
struct RenderHandle {
    // Empty until GLM_Init creates it, and empty again once FinishRenderer has run.
    std::unique_ptr<glimra::VideoRenderer> renderer;
    // Recursive because a draw callback runs on the thread that already holds it and may call
    // exports for the same handle.
    std::recursive_mutex lock;
    int depth = 0;           // calls in progress on the lock's owning thread
    // GLM_DestroyHandle sets this in every case, so a thread that found the handle earlier and was
    // waiting for the lock also sees that it is gone.
    bool destroyed = false;  // destroyed from inside one of its own calls
};

// The caller holds the handle's lock. Does nothing for a handle that was never initialised or is
// already finished; otherwise Fini runs before the renderer is deleted.
void FinishRenderer(RenderHandle &h) {
    if (!h.renderer) return;
    h.renderer->Fini();
    h.renderer.reset();
}

// Maps tokens to handles. Its mutex covers only the map and is released before a handle's own lock
// is taken, so a long draw on one handle does not hold up lookups of others.
class HandleRegistry {
public:
    static HandleRegistry &Instance() {
        static HandleRegistry registry;
        return registry;
    }

    void *Add(std::shared_ptr<RenderHandle> handle) {
        std::lock_guard<std::mutex> guard(mutex_);
        // Tokens are never reused, so a destroyed handle cannot reach a newer one.
        const uintptr_t token = next_;
        // Tokens run 0x10000, 0x10010, 0x10020. The counter moves before the insertion, so an
        // insertion that throws merely skips a token.
        next_ += 16;
        handles_.emplace(token, std::move(handle));
        return reinterpret_cast<void *>(token);
    }

    // Returns a shared owner, not a bare pointer, so the handle outlives a concurrent Remove for
    // as long as the caller keeps the result.
    std::shared_ptr<RenderHandle> Find(void *handle) {
        if (!handle) return nullptr;
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
        return it == handles_.end() ? nullptr : it->second;
    }

    // When two threads destroy the same handle, only one gets it back; the other gets null.
    std::shared_ptr<RenderHandle> Remove(void *handle) {
        if (!handle) return nullptr;
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = handles_.find(reinterpret_cast<uintptr_t>(handle));
        if (it == handles_.end()) return nullptr;
        // Moved out before the erase so that ownership passes to the caller and the handle is not
        // deleted while the registry's mutex is held.
        auto result = std::move(it->second);
        handles_.erase(it);
        return result;
    }

private:
    std::mutex mutex_;
    std::unordered_map<uintptr_t, std::shared_ptr<RenderHandle>> handles_;
    // Starts above zero, since a null handle means failure to callers and is rejected by Find and
    // Remove.
    uintptr_t next_ = 0x10000;
};

// Runs fn on the handle's renderer under the handle's lock; 0 for an unknown
// handle or one without renderer.
template <typename Fn>
LONG UnderLock(void *handle, Fn &&fn) {
    // Declared before the guard so that it is destroyed after it: this may be the last owner, and
    // the mutex must be unlocked before it is freed.
    std::shared_ptr<RenderHandle> h = HandleRegistry::Instance().Find(handle);
    if (!h) return 0;
    std::lock_guard<std::recursive_mutex> guard(h->lock);
    // Checked only once the lock is held, because another thread may have destroyed the handle
    // between the lookup and this point.
    if (!h->renderer || h->destroyed) return 0;
    // A display call whose callback draws a line takes the depth through 1, 2, 1, 0.
    ++h->depth;
    const LONG result = fn(*h->renderer);
    // Only the outermost call may finish a destroyed renderer. A nested call returns at depth 1 or
    // more, while the outer one is still running inside that renderer.
    if (--h->depth == 0 && h->destroyed) FinishRenderer(*h);
    return result;
}

constexpr LONG kSdkVersion = 20120718;
const char kSdkVersionText[] = "20120718 svn 2755";

}  // namespace

namespace glimra {

// Also null for a live handle that has not been initialised. The pointer carries no ownership and
// takes no lock.
VideoRenderer *RendererOfHandle(void *handle) {
    std::shared_ptr<RenderHandle> h = HandleRegistry::Instance().Find(handle);
    return h ? h->renderer.get() : nullptr;
}

}  // namespace glimra

extern "C" {

// Creates a handle without a renderer, so calls that go through UnderLock return 0 until GLM_Init
// succeeds in creating one. Running out of memory becomes a null result, as the exception must not
// cross the C interface.
void *WINAPI GLM_CreateHandle(void) {
    try {
        return HandleRegistry::Instance().Add(std::make_shared<RenderHandle>());
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Does its own locking instead of using UnderLock, which refuses a handle that has no renderer
// yet.
LONG WINAPI GLM_Init(void *hHandle, LONG nFrameFormat, LONG nRendererKind) {
    std::shared_ptr<RenderHandle> h = HandleRegistry::Instance().Find(hHandle);
    if (!h) return 0;
    std::lock_guard<std::recursive_mutex> guard(h->lock);
    if (h->destroyed) return 0;
    // The kind matters only while there is no renderer; a repeated call initialises the existing
    // one again with the new frame format. Another kind, or a failed allocation, leaves the handle
    // empty and returns 0.
    if (!h->renderer && nRendererKind == GLM_RENDERER_GPU)
        h->renderer.reset(new (std::nothrow) glimra::D3D9Renderer());
    if (!h->renderer) return 0;
    return h->renderer->Init(uint32_t(nFrameFormat));
}

// Removing the token first makes new lookups fail at once. Taking the lock then waits for a call
// in progress on another thread, so the renderer is not torn down beneath it. A second destroy of
// the same handle returns 0.
BOOL WINAPI GLM_DestroyHandle(void *hHandle) {
    std::shared_ptr<RenderHandle> h = HandleRegistry::Instance().Remove(hHandle);
    if (!h) return 0;
    std::lock_guard<std::recursive_mutex> guard(h->lock);
    h->destroyed = true;
    // From inside one of the handle's own calls (a draw callback) the renderer is
    // finished when that call returns.
    if (h->depth == 0) FinishRenderer(*h);
    return 1;
}

BOOL WINAPI GLM_UpdateFrameData(void *hHandle, const BYTE *pData, DWORD nWidth, DWORD nHeight) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.UpdateFrameData(pData, nWidth, nHeight); });
}

BOOL WINAPI GLM_Display(void *hHandle, LONG nPort, HWND hWnd, const RECT *pSrcRect, const RECT *pDstRect) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.Display(nPort, hWnd, pSrcRect, pDstRect); });
}

LONG WINAPI GLM_Reset(void *hHandle) {
    std::shared_ptr<RenderHandle> h = HandleRegistry::Instance().Find(hHandle);
    // The guard lasts for this statement only: it waits until another thread's call on the handle
    // has ended, then lets go.
    if (h) std::lock_guard<std::recursive_mutex> guard(h->lock);
    return 0;
}

BOOL WINAPI GLM_SetDisplayRect(void *hHandle, LONG nPort, const GLM_AREA *pSrc, const GLM_AREA *pDst) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.SetDisplayRect(nPort, pSrc, pDst); });
}

BOOL WINAPI GLM_SetCallBack(void *hHandle, LONG nPort, void *pValue, GLM_DRAW_CALLBACK pfnCallBack, void *pUser) {
    return UnderLock(hHandle,
                     [&](glimra::VideoRenderer &r) { return r.SetCallBack(nPort, pValue, pfnCallBack, pUser); });
}

BOOL WINAPI GLM_SetTransform(void *hHandle, LONG nTransform) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.SetTransform(nTransform); });
}

BOOL WINAPI GLM_DrawLine(void *hHandle, const GLM_POINT *pStart, const GLM_POINT *pEnd, const DWORD *pColor,
                         DWORD nLineWidth) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.DrawLine(pStart, pEnd, pColor, nLineWidth); });
}

BOOL WINAPI GLM_DrawRect(void *hHandle, const GLM_AREA *pRect, const DWORD *pColor, DWORD nLineWidth) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.DrawRect(pRect, pColor, nLineWidth); });
}

BOOL WINAPI GLM_DrawCircle(void *hHandle, const GLM_POINT *pCentre, LONG nRadiusX, LONG nRadiusY,
                           const DWORD *pColor, DWORD nLineWidth) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) {
        return r.DrawCircle(pCentre, nRadiusX, nRadiusY, pColor, nLineWidth);
    });
}

BOOL WINAPI GLM_DrawPixels(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) { return 1; }

BOOL WINAPI GLM_AddSubPort(void *hHandle, LONG nPort, LONG nFecKind) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.AddSubPort(nPort, nFecKind); });
}

BOOL WINAPI GLM_DelSubPort(void *hHandle, LONG nPort) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.DelSubPort(nPort); });
}

BOOL WINAPI GLM_FEC_UpDatePTZPosition(void *hHandle, LONG nPort, float fX, float fY) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.FEC_UpDatePTZPosition(nPort, fX, fY); });
}

BOOL WINAPI GLM_FEC_UpDateRangeParam(void *hHandle, LONG nPort, float fZoom) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.FEC_UpDateRangeParam(nPort, fZoom); });
}

BOOL WINAPI GLM_FEC_UpDateWideScanAngle(void *hHandle, LONG nPort, float fAngle) {
    return UnderLock(hHandle, [&](glimra::VideoRenderer &r) { return r.FEC_UpDateWideScanAngle(nPort, fAngle); });
}

// Takes no port, unlike the other fisheye updates, so the circle is passed to the renderer as a
// whole.
BOOL WINAPI GLM_FEC_UpDateCircyeParam(void *hHandle, float fLeft, float fRight, float fTop, float fBottom) {
    return UnderLock(hHandle,
                     [&](glimra::VideoRenderer &r) { return r.FEC_UpDateCircyeParam(fLeft, fRight, fTop, fBottom); });
}

LONG WINAPI GLM_GetCapability(void) { return 1; }

LONG WINAPI GLM_GetLastError(void *) { return 1; }

// The text has static storage and must not be freed by the caller. A null ppVersion is allowed
// when only the number is wanted.
LONG WINAPI GLM_GetSDKVersion(const char **ppVersion) {
    if (ppVersion) *ppVersion = kSdkVersionText;
    return kSdkVersion;
}

}  // extern "C"
