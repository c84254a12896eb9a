// A push-mode device logs itself on over a connection it opened: the library
// adds a login for it, the application's register callback accepts or
// refuses it and chooses the heartbeat, and the connection becomes the
// login's heart link.
#include <string.h>

#include "Brevant.h"
#include "base/codec/LoginCipher.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenPushLink.h"
#include "module/monitor/ListenRequestFields.h"
#include "module/monitor/ListenSession.h"

namespace listensvc {

namespace {

constexpr uint32_t kLogonContentEnd = 20 + 152;
constexpr uint32_t kReplyContentLength = 28;
constexpr uint32_t kClientVersion = 0x04012E05;
constexpr uint32_t kDeviceRecordSize = 116;
constexpr uint32_t kEventPushLogon = 0x8030;
constexpr const char kNoKeyMarker[] = "PlainVideoMarker";

struct LogonFields {
    char deviceId[33] = {0};
    uint8_t password[16] = {0};
    uint8_t serial[48] = {0};
    uint32_t devUserId = 0;
    uint32_t word156 = 0;
    uint32_t version = 0;
    uint8_t byte164 = 0;
    uint8_t address[4] = {0};
};

void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

void BuildLoginRecord(const LogonFields &f, QPR_SOCK_T sock, USER_LOGIN_RECORD *record) {
    memset(record, 0, sizeof(*record));
    record->devUserId = f.devUserId;
    memcpy(record->userName, f.deviceId, 32);
    memcpy(record->password, f.password, sizeof(f.password));
    record->devProtocol = 0;
    memcpy(record->streamKey, kNoKeyMarker, USER_STREAM_KEY_LEN);
    USER_DEVICE_SUMMARY &s = record->summary;
    memcpy(s.serial, f.serial, sizeof(s.serial));
    s.byte48 = (uint8_t)f.word156;
    s.value62 = (uint16_t)f.word156;
    s.zero68 = f.byte164;
    s.pushLogin = 1;
    s.pushSocket = (uint32_t)sock;
    s.heartLinkIndex = -1;
    record->devVersion = f.version;
    // The device's own IPv4 address, sent in reverse byte order.
    const uint8_t ip[4] = {f.address[3], f.address[2], f.address[1], f.address[0]};
    uint32_t addr4 = 0;
    memcpy(&addr4, ip, 4);
    record->devAddress.family = 2;
    record->devAddress.port = 0;
    record->devAddress.addr4 = addr4;
}

// The 116-byte record the register callback receives.
void BuildDeviceRecord(const LogonFields &f, uint16_t value62, uint8_t newLogin, uint8_t out[kDeviceRecordSize]) {
    memset(out, 0, kDeviceRecordSize);
    memcpy(out, f.deviceId, 32);
    memcpy(out + 32, f.password, 16);
    memcpy(out + 48, f.serial, 48);
    memcpy(out + 96, &value62, 2);
    out[100] = newLogin;
    out[101] = f.byte164;
}

// Heartbeat period and time-out count the application chose: a period that
// is not a multiple of 5 or above 180 s is refused (17); 0 gives 15 s and a
// count of 0 gives 3.
int32_t TackleHeartParam(uint16_t *period, uint8_t *count) {
    if (*period % 5 != 0 || *period > 180) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (*period == 0) *period = 15;
    if (*count == 0) *count = 3;
    return 0;
}

// The first login of the same device (device id and serial number), or -1.
int32_t FindEarlierLogin(const LogonFields &f) {
    UserCtrl *users = GetUserCtrl();
    USER_LOGIN_RECORD record;
    for (int32_t u = 0; u < USER_TABLE_SIZE; ++u) {
        if (users->GetLoginRecord(u, &record) != 0) continue;
        if (strncmp(record.userName, f.deviceId, 32) == 0 &&
            memcmp(record.summary.serial, f.serial, sizeof(f.serial)) == 0)
            return u;
    }
    return -1;
}

}  // namespace

void HandlePushLogon(ListenRequest &r) {
    const uint8_t *d = r.data;
    if (r.length < kLogonContentEnd) {
        SDK_ERROR("push-device logon of %u bytes is shorter than its %u bytes", r.length, kLogonContentEnd);
        SendReply(r, kStatusBadLength, ReplyFlag::OrIntoRequest);
        CloseRequestSocket(r);
        return;
    }
    LogonFields f;
    memcpy(f.deviceId, d + 28, 32);
    memcpy(f.serial, d + 76, sizeof(f.serial));
    memcpy(f.address, d + 132, 4);
    ReadBE32(r, 24, &f.devUserId);
    ReadBE32(r, 156, &f.word156);
    ReadBE32(r, 160, &f.version);
    f.byte164 = d[164];
    uint32_t plainLength = 0;
    const bool decrypted = DecryptLoginBlocks(d + 60, 16, f.password, sizeof(f.password), &plainLength) == 0;
    SDK_INFO("push-device start logon,deviceid = [%s]", f.deviceId);

    UserCtrl *users = GetUserCtrl();
    CMsgCallBack *callbacks = GetMsgCallBackInstance();
    uint8_t status = kStatusAccepted;
    int32_t userId = -1;
    uint16_t period = 0;
    uint8_t count = 0;
    int32_t heartLink = -1;

    const SocketMark mark = MarkSocket(r.sock);
    USER_LOGIN_RECORD record;
    BuildLoginRecord(f, r.sock, &record);
    const int32_t earlier = FindEarlierLogin(f);
    if (earlier >= 0 && callbacks) {
        SDK_DEBUG("push-id (strcmp sSerialNumber)update success, id = %d, deviceid = %s, username = %s", earlier,
                  f.deviceId, f.deviceId);
        SDK_INFO("push-RegMessageCallBack logon[%d]!", earlier);
        USER_DEVICE_SUMMARY *summary = users->GetDeviceInfo(earlier);
        uint8_t device[kDeviceRecordSize];
        BuildDeviceRecord(f, summary ? summary->value62 : record.summary.value62, 0, device);
        callbacks->RegMessageCallBack(earlier, reinterpret_cast<char *>(device), nullptr);
    }

    if (!decrypted) {
        SDK_ERROR("push--logon password block of device[%s] cannot be read", f.deviceId);
        status = kStatusCannotStart;
    } else if (users->AddUser(&record, &userId) != 0) {
        SDK_ERROR("push--AddUser failed, nUserId = %d", userId);
        userId = -1;
        status = kStatusCannotStart;
    } else {
        uint8_t device[kDeviceRecordSize];
        BuildDeviceRecord(f, record.summary.value62, 1, device);
        uint8_t response[16] = {0};
        SDK_INFO("push-RegMessageCallBack logon[%d]deviceid[%s]!", userId, f.deviceId);
        if (!callbacks || callbacks->RegMessageCallBack(userId, reinterpret_cast<char *>(device), response) != 0) {
            status = kStatusRegisterRefused;
        } else {
            memcpy(&period, response, 2);
            count = response[2];
            if (TackleHeartParam(&period, &count) != 0) {
                SDK_ERROR("push--TackleHeartParam failed, byOvertimes = %d, wHeartbeatTime = %d", count, period);
                status = kStatusCannotStart;
            } else if (StartPushHeartLink(userId, r.sock, period, count, &heartLink) != 0) {
                status = kStatusCannotStart;
            }
        }
    }

    uint8_t content[kReplyContentLength] = {0};
    content[0] = 0;
    content[1] = (uint8_t)kReplyContentLength;
    content[2] = 1;
    StoreBE32(content + 4, (uint32_t)userId);
    StoreBE32(content + 8, kClientVersion);
    content[12] = (uint8_t)(period >> 8);
    content[13] = (uint8_t)period;
    content[14] = count;
    if (status == kStatusAccepted) {
        if (users->LockUserByIndex(userId) == 0) {
            users->SetHeartLinkIndex(userId, heartLink);
            users->UnlockUserByIndex(userId);
        }
        RememberPushPeer(userId, *r.peer);
    }
    // A refused logon's login is gone before the device hears the answer.
    // Only the login this logon added is removed: an earlier login of the
    // same device stays, whatever a new logon claims.
    if (status != kStatusAccepted && userId >= 0) users->DelUser(userId);
    SendReply(r, status, ReplyFlag::OrIntoRequest, content, sizeof(content));
    SDK_INFO("push---device logon nRet = %d, status = %d,         nUserId[%d],deviceid = %s",
             status == kStatusAccepted ? 0 : -1, status, userId, f.deviceId);
    if (status != kStatusAccepted) {
        CloseIfStillOurs(r, mark);
        return;
    }
    r.sock = QPR_INVALID_SOCKET;  // the heart link owns it
    if (callbacks) callbacks->PostExceptionMessage(kEventPushLogon, userId, 0);
    SetSdkLastError(0);
}

}  // namespace listensvc
