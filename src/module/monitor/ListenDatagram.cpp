// Alarm datagrams: the sender description becomes the alarmer record, each
// device record is converted with the alarm channel's converters, and every
// result goes to the listener's own callback or the library's message
// callback, synchronously on the listen server's worker.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmMessage.h"
#include "module/alarm/AlarmRecordsDatagram.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/AlarmDatagram.h"
#include "module/monitor/ListenEngine.h"
#include "module/monitor/ListenSession.h"

namespace listensvc {

namespace {

constexpr SdkErrorCode kErrDeviceSize = 6;
constexpr SdkErrorCode kErrNoMemory = 41;
constexpr uint32_t kTradeInfoLength = 88;

// Delivers one application record with the datagram's sender.
class DatagramSink : public alarmrec::AlarmSink {
public:
    DatagramSink(CListenSession *listener, const ALARMER_V30 &alarmer) : m_listener(listener), m_alarmer(alarmer) {}

    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        ++m_delivered;
        // The converter's error stays the thread's last error.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        ALARMER_V30 alarmer = m_alarmer;
        if (m_listener && m_listener->startForm == 0 && m_listener->messageCallback) {
            auto callback = reinterpret_cast<NET_VIG_MessageCallBackV30Proc>(m_listener->messageCallback);
            callback((LONG)command, &alarmer, reinterpret_cast<char *>(record), length, m_listener->user);
            return;
        }
        ALARMER_RECORD out;
        memset(&out, 0, sizeof(out));
        out.command = command;
        out.userId = alarmer.byUserIdValid ? alarmer.lUserID : -1;
        if (alarmer.byDeviceAddrValid) memcpy(out.deviceAddress, alarmer.sDeviceAddr, sizeof(out.deviceAddress) - 1);
        if (alarmer.byDevicePortValid) out.devicePort = alarmer.wDevicePort;
        if (alarmer.bySenderAddrValid) {
            memcpy(out.senderAddress, alarmer.sSenderAddr, sizeof(out.senderAddress) - 1);
            out.senderPort = alarmer.wSenderPort;
        }
        out.alarmer = alarmer;
        GetGlobalCtrl()->SetLastError(error);
        if (CMsgCallBack *callbacks = GetMsgCallBackInstance())
            callbacks->CallDVRMessCallBack(&out, reinterpret_cast<char *>(record), length);
    }

    uint32_t Delivered() const { return m_delivered; }

private:
    CListenSession *m_listener;
    const ALARMER_V30 &m_alarmer;
    uint32_t m_delivered = 0;
};

void FillAlarmer(const DecodedDatagram &d, const char *senderText, uint16_t senderPort, ALARMER_V30 *a) {
    memset(a, 0, sizeof(*a));
    const DatagramSender &s = d.sender;
    if (!s.longForm) {
        FormatDatagramIpv4(s.address, a->sDeviceAddr);
        a->byDeviceAddrValid = 1;
    } else {
        a->byAddrFamily = s.family;
        a->dwDeviceValue = s.deviceValue;
        a->byDeviceValueValid = 1;
        memcpy(a->sDeviceName, s.name, sizeof(a->sDeviceName));
        a->byDeviceNameValid = 1;
        memcpy(a->sSerialNumber, s.serial, sizeof(a->sSerialNumber));
        a->bySerialValid = 1;
        if (s.family == 0) {
            FormatDatagramIpv4(s.address, a->sDeviceAddr);
        } else if (s.family == 1) {
            QPR_ADDR_T v6{};
            if (QPR_MakeAddr6ByBytes(s.address, 0, &v6) == 0)
                QPR_GetAddrStringEx(&v6, a->sDeviceAddr, sizeof(a->sDeviceAddr));
        }
        a->sDeviceAddr[sizeof(a->sDeviceAddr) - 1] = 0;
        a->byDeviceAddrValid = 1;
        a->wDevicePort = s.port;
        a->byDevicePortValid = 1;
        memcpy(a->byMac, s.mac, sizeof(a->byMac));
        a->byMacValid = 1;
    }
    const size_t senderLen = strnlen(senderText, sizeof(a->sSenderAddr) - 1);
    memcpy(a->sSenderAddr, senderText, senderLen);
    a->wSenderPort = senderPort;
    a->bySenderAddrValid = 1;
    a->lUserID = -1;
    int32_t user = -1;
    UserCtrl *users = GetUserCtrl();
    if (senderText[0] && users->FindUserByAddress(senderText, &user) == 0 && user >= 0) {
        a->lUserID = user;
        a->byUserIdValid = 1;
        QPR_ADDR_T address{};
        if (!s.longForm && users->GetUserAddress(user, &address) == 0) {
            a->wDevicePort = QPR_GetAddrPort(&address);
            a->byDevicePortValid = 1;
        }
    }
}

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

struct FreeDeleter {
    void operator()(uint8_t *p) const { free(p); }
};

// One mobile data record: the record, then a copy of its data block that the
// record's pointer names. A record that does not convert is dropped.
void DeliverMobileData(const uint8_t *p, size_t left, uint32_t command, DatagramSink &sink) {
    alarmrec::ApiMobileDataRecord record;
    if (alarmrec::ConvertMobileDataRecord(p, left, &record) != 0) return;
    const size_t size = sizeof(record) + record.dataLength;  // the length is bounded by the datagram
    std::unique_ptr<uint8_t, FreeDeleter> out(static_cast<uint8_t *>(calloc(1, size)));
    if (!out) {
        SDK_ERROR("Listen mobile data alloc memory failed[syserr: %d]", errno);
        SetSdkLastError(kErrNoMemory);
        return;
    }
    if (record.dataLength > 0) {
        memcpy(out.get() + sizeof(record), record.data, record.dataLength);
        record.data = out.get() + sizeof(record);
    }
    memcpy(out.get(), &record, sizeof(record));
    sink.Deliver(command, out.get(), (uint32_t)size);
}

void Convert(const DecodedDatagram &d, const ALARMER_V30 &alarmer, DatagramSink &sink) {
    const DatagramRoute &route = *d.route;
    const uint8_t *p = d.payload;
    size_t left = d.payloadLength;
    alarmrec::CAlarmMessageParser parser(-1);
    switch (route.kind) {
        case DatagramKind::Drop: return;
        case DatagramKind::Raw:
            SDK_INFO("Packet length:%d, TRADEINFO length:%d", (int32_t)left, (int32_t)kTradeInfoLength);
            sink.Deliver(route.command, const_cast<uint8_t *>(p), (uint32_t)left);
            return;
        case DatagramKind::Row:
            if (route.type == 26) SDK_INFO("Packet length:%d, IPALARMINFO length:%d", (int32_t)left, 8580);
            if (route.type == 27) SDK_INFO("Packet length:%d, IPALARMINFOV31 length:%d", (int32_t)left, 10628);
            if (route.type == 129) SDK_INFO("Packet length:%d, ALARMINFO length:%d", (int32_t)left, 132);
            if (route.type == 140) SDK_INFO("GPS-Packet length:%d, ALARMINFO length:%d", (int32_t)left, 48);
            if (route.type == 31) SDK_INFO("ProcessAuxAlarmResult dev:%s", alarmer.sDeviceAddr);
            if (route.type == 32)
                SDK_DEBUG("nMsgNum[%d] nBufLen[%d]  INTER_SENSOR_ALARMP[%d]\n", (int32_t)(left / 80), (int32_t)left,
                          80);
            if (route.step == 0) {
                parser.ProcessTyped(route.alarmType, p, left, sink);
                return;
            }
            for (; left >= route.step; p += route.step, left -= route.step) {
                LogRecord(route.type, alarmer.sDeviceAddr, p, false);
                parser.ProcessTyped(route.alarmType, p, route.step, sink);
            }
            return;
        case DatagramKind::HostAlarmInfo:
            for (; left >= route.step; p += route.step, left -= route.step) {
                LogRecord(route.type, alarmer.sDeviceAddr, p, true);
                uint8_t wire[24];
                AlarmInfoHostToWire(p, wire);
                parser.ProcessTyped(route.alarmType, wire, sizeof(wire), sink);
            }
            return;
        case DatagramKind::HostMobile:
            while (left > 0) {
                const size_t n = MobileRecordLength(p, left);
                if (n == 0) return;
                uint8_t record[kMobileHeadSize + 255];
                memcpy(record, p, n);
                AlarmInfoHostToWire(p + 4, record + 4);
                const uint32_t before = sink.Delivered();
                parser.ProcessTyped(route.alarmType, record, n, sink);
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
                uint8_t api[88];
                ConvertFlagGroupRecord(p, api);
                sink.Deliver(route.command, api, sizeof(api));
            }
            return;
    }
}

}  // namespace

int32_t ProcessAlarmDatagram(CListenSession *listener, const uint8_t *message, size_t length,
                             const QPR_ADDR_T *peer) {
    char sender[128] = {0};
    uint16_t senderPort = 0;
    if (peer) {
        QPR_GetAddrStringEx(peer, sender, sizeof(sender));
        senderPort = QPR_GetAddrPort(peer);
    }
    if (length == 0) {
        SDK_ERROR("Recv %s Data length:%d", sender, 0);
        return -1;
    }
    DecodedDatagram d;
    const bool bigEndian = listener && listener->lengthBigEndian != 0;
    const DatagramResult result = DecodeAlarmDatagram(message, length, bigEndian, &d);
    SDK_INFO("Recv %s Data length:%d, MSG %x", sender, (int32_t)length, d.type);
    switch (result) {
        case DatagramResult::Ok: break;
        case DatagramResult::UnknownType: return 0;
        case DatagramResult::TooShort:
        case DatagramResult::BadLength:
        case DatagramResult::PrefixTooShort:
            SDK_ERROR("Alarm datagram from %s of %zu bytes: length word %u, type %u does not fit", sender, length,
                      d.length, d.type);
            SetSdkLastError(kErrDeviceSize);
            return -1;
    }
    ALARMER_V30 alarmer;
    FillAlarmer(d, sender, senderPort, &alarmer);
    DatagramSink sink(listener, alarmer);
    Convert(d, alarmer, sink);
    return 0;
}

}  // namespace listensvc
