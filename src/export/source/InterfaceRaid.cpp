// Exported storage-array functions: physical-disk, array and virtual-disk
// lists, array operations (create, migrate, rebuild, delete, size), virtual
// disks (create, delete, repair), spare disks and space allocation, each one
// device command of the one-command table (RaidCommandRows.cpp); and the
// disk expansion and one-step array configuration, sessions of their
// engines that the application polls for progress.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "module/transfer/PolledTaskEngine.h"

namespace {

using namespace cfgcmd;

// Checks the caller, packs a fixed-size record or a single word into a command named after the
// exported function, and passes it to RunExport or the record helpers. The two long operations go
// to a polled engine instead: a start returns a handle, the progress call reads a status through
// it, and the close call stops the session and releases the engine. A successful start leaves the
// engine initialised until that close, so the application has to close each handle it was given.
constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrAlloc = 41;

// Application record sizes.
constexpr size_t kPDListSize = 2760;
constexpr size_t kArrayListSize = 1544;
constexpr size_t kVDListSize = 18440;
constexpr size_t kSpaceAllocSize = 2052;
// One 72-byte parameter record serves create, migrate, rebuild and the size calculation, so a
// change here alters all four requests.
constexpr size_t kArrayParamSize = 72;
constexpr size_t kVDParamSize = 44;
constexpr size_t kSpareDiskSize = 12;

// A command whose request is one big-endian word.
BOOL OneWord(const char *name, LONG user, DWORD word) {
    if (!Enter(user)) return FALSE;
    Call c = For(user);
    c.words[0] = word;
    c.wordCount = 1;
    return RunExport(name, c);
}

// The list pointer is untyped, so size is the record length the caller's buffer has to provide,
// for example 18440 bytes for the virtual-disk list. The pointer goes on to GetRecord as it came,
// without a null check at this level.
BOOL GetList(const char *name, LONG user, void *list, size_t size) {
    if (!Enter(user)) return FALSE;
    return GetRecord(name, user, 0, 0, list, size);
}

BOOL RaidArrayCommand(const char *name, LONG user, void *param) {
    if (!Enter(user)) return FALSE;
    return SetRecord(name, user, 0, 0, param, kArrayParamSize);
}

// Starts a session of `engine` with `param`: its handle, or -1.
template <class Engine, class Param>
LONG StartSession(Engine *engine, const Param &param) {
    // Init is paired with one Fini: the failure paths below call it themselves, while a successful
    // start leaves it to CloseSession.
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    if (engine->Start(&param, sizeof(param), &handle) != 0) {
        engine->Fini();
        return -1;
    }
    // A start that reports success but leaves the handle at -1 counts as a failure. The caller
    // would read -1 as an error and never close it, so the engine is released here.
    if (handle == -1) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// The status goes into a local first, so the caller's value is written only after GetProgress has
// returned 0 and keeps its old content on failure.
template <class Engine>
BOOL SessionProgress(Engine *engine, LONG handle, DWORD *progress) {
    if (!ExportInitialised()) return FALSE;
    if (!progress) return ExportFailure(kErrParameter);
    int32_t status = 0;
    if (engine->GetProgress(handle, &status) != 0) return FALSE;
    *progress = (DWORD)status;
    return ExportSuccess();
}

// Ends what StartSession began, with the same engine that issued the handle. Stop comes first
// because it still needs the initialised engine, and Fini is reached only when Stop returns 0.
template <class Engine>
BOOL CloseSession(Engine *engine, LONG handle) {
    if (!ExportInitialised()) return FALSE;
    if (engine->Stop(handle) != 0) return FALSE;
    if (engine->Fini() != 0) return FALSE;
    return ExportSuccess();
}

}  // namespace

// ---- lists -----------------------------------------------------------------------------------------------------

BOOL NET_VIG_GetPDList(LONG lUserID, LPVOID lpPDList) {
    return GetList("NET_VIG_GetPDList", lUserID, lpPDList, kPDListSize);
}

BOOL NET_VIG_GetArrayList(LONG lUserID, LPVOID lpArrayList) {
    return GetList("NET_VIG_GetArrayList", lUserID, lpArrayList, kArrayListSize);
}

BOOL NET_VIG_GetVDList(LONG lUserID, LPVOID lpVDList) {
    return GetList("NET_VIG_GetVDList", lUserID, lpVDList, kVDListSize);
}

// ---- arrays ----------------------------------------------------------------------------------------------------

BOOL NET_VIG_GetArraySpaceAlloc(LONG lUserID, DWORD dwArrayID, LPVOID lpSpaceAlloc) {
    if (!Enter(lUserID)) return FALSE;
    // Checked here because this function fills the call itself instead of going through GetRecord.
    if (!lpSpaceAlloc) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.words[0] = dwArrayID;
    c.wordCount = 1;
    c.target = lpSpaceAlloc;
    c.targetLen = kSpaceAllocSize;
    // The result is kept so that the last error can be examined for the log line before returning;
    // the error itself is left for the application to read.
    const BOOL done = RunExport("NET_VIG_GetArraySpaceAlloc", c);
    // The interpreter reports a reply buffer it could not allocate as error 41.
    if (!done && LastError() == kErrAlloc) SDK_ERROR("NET_VIG_GetArraySpaceAlloc alloc memory failed!");
    return done;
}

BOOL NET_VIG_DelArray(LONG lUserID, DWORD dwArrayID) { return OneWord("NET_VIG_DelArray", lUserID, dwArrayID); }

BOOL NET_VIG_CreateArray(LONG lUserID, LPVOID lpArrayParam) {
    return RaidArrayCommand("NET_VIG_CreateArray", lUserID, lpArrayParam);
}

BOOL NET_VIG_MigrateArray(LONG lUserID, LPVOID lpArrayParam) {
    return RaidArrayCommand("NET_VIG_MigrateArray", lUserID, lpArrayParam);
}

BOOL NET_VIG_RebuildArray(LONG lUserID, LPVOID lpArrayParam) {
    return RaidArrayCommand("NET_VIG_RebuildArray", lUserID, lpArrayParam);
}

// Sends the parameter record and receives the answer in the same command, so the call carries both
// a source and a target. The target is the caller's own 8-byte integer, and both pointers are
// required.
BOOL NET_VIG_CalcArraySize(LONG lUserID, LPVOID lpArrayParam, UINT64 *lpArraySize) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpArrayParam || !lpArraySize) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.source = lpArrayParam;
    c.sourceLen = kArrayParamSize;
    c.target = lpArraySize;
    c.targetLen = sizeof(*lpArraySize);
    return RunExport("NET_VIG_CalcArraySize", c);
}

// ---- virtual disks and spare disks -----------------------------------------------------------------------------

BOOL NET_VIG_CreateVD(LONG lUserID, LPVOID lpVDParam) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_CreateVD", lUserID, 0, 0, lpVDParam, kVDParamSize);
}

BOOL NET_VIG_DelVD(LONG lUserID, DWORD dwVDID) { return OneWord("NET_VIG_DelVD", lUserID, dwVDID); }

BOOL NET_VIG_RepairVD(LONG lUserID, DWORD dwVDID) { return OneWord("NET_VIG_RepairVD", lUserID, dwVDID); }

BOOL NET_VIG_SetSpareDisk(LONG lUserID, LPVOID lpSpareDisk) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetSpareDisk", lUserID, 0, 0, lpSpareDisk, kSpareDiskSize);
}

// ---- disk expansion and one-step configuration -----------------------------------------------------------------

LONG NET_VIG_ExpandDisk(LONG lUserID, DWORD dwVDNo) {
    // The session starts report failure as -1 rather than FALSE, because StartSession accepts 0 as
    // a handle.
    if (!Enter(lUserID)) return -1;
    const ExpandParam param = {(int32_t)lUserID, (int32_t)dwVDNo};
    return StartSession(GetExpandEngine(), param);
}

BOOL NET_VIG_GetExpandProgress(LONG lExpandHandle, DWORD *pProgress) {
    return SessionProgress(GetExpandEngine(), lExpandHandle, pProgress);
}

BOOL NET_VIG_CloseExpandHandle(LONG lExpandHandle) { return CloseSession(GetExpandEngine(), lExpandHandle); }

LONG NET_VIG_RaidFastConfig(LONG lUserID, const char *sName) {
    if (!Enter(lUserID)) return -1;
    if (!sName) {
        ExportFailure(kErrParameter);
        return -1;
    }
    // The empty braces zero the whole name field, so a name shorter than the field is padded with
    // zero bytes.
    FastConfigParam param = {(int32_t)lUserID, {}};
    // The name is a fixed-width field, not a C string: strnlen stops at the field size, so a
    // longer name is cut there and one that fills the field has no terminating zero.
    memcpy(param.name, sName, strnlen(sName, sizeof(param.name)));
    return StartSession(GetFastConfigEngine(), param);
}

BOOL NET_VIG_FastConfigProcess(LONG lHandle, DWORD *pProgress) {
    return SessionProgress(GetFastConfigEngine(), lHandle, pProgress);
}

BOOL NET_VIG_CloseFastConfig(LONG lHandle) { return CloseSession(GetFastConfigEngine(), lHandle); }
