/*
 * Converts single fields and small groups of them between big-endian device bytes and the texts,
 * floats and host-order integers of the application, and fills fixed lists of index and name
 * pairs. The pair, point and rectangle converters add only offsets and loops around the
 * single-field ones, so a change to rounding or to address parsing reaches them too. The list
 * builders share one template that copies a constant table into a caller's list; the two record
 * builders run them over consecutive lists and then write the record head. Nothing is remembered
 * between calls, and results go to the caller's buffers, apart from the last error set by a
 * refused rectangle.
 */
#include "module/config/ConfigBaseFun.h"

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "QprSocket.h"

// ---- IPv4 and IPv6 texts -------------------------------------------------------------------------------

void ConvertIPv4Text(void *wire, char *text, int32_t direction, int32_t byteOrder) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    if (direction == 1) {
        uint8_t o[4];
        for (int i = 0; i < 4; ++i) o[i] = byteOrder == kIpv4ReversedOrder ? w[3 - i] : w[i];
        memset(text, 0, kIpv4TextLen);
        snprintf(text, kIpv4TextLen, "%u.%u.%u.%u", o[0], o[1], o[2], o[3]);
        return;
    }
    // The field need not be terminated: read it through a terminated copy.
    char copy[kIpv4TextLen + 1];
    memcpy(copy, text, kIpv4TextLen);
    copy[kIpv4TextLen] = 0;
    int n[4] = {0, 0, 0, 0};
    uint8_t o[4] = {0, 0, 0, 0};
    if (sscanf(copy, "%d.%d.%d.%d", &n[0], &n[1], &n[2], &n[3]) == 4 && (unsigned)n[0] < 256 &&
        (unsigned)n[1] < 256 && (unsigned)n[2] < 256 && (unsigned)n[3] < 256) {
        for (int i = 0; i < 4; ++i) o[i] = (uint8_t)n[i];
    }
    // The index is mirrored just as in the other direction, so an address written and read back
    // with the same byte order is unchanged.
    for (int i = 0; i < 4; ++i) w[i] = byteOrder == kIpv4ReversedOrder ? o[3 - i] : o[i];
}

// The two directions fail differently. A get that cannot form the address or its text returns
// early and leaves the caller's text as it was, while a set with a text that does not parse writes
// sixteen zero bytes.
void ConvertIPv6Text(void *wire, char *text, int32_t direction) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    QPR_ADDR_T addr;
    memset(&addr, 0, sizeof(addr));
    if (direction == 1) {
        char buffer[kIpv6TextLen];
        if (QPR_MakeAddr6ByBytes(w, 0, &addr) != 0) return;
        if (!QPR_GetAddrStringEx(&addr, buffer, sizeof(buffer))) return;
        const size_t n = strnlen(buffer, sizeof(buffer));
        memcpy(text, buffer, n);
        // The rest of the field is zeroed, which also supplies the terminator; a text that filled
        // all 128 bytes would have none, which is why the other direction reads through a longer
        // copy.
        if (n < kIpv6TextLen) memset(text + n, 0, kIpv6TextLen - n);
        return;
    }
    char copy[kIpv6TextLen + 1];
    memcpy(copy, text, kIpv6TextLen);
    copy[kIpv6TextLen] = 0;
    uint8_t bytes[16] = {0};
    if (QPR_MakeAddrByString(QPR_AF_INET6, copy, 0, &addr) == 0) QPR_GetAddr6Bytes(&addr, bytes);
    memcpy(w, bytes, 16);
}

// The wire pair is 4 bytes of IPv4 followed by 16 of IPv6; the application pair is a 16-byte text
// followed by a 128-byte one. The byte order applies to the IPv4 part alone.
void ConvertIpAddress(void *wirePair, void *apiPair, int32_t direction, int32_t byteOrder) {
    uint8_t *w = static_cast<uint8_t *>(wirePair);
    char *a = static_cast<char *>(apiPair);
    ConvertIPv6Text(w + 4, a + kIpv4TextLen, direction);
    ConvertIPv4Text(w, a, direction, byteOrder);
}

// ---- thousandths ---------------------------------------------------------------------------------------

namespace {

// Integer part (toward zero) of x * factor, formed at extended precision;
// values beyond the 64-bit range saturate.
int64_t TruncatedProduct(float x, float factor) {
    const long double p = (long double)x * (long double)factor;
    if (isnan(p)) return 0;
    // Converting an out-of-range floating value to an integer is undefined, so the limits are
    // tested before the cast. They lie slightly inside the 64-bit range, and infinities end here
    // as well.
    if (p >= 9.2e18L) return INT64_MAX;
    if (p <= -9.2e18L) return INT64_MIN;
    return (int64_t)p;
}

}  // namespace

// Rounds by looking at the fourth decimal only: for 0.0625 the first product gives 62, the second
// 625, and the digit 625 - 620 = 5 raises the result to 63.
void FloatToMilliU16(void *wire, float x) {
    const int64_t a = TruncatedProduct(x, 1000.0f);
    // Multiplying as unsigned lets a saturated value wrap instead of overflowing a signed integer,
    // which would be undefined.
    const int64_t d = TruncatedProduct(x, 10000.0f) - 10 * (uint64_t)a;
    const uint64_t v = (uint64_t)a + (d >= 5 ? 1 : 0);
    // Only the low 16 bits are stored, so keeping x within the range of the field is up to the
    // caller; 65.5625 would become 65563 and be stored as 27.
    CfgStoreBE16(static_cast<uint8_t *>(wire), (uint16_t)v);
}

void FloatToMilliU32(void *wire, float x) {
    const int64_t a = TruncatedProduct(x, 1000.0f);
    const uint32_t d = (uint32_t)(TruncatedProduct(x, 10000.0f) - 10 * (uint64_t)a);
    const uint64_t v = (uint64_t)a + (d >= 5 ? 1 : 0);
    CfgStoreBE32(static_cast<uint8_t *>(wire), (uint32_t)v);
}

void FloatToMilliI32(void *wire, float x) {
    const int64_t a = TruncatedProduct(x, 1000.0f);
    const int64_t d = (int64_t)((uint64_t)TruncatedProduct(x, 10000.0f) - 10 * (uint64_t)a);
    uint64_t v = (uint64_t)a;
    // Rounds away from zero on both sides: -0.0625 gives -62 and a digit of -5, so -63 is stored
    // in two's complement.
    if (d >= 5)
        v += 1;
    else if (-d >= 5)
        v -= 1;
    CfgStoreBE32(static_cast<uint8_t *>(wire), (uint32_t)v);
}

// The factor is the float nearest to 0.001, widened to double. A double constant in its place
// could change the last bit of some results, so this form and the signed one below should keep the
// same factor.
float MilliToFloat(uint32_t value) { return (float)((double)value * (double)0.001f); }
float MilliI32ToFloat(int32_t value) { return (float)((double)value * (double)0.001f); }

void ConvertPointF(void *wire, float *api, int32_t direction) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    for (int i = 0; i < 2; ++i) {
        if (direction == 1)
            api[i] = MilliToFloat(CfgLoadBE16(w + 2 * i));
        else
            FloatToMilliU16(w + 2 * i, api[i]);
    }
}

// Looks at elements 2 and 3, the width and height; the position in elements 0 and 1 is not tested.
// The condition is written as a negation so that a NaN, for which both comparisons are false, is
// refused too.
bool RectFSizeInRange(const float *api) {
    for (int i = 2; i < 4; ++i) {
        const double v = api[i];
        if (!(v >= 0.0 && v <= 65.535)) return false;
    }
    return true;
}

BOOL ConvertRectF(void *wire, float *api, int32_t direction) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    // The check runs before the loop, so a refused set leaves the wire record unchanged instead of
    // half written.
    if (direction != 1 && !RectFSizeInRange(api)) {
        SetConfigLastError(17);
        return FALSE;
    }
    for (int i = 0; i < 4; ++i) {
        if (direction == 1)
            api[i] = MilliToFloat(CfgLoadBE16(w + 2 * i));
        else
            FloatToMilliU16(w + 2 * i, api[i]);
    }
    return TRUE;
}

// The application side is copied through a local array because its pointer need not be aligned for
// 16-bit access.
int32_t ConvertRectU16(void *wire, void *api, int32_t direction) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    uint8_t *a = static_cast<uint8_t *>(api);
    uint16_t v[4];
    if (direction == 1) {
        for (int i = 0; i < 4; ++i) v[i] = CfgLoadBE16(w + 2 * i);
        memcpy(a, v, sizeof(v));
    } else {
        memcpy(v, a, sizeof(v));
        for (int i = 0; i < 4; ++i) CfgStoreBE16(w + 2 * i, v[i]);
    }
    return 0;
}

// ---- times and list items ------------------------------------------------------------------------------

int32_t ConvertTimeSeconds(void *wire, uint32_t *api, int32_t direction, int32_t utc) {
    if (!wire || !api) return -1;
    uint8_t *w = static_cast<uint8_t *>(wire);
    // Only 0 means set here and any other value is a get, whereas the converters above treat
    // anything but 1 as a set.
    if (direction == 0) {
        // The fields are read as signed values, as the calendar record holds
        // them. A year or month whose offset does not fit that record cannot
        // be converted: it gives the conversion's failure value, -1.
        const int64_t year = (int64_t)(int32_t)api[0] - 1900;
        const int64_t month = (int64_t)(int32_t)api[1] - 1;
        time_t seconds = -1;
        // The offsets were formed in 64 bits because subtracting from the smallest 32-bit value
        // would overflow. Subtraction can only leave the range at the low end, so no upper test is
        // needed.
        if (year >= INT32_MIN && month >= INT32_MIN) {
            struct tm t;
            memset(&t, 0, sizeof(t));
            t.tm_year = (int)year;
            t.tm_mon = (int)month;
            t.tm_mday = (int)api[2];
            t.tm_hour = (int)api[3];
            t.tm_min = (int)api[4];
            t.tm_sec = (int)api[5];
            t.tm_isdst = 0;
            // mktime normalises fields that are out of range: month 13 of 2024 is taken as January
            // 2025. The result depends on the local time zone of the process.
            seconds = mktime(&t);
        }
        // The low 32 bits are stored and the return value is 0 even when the conversion failed, in
        // which case the wire holds 0xFFFFFFFF.
        CfgStoreBE32(w, (uint32_t)seconds);
        return 0;
    }
    const uint32_t seconds = CfgLoadBE32(w);
    if (seconds == 0) return -1;
    const time_t s = (time_t)seconds;
    struct tm t;
    // The reentrant forms fill the local record, so threads do not share the C library's static
    // one. In UTC, 86400 seconds give 1970, 1, 2, 0, 0, 0.
    if (!(utc ? gmtime_r(&s, &t) : localtime_r(&s, &t))) return -1;
    api[0] = (uint32_t)(t.tm_year + 1900);
    api[1] = (uint32_t)(t.tm_mon + 1);
    api[2] = (uint32_t)t.tm_mday;
    api[3] = (uint32_t)t.tm_hour;
    api[4] = (uint32_t)t.tm_min;
    api[5] = (uint32_t)t.tm_sec;
    return 0;
}

// Both layouts use offsets 0, 4 and 36, so only the two integers change byte order. The 32 name
// bytes are copied as they are and no terminator is added.
int32_t ConvertIndexNameItem(void *wire, void *api, int32_t direction) {
    uint8_t *w = static_cast<uint8_t *>(wire);
    uint8_t *a = static_cast<uint8_t *>(api);
    uint32_t index = 0;
    uint32_t value = 0;
    if (direction == 1) {
        index = CfgLoadBE32(w);
        value = CfgLoadBE32(w + 36);
        memcpy(a, &index, 4);
        memcpy(a + 4, w + 4, 32);
        memcpy(a + 36, &value, 4);
    } else {
        memcpy(&index, a, 4);
        memcpy(&value, a + 36, 4);
        CfgStoreBE32(w, index);
        memcpy(w + 4, a + 4, 32);
        CfgStoreBE32(w + 36, value);
    }
    return 0;
}

// ---- built-in ability lists ----------------------------------------------------------------------------

namespace {

struct NameItem {
    uint32_t index;
    const char *name;
};

constexpr NameItem kStreamTypes[] = {{0, "Main Stream"}, {1, "Sub Stream"}, {2, "Event"}};
// The indexes have gaps (4 is followed by 6, and 13 by 16), so an index must be taken from the
// entry and not from its position.
constexpr NameItem kResolutions[] = {
    {0, "DCIF"},       {1, "CIF"},        {2, "QCIF"},       {3, "4CIF"},       {4, "2CIF"},      {6, "QVGA"},
    {13, "576*576"},   {16, "VGA"},       {17, "UXGA"},      {18, "SVGA"},      {19, "HD720p"},   {20, "XVGA"},
    {21, "HD900p"},    {22, "SXGAp"},     {23, "1536*1536"}, {24, "1920*1920"}, {27, "1920*1080"},
    {28, "2560*1920"}, {29, "1600*304"},  {30, "2048*1536"}, {31, "2448*2048"}, {32, "2448*1200"},
    {33, "2448*800"},  {34, "XGA"},       {35, "SXGA"},      {36, "WD1"},       {37, "1080i"},    {38, "WXGA"},
    {39, "HD_F"},      {40, "HD_H"},      {41, "HD_Q"},
};
// The index does not follow the rate: 13 stands for 20 and 14 for 15, so comparing indexes does
// not compare rates.
constexpr NameItem kFrameRates[] = {
    {0, "25/30"}, {1, "1/16"}, {2, "1/8"}, {3, "1/4"}, {4, "1/2"}, {5, "1"},   {6, "2"},   {7, "4"},  {8, "6"},
    {9, "8"},     {10, "10"},  {11, "12"}, {12, "16"}, {13, "20"}, {14, "15"}, {15, "18"}, {16, "22"},
};
constexpr NameItem kBitrateTypes[] = {{0, "VBR"}, {1, "CBR"}};
constexpr NameItem kBitrates[] = {
    {2, "32K"},     {3, "48K"},     {4, "64K"},     {5, "80K"},     {6, "96K"},      {7, "128K"},
    {8, "160K"},    {9, "192K"},    {10, "224K"},   {11, "256K"},   {12, "320K"},    {13, "384K"},
    {14, "448K"},   {15, "512K"},   {16, "640K"},   {17, "768K"},   {18, "896K"},    {19, "1024K"},
    {20, "1280K"},  {21, "1536K"},  {22, "1792K"},  {23, "2048K"},  {24, "3072K"},   {25, "4096K"},
    {26, "8192K"},  {27, "16384K"}, {0xFFFFFFFF, "SelfDef"},
};
// This numbering is separate from the one above: CIF is 0 here and 1 there, VGA 6 here and 16
// there. An index means nothing without knowing which list it came from.
constexpr NameItem kResolutionsEx[] = {
    {0, "CIF"},           {1, "QCIF"},          {2, "D1"},          {3, "UXGA(1600x1200)"},
    {4, "SVGA(800x600)"}, {5, "HD720p(1280x720)"}, {6, "VGA"},       {7, "XVGA"},
    {8, "HD900p"},        {9, "HD1080(1920*1080)"}, {10, "2560*1920"}, {11, "1600*304"},
    {12, "2048*1536"},    {13, "2448*2048"},    {14, "2448*1200"},  {15, "2448*800"},
    {16, "XGA(1024*768)"}, {17, "SXGA(1280*1024)"}, {18, "WD1"},    {19, "1080i"},
    {20, "576*576"},      {21, "1536*1536"},    {22, "1920*1920"},
};

// List layout: u32 type, 32 bytes, u32 item count, 256 items of 52 bytes.
constexpr uint32_t kListCountOffset = 36;
// 40 + 256 * 52 = 13352, the size of one list, so this offset, the item size and the list size
// have to change together.
constexpr uint32_t kListItemsOffset = 40;

// The item count comes from the table's length, so a new entry needs no other change. A table may
// hold up to 256 entries, with names of at most 31 characters. The list's type, its 32 bytes at
// offset 4 and the last 16 bytes of an item are not written, hence the need for a zeroed record.
template <size_t N>
int32_t FillList(void *list, const NameItem (&items)[N]) {
    uint8_t *l = static_cast<uint8_t *>(list);
    for (size_t i = 0; i < N; ++i) {
        uint8_t *item = l + kListItemsOffset + i * kAbilityListItemSize;
        memcpy(item, &items[i].index, 4);
        memset(item + 4, 0, 32);
        memcpy(item + 4, items[i].name, strlen(items[i].name) + 1);
    }
    const uint32_t count = (uint32_t)N;
    memcpy(l + kListCountOffset, &count, 4);
    return 0;
}

// Lists follow an 8-byte head, so list 1 starts at 13360. The record has room for twelve: 8 + 12 *
// 13352 = 160232.
uint8_t *ListAt(void *record, uint32_t i) { return static_cast<uint8_t *>(record) + 8 + i * kAbilityListSize; }

void SetListType(uint8_t *list, uint32_t type) { memcpy(list, &type, 4); }

void SetRecordHead(void *record, uint32_t lists) {
    uint8_t *r = static_cast<uint8_t *>(record);
    const uint32_t size = kAbilityListRecordSize;
    memcpy(r, &size, 4);
    memcpy(r + 4, &lists, 4);
}

}  // namespace

int32_t BuildStreamTypeNameList(void *list) { return FillList(list, kStreamTypes); }
int32_t BuildResolutionNameList(void *list) { return FillList(list, kResolutions); }
int32_t BuildFrameRateNameList(void *list) { return FillList(list, kFrameRates); }
int32_t BuildBitrateTypeNameList(void *list) { return FillList(list, kBitrateTypes); }
int32_t BuildBitrateNameList(void *list) { return FillList(list, kBitrates); }
int32_t BuildResolutionNameListEx(void *list) { return FillList(list, kResolutionsEx); }

int32_t BuildAbilityType0400Default(void *record) {
    // The position in this array is also the type number written into the list, so the order is
    // part of the result. Types 1, 2 and 3 get the same resolution table. The loop limit and the
    // count in the head must match the array's length.
    int32_t (*const builders[])(void *) = {BuildStreamTypeNameList, BuildResolutionNameList,
                                           BuildResolutionNameList, BuildResolutionNameList,
                                           BuildFrameRateNameList,  BuildBitrateTypeNameList,
                                           BuildBitrateNameList};
    for (uint32_t i = 0; i < 7; ++i) {
        uint8_t *list = ListAt(record, i);
        SetListType(list, i);
        builders[i](list);
    }
    SetRecordHead(record, 7);
    return 0;
}

int32_t BuildAbilityType0402Default(void *record) {
    uint8_t *list = ListAt(record, 0);
    // The single list sits at position 0 but carries type 1, the number of the first resolution
    // list in the other record.
    SetListType(list, 1);
    BuildResolutionNameListEx(list);
    SetRecordHead(record, 1);
    return 0;
}
