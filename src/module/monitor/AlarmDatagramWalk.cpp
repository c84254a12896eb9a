/*
 * Delivers the records of a decoded datagram to an AlarmSink, converting them on the way as the
 * route's kind asks. Host-order records that have an alarm-channel converter are first brought
 * into its big-endian form and then passed to the parser; others go out raw or through their own
 * conversion. WalkAlarmDatagram needs a datagram for which DecodeAlarmDatagram returned Ok,
 * because it follows `route` at once.
 */
#include "module/monitor/AlarmDatagramWalk.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "base/sdklog/SdkLog.h"
#include "module/alarm/AlarmRecordsDatagram.h"
#include "module/config/ConfigBaseFun.h"

namespace listensvc {

namespace {

constexpr int32_t kErrNoMemory = 41;
// Appears in the log line alone: a raw payload of another length is delivered all the same.
constexpr uint32_t kTradeInfoLength = 88;

// Passes records on and counts them, so that a walk sees whether a
// conversion delivered anything.
class CountingSink : public alarmrec::AlarmSink {
public:
    explicit CountingSink(alarmrec::AlarmSink &next) : m_next(next) {}
    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        ++m_delivered;
        m_next.Deliver(command, record, length);
    }
    uint32_t Delivered() const { return m_delivered; }

private:
    alarmrec::AlarmSink &m_next;
    uint32_t m_delivered = 0;
};

// Types 2, 3 and 18 are logged; others return before anything is read. Both logged words lie in
// the first 8 bytes, which the walks guarantee by passing records of 24 bytes or more.
void LogRecord(uint8_t type, const char *device, const uint8_t *record, bool hostOrder) {
    const char *text = type == 2 ? "Alarminfo dev:%s type %d input %d %x"
                       : type == 3 ? "AlarmInfoV22 dev:%s type %d input %d %x"
                       : type == 18 ? "AlarmInfoV30 dev:%s type %d input %d %x"
                                    : nullptr;
    if (!text) return;
    uint32_t kind, input;
    if (hostOrder) {
        memcpy(&kind, record, 4);
        memcpy(&input, record + 4, 4);
    } else {
        kind = (uint32_t)record[0] << 24 | (uint32_t)record[1] << 16 | (uint32_t)record[2] << 8 | record[3];
        input = (uint32_t)record[4] << 24 | (uint32_t)record[5] << 16 | (uint32_t)record[6] << 8 | record[7];
    }
    SDK_INFO(text, device, (int32_t)kind, (int32_t)input, input);
}

// Memory from calloc must go back through free, not the delete that unique_ptr uses by default.
struct FreeDeleter {
    void operator()(uint8_t *p) const { free(p); }
};

// One mobile data record: the record, then a copy of its data block that the
// record's pointer names. A record that does not convert is dropped.
void DeliverMobileData(const uint8_t *p, size_t left, uint32_t command, alarmrec::AlarmSink &sink) {
    alarmrec::ApiMobileDataRecord record;
    if (alarmrec::ConvertMobileDataRecord(p, left, &record) != 0) return;
    const size_t size = sizeof(record) + record.dataLength;  // the length is bounded by the datagram
    std::unique_ptr<uint8_t, FreeDeleter> out(static_cast<uint8_t *>(calloc(1, size)));
    if (!out) {
        SDK_ERROR("Listen mobile data alloc memory failed[syserr: %d]", errno);
        SetConfigLastError(kErrNoMemory);
        return;
    }
    if (record.dataLength > 0) {
        memcpy(out.get() + sizeof(record), record.data, record.dataLength);
        // The pointer is redirected before the record is copied to the front of the buffer, so the
        // delivered record names the copy behind it.
        record.data = out.get() + sizeof(record);
    }
    memcpy(out.get(), &record, sizeof(record));
    // The buffer is freed on return, so the record and its data pointer hold only during this
    // call.
    sink.Deliver(command, out.get(), (uint32_t)size);
}

}  // namespace

void WalkAlarmDatagram(const DecodedDatagram &d, const char *deviceText, alarmrec::AlarmSink &next) {
    CountingSink sink(next);
    const DatagramRoute &route = *d.route;
    const uint8_t *p = d.payload;
    size_t left = d.payloadLength;
    alarmrec::CAlarmMessageParser parser(-1);
    switch (route.kind) {
        case DatagramKind::Drop: return;
        case DatagramKind::Raw:
            SDK_INFO("Packet length:%d, TRADEINFO length:%d", (int32_t)left, (int32_t)kTradeInfoLength);
            // The sink gets the received bytes themselves, not a copy; the cast only fits
            // Deliver's parameter type.
            sink.Deliver(route.command, const_cast<uint8_t *>(p), (uint32_t)left);
            return;
        case DatagramKind::Row:
            if (route.type == 26) SDK_INFO("Packet length:%d, IPALARMINFO length:%d", (int32_t)left, 8580);
            if (route.type == 27) SDK_INFO("Packet length:%d, IPALARMINFOV31 length:%d", (int32_t)left, 10628);
            if (route.type == 129) SDK_INFO("Packet length:%d, ALARMINFO length:%d", (int32_t)left, 132);
            if (route.type == 140) SDK_INFO("GPS-Packet length:%d, ALARMINFO length:%d", (int32_t)left, 48);
            if (route.type == 31) SDK_INFO("ProcessAuxAlarmResult dev:%s", deviceText);
            if (route.type == 32)
                SDK_DEBUG("nMsgNum[%d] nBufLen[%d]  INTER_SENSOR_ALARMP[%d]\n", (int32_t)(left / 80), (int32_t)left,
                          80);
            // Step 0 means one record: the whole remainder goes to the parser in a single call,
            // whatever its length.
            if (route.step == 0) {
                parser.ProcessTyped(route.alarmType, p, left, sink);
                return;
            }
            // A tail shorter than one step is dropped: 250 bytes of type 18 give two 100-byte
            // records and 50 unused bytes.
            for (; left >= route.step; p += route.step, left -= route.step) {
                LogRecord(route.type, deviceText, p, false);
                parser.ProcessTyped(route.alarmType, p, route.step, sink);
            }
            return;
        case DatagramKind::HostAlarmInfo:
            for (; left >= route.step; p += route.step, left -= route.step) {
                LogRecord(route.type, deviceText, p, true);
                uint8_t wire[24];
                AlarmInfoHostToWire(p, wire);
                parser.ProcessTyped(route.alarmType, wire, sizeof(wire), sink);
            }
            return;
        case DatagramKind::HostMobile:
            while (left > 0) {
                const size_t n = MobileRecordLength(p, left);
                if (n == 0) return;
                // 287 bytes hold the longest result of MobileRecordLength, so the copy fits.
                uint8_t record[kMobileHeadSize + 255];
                memcpy(record, p, n);
                // Rewrites bytes 4 to 27 in place; the first 4 bytes and the last 4 of the head,
                // with the text length, stay as received.
                AlarmInfoHostToWire(p + 4, record + 4);
                const uint32_t before = sink.Delivered();
                parser.ProcessTyped(route.alarmType, record, n, sink);
                // An unchanged count means that nothing was delivered for this record, and the
                // walk stops instead of trying the following ones.
                if (sink.Delivered() == before) return;  // the conversion failed
                p += n;
                left -= n;
            }
            return;
        case DatagramKind::Record:
            if (const alarmrec::AlarmTypeRow *row = alarmrec::FindDatagramRecordRow(route.type))
                parser.ProcessRecord(*row, p, left, sink);
            return;
        case DatagramKind::MobileData: DeliverMobileData(p, left, route.command, sink); return;
        case DatagramKind::FlagGroup:
            for (; left >= route.step; p += route.step, left -= route.step) {
                // The array matches the step of 88 in the route of type 30; another step there
                // would need another size here.
                uint8_t api[88];
                ConvertFlagGroupRecord(p, api);
                sink.Deliver(route.command, api, sizeof(api));
            }
            return;
    }
}

}  // namespace listensvc
