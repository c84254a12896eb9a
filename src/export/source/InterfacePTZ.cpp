// Exported PTZ functions: direction and lens commands, presets, cruise
// routes, tracks, raw protocol bytes, zoom into a rectangle and the list of
// PTZ protocols of a device.
//
// Every command body is a row of big-endian 32-bit words (the raw protocol
// bytes add the caller's bytes behind two words). Three forms reach a device:
//   _Other: by user id and channel, one command on a short exchange;
//   plain:  by live-view handle, through the _Other form with the live view's
//           user id and channel;
//   _EX:    by live-view handle, sent on the live view's own link without
//           waiting for a reply.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

#include "Brevant.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/preview/NetPreviewEngine.h"

// Turns PTZ calls into a device command number and a body of big-endian words, then sends the two
// together. The number comes from a table keyed by operation; the body is built on the stack, or
// on the heap when it carries raw bytes of the caller's length. Handle-based calls first ask the
// preview engine for the live view's user id and channel, and the plain ones then reuse the
// user-id functions, so the body layout has one home. Only the cruise and protocol queries copy
// reply content to the caller. The protocol query falls back to a built-in table when the device
// reports no support.
static_assert(sizeof(NET_VIG_PTZ_ZOOM_RECT) == 20, "zoom rectangle record is 20 bytes");
static_assert(sizeof(NET_VIG_PTZ_PROTOCOL_ENTRY) == 20, "protocol entry is 20 bytes");
static_assert(sizeof(NET_VIG_PTZ_PROTOCOL_LIST) == 4016, "protocol list record is 4016 bytes");
static_assert(offsetof(NET_VIG_PTZ_PROTOCOL_LIST, dwCount) == 4004, "protocol count at 4004");

namespace {

// What a PTZ operation sends: its device command.
enum PtzOperation {
    PTZ_CONTROL,
    PTZ_CONTROL_WITH_SPEED,
    PTZ_PRESET,
    PTZ_CRUISE,
    PTZ_TRACK,
    PTZ_TRANS,
    PTZ_GET_CTRL,
    PTZ_SEL_ZOOM_IN,
    PTZ_GET_CRUISE,
    PTZ_GET_PROTOCOL,
    PTZ_OPERATION_COUNT
};

struct PtzCommandRow {
    PtzOperation operation;
    uint32_t command;
};

// Control, preset, cruise and track share 0x30200, so their bodies differ only in the words behind
// the channel. A new operation needs both an enum value before PTZ_OPERATION_COUNT and a row here.
constexpr PtzCommandRow kPtzCommands[] = {
    {PTZ_CONTROL, 0x30200},
    {PTZ_CONTROL_WITH_SPEED, 0x30203},
    {PTZ_PRESET, 0x30200},
    {PTZ_CRUISE, 0x30200},
    {PTZ_TRACK, 0x30200},
    {PTZ_TRANS, 0x30601},
    {PTZ_GET_CTRL, 0x30201},
    {PTZ_SEL_ZOOM_IN, 0x30290},
    {PTZ_GET_CRUISE, 0x30210},
    {PTZ_GET_PROTOCOL, 0x111080},
};
static_assert(sizeof(kPtzCommands) / sizeof(kPtzCommands[0]) == PTZ_OPERATION_COUNT, "one row per operation");

constexpr uint32_t CommandOf(PtzOperation operation) {
    for (const PtzCommandRow &row : kPtzCommands)
        if (row.operation == operation) return row.command;
    // Reached only by an operation without a row, which the row count check above rules out as
    // long as no operation is listed twice.
    return 0;
}

// The RS-485 port word of the raw protocol bytes.
constexpr uint32_t kPtzSerialPort = 2;
// Devices below this version take route and point one lower.
constexpr uint32_t kCruiseUnchangedVersion = 0x0300209C;
// The cruise command whose value is also sent one lower to those devices.
constexpr uint32_t kCruiseValueLowered = 30;
// Both the size of the stack buffer for a cruise reply and the most bytes ever copied into the
// caller's record.
constexpr uint32_t kCruiseReplyMax = 128;
// A length word, 200 entries of 20 bytes and a count word: 4 + 4000 + 4 = 4008. The caller's
// record is 8 bytes longer, so the two sizes must not be swapped.
constexpr uint32_t kProtocolReplyLength = 4008;
constexpr uint32_t kProtocolListSize = sizeof(NET_VIG_PTZ_PROTOCOL_LIST);
constexpr size_t kProtocolEntries = 200;
constexpr size_t kProtocolNameLen = 16;

// The protocols of devices that cannot list their own: row i is type i.
constexpr const char *kBuiltInProtocols[] = {
    "YOULI", "LILIN_1016", "LILIN_820", "PELCO_P", "DM_DynaColor", "HD600", "JC4116", "PELCO_DWX", "PELCO_D",
    "VCOM_VC_2000", "NETSTREAMER", "SAE_YAAN", "SAMSUNG", "Kalatel_312", "CELOTEX", "TLPELCO_P", "TL_HHX2000",
    "BBV", "RM110", "KC3360S", "ACES", "ALSON", "INV3609HD", "HOWELL", "TC_PELCO_P", "TC_PELCO_D", "AUTO_M",
    "AUTO_H", "ANTEN", "CHANGLIN", "DELTADOME", "XYM_12", "ADR8060", "EVI_D30", "Demo_Speed", "DM_PELCO_D",
    "ST_832", "LC_D2104", "HUNTER", "A01", "TECHWIN", "WEIHAN", "LG", "D_MAX", "PANASONIC", "KTD_348",
    "INFINOVA", "PIH_7625", "LCU", "DENNARD_DOME", "PHLIPS", "SAMPLE", "PLD", "PARCO", "HY", "NAIJIE",
    "CAT_KING", "YH_06", "SP9096X", "M_PANEL", "M_MV2050", "SAE_QUICK", "PEARMAIN", "NKO8G", "DH_CC440",
    "TX_CONTROL_232", "VCL_SPEED_DOME", "ST_2C160", "TDWY", "TWHC", "USNT", "KLT_NVD2200PS", "VIDO_B01",
    "LG_MULTIX", "ENKEL", "YT_PELCOD", "VEYLANTIX", "PE60", "LiAo", "NK16", "DaLi", "HN_4304", "VIDEOTEC",
    "HNDCB", "Lion_2007", "LG_LVC_C372", "Gold_Video", "NVD1600PS", "TC615P", "NANWANG", "NANWANG_1602",
    "SieMens", "WVCS850", "PHLIPS_2", "PHLIPS_3", "AD", "TYCO_AD", "VICON", "TKC676", "YAAN_NEW", "DL_NVS_1Z",
    "I3_Z1200", "I3_Z2200",
};
// The position of a name is the type number reported to callers, so a name inserted in the middle
// would renumber those behind it. The table must also stay within the 200 entries of the caller's
// list.
static_assert(sizeof(kBuiltInProtocols) / sizeof(kBuiltInProtocols[0]) == 103, "103 built-in protocols");

// Shifting writes the same bytes on any host and needs no alignment: 0x30200 becomes 00 03 02 00.
void PutBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The first byte is widened to unsigned before the shift, because a value of 0x80 or more shifted
// by 24 would otherwise reach the sign bit of an int.
uint32_t GetBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// A command body of up to six big-endian words.
struct PtzBody {
    uint8_t bytes[24];
    // Serves as the write offset while the words are added and as the body size afterwards; three
    // words leave it at 12.
    uint32_t length = 0;

    // The number of words is not checked here, so callers must pass at most six. The zoom
    // rectangle uses all six and fills the 24 bytes exactly.
    PtzBody(std::initializer_list<uint32_t> words) {
        for (uint32_t w : words) {
            PutBE32(bytes + length, w);
            length += 4;
        }
    }
};

// The command word: complemented for a stop.
uint32_t ControlWord(uint32_t command, uint32_t stop) { return stop ? ~command : command; }

// Route, point and value in one word, one lower for devices before 3.0.
uint32_t CruiseWord(uint32_t devVersion, uint32_t cruiseCommand, uint8_t route, uint8_t point, uint16_t value) {
    // The limit is the full version value, so 0x03002000 still gets the lowered numbers. With
    // command 30, route 1, point 2 and value 5, such a device receives 0x00010004, while one at or
    // above the limit receives 0x01020005. The subtraction wraps in its own width: route 0 becomes
    // 255 and does not disturb the other fields.
    if (devVersion < kCruiseUnchangedVersion) {
        route = (uint8_t)(route - 1);
        point = (uint8_t)(point - 1);
        if (cruiseCommand == kCruiseValueLowered) value = (uint16_t)(value - 1);
    }
    // Route takes the top 8 bits, point the next 8 and value the low 16; the parameter types keep
    // each field from spilling into its neighbour.
    return (uint32_t)route << 24 | (uint32_t)point << 16 | value;
}

// One command by user id on a short exchange, no reply content.
BOOL SendByUser(LONG u, PtzOperation operation, const void *body, uint32_t length) {
    // On failure no error code is set here, so the caller sees whatever the exchange left behind.
    if (SimpleCommandToDvr(u, CommandOf(operation), body, length, 0) != 0) return FALSE;
    return ExportSuccess();
}

// Passes the filled length rather than the size of the array, so unused words at the end of the
// body are not sent.
BOOL SendByUser(LONG u, PtzOperation operation, const PtzBody &body) {
    return SendByUser(u, operation, body.bytes, body.length);
}

// One command on the live view's own link.
BOOL SendOnLiveLink(LONG handle, PtzOperation operation, const void *body, uint32_t length) {
    if (GetNetPreviewEngine()->SendPTZCommand(handle, CommandOf(operation), body, length) != 0) return FALSE;
    return ExportSuccess();
}

BOOL SendOnLiveLink(LONG handle, PtzOperation operation, const PtzBody &body) {
    return SendOnLiveLink(handle, operation, body.bytes, body.length);
}

// The live view's user id and channel; false with the engine's error.
bool LiveViewTarget(LONG handle, int32_t *u, int32_t *channel) {
    return GetNetPreviewEngine()->GetUserAndChannel(handle, u, channel) == 0;
}

// The live view's channel, -1 when the handle has none (the send then fails).
int32_t LiveViewChannel(LONG handle) {
    int32_t u = -1;
    int32_t channel = -1;
    // The channel is set back to -1 on failure, whatever the lookup may have written to it.
    if (!LiveViewTarget(handle, &u, &channel)) channel = -1;
    return channel;
}

// Channel word and the caller's bytes; false with 41 when it cannot be built.
bool BuildTransBody(LONG channel, const char *buffer, DWORD length, uint8_t **body, uint32_t *bodyLength) {
    // The sum is formed in 64 bits, since in 32 bits a length near the maximum would wrap to a
    // tiny allocation and the copy below would run past it. The largest length accepted is
    // 0xFFFFFFF7, which gives a body of 0xFFFFFFFF bytes.
    if ((uint64_t)length + 8 > UINT32_MAX) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return false;
    }
    uint8_t *p = static_cast<uint8_t *>(malloc((size_t)length + 8));
    if (!p) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return false;
    }
    // The port word comes first, the channel follows at byte 4 and the caller's bytes start at
    // byte 8. Five caller bytes therefore give a 13-byte body.
    PutBE32(p, kPtzSerialPort);
    PutBE32(p + 4, (uint32_t)channel);
    if (length) memcpy(p + 8, buffer, length);
    *body = p;
    *bodyLength = length + 8;
    // The caller now owns the body and must release it with free. When false is returned, both
    // outputs are left untouched and there is nothing to release.
    return true;
}

void FillBuiltInProtocols(NET_VIG_PTZ_PROTOCOL_LIST *list) {
    list->dwSize = kProtocolListSize;
    const size_t n = sizeof(kBuiltInProtocols) / sizeof(kBuiltInProtocols[0]);
    for (size_t i = 0; i < n; ++i) {
        list->struEntries[i].dwType = (DWORD)i;
        memset(list->struEntries[i].sName, 0, kProtocolNameLen);
        // The field is zeroed first, so a shorter name is padded and terminated; a name of 16
        // characters would fill it with no terminator.
        memcpy(list->struEntries[i].sName, kBuiltInProtocols[i], strnlen(kBuiltInProtocols[i], kProtocolNameLen));
    }
    // Entries from 103 onwards keep what the caller had in them, so only the first dwCount entries
    // are meaningful.
    list->dwCount = (DWORD)n;
}

}  // namespace

extern "C" {

// ---- By user id and channel ----------------------------------------------

BOOL NET_VIG_PTZControl_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCommand, DWORD dwStop) {
    if (!ExportInitialised()) return FALSE;
    // Any non-zero dwStop counts as a stop. Stopping command 21 sends its complement 0xFFFFFFEA,
    // while starting it sends 21.
    return SendByUser(lUserID, PTZ_CONTROL, PtzBody{(uint32_t)lChannel, ControlWord(dwPTZCommand, dwStop)});
}

BOOL NET_VIG_PTZControlWithSpeed_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCommand, DWORD dwStop,
                                       DWORD dwSpeed) {
    if (!ExportInitialised()) return FALSE;
    // The speed goes out unchanged as a third word, for a stop as well as for a start.
    return SendByUser(lUserID, PTZ_CONTROL_WITH_SPEED,
                      PtzBody{(uint32_t)lChannel, ControlWord(dwPTZCommand, dwStop), dwSpeed});
}

BOOL NET_VIG_PTZPreset_Other(LONG lUserID, LONG lChannel, DWORD dwPTZPresetCmd, DWORD dwPresetIndex) {
    if (!ExportInitialised()) return FALSE;
    return SendByUser(lUserID, PTZ_PRESET, PtzBody{(uint32_t)lChannel, dwPTZPresetCmd, dwPresetIndex});
}

BOOL NET_VIG_PTZCruise_Other(LONG lUserID, LONG lChannel, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute,
                             BYTE byCruisePoint, WORD wInput) {
    if (!ExportInitialised()) return FALSE;
    // The version is fetched for each call because it decides the numbering of route and point in
    // the body.
    const uint32_t version = GetUserCtrl()->GetDevVersion(lUserID);
    return SendByUser(lUserID, PTZ_CRUISE,
                      PtzBody{(uint32_t)lChannel, dwPTZCruiseCmd,
                              CruiseWord(version, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput)});
}

BOOL NET_VIG_PTZTrack_Other(LONG lUserID, LONG lChannel, DWORD dwPTZTrackCmd) {
    if (!ExportInitialised()) return FALSE;
    return SendByUser(lUserID, PTZ_TRACK, PtzBody{(uint32_t)lChannel, dwPTZTrackCmd});
}

BOOL NET_VIG_TransPTZ_Other(LONG lUserID, LONG lChannel, char *pPTZCodeBuf, DWORD dwBufSize) {
    if (!ExportInitialised()) return FALSE;
    // A null buffer is refused even when dwBufSize is 0, so the body builder can rely on the
    // pointer.
    if (!pPTZCodeBuf) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t *body = nullptr;
    uint32_t length = 0;
    if (!BuildTransBody(lChannel, pPTZCodeBuf, dwBufSize, &body, &length)) return FALSE;
    // The result is held in a variable so that the heap body is freed after a failed send as well
    // as a successful one.
    const BOOL ok = SendByUser(lUserID, PTZ_TRANS, body, length);
    free(body);
    return ok;
}

BOOL NET_VIG_GetPTZCtrl_Other(LONG lUserID, LONG lChannel) {
    if (!ExportInitialised()) return FALSE;
    // Only the success of the command is returned; no reply content reaches the caller.
    return SendByUser(lUserID, PTZ_GET_CTRL, PtzBody{(uint32_t)lChannel});
}

BOOL NET_VIG_PTZSelZoomIn_EX(LONG lUserID, LONG lChannel, NET_VIG_PTZ_ZOOM_RECT *pZoomRect) {
    if (!ExportInitialised()) return FALSE;
    if (!pZoomRect) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The signed coordinates keep their bit pattern when cast, so -1 travels as 0xFFFFFFFF.
    return SendByUser(lUserID, PTZ_SEL_ZOOM_IN,
                      PtzBody{(uint32_t)lChannel, (uint32_t)pZoomRect->lX1, (uint32_t)pZoomRect->lY1,
                              (uint32_t)pZoomRect->lX2, (uint32_t)pZoomRect->lY2, (uint32_t)pZoomRect->lCounter});
}

// Queries one cruise route and copies the reply bytes as they arrived, without converting byte
// order. The record is untyped and its size is not passed, so the caller must provide room for 128
// bytes.
BOOL NET_VIG_GetPTZCruise(LONG lUserID, LONG lChannel, LONG lCruiseRoute, void *lpCruiseRet) {
    if (!ExportInitialised()) return FALSE;
    // The reply is written into the caller's record: without one there is
    // nowhere to put it.
    if (!lpCruiseRet) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    const PtzBody body{(uint32_t)lChannel, (uint32_t)lCruiseRoute};
    uint8_t reply[kCruiseReplyMax] = {0};
    uint32_t received = 0;
    if (SimpleCommandToDvr(lUserID, CommandOf(PTZ_GET_CRUISE), body.bytes, body.length, 0, reply, sizeof(reply),
                           &received) != 0)
        return FALSE;
    // Only the bytes received are copied, capped at the buffer size; after a short reply the rest
    // of the caller's record is unchanged.
    memcpy(lpCruiseRet, reply, received < kCruiseReplyMax ? received : kCruiseReplyMax);
    return ExportSuccess();
}

// Fills the caller's list from the device, or from the built-in names if the device does not
// support the query. The reply goes to a heap buffer first, so a failed exchange or a bad length
// word leaves the caller's record untouched.
BOOL NET_VIG_GetPTZProtocol(LONG lUserID, NET_VIG_PTZ_PROTOCOL_LIST *pPtzcfg) {
    if (!ExportInitialised()) return FALSE;
    if (!pPtzcfg) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    uint8_t *reply = static_cast<uint8_t *>(calloc(1, kProtocolReplyLength));
    if (!reply) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    // A reply of any length other than the list's is refused with 6 (not as
    // too large for the buffer).
    if (SimpleCommandToDvrExact(lUserID, CommandOf(PTZ_GET_PROTOCOL), nullptr, 0, 0, reply, kProtocolReplyLength) !=
        0) {
        free(reply);
        SdkErrorCode error = 0;
        GetGlobalCtrl()->GetLastError(&error);
        // The last error tells the reason for the failure. Only the no-support code leads to the
        // built-in list; any other error stays set and the call fails.
        if (error != NET_VIG_NOSUPPORT) return FALSE;
        FillBuiltInProtocols(pPtzcfg);
        return ExportSuccess();
    }
    // The first word of the reply must state its own full length, 4008, before any entry is read.
    if (GetBE32(reply) != kProtocolReplyLength) {
        free(reply);
        return ExportFailure(NET_VIG_VERSIONNOMATCH);
    }
    pPtzcfg->dwSize = kProtocolListSize;
    // All 200 entries are converted whatever count the device gives. Entry 0 starts at byte 4 and
    // entry 199 at 3984, ending at 4004 where the count word lies. Names are copied as 16 raw
    // bytes, so one that fills the field has no terminator.
    for (size_t i = 0; i < kProtocolEntries; ++i) {
        const uint8_t *entry = reply + 4 + i * 20;
        pPtzcfg->struEntries[i].dwType = GetBE32(entry);
        memcpy(pPtzcfg->struEntries[i].sName, entry + 4, kProtocolNameLen);
    }
    pPtzcfg->dwCount = GetBE32(reply + 4004);
    free(reply);
    return ExportSuccess();
}

// ---- By live-view handle, on a short exchange ------------------------------

BOOL NET_VIG_PTZControl(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    // An unknown handle ends the call here, before anything is sent, and the -1 start values are
    // never used as a target.
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_PTZControl_Other(u, channel, dwPTZCommand, dwStop);
}

BOOL NET_VIG_PTZControlWithSpeed(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop, DWORD dwSpeed) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_PTZControlWithSpeed_Other(u, channel, dwPTZCommand, dwStop, dwSpeed);
}

BOOL NET_VIG_PTZPreset(LONG lRealHandle, DWORD dwPTZPresetCmd, DWORD dwPresetIndex) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_PTZPreset_Other(u, channel, dwPTZPresetCmd, dwPresetIndex);
}

BOOL NET_VIG_PTZCruise(LONG lRealHandle, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute, BYTE byCruisePoint,
                       WORD wInput) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    // The user-id form looks up the device version itself, so route and point are passed on
    // unlowered; adjusting them here as well would subtract twice.
    return NET_VIG_PTZCruise_Other(u, channel, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput);
}

BOOL NET_VIG_PTZTrack(LONG lRealHandle, DWORD dwPTZTrackCmd) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_PTZTrack_Other(u, channel, dwPTZTrackCmd);
}

BOOL NET_VIG_TransPTZ(LONG lRealHandle, char *pPTZCodeBuf, DWORD dwBufSize) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    // The null check on the buffer happens in the called function, so a bad handle is reported
    // ahead of a missing buffer.
    return NET_VIG_TransPTZ_Other(u, channel, pPTZCodeBuf, dwBufSize);
}

BOOL NET_VIG_GetPTZCtrl(LONG lRealHandle) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_GetPTZCtrl_Other(u, channel);
}

BOOL NET_VIG_PTZSelZoomIn(LONG lRealHandle, NET_VIG_PTZ_ZOOM_RECT *pZoomRect) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    return NET_VIG_PTZSelZoomIn_EX(u, channel, pZoomRect);
}

// ---- By live-view handle, on the live view's link --------------------------

BOOL NET_VIG_PTZControl_EX(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop) {
    if (!ExportInitialised()) return FALSE;
    // Here dwStop must be 0 or 1, whereas the plain form takes any non-zero value as a stop. The
    // check comes before the handle is looked up.
    if (dwStop > 1) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // A failed lookup does not end the call: the channel becomes 0xFFFFFFFF and the send with the
    // same handle decides the result.
    const uint32_t channel = (uint32_t)LiveViewChannel(lRealHandle);
    return SendOnLiveLink(lRealHandle, PTZ_CONTROL, PtzBody{channel, ControlWord(dwPTZCommand, dwStop)});
}

BOOL NET_VIG_PTZControlWithSpeed_EX(LONG lRealHandle, DWORD dwPTZCommand, DWORD dwStop, DWORD dwSpeed) {
    if (!ExportInitialised()) return FALSE;
    const uint32_t channel = (uint32_t)LiveViewChannel(lRealHandle);
    return SendOnLiveLink(lRealHandle, PTZ_CONTROL_WITH_SPEED,
                          PtzBody{channel, ControlWord(dwPTZCommand, dwStop), dwSpeed});
}

BOOL NET_VIG_PTZPreset_EX(LONG lRealHandle, DWORD dwPTZPresetCmd, DWORD dwPresetIndex) {
    if (!ExportInitialised()) return FALSE;
    const uint32_t channel = (uint32_t)LiveViewChannel(lRealHandle);
    return SendOnLiveLink(lRealHandle, PTZ_PRESET, PtzBody{channel, dwPTZPresetCmd, dwPresetIndex});
}

BOOL NET_VIG_PTZCruise_EX(LONG lRealHandle, DWORD dwPTZCruiseCmd, BYTE byCruiseRoute, BYTE byCruisePoint,
                          WORD wInput) {
    if (!ExportInitialised()) return FALSE;
    int32_t u = -1, channel = -1;
    // The user id is needed here too, for the device version, so both values are resolved and a
    // failed lookup ends the call before the send.
    if (!LiveViewTarget(lRealHandle, &u, &channel)) return FALSE;
    const uint32_t version = GetUserCtrl()->GetDevVersion(u);
    return SendOnLiveLink(lRealHandle, PTZ_CRUISE,
                          PtzBody{(uint32_t)channel, dwPTZCruiseCmd,
                                  CruiseWord(version, dwPTZCruiseCmd, byCruiseRoute, byCruisePoint, wInput)});
}

BOOL NET_VIG_PTZTrack_EX(LONG lRealHandle, DWORD dwPTZTrackCmd) {
    if (!ExportInitialised()) return FALSE;
    const uint32_t channel = (uint32_t)LiveViewChannel(lRealHandle);
    return SendOnLiveLink(lRealHandle, PTZ_TRACK, PtzBody{channel, dwPTZTrackCmd});
}

BOOL NET_VIG_TransPTZ_EX(LONG lRealHandle, char *pPTZCodeBuf, DWORD dwBufSize) {
    if (!ExportInitialised()) return FALSE;
    if (!pPTZCodeBuf) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    const int32_t channel = LiveViewChannel(lRealHandle);
    uint8_t *body = nullptr;
    uint32_t length = 0;
    if (!BuildTransBody(channel, pPTZCodeBuf, dwBufSize, &body, &length)) return FALSE;
    // The body is the same as in the user-id form, port word included; only the link differs. It
    // exists just until the send returns and is freed on either result.
    const BOOL ok = SendOnLiveLink(lRealHandle, PTZ_TRANS, body, length);
    free(body);
    return ok;
}

}  // extern "C"
