/*
 * Turns one received datagram into a route, a sender description and a payload view, and supplies
 * the record helpers that WalkAlarmDatagram uses afterwards. The type byte picks a row of kRoutes,
 * and that row decides which prefix is cut off and how the rest is walked. The payload pointer
 * refers into the received message, so that buffer must outlive the use of the DecodedDatagram.
 */
#include "module/monitor/AlarmDatagram.h"

#include <stdio.h>
#include <string.h>

namespace listensvc {

namespace {

using P = DatagramPrefix;
using K = DatagramKind;

constexpr uint32_t kTradeInfo = 0x1500;
constexpr uint32_t kFlagGroup = 0x2810;

// Datagram type, prefix, kind, alarm-channel type, command, record step.
constexpr DatagramRoute kRoutes[] = {
    {2, P::Short, K::HostAlarmInfo, 20, 0x1100, 24},
    {3, P::Long, K::HostAlarmInfo, 20, 0x1100, 24},
    {4, P::Long, K::Raw, 0, kTradeInfo, 0},
    {5, P::Short, K::Raw, 0, kTradeInfo, 0},
    {18, P::Long, K::Row, 104, 0x4000, 100},
    {20, P::Long, K::Raw, 0, kTradeInfo, 0},
    {24, P::Long, K::Row, 102, 0x1102, 0},
    {25, P::Long, K::Row, 103, 0x1103, 0},
    {26, P::Long, K::Row, 105, 0x4001, 0},
    {27, P::Long, K::Row, 106, 0x4002, 0},
    {28, P::None, K::Drop, 0, 0, 0},
    {30, P::Short, K::FlagGroup, 0, kFlagGroup, 88},
    {31, P::Short, K::Row, 108, 0x2820, 0},
    {32, P::Long, K::Row, 131, 0x1120, 80},
    {33, P::Long, K::Row, 132, 0x1121, 80},
    {34, P::Long, K::Row, 133, 0x1122, 80},
    {35, P::Long, K::Row, 134, 0x1123, 104},
    {36, P::Long, K::Row, 135, 0x1125, 0},
    {37, P::Long, K::Row, 136, 0x1126, 0},
    {38, P::Long, K::Row, 170, 0x3050, 0},
    {39, P::Long, K::Record, 0, 0x3051, 0},
    {40, P::Long, K::Record, 0, 0x4500, 0},
    {48, P::Long, K::Row, 124, 0x1107, 0},
    {49, P::Long, K::Row, 123, 0x1106, 0},
    {50, P::Long, K::Row, 120, 0x1110, 0},
    {51, P::Long, K::Row, 121, 0x1111, 0},
    {52, P::Long, K::Row, 125, 0x1112, 0},
    {53, P::Long, K::Row, 127, 0x2902, 0},
    {128, P::Long, K::Row, 110, 0x1104, 0},
    {129, P::Long, K::Row, 130, 0x1105, 132},
    {140, P::Short, K::Row, 140, 0x1202, 0},
    {141, P::Short, K::MobileData, 0, 0x2900, 0},
    {142, P::Short, K::HostMobile, 142, 0x1200, 0},
    {143, P::Short, K::Record, 0, 0x1201, 0},
    {144, P::Long, K::Row, 144, 0x4004, 0},
};

uint32_t LoadLE32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

}  // namespace

const DatagramRoute *FindDatagramRoute(uint8_t type) {
    for (const DatagramRoute &route : kRoutes)
        if (route.type == type) return &route;
    return nullptr;
}

// Bytes 4, 3, 2, 1 print in the order 1, 2, 3, 4. The longest text has 15 characters, which with
// its terminator fills the 16.
void FormatDatagramIpv4(const uint8_t bytes[4], char text[16]) {
    snprintf(text, 16, "%u.%u.%u.%u", bytes[3], bytes[2], bytes[1], bytes[0]);
}

DatagramResult DecodeAlarmDatagram(const uint8_t *message, size_t length, bool lengthBigEndian,
                                   DecodedDatagram *out) {
    // Cleared first, so after an early return `payload` is null rather than stale; BadLength and
    // UnknownType still leave the length and type filled in.
    memset(out, 0, sizeof(*out));
    if (!message || length < kDatagramHeadSize) return DatagramResult::TooShort;
    const uint32_t total = lengthBigEndian ? (uint32_t)message[0] << 24 | (uint32_t)message[1] << 16 |
                                                 (uint32_t)message[2] << 8 | message[3]
                                           : LoadLE32(message);
    out->length = total;
    out->type = message[6];
    // Both bounds come before the subtraction: a total of at least 7 keeps `left` from wrapping.
    // Received bytes beyond the total are ignored. Example: a total of 140 with a long prefix
    // leaves 140 - 7 - 125 = 8 payload bytes.
    if (total < kDatagramHeadSize || total > length) return DatagramResult::BadLength;
    const DatagramRoute *route = FindDatagramRoute(out->type);
    if (!route) return DatagramResult::UnknownType;
    out->route = route;
    const uint8_t *at = message + kDatagramHeadSize;
    size_t left = total - kDatagramHeadSize;
    DatagramSender &s = out->sender;
    if (route->prefix == P::Short) {
        if (left < kShortPrefixSize) return DatagramResult::PrefixTooShort;
        memcpy(s.address, at, 4);
        at += kShortPrefixSize;
        left -= kShortPrefixSize;
    } else if (route->prefix == P::Long) {
        if (left < kLongPrefixSize) return DatagramResult::PrefixTooShort;
        s.longForm = true;
        s.family = at[0];
        memcpy(&s.deviceValue, at + 1, 4);
        // All 32 bytes may be text, so the name need not be zero-terminated; readers must bound
        // it.
        memcpy(s.name, at + 5, sizeof(s.name));
        memcpy(s.serial, at + 37, sizeof(s.serial));
        memcpy(s.address, at + 85, sizeof(s.address));
        s.port = (uint16_t)(at[109] | at[110] << 8);
        memcpy(s.mac, at + 111, sizeof(s.mac));
        // The MAC ends at offset 117, so the last 8 prefix bytes are skipped unread.
        at += kLongPrefixSize;
        left -= kLongPrefixSize;
    }
    out->payload = at;
    out->payloadLength = left;
    return DatagramResult::Ok;
}

size_t MobileRecordLength(const uint8_t *payload, size_t length) {
    if (length < kMobileHeadSize) return 0;
    const size_t text = payload[kMobileHeadSize - 1];
    // The subtraction cannot wrap, as length is at least 32 here. A last head byte of 10 gives 42;
    // the largest result is 32 + 255 = 287.
    if (length - kMobileHeadSize < text) return 0;
    return kMobileHeadSize + text;
}

// Each word is loaded before it is stored, so host and wire may be the same buffer, as
// WalkAlarmDatagram uses it. Example: a fifth word of 6 becomes 3.
void AlarmInfoHostToWire(const uint8_t host[24], uint8_t wire[24]) {
    for (int i = 0; i < 6; ++i) {
        uint32_t word = LoadLE32(host + 4 * i);
        if (i == 4) word >>= 1;  // flag j of the second group is bit j + 1 in host order
        StoreBE32(wire + 4 * i, word);
    }
}

void ConvertFlagGroupRecord(const uint8_t wire[88], uint8_t api[88]) {
    memset(api, 0, 88);
    const uint32_t type = LoadLE32(wire);
    memcpy(api, &type, 4);
    memcpy(api + 4, wire + 4, 48);
    const uint32_t flags = type == 1 || type == 3 ? 8 : type == 2 ? 4 : 0;
    // Overwrites the first copied bytes with one byte per bit: type 2 with wire[4] = 5 gives 1, 0,
    // 1, 0. Types other than 1 to 3 keep the 48 bytes as copied.
    for (uint32_t i = 0; i < flags; ++i) api[4 + i] = (uint8_t)((wire[4] >> i) & 1);
}

}  // namespace listensvc
