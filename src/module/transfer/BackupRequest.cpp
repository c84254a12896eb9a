#include "module/transfer/BackupRequest.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"

namespace {

uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
uint16_t Load16(const uint8_t *p) {
    uint16_t v;
    memcpy(&v, p, 2);
    return v;
}
void StoreBE32(uint8_t *p, uint32_t v) { CfgStoreBE32(p, v); }
void StoreBE16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
// Host 32-bit words -> big-endian words.
void WordsBE(uint8_t *out, const uint8_t *in, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) StoreBE32(out + 4 * i, Load32(in + 4 * i));
}
// A text of at most `limit` characters (the caller's field may lack its end).
void CopyText(uint8_t *out, const uint8_t *in, uint32_t limit) {
    uint32_t n = 0;
    while (n < limit && in[n] != 0) ++n;
    memcpy(out, in, n);
}
// A six-word date-time as big-endian seconds; an unset (all-zero) date-time
// stays 0 rather than becoming the seconds of a date before the epoch.
void DateTimeSeconds(uint8_t *out, const uint8_t *in) {
    uint32_t fields[6];
    memcpy(fields, in, sizeof(fields));
    static const uint32_t kUnset[6] = {};
    if (memcmp(fields, kUnset, sizeof(fields)) == 0) return;
    ConvertTimeSeconds(out, fields, 0, 1);
}

const BackupKindInfo kKinds[5] = {
    {0x1110E0, 3832, 1672},
    {0x1110E1, 120, 124},
    {0x1110E2, 8276, 7276},
    {0x30D2C, 364, 364},
    {0x116118, 196, 196},
};

void ByName(const uint8_t *r, uint8_t *w) {
    StoreBE32(w, Load32(r));
    for (uint32_t i = 0; i < 20; ++i) {
        const uint8_t *e = r + 4 + 188 * i;
        uint8_t *o = w + 4 + 80 * i;
        CopyText(o, e, 32);
        DateTimeSeconds(o + 32, e + 100);
        DateTimeSeconds(o + 36, e + 124);
        StoreBE32(o + 40, Load32(e + 148));
        CopyText(o + 44, e + 152, 32);
        o[76] = e[184];
    }
    memcpy(w + 1604, r + 3764, 32);
    w[1636] = r[3796];
    w[1637] = r[3797];
}

void ByTime(const uint8_t *r, uint8_t *w) {
    WordsBE(w, r, 13);
    memcpy(w + 52, r + 52, 32);
    w[84] = r[84];
    w[86] = r[85];
    w[87] = r[86];
}

// One record label, caller's 132 bytes (64-byte field, six-word date-time,
// 32-bit value, 40 bytes) -> the device's 112 bytes.
void RecordLabel(const uint8_t *r, uint8_t *w) {
    memcpy(w, r, 64);
    DateTimeSeconds(w + 64, r + 64);
    StoreBE32(w + 68, Load32(r + 88));
    memcpy(w + 72, r + 92, 40);
}

void Picture(const uint8_t *r, uint8_t *w) {
    StoreBE32(w, 7276);
    StoreBE32(w + 4, Load32(r + 4));
    for (uint32_t i = 0; i < 50; ++i) RecordLabel(r + 8 + 164 * i, w + 8 + 144 * i);
    memcpy(w + 7208, r + 8208, 32);
    w[7241] = r[8241];
}

void InquestResume(const uint8_t *r, uint8_t *w) {
    StoreBE32(w, Load32(r));
    for (uint32_t i = 0; i < 2; ++i) {
        const uint8_t *s = r + 4 + 80 * i;
        uint8_t *o = w + 4 + 80 * i;
        WordsBE(o, s, 12);
        o[48] = s[48];
        o[49] = s[49];
        StoreBE16(o + 50, Load16(s + 50));
        StoreBE32(o + 52, Load32(s + 52));
    }
}

void FileRecord(const uint8_t *r, uint8_t *w) {
    StoreBE32(w, 196);
    memcpy(w + 4, r + 4, 160);
    w[164] = r[164];
    w[165] = r[165];
}

}  // namespace

bool GetBackupKindInfo(int32_t kind, BackupKindInfo *info) {
    if (kind < BACKUP_BY_NAME || kind > BACKUP_FILE_RECORD) return false;
    *info = kKinds[kind - 1];
    return true;
}

uint32_t BuildBackupRequest(int32_t kind, const uint8_t *record, uint32_t recordLength, uint8_t *out) {
    BackupKindInfo info;
    if (!record || !out || !GetBackupKindInfo(kind, &info) || recordLength != info.recordLength) return 0;
    memset(out, 0, info.wireLength);
    switch (kind) {
        case BACKUP_BY_NAME: ByName(record, out); break;
        case BACKUP_BY_TIME: ByTime(record, out); break;
        case BACKUP_PICTURE: Picture(record, out); break;
        case BACKUP_INQUEST_RESUME: InquestResume(record, out); break;
        default: FileRecord(record, out); break;
    }
    return info.wireLength;
}
