#include "base/usercontrol/CommandWithUser.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <iterator>

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/alarm/AlarmEngine.h"

namespace {

constexpr uint32_t kStatusSessionUnknown = 30;

// Commands whose replies take long (searches, disk and upgrade work, bulk
// configuration) wait a multiple of the receive time-out.
constexpr uint32_t kFactor12[] = {0x30009,  0x110150, 0x110151, 0x110152, 0x110153,
                                  0x110160, 0x110161, 0x110170, 0x110171, 0x20140};
constexpr uint32_t kFactor6[] = {0x20210,  0x20211,  0x20219,  0x110040, 0x110041, 0x1110AA, 0x30700, 0x20A01,
                                 0x100032, 0x40550, 0x40551, 0x1110E7, 0x100080, 0x110140, 0x110141};
constexpr uint32_t kFactor3[] = {0x2011A, 0x111205, 0x111206, 0x111095, 0x111096, 0x4053D, 0x1119AE, 0x111314};

template <size_t N>
bool Contains(const uint32_t (&table)[N], uint32_t command) {
    return std::find(std::begin(table), std::end(table), command) != std::end(table);
}

// Configuration-file upload: the header content of this command is the first
// 16 bytes of the data, and its answer may take 30 s.
constexpr uint32_t kCmdConfigFileWithHead = 0x1111ED;
constexpr uint32_t kConfigFileHeadLen = 16;
constexpr uint32_t kConfigFileHeadTimeOut = 30000;
constexpr uint32_t kConfigFileReplyLen = 12;
constexpr uint32_t kConfigFileClientVersion = 0x04012E05;

uint32_t ConnectWait() {
    uint32_t waitMs = 0;
    GetGlobalCtrl()->GetConnectTime(&waitMs, nullptr);
    return waitMs;
}

// Frees a reply content that the link allocated (not the caller's buffer)
// without touching the thread's last error.
void ReleaseLinkBuffer(COMMAND_RECV_BUF &recv, void *callerBuf) {
    if (recv.pBuf && recv.pBuf != callerBuf) free(recv.pBuf);
    recv.pBuf = callerBuf;
}

// One short exchange for login `u` with its current session and address.
int32_t ExchangeOnce(UserCtrl *users, int32_t u, SHORT_COMMAND_PARAM &param, void *callerBuf, uint32_t callerSize,
                     uint32_t timeOutMs) {
    param.struLinkParam.nUserId = users->GetDevUserID(u);
    param.struLinkParam.nDevVersion = users->GetDevVersion(u);
    users->GetUserAddress(u, &param.struLinkParam.struDevAddr);
    param.struRecvBuf = COMMAND_RECV_BUF{};
    param.struRecvBuf.nTimeOut = timeOutMs;
    param.struRecvBuf.pBuf = callerBuf;
    param.struRecvBuf.len = callerBuf ? callerSize : 0;
    return ShellExecuteCommand::CreateCommandInstance(&param);
}

// One upload of a configuration file over a link of its own; the device's
// status in `*status`.
int32_t SendConfigFileOnce(UserCtrl *users, int32_t u, uint32_t command, const uint8_t *data, uint32_t length,
                           uint32_t *status) {
    COMMAND_LINK_PARAM link{};
    link.nLinkMode = COMMAND_LINK_TCP;
    link.nCommand = command;
    link.nUserId = users->GetDevUserID(u);
    link.nDevVersion = users->GetDevVersion(u);
    link.nClientVersion = kConfigFileClientVersion;
    users->GetUserAddress(u, &link.struDevAddr);
    int32_t index = -1;
    if (OpenCommandConnection(&link, nullptr, nullptr, &index) != 0) return -1;

    uint8_t lengthWord[4];
    COMMAND_SEND_BUF head{};
    COMMAND_SEND_BUF content{};
    uint32_t timeOutMs = 0;
    if (command == kCmdConfigFileWithHead) {
        head = {data, kConfigFileHeadLen};
        content = {data + kConfigFileHeadLen, length - kConfigFileHeadLen};
        timeOutMs = kConfigFileHeadTimeOut;
    } else {
        StoreBE32(lengthWord, length);
        head = {lengthWord, sizeof(lengthWord)};
        content = {data, length};
    }

    uint8_t reply[kConfigFileReplyLen] = {0};
    COMMAND_RECV_BUF recv{};
    recv.nTimeOut = timeOutMs;
    recv.pBuf = reply;
    recv.len = sizeof(reply);
    int32_t result = SendCommandWithoutRecv(index, command, &head);
    if (result == 0) result = SendCommandContentWithRecv(index, &content, &recv);
    SdkErrorCode cause = 0;
    GetGlobalCtrl()->GetLastError(&cause);
    DestroyCommandConnection(index);
    SetSdkLastError(cause);
    if (result != 0) return -1;
    // The answer is the reply header without its length word: reserved,
    // status, value. A shorter answer carries no status.
    if (recv.nActualRecvBytes < 8) {
        SetSdkLastError(NET_VIG_NETWORK_ERRORDATA);
        return -1;
    }
    *status = LoadBE32(reply + 4);
    return 0;
}

}  // namespace

uint32_t GetCommandTimeOutFactor(uint32_t command) {
    if (Contains(kFactor12, command)) return 12;
    if (Contains(kFactor6, command)) return 6;
    if (Contains(kFactor3, command)) return 3;
    return 1;
}

uint32_t GetCommandRecvTimeOut(uint32_t command, uint32_t timeOutMs) {
    if (timeOutMs != 0) return timeOutMs;
    const uint64_t scaled = (uint64_t)GetGlobalCtrl()->GetRecvTimeOut() * GetCommandTimeOutFactor(command);
    return scaled > UINT32_MAX ? UINT32_MAX : (uint32_t)scaled;
}

int32_t CommandWithUser(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen, uint32_t timeOutMs,
                        void *&recvBuf, uint32_t &recvLen) {
    UserCtrl *users = GetUserCtrl();
    if (users->CheckUserIndex(u) != 0) {
        SDK_INFO("CheckUserIndex failed[%d]!", (int)u);
        return -1;
    }
    void *const callerBuf = recvBuf;
    const uint32_t callerSize = recvLen;
    const uint32_t waitMs = GetCommandRecvTimeOut(command, timeOutMs);
    const USER_DEVICE_SUMMARY *summary = users->GetDeviceInfo(u);

    SHORT_COMMAND_PARAM param{};
    param.dwSize = sizeof(param);
    param.struLinkParam.nLinkMode = COMMAND_LINK_TCP;
    param.struLinkParam.nCommand = command;
    param.struLinkParam.nPushSocket = summary->pushSocket;
    param.struLinkParam.nPushFlag = summary->pushLogin;
    param.struLinkParam.nConnectTimeOut = ConnectWait();
    param.struSendBuf.pBuf = sendBuf;
    param.struSendBuf.len = sendLen;

    if (summary->pushLogin == 1) {
        // A device that logged on through the listen module is reached over its heart link.
        const int32_t heartLink = summary->heartLinkIndex;
        users->GetUserAddress(u, &param.struLinkParam.struDevAddr);
        param.struRecvBuf.nTimeOut = waitMs;
        param.struRecvBuf.pBuf = callerBuf;
        param.struRecvBuf.len = callerBuf ? callerSize : 0;
        if (GetCmsEngine()->SendCommandUseHeartLink(heartLink, &param) != 0) {
            SDK_ERROR("SendCommandUseHeartLink failed[%d]!", (int)heartLink);
            recvLen = param.struRecvBuf.nActualRecvBytes;
            ReleaseLinkBuffer(param.struRecvBuf, callerBuf);
            return -1;
        }
        SDK_INFO("SendCommandUseHeartLink success, RecvBuf.len[%d], nActualRecvBytes[%d]!",
                 (int)param.struRecvBuf.len, (int)param.struRecvBuf.nActualRecvBytes);
    } else {
        for (int32_t relogons = 0;; ++relogons) {
            if (ExchangeOnce(users, u, param, callerBuf, callerSize, waitMs) == 0) break;
            recvLen = param.struRecvBuf.nActualRecvBytes;
            ReleaseLinkBuffer(param.struRecvBuf, callerBuf);
            // Only a device that forgot the session gets a new login, and a
            // device that keeps forgetting gets no more than a few.
            if (param.struRecvBuf.nDvrStatus != kStatusSessionUnknown || relogons >= kCommandMaxRelogons)
                return -1;
            if (ReLogonDevice(u) != 0) return -1;
        }
    }
    recvBuf = param.struRecvBuf.pBuf;
    recvLen = param.struRecvBuf.nActualRecvBytes;
    return 0;
}

int32_t SimpleCommandToDvr(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen, uint32_t timeOutMs,
                           void *recvBuf, uint32_t recvBufSize, uint32_t *recvLen) {
    void *reply = recvBuf;
    uint32_t length = recvBufSize;
    const int32_t result = CommandWithUser(u, command, sendBuf, sendLen, timeOutMs, reply, length);
    // A content the caller gave no buffer for was received into one of the link's.
    if (result == 0 && reply != recvBuf) free(reply);
    if (recvLen) *recvLen = length;
    return result;
}

int32_t SimpleCommandToDvrExact(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen,
                                uint32_t timeOutMs, void *reply, uint32_t replyLen) {
    // With no buffer of the caller's, a content longer than expected is read
    // too instead of failing as too large for the buffer.
    void *content = nullptr;
    uint32_t length = 0;
    if (CommandWithUser(u, command, sendBuf, sendLen, timeOutMs, content, length) != 0) return -1;
    // A reply without content hands back no buffer (its length counts the header).
    const uint32_t received = content ? length : 0;
    const bool expected = received == replyLen;
    if (expected && received) memcpy(reply, content, received);
    free(content);
    if (!expected) {
        SetSdkLastError(NET_VIG_VERSIONNOMATCH);
        return -1;
    }
    return 0;
}

int32_t SendConfigFileWithUser(int32_t u, uint32_t command, const void *data, uint32_t length) {
    UserCtrl *users = GetUserCtrl();
    if (users->CheckUserIndex(u) != 0) return -1;
    if (!data || length == 0 || (command == kCmdConfigFileWithHead && length < kConfigFileHeadLen)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (int32_t relogons = 0;; ++relogons) {
        uint32_t status = 0;
        if (SendConfigFileOnce(users, u, command, bytes, length, &status) != 0) return -1;
        if (status == kReplyStatusOk) return 0;
        if (status != kStatusSessionUnknown || relogons >= kCommandMaxRelogons) {
            ConvertCommandStatusToErrorCode(status);
            return -1;
        }
        if (ReLogonDevice(u) != 0) return -1;
    }
}
