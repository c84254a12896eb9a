/*
 * Loads the play-control library at run time and binds the entry points the player uses into one
 * shared object. Load gets a handle from OpenLibrary, gives it to a new object and then looks up
 * one symbol per listed name, stopping at the first that is absent. Default caches one such object
 * for the process behind a mutex, and the handle is closed when the last reference goes.
 */
#include "playlayer/VidmoctlLib.h"

#include "playlayer/DebugTrace.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// The library stays mapped once loaded: its threads and callbacks may outlive
// the last reference by a moment during shutdown.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;

// Folder of the module that holds this code (the player program), with a
// trailing '/'; empty when it cannot be told.
std::string OwnFolder()
{
    Dl_info info{};
    // The address of this function identifies its module: a module path of /opt/player/bin/app
    // gives /opt/player/bin/, while a bare app has no slash and gives an empty string.
    if (!dladdr(reinterpret_cast<void *>(&OwnFolder), &info) || !info.dli_fname) return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void *OpenLibrary(const std::string &nameOrPath, std::string *error)
{
    void *handle = nullptr;
    if (nameOrPath.find('/') == std::string::npos) {
        const std::string folder = OwnFolder();
        if (!folder.empty()) handle = dlopen((folder + nameOrPath).c_str(), kOpenFlags);
    }
    // Reached for a path, or when no copy beside the player could be loaded; a bare name then goes
    // through the standard search, and dlerror below describes this last attempt.
    if (!handle) handle = dlopen(nameOrPath.c_str(), kOpenFlags);
    if (!handle && error) {
        const char *reason = dlerror();
        *error = reason ? reason : "cannot load " + nameOrPath;
    }
    return handle;
}

} // namespace

std::shared_ptr<const CVidmoctlLib> CVidmoctlLib::Load(const std::string &nameOrPath, std::string *error)
{
    if (nameOrPath.empty()) {
        if (error) *error = "no library name";
        return nullptr;
    }
    void *handle = OpenLibrary(nameOrPath, error);
    if (!handle) return nullptr;

    std::shared_ptr<CVidmoctlLib> lib(new CVidmoctlLib());
    // The object owns the handle before any lookup, so an early return from the macro closes it
    // through the destructor.
    lib->m_handle = handle;
#define VV_VIDMOCTL_RESOLVE(name)                                                  \
    lib->name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));         \
    if (!lib->name) {                                                              \
        if (error) *error = nameOrPath + " lacks " #name;                         \
        return nullptr;                                                            \
    }
    VV_VIDMOCTL_ENTRY_POINTS(VV_VIDMOCTL_RESOLVE)
#undef VV_VIDMOCTL_RESOLVE
    return lib;
}

std::shared_ptr<const CVidmoctlLib> CVidmoctlLib::Default()
{
    static std::mutex lock;
    static std::shared_ptr<const CVidmoctlLib> lib;
    std::lock_guard<std::mutex> guard(lock);
    // A failed load leaves the pointer null, so the next call tries again and traces again.
    if (!lib) {
        std::string error;
        lib = Load(kDefaultName, &error);
        if (!lib) DebugTrace("vtrace::Load %s Fail %s\n", kDefaultName, error.c_str());
    }
    return lib;
}

CVidmoctlLib::~CVidmoctlLib()
{
    if (m_handle) dlclose(m_handle);
}
