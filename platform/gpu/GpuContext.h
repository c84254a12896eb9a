// GPU contexts: OpenGL ES 3.0 contexts on the process-wide EGL display, made
// without any window system (surfaceless, else a small pbuffer).
#pragma once

#include <EGL/egl.h>

#include <memory>

namespace vvgpu {

// True when an OpenGL ES 3.0 context can be made on this machine.
bool GpuAvailable();

class GpuContext {
public:
    // Null when no display or context can be made.
    static std::unique_ptr<GpuContext> Create();
    ~GpuContext();
    GpuContext(const GpuContext &) = delete;
    GpuContext &operator=(const GpuContext &) = delete;

    EGLDisplay Display() const { return display_; }
    EGLContext Handle() const { return context_; }
    EGLSurface Surface() const { return surface_; }

private:
    GpuContext() = default;
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    EGLSurface surface_ = EGL_NO_SURFACE;  // pbuffer, only when surfaceless contexts are not supported
};

// Makes contexts current on the calling thread for the span of one call and
// restores whatever was current before when it ends.
class CurrentScope {
public:
    CurrentScope();
    ~CurrentScope();
    CurrentScope(const CurrentScope &) = delete;
    CurrentScope &operator=(const CurrentScope &) = delete;

    // Makes the context current; false when EGL refuses.
    bool Bind(const GpuContext &context);
    // Leaves no context of ours current (before a context is destroyed).
    void Unbind();

private:
    EGLDisplay prevDisplay_;
    EGLSurface prevDraw_;
    EGLSurface prevRead_;
    EGLContext prevContext_;
    bool changed_ = false;
};

}  // namespace vvgpu
