// Exported login and logout functions and the device lookups at IP servers
// and DDNS services.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "Brevant.h"
#include "QprSocket.h"
#include "base/common/ModuleRegistry.h"
#include "base/protocol/CommandFactory.h"
#include "base/protocol/DDNSLookup.h"
#include "base/protocol/DeviceCommandCode.h"
#include "base/protocol/IPServerLookup.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "export/ExportFrame.h"
#include "module/alarm/AlarmEngine.h"

// NET_VIG_Login_V30 fills the caller's record with a plain memcpy of the device information bytes,
// so every offset is part of the exported layout. A member moved or resized in the header would
// shift values silently in the caller; the build stops here instead.
static_assert(sizeof(NET_VIG_DEVICE_INFO) == 80, "device information record is 80 bytes");
static_assert(offsetof(NET_VIG_DEVICE_INFO, byChanNum) == 52, "channel count at 52");
static_assert(offsetof(NET_VIG_DEVICE_INFO, wInfo62) == 62, "16-bit value at 62");
static_assert(offsetof(NET_VIG_DEVICE_INFO, byRes66) == 66, "reserved from 66");
// NET_VIG_Login hands out the first 54 bytes of the 80-byte record. That cut still holds the
// channel count at 52 and ends before the 16-bit value at 62.
static_assert(sizeof(NET_VIG_DEVICEINFO) == 54, "older device information record is 54 bytes");

namespace {

constexpr size_t kHostTextMax = 128;
constexpr size_t kIPv4TextMax = 16;
// The name and serial limits bound lengths that the caller passes in. They are checked before the
// bytes are copied into the query record.
constexpr size_t kNickNameMax = 32;
constexpr size_t kSerialMax = 48;
// The port decides the way of the address lookup: 80 goes straight to HTTP, 7071 uses only the IP
// server query, and another port tries the query first and HTTP after it fails.
constexpr uint16_t kDdnsPort = 80;
constexpr uint16_t kIPServerOnlyPort = 7071;
// Error of a name lookup whose reply is not a name (device operation failed).
constexpr SdkErrorCode kErrorNameLookupFailed = 29;
// The extra element takes the zero byte of the literal. Login copies only the USER_STREAM_KEY_LEN
// bytes in front of it.
constexpr char kNoStreamKeyMarker[USER_STREAM_KEY_LEN + 1] = "PlainVideoMarker";

// A resolved address text (at most 128 characters and the zero byte).
struct ResolvedText {
    // The zero fill does two jobs: it terminates whatever ResolveHostText copies in, and it leaves
    // an empty text when no entry was usable.
    char text[kHostTextMax + 1] = {0};
};

// Host text of at most 128 characters, else error 17.
bool HostTextUsable(const char *host) { return host && strnlen(host, kHostTextMax + 1) <= kHostTextMax; }

// Resolves a host text: the first address whose text is not "::1". Error 17
// when the resolver fails or returns nothing; the text stays empty when every
// entry is "::1".
bool ResolveHostText(const char *host, ResolvedText *out) {
    QPR_ADDRINFO_T *list = nullptr;
    if (QPR_GetAddrInfo(host, nullptr, nullptr, &list) != 0 || !list) {
        // A failing resolver call may still have set the list, so it is freed here too.
        if (list) QPR_FreeAddrInfo(list);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return false;
    }
    for (QPR_ADDRINFO_T *node = list; node; node = node->next) {
        char text[kHostTextMax] = {0};
        // An entry that cannot be written as text is passed over like "::1". If no entry is left,
        // the function still returns true with an empty text, so a caller has to look at the text
        // as well as the result.
        if (!QPR_GetAddrStringEx(&node->addr, text, sizeof(text))) continue;
        if (strcmp(text, "::1") == 0) continue;
        // At most 127 characters are copied into a zeroed buffer of 129, so the result stays
        // terminated.
        memcpy(out->text, text, strnlen(text, sizeof(text) - 1));
        break;
    }
    QPR_FreeAddrInfo(list);
    return true;
}

// Copies at most `bound` - 1 characters and the zero byte.
void CopyBounded(char *dest, const char *source, size_t bound) {
    // With a bound of 32, a source of 40 characters gives 31 characters and a zero byte at index
    // 31. The source needs no terminator within those 31. The bound must be at least 1, since 0
    // would wrap around to a huge length.
    const size_t n = strnlen(source, bound - 1);
    memcpy(dest, source, n);
    dest[n] = '\0';
}

// Tells the device to forget a session the user table could not take.
void LogoutUnstoredSession(const USER_LOGIN_RECORD &record) {
    // The command is built by hand from the login record, because a session that AddUser refused
    // has no user index to send it through.
    SHORT_COMMAND_PARAM p{};
    p.dwSize = sizeof(p);
    p.struLinkParam.nLinkMode = COMMAND_LINK_TCP;
    p.struLinkParam.nCommand = CMD_LOGOUT;
    p.struLinkParam.nUserId = record.devUserId;
    p.struLinkParam.nDevVersion = record.devVersion;
    p.struLinkParam.struDevAddr = record.devAddress;
    ShellExecuteCommand::CreateCommandInstance(&p);
    // The parameter starts zeroed, so without a reply buffer this frees null, which does nothing.
    // The outcome of the command is not looked at: the login has failed either way.
    free(p.struRecvBuf.pBuf);
}

// The steps both logouts share after their own first steps.
BOOL LogoutUser(LONG u, bool closeSessions) {
    UserCtrl *users = GetUserCtrl();
    // A wrong index is refused before anything is closed or sent.
    if (users->CheckUserIndex(u) != 0) return FALSE;
    if (closeSessions) {
        SDK_DEBUG("[%d] Logout_v30 in CallRigisteredFuncCloseUIDLink", (int)u);
        // The user's sessions are closed while the user is still in the table; DelUser comes last.
        CallRigisteredFuncCloseUIDLink(u);
    } else {
        SDK_DEBUG("[%d] Logout in LogoffDevice", (int)u);
    }
    USER_LOGIN_RECORD record;
    if (users->GetLoginRecord(u, &record) != 0) return FALSE;
    // Only this flag is needed from the record. It is saved first because the whole copy is then
    // wiped, and explicit_bzero is used since the compiler may not drop it the way it may drop a
    // memset of a dying variable.
    const bool pushLogin = record.summary.pushLogin != 0;
    explicit_bzero(&record, sizeof(record));
    // A normal login is ended by a logout to the device, a push login by stopping the work on its
    // heart link. A failed StopCmsWork is only logged, so the user entry is removed all the same.
    if (!pushLogin) {
        LogoffDevice(u);
    } else {
        const int32_t link = users->GetHeartLinkIndex(u);
        if (GetCmsEngine()->StopCmsWork(link) != 0)
            SDK_DEBUG("push--[%d] Logout_v30 in StopCmsWork failed, lHandle[%d]", (int)u, (int)link);
    }
    if (users->DelUser(u) != 0) {
        if (closeSessions) SDK_ERROR("[%d] Logout_v30 out deluser failed", (int)u);
        return FALSE;
    }
    if (closeSessions) SDK_DEBUG("[%d] Logout_v30 in DelUser success", (int)u);
    return ExportSuccess();
}

}  // namespace

extern "C" {

// Resolves the host, logs in at the device, then stores the session in the user table, whose index
// is the returned user id. The caller's record is written only after all of that worked. Each exit
// after the password was copied wipes the local record.
LONG NET_VIG_Login_V30(const char *sDVRIP, WORD wDVRPort, const char *sUserName, const char *sPassword,
                       NET_VIG_DEVICE_INFO *lpDeviceInfo) {
    if (!ExportInitialised()) return -1;
    if (!HostTextUsable(sDVRIP)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    ResolvedText resolved;
    if (!ResolveHostText(sDVRIP, &resolved)) return -1;
    // An empty text (the host resolved only to "::1") would become the
    // any-address: refused like "0.0.0.0".
    if (resolved.text[0] == '0' || resolved.text[0] == '\0' || !sUserName || !sPassword) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Only IPv6 texts contain a colon, so this chooses both the length check and the address
    // family.
    const bool ipv6 = strchr(resolved.text, ':') != nullptr;
    if (!ipv6 && strlen(resolved.text) > kIPv4TextMax) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }

    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    QPR_MakeAddrByString(ipv6 ? QPR_AF_INET6 : QPR_AF_INET, resolved.text, wDVRPort, &record.devAddress);
    // Names and passwords too long for the record are cut only in this stored copy; LogonDevice
    // gets the caller's full texts.
    CopyBounded(record.userName, sUserName, sizeof(record.userName));
    CopyBounded(record.password, sPassword, sizeof(record.password));
    CopyBounded(record.hostText, sDVRIP, sizeof(record.hostText));
    memcpy(record.streamKey, kNoStreamKeyMarker, USER_STREAM_KEY_LEN);
    uint8_t info[USER_DEVICE_INFO_LEN] = {0};

    if (LogonDevice(&record.devAddress, sUserName, sPassword, info, &record.devUserId, &record.devVersion,
                    &record.devProtocol) != 0) {
        // The error is read only for the log line. It is not set again here, so the caller finds
        // the cause that the login left.
        SdkErrorCode cause = 0;
        GetGlobalCtrl()->GetLastError(&cause);
        SDK_ERROR("NET_VIG_Login_V30 login %s:%d failed, user=%s, error=%d", resolved.text, (int)wDVRPort,
                  record.userName, (int)cause);
        explicit_bzero(&record, sizeof(record));
        return -1;
    }
    BuildDeviceSummary(info, &record.summary);

    int32_t userId = -1;
    if (GetUserCtrl()->AddUser(&record, &userId) != 0) {
        // The device already holds a session now, so it is told to drop it. The error of AddUser
        // is read before that command and set again after it, since the command may leave an error
        // of its own.
        SdkErrorCode cause = 0;
        GetGlobalCtrl()->GetLastError(&cause);
        LogoutUnstoredSession(record);
        SetSdkLastError(cause);
        explicit_bzero(&record, sizeof(record));
        return -1;
    }
    explicit_bzero(&record, sizeof(record));
    if (lpDeviceInfo) memcpy(lpDeviceInfo, info, sizeof(info));
    SetSdkLastError(NET_VIG_NOERROR);
    return userId;
}

LONG NET_VIG_Login(const char *sDVRIP, WORD wDVRPort, const char *sUserName, const char *sPassword,
                   NET_VIG_DEVICEINFO *lpDeviceInfo) {
    NET_VIG_DEVICE_INFO info;
    memset(&info, 0, sizeof(info));
    // The full login fills a local 80-byte record, as the caller's older one has room for only 54
    // bytes. After a failure the caller's record stays untouched.
    const LONG userId = NET_VIG_Login_V30(sDVRIP, wDVRPort, sUserName, sPassword, &info);
    if (userId >= 0 && lpDeviceInfo) memcpy(lpDeviceInfo, &info, sizeof(*lpDeviceInfo));
    return userId;
}

BOOL NET_VIG_Logout_V30(LONG lUserID) {
    if (!ExportInitialised()) return FALSE;
    // Unlike NET_VIG_Logout, this also closes the sessions registered for the user before logging
    // out.
    return LogoutUser(lUserID, true);
}

BOOL NET_VIG_Logout(LONG lUserID) {
    if (!ExportInitialised()) return FALSE;
    return LogoutUser(lUserID, false);
}

BOOL NET_VIG_GetDVRIPByResolveSvr_EX(const char *sServerIP, WORD wServerPort, const BYTE *sDVRName, WORD wDVRNameLen,
                                     const BYTE *sDVRSerialNumber, WORD wDVRSerialLen, char *sGetIP, DWORD *dwPort) {
    if (!ExportInitialised()) return FALSE;
    if (!HostTextUsable(sServerIP)) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    ResolvedText server;
    if (!ResolveHostText(sServerIP, &server)) return FALSE;
    // One of name and serial is enough: a name length of 0 with a serial length of 9 passes even
    // with a null name. A non-zero length needs its pointer and must keep within the limit, so a
    // name length of 33 is refused.
    if (server.text[0] == '0' || !sGetIP || !dwPort || (wDVRNameLen == 0 && wDVRSerialLen == 0) ||
        (!sDVRName && !sDVRSerialNumber) || (wDVRNameLen && (!sDVRName || wDVRNameLen > kNickNameMax)) ||
        (wDVRSerialLen && (!sDVRSerialNumber || wDVRSerialLen > kSerialMax)))
        return ExportFailure(NET_VIG_PARAMETER_ERROR);

    const char *nick = reinterpret_cast<const char *>(sDVRName);
    const char *serial = reinterpret_cast<const char *>(sDVRSerialNumber);
    // Asks by HTTP and writes the caller's outputs only on success. The whole address buffer is
    // copied, so sGetIP must have room for DDNS_ADDRESS_TEXT bytes.
    auto viaHttp = [&](uint16_t port) -> BOOL {
        char address[DDNS_ADDRESS_TEXT] = {0};
        uint32_t devicePort = 0;
        if (QueryResolveSvrHttp(server.text, port, nick, wDVRNameLen, serial, wDVRSerialLen, address, &devicePort) !=
            0)
            return FALSE;
        memcpy(sGetIP, address, sizeof(address));
        *dwPort = devicePort;
        return ExportSuccess();
    };
    if (wServerPort == kDdnsPort) return viaHttp(kDdnsPort);

    RESOLVE_SVR_QUERY query;
    // Zeroed so that a name or serial shorter than its field is padded with zero bytes, and one
    // that was not given reads as empty.
    memset(&query, 0, sizeof(query));
    query.dwQueryType = RESOLVE_QUERY_BY_NAME;
    QPR_MakeAddrByString(QPR_AF_INET, server.text, wServerPort, &query.struSvrAddr);
    if (nick && wDVRNameLen) memcpy(query.struByName.sNickName, nick, wDVRNameLen);
    if (serial && wDVRSerialLen) memcpy(query.struByName.sSerialNumber, serial, wDVRSerialLen);
    RESOLVE_SVR_RESULT result;
    memset(&result, 0, sizeof(result));
    if (QueryResolveSvr(&query, &result) != 0) {
        // Port 7071 ends here with the error of the query; other ports ask the same server again
        // by HTTP.
        if (wServerPort == kIPServerOnlyPort) return FALSE;
        return viaHttp(wServerPort);
    }
    // The server did answer, but not with an address. This is an error of its own and does not
    // lead to the HTTP attempt.
    if (result.byReplyKind != RESOLVE_REPLY_ADDRESS) return ExportFailure(NET_VIG_NETWORK_RECV_ERROR);
    CopyBounded(sGetIP, result.struAddress.sAddress, RESOLVE_ADDRESS_TEXT);
    *dwPort = result.struAddress.wPort;
    return ExportSuccess();
}

BOOL NET_VIG_GetDVRIPByResolveSvr(const char *sServerIP, WORD wServerPort, const BYTE *sDVRName, WORD wDVRNameLen,
                                  const BYTE *sDVRSerialNumber, WORD wDVRSerialLen, char *sGetIP) {
    // The extended form refuses a null port pointer, so the port goes to a local and is dropped.
    DWORD port = 0;
    return NET_VIG_GetDVRIPByResolveSvr_EX(sServerIP, wServerPort, sDVRName, wDVRNameLen, sDVRSerialNumber,
                                           wDVRSerialLen, sGetIP, &port);
}

BOOL NET_VIG_GetDVRNAMEByResolveSvr(const char *sServerIP, WORD wServerPort, const char *sIP, char *sDVRName) {
    if (!ExportInitialised()) return FALSE;
    if (!HostTextUsable(sServerIP) || !HostTextUsable(sIP)) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    ResolvedText server, device;
    if (!ResolveHostText(sServerIP, &server) || !ResolveHostText(sIP, &device)) return FALSE;
    if (server.text[0] == '0' || device.text[0] == '0' || !sDVRName) return ExportFailure(NET_VIG_PARAMETER_ERROR);

    RESOLVE_SVR_QUERY query;
    memset(&query, 0, sizeof(query));
    query.dwQueryType = RESOLVE_QUERY_BY_ADDRESS;
    QPR_MakeAddrByString(QPR_AF_INET, server.text, wServerPort, &query.struSvrAddr);
    // The device is looked up by its address alone, hence port 0.
    QPR_MakeAddrByString(QPR_AF_INET, device.text, 0, &query.struDevAddr);
    RESOLVE_SVR_RESULT result;
    memset(&result, 0, sizeof(result));
    if (QueryResolveSvr(&query, &result) != 0) return FALSE;
    if (result.byReplyKind != RESOLVE_REPLY_NAME) return ExportFailure(kErrorNameLookupFailed);
    // The name field is not always terminated: at most 31 characters fit the
    // caller's 32 bytes with the zero byte.
    CopyBounded(sDVRName, result.sName, RESOLVE_NAME_LEN);
    return ExportSuccess();
}

}  // extern "C"
