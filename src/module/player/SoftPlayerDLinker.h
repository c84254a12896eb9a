// Run-time binding of the play-control library (libvidmoctl.so): a
// reference-counted load through the global control object's outside-library
// loader (index 0) and one process-wide table of its functions bound by name.
//
// The table is valid while the reference count is above 0: it is filled by
// the first load and reset to all null by the last unload. A name that the
// library lacks stays null; the operation that needs it then fails with
// error 65.
#ifndef SOFT_PLAYER_DLINKER_H
#define SOFT_PLAYER_DLINKER_H

#include <stdint.h>

#include "QprBase.h"
#include "Vidmoctl.h"

// The bound names in binding order: X(name, need). Required names are the
// ones the network library relies on; the optional volume getter is bound
// when the library offers it (slot 32 of the players).
#define SOFT_PLAYER_FUNCTIONS(X)                                                                                \
    X(Vidmo_GetCaps, Required) X(Vidmo_OpenFile, Required) X(Vidmo_CloseFile, Required)                        \
    X(Vidmo_Play, Required) X(Vidmo_Stop, Required) X(Vidmo_Pause, Required) X(Vidmo_Fast, Required)           \
    X(Vidmo_Slow, Required) X(Vidmo_OneByOne, Required) X(Vidmo_SetPlayPos, Required)                          \
    X(Vidmo_GetPlayPos, Required) X(Vidmo_SetVolume, Required) X(Vidmo_StopSound, Required)                    \
    X(Vidmo_PlaySound, Required) X(Vidmo_PlaySoundShare, Required) X(Vidmo_StopSoundShare, Required)           \
    X(Vidmo_OpenStream, Required) X(Vidmo_InputData, Required) X(Vidmo_CloseStream, Required)                  \
    X(Vidmo_GetFileTime, Required) X(Vidmo_GetPlayedTime, Required) X(Vidmo_GetPlayedFrames, Required)         \
    X(Vidmo_GetPort, Required) X(Vidmo_FreePort, Required) X(Vidmo_SetStreamOpenMode, Required)                \
    X(Vidmo_RefreshPlay, Required) X(Vidmo_SetDisplayBuf, Required) X(Vidmo_GetDisplayBuf, Required)           \
    X(Vidmo_ThrowBFrameNum, Required) X(Vidmo_CheckDiscontinuousFrameNum, Required)                            \
    X(Vidmo_GetSourceBufferRemain, Required) X(Vidmo_ResetSourceBuffer, Required)                              \
    X(Vidmo_ResetBuffer, Required) X(Vidmo_GetFileTotalFrames, Required) X(Vidmo_SetFileEndCallback, Required) \
    X(Vidmo_ConvertToBmpFile, Required) X(Vidmo_ConvertToJpegFile, Required) X(Vidmo_OneByOneBack, Required)   \
    X(Vidmo_SetDecCallBack, Required) X(Vidmo_SetDisplayCallBack, Required) X(Vidmo_SetOverlayMode, Required)  \
    X(Vidmo_GetSpecialData, Required) X(Vidmo_GetPictureSize, Required) X(Vidmo_OpenStreamEx, Required)        \
    X(Vidmo_CloseStreamEx, Required) X(Vidmo_InputAudioData, Required) X(Vidmo_InputVideoData, Required)       \
    X(Vidmo_SetDecodeFrameType, Required) X(Vidmo_SyncToAudio, Required) X(Vidmo_RigisterDrawFun, Required)    \
    X(Vidmo_GetLastError, Required) X(Vidmo_InitDDrawDevice, Required) X(Vidmo_ReleaseDDrawDevice, Required)   \
    X(Vidmo_GetDDrawDeviceTotalNums, Required) X(Vidmo_SetDDrawDevice, Required) X(Vidmo_GetBMP, Required)     \
    X(Vidmo_GetJPEG, Required) X(Vidmo_SetSecretKey, Required) X(Vidmo_ReversePlay, Required)                  \
    X(Vidmo_GetSystemTime, Required) X(Vidmo_SetPlayedTimeEx, Required) X(Vidmo_GetSdkVersion, Required)       \
    X(Vidmo_GetVolume, Optional)

// One typed entry per bound name, null while it is not bound.
struct SoftPlayerFunctionTable {
#define SOFT_PLAYER_TABLE_ENTRY(name, need) decltype(&::name) name;
    SOFT_PLAYER_FUNCTIONS(SOFT_PLAYER_TABLE_ENTRY)
#undef SOFT_PLAYER_TABLE_ENTRY
};

enum class SoftPlayerNeed : uint8_t { Required, Optional };

// One row of the binding: the exported name, where its pointer lives in the
// table, and whether the network library relies on it.
struct SoftPlayerBinding {
    const char *name;
    size_t offset;
    SoftPlayerNeed need;
};

// The binding rows in binding order, and their number.
const SoftPlayerBinding *SoftPlayerBindings(size_t *count);

// 0 when the library is loaded and a reference was taken; -1 when it cannot
// be loaded (no error code set; the log has the system error).
int32_t LoadSoftPlayerLib();
// 0 always; drops one reference when the count is above 0, and the last one
// resets the table and frees the library.
int32_t UnloadSoftPlayerLib();
// -1 for a null module; else 0 after every name was looked up.
int32_t BindSoftPlayerFunctions(QPR_HANDLE module);
// The process-wide table (read without a lock by holders of a reference).
SoftPlayerFunctionTable *GetSoftPlayerFunctions();
// The current reference count.
int32_t GetSoftPlayerLibRefCount();

// Holds the load state's lock for a scope: functions that read the table
// without a reference of their own use it so that the last unload cannot
// clear the table under them.
class SoftPlayerLibLock {
public:
    SoftPlayerLibLock();
    ~SoftPlayerLibLock();
    SoftPlayerLibLock(const SoftPlayerLibLock &) = delete;
    SoftPlayerLibLock &operator=(const SoftPlayerLibLock &) = delete;
};

#endif  // SOFT_PLAYER_DLINKER_H
