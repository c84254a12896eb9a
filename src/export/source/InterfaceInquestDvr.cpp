// Exported functions of the interrogation-room recorder: CD burning scheme,
// burning start/stop and state, file deletion and burning by file,
// picture-in-picture layout, system information, room messages, the stream
// key and encryption switch, the recorder's version and the library's own
// stream key of a login. Each device command is a row of the one-command
// table (InquestDvrCommandRows.cpp); the functions check their arguments,
// pick the room form (newer devices) or the older form and hand the rest to
// the table's interpreter. The file uploads are in InterfaceInquestUpload.cpp.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "Brevant.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"

namespace {

using namespace cfgcmd;

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;

// Application record sizes.
constexpr size_t kSchemeSize = 368;
constexpr size_t kFileListSize = 812;
constexpr size_t kCDWStateSize = 124;
constexpr size_t kPIPSize = 28;
constexpr size_t kSystemInfoSize = 320;
constexpr size_t kMessageSize = 44;
constexpr size_t kSecretKeySize = 80;
constexpr size_t kVersionSize = 64;
constexpr size_t kVersionBytes = 4;

// A file list must be given and name at least one file (its first word is the count).
bool FileListHolds(const void *list) {
    if (!list) return false;
    uint32_t count = 0;
    memcpy(&count, list, sizeof(count));
    return count != 0;
}

// A call for a room of a newer device.
Call RoomCall(LONG user, const NET_VIG_INQUEST_ROOM *room) {
    Call c = For(user);
    c.index = room->byRoomIndex;
    return c;
}

BOOL FileListCommand(const char *name, LONG user, void *list) {
    if (!Enter(user)) return FALSE;
    if (!FileListHolds(list)) return ExportFailure(kErrParameter);
    return SetRecord(name, user, 0, 0, list, kFileListSize);
}

// The older start/stop of burning: the value's four bytes in little-endian order.
BOOL BurnCommand(const char *name, LONG user, DWORD value) {
    const uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16),
                              (uint8_t)(value >> 24)};
    Call c = For(user);
    c.caller = bytes;
    c.callerLen = sizeof(bytes);
    return RunExport(name, c);
}

BOOL BurnCommandV30(const char *name, const char *older, LONG user, NET_VIG_INQUEST_ROOM *room, DWORD value) {
    if (!Enter(user)) return FALSE;
    if (!room) return ExportFailure(kErrParameter);
    if (!NewDevice(user)) return BurnCommand(older, user, value);
    Call c = RoomCall(user, room);
    c.words[0] = value;
    c.wordCount = 1;
    return RunExport(name, c);
}

// A get of a room's record on a newer device, of the older record otherwise.
BOOL RoomGet(const char *name, const char *older, LONG user, NET_VIG_INQUEST_ROOM *room, void *record,
             size_t size) {
    if (!Enter(user)) return FALSE;
    if (!room || !record) return ExportFailure(kErrParameter);
    if (!NewDevice(user)) return GetRecord(older, user, 0, 0, record, size);
    Call c = RoomCall(user, room);
    c.target = record;
    c.targetLen = size;
    return RunExport(name, c);
}

BOOL RoomSet(const char *name, const char *older, LONG user, NET_VIG_INQUEST_ROOM *room, void *record,
             size_t size) {
    if (!room || !record) return ExportFailure(kErrParameter);
    if (!NewDevice(user)) return SetRecord(older, user, 0, 0, record, size);
    Call c = RoomCall(user, room);
    c.source = record;
    c.sourceLen = size;
    return RunExport(name, c);
}

// One big-endian word of the device into the caller's host-order word.
BOOL GetWord(const char *name, LONG user, LONG channel, DWORD *word) {
    if (!Enter(user)) return FALSE;
    if (!word) return ExportFailure(kErrParameter);
    DWORD scratch = 0;
    if (!GetRecord(name, user, channel, 0, &scratch, sizeof(scratch))) return FALSE;
    *word = scratch;
    return TRUE;
}

}  // namespace

// ---- CD burning ---------------------------------------------------------------------------------------------------

BOOL NET_VIG_InquestGetCDRWScheme(LONG lUserID, LPVOID lpScheme) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_InquestGetCDRWScheme", lUserID, 0, 0, lpScheme, kSchemeSize);
}

BOOL NET_VIG_InquestSetCDRWScheme(LONG lUserID, LPVOID lpScheme) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_InquestSetCDRWScheme", lUserID, 0, 0, lpScheme, kSchemeSize);
}

BOOL NET_VIG_InquestStartCDW(LONG lUserID, DWORD dwValue) {
    if (!Enter(lUserID)) return FALSE;
    return BurnCommand("NET_VIG_InquestStartCDW", lUserID, dwValue);
}

BOOL NET_VIG_InquestStopCDW(LONG lUserID, DWORD dwValue) {
    if (!Enter(lUserID)) return FALSE;
    return BurnCommand("NET_VIG_InquestStopCDW", lUserID, dwValue);
}

BOOL NET_VIG_InquestStartCDW_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, DWORD dwValue) {
    return BurnCommandV30("NET_VIG_InquestStartCDW_V30", "NET_VIG_InquestStartCDW", lUserID, pInquestRoom, dwValue);
}

BOOL NET_VIG_InquestStopCDW_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, DWORD dwValue) {
    return BurnCommandV30("NET_VIG_InquestStopCDW_V30", "NET_VIG_InquestStopCDW", lUserID, pInquestRoom, dwValue);
}

BOOL NET_VIG_InquestGetCDWState(LONG lUserID, LPVOID lpState) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_InquestGetCDWState", lUserID, 0, 0, lpState, kCDWStateSize);
}

BOOL NET_VIG_InquestGetCDWState_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpState) {
    return RoomGet("NET_VIG_InquestGetCDWState_V30", "NET_VIG_InquestGetCDWState", lUserID, pInquestRoom, lpState,
                   kCDWStateSize);
}

// ---- files ----------------------------------------------------------------------------------------------------

BOOL NET_VIG_InquestDeleteFile(LONG lUserID, LPVOID lpFileList) {
    return FileListCommand("NET_VIG_InquestDeleteFile", lUserID, lpFileList);
}

BOOL NET_VIG_InquestCDWByFile(LONG lUserID, LPVOID lpFileList) {
    return FileListCommand("NET_VIG_InquestCDWByFile", lUserID, lpFileList);
}

BOOL NET_VIG_InquestDeleteFile_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpFileList) {
    if (!Enter(lUserID)) return FALSE;
    if (!pInquestRoom || !FileListHolds(lpFileList)) return ExportFailure(kErrParameter);
    return RoomSet("NET_VIG_InquestDeleteFile_V30", "NET_VIG_InquestDeleteFile", lUserID, pInquestRoom, lpFileList,
                   kFileListSize);
}

// ---- picture-in-picture layout and system information ----------------------------------------------------------

BOOL NET_VIG_InquestGetPIPStatus(LONG lUserID, LPVOID lpStatus) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_InquestGetPIPStatus", lUserID, 0, 0, lpStatus, kPIPSize);
}

BOOL NET_VIG_InquestSetPIPStatus(LONG lUserID, LPVOID lpStatus) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_InquestSetPIPStatus", lUserID, 0, 0, lpStatus, kPIPSize);
}

BOOL NET_VIG_InquestGetPIPStatus_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpStatus) {
    return RoomGet("NET_VIG_InquestGetPIPStatus_V30", "NET_VIG_InquestGetPIPStatus", lUserID, pInquestRoom,
                   lpStatus, kPIPSize);
}

BOOL NET_VIG_InquestSetPIPStatus_V30(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, LPVOID lpStatus) {
    if (!Enter(lUserID)) return FALSE;
    return RoomSet("NET_VIG_InquestSetPIPStatus_V30", "NET_VIG_InquestSetPIPStatus", lUserID, pInquestRoom, lpStatus,
                   kPIPSize);
}

BOOL NET_VIG_InquestGetSystemInfo(LONG lUserID, LPVOID lpSystemInfo) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_InquestGetSystemInfo", lUserID, 0, 0, lpSystemInfo, kSystemInfoSize);
}

BOOL NET_VIG_InquestSetSystemInfo(LONG lUserID, LPVOID lpSystemInfo) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_InquestSetSystemInfo", lUserID, 0, 0, lpSystemInfo, kSystemInfoSize);
}

// ---- room message ----------------------------------------------------------------------------------------------

BOOL NET_VIG_InquestSendMessage(LONG lUserID, NET_VIG_INQUEST_ROOM *pInquestRoom, char *pMessage) {
    if (!Enter(lUserID)) return FALSE;
    if (!pInquestRoom || !pMessage) return ExportFailure(kErrParameter);
    Call c = RoomCall(lUserID, pInquestRoom);
    c.source = pMessage;
    c.sourceLen = kMessageSize;
    return RunExport("NET_VIG_InquestSendMessage", c);
}

// ---- stream key and encryption ---------------------------------------------------------------------------------

BOOL NET_VIG_InquestCheckSecretKey(LONG lUserID, DWORD *pSecretKeyState) {
    return GetWord("NET_VIG_InquestCheckSecretKey", lUserID, 0, pSecretKeyState);
}

BOOL NET_VIG_InquestSetSecretKey(LONG lUserID, LPVOID lpSecretKey) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_InquestSetSecretKey", lUserID, 0, 0, lpSecretKey, kSecretKeySize);
}

BOOL NET_VIG_InquestStreamEncrypt(LONG lUserID, LONG lChannel, DWORD dwEncrypt) {
    if (!Enter(lUserID)) return FALSE;
    Call c = For(lUserID, lChannel);
    c.words[0] = dwEncrypt;
    c.wordCount = 1;
    return RunExport("NET_VIG_InquestStreamEncrypt", c);
}

BOOL NET_VIG_InquestGetEncryptState(LONG lUserID, LONG lChannel, DWORD *pEncryptState) {
    return GetWord("NET_VIG_InquestGetEncryptState", lUserID, lChannel, pEncryptState);
}

BOOL NET_VIG_SetSDKSecretKey(LONG lUserID, const BYTE *pSecretKey) {
    if (!Enter(lUserID)) return FALSE;
    if (!pSecretKey) return ExportFailure(kErrParameter);
    if (GetUserCtrl()->SetStreamKey(lUserID, pSecretKey) != 0) return FALSE;
    return ExportSuccess();
}

// ---- version ---------------------------------------------------------------------------------------------------

// The recorder's version in the first bytes of the 64-byte output. A recorder
// that does not know the version command but knows the burning scheme is
// version 1.1; one that knows neither reports an all-zero version.
BOOL NET_VIG_InquestGetDeviceVersion(LONG lUserID, BYTE *pVersion) {
    if (!Enter(lUserID)) return FALSE;
    if (!pVersion) return ExportFailure(kErrParameter);
    memset(pVersion, 0, kVersionSize);
    const Row *version = FindRow("NET_VIG_InquestGetDeviceVersion");
    const Row *probe = FindRow("NET_VIG_InquestGetDeviceVersion/probe");
    if (!version || !probe) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    const Outcome asked = Run(*version, c);
    if (asked == Outcome::Done) {
        memcpy(pVersion, c.reply.data(), kVersionBytes);
        return Finish(*version);
    }
    if (asked == Outcome::Failed) return FALSE;
    Call p = For(lUserID);
    const Outcome probed = Run(*probe, p);
    if (probed == Outcome::Failed) return FALSE;
    if (probed == Outcome::Done) {
        pVersion[0] = 1;
        pVersion[1] = 1;
    }
    return Finish(*probe);
}
