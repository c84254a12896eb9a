// One alarm datagram as a listen server hands it over: the header, the sender
// prefix of its type, and the record walks the delivery makes over what is
// left (fixed-size records, the variable records of the mobile type, the
// host-order rewrites).
//
// Input: byte 0 bit 0 chooses the length word's byte order (set: big-endian),
// the rest is the datagram as received.
#include "FuzzCheck.h"

#include <string.h>

#include "module/monitor/AlarmDatagram.h"

using namespace listensvc;

int AlarmDatagramFuzzOne(const uint8_t *input, size_t inputSize) {
    if (inputSize == 0) return 0;
    const bool bigEndian = input[0] & 1;
    const uint8_t *data = input + 1;
    const size_t size = inputSize - 1;
    DecodedDatagram d;
    const DatagramResult result = DecodeAlarmDatagram(data, size, bigEndian, &d);
    if (size < kDatagramHeadSize) {
        FUZZ_CHECK(result == DatagramResult::TooShort);
        return 0;
    }
    uint32_t word;
    memcpy(&word, data, 4);  // little-endian hosts only, as the library
    if (bigEndian) word = __builtin_bswap32(word);
    FUZZ_CHECK(d.length == word && d.type == data[6]);
    if (word < kDatagramHeadSize || word > size) {
        FUZZ_CHECK(result == DatagramResult::BadLength);
        return 0;
    }
    if (result != DatagramResult::Ok) {
        FUZZ_CHECK(result == DatagramResult::UnknownType || result == DatagramResult::PrefixTooShort);
        FUZZ_CHECK((result == DatagramResult::UnknownType) == (FindDatagramRoute(d.type) == nullptr));
        return 0;
    }
    // The payload lies inside what the length word names, after the prefix.
    const size_t prefix = d.route->prefix == DatagramPrefix::Long    ? kLongPrefixSize
                          : d.route->prefix == DatagramPrefix::Short ? kShortPrefixSize
                                                                     : 0;
    FUZZ_CHECK(d.payload == data + kDatagramHeadSize + prefix);
    FUZZ_CHECK(d.payloadLength == word - kDatagramHeadSize - prefix);
    if (d.route->prefix == DatagramPrefix::Long) {
        FUZZ_CHECK(d.sender.longForm && d.sender.family == data[7]);
        FUZZ_CHECK(memcmp(d.sender.serial, data + 7 + 37, 48) == 0);
    }
    char text[16];
    FormatDatagramIpv4(d.sender.address, text);
    FUZZ_CHECK(strnlen(text, sizeof(text)) < sizeof(text));

    // The walks read only whole records inside the payload.
    const uint8_t *p = d.payload;
    size_t left = d.payloadLength;
    if (d.route->kind == DatagramKind::HostMobile) {
        while (left > 0) {
            const size_t n = MobileRecordLength(p, left);
            if (n == 0) break;
            FUZZ_CHECK(n >= kMobileHeadSize && n <= left && n == kMobileHeadSize + p[kMobileHeadSize - 1]);
            uint8_t wire[24];
            AlarmInfoHostToWire(p + 4, wire);
            p += n;
            left -= n;
        }
        return 0;
    }
    const size_t count = DatagramRecordCount(left, d.route->step);
    if (d.route->step) FUZZ_CHECK(count * d.route->step <= left && left - count * d.route->step < d.route->step);
    for (size_t i = 0; d.route->step && i < count; ++i) {
        const uint8_t *record = p + i * d.route->step;
        if (d.route->kind == DatagramKind::HostAlarmInfo) {
            uint8_t wire[24];
            AlarmInfoHostToWire(record, wire);
            uint32_t type;
            memcpy(&type, record, 4);
            FUZZ_CHECK(wire[0] == (uint8_t)(type >> 24) && wire[3] == (uint8_t)type);
        } else if (d.route->kind == DatagramKind::FlagGroup) {
            uint8_t api[88];
            ConvertFlagGroupRecord(record, api);
            FUZZ_CHECK(memcmp(api, record, 4) == 0 && memcmp(api + 12, record + 12, 40) == 0);
        }
    }
    return 0;
}
