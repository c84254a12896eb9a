// Exported backup functions: backups by file name, time range and picture,
// the restore of an interrogation event, the general start by kind, the
// status poll and the stop. Each start hands the backup engine the user id
// followed by the caller's record.
#include <string.h>

#include <vector>

#include "Brevant.h"
#include "base/common/SdkHelpers.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/BackupEngine.h"

namespace {

// The record of `kind` (its size already checked) behind the user id, to the engine.
LONG StartBackup(LONG userId, int32_t kind, const void *record, bool resetError = true) {
    // The kind must be one that GetBackupKindInfo knows, because its record length sizes both the
    // block and the copy from the caller's record.
    BackupKindInfo info;
    GetBackupKindInfo(kind, &info);
    // The user id takes bytes 0 to 3 and the record starts at byte 4: a record of 100 bytes makes
    // a block of 104.
    std::vector<uint8_t> block(4 + info.recordLength);
    memcpy(block.data(), &userId, 4);
    memcpy(block.data() + 4, record, info.recordLength);
    CBackupEngine *engine = GetBackupEngine();
    // Each successful start keeps its Init until StopBackup calls the matching Fini; a failed
    // start gives it back right away.
    engine->Init();
    int32_t handle = -1;
    if (engine->StartBackup(block.data(), (uint32_t)block.size(), kind, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    // Without the reset, a successful start leaves the last error as it was.
    if (resetError) SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Starts report failure as -1, whereas ExportFailure returns a BOOL, whose FALSE would look like
// handle 0.
LONG Refuse() {
    ExportFailure(NET_VIG_PARAMETER_ERROR);
    return -1;
}

// The record first (17), then the user id.
bool RecordAndUser(LONG userId, const void *record, bool recordOk) {
    // When both the record and the user id are bad, the parameter error is the one reported.
    if (!record || !recordOk) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return false;
    }
    return GetUserCtrl()->CheckUserIndex(userId) == 0;
}

BOOL Progress(LONG handle, DWORD *state) {
    if (!ExportInitialised()) return FALSE;
    if (!state) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The value is read into a local first, so the caller's state is unchanged when the poll
    // fails.
    int32_t value = 0;
    if (GetBackupEngine()->GetProgress(handle, &value) != 0) return FALSE;
    *state = (DWORD)value;
    return ExportSuccess();
}

BOOL StopBackup(LONG handle) {
    if (!ExportInitialised()) return FALSE;
    CBackupEngine *engine = GetBackupEngine();
    // Fini follows a successful destroy only; otherwise a wrong handle would give back the Init of
    // a backup still running.
    if (engine->DestroySession(handle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_Backup(LONG lUserID, DWORD dwBackupType, void *lpBackupBuff, DWORD dwBackupBuffSize) {
    if (!ExportInitialised()) return -1;
    if (!lpBackupBuff) return Refuse();
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    BackupKindInfo info;
    // The order matters: types above 5 are refused before the cast, and info is read only once
    // GetBackupKindInfo has filled it. The size must equal the record length exactly.
    if (dwBackupType > 5 || !GetBackupKindInfo((int32_t)dwBackupType, &info) || dwBackupBuffSize != info.recordLength)
        return Refuse();
    return StartBackup(lUserID, (int32_t)dwBackupType, lpBackupBuff);
}

LONG NET_VIG_BackupByName(LONG lUserID, void *lpBackupByName) {
    if (!ExportInitialised()) return -1;
    if (!RecordAndUser(lUserID, lpBackupByName, true)) return -1;
    // This start alone passes false, so its success does not clear the last error.
    return StartBackup(lUserID, BACKUP_BY_NAME, lpBackupByName, false);
}

LONG NET_VIG_BackupByTime(LONG lUserID, void *lpBackupByTime) {
    if (!ExportInitialised()) return -1;
    // Stays false for a null record, which RecordAndUser then refuses.
    bool timesOk = false;
    if (lpBackupByTime) {
        SDK_TIME first, last;
        // The two times lie at bytes 4 and 28 of the record. They are copied out because a void
        // pointer promises no alignment.
        memcpy(&first, static_cast<const uint8_t *>(lpBackupByTime) + 4, sizeof(first));
        memcpy(&last, static_cast<const uint8_t *>(lpBackupByTime) + 28, sizeof(last));
        timesOk = CheckTimeRange(&first, &last) == 0;
    }
    if (!RecordAndUser(lUserID, lpBackupByTime, timesOk)) return -1;
    return StartBackup(lUserID, BACKUP_BY_TIME, lpBackupByTime);
}

LONG NET_VIG_BackupPicture(LONG lUserID, void *lpBackupPicture) {
    if (!ExportInitialised()) return -1;
    if (!RecordAndUser(lUserID, lpBackupPicture, true)) return -1;
    return StartBackup(lUserID, BACKUP_PICTURE, lpBackupPicture);
}

LONG NET_VIG_InquestResumeEvent(LONG lUserID, void *lpResumeEvent) {
    if (!ExportInitialised()) return -1;
    // The record's first four bytes must hold 1 or 2; 0 or 3 is refused before the user id is
    // checked.
    uint32_t segments = 0;
    if (lpResumeEvent) memcpy(&segments, lpResumeEvent, 4);
    if (!RecordAndUser(lUserID, lpResumeEvent, segments == 1 || segments == 2)) return -1;
    return StartBackup(lUserID, BACKUP_INQUEST_RESUME, lpResumeEvent);
}

// The poll and stop functions share their bodies between both names, and the kind of backup behind
// the handle is not checked here.
BOOL NET_VIG_GetBackupProgress(LONG lHandle, DWORD *pState) { return Progress(lHandle, pState); }
BOOL NET_VIG_InquestGetResumeProgress(LONG lHandle, DWORD *pState) { return Progress(lHandle, pState); }
BOOL NET_VIG_StopBackup(LONG lHandle) { return StopBackup(lHandle); }
BOOL NET_VIG_InquestStopResume(LONG lHandle) { return StopBackup(lHandle); }
