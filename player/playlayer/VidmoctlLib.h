/*
 * Run-time binding of the play-control library (libvidmoctl.so).
 *
 * The player calls the library only through one of these objects: every entry
 * point it uses is resolved when the library is loaded, and a library that
 * lacks any of them is refused. Sources keep a shared reference, so the
 * binding outlives every source that plays through it.
 */
#ifndef VV_PLAYER_VIDMOCTL_LIB_H
#define VV_PLAYER_VIDMOCTL_LIB_H

#include "Vidmoctl.h"

#include <memory>
#include <string>

// The entry points the player uses, in the order of the library's interface.
#define VV_VIDMOCTL_ENTRY_POINTS(X) \
    X(Vidmo_GetPort)                \
    X(Vidmo_FreePort)               \
    X(Vidmo_GetLastError)           \
    X(Vidmo_OpenFile)               \
    X(Vidmo_CloseFile)              \
    X(Vidmo_GetFileTime)            \
    X(Vidmo_SetFileRefCallBack)     \
    X(Vidmo_SetFileEndCallback)     \
    X(Vidmo_SetStreamOpenMode)      \
    X(Vidmo_OpenStream)             \
    X(Vidmo_CloseStream)            \
    X(Vidmo_InputData)              \
    X(Vidmo_Play)                   \
    X(Vidmo_Stop)                   \
    X(Vidmo_Pause)                  \
    X(Vidmo_OneByOne)               \
    X(Vidmo_OneByOneBack)           \
    X(Vidmo_RefreshPlay)            \
    X(Vidmo_SetPlayPos)             \
    X(Vidmo_SetPlayedTimeEx)        \
    X(Vidmo_GetPlayedTimeEx)        \
    X(Vidmo_SetDisplayBuf)          \
    X(Vidmo_RegisterDrawFun)        \
    X(Vidmo_PlaySound)              \
    X(Vidmo_SetVolume)              \
    X(Vidmo_FEC_Enable)             \
    X(Vidmo_FEC_Disable)            \
    X(Vidmo_FEC_GetPort)            \
    X(Vidmo_FEC_DelPort)            \
    X(Vidmo_FEC_SetParam)           \
    X(Vidmo_FEC_GetParam)           \
    X(Vidmo_FEC_SetWnd)             \
    X(Vidmo_FEC_SetCallBack)        \
    X(Vidmo_FEC_Scan)               \
    X(Vidmo_FEC_PTZ2Window)

class CVidmoctlLib {
public:
    /* The library's file name; searched beside the player first, then by the standard search. */
    static constexpr const char *kDefaultName = "libvidmoctl.so";

    /*
     * Loads a library by file name (searched as above) or by path (anything
     * with a '/'). Null with the reason in *error when it cannot be loaded or
     * lacks an entry point.
     */
    static std::shared_ptr<const CVidmoctlLib> Load(const std::string &nameOrPath, std::string *error);

    /* The process's play-control library, loaded on first use; null (traced) when it cannot be. */
    static std::shared_ptr<const CVidmoctlLib> Default();

    ~CVidmoctlLib();
    CVidmoctlLib(const CVidmoctlLib &) = delete;
    CVidmoctlLib &operator=(const CVidmoctlLib &) = delete;

#define VV_VIDMOCTL_MEMBER(name) decltype(&::name) name = nullptr;
    VV_VIDMOCTL_ENTRY_POINTS(VV_VIDMOCTL_MEMBER)
#undef VV_VIDMOCTL_MEMBER

private:
    CVidmoctlLib() = default;
    void *m_handle = nullptr;
};

#endif
