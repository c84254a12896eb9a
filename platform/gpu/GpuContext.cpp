/*
 * Opens one EGL display for the process and makes independent OpenGL ES contexts on it, while a
 * scope object switches the calling thread between them. GetProcessDisplay picks the display on
 * first use, and GpuContext::Create then asks for a pbuffer only if that display lacks surfaceless
 * contexts. CurrentScope records what is current when built and puts it back when destroyed, so it
 * must begin and end on the same thread, and the recorded context must outlive it.
 */
#include "GpuContext.h"

#include <EGL/eglext.h>

#include <cstring>
#include <mutex>

namespace vvgpu {
namespace {

struct ProcessDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    bool surfaceless = false;  // EGL_KHR_surfaceless_context
};

// Matches whole names in a space-separated list. A plain substring search would also accept a name
// that is merely the beginning of a longer one.
bool HasExtension(const char *list, const char *name) {
    if (!list) return false;
    const size_t n = std::strlen(name);
    for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

// Opens one display for the whole process: the surfaceless platform, else the
// first device, else the default display. It stays open until the process ends.
const ProcessDisplay &GetProcessDisplay() {
    static ProcessDisplay result;
    static std::once_flag once;
    // Threads arriving together wait here until one has chosen the display. A failed search is
    // kept too, leaving EGL_NO_DISPLAY for later callers.
    std::call_once(once, [] {
        const char *clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay candidates[3] = {EGL_NO_DISPLAY, EGL_NO_DISPLAY, EGL_NO_DISPLAY};
        // Client extensions are checked first, because a platform may only be requested when the
        // EGL library lists it.
        if (getPlatformDisplay && HasExtension(clientExt, "EGL_MESA_platform_surfaceless"))
            candidates[0] = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (getPlatformDisplay && HasExtension(clientExt, "EGL_EXT_platform_device")) {
            auto queryDevices =
                reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
            EGLDeviceEXT device;
            EGLint count = 0;
            if (queryDevices && queryDevices(1, &device, &count) && count > 0)
                candidates[1] = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        }
        candidates[2] = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        // The first candidate that initialises wins; one that was obtained but fails to initialise
        // just passes the turn to the next.
        for (EGLDisplay d : candidates) {
            if (d == EGL_NO_DISPLAY) continue;
            EGLint major = 0, minor = 0;
            if (!eglInitialize(d, &major, &minor)) continue;
            result.display = d;
            result.surfaceless = HasExtension(eglQueryString(d, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
            break;
        }
    });
    return result;
}

}  // namespace

bool GpuAvailable() {
    // Tries a real context once, drops it again and caches the answer, including a negative one.
    static const bool available = [] {
        auto context = GpuContext::Create();
        return context != nullptr;
    }();
    return available;
}

std::unique_ptr<GpuContext> GpuContext::Create() {
    const ProcessDisplay &pd = GetProcessDisplay();
    if (pd.display == EGL_NO_DISPLAY) return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return nullptr;

    // From here on the object owns whatever has been made, so the early returns below release it
    // through the destructor.
    std::unique_ptr<GpuContext> ctx(new GpuContext());
    ctx->display_ = pd.display;
    // With 0 no surface type is demanded, so configs without pbuffer support match as well.
    const EGLint surfaceType = pd.surfaceless ? 0 : EGL_PBUFFER_BIT;
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, surfaceType,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(pd.display, configAttribs, &config, 1, &count);
    if (count < 1) {
        if (!pd.surfaceless) return nullptr;
        config = nullptr;  // EGL_NO_CONFIG_KHR: surfaceless contexts need no config
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    // No share context is given, so textures, buffers and programs are not shared between these
    // contexts.
    ctx->context_ = eglCreateContext(pd.display, config, EGL_NO_CONTEXT, contextAttribs);
    if (ctx->context_ == EGL_NO_CONTEXT) return nullptr;
    if (!pd.surfaceless) {
        const EGLint pbufferAttribs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        ctx->surface_ = eglCreatePbufferSurface(pd.display, config, pbufferAttribs);
        if (ctx->surface_ == EGL_NO_SURFACE) return nullptr;
    }
    return ctx;
}

GpuContext::~GpuContext() {
    // The display is left open, since all contexts of the process share it.
    if (display_ == EGL_NO_DISPLAY) return;
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (eglGetCurrentContext() == context_ && context_ != EGL_NO_CONTEXT)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
}

CurrentScope::CurrentScope()
    : prevDisplay_(eglGetCurrentDisplay()),
      prevDraw_(eglGetCurrentSurface(EGL_DRAW)),
      prevRead_(eglGetCurrentSurface(EGL_READ)),
      prevContext_(eglGetCurrentContext()) {}

CurrentScope::~CurrentScope() {
    // If nothing was switched, the thread is left alone.
    if (!changed_) return;
    if (prevContext_ != EGL_NO_CONTEXT && prevDisplay_ != EGL_NO_DISPLAY) {
        eglMakeCurrent(prevDisplay_, prevDraw_, prevRead_, prevContext_);
    } else {
        // Nothing was current before, so whichever context is current now is released.
        EGLDisplay d = eglGetCurrentDisplay();
        if (d != EGL_NO_DISPLAY) eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

bool CurrentScope::Bind(const GpuContext &context) {
    if (eglGetCurrentContext() == context.Handle()) return true;
    // Set before the call, so that the destructor restores the earlier state even if the switch
    // fails.
    changed_ = true;
    return eglMakeCurrent(context.Display(), context.Surface(), context.Surface(), context.Handle()) == EGL_TRUE;
}

void CurrentScope::Unbind() {
    // Without a current display there is nothing to release, and changed_ keeps its value.
    EGLDisplay d = eglGetCurrentDisplay();
    if (d == EGL_NO_DISPLAY) return;
    changed_ = true;
    eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace vvgpu
