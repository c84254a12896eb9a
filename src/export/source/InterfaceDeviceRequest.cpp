// Exported device requests: ask a push-mode device to open a live-view,
// playback, voice or alarm link back to the client; the link then arrives on
// a listen server. Each is one command to the device, its numbers big-endian.
#include <stddef.h>
#include <string.h>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordEngine.h"

// Applications fill these records and the functions below read them by member, so the layout is a
// contract with the caller. A shifted member would put wrong ports or addresses into the request
// without any error.
static_assert(sizeof(NET_VIG_PREVIEW_REQUEST) == 152, "preview request record is 152 bytes");
static_assert(offsetof(NET_VIG_PREVIEW_REQUEST, wClientPort) == 146, "client port at 146");
static_assert(offsetof(NET_VIG_PREVIEW_REQUEST, byQuery) == 151, "query flag at 151");
static_assert(offsetof(NET_VIG_PREVIEW_REQUEST_RESULT, dwSessionID) == 148, "session id at 148");
static_assert(offsetof(NET_VIG_PLAYBACK_REQUEST, sClientIP) == 104, "client address at the 105th byte");
static_assert(offsetof(NET_VIG_PLAYBACK_REQUEST, wClientPort) == 248, "client port at the 249th byte");
static_assert(offsetof(NET_VIG_PLAYBACK_REQUEST, dwSessionID) == 252, "session id at the 253rd byte");
static_assert(offsetof(NET_VIG_VOICE_REQUEST, sClientIP) == 4, "client address from the fifth byte");
static_assert(offsetof(NET_VIG_VOICE_REQUEST, wClientPort) == 148, "client port at the 149th byte");
static_assert(offsetof(NET_VIG_ALARMSETUP_REQUEST, wClientPort) == 144, "client port at 144");

namespace {

// Sent when byQuery is set; the two commands after it are chosen by byLinkType, 0 for the first
// and 1 for the second.
constexpr uint32_t kCmdPreviewQuery = 0x111421;
constexpr uint32_t kCmdPreviewTcp = 0x30000;
constexpr uint32_t kCmdPreviewUdp = 0x30001;
constexpr uint32_t kCmdPlaybackByName = 0x30101;
constexpr uint32_t kCmdPlaybackByTime = 0x30102;
constexpr uint32_t kCmdVoice = 0x30500;
constexpr uint32_t kCmdVoiceV30 = 0x111030;
constexpr uint32_t kCmdAlarmSetup = 0x30400;
constexpr uint32_t kCmdAlarmSetupV30 = 0x111020;
// The lowest device version that gets the V30 voice and alarm commands; the comparison includes
// the value itself.
constexpr uint32_t kVersionV30Commands = 0x0300209C;

// The client's dotted IPv4 text as four bytes, first number first; any other
// text gives four zero bytes.
void PutClientIPv4(uint8_t *wire, const char text[16]) {
    // The converter serves both directions and so takes a writable text pointer. With kDirSet the
    // text is the input, which is why the const is cast away.
    ConvertIPv4Text(wire, const_cast<char *>(text), cfg::kDirSet, kIpv4NetworkOrder);
}

// Each request calls this once and keeps the value, so that the number sent and the number
// reported to the caller are the same.
uint32_t SessionId() { return GetGlobalCtrl()->GetCurrentTick(); }

bool NewCommands(LONG user) { return GetUserCtrl()->GetDevVersion(user) >= kVersionV30Commands; }

}  // namespace

// Works in two ways. With byQuery set it asks the device for an address and two ports and needs
// pResult; otherwise it sends the client's own address and ports for the device to connect to, and
// pResult is optional.
BOOL NET_VIG_PreviewRequest(LONG lUserID, LONG lChannel, NET_VIG_PREVIEW_REQUEST *pRequest,
                            NET_VIG_PREVIEW_REQUEST_RESULT *pResult) {
    if (!ExportInitialised()) return FALSE;
    if (!pRequest) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    const uint32_t session = SessionId();
    if (pRequest->byQuery) {
        if (!pResult) return ExportFailure(NET_VIG_PARAMETER_ERROR);
        // The channel is in bytes 0-1, the stream type in byte 2 and the session in bytes 4-7; the
        // rest stays zero.
        uint8_t request[12] = {0};
        // Only the low 16 bits of the channel are sent: channel 33 becomes 00 21.
        CfgStoreBE16(request, (uint16_t)lChannel);
        request[2] = pRequest->byStreamType;
        CfgStoreBE32(request + 4, session);
        uint8_t reply[36] = {0};
        if (SimpleCommandToDvr(lUserID, kCmdPreviewQuery, request, sizeof(request), 0, reply, sizeof(reply)) != 0)
            return FALSE;
        // Nothing is written to pResult until the command has succeeded. The address starts the
        // reply and the ports are big-endian at bytes 24 and 28, so 1F 90 gives 8080.
        ConvertIpAddress(reply, pResult->sAddress, cfg::kDirGet, kIpv4NetworkOrder);
        pResult->wPort = CfgLoadBE16(reply + 24);
        pResult->wSecondPort = CfgLoadBE16(reply + 28);
        // The session is the number sent above, not something read from the reply.
        pResult->dwSessionID = session;
        return ExportSuccess();
    }
    // Tested only now because a query does not use the link type. It also makes the two-way choice
    // of command below complete.
    if (pRequest->byLinkType > 1) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t request[48] = {0};
    // The request starts with its own length, 48, stored as 00 30.
    CfgStoreBE16(request, sizeof(request));
    request[2] = 1;
    CfgStoreBE16(request + 4, (uint16_t)lChannel);
    request[6] = pRequest->byStreamType;
    ConvertIpAddress(request + 12, pRequest->sClientIP, cfg::kDirSet, kIpv4NetworkOrder);
    CfgStoreBE16(request + 36, pRequest->wClientPort);
    CfgStoreBE16(request + 38, pRequest->wSecondPort);
    request[40] = pRequest->byExtra;
    CfgStoreBE32(request + 44, session);
    const uint32_t command = pRequest->byLinkType == 0 ? kCmdPreviewTcp : kCmdPreviewUdp;
    if (SimpleCommandToDvr(lUserID, command, request, sizeof(request), 0) != 0) return FALSE;
    // Only the session id is set on this path; the address and port members of the result are left
    // alone.
    if (pResult) pResult->dwSessionID = session;
    return ExportSuccess();
}

BOOL NET_VIG_PlaybackRequest(LONG lUserID, NET_VIG_PLAYBACK_REQUEST *pRequest) {
    if (!ExportInitialised()) return FALSE;
    // byKind says which member of uSelection is filled, so it must be 1 or 2 before either is
    // read.
    if (!pRequest || (pRequest->byKind != 1 && pRequest->byKind != 2)) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    const uint32_t session = SessionId();
    int32_t result;
    if (pRequest->byKind == 1) {
        uint8_t request[152] = {0};
        // All 100 bytes are copied, whatever follows the end of the name, and the client address
        // starts right behind them at 100.
        memcpy(request, pRequest->uSelection.sFileName, 100);
        PutClientIPv4(request + 100, pRequest->sClientIP);
        CfgStoreBE16(request + 124, pRequest->wClientPort);
        CfgStoreBE32(request + 128, session);
        result = SimpleCommandToDvr(lUserID, kCmdPlaybackByName, request, sizeof(request), 0);
    } else {
        const auto &t = pRequest->uSelection.struByTime;
        uint8_t request[104] = {0};
        CfgStoreBE16(request, t.wChannel);
        // Start first, then stop, each from year down to second; this order is the order on the
        // wire.
        const DWORD times[12] = {t.struStartTime.dwYear, t.struStartTime.dwMonth,  t.struStartTime.dwDay,
                                 t.struStartTime.dwHour, t.struStartTime.dwMinute, t.struStartTime.dwSecond,
                                 t.struStopTime.dwYear,  t.struStopTime.dwMonth,   t.struStopTime.dwDay,
                                 t.struStopTime.dwHour,  t.struStopTime.dwMinute,  t.struStopTime.dwSecond};
        // Twelve numbers of four bytes fill bytes 4 to 51, directly before the address at 52. The
        // stop year, index 6, lands at 4 + 24 = 28.
        for (int i = 0; i < 12; ++i) CfgStoreBE32(request + 4 + 4 * i, times[i]);
        PutClientIPv4(request + 52, pRequest->sClientIP);
        CfgStoreBE16(request + 76, pRequest->wClientPort);
        CfgStoreBE32(request + 80, session);
        result = SimpleCommandToDvr(lUserID, kCmdPlaybackByTime, request, sizeof(request), 0);
    }
    if (result != 0) return FALSE;
    // Written into the caller's request record, and only after success, so a failed call leaves
    // the old value there.
    pRequest->dwSessionID = session;
    return ExportSuccess();
}

BOOL NET_VIG_VoiceRequest(LONG lUserID, NET_VIG_VOICE_REQUEST *pRequest) {
    if (!ExportInitialised()) return FALSE;
    if (!pRequest) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t request[32] = {0};
    request[0] = pRequest->byVoiceChannel;
    PutClientIPv4(request + 4, pRequest->sClientIP);
    CfgStoreBE16(request + 28, pRequest->wClientPort);
    // The 32 bytes are the same for old and new devices; only the command number depends on the
    // version. No session number is sent.
    const uint32_t command = NewCommands(lUserID) ? kCmdVoiceV30 : kCmdVoice;
    if (SimpleCommandToDvr(lUserID, command, request, sizeof(request), 0) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_AlarmSetupRequest(LONG lUserID, NET_VIG_ALARMSETUP_REQUEST *pRequest) {
    if (!ExportInitialised()) return FALSE;
    if (!pRequest) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t request[32] = {0};
    // With no channel in front, the address starts at byte 0 and the port follows at 24, four
    // bytes earlier than in the voice request.
    PutClientIPv4(request, pRequest->sClientIP);
    CfgStoreBE16(request + 24, pRequest->wClientPort);
    const uint32_t command = NewCommands(lUserID) ? kCmdAlarmSetupV30 : kCmdAlarmSetup;
    if (SimpleCommandToDvr(lUserID, command, request, sizeof(request), 0) != 0) return FALSE;
    return ExportSuccess();
}
