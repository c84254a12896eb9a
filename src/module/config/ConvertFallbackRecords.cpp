/*
 * Moves settings between an older record and the newer one that stands in for it, mostly through
 * tables of byte ranges that ConvertRecord runs in either direction. The older record takes the
 * device side of a table and the newer one the application side, so kDirGet fills the newer record
 * and kDirSet the older. Where a table can't say everything, a function wraps it or copies by
 * hand: it checks size words, writes 0xFF bytes after the copy, or sorts entries by type.
 * ConvertCfgRecord1010ByDevice also exchanges a record with the device itself.
 */
#include "module/config/ConvertFallbackRecords.h"

#include <stdio.h>
#include <string.h>

#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertCfgRecords.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

// Uses memcpy rather than a cast because a byte pointer into a record promises no alignment.
uint32_t LoadHost32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void StoreHost32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// Both size words host order, both mismatches 17, the target zero-filled.
template <size_t N>
constexpr RecordKind Compat(const char *name, uint32_t olderSize, uint32_t newerSize, const Field (&fields)[N]) {
    return {name, olderSize, newerSize, SizeWord::U32Host, SizeWord::U32Host, BOTH, kErrParameter, true,
            kErrParameter, kErrParameter, fields, (uint32_t)N};
}
// Only the fields: no size words, no zero fill.
template <size_t N>
constexpr RecordKind Bare(const char *name, uint32_t olderSize, uint32_t newerSize, const Field (&fields)[N]) {
    // Whatever the target holds outside the fields survives. A second table can therefore write
    // into a record that an earlier one has filled, but the caller must prepare the target and
    // write its size word where one is needed.
    return {name, olderSize, newerSize, SizeWord::None, SizeWord::None, BOTH, kErrParameter, false,
            kErrParameter, kErrParameter, fields, (uint32_t)N};
}
// Acts toward the newer record only. The older record has no place for the byte, so the 0 given as
// its offset there is a filler.
constexpr Field NewByte(uint32_t at, uint8_t value) { return Const8(0, at, value, TO_APP); }

// 0xFF bytes a get writes into the newer record beside its copied fields.
struct FfRange {
    uint32_t at, n;
};
// Must run after ConvertRecord: a Compat kind zero-fills its target and would wipe these bytes. No
// record length is passed, so the ranges have to lie inside the record.
template <size_t N>
void FillFF(uint8_t *record, const FfRange (&ranges)[N]) {
    for (const FfRange &r : ranges) memset(record + r.at, 0xFF, r.n);
}

// ---- alarm inputs, schedules, entry lists ----

constexpr Field kDay16Fields[] = {Copy(0, 0, 16)};
constexpr RecordKind kDay16 = Plain("four schedule segments of a day", 16, 16, kDay16Fields);

// The seven days move from 16 to 32 bytes apart: day 2 goes from 48 + 2 * 16 = 80 to 140 + 2 * 32
// = 204. The second half of each newer day has no source and stays zero; toward the older record
// it is dropped.
constexpr Field kAlarmInToV30Fields[] = {
    Copy(4, 4, 32), Copy(36, 36, 3), Copy(40, 40, 4), Copy(44, 44, 4),
    Sub(kDay16, 48, 140, 7, 16, 32),
    Copy(160, 364, 16), Copy(176, 428, 16), Copy(192, 492, 16), Copy(208, 748, 16),
    Copy(224, 812, 16), Copy(240, 876, 16), Copy(256, 940, 16),
};
constexpr Field kCmd116ToV30Fields[] = {Copy(4, 4, 32), Copy(36, 36, 4), Sub(kDay16, 40, 40, 7, 16, 32)};
constexpr Field kCmd130ToV30Fields[] = {Copy(4, 4, 208)};

// ---- pictures and users ----

constexpr Field kPicToExFields[] = {Copy(4, 4, 852), Copy(856, 880, 4), Copy(860, 884, 2), Copy(862, 886, 2),
                                    Copy(864, 888, 3)};

// One user entry; the three channel words the older entry lacks read 0xFFFF.
constexpr Field kUserToExEntryFields[] = {
    Copy(0, 0, 48), Copy(48, 48, 128), Copy(176, 180, 128), Copy(304, 316, 20), Copy(324, 336, 2),
    NewByte(176, 0xFF), NewByte(177, 0xFF), NewByte(308, 0xFF), NewByte(309, 0xFF),
    NewByte(312, 0xFF), NewByte(313, 0xFF),
};
constexpr RecordKind kUserToExEntry = Plain("user entry, old to extended", 328, 340, kUserToExEntryFields);
// Sixteen entries behind the size word fill both records exactly: 4 + 16 * 328 = 5252 and 4 + 16 *
// 340 = 5444.
constexpr Field kUserToExFields[] = {Sub(kUserToExEntry, 4, 4, 16, 328, 340)};

// ---- ports, values, small records ----

constexpr Field kCmd250ToV30Fields[] = {
    Copy(4, 4, 144), Copy(148, 244, 32), Copy(180, 324, 32), Copy(212, 276, 48), Copy(260, 356, 48),
    Copy(308, 148, 32), Copy(341, 485, 1), Copy(342, 484, 1), Copy(343, 486, 1),
};
// Bytes 6 and 7 travel toward the newer record only, so a set leaves them zero in the older one.
constexpr Field kCmd120ToV30Fields[] = {Copy(4, 4, 2), Copy(6, 6, 2, TO_APP), Copy(8, 8, 16)};
constexpr Field kCmd122ToV30Fields[] = {Copy(4, 4, 20), Copy(24, 44, 4), Copy(28, 48, 4)};

// ---- compression ----

constexpr Field kCompressionToExFields[] = {Copy(4, 4, 12), Copy(16, 20, 12)};
constexpr RecordKind kCompressionToExKind = Compat("ConvertCompressionCfgToEx", 28, 36, kCompressionToExFields);
// The extended record has 16-byte entries at 4 and 20, the older one 12-byte entries at 4 and 16.
// The last four bytes of each extended entry, at 16 and 32, have no source.
constexpr FfRange kCompressionToExFF[] = {{16, 4}, {32, 4}};

constexpr Field kCompressionToStreamFields[] = {Copy(4, 4, 12), Copy(16, 88, 12)};
constexpr RecordKind kCompressionToStreamKind =
    Compat("ConvertCompressionCfgToStream", 28, 116, kCompressionToStreamFields);
// The stream record is four 28-byte entries at 4, 32, 60 and 88. The older record supplies 12
// bytes of the first and last, the event record 12 bytes of the one at 60. The six bytes behind
// each run get 0xFF and the rest of those entries stays zero; the entry at 32 has no source and is
// 0xFF throughout.
constexpr FfRange kCompressionToStreamFF[] = {{16, 6}, {100, 6}, {72, 6}, {32, 28}};

constexpr Field kCompressionExToStreamFields[] = {Copy(4, 4, 16), Copy(20, 88, 16)};
constexpr RecordKind kCompressionExToStreamKind =
    Compat("ConvertCompressionCfgExToStream", 36, 116, kCompressionExToStreamFields);
// An extended entry brings 16 bytes instead of 12, so the marked bytes start later and number two:
// 4 + 16 = 20 and 88 + 16 = 104.
constexpr FfRange kCompressionExToStreamFF[] = {{20, 2}, {104, 2}, {76, 2}, {32, 28}};

// The event record's three words: no size word checked, nothing else touched.
constexpr Field kEventToStreamFields[] = {Copy(4, 60, 12)};
constexpr RecordKind kEventToStreamKind = Bare("event compression in the stream record", 28, 116, kEventToStreamFields);

// ---- storage list ----

constexpr Field kNetToStorageFields[] = {Copy(158, 4, 16), Copy(174, 20, 128)};
// Bare matters on a set: the network record's content around these 144 bytes stays as the caller
// passed it.
constexpr RecordKind kNetToStorageKind = Bare("ConvertNetCfgToBaseCfgCmd230", 376, 1156, kNetToStorageFields);

// Old-form compression plus event record <-> stream record.
int32_t CompressionToStream(const RecordKind &kind, uint32_t olderSize, const FfRange (&ff)[4], uint8_t *older,
                            uint8_t *event, uint8_t *stream, int32_t direction) {
    if (!older || !event || !stream) return kErrParameter;
    if (direction == kDirSet) {
        // Both older records are written whole: the check comes first.
        if (LoadHost32(stream) != 116) return kErrParameter;
        // kEventToStreamKind neither clears its target nor writes a size word, so both happen
        // here, before its fields are copied in the last step.
        memset(event, 0, 28);
        StoreHost32(event, 28);
    }
    int32_t r = ConvertRecord(kind, older, olderSize, stream, 116, direction);
    if (r != 0) return r;
    // No range touches bytes 60 to 71, which the event record fills next.
    if (direction == kDirGet) FillFF(stream, ff);
    // Must come second on a get: the first conversion zero-fills the whole stream record and would
    // erase the event words.
    return ConvertRecord(kEventToStreamKind, event, 28, stream, 116, direction);
}

}  // namespace

// A constexpr object is normally local to its source file. The extern declarations in the included
// header are what make these kinds linkable from elsewhere.
constexpr RecordKind kAlarmInCfgToV30Kind = Compat("ConvertAlarmInCfgToV30", 272, 1020, kAlarmInToV30Fields);
constexpr RecordKind kBaseCfgCmd116ToV30Kind = Compat("ConvertBaseCfgCmd116ToV30", 152, 280, kCmd116ToV30Fields);
constexpr RecordKind kBaseCfgCmd130ToV30Kind = Compat("ConvertBaseCfgCmd130ToV30", 212, 420, kCmd130ToV30Fields);
constexpr RecordKind kPicCfgToExKind = Compat("ConvertPicCfgToEx", 868, 892, kPicToExFields);
constexpr RecordKind kUserCfgToExKind = Compat("ConvertUserCfgToEx", 5252, 5444, kUserToExFields);
// The newer record orders its blocks differently, so the copies can't be merged: older 308 goes to
// 148, and the neighbours 341 and 342 change places into 485 and 484.
constexpr RecordKind kBaseCfgCmd250ToV30Kind = Compat("ConvertBaseCfgCmd250ToV30", 344, 564, kCmd250ToV30Fields);
constexpr RecordKind kBaseCfgCmd120ToV30Kind = Compat("ConvertBaseCfgCmd120ToV30", 24, 288, kCmd120ToV30Fields);
constexpr RecordKind kBaseCfgCmd122ToV30Kind = Compat("ConvertBaseCfgCmd122ToV30", 36, 1372, kCmd122ToV30Fields);

// The type limit is tested before ConvertRecord, so a refused set leaves the older record
// untouched: type 14 at ex + 28 is enough to refuse it.
int32_t ConvertCompressionCfgToEx(uint8_t *older, uint8_t *ex, int32_t direction) {
    if (!older || !ex) return kErrParameter;
    // The older record knows stream types 0-13 only.
    if (direction == kDirSet && (LoadHost32(ex + 12) >= 14 || LoadHost32(ex + 28) >= 14)) return kErrParameter;
    const int32_t r = ConvertRecord(kCompressionToExKind, older, 28, ex, 36, direction);
    if (r == 0 && direction == kDirGet) FillFF(ex, kCompressionToExFF);
    return r;
}

int32_t ConvertCompressionCfgToStream(uint8_t *older, uint8_t *event, uint8_t *stream, int32_t direction) {
    return CompressionToStream(kCompressionToStreamKind, 28, kCompressionToStreamFF, older, event, stream, direction);
}

int32_t ConvertCompressionCfgExToStream(uint8_t *ex, uint8_t *event, uint8_t *stream, int32_t direction) {
    return CompressionToStream(kCompressionExToStreamKind, 36, kCompressionExToStreamFF, ex, event, stream,
                               direction);
}

int32_t ConvertNetCfgToBaseCfgCmd230(uint8_t *net, uint8_t *storage, int32_t direction) {
    if (!net || !storage) return kErrParameter;
    const int32_t r = ConvertRecord(kNetToStorageKind, net, 376, storage, 1156, direction);
    // The kind writes no size word, and the rest of the storage list outside the two copied fields
    // is the caller's to clear.
    if (r == 0 && direction == kDirGet) StoreHost32(storage, 1156);
    return r;
}

int32_t ConvertCfgRecord3216Compat(uint8_t *older, uint8_t *items, int32_t direction) {
    constexpr uint32_t kItem = 116, kEntryBytes = 19, kAt = 8;
    // Stream type k lives in the older record's entry at kEntry[k].
    constexpr uint32_t kEntry[3] = {4, 88, 60};
    if (!older || !items) return kErrParameter;
    if (direction == kDirGet) {
        if (LoadHost32(older) != kItem) return kErrDeviceSize;
        memset(items, 0, 3 * kItem);
        // On a get the position gives the type: item 1 starts at 116, says type 1 and takes its 19
        // bytes from older + 88.
        for (uint32_t k = 0; k < 3; ++k) {
            uint8_t *item = items + kItem * k;
            StoreHost32(item, kItem);
            StoreHost32(item + 4, k);
            memcpy(item + kAt, older + kEntry[k], kEntryBytes);
        }
        return 0;
    }
    // Only the first item's size word is tested.
    if (LoadHost32(items) != kItem) return kErrDeviceSize;
    memset(older, 0, kItem);
    StoreHost32(older, kItem);
    for (uint32_t k = 0; k < 3; ++k) {
        const uint8_t *item = items + kItem * k;
        const uint32_t type = LoadHost32(item + 4);
        // The item's type picks the entry, not its position, so items may come in any order. A
        // type of 3 or more is skipped, a repeated type overwrites the earlier one, and a type
        // that no item names stays zero.
        if (type < 3) memcpy(older + kEntry[type], item + kAt, kEntryBytes);
    }
    return 0;
}

int32_t ConvertCfgRecord1010Compat(uint8_t *older, uint8_t *entries, int32_t direction) {
    if (!older || !entries) return kErrParameter;
    struct Span {
        uint32_t older, entries, n;
    };
    // The address, ports and texts (one run of 112 bytes), the four values.
    constexpr Span kSpans[] = {{100, 380, 112}, {4, 492, 16}};
    // The spans touch in the set (380 + 112 = 492) but lie apart in the older record, hence two
    // copies. Bytes outside them are left alone.
    for (const Span &s : kSpans) {
        if (direction == kDirGet)
            memcpy(entries + s.entries, older + s.older, s.n);
        else
            memcpy(older + s.older, entries + s.entries, s.n);
    }
    // The mode byte is byte 0 of the set, read from the older record's byte
    // 212; byte 1 marks the set as answered by the older record (2). The mode
    // byte is a read-only field of this form: writing back leaves byte 212 as
    // the device holds it (the caller reads the older record first), and
    // byte 1 has no place in the older record.
    if (direction == kDirGet) {
        entries[0] = older[212];
        entries[1] = 2;
    }
    return 0;
}

int32_t ConvertCfgRecord1010ByDevice(uint8_t *work, uint8_t *entries, int32_t direction, int32_t userId) {
    constexpr uint32_t kCmdGet = 0x20100, kCmdSet = 0x20101, kSize = 264, kAddr = 60, kText = 116;
    if (!work || !entries) return kErrParameter;
    uint32_t got = 0;
    // A set reads too, so that the later write returns the device's current record with just the
    // four address bytes changed.
    if (SimpleCommandToDvr(userId, kCmdGet, nullptr, 0, 0, work, kSize, &got) != 0) return -1;
    if (got != kSize) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    if (direction == kDirGet) {
        const uint8_t *a = work + kAddr;
        // With no address on the device the entries stay as the caller passed them, and the result
        // is still 0.
        if ((a[0] | a[1] | a[2] | a[3]) == 0) return 0;
        entries[0] = 1;
        entries[1] = 0;
        char text[16];
        snprintf(text, sizeof text, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        memset(entries + kText, 0, 16);
        memcpy(entries + kText, text, strnlen(text, sizeof text));
        StoreHost32(entries + 180, 7070);
        return 0;
    }
    char text[17];
    // The field may fill all 16 bytes without a terminator, so it is parsed from a copy one byte
    // longer.
    memcpy(text, entries + kText, 16);
    text[16] = 0;
    int v[4] = {0, 0, 0, 0};
    uint8_t octets[4] = {0, 0, 0, 0};
    if (sscanf(text, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) == 4) {
        bool ok = true;
        for (int k = 0; k < 4; ++k) ok = ok && v[k] >= 0 && v[k] < 256;
        if (ok)
            for (int k = 0; k < 4; ++k) octets[k] = (uint8_t)v[k];
    }
    memcpy(work + kAddr, octets, 4);
    return SimpleCommandToDvr(userId, kCmdSet, work, kSize, 0) == 0 ? 0 : -1;
}

int32_t ConvertCfgRecord1100Compat(uint8_t *older, uint8_t *newer, int32_t direction) {
    constexpr uint32_t kOld = 132, kNew = 180, kTypeByte = 123, kWord = 138, kName = 140, kNameLen = 24;
    if (!older || !newer) return kErrParameter;
    if (direction == kDirSet) {
        if (LoadHost32(newer) != kNew) return kErrParameter;
        // The newer record begins with the older layout, so its first 132 bytes serve as they are,
        // except for the size word, which arrives as 180 and is replaced next.
        memcpy(older, newer, kOld);
        StoreHost32(older, kOld);
        return 0;
    }
    if (LoadHost32(older) != kOld) return kErrParameter;
    memset(newer, 0, kNew);
    memcpy(newer, older, kOld);
    // Has to follow the copy, which has just put 132 here.
    StoreHost32(newer, kNew);
    newer[134] = 0xFF;
    newer[135] = 0xFF;
    // Widened to 16 bits for the newer record's field at 138; byte 123 keeps its copied value as
    // well.
    const uint16_t type = older[kTypeByte];
    memcpy(newer + kWord, &type, 2);
    const char *name = ConfigDeviceTypeName(type);
    // A name of 24 characters or more fills the field without a terminator. With no name the field
    // stays zero.
    if (name) memcpy(newer + kName, name, strnlen(name, kNameLen));
    return 0;
}

}  // namespace cfg
