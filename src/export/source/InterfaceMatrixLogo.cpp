// The logo upload of a matrix decoder channel: a two-phase exchange on a
// command link of its own. The 32-byte header goes first; when the device
// accepts it (status 1) the logo data follow in one piece as raw content and
// the device's length-prefixed answer carries the final status.
#include <stdlib.h>
#include <string.h>

#include "Brevant.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandProtocol.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "module/config/ConfigBaseFun.h"

namespace {

constexpr uint32_t kLogoCommand = 0x4053E;
constexpr uint32_t kLogoClientVersion = 0x04012E05;
constexpr uint32_t kLogoConnectTimeOutMs = 5000;
constexpr uint32_t kLogoRecvTimeOutMs = 30000;
constexpr uint32_t kStatusDone = 1;
constexpr uint32_t kStatusRelogin = 30;
constexpr uint32_t kLogoHeadSize = 32;
// The answer to the data: two big-endian words, the second the status.
constexpr uint32_t kAnswerSize = 8;

void BuildLogoHead(const NET_VIG_LOGO_HEADER &h, DWORD channel, uint8_t head[kLogoHeadSize]) {
    memset(head, 0, kLogoHeadSize);
    head[0] = (uint8_t)channel;
    CfgStoreBE32(head + 4, h.dwWord1);
    CfgStoreBE32(head + 8, h.dwWord2);
    CfgStoreBE16(head + 12, h.wValue1);
    CfgStoreBE16(head + 14, h.wValue2);
    head[20] = h.byByte1;
    head[21] = h.byByte2;
    CfgStoreBE32(head + 28, h.dwLogoLength);
}

// The link of one upload, destroyed when it goes out of scope.
struct LogoLink {
    int32_t id = -1;
    ~LogoLink() { Destroy(); }
    void Destroy() {
        if (id >= 0) DestroyCommandConnection(id);
        id = -1;
    }
};

// Sends the data and reads the answer: the answer's status, or false with the last error set.
bool SendLogoData(int32_t link, const char *data, uint32_t length, uint32_t *status) {
    // The data go from a copy of their own, in one piece.
    void *copy = malloc(length ? length : 1);
    if (!copy) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return false;
    }
    if (length) memcpy(copy, data, length);
    COMMAND_SEND_BUF send = {copy, length};
    COMMAND_RECV_BUF recv;
    memset(&recv, 0, sizeof(recv));
    recv.nTimeOut = kLogoRecvTimeOutMs;
    const bool sent = SendCommandContentWithRecv(link, &send, &recv) == 0;
    free(copy);
    // The link hands back an answer buffer of its own.
    uint8_t *answer = static_cast<uint8_t *>(recv.pBuf);
    const uint32_t got = answer ? recv.nActualRecvBytes : 0;
    bool ok = sent;
    if (ok && (!answer || got < kAnswerSize || recv.len < kAnswerSize)) {
        // An answer without its status word cannot be read as a success.
        SetSdkLastError(NET_VIG_VERSIONNOMATCH);
        ok = false;
    }
    if (ok) *status = CfgLoadBE32(answer + 4);
    free(answer);
    return ok;
}

}  // namespace

extern "C" BOOL NET_VIG_UploadLogo(LONG lUserID, DWORD dwDispChanNum, NET_VIG_LOGO_HEADER *lpDispLogoCfg,
                                   char *sLogoBuffer) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!lpDispLogoCfg || !sLogoBuffer) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t head[kLogoHeadSize];
    BuildLogoHead(*lpDispLogoCfg, dwDispChanNum, head);

    UserCtrl *users = GetUserCtrl();
    COMMAND_LINK_PARAM param;
    memset(&param, 0, sizeof(param));
    param.nLinkMode = COMMAND_LINK_TCP;
    param.nCommand = kLogoCommand;
    param.nDevVersion = users->GetDevVersion(lUserID);
    param.nUserId = users->GetDevUserID(lUserID);
    param.nClientVersion = kLogoClientVersion;
    param.nConnectTimeOut = kLogoConnectTimeOutMs;
    users->GetUserAddress(lUserID, &param.struDevAddr);
    LogoLink link;
    if (OpenCommandConnection(&param, nullptr, nullptr, &link.id) != 0) {
        link.id = -1;
        return FALSE;
    }

    COMMAND_SEND_BUF send = {head, kLogoHeadSize};
    COMMAND_RECV_BUF recv;
    memset(&recv, 0, sizeof(recv));
    uint8_t reply[64];
    recv.pBuf = reply;
    recv.len = sizeof(reply);
    recv.nTimeOut = kLogoRecvTimeOutMs;
    uint32_t status = 0;
    if (SendCommandWithRecv(link.id, kLogoCommand, &send, &recv) != 0) {
        SDK_LOG(SDK_LOG_ERROR, "UploadLogo SimpleCommandToDvr failed, id: %d, chan : %d!", (int)lUserID,
                (int)dwDispChanNum);
        link.Destroy();
        // A device that no longer knows the login: log in again, and still report the refusal.
        if (recv.nDvrStatus != kStatusRelogin || ReLogonDevice(lUserID) != 0) return FALSE;
        status = kStatusRelogin;
    } else {
        status = recv.nDvrStatus;
    }
    SDK_LOG(SDK_LOG_INFO, "UploadLogo SimpleCommandToDv , id: %d, status : %d, nCommandIndex : %d!", (int)lUserID,
            (int)status, (int)link.id);

    if (status == kStatusDone && link.id >= 0) {
        if (!SendLogoData(link.id, sLogoBuffer, lpDispLogoCfg->dwLogoLength, &status)) {
            SdkErrorCode error = NET_VIG_NETWORK_RECV_ERROR;
            GetGlobalCtrl()->GetLastError(&error);
            const int32_t id = link.id;
            link.Destroy();
            SDK_LOG(SDK_LOG_ERROR, "UploadLogo SimpleCommandToDvr failed, id: %d, status : %d!, nCommandIndex : %d",
                    (int)lUserID, (int)status, (int)id);
            return ExportFailure(error);
        }
    }
    link.Destroy();
    SDK_LOG(SDK_LOG_INFO, "UploadLogo SimpleCommandToDvr, id: %d, status : %d!", (int)lUserID, (int)status);
    if (status != kStatusDone) {
        ConvertCommandStatusToErrorCode(status);
        return FALSE;
    }
    return ExportSuccess();
}
