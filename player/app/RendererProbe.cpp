/*
 * Renderer probe over the play-control library's capability bits. The library
 * is the one the play layer binds (CVidmoctlLib::Default); its capability
 * entry point is looked up in that same loaded file.
 */
#include "app/RendererProbe.h"

#include "Vidmoctl.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/VidmoctlLib.h"

#include <dlfcn.h>

bool RendererCanCreateDevice()
{
    const std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Default();
    Dl_info info{};
    if (!lib || dladdr(reinterpret_cast<void *>(lib->Vidmo_GetPort), &info) == 0 || info.dli_fname == nullptr) {
        DebugTrace("vtrace::RendererProbe no play-control library\n");
        return false;
    }
    void *handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    using GetCaps = LONG(WINAPI *)(void);
    const auto getCaps = reinterpret_cast<GetCaps>(dlsym(handle, "Vidmo_GetCaps"));
    const bool usable = getCaps != nullptr && (getCaps() & VIDMO_CAP_DISPLAY) != 0;
    dlclose(handle);
    return usable;
}
