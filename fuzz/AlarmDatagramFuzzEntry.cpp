// One alarm datagram as a listen server hands it over: the header, the sender
// prefix of its type, and the listen server's own record walk over what is
// left (fixed-size records, the variable records of the mobile type, the
// host-order rewrites, the datagram-only records), each delivered record
// read whole.
//
// Input: byte 0 bit 0 chooses the length word's byte order (set: big-endian),
// the rest is the datagram as received.
#include "FuzzCheck.h"

#include <string.h>

#include "module/alarm/AlarmRecordsDatagram.h"
#include "module/monitor/AlarmDatagram.h"
#include "module/monitor/AlarmDatagramWalk.h"

using namespace listensvc;

namespace {

// Reads every delivered record whole and keeps what the walk handed over.
class CheckingSink : public alarmrec::AlarmSink {
public:
    explicit CheckingSink(const DecodedDatagram &d) : m_d(d) {}
    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        FUZZ_CHECK(record != nullptr || length == 0);
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = (uint8_t)(sum + record[i]);
        const DatagramRoute &route = *m_d.route;
        switch (route.kind) {
            case DatagramKind::Raw:
                // The payload itself, in place.
                FUZZ_CHECK(command == route.command && record == m_d.payload && length == m_d.payloadLength);
                break;
            case DatagramKind::FlagGroup: {
                FUZZ_CHECK(command == route.command && length == 88);
                const uint8_t *wire = m_d.payload + (size_t)m_count * route.step;
                FUZZ_CHECK(memcmp(record, wire, 4) == 0 && memcmp(record + 12, wire + 12, 40) == 0);
                break;
            }
            case DatagramKind::MobileData: {
                // The record, then its data block, which the record's pointer names.
                FUZZ_CHECK(command == route.command && length >= sizeof(alarmrec::ApiMobileDataRecord));
                alarmrec::ApiMobileDataRecord r;
                memcpy(&r, record, sizeof(r));
                FUZZ_CHECK(length == sizeof(r) + r.dataLength && r.dataLength <= m_d.payloadLength);
                FUZZ_CHECK(r.dataLength == 0 || r.data == record + sizeof(r));
                break;
            }
            case DatagramKind::Drop: FUZZ_CHECK(false); break;
            default: FUZZ_CHECK(command != 0); break;
        }
        ++m_count;
    }
    uint32_t Count() const { return m_count; }

private:
    const DecodedDatagram &m_d;
    uint32_t m_count = 0;
};

}  // namespace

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

    // The walk delivers at most one record per whole record of the payload.
    CheckingSink sink(d);
    WalkAlarmDatagram(d, text, sink);
    const DatagramRoute &route = *d.route;
    switch (route.kind) {
        case DatagramKind::Drop: FUZZ_CHECK(sink.Count() == 0); break;
        case DatagramKind::Raw: FUZZ_CHECK(sink.Count() == 1); break;
        case DatagramKind::FlagGroup:
            FUZZ_CHECK(sink.Count() == DatagramRecordCount(d.payloadLength, route.step));
            break;
        case DatagramKind::HostAlarmInfo:
            FUZZ_CHECK(sink.Count() <= DatagramRecordCount(d.payloadLength, route.step));
            break;
        case DatagramKind::HostMobile: FUZZ_CHECK(sink.Count() <= d.payloadLength / kMobileHeadSize); break;
        case DatagramKind::Row:
            if (route.step) FUZZ_CHECK(sink.Count() <= DatagramRecordCount(d.payloadLength, route.step));
            break;
        case DatagramKind::Record:
        case DatagramKind::MobileData: FUZZ_CHECK(sink.Count() <= 1); break;
    }
    return 0;
}
