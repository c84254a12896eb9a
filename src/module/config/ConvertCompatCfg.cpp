// Conversions between an older application record and its newer form, with
// which an old device's record answers a newer command (and back): record
// schedules, channel flags, addresses, value lists, flag entries, server
// lists, text entries, pictures, users, IP channels and frame formats.
//
// Direction 1 converts the older record into the newer one, 0 the other way.
// Both records are host-order application records: in a RecordKind here the
// "device" side is the older record and the "application" side the newer.
#include <string.h>

#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

uint32_t LoadHost32(const uint8_t *p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
void StoreHost32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }

// Both size words host order, both mismatches error 17; the newer record zero-filled first.
template <size_t N>
constexpr RecordKind Compat(const char *name, uint32_t olderSize, uint32_t newerSize, const Field (&fields)[N]) {
    return {name, olderSize, newerSize, SizeWord::U32Host, SizeWord::U32Host, BOTH, kErrParameter, true,
            kErrParameter, kErrParameter, fields, (uint32_t)N};
}

constexpr Field HookAt(const HookDesc &hook, uint32_t older, uint32_t newer, uint32_t n = 1, uint32_t olderStride = 0,
                       uint32_t newerStride = 0) {
    return {Op::Hook, older, newer, n, olderStride, newerStride, 0, BOTH, &hook};
}
// A byte written into the newer record only.
constexpr Field NewByte(uint32_t at, uint8_t value) { return Const8(0, at, value, TO_APP); }

// The low byte of a host u32 <-> one byte (a set widens the byte to the u32).
int32_t LowByte(uint8_t *older, uint8_t *newer, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet)
        newer[0] = (uint8_t)LoadHost32(older);
    else
        StoreHost32(older, newer[0]);
    return 0;
}
constexpr HookDesc kLowByte = {"low byte of a u32", 4, 1, LowByte};

// Bits 0-15 of a host u32 <-> 16 flag bytes.
int32_t HostBits16(uint8_t *older, uint8_t *newer, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet) {
        const uint32_t bits = LoadHost32(older);
        for (int k = 0; k < 16; ++k) newer[k] = (bits >> k) & 1;
    } else {
        uint32_t bits = 0;
        for (int k = 0; k < 16; ++k)
            if (newer[k]) bits |= 1u << k;
        StoreHost32(older, bits);
    }
    return 0;
}
constexpr HookDesc kHostBits16 = {"16 bits of a u32", 4, 16, HostBits16};

// ---- record schedules, channel flags, addresses, value lists, flag entries ----

constexpr Field kDaySegmentsFields[] = {Copy(0, 0, 32)};
constexpr RecordKind kDaySegments = Plain("four segments of a day", 32, 32, kDaySegmentsFields);
constexpr Field kRecordToV30Fields[] = {
    Copy(4, 4, 4),                          // record switch
    Copy(8, 8, 28),                         // seven all-day entries
    Sub(kDaySegments, 36, 36, 7, 32, 64),   // segments 0-3 of each day
    Copy(260, 484, 8),                      // values 1, 2
    NewByte(492, 0xFF), NewByte(493, 0xFF), NewByte(494, 0xFF), NewByte(495, 0xFF),  // value 3
    NewByte(497, 1),                        // byte 2
};

constexpr Field kCmd110ToV30Fields[] = {Copy(4, 4, 12), Copy(16, 16, 16), Copy(144, 272, 16), Copy(272, 528, 16)};

constexpr Field kCmd112ToV30Fields[] = {
    Copy(4, 4, 12),      // value 1, bytes 1-4, value 2 into entry 0
    Copy(16, 100, 16),   // IPv4 text 1 into address pair 1
    Copy(32, 244, 16),   // IPv4 text 2 into address pair 2
    Copy(48, 388, 16),
    Copy(64, 404, 32), Copy(96, 436, 16), Copy(112, 452, 4), Copy(116, 456, 4), Copy(120, 460, 32),
};

constexpr Field kCmd140ToV30Fields[] = {Copy(4, 4, 8), Copy(12, 12, 16), Copy(28, 76, 64)};

constexpr Field kEntry8Fields[] = {Copy(0, 0, 8)};
constexpr RecordKind kEntry8 = Plain("value and four bytes", 8, 8, kEntry8Fields);
constexpr Field kCmd126ToV30Fields[] = {Sub(kEntry8, 4, 4, 16, 8, 100)};

// ---- server lists ----

constexpr Field kServerToV30Fields[] = {Copy(0, 4, 16), Copy(16, 148, 128)};
constexpr RecordKind kServerToV30 = Plain("server entry, old to V30", 144, 344, kServerToV30Fields);
constexpr Field kCmd230ToV30Fields[] = {Sub(kServerToV30, 4, 4, 8)};

// ---- pictures ----

// The older record's four display bytes fill the first 32 bytes of the V30
// display block eight times over, followed by 0, 0, 24, 0; back, the first
// four return.
int32_t DisplayBytes(uint8_t *older, uint8_t *newer, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet) {
        for (int i = 0; i < 8; ++i) memcpy(newer + 4 * i, older, 4);
        const uint8_t tail[4] = {0, 0, 24, 0};
        memcpy(newer + 32, tail, 4);
    } else {
        memcpy(older, newer, 4);
    }
    return 0;
}
constexpr HookDesc kDisplayBytes = {"display bytes", 4, 36, DisplayBytes};

constexpr Field kDay4Fields[] = {Copy(0, 0, 16)};
constexpr RecordKind kDay4 = Plain("four segments of a schedule day", 16, 16, kDay4Fields);
constexpr Field kGridRowFields[] = {Copy(0, 0, 22)};
constexpr RecordKind kGridRow = Plain("22 grid cells", 22, 22, kGridRowFields);

#define PIC_TO_V30_COMMON                                                                                     \
    Copy(4, 4, 32), Copy(36, 36, 4), HookAt(kDisplayBytes, 40, 40), Copy(44, 104, 4), Copy(48, 108, 4),      \
        Copy(52, 112, 1), Copy(56, 116, 4), Copy(60, 120, 4), Sub(kDay4, 64, 216, 7, 16, 32),                 \
        Sub(kGridRow, 176, 768, 18, 22, 96), Copy(572, 6912, 3), Copy(576, 6916, 4), Copy(580, 6920, 4),      \
        Sub(kDay4, 584, 7016, 7, 16, 32), Copy(696, 7240, 16), Copy(712, 7304, 4), Copy(716, 7308, 8),        \
        Copy(724, 7316, 4), Copy(728, 7320, 4), Sub(kDay4, 732, 7416, 7, 16, 32), Copy(844, 7640, 4)

constexpr Field kPicExToV30Fields[] = {
    PIC_TO_V30_COMMON,
    Copy(848, 7644, 32),   // four masking rectangles
    Copy(880, 7676, 8),    // value 3, second position
    Copy(888, 7684, 4),    // display bytes 2
};
constexpr Field kPicToV30Fields[] = {
    PIC_TO_V30_COMMON,
    Copy(848, 7644, 8),    // one masking rectangle
    Copy(856, 7676, 8),    // value 3, second position
    Copy(864, 7684, 3),    // display bytes 2 (the fourth stays 0)
};
#undef PIC_TO_V30_COMMON

// ---- users ----

constexpr Field kUserToV30Fields[] = {
    Copy(0, 0, 48),                      // name and password
    HookAt(kLowByte, 48, 48, 32, 4, 1),  // local rights
    HookAt(kLowByte, 176, 80, 32, 4, 1), // remote rights
    Copy(304, 624, 16),                  // IPv4 text
    Copy(320, 768, 4), Copy(324, 772, 2),
    NewByte(774, 0xFF),
};
constexpr RecordKind kUserToV30Entry = Plain("user entry, old to V30", 328, 792, kUserToV30Fields);
constexpr Field kUserExToV30Fields[] = {
    Copy(0, 0, 48),
    HookAt(kLowByte, 48, 48, 32, 4, 1),
    HookAt(kLowByte, 180, 80, 32, 4, 1),
    HookAt(kHostBits16, 176, 176),       // channel bits 1 -> channel group 2
    HookAt(kHostBits16, 308, 112),       // channel bits 2 -> group 1
    HookAt(kHostBits16, 312, 240),       // channel bits 3 -> group 3
    Copy(316, 624, 16),
    Copy(332, 768, 4), Copy(336, 772, 2),
    NewByte(774, 0xFF),
};
constexpr RecordKind kUserExToV30Entry = Plain("user entry, extended to V30", 340, 792, kUserExToV30Fields);
constexpr Field kUserCfgToV30Fields[] = {Sub(kUserToV30Entry, 4, 4, 16)};
constexpr Field kUserCfgExToV30Fields[] = {Sub(kUserExToV30Entry, 4, 4, 16)};

// Users 0 and 1 of an old device hold every right on the first 16 channels
// of the groups the older record has no bits for (groups from `firstGroup`).
void FullChannelRights(uint8_t *v30, uint32_t firstGroup) {
    for (uint32_t user = 0; user < 2; ++user)
        for (uint32_t group = firstGroup; group < 8; ++group) memset(v30 + 4 + 792 * user + 112 + 64 * group, 255, 16);
}

// ---- IP channels ----

// Writes only the fields it carries: no zero fill, no size checks.
template <size_t N>
constexpr RecordKind Carry(const char *name, uint32_t olderSize, uint32_t newerSize, const Field (&fields)[N]) {
    return {name, olderSize, newerSize, SizeWord::None, SizeWord::None, BOTH, kErrParameter, false,
            kErrParameter, kErrParameter, fields, (uint32_t)N};
}

int32_t IpcSizes(uint8_t *older, uint8_t *newer, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet)
        StoreHost32(newer, 10660);
    else
        StoreHost32(older, 8612);
    return 0;
}
constexpr HookDesc kIpcSizes = {"IP channel record sizes", 4, 4, IpcSizes};

constexpr Field kIpcCfgToExFields[] = {
    HookAt(kIpcSizes, 0, 0),
    Copy(7428, 9476, 32),    // channel enable flags
    Copy(7460, 9508, 1152),  // IP-channel entries
    Sub(kIpcDevInfoToExKind, 4, 4, 32),
};

// ---- frame formats ----

constexpr Field kClientCompatFields[] = {
    Copy(4, 4, 16),      // IPv4 text
    Copy(20, 148, 52),
    Copy(72, 200, 120),
    NewByte(320, 0xFF), NewByte(321, 0xFF), NewByte(322, 0xFF), NewByte(323, 0xFF),
};

}  // namespace

constexpr Field kIpcDevInfoToExFields[] = {
    HookAt(kLowByte, 0, 0),  // byte 0, widened back to the u32
    Copy(4, 4, 32), Copy(36, 36, 16),
    Copy(52, 116, 144),      // address texts
    Copy(196, 260, 2),
};
constexpr RecordKind kIpcDevInfoToExKind = Carry("ConvertIpcDevInfoToEx", 232, 296, kIpcDevInfoToExFields);

constexpr RecordKind kRecordCfgToV30Kind = Compat("ConvertRecordCfgToV30", 268, 508, kRecordToV30Fields);
constexpr RecordKind kBaseCfgCmd110ToV30Kind = Compat("ConvertBaseCfgCmd110ToV30", 400, 784, kCmd110ToV30Fields);
constexpr RecordKind kBaseCfgCmd112ToV30Kind = Compat("ConvertBaseCfgCmd112ToV30", 152, 492, kCmd112ToV30Fields);
constexpr RecordKind kBaseCfgCmd140ToV30Kind = Compat("ConvertBaseCfgCmd140ToV30", 92, 356, kCmd140ToV30Fields);
constexpr RecordKind kBaseCfgCmd126ToV30Kind = Compat("ConvertBaseCfgCmd126ToV30", 132, 3204, kCmd126ToV30Fields);
constexpr RecordKind kBaseCfgCmd230ToV30Kind = Compat("ConvertBaseCfgCmd230ToV30", 1156, 5508, kCmd230ToV30Fields);
constexpr RecordKind kPicCfgExToV30Kind = Compat("ConvertPicCfgExToV30", 892, 7752, kPicExToV30Fields);
constexpr RecordKind kPicCfgToV30Kind = Compat("ConvertPicCfgToV30", 868, 7752, kPicToV30Fields);
constexpr RecordKind kUserCfgToV30Kind = Compat("ConvertUserCfgToV30", 5252, 25348, kUserCfgToV30Fields);
constexpr RecordKind kUserCfgExToV30Kind = Compat("ConvertUserCfgExToV30", 5444, 25348, kUserCfgExToV30Fields);
constexpr RecordKind kIpcCfgToExKind = Carry("ConvertIpcCfgToEx", 8612, 10660, kIpcCfgToExFields);
constexpr RecordKind kClientFrameFormatCompatKind = {
    "ConvertClientFrameFormatCompat", 192, 348, SizeWord::U32Host, SizeWord::U32Host, BOTH, kErrParameter, true,
    kErrDeviceSize, kErrParameter, kClientCompatFields,
    (uint32_t)(sizeof(kClientCompatFields) / sizeof(kClientCompatFields[0]))};

int32_t ConvertUserCfgToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction) {
    const int32_t r = ConvertRecord(kUserCfgToV30Kind, older, olderLen, v30, v30Len, direction);
    if (r == 0 && direction == kDirGet) FullChannelRights(v30, 0);
    return r;
}

int32_t ConvertUserCfgExToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction) {
    const int32_t r = ConvertRecord(kUserCfgExToV30Kind, older, olderLen, v30, v30Len, direction);
    if (r == 0 && direction == kDirGet) FullChannelRights(v30, 3);
    return r;
}

int32_t ConvertBaseCfgCmd230ToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction) {
    if (direction == kDirSet && v30 && v30Len >= kBaseCfgCmd230ToV30Kind.appSize) {
        // An old device keeps only servers of entry type 0: a list naming
        // another type is refused before anything is written.
        for (uint32_t k = 0; k < 8; ++k)
            if (v30[4 + 344 * k] != 0) return kErrParameter;
    }
    return ConvertRecord(kBaseCfgCmd230ToV30Kind, older, olderLen, v30, v30Len, direction);
}

int32_t ConvertBaseCfgCmd274ToV30(uint8_t *single, size_t singleLen, uint8_t *set, size_t setLen, int32_t direction) {
    if (!single || !set || singleLen < 196 || setLen < 1900) return kErrParameter;
    // The entry index names one of the ten entries of the set.
    const uint8_t index = direction == kDirGet ? single[0] : set[1];
    if (index >= 10) return kErrParameter;
    uint8_t *entry = set + 4 + 188 * index;
    struct Part {
        uint32_t single, entry, size;
    };
    const Part parts[] = {{2, 176, 2}, {4, 0, 32}, {36, 32, 16}, {52, 48, 64}, {116, 112, 64}};
    if (direction == kDirGet) {
        memset(set, 0, 1900);
        set[0] = single[1];
        set[1] = index;
        for (const Part &p : parts) memcpy(entry + p.entry, single + p.single, p.size);
    } else {
        memset(single, 0, 196);
        single[0] = index;
        single[1] = set[0];
        for (const Part &p : parts) memcpy(single + p.single, entry + p.entry, p.size);
    }
    return 0;
}

int32_t ConvertBaseCfgCmd1112To1114(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen,
                                    int32_t direction) {
    if (!older || !newer || olderLen < 244 || newerLen < 320) return kErrParameter;
    if (direction == kDirGet) {
        if (LoadHost32(older) != 244) return kErrParameter;
        memset(newer, 0, 320);
        StoreHost32(newer, 320);
        uint16_t mode;
        memcpy(&mode, older + 8, 2);
        // The enable byte and the mode choose one of the three flag bytes.
        if (older[4] != 0 && mode >= 1 && mode <= 3) newer[4 + mode - 1] = 1;
    } else {
        if (LoadHost32(newer) != 320) return kErrParameter;
        memset(older, 0, 244);
        StoreHost32(older, 244);
        older[4] = (newer[4] == 1 || newer[5] == 1 || newer[6] == 1) ? 1 : 0;
        const uint16_t mode = newer[5] == 1 ? 2 : newer[4] == 1 ? 1 : newer[6] == 1 ? 3 : 2;
        memcpy(older + 8, &mode, 2);
    }
    // The two u16 and the three texts (each at most its length, zero-filled).
    uint8_t *from = direction == kDirGet ? older : newer;
    uint8_t *to = direction == kDirGet ? newer : older;
    memcpy(to + 10, from + 10, 2);
    memcpy(to + 140, from + 140, 2);
    const struct {
        uint32_t at, size;
    } texts[] = {{12, 32}, {44, 32}, {76, 64}};
    for (const auto &t : texts) {
        const size_t n = strnlen(reinterpret_cast<const char *>(from + t.at), t.size);
        memcpy(to + t.at, from + t.at, n);
        memset(to + t.at + n, 0, t.size - n);
    }
    return 0;
}

}  // namespace cfg

namespace cfg {

namespace {

// Offsets in the ATM frame format V30 record.
constexpr uint32_t kAtmOption = 232;     // option block O
constexpr uint32_t kAtmFrame = 264;      // first frame block F
constexpr uint32_t kAtmMatch = 264 + 32; // its match block M
constexpr uint32_t kAtmItems = 384;      // twelve item blocks I of 84 bytes
constexpr uint32_t kOlderSize = 192, kAtmSize = 2084;

void CopyU32(uint8_t *to, const uint8_t *from) { memcpy(to, from, 4); }

}  // namespace

int32_t ConvertAtmFrameFormatCompat(uint8_t *older, size_t olderLen, uint8_t *atm, size_t atmLen,
                                    int32_t direction) {
    if (!older || !atm || olderLen < kOlderSize || atmLen < kAtmSize) return kErrParameter;
    if (direction == kDirGet) {
        memset(atm, 0, kAtmSize);
        StoreHost32(atm, kAtmSize);
        atm[4] = 1;
        memcpy(atm + 40, older + 4, 16);  // IPv4 text
        atm[5] = older[24];
        CopyU32(atm + 188, older + 20);
        atm[kAtmOption] = 1;
        atm[kAtmOption + 2] = older[28];
        for (uint32_t i = 0; i < 3; ++i) CopyU32(atm + kAtmOption + 4 + 4 * i, older + 36 + 4 * i);
        atm[kAtmFrame] = 1;
        CopyU32(atm + kAtmFrame + 4, older + 56);
        CopyU32(atm + kAtmMatch + 4, older + 60);
        CopyU32(atm + kAtmMatch + 32, older + 48);
        CopyU32(atm + kAtmMatch + 36, older + 52);
        atm[kAtmMatch] = LoadHost32(older + 52) != 0 ? 2 : 1;
        for (uint32_t i = 0; i < 12; ++i) {
            atm[kAtmItems + 84 * i] = 1;
            CopyU32(atm + kAtmItems + 84 * i + 4, older + 64);
        }
        for (uint32_t k = 0; k < 5; ++k) memcpy(atm + 856 + 84 * k, older + 72 + 12 * k, 12);
        for (uint32_t at : {192u, 1424u, 1544u, 1700u}) atm[at] = 0xFF;
        return 0;
    }
    // Back: the fields are written over the older record as it is.
    StoreHost32(older, kOlderSize);
    memcpy(older + 4, atm + 40, 16);
    older[24] = atm[5];
    if (LoadHost32(atm + 188) != 1025) CopyU32(older + 20, atm + 188);
    older[28] = atm[kAtmOption + 2];
    for (uint32_t i = 0; i < 3; ++i) CopyU32(older + 36 + 4 * i, atm + kAtmOption + 4 + 4 * i);
    // The lengths of the texts at 36 and 72, read within the older record.
    StoreHost32(older + 32, (uint32_t)strnlen(reinterpret_cast<const char *>(older + 36), kOlderSize - 36));
    CopyU32(older + 56, atm + kAtmFrame + 4);
    CopyU32(older + 52, atm + kAtmMatch + 36);
    CopyU32(older + 48, atm + kAtmMatch + 32);
    CopyU32(older + 60, atm + kAtmMatch + 4);
    CopyU32(older + 64, atm + kAtmItems + 4);
    for (uint32_t k = 0; k < 5; ++k) memcpy(older + 72 + 12 * k, atm + 856 + 84 * k, 12);
    StoreHost32(older + 68, (uint32_t)strnlen(reinterpret_cast<const char *>(older + 72), kOlderSize - 72));
    return 0;
}

}  // namespace cfg
