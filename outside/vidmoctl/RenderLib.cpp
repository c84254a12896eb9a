/*
 * Loads libglimra.so the first time the renderer is asked for and hands out its functions as one
 * table. Renderer goes through State, whose one-time block opens the library and binds the names;
 * later calls reuse that result, a failure included, so nothing is retried. RendererUsable builds
 * on Renderer and adds a trial handle, since a library that loads may still fail to initialise.
 */
#include "RenderLib.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace vidmo {
namespace {

struct Loaded {
    void *module = nullptr;
    RenderApi api{};
    bool ok = false;
    int usable = -1;  // -1 not yet known
};

template <typename T>
bool Bind(void *module, const char *name, T *out) {
    *out = reinterpret_cast<T>(dlsym(module, name));
    return *out != nullptr;
}

void *OpenBesideSelf() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&Renderer), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) {
            path = path.substr(0, slash + 1) + "libglimra.so";
            if (void *m = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return m;
        }
    }
    return dlopen("libglimra.so", RTLD_NOW | RTLD_LOCAL);
}

Loaded &State() {
    static Loaded loaded;
    static std::once_flag once;
    std::call_once(once, [] {
        loaded.module = OpenBesideSelf();
        if (!loaded.module) {
            std::fprintf(stderr, "vidmoctl: renderer not loaded: %s\n", dlerror());
            return;
        }
        RenderApi &a = loaded.api;
        // The chain stops at the first missing name and leaves the later pointers null; ok is then
        // false, so Renderer does not give out a partly filled table.
        loaded.ok = Bind(loaded.module, "GLM_CreateHandle", &a.CreateHandle) &&
                    Bind(loaded.module, "GLM_Init", &a.Init) &&
                    Bind(loaded.module, "GLM_DestroyHandle", &a.DestroyHandle) &&
                    Bind(loaded.module, "GLM_UpdateFrameData", &a.UpdateFrameData) &&
                    Bind(loaded.module, "GLM_Display", &a.Display) &&
                    Bind(loaded.module, "GLM_SetDisplayRect", &a.SetDisplayRect) &&
                    Bind(loaded.module, "GLM_SetCallBack", &a.SetCallBack) &&
                    Bind(loaded.module, "GLM_SetTransform", &a.SetTransform) &&
                    Bind(loaded.module, "GLM_AddSubPort", &a.AddSubPort) &&
                    Bind(loaded.module, "GLM_DelSubPort", &a.DelSubPort) &&
                    Bind(loaded.module, "GLM_FEC_UpDatePTZPosition", &a.UpDatePTZPosition) &&
                    Bind(loaded.module, "GLM_FEC_UpDateRangeParam", &a.UpDateRangeParam) &&
                    Bind(loaded.module, "GLM_FEC_UpDateWideScanAngle", &a.UpDateWideScanAngle) &&
                    Bind(loaded.module, "GLM_FEC_UpDateCircyeParam", &a.UpDateCircyeParam);
        if (!loaded.ok) std::fprintf(stderr, "vidmoctl: renderer lacks a function\n");
    });
    return loaded;
}

}  // namespace

const RenderApi *Renderer() {
    Loaded &l = State();
    return l.ok ? &l.api : nullptr;
}

bool RendererUsable() {
    static std::once_flag once;
    static bool usable = false;
    std::call_once(once, [] {
        const RenderApi *api = Renderer();
        if (!api) return;
        void *h = api->CreateHandle();
        if (!h) return;
        // The trial handle is destroyed whether or not Init succeeded; only the answer is kept.
        usable = api->Init(h, 1, GLM_RENDERER_GPU) == 1;
        api->DestroyHandle(h);
    });
    return usable;
}

}  // namespace vidmo
