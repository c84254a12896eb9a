// Login, logout and relogin of one device. The login runs on the caller's
// thread over a link of the link table; logout and the relogin's keep-alive
// test are short exchanges. Credentials live in local buffers that are wiped
// before returning, and never reach a log line.
#include "base/usercontrol/UserLogon.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "QprUtil.h"
#include "base/codec/HmacMd5.h"
#include "base/codec/LoginCipher.h"
#include "base/codec/LoginSecrets.h"
#include "base/codec/Scramble.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/CommandProtocol.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

static_assert((int)LOGON_DEVICE_INFO_LEN == (int)USER_DEVICE_INFO_LEN, "device-information record is 80 bytes");

namespace {

// Device versions the link assumes: before the device answered (old header
// form), and after a challenge (new header form).
constexpr uint32_t kLinkVersionBeforeAnswer = 0x020220CE;
constexpr uint32_t kLinkVersionAfterChallenge = 0x0300209C;
constexpr uint32_t kStatusWrongCredentials = 3;
constexpr uint32_t kStatusVersionMismatch = 6;
constexpr uint32_t kStatusSessionUnknown = 30;
constexpr uint32_t kLogonReplyBuffer = 1024;
constexpr int32_t kMaxLowerings = 2;
constexpr int32_t kRelogonLockTries = 100;
constexpr uint32_t kRelogonLockPauseMs = 50;
constexpr char kPlainLogonVariable[] = "BREVANT_ALLOW_PLAIN_LOGIN";

// -1: not set (the environment decides), 0 refused, 1 allowed.
std::atomic<int32_t> g_plainCredentials{-1};

SdkErrorCode LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

void Wipe(void *buffer, size_t length) { explicit_bzero(buffer, length); }

uint32_t ConnectWait() {
    uint32_t waitMs = 0;
    GetGlobalCtrl()->GetConnectTime(&waitMs, nullptr);
    return waitMs;
}

// Address text and port of a device address for the log lines.
struct AddressText {
    char text[64] = {0};
    int port = 0;
    explicit AddressText(const QPR_ADDR_T &address) {
        if (!QPR_GetAddrStringEx(&address, text, sizeof(text))) text[0] = '\0';
        port = QPR_GetAddrPort(&address);
    }
};

// Encodes one credential with the login block cipher into its field: one
// 16-byte block, so a text longer than 16 characters leaves the field zero.
int32_t EncryptCredential(const char *text, size_t length, uint8_t *field) {
    if (length > LOGIN_CIPHER_BLOCK) return 0;
    uint8_t block[LOGIN_CIPHER_BLOCK] = {0};
    memcpy(block, text, length);
    uint32_t written = 0;
    int32_t result = EncryptLoginBlocks(block, sizeof(block), (uint32_t)length, field, LOGIN_CIPHER_BLOCK, &written);
    Wipe(block, sizeof(block));
    return result;
}

// Scrambles one credential into its field; an empty text leaves it zero.
int32_t ScrambleCredential(const char *text, size_t length, uint8_t *field) {
    if (length == 0) return 0;
    char out[SCRAMBLE_OUTPUT_LEN] = {0};
    if (ScramblePassword(text, out, (uint32_t)length) != 0) return -1;
    memcpy(field, out, strnlen(out, sizeof(out)));
    Wipe(out, sizeof(out));
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings and helpers

void SetLogonPlainCredentialsAllowed(int32_t allow) { g_plainCredentials.store(allow ? 1 : 0); }

int32_t IsLogonPlainCredentialsAllowed() {
    int32_t setting = g_plainCredentials.load();
    if (setting < 0) {
        const char *value = getenv(kPlainLogonVariable);
        setting = value && strcmp(value, "1") == 0 ? 1 : 0;
    }
    return setting == 1 ? 0 : -1;
}

bool IsRecentLogonVersion(uint32_t version) {
    return version >= 0x02011A0E || (version >= 0x01061A0E && version < 0x0200191B);
}

int32_t EncodeLogonCredentials(int32_t encoding, uint32_t clientVersion, const char *userName,
                               const char *password, const char *challenge, uint8_t body[LOGON_REQUEST_LEN]) {
    memset(body, 0, LOGON_REQUEST_LEN);
    uint8_t *userField = body;
    uint8_t *passwordField = body + LOGON_USER_FIELD;
    const size_t userLength = strnlen(userName, LOGON_USER_FIELD);
    const size_t passwordLength = strnlen(password, LOGON_PASSWORD_FIELD);
    int32_t result = 0;
    switch (encoding) {
        case LOGON_ENCODING_CHALLENGE: {
            const size_t keyLength = strnlen(challenge, LOGON_CHALLENGE_LEN - 1);
            result = HmacMd5((const uint8_t *)userName, userLength, (const uint8_t *)challenge, keyLength, userField);
            if (result == 0)
                result = HmacMd5((const uint8_t *)password, passwordLength, (const uint8_t *)challenge, keyLength,
                                 passwordField);
            break;
        }
        case LOGON_ENCODING_CIPHER:
            result = EncryptCredential(userName, userLength, userField);
            if (result == 0) result = EncryptCredential(password, passwordLength, passwordField);
            break;
        default:
            if (clientVersion >= kLogonClientVersionScrambled) {
                result = ScrambleCredential(userName, userLength, userField);
                if (result == 0) result = ScrambleCredential(password, passwordLength, passwordField);
            } else if (clientVersion == kLogonClientVersionPlain) {
                memcpy(userField, userName, userLength);
                memcpy(passwordField, password, passwordLength);
            }
            break;
    }
    if (result != 0) {
        Wipe(body, LOGON_REQUEST_LEN);
        // The scrambler and the cipher fail when the login secrets cannot be used: say why.
        const int32_t secretsError = LoginSecretsFaultError(GetLastLoginSecretsFault());
        SetSdkLastError(secretsError != 0 ? secretsError : NET_VIG_NOSUPPORT);
        return -1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Login

namespace {

enum class AttemptResult { Success, NewConnection, Failed };

// State of one login across its connection attempts.
struct LogonState {
    COMMAND_LINK_PARAM param{};
    int32_t encoding = LOGON_ENCODING_BY_VERSION;
    int32_t lowerings = 0;
    AddressText address;
    const char *userName;
    const char *password;
    uint8_t reply[kLogonReplyBuffer];
    uint8_t *deviceInfo;
    uint32_t *devUserId;
    uint32_t *devVersion;
    uint32_t *devProtocol;

    explicit LogonState(const QPR_ADDR_T &addr) : address(addr) {}
    ~LogonState() { Wipe(reply, sizeof(reply)); }
};

void LogRefusal(const LogonState &s, int32_t link, uint32_t status) {
    SDK_ERROR("[LogonDevice]login %s:%d error, cmd=0x%x, cmd_id=0x%x, status=%d", s.address.text, s.address.port,
              s.param.nCommand, (unsigned)link, (int)status);
}

// A failure that the status conversion left without an error code (statuses
// 0, 39 and 100 convert to 0) still reports one: the device's answer could
// not be used.
AttemptResult Fail() {
    if (LastError() == NET_VIG_NOERROR) SetSdkLastError(NET_VIG_NETWORK_ERRORDATA);
    return AttemptResult::Failed;
}

// Decodes the base64 challenge of a reply into `challenge` (64 bytes, at
// most 63 decoded bytes). False for an empty, malformed or too long one.
bool DecodeChallenge(const uint8_t *content, uint32_t length, char challenge[LOGON_CHALLENGE_LEN]) {
    return DecodeLogonChallenge(content, length, challenge);
}

// Lowers the client version after a version refusal. False when nothing may
// be lowered or when the next version would send the credentials in clear and
// that is not allowed; either way the last error stays the one of the
// device's refusal (1 for status 3, 6 for status 6).
bool LowerClientVersion(LogonState &s, uint32_t replyDeviceVersion) {
    if (s.lowerings >= kMaxLowerings) return false;
    if (IsRecentLogonVersion(s.param.nClientVersion) && IsRecentLogonVersion(replyDeviceVersion)) return false;
    const uint32_t next = s.param.nClientVersion > kLogonClientVersionScrambled ? kLogonClientVersionScrambled
                                                                                : kLogonClientVersionPlain;
    if (next == kLogonClientVersionPlain && s.encoding == LOGON_ENCODING_BY_VERSION &&
        IsLogonPlainCredentialsAllowed() != 0) {
        SDK_ERROR("[LogonDevice]login %s:%d: clear-text login declined: the next client version would send the "
                  "credentials in clear, which is not done unless allowed (%s=1); the device's last answer stands",
                  s.address.text, s.address.port, kPlainLogonVariable);
        return false;
    }
    s.param.nClientVersion = next;
    ++s.lowerings;
    return true;
}

// The exchanges of one connection.
AttemptResult RunLogonAttempt(LogonState &s, int32_t link) {
    char challenge[LOGON_CHALLENGE_LEN] = {0};
    bool challengeAnswered = false;
    for (;;) {
        uint8_t body[LOGON_REQUEST_LEN];
        if (EncodeLogonCredentials(s.encoding, s.param.nClientVersion, s.userName, s.password, challenge, body) != 0) {
            SDK_ERROR("[LogonDevice]login %s:%d error, credentials cannot be encoded, nothing sent: login secrets "
                      "file %s: %s",
                      s.address.text, s.address.port, GetLastLoginSecretsPath(),
                      LoginSecretsFaultText(GetLastLoginSecretsFault()));
            Wipe(challenge, sizeof(challenge));
            return AttemptResult::Failed;
        }
        memset(s.reply, 0, sizeof(s.reply));
        COMMAND_SEND_BUF send = {body, sizeof(body)};
        COMMAND_RECV_BUF recv{};
        recv.pBuf = s.reply;
        recv.len = sizeof(s.reply);
        const int32_t result = SendCommandWithRecv(link, s.param.nCommand, &send, &recv);
        Wipe(body, sizeof(body));
        Wipe(challenge, sizeof(challenge));
        const uint32_t status = recv.nDvrStatus;
        // Statuses 39 and 100 convert to error 0; a failed read of their
        // content replaces it, and then the reply cannot be used.
        const bool whole = LastError() == NET_VIG_NOERROR;

        if (result == 0 && status == kReplyStatusOk) {
            *s.devVersion = recv.nValue;
            ParseLogonReply(s.reply, recv.nActualRecvBytes, s.deviceInfo, s.devUserId, s.devProtocol);
            return AttemptResult::Success;
        }
        if (s.encoding == LOGON_ENCODING_CIPHER) {
            LogRefusal(s, link, status);
            return Fail();
        }
        if (status == kReplyStatusLoginChallenge && whole) {
            if (challengeAnswered || !DecodeChallenge(s.reply, recv.nActualRecvBytes, challenge)) {
                LogRefusal(s, link, status);
                Wipe(challenge, sizeof(challenge));
                return Fail();
            }
            s.param.nDevVersion = kLinkVersionAfterChallenge;
            CommandSetLinkParam(link, &s.param);
            s.encoding = LOGON_ENCODING_CHALLENGE;
            challengeAnswered = true;
            continue;
        }
        LogRefusal(s, link, status);
        if (status == kReplyStatusEncryptedLogin && whole) {
            s.param.nCommand = CMD_LOGIN_ENCRYPTED;
            s.encoding = LOGON_ENCODING_CIPHER;
            return AttemptResult::NewConnection;
        }
        if (status == kStatusWrongCredentials || status == kStatusVersionMismatch) {
            return LowerClientVersion(s, recv.nValue) ? AttemptResult::NewConnection : Fail();
        }
        return Fail();
    }
}

}  // namespace

int32_t LogonDevice(const QPR_ADDR_T *address, const char *userName, const char *password,
                    uint8_t deviceInfo[LOGON_DEVICE_INFO_LEN], uint32_t *devUserId, uint32_t *devVersion,
                    uint32_t *devProtocol) {
    if (!address || !userName || !password || !deviceInfo || !devUserId || !devVersion || !devProtocol) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    LogonState s(*address);
    s.param.nLinkMode = COMMAND_LINK_TCP;
    s.param.nCommand = CMD_LOGIN;
    s.param.nDevVersion = kLinkVersionBeforeAnswer;
    s.param.nClientVersion = kLogonClientVersionFirst;
    s.param.struDevAddr = *address;
    s.param.nConnectTimeOut = ConnectWait();
    s.userName = userName;
    s.password = password;
    s.deviceInfo = deviceInfo;
    s.devUserId = devUserId;
    s.devVersion = devVersion;
    s.devProtocol = devProtocol;

    AttemptResult outcome = AttemptResult::Failed;
    for (;;) {
        SDK_DEBUG("[LogonDevice] login %s:%d in", s.address.text, s.address.port);
        int32_t link = -1;
        if (OpenCommandConnection(&s.param, nullptr, nullptr, &link) != 0) {
            SDK_ERROR("[LogonDevice] OpenCommandConnection FAILED, login %s:%d, cmd=%d", s.address.text,
                      s.address.port, (int)s.param.nCommand);
            return -1;
        }
        outcome = RunLogonAttempt(s, link);
        const SdkErrorCode cause = LastError();
        DestroyCommandConnection(link);
        SetSdkLastError(cause);
        if (outcome != AttemptResult::NewConnection) break;
    }

    const uint32_t v = outcome == AttemptResult::Success ? *devVersion : 0;
    char serial[USER_SERIAL_LEN + 1] = {0};
    if (outcome == AttemptResult::Success) memcpy(serial, deviceInfo, USER_SERIAL_LEN);
    SDK_DEBUG("[LogonDevice]login %s:%d out, device_ver=%02d%02d%04d%02d%02d, protocol=0x%x sn=%20s", s.address.text,
              s.address.port, (int)(v >> 24), (int)((v >> 16) & 0xFF), 2000 + (int)((v >> 10) & 0x3F),
              (int)((v >> 6) & 0x0F), (int)(v & 0x3F), outcome == AttemptResult::Success ? *devProtocol : 0u, serial);
    if (outcome != AttemptResult::Success) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return 0;
}

// ---------------------------------------------------------------------------
// Logout and relogin

namespace {

// One short exchange of `command` for login u with its device user id,
// version and address. Gives the reply status in *status.
int32_t ShortExchangeForUser(int32_t u, uint32_t command, uint32_t *status) {
    UserCtrl *users = GetUserCtrl();
    SHORT_COMMAND_PARAM p{};
    p.dwSize = sizeof(p);
    p.struLinkParam.nLinkMode = COMMAND_LINK_TCP;
    p.struLinkParam.nCommand = command;
    p.struLinkParam.nUserId = users->GetDevUserID(u);
    p.struLinkParam.nDevVersion = users->GetDevVersion(u);
    users->GetUserAddress(u, &p.struLinkParam.struDevAddr);
    p.struLinkParam.nConnectTimeOut = ConnectWait();
    const int32_t result = ShellExecuteCommand::CreateCommandInstance(&p);
    // Content the link allocated for an unexpected reply body.
    free(p.struRecvBuf.pBuf);
    *status = p.struRecvBuf.nDvrStatus;
    return result;
}

}  // namespace

int32_t LogoffDevice(int32_t u) {
    if (GetUserCtrl()->CheckUserIndex(u) != 0) return -1;
    uint32_t status = 0;
    if (ShortExchangeForUser(u, CMD_LOGOUT, &status) == 0) return 0;
    if (status == kStatusSessionUnknown) {
        SetSdkLastError(NET_VIG_NOERROR);
        return 0;
    }
    return -1;
}

int32_t ReLogonDevice(int32_t u) {
    if (GetGlobalCtrl()->IsRelogonEnabled() != 0) {
        SetSdkLastError(NET_VIG_USERNOTEXIST);
        return -1;
    }
    UserCtrl *users = GetUserCtrl();
    if (users->CheckUserIndex(u) != 0) return -1;

    bool locked = false;
    for (int32_t i = 0; i < kRelogonLockTries; ++i) {
        if (users->TryLockUserByIndex(u) == 0) {
            locked = true;
            break;
        }
        // A login deleted meanwhile: nothing to wait for.
        if (users->CheckUserIndex(u) != 0) return -1;
        QPR_Sleep(kRelogonLockPauseMs);
    }
    if (!locked) {
        SDK_ERROR("[ReLogonDevice] reLogon device failed,  because TryLockUserByIndex error, user_id=%d", (int)u);
        return -1;
    }

    users->RefreshUserAddress(u);
    int32_t result = -1;
    uint32_t status = 0;
    if (ShortExchangeForUser(u, CMD_KEEPALIVE, &status) == 0) {
        result = 0;
    } else if (status == kStatusSessionUnknown) {
        USER_LOGIN_RECORD record;
        if (users->GetLoginRecord(u, &record) == 0) {
            uint8_t info[LOGON_DEVICE_INFO_LEN] = {0};
            uint32_t devUserId = 0, devVersion = 0, devProtocol = 0;
            if (LogonDevice(&record.devAddress, record.userName, record.password, info, &devUserId, &devVersion,
                            &devProtocol) == 0) {
                users->SetDevUserID(u, devUserId);
                users->SetDevVersion(u, devVersion);
                users->SetDevProtocol(u, devProtocol);
                USER_DEVICE_SUMMARY summary = *users->GetDeviceInfo(u);
                BuildDeviceSummary(info, &summary);
                users->SetDeviceInfo(u, &summary);
                result = 0;
            }
            Wipe(&record, sizeof(record));
        }
    }
    const SdkErrorCode cause = LastError();
    users->UnlockUserByIndex(u);
    SetSdkLastError(cause);
    return result;
}
