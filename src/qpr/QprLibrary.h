// Portable runtime: loading shared libraries by path (POSIX, dlopen).
#ifndef QPR_LIBRARY_H
#define QPR_LIBRARY_H

#include <stdint.h>

#include "QprBase.h"

// Paths of this many characters or more are refused.
#define QPR_MAX_LIBRARY_PATH 260

// Loads a shared library. Every '\\' in the path becomes '/', so both
// spellings name the same file. A bare file name (no '/') is looked for
// first in the directory of the module that holds this runtime, then by the
// standard dlopen search. Gives the handle, or null (null path, a path of
// 260 characters or more, or a failed load).
QPR_HANDLE QPR_LoadLibrary(const char *path);
// 0; -1 for null or a failed unload.
int32_t QPR_FreeLibrary(QPR_HANDLE handle);
// The symbol's address; null for a null argument or a missing symbol.
void *QPR_GetLibrarySymbol(QPR_HANDLE handle, const char *name);

// Owns one reference to a loaded library and unloads it on destruction.
class CQprLibrary {
public:
    CQprLibrary() = default;
    // Loads the library; a path of 260 characters or more leaves it empty.
    explicit CQprLibrary(const char *path);
    // Takes over a handle from QPR_LoadLibrary.
    explicit CQprLibrary(QPR_HANDLE handle);
    // A copy takes its own reference on the same library.
    CQprLibrary(const CQprLibrary &other);
    CQprLibrary &operator=(const CQprLibrary &other);
    ~CQprLibrary();

    QPR_HANDLE GetHandle() const { return m_handle; }
    // The path as stored ('\\' turned into '/'); empty when not loaded by path.
    const char *GetPath() const { return m_path; }
    void *GetSymbol(const char *name) const { return QPR_GetLibrarySymbol(m_handle, name); }

private:
    void Swap(CQprLibrary &other);

    QPR_HANDLE m_handle = nullptr;
    char m_path[QPR_MAX_LIBRARY_PATH] = {};
};

#endif  // QPR_LIBRARY_H
