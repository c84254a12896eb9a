// Shared steps of every exported function: the initialisation check, the
// argument-error exit and the success exit that clears the last error.
#ifndef EXPORT_FRAME_H
#define EXPORT_FRAME_H

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"

// False (with error 3 set) when the library is not initialised.
inline bool ExportInitialised() { return GetGlobalCtrl()->CheckInit() == 0; }

// Sets the last error to 0 and returns TRUE.
inline BOOL ExportSuccess() {
    SetSdkLastError(NET_VIG_NOERROR);
    return TRUE;
}

// Sets the given error and returns FALSE.
inline BOOL ExportFailure(SdkErrorCode code) {
    SetSdkLastError(code);
    return FALSE;
}

#endif  // EXPORT_FRAME_H
