// Decoding of the alarm datagrams that devices send as one message on a fresh
// connection to a listen server: the header (little-endian length word, type
// byte), the description of the sending device that precedes the records
// (a short 4-byte or a long 125-byte form, chosen by the type) and the way
// the records of each type are walked and converted.
//
// Pure functions without state or I/O: every length is checked against the
// bytes that arrived before anything is read.
#ifndef ALARM_DATAGRAM_H
#define ALARM_DATAGRAM_H

#include <stddef.h>
#include <stdint.h>

namespace listensvc {

constexpr size_t kDatagramHeadSize = 7;     // length word, 2 bytes not read, type byte
constexpr size_t kShortPrefixSize = 4;      // IPv4 address
constexpr size_t kLongPrefixSize = 125;     // family, value, name, serial, address, port, MAC
constexpr size_t kMobileHeadSize = 32;      // type 142: fixed head, text length in its last byte

enum class DatagramPrefix : uint8_t { None, Short, Long };

// How the records of a datagram type become application records.
enum class DatagramKind : uint8_t {
    Drop,          // received, nothing delivered
    Raw,           // the payload after the prefix as it is
    Row,           // the alarm-channel record of `alarmType` (big-endian), `step` bytes each or one
    HostAlarmInfo, // 24-byte alarm-info records in host order
    HostMobile,    // variable records: 32-byte head in host order, then the device text
    FlagGroup,     // 88-byte flag-group records in host order
    Record,        // one record of a type that only arrives in datagrams (its own converter row)
    MobileData,    // one mobile data record: head, device text, data block delivered behind the record
};

struct DatagramRoute {
    uint8_t type;
    DatagramPrefix prefix;
    DatagramKind kind;
    uint32_t alarmType;  // alarm-channel type whose converter serves (Row, HostAlarmInfo, HostMobile)
    uint32_t command;    // message command (Raw, FlagGroup)
    uint32_t step;       // record size of a walk; 0: one record
};

// The route of a datagram type, or null for a type that is dropped silently.
const DatagramRoute *FindDatagramRoute(uint8_t type);

// The sending device as the prefix describes it.
struct DatagramSender {
    bool longForm;
    uint8_t family;         // 0 IPv4, 1 IPv6 (long form)
    uint32_t deviceValue;   // copied as it is
    char name[32];
    uint8_t serial[48];
    uint8_t address[24];    // IPv4 in the first 4 bytes, or 16 IPv6 bytes
    uint16_t port;          // little-endian on the wire
    uint8_t mac[6];
};

struct DecodedDatagram {
    uint8_t type;
    uint32_t length;        // the length word
    const DatagramRoute *route;
    DatagramSender sender;
    const uint8_t *payload;  // the records after the prefix
    size_t payloadLength;
};

enum class DatagramResult : int32_t {
    Ok = 0,
    TooShort,        // fewer bytes than the header
    BadLength,       // length word under the header size or beyond the bytes that arrived
    UnknownType,     // dropped without a word
    PrefixTooShort,  // the prefix of the type does not fit in the message
};

// Decodes the header and the prefix of `length` received bytes. The length
// word is read in the byte order of the server the datagram came through
// (little-endian unless `lengthBigEndian`), as that server framed it.
DatagramResult DecodeAlarmDatagram(const uint8_t *message, size_t length, bool lengthBigEndian,
                                   DecodedDatagram *out);

// Text of an IPv4 address sent as a little-endian u32: the most significant
// byte first ("%u.%u.%u.%u"). `text` holds at least 16 characters.
void FormatDatagramIpv4(const uint8_t bytes[4], char text[16]);

// Number of whole records a walk of `step` bytes finds in `payloadLength`.
inline size_t DatagramRecordCount(size_t payloadLength, uint32_t step) {
    return step == 0 ? 1 : payloadLength / step;
}

// Length of the type-142 record at the start of `payload` (head and text), or
// 0 when the head or the text would run past `length`.
size_t MobileRecordLength(const uint8_t *payload, size_t length);

// Rewrites a 24-byte host-order alarm-info record into the big-endian form the
// alarm-channel converter reads, so that both give the same application record
// (the second channel-flag group of host-order records starts at bit 1).
void AlarmInfoHostToWire(const uint8_t host[24], uint8_t wire[24]);

// Converts one 88-byte host-order flag-group record into its 88-byte
// application record.
void ConvertFlagGroupRecord(const uint8_t wire[88], uint8_t api[88]);

}  // namespace listensvc

#endif  // ALARM_DATAGRAM_H
