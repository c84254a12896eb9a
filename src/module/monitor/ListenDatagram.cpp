// Alarm datagrams: the sender description becomes the alarmer record, each
// device record is converted with the alarm channel's converters, and every
// result goes to the listener's own callback or the library's message
// callback, synchronously on the listen server's worker.
#include <string.h>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmMessage.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/AlarmDatagram.h"
#include "module/monitor/AlarmDatagramWalk.h"
#include "module/monitor/ListenEngine.h"
#include "module/monitor/ListenSession.h"

namespace listensvc {

namespace {

constexpr SdkErrorCode kErrDeviceSize = 6;

// Delivers one application record with the datagram's sender.
class DatagramSink : public alarmrec::AlarmSink {
public:
    DatagramSink(CListenSession *listener, const ALARMER_V30 &alarmer) : m_listener(listener), m_alarmer(alarmer) {}

    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        // A listener stopped from inside an earlier record's callback, or by
        // another thread, delivers no further record.
        if (m_listener && m_listener->stopping.load()) return;
        // The converter's error stays the thread's last error.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        // The direct callback gets a writable pointer, so each record works on a fresh copy and a
        // change made by the application does not reach the next one.
        ALARMER_V30 alarmer = m_alarmer;
        // Only a V30 listener with its own callback takes this branch; a null listener, startForm
        // 1 or a missing callback goes on to the library's callback.
        if (m_listener && m_listener->startForm == 0 && m_listener->messageCallback) {
            auto callback = reinterpret_cast<NET_VIG_MessageCallBackV30Proc>(m_listener->messageCallback);
            callback((LONG)command, &alarmer, reinterpret_cast<char *>(record), length, m_listener->user);
            return;
        }
        ALARMER_RECORD out;
        memset(&out, 0, sizeof(out));
        out.command = command;
        out.userId = alarmer.byUserIdValid ? alarmer.lUserID : -1;
        // Copying one byte less than the field leaves the last zero of the memset as the
        // terminator.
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

private:
    CListenSession *m_listener;
    // A reference, so the sink must not outlive the caller's ALARMER_V30; ProcessAlarmDatagram
    // keeps both on its stack for the walk.
    const ALARMER_V30 &m_alarmer;
};

// Fills the alarmer from two sources: the device fields from the datagram's own sender
// description, the sender fields and the login from the peer's address. The valid flags start at 0
// from the memset, and DatagramSink copies an address, port or login only where its flag is set.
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
        // Family 0 is formatted as IPv4 and 1 as IPv6; another family, or an IPv6 address that
        // cannot be made, leaves the empty text of the memset.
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
    // The login is looked up by the address the datagram came from, not by the one it states.
    // Without a peer the text is empty and the lookup is skipped, which leaves lUserID at -1 with
    // its flag at 0.
    if (senderText[0] && users->FindUserByAddress(senderText, &user) == 0 && user >= 0) {
        a->lUserID = user;
        a->byUserIdValid = 1;
        QPR_ADDR_T address{};
        // The short form brings no device port, so the port of the login's address fills in; the
        // long form keeps the port read from the datagram.
        if (!s.longForm && users->GetUserAddress(user, &address) == 0) {
            a->wDevicePort = QPR_GetAddrPort(&address);
            a->byDevicePortValid = 1;
        }
    }
}

}  // namespace

// Returns 0 for a walked datagram and for an unknown type, -1 for an empty one or one whose
// lengths do not fit. A null listener is allowed: the datagram is then decoded with bigEndian
// false and its records go to the library's callback.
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
        // An unknown type is not treated as an error: nothing is delivered and no last error is
        // set here.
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
    WalkAlarmDatagram(d, alarmer.sDeviceAddr, sink);
    return 0;
}

}  // namespace listensvc
