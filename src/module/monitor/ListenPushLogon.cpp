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

constexpr uint32_t kReplyContentLength = 28;
constexpr uint32_t kClientVersion = 0x04012E05;
constexpr uint32_t kEventPushLogon = 0x8030;

void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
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
int32_t FindEarlierLogin(const PushLogonFields &f) {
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
    PushLogonFields f;
    if (!ReadPushLogon(r, &f)) {
        SDK_ERROR("push-device logon of %u bytes is shorter than its %u bytes", r.length, kLogonContentEnd);
        SendReply(r, kStatusBadLength, ReplyFlag::OrIntoRequest);
        CloseRequestSocket(r);
        return;
    }
    uint32_t plainLength = 0;
    const bool decrypted = DecryptLoginBlocks(f.passwordBlock, 16, f.password, sizeof(f.password), &plainLength) == 0;
    SDK_INFO("push-device start logon,deviceid = [%s]", f.deviceId);

    UserCtrl *users = GetUserCtrl();
    uint8_t status = kStatusAccepted;
    int32_t userId = -1;
    uint32_t generation = 0;  // of the login this logon added
    uint16_t period = 0;
    uint8_t count = 0;
    int32_t heartLink = -1;

    const SocketMark mark = MarkSocket(r.sock);
    USER_LOGIN_RECORD record;
    BuildPushLoginRecord(f, r.sock, &record);
    const int32_t earlier = FindEarlierLogin(f);
    // The callback object is read afresh for each call: the application may
    // clean the library up from inside a callback.
    CMsgCallBack *callbacks = GetMsgCallBackInstance();
    if (earlier >= 0 && callbacks && !ListenerStopping(r)) {
        SDK_DEBUG("push-id (strcmp sSerialNumber)update success, id = %d, deviceid = %s, username = %s", earlier,
                  f.deviceId, f.deviceId);
        SDK_INFO("push-RegMessageCallBack logon[%d]!", earlier);
        USER_DEVICE_SUMMARY *summary = users->GetDeviceInfo(earlier);
        uint8_t device[kLogonDeviceRecordSize];
        BuildPushDeviceRecord(f, summary ? summary->value62 : record.summary.value62, 0, device);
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
        generation = users->GetUserGeneration(userId);
        uint8_t device[kLogonDeviceRecordSize];
        BuildPushDeviceRecord(f, record.summary.value62, 1, device);
        uint8_t response[16] = {0};
        SDK_INFO("push-RegMessageCallBack logon[%d]deviceid[%s]!", userId, f.deviceId);
        callbacks = GetMsgCallBackInstance();
        if (!callbacks || ListenerStopping(r) ||
            callbacks->RegMessageCallBack(userId, reinterpret_cast<char *>(device), response) != 0) {
            status = kStatusRegisterRefused;
        } else if (users->IsSameLogin(userId, generation) != 0) {
            // The application logged the device out (or cleaned up) from
            // inside its register callback: the id is no longer this logon's.
            SDK_INFO("push-device[%s] logged out while it logged on", f.deviceId);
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
            if (users->IsSameLogin(userId, generation) == 0) users->SetHeartLinkIndex(userId, heartLink);
            users->UnlockUserByIndex(userId);
        }
        RememberPushPeer(userId, *r.peer);
    }
    // A refused logon's login is gone before the device hears the answer.
    // Only the login this logon added is removed: an earlier login of the
    // same device stays, whatever a new logon claims, and an id that was
    // logged out meanwhile and given to another login is left alone.
    if (status != kStatusAccepted && userId >= 0 && users->IsSameLogin(userId, generation) == 0)
        users->DelUser(userId);
    SendReply(r, status, ReplyFlag::OrIntoRequest, content, sizeof(content));
    SDK_INFO("push---device logon nRet = %d, status = %d,         nUserId[%d],deviceid = %s",
             status == kStatusAccepted ? 0 : -1, status, userId, f.deviceId);
    if (status != kStatusAccepted) {
        CloseIfStillOurs(r, mark);
        return;
    }
    r.sock = QPR_INVALID_SOCKET;  // the heart link owns it
    if (CMsgCallBack *notices = GetMsgCallBackInstance()) notices->PostExceptionMessage(kEventPushLogon, userId, 0);
    SetSdkLastError(0);
}

}  // namespace listensvc
