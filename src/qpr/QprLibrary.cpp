/*
 * Loads shared libraries through the dynamic linker and ties a handle's lifetime to an object. The
 * class goes through the plain load and free functions and holds one linker reference per object:
 * copying takes another reference, and destruction gives one back. The library therefore stays
 * loaded while a copy still holds it.
 */
#include "QprLibrary.h"

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace {

// RTLD_NOW makes a library with unresolved symbols fail at load and not at a later call;
// RTLD_LOCAL keeps its symbols out of the lookup of others.
constexpr int kOpenFlags = RTLD_NOW | RTLD_LOCAL;

// Directory (with its trailing '/') of the module that holds this runtime:
// libbrevant.so, or the program when the runtime is linked in statically.
std::string OwnDirectory() {
    Dl_info info;
    struct link_map *map = nullptr;
    if (dladdr1(reinterpret_cast<void *>(&QPR_LoadLibrary), &info, reinterpret_cast<void **>(&map),
                RTLD_DL_LINKMAP) == 0)
        return {};
    std::string path;
    if (map && map->l_name && map->l_name[0]) {
        path = map->l_name;
    } else {
        // The program itself: its link map has no name.
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0) return {};
        path.assign(exe, (size_t)n);
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

// Takes one more reference on an already loaded library.
QPR_HANDLE Reference(QPR_HANDLE handle) {
    // Asks the linker for the library's recorded name and opens it again. RTLD_NOLOAD only raises
    // the count of what is already loaded; the null name stands for the program itself.
    if (!handle) return nullptr;
    struct link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map) return nullptr;
    const char *name = (map->l_name && map->l_name[0]) ? map->l_name : nullptr;
    return dlopen(name, kOpenFlags | RTLD_NOLOAD);
}

}  // namespace

QPR_HANDLE QPR_LoadLibrary(const char *path) {
    if (!path || strlen(path) >= QPR_MAX_LIBRARY_PATH) {
        errno = EINVAL;
        return nullptr;
    }
    std::string p(path);
    for (char &c : p)
        if (c == '\\') c = '/';

    void *handle = nullptr;
    // A bare name is tried beside this runtime first, then by the linker's own search. "sub\x.so"
    // has become "sub/x.so" by now and skips the first step.
    if (p.find('/') == std::string::npos) {
        std::string dir = OwnDirectory();
        if (!dir.empty()) handle = dlopen((dir + p).c_str(), kOpenFlags);
    }
    if (!handle) handle = dlopen(p.c_str(), kOpenFlags);
    // Every dlopen failure is reported as ENOENT, whatever the cause; dlerror has the detail.
    if (!handle) errno = ENOENT;
    return handle;
}

int32_t QPR_FreeLibrary(QPR_HANDLE handle) {
    if (!handle) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    return dlclose(handle) == 0 ? 0 : QPR_ERROR;
}

void *QPR_GetLibrarySymbol(QPR_HANDLE handle, const char *name) {
    if (!handle || !name) {
        errno = EINVAL;
        return nullptr;
    }
    return dlsym(handle, name);
}

CQprLibrary::CQprLibrary(const char *path) {
    // The length check also guarantees that the copy into m_path below fits with its terminator.
    if (!path || strlen(path) >= QPR_MAX_LIBRARY_PATH) return;
    m_handle = QPR_LoadLibrary(path);
    if (!m_handle) return;
    size_t i = 0;
    for (; path[i]; ++i) m_path[i] = path[i] == '\\' ? '/' : path[i];
    m_path[i] = '\0';
}

// Takes over the caller's reference: the destructor frees it, so the caller must not.
CQprLibrary::CQprLibrary(QPR_HANDLE handle) : m_handle(handle) {}

CQprLibrary::CQprLibrary(const CQprLibrary &other) : m_handle(Reference(other.m_handle)) {
    memcpy(m_path, other.m_path, sizeof(m_path));
}

CQprLibrary &CQprLibrary::operator=(const CQprLibrary &other) {
    if (this != &other) {
        // The copy takes its reference before the old one is given up; after the swap, its
        // destructor frees the old handle.
        CQprLibrary copy(other);
        Swap(copy);
    }
    return *this;
}

CQprLibrary::~CQprLibrary() {
    if (m_handle) QPR_FreeLibrary(m_handle);
}

void CQprLibrary::Swap(CQprLibrary &other) {
    std::swap(m_handle, other.m_handle);
    char tmp[QPR_MAX_LIBRARY_PATH];
    memcpy(tmp, m_path, sizeof(tmp));
    memcpy(m_path, other.m_path, sizeof(tmp));
    memcpy(other.m_path, tmp, sizeof(tmp));
}
