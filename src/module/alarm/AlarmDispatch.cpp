#include "module/alarm/AlarmDispatch.h"

#include <string.h>

#include <algorithm>

#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/alarm/AlarmMessage.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

constexpr uint16_t kFamilyIpv6 = 23;

// What the alarmer and the record take from the login. The login's user lock
// is not taken: its holder may be waiting for this channel to stop. The
// address has a lock of its own; the serial number is set once at login.
struct LoginView {
    bool addressRead = false;
    QPR_ADDR_T address{};
    uint8_t serial[48] = {0};
};

LoginView ReadLogin(int32_t userId) {
    LoginView view;
    UserCtrl *users = GetUserCtrl();
    if (!users || users->CheckUserIndex(userId) != 0) return view;
    view.addressRead = users->GetUserAddress(userId, &view.address) == 0;
    if (const USER_DEVICE_SUMMARY *info = users->GetDeviceInfo(userId))
        memcpy(view.serial, info->serial, sizeof(view.serial));
    return view;
}

}  // namespace

// Hands each finished record to the application's message callback.
class DispatchSink : public alarmrec::AlarmSink {
public:
    explicit DispatchSink(const CAlarmDispatcher &owner) : m_owner(owner) {}
    void Deliver(uint32_t command, uint8_t *record, uint32_t length) override {
        CMsgCallBack *callbacks = GetMsgCallBackInstance();
        if (!callbacks) return;
        // The thread's last error keeps the reason of the conversion.
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        ALARMER_RECORD alarmer;
        m_owner.BuildAlarmerRecord(&alarmer, command);
        GetGlobalCtrl()->SetLastError(error);
        callbacks->CallDVRMessCallBack(&alarmer, reinterpret_cast<char *>(record), length);
    }

private:
    const CAlarmDispatcher &m_owner;
};

struct CAlarmDispatcher::State {
    explicit State(const AlarmChannelInfo &c) : channel(c), parser(c.sessionIndex) {}
    AlarmChannelInfo channel;
    alarmrec::CAlarmMessageParser parser;
};

CAlarmDispatcher::CAlarmDispatcher(const AlarmChannelInfo &channel) : m_state(std::make_unique<State>(channel)) {}

CAlarmDispatcher::~CAlarmDispatcher() = default;

void CAlarmDispatcher::ProcessAlarmMessage(const uint8_t *message, size_t length) {
    DispatchSink sink(*this);
    m_state->parser.Process(message, length, sink);
}

void CAlarmDispatcher::ResetClip() { m_state->parser.ResetClip(); }

void CAlarmDispatcher::BuildAlarmerRecord(ALARMER_RECORD *record, uint32_t command) const {
    const AlarmChannelInfo &channel = m_state->channel;
    const LoginView login = ReadLogin(channel.userId);
    char text[128];
    AlarmLoginView view;
    if (login.addressRead && QPR_GetAddrStringEx(&login.address, text, sizeof(text))) {
        view.addressText = text;
        view.port = QPR_GetAddrPort(&login.address);
        view.ipv6 = login.address.family == kFamilyIpv6;
    }
    view.serial = login.serial;
    FillAlarmerRecord(record, command, channel, view);
}

namespace {

// The alarmer (the part that style-4 callbacks receive) of a login whose
// address is known, into a zeroed record.
void BuildAlarmerV30(ALARMER_V30 &a, const AlarmChannelInfo &channel, const AlarmLoginView &login) {
    const size_t textLen = strlen(login.addressText);
    a.byUserIdValid = 1;
    a.bySerialValid = 1;
    a.lUserID = channel.userId;
    if (login.serial) memcpy(a.sSerialNumber, login.serial, sizeof(a.sSerialNumber));
    if (channel.passive && !channel.pushLogin) return;
    a.wDevicePort = login.port;
    a.byAddrFamily = login.ipv6 ? 1 : 0;
    if (textLen > 0 && textLen < sizeof(a.sDeviceAddr)) {
        memcpy(a.sDeviceAddr, login.addressText, textLen);
        a.byDevicePortValid = 1;
        a.byDeviceAddrValid = 1;
    }
}

}  // namespace

void FillAlarmerRecord(ALARMER_RECORD *record, uint32_t command, const AlarmChannelInfo &channel,
                       const AlarmLoginView &login) {
    memset(record, 0, sizeof(*record));
    record->command = command;
    record->userId = channel.userId;
    if (!login.addressText) return;  // the rest stays 0; the message is delivered all the same
    const size_t textLen = strlen(login.addressText);
    memcpy(record->deviceAddress, login.addressText, std::min(textLen, sizeof(record->deviceAddress) - 1));
    record->devicePort = login.port;
    BuildAlarmerV30(record->alarmer, channel, login);
}
