// The device requests of the backup kinds: the caller's record (host order)
// converted into the device's big-endian layout of its kind, by record rows.
#ifndef BACKUP_REQUEST_H
#define BACKUP_REQUEST_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

enum BackupKind : int32_t {
    BACKUP_BY_NAME = 1,
    BACKUP_BY_TIME = 2,
    BACKUP_PICTURE = 3,
    BACKUP_INQUEST_RESUME = 4,
    BACKUP_FILE_RECORD = 5,
};

// The largest device request of any kind.
constexpr uint32_t kBackupRequestMax = 10240;

struct BackupKindInfo {
    uint32_t command;        // device command
    uint32_t recordLength;   // the caller's record
    uint32_t wireLength;     // the device request
};

// The kind's sizes and command; false for a kind outside 1..5.
bool GetBackupKindInfo(int32_t kind, BackupKindInfo *info);

// Builds the request of `kind` from the caller's `record` of exactly the
// kind's record length into `out` (kBackupRequestMax bytes); the request's
// length, or 0 when the kind or the record length is wrong.
uint32_t BuildBackupRequest(int32_t kind, const uint8_t *record, uint32_t recordLength, uint8_t *out);

// The record rows of a kind (null outside 1..5).
const cfg::RecordKind *GetBackupRequestKind(int32_t kind);

#endif  // BACKUP_REQUEST_H
