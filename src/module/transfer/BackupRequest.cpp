#include "module/transfer/BackupRequest.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertInquestRecords.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace {

using namespace cfg;
using namespace cfg::rows;

// A six-word date-time as big-endian seconds; an unset (all-zero) date-time
// stays 0 rather than becoming the seconds of a date before the epoch.
int32_t SetTimeOrUnset(uint8_t *dev, uint8_t *app, int32_t, const ConvertContext &) {
    uint32_t fields[6];
    memcpy(fields, app, sizeof(fields));
    static const uint32_t kUnset[6] = {};
    if (memcmp(fields, kUnset, sizeof(fields)) == 0) return 0;
    ConvertTimeSeconds(dev, fields, kDirSet, 1);
    return 0;
}
constexpr HookDesc kTimeOrUnset = {"date-time or unset", 4, 24, &SetTimeOrUnset};
constexpr Field TimeOrUnset(uint32_t dev, uint32_t app) { return {Op::Hook, dev, app, 1, 0, 0, 0, TO_DEV, &kTimeOrUnset}; }

// Requests only go to the device: the kinds convert the caller's record into it.
template <size_t N>
constexpr RecordKind Request(const char *name, uint32_t wire, uint32_t api, const Field (&fields)[N]) {
    return KindE(name, wire, api, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_DEV,
                 fields);
}

// By name: 20 file entries (caller 188 bytes, device 80).
constexpr Field kByNameEntryFields[] = {Text(0, 0, 32),      TimeOrUnset(32, 100), TimeOrUnset(36, 124),
                                        U32(40, 148),        Text(44, 152, 32),    Copy(76, 184, 1)};
constexpr RecordKind kByNameEntry = Request("backup by name entry", 80, 188, kByNameEntryFields);
constexpr Field kByNameFields[] = {U32(0, 0), Sub(kByNameEntry, 4, 4, 20, 80, 188), Copy(1604, 3764, 32),
                                   Copy(1636, 3796, 2)};
constexpr RecordKind kByName = Request("backup by name", 1672, 3832, kByNameFields);

// By time: 13 words, a 32-byte field, three bytes (the device's byte 85 stays 0).
constexpr Field kByTimeFields[] = {U32(0, 0, 13), Copy(52, 52, 32), Copy(84, 84, 1), Copy(86, 85, 2)};
constexpr RecordKind kByTime = Request("backup by time", 124, 120, kByTimeFields);

// Picture: 50 record labels (caller 164 bytes, device 144).
constexpr Field kLabelFields[] = {Copy(0, 0, 64), TimeOrUnset(64, 64), U32(68, 88), Copy(72, 92, 40)};
constexpr RecordKind kLabel = Request("backup picture label", 144, 164, kLabelFields);
constexpr Field kPictureFields[] = {DevSize<7276>(), U32(4, 4), Sub(kLabel, 8, 8, 50, 144, 164),
                                    Copy(7208, 8208, 32), Copy(7241, 8241, 1)};
constexpr RecordKind kPicture = Request("backup picture", 7276, 8276, kPictureFields);

// Inquest event restore: two segments, each two date-times (the shared
// six-word layout) then two bytes, a 16-bit and a 32-bit value.
constexpr Field kSegmentFields[] = {Sub(kDateTimeKind, 0, 0, 2, 24, 24), Copy(48, 48, 2), U16(50, 50), U32(52, 52)};
constexpr RecordKind kSegment = Request("inquest restore segment", 80, 80, kSegmentFields);
constexpr Field kInquestResumeFields[] = {U32(0, 0), Sub(kSegment, 4, 4, 2, 80, 80)};
constexpr RecordKind kInquestResume = Request("inquest restore", 364, 364, kInquestResumeFields);

// File record: its size word, 160 bytes and two bytes.
constexpr Field kFileRecordFields[] = {DevSize<196>(), Copy(4, 4, 160), Copy(164, 164, 2)};
constexpr RecordKind kFileRecord = Request("backup file record", 196, 196, kFileRecordFields);

struct KindRow {
    BackupKindInfo info;
    const RecordKind *kind;
};
const KindRow kKinds[5] = {
    {{0x1110E0, 3832, 1672}, &kByName},
    {{0x1110E1, 120, 124}, &kByTime},
    {{0x1110E2, 8276, 7276}, &kPicture},
    {{0x30D2C, 364, 364}, &kInquestResume},
    {{0x116118, 196, 196}, &kFileRecord},
};

}  // namespace

bool GetBackupKindInfo(int32_t kind, BackupKindInfo *info) {
    if (kind < BACKUP_BY_NAME || kind > BACKUP_FILE_RECORD) return false;
    *info = kKinds[kind - 1].info;
    return true;
}

const cfg::RecordKind *GetBackupRequestKind(int32_t kind) {
    if (kind < BACKUP_BY_NAME || kind > BACKUP_FILE_RECORD) return nullptr;
    return kKinds[kind - 1].kind;
}

uint32_t BuildBackupRequest(int32_t kind, const uint8_t *record, uint32_t recordLength, uint8_t *out) {
    BackupKindInfo info;
    if (!record || !out || !GetBackupKindInfo(kind, &info) || recordLength != info.recordLength) return 0;
    // A request reads the caller's record only.
    if (ConvertRecord(*kKinds[kind - 1].kind, out, info.wireLength, const_cast<uint8_t *>(record), recordLength,
                      kDirSet) != 0)
        return 0;
    return info.wireLength;
}
