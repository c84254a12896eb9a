// Exported configuration functions that each send one device command of
// their own (RTSP port, output scale, ATM settings, VCA controls, PTZ
// positions and patrols, disk lists, record labels, UPnP state, ...). Every
// command is a row of the one-command table (ConfigCommandTable.h); the
// functions check their arguments, pick the row (newer or older command) and
// hand the rest to the table's interpreter.
#include <stddef.h>
#include <string.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertExportRecords.h"

namespace {

using namespace cfgcmd;

// Used for bad arguments and also when a table row cannot be found by its name.
constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
// Used when the device did answer but the length, count or content of the reply does not fit.
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
// The ATM frame format V30 record and its 16-bit ATM port field.
constexpr size_t kAtmFrameFormatSize = 2084;
// Byte offset of the port inside the application's record. The older-device paths read and write
// the port there directly, so it must follow any change to the record's layout.
constexpr size_t kAtmFramePortOffset = 184;
// Ability bit of the newer position-rule commands (device-information byte 56).
constexpr uint8_t kPositionRuleV41Bit = 0x08;

// ---- built-in lists of older devices ----------------------------------------------------------------------------

constexpr uint32_t kAtmProtocolCustomId = 1025;
// The ATM protocols of devices that cannot list their own (ids 0, 1, ...);
// the names outside ASCII are in the GBK code page.
constexpr const char *kBuiltInAtmProtocols[] = {
    "NCR", "DIEBOLD", "WINCOR-NIXDORF", "SIEMENS", "OLIVETTI", "FUJITSU", "HITACHI", "SMI", "IBM", "BULL",
    "\xE2\xF9\xBB\xAF",
    "\xC1\xA2\xB5\xC2",
    "\xB9\xE3\xB5\xE7\xD4\xCB\xCD\xA8",
    "Mini-Banl",
    "\xB9\xE3\xC0\xFB",
    "\xB6\xAB\xD0\xC5",
    "\xB3\xBD\xCD\xA8",
    "\xC4\xCF\xCC\xEC",
    "\xCF\xFE\xD0\xC7",
    "\xB9\xE3\xD6\xDD\xD3\xF9\xD2\xF8",
    "\xC7\xE0\xBA\xFE\xCC\xA9\xC0\xFB\xCC\xD8",
    "DRS918", "KALATEL", "NCR_2", "NXS",
};
// An entry's position is its id, so the order matters as much as the number: inserting a name in
// the middle would renumber those behind it.
static_assert(sizeof(kBuiltInAtmProtocols) / sizeof(kBuiltInAtmProtocols[0]) == 25, "25 built-in ATM protocols");

// Copies at most `room` bytes and writes no terminator, so the target must be zeroed beforehand.
// "NCR" copies three bytes and relies on the zeros behind them; a name that fills the room ends up
// without a terminator.
void CopyName(char *to, size_t room, const char *name) {
    const size_t n = strnlen(name, room);
    memcpy(to, name, n);
}

void FillBuiltInAtmProtocols(NET_VIG_ATM_PROTOCOL *p) {
    // Clears unused entries and supplies the zero bytes that end the names copied below.
    memset(p, 0, sizeof(*p));
    p->dwSize = sizeof(*p);
    // The first list has a single entry, "Custom" with id 1025. The built-in names go into the
    // second list with ids 0 to 24.
    p->struList1.dwCount = 1;
    p->struList1.struEntry[0].dwId = kAtmProtocolCustomId;
    CopyName(p->struList1.struEntry[0].sName, sizeof(p->struList1.struEntry[0].sName), "Custom");
    const uint32_t n = sizeof(kBuiltInAtmProtocols) / sizeof(kBuiltInAtmProtocols[0]);
    p->struList2.dwCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        p->struList2.struEntry[i].dwId = i;
        CopyName(p->struList2.struEntry[i].sName, sizeof(p->struList2.struEntry[i].sName), kBuiltInAtmProtocols[i]);
    }
}

// The IP-camera protocols of devices that answer "not supported".
constexpr const char *kBuiltInIpcProtocols[] = {"Veylantix", "Panasonic", "Sony"};

// Sets the header and the first three entries only. Entries behind them are not cleared, so
// readers must go by dwCount.
void FillBuiltInIpcProtocols(NET_VIG_IPC_PROTO_LIST *p) {
    const uint32_t n = sizeof(kBuiltInIpcProtocols) / sizeof(kBuiltInIpcProtocols[0]);
    p->dwSize = sizeof(*p);
    p->dwCount = n;
    for (uint32_t i = 0; i < n; ++i) {
        NET_VIG_IPC_PROTO_ENTRY &e = p->struProto[i];
        e.dwType = i;
        memset(e.sName, 0, sizeof(e.sName));
        // One byte less than the field, so the last byte keeps its zero and the name is terminated
        // whatever its length.
        CopyName(e.sName, sizeof(e.sName) - 1, kBuiltInIpcProtocols[i]);
    }
    p->dwValue1 = 0;
    p->dwValue2 = 0;
}

// A list record filled from a counted reply (a big-endian count, then that
// many device entries): size word, count at `countAt` (2 or 4 bytes), the
// entries converted one by one from `entriesAt`.
struct CountedList {
    // Key for FindRow; the row found supplies the device command and the size of a device entry.
    const char *row;
    // Size of the complete application record. It is written into the first 4 bytes and also sets
    // how many entries fit.
    uint32_t size;
    uint32_t countAt;
    // 2 selects a 16-bit count; any other value is handled as 4 bytes.
    uint32_t countBytes;
    uint32_t entriesAt;
    uint32_t entrySize;  // application entry
    // Converts one entry and returns 0 on success; any other value ends the export with a reply
    // error.
    int32_t (*convert)(void *wire, void *api, int32_t direction);
};

// Room for (13320 - 8) / 52 = 256 disks.
constexpr CountedList kDiskList = {"NET_VIG_GetDiskList", 13320, 4, 4, 8, 52, ConvertIndexNameItem};
// Also room for 256 entries: (244748 - 12) / 956. The count is 16 bits wide here, although the
// entries start at 12.
constexpr CountedList kMirnInfoList = {"NET_VIG_GetMirnInfoList", 244748, 4, 2, 12, 956, cfg::ConvertMirnInfo};

// Runs the row's command, checks the count in its reply, then writes the header and converts the
// entries one at a time. Nothing is written to the record until the command has succeeded and the
// count is known to fit.
BOOL GetCountedList(const CountedList &list, LONG u, void *record) {
    if (!record) return ExportFailure(kErrParameter);
    const Row *row = cfgcmd::FindRow(list.row);
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(u);
    // An unsupported command ends in FALSE here as well; unlike the IP-camera protocol list, these
    // lists have no built-in substitute.
    if (Run(*row, c) != Outcome::Done) return FALSE;
    // The count was checked against the returned length, which the reply buffer bounds.
    const uint32_t count = CfgLoadBE32(c.reply.data());
    // Keeps the loop inside the caller's record: both lists accept 256 entries and refuse 257.
    // Since the limit is computed from the list's own sizes, it changes along with them.
    if (count > (list.size - list.entriesAt) / list.entrySize) return ExportFailure(kErrReply);
    uint8_t *out = static_cast<uint8_t *>(record);
    memcpy(out, &list.size, 4);
    if (list.countBytes == 2) {
        // The cast loses nothing, because the check above limits the count to 256 for the one list
        // that uses 2 bytes.
        const uint16_t count16 = (uint16_t)count;
        memcpy(out + list.countAt, &count16, 2);
    } else {
        memcpy(out + list.countAt, &count, 4);
    }
    // The two sides advance by different strides: the row's entry size in the reply, behind its
    // 4-byte count, and the list's entry size in the record. Disk entry 2 is written at 8 + 2 * 52
    // = 112. Entries beyond the count are left as the caller had them.
    for (uint32_t i = 0; i < count; ++i) {
        // A failure part way leaves the header and earlier entries already written, so the record
        // is only meaningful when the export returns TRUE.
        if (list.convert(c.reply.data() + 4 + (size_t)row->entrySize * i,
                         out + list.entriesAt + (size_t)list.entrySize * i, cfg::kDirGet) != 0)
            return ExportFailure(kErrReply);
    }
    return Finish(*row);
}

// Ties the literal 13320 to the real type. The other list is passed as an untyped pointer, so its
// numbers have no such check here.
static_assert(sizeof(NET_VIG_DISK_LIST) == kDiskList.size);

}  // namespace

extern "C" {

// ---- RTSP, output scale and ATM port --------------------------------------------------------------------------

BOOL NET_VIG_GetRtspConfig(LONG lUserID, DWORD, NET_VIG_RTSPCFG *lpRtspCfg, DWORD dwSize) {
    // The unnamed DWORD parameter has no effect. Enter runs before the argument checks, so a
    // rejected user takes precedence over a bad pointer or size.
    if (!Enter(lUserID)) return FALSE;
    // A larger buffer is accepted, and the caller's full size is passed on instead of the
    // record's.
    if (!lpRtspCfg || dwSize < sizeof(NET_VIG_RTSPCFG)) return ExportFailure(kErrParameter);
    return GetRecord("NET_VIG_GetRtspConfig", lUserID, 0, 0, lpRtspCfg, dwSize);
}

BOOL NET_VIG_SetRtspConfig(LONG lUserID, DWORD, NET_VIG_RTSPCFG *lpRtspCfg, DWORD dwSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpRtspCfg || dwSize < sizeof(NET_VIG_RTSPCFG)) return ExportFailure(kErrParameter);
    return SetRecord("NET_VIG_SetRtspConfig", lUserID, 0, 0, lpRtspCfg, dwSize);
}

BOOL NET_VIG_SetScaleCFG(LONG lUserID, DWORD dwScale) {
    if (!Enter(lUserID)) return FALSE;
    Call c = For(lUserID);
    // Any nonzero value is sent as 1, so 5 and 1 have the same effect.
    c.words[0] = dwScale ? 1 : 0;
    c.wordCount = 1;
    return RunExport("NET_VIG_SetScaleCFG", c);
}

BOOL NET_VIG_GetScaleCFG(LONG lUserID, DWORD *lpScale) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetScaleCFG", lUserID, 0, 0, lpScale, sizeof(DWORD));
}

BOOL NET_VIG_GetScaleCFG_V30(LONG lUserID, NET_VIG_SCALECFG *lpScaleCfg) {
    if (!Enter(lUserID)) return FALSE;
    // Both rows fill the same application record, so the application need not know which command
    // the device understood.
    const char *row = NewDevice(lUserID) ? "NET_VIG_GetScaleCFG_V30" : "NET_VIG_GetScaleCFG_V30/old";
    return GetRecord(row, lUserID, 0, 0, lpScaleCfg, sizeof(NET_VIG_SCALECFG));
}

BOOL NET_VIG_SetScaleCFG_V30(LONG lUserID, NET_VIG_SCALECFG *lpScaleCfg) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = NewDevice(lUserID) ? "NET_VIG_SetScaleCFG_V30" : "NET_VIG_SetScaleCFG_V30/old";
    return SetRecord(row, lUserID, 0, 0, lpScaleCfg, sizeof(NET_VIG_SCALECFG));
}

BOOL NET_VIG_SetATMPortCFG(LONG lUserID, WORD wATMPort) {
    if (!Enter(lUserID)) return FALSE;
    // Port 0 is refused before anything is sent.
    if (wATMPort == 0) return ExportFailure(kErrParameter);
    return SetRecord("NET_VIG_SetATMPortCFG", lUserID, 0, 0, &wATMPort, sizeof(wATMPort));
}

BOOL NET_VIG_GetATMPortCFG(LONG lUserID, WORD *lpATMPort) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetATMPortCFG", lUserID, 0, 0, lpATMPort, sizeof(WORD));
}

// ---- VCA and behaviour analysis ------------------------------------------------------------------------------

BOOL NET_VIG_SetTrackMode(LONG lUserID, LONG lChannel, LPVOID lpTrackMode) {
    if (!Enter(lUserID)) return FALSE;
    // The pointer is untyped and no size is passed, so the caller's record must really have 24
    // bytes. The matching get function uses the same size, and the two must be changed together.
    return SetRecord("NET_VIG_SetTrackMode", lUserID, lChannel, 0, lpTrackMode, 24);
}

BOOL NET_VIG_GetTrackMode(LONG lUserID, LONG lChannel, LPVOID lpTrackMode) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetTrackMode", lUserID, lChannel, 0, lpTrackMode, 24);
}

BOOL NET_VCA_RestartLib(LONG lUserID, LONG lChannel) {
    if (!Enter(lUserID)) return FALSE;
    // The channel is the only input and no record goes in or out.
    return ChannelOnly("NET_VCA_RestartLib", lUserID, lChannel);
}

BOOL NET_VIG_GetVCADrawMode(LONG lUserID, LONG lChannel, LPVOID lpDrawMode) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetVCADrawMode", lUserID, lChannel, 0, lpDrawMode, 12);
}

BOOL NET_VIG_SetVCADrawMode(LONG lUserID, LONG lChannel, LPVOID lpDrawMode) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetVCADrawMode", lUserID, lChannel, 0, lpDrawMode, 12);
}

BOOL NET_VIG_SetBehaviorParamKey(LONG lUserID, LONG lChannel, DWORD dwParameterKey, DWORD dwParameterValue) {
    if (!Enter(lUserID)) return FALSE;
    Call c = For(lUserID, lChannel);
    // The words are sent by position: key first, value second. The get function below sends only
    // the key.
    c.words[0] = dwParameterKey;
    c.words[1] = dwParameterValue;
    c.wordCount = 2;
    return RunExport("NET_VIG_SetBehaviorParamKey", c);
}

BOOL NET_VIG_GetBehaviorParamKey(LONG lUserID, LONG lChannel, DWORD dwParameterKey, DWORD *lpParameterValue) {
    if (!Enter(lUserID)) return FALSE;
    // Checked here because this export fills in the Call itself instead of going through
    // GetRecord.
    if (!lpParameterValue) return ExportFailure(kErrParameter);
    Call c = For(lUserID, lChannel);
    c.words[0] = dwParameterKey;
    c.wordCount = 1;
    // The reply is converted into the caller's single DWORD; the key travels separately in words.
    c.target = lpParameterValue;
    c.targetLen = sizeof(DWORD);
    return RunExport("NET_VIG_GetBehaviorParamKey", c);
}

BOOL NET_VIG_ResetCounter(LONG lUserID, LONG lChannel) {
    if (!Enter(lUserID)) return FALSE;
    return ChannelOnly("NET_VIG_ResetCounter", lUserID, lChannel);
}

BOOL NET_VIG_VerifyCalibration(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpInBuffer,
                               DWORD dwInBufferSize, LPVOID lpOutBuffer, DWORD dwOutBufferSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInBuffer || dwInBufferSize == 0 || !lpOutBuffer || dwOutBufferSize == 0)
        return ExportFailure(kErrParameter);
    const char *row = nullptr;
    // Command 1 has a row of its own, while 2 and 3 share one. Other values are refused before
    // anything is sent.
    if (dwCommand == 1)
        row = "NET_VIG_VerifyCalibration";
    else if (dwCommand == 2 || dwCommand == 3)
        row = "NET_VIG_VerifyCalibration/points";
    else
        return ExportFailure(kErrParameter);
    Call c = For(lUserID, lChannel);
    // Both lengths come from the caller, and this function checks only that they are not zero.
    c.source = lpInBuffer;
    c.sourceLen = dwInBufferSize;
    c.target = lpOutBuffer;
    c.targetLen = dwOutBufferSize;
    return RunExport(row, c);
}

BOOL NET_VIG_GetVCAVersion(LONG lUserID, LONG lChannel, LPVOID lpVersion) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetVCAVersion", lUserID, lChannel, 0, lpVersion, 12);
}

BOOL NET_VIG_SetSceneMode(LONG lUserID, LONG lChannel, DWORD dwSceneMode) {
    if (!Enter(lUserID)) return FALSE;
    Call c = For(lUserID, lChannel);
    c.words[0] = dwSceneMode;
    c.wordCount = 1;
    return RunExport("NET_VIG_SetSceneMode", c);
}

BOOL NET_VIG_GetSceneMode(LONG lUserID, LONG lChannel, DWORD *lpSceneMode) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetSceneMode", lUserID, lChannel, 0, lpSceneMode, sizeof(DWORD));
}

// ---- ATM frame formats and protocols ---------------------------------------------------------------------------

BOOL NET_VIG_ClientGetframeformat(LONG lUserID, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_ClientGetframeformat", lUserID, 0, 0, lpFrameFormat, 192);
}

BOOL NET_VIG_ClientSetframeformat(LONG lUserID, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_ClientSetframeformat", lUserID, 0, 0, lpFrameFormat, 192);
}

BOOL NET_VIG_ClientGetframeformat_V30(LONG lUserID, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    // The older row exists so that one 348-byte application record serves both kinds of device;
    // the set function below chooses in the same way.
    const char *row = NewDevice(lUserID) ? "NET_VIG_ClientGetframeformat_V30" : "NET_VIG_ClientGetframeformat_V30/old";
    return GetRecord(row, lUserID, 0, 0, lpFrameFormat, 348);
}

BOOL NET_VIG_ClientSetframeformat_V30(LONG lUserID, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = NewDevice(lUserID) ? "NET_VIG_ClientSetframeformat_V30" : "NET_VIG_ClientSetframeformat_V30/old";
    return SetRecord(row, lUserID, 0, 0, lpFrameFormat, 348);
}

// Newer devices return the whole record with one command. For older ones the record is read first
// and the port is then read separately and placed into it, so the order matters: converting the
// record afterwards could overwrite the port.
BOOL NET_VIG_GetAtmFrameFormat_V30(LONG lUserID, LONG lChannel, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpFrameFormat) return ExportFailure(kErrParameter);
    if (NewDevice(lUserID)) {
        // The record converts over what the target holds: it starts cleared.
        memset(lpFrameFormat, 0, kAtmFrameFormatSize);
        return GetRecord("NET_VIG_GetAtmFrameFormat_V30", lUserID, lChannel, 0, lpFrameFormat, kAtmFrameFormatSize);
    }
    if (!GetRecord("NET_VIG_GetAtmFrameFormat_V30/old", lUserID, lChannel, 0, lpFrameFormat, kAtmFrameFormatSize))
        return FALSE;
    // Older devices keep the ATM port apart. A failed command leaves the port as converted; a reply of another
    // length fails the export.
    const Row *portRow = cfgcmd::FindRow("NET_VIG_GetAtmFrameFormat_V30/port");
    if (!portRow) return ExportFailure(kErrParameter);
    // Built without a channel, unlike the record itself: the port is read for the device as a
    // whole.
    Call c = For(lUserID);
    if (Run(*portRow, c) != Outcome::Done) return ExportSuccess();
    if (c.returned != portRow->replyLen) return ExportFailure(kErrReply);
    // The reply carries the port in big-endian order, so 1F 90 becomes 8080. It is stored at bytes
    // 184 and 185 in the machine's own order, and memcpy avoids any alignment demand on the
    // caller's record.
    const uint16_t port = CfgLoadBE16(c.reply.data());
    memcpy(static_cast<uint8_t *>(lpFrameFormat) + kAtmFramePortOffset, &port, sizeof port);
    return ExportSuccess();
}

BOOL NET_VIG_SetAtmFrameFormat_V30(LONG lUserID, LONG lChannel, LPVOID lpFrameFormat) {
    if (!Enter(lUserID)) return FALSE;
    if (NewDevice(lUserID))
        return SetRecord("NET_VIG_SetAtmFrameFormat_V30", lUserID, lChannel, 0, lpFrameFormat, kAtmFrameFormatSize);
    // Needed before the offset is added below: null plus 184 is no longer null, so a later null
    // check would not catch it.
    if (!lpFrameFormat) return ExportFailure(kErrParameter);
    // Older devices take the ATM port with its own command first.
    if (!SetRecord("NET_VIG_SetATMPortCFG", lUserID, 0, 0, static_cast<uint8_t *>(lpFrameFormat) + kAtmFramePortOffset,
                   sizeof(WORD)))
        return FALSE;
    // By now the device has accepted the port. If this second command fails, the export returns
    // FALSE and the port keeps its new value.
    return SetRecord("NET_VIG_SetAtmFrameFormat_V30/old", lUserID, lChannel, 0, lpFrameFormat, kAtmFrameFormatSize);
}

BOOL NET_VIG_GetAtmProtocol(LONG lUserID, NET_VIG_ATM_PROTOCOL *lpProtocol) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpProtocol) return ExportFailure(kErrParameter);
    // No command is sent on this path; the answer comes entirely from the lists above and counts
    // as success.
    if (!NewDevice(lUserID)) {
        FillBuiltInAtmProtocols(lpProtocol);
        return ExportSuccess();
    }
    // Makes sure that whatever the conversion does not fill reads as zero instead of the caller's
    // old data.
    memset(lpProtocol, 0, sizeof(*lpProtocol));
    return GetRecord("NET_VIG_GetAtmProtocol", lUserID, 0, 0, lpProtocol, sizeof(*lpProtocol));
}

BOOL NET_VIG_GetIPCProtoList(LONG lUserID, NET_VIG_IPC_PROTO_LIST *lpProtoList) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpProtoList) return ExportFailure(kErrParameter);
    const Row *row = cfgcmd::FindRow("NET_VIG_GetIPCProtoList");
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.target = lpProtoList;
    c.targetLen = sizeof(*lpProtoList);
    // Uses Run directly because RunExport returns a plain BOOL, while this export must tell
    // "unsupported" from "failed". A device without the command gets the three built-in protocols
    // and the call still succeeds; a real failure returns FALSE.
    switch (Run(*row, c)) {
        case Outcome::Done: return Finish(*row);
        case Outcome::Unsupported:
            FillBuiltInIpcProtocols(lpProtoList);
            return Finish(*row);
        case Outcome::Failed: break;
    }
    return FALSE;
}

// ---- transparent pass-through --------------------------------------------------------------------------------

BOOL NET_VIG_GetTransparentParam(LONG lUserID, LPVOID lpInBuffer, DWORD dwInBufferSize, LPVOID lpOutBuffer,
                                 DWORD dwOutBufferSize) {
    if (!Enter(lUserID)) return FALSE;
    // The input may be left out, but only together with a length of 0: null with length 8 is
    // refused, null with 0 is accepted. The output buffer is required.
    if (!lpOutBuffer || dwOutBufferSize == 0 || (!lpInBuffer && dwInBufferSize)) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    // The bytes go into c.caller, not c.source, the field used by the exports that pass a record.
    c.caller = lpInBuffer;
    c.callerLen = dwInBufferSize;
    c.target = lpOutBuffer;
    c.targetLen = dwOutBufferSize;
    return RunExport("NET_VIG_GetTransparentParam", c);
}

BOOL NET_VIG_SetTransparentParam(LONG lUserID, LPVOID lpInBuffer, DWORD dwInBufferSize) {
    if (!Enter(lUserID)) return FALSE;
    // With nothing to read back, the input is the whole purpose of the call, so it is required
    // here.
    if (!lpInBuffer || dwInBufferSize == 0) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.caller = lpInBuffer;
    c.callerLen = dwInBufferSize;
    return RunExport("NET_VIG_SetTransparentParam", c);
}

// ---- PTZ positions, patrols, limit angles and position rules --------------------------------------------------

BOOL NET_VIG_GetPtzPosition(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPtzPosition) {
    if (!Enter(lUserID)) return FALSE;
    // The position index is passed beside the channel, and the record has 84 bytes in both
    // directions. The patrol and limit-angle functions below follow the same pattern with their
    // own sizes.
    return GetRecord("NET_VIG_GetPtzPosition", lUserID, lChannel, lPositionIndex, lpPtzPosition, 84);
}

BOOL NET_VIG_SetPtzPosition(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPtzPosition) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetPtzPosition", lUserID, lChannel, lPositionIndex, lpPtzPosition, 84);
}

BOOL NET_VIG_SetPatrolTrack(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpPatrolTrack) {
    if (!Enter(lUserID)) return FALSE;
    // Here the index selects a patrol instead of a position; the track record has 100 bytes for
    // both set and get.
    return SetRecord("NET_VIG_SetPatrolTrack", lUserID, lChannel, lPatrolIndex, lpPatrolTrack, 100);
}

BOOL NET_VIG_GetPatrolTrack(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpPatrolTrack) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetPatrolTrack", lUserID, lChannel, lPatrolIndex, lpPatrolTrack, 100);
}

BOOL NET_VIG_SetPositionLimitAngle(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpLimitAngle) {
    if (!Enter(lUserID)) return FALSE;
    // Position and patrol limit angles share one record size, 56 bytes, but use separate rows, so
    // the row name decides which kind the index refers to.
    return SetRecord("NET_VIG_SetPositionLimitAngle", lUserID, lChannel, lPositionIndex, lpLimitAngle, 56);
}

BOOL NET_VIG_GetPositionLimitAngle(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpLimitAngle) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetPositionLimitAngle", lUserID, lChannel, lPositionIndex, lpLimitAngle, 56);
}

BOOL NET_VIG_SetPatrolLimitAngle(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpLimitAngle) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetPatrolLimitAngle", lUserID, lChannel, lPatrolIndex, lpLimitAngle, 56);
}

BOOL NET_VIG_GetPatrolLimitAngle(LONG lUserID, LONG lChannel, LONG lPatrolIndex, LPVOID lpLimitAngle) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetPatrolLimitAngle", lUserID, lChannel, lPatrolIndex, lpLimitAngle, 56);
}

BOOL NET_VIG_GetPositionRule(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule) {
    if (!Enter(lUserID)) return FALSE;
    // This record has 3316 bytes and the _V41 one below 5172; the pointers are untyped, so mixing
    // them up would not be noticed by the compiler.
    return GetRecord("NET_VIG_GetPositionRule", lUserID, lChannel, lPositionIndex, lpPositionRule, 3316);
}

BOOL NET_VIG_SetPositionRule(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetPositionRule", lUserID, lChannel, lPositionIndex, lpPositionRule, 3316);
}

BOOL NET_VIG_GetPositionRule_V41(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule) {
    if (!Enter(lUserID)) return FALSE;
    // The choice depends on one ability bit, not on NewDevice: a byte of 0x0C has bit 0x08 set and
    // selects the newer row, 0x07 does not. The application's record has 5172 bytes either way.
    const bool v41 = (GetUserCtrl()->GetDevInfoByte56(lUserID) & kPositionRuleV41Bit) != 0;
    return GetRecord(v41 ? "NET_VIG_GetPositionRule_V41" : "NET_VIG_GetPositionRule_V41/old", lUserID, lChannel,
                     lPositionIndex, lpPositionRule, 5172);
}

BOOL NET_VIG_SetPositionRule_V41(LONG lUserID, LONG lChannel, LONG lPositionIndex, LPVOID lpPositionRule) {
    if (!Enter(lUserID)) return FALSE;
    // Must test the same bit as the get function, so that a rule is read and written with the
    // matching generation of command.
    const bool v41 = (GetUserCtrl()->GetDevInfoByte56(lUserID) & kPositionRuleV41Bit) != 0;
    return SetRecord(v41 ? "NET_VIG_SetPositionRule_V41" : "NET_VIG_SetPositionRule_V41/old", lUserID, lChannel,
                     lPositionIndex, lpPositionRule, 5172);
}

// ---- disks, device discovery, record labels and the record index -----------------------------------------------

BOOL NET_VIG_GetDiskList(LONG lUserID, NET_VIG_DISK_LIST *lpDiskList) {
    if (!Enter(lUserID)) return FALSE;
    // The null check and the limit of 256 entries are applied inside GetCountedList.
    return GetCountedList(kDiskList, lUserID, lpDiskList);
}

BOOL NET_VIG_GetMirnInfoList(LONG lUserID, LPVOID lpMirnInfoList) {
    if (!Enter(lUserID)) return FALSE;
    return GetCountedList(kMirnInfoList, lUserID, lpMirnInfoList);
}

BOOL NET_VIG_UpdateMirnInfo(LONG lUserID, LPVOID lpUpdate, LPVOID lpMirnInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpUpdate || !lpMirnInfo) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    // Two records go into one request: the update as the source and the info record as the second.
    // Their sizes come from the converter's own descriptions, so they stay in step with the
    // conversion.
    c.source = lpUpdate;
    c.sourceLen = cfg::kMirnUpdateKind.appSize;
    c.second = lpMirnInfo;
    c.secondLen = cfg::kMirnInfoKind.appSize;
    return RunExport("NET_VIG_UpdateMirnInfo", c);
}

BOOL NET_VIG_DelRecordLabel(LONG lUserID, LPVOID lpDelLabel) {
    if (!Enter(lUserID)) return FALSE;
    // The size is taken from the record's converter description, while the modify function below
    // states its 136 bytes directly.
    return SetRecord("NET_VIG_DelRecordLabel", lUserID, 0, 0, lpDelLabel, cfg::kDelRecordLabelKind.appSize);
}

BOOL NET_VIG_ModifyRecordLabel(LONG lUserID, LPVOID lpRecordLabel) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_ModifyRecordLabel", lUserID, 0, 0, lpRecordLabel, 136);
}

BOOL NET_VIG_InquiryRecordTimeSpan(LONG lUserID, LONG lChannel, NET_VIG_RECORD_TIMESPAN_COND *lpCond,
                                   NET_VIG_RECORD_TIMESPAN *lpResult) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpCond || !lpResult) return ExportFailure(kErrParameter);
    Call c = For(lUserID, lChannel);
    // The condition is the input and the result the output of the same command, so one Call
    // carries both, along with the channel.
    c.source = lpCond;
    c.sourceLen = sizeof(*lpCond);
    c.target = lpResult;
    c.targetLen = sizeof(*lpResult);
    return RunExport("NET_VIG_InquiryRecordTimeSpan", c);
}

BOOL NET_VIG_UpdateRecordIndex(LONG lUserID, LONG lChannel) {
    if (!Enter(lUserID)) return FALSE;
    // Success means that the command was carried out; no result data is returned.
    return ChannelOnly("NET_VIG_UpdateRecordIndex", lUserID, lChannel);
}

// ---- UPnP NAT state and mobile device status -----------------------------------------------------------------

BOOL NET_VIG_GetUpnpNatState(LONG lUserID, NET_VIG_UPNP_NAT_STATE *lpState) {
    if (!Enter(lUserID)) return FALSE;
    // This state belongs to the device as a whole, so channel and index are passed as 0; the
    // mobile status below is read per channel.
    return GetRecord("NET_VIG_GetUpnpNatState", lUserID, 0, 0, lpState, sizeof(NET_VIG_UPNP_NAT_STATE));
}

BOOL NET_VIG_GetMobileDevStatus(LONG lUserID, LONG lChannel, NET_VIG_MOBILE_DEV_STATUS *lpStatus) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetMobileDevStatus", lUserID, lChannel, 0, lpStatus, sizeof(NET_VIG_MOBILE_DEV_STATUS));
}

}  // extern "C"
