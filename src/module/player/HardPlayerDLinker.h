// Run-time binding of the decode-card library (libdecaro.so): a
// reference-counted load through the global control object's outside-library
// loader (index 1) and one process-wide table of its 45 functions bound by
// name, kept apart from the play-control library's.
//
// The table is valid while the reference count is above 0: it is filled by
// the first load and reset to all null by the last unload. A name that the
// library lacks stays null; whoever needs it reports that itself.
#ifndef HARD_PLAYER_DLINKER_H
#define HARD_PLAYER_DLINKER_H

#include <stddef.h>
#include <stdint.h>

#include "Decaro.h"
#include "QprBase.h"

// The bound names in binding order.
#define HARD_PLAYER_FUNCTIONS(X)                                                                                  \
    X(HW_InitDecDevice) X(HW_ReleaseDecDevice) X(HW_InitDirectDraw) X(HW_ReleaseDirectDraw) X(HW_ChannelOpen)    \
    X(HW_ChannelClose) X(HW_OpenStream) X(HW_CloseStream) X(HW_InputData) X(HW_OpenFile) X(HW_CloseFile)         \
    X(HW_SetDisplayPara) X(HW_Play) X(HW_Stop) X(HW_Pause) X(HW_PlaySound) X(HW_StopSound) X(HW_SetVolume)       \
    X(HW_GetPictureSize) X(HW_GetYV12Image) X(HW_ConvertToBmpFile) X(GetJpegImage) X(HW_GetSpeed)               \
    X(HW_SetSpeed) X(HW_SetPlayPos) X(HW_GetPlayPos) X(HW_GetFileTotalFrames) X(HW_GetFileTime)                  \
    X(HW_GetCurrentFrameTime) X(HW_GetPlayedFrames) X(HW_SetStreamOpenMode) X(SetDecoderAudioOutput)             \
    X(HW_SetAudioPreview) X(HW_OpenStreamEx) X(HW_CloseStreamEx) X(HW_InputAudioData) X(HW_InputVideoData)       \
    X(HW_RegisterDrawFun) X(HW_StopRegisterDrawFun) X(HW_RefreshSurface) X(HW_RestoreSurface)                   \
    X(HW_ClearSurface) X(HW_ResetDsp) X(HW_SetDspDeadlockMsg) X(HW_GetDeviceSerialNo)

// One typed entry per bound name, null while it is not bound.
struct HardPlayerFunctionTable {
#define HARD_PLAYER_TABLE_ENTRY(name) decltype(&::name) name;
    HARD_PLAYER_FUNCTIONS(HARD_PLAYER_TABLE_ENTRY)
#undef HARD_PLAYER_TABLE_ENTRY
};

// One row of the binding: the exported name and where its pointer lives.
struct HardPlayerBinding {
    const char *name;
    size_t offset;
};

// The binding rows in binding order, and their number.
const HardPlayerBinding *HardPlayerBindings(size_t *count);

// 0 when the library is loaded and a reference was taken; -1 when it cannot
// be loaded (no error code set; the log has the system error).
int32_t LoadHardPlayerLib();
// 0 always; drops one reference when the count is above 0, and the last one
// resets the table and frees the library.
int32_t UnloadHardPlayerLib();
// -1 for a null module; else 0 after every name was looked up.
int32_t BindHardPlayerFunctions(QPR_HANDLE module);
// The process-wide table (read without a lock by holders of a reference).
HardPlayerFunctionTable *GetHardPlayerFunctions();
// The current reference count.
int32_t GetHardPlayerLibRefCount();

// Holds the load state's lock for a scope: the card functions that read the
// table without a reference of their own use it so that the last unload
// cannot clear the table under them.
class HardPlayerLibLock {
public:
    HardPlayerLibLock();
    ~HardPlayerLibLock();
    HardPlayerLibLock(const HardPlayerLibLock &) = delete;
    HardPlayerLibLock &operator=(const HardPlayerLibLock &) = delete;
};

#endif  // HARD_PLAYER_DLINKER_H
