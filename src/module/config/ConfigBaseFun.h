// Field conversions shared by the record converters: IPv4 and IPv6 texts,
// address pairs, thousandths, points and rectangles, device times, index-and-
// name list items and the built-in ability lists.
//
// Direction 1 converts the device form into the application form (get), 0
// the other way (set). Device pointers are byte pointers into wire records
// (no alignment is assumed); the helpers do not check their pointers, the
// callers pass fields of records they own.
#ifndef CONFIG_BASE_FUN_H
#define CONFIG_BASE_FUN_H

#include <stdint.h>

#include "PlatformTypes.h"

constexpr uint32_t kIpv4TextLen = 16;
constexpr uint32_t kIpv6TextLen = 128;
constexpr uint32_t kAddrPairWireLen = 20;
constexpr uint32_t kAddrPairApiLen = 144;

// Byte orders of a device IPv4 word.
constexpr int32_t kIpv4NetworkOrder = 0;   // first octet first on the wire
constexpr int32_t kIpv4ReversedOrder = 1;  // fourth octet first on the wire

// Sets the calling thread's last error (the library's error store; a test
// build of the converters alone may provide its own).
void SetConfigLastError(int32_t code);

void ConvertIPv4Text(void *wire, char *text, int32_t direction, int32_t byteOrder);
void ConvertIPv6Text(void *wire, char *text, int32_t direction);
void ConvertIpAddress(void *wirePair, void *apiPair, int32_t direction, int32_t byteOrder);

// round(1000 x) at the fourth decimal, stored big-endian (see the .cpp);
// the 16- and 32-bit forms are also known as ConvertFloatToMilli16 and ConvertFloatToMilli32.
void FloatToMilliU16(void *wire, float x);
void FloatToMilliU32(void *wire, float x);
void FloatToMilliI32(void *wire, float x);
// Device thousandths to float (u16 and u32 unsigned, i32 signed).
float MilliToFloat(uint32_t value);
float MilliI32ToFloat(int32_t value);

void ConvertPointF(void *wire, float *api, int32_t direction);
// TRUE, or FALSE with last error 17 when a set's width or height is outside 0..65.535.
BOOL ConvertRectF(void *wire, float *api, int32_t direction);
// The range check of ConvertRectF alone: true when width and height fit.
bool RectFSizeInRange(const float *api);
int32_t ConvertRectU16(void *wire, void *api, int32_t direction);

// Device seconds since 1970 (big-endian u32) <-> year, month, day, hour,
// minute, second. A set reads the fields as local standard time; a get breaks
// the seconds down in UTC (utc != 0) or local time. -1 for a null pointer or
// a device time of 0 (the API record is then untouched).
int32_t ConvertTimeSeconds(void *wire, uint32_t *api, int32_t direction, int32_t utc);

// One list item: device {u32 index, char[32], u32 value} (40 bytes), API
// {u32 index, char[32], u32 value, 12 bytes left as they are} (52 bytes).
int32_t ConvertIndexNameItem(void *wire, void *api, int32_t direction);

// CompressAbilityList: the ability list record of the compression-ability types (160232 bytes).
constexpr uint32_t kAbilityListRecordSize = 160232;
constexpr uint32_t kAbilityListSize = 13352;
constexpr uint32_t kAbilityListItemSize = 52;
// Fill a record the caller has zeroed; 0.
int32_t BuildAbilityType0400Default(void *record);
int32_t BuildAbilityType0402Default(void *record);
// One list (13352 bytes): items and item count; 0.
int32_t BuildStreamTypeNameList(void *list);
int32_t BuildResolutionNameList(void *list);
int32_t BuildFrameRateNameList(void *list);
int32_t BuildBitrateTypeNameList(void *list);
int32_t BuildBitrateNameList(void *list);
int32_t BuildResolutionNameListEx(void *list);

// Big-endian access to unaligned device bytes.
inline uint16_t CfgLoadBE16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }
inline uint32_t CfgLoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline void CfgStoreBE16(uint8_t *p, uint16_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void CfgStoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

#endif  // CONFIG_BASE_FUN_H
