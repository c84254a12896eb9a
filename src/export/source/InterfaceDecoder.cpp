// Exported decoder and matrix-decoder functions that each send one device
// command: decoder channel control and records, the decoding channels of a
// matrix (status, information, loop decoding, enables, video standard), the
// transparent channel tables and the display outputs. Every command is a row
// of the one-command table (DecoderCommandRows.cpp); the functions check
// their arguments, pick the row (newer or older command) and hand the rest
// to the table's interpreter.
#include <stddef.h>
#include <string.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/common/SdkHelpers.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"

namespace {

using namespace cfgcmd;

// Returned here for a missing record, a rejected playback time range, a V30 source list with the
// wrong dwSize, and a null output that is noticed only after the reply.
constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
// Reported when the scratch record cannot be allocated, so that the exception ends as an error
// code and does not leave through a C export.
constexpr SdkErrorCode kErrAlloc = 41;

// Application record sizes of the decoder records.
constexpr size_t kDecInfoSize = 1144;
// The records sized by these constants reach the exports as LPVOID, so the compiler cannot check
// them: the constant alone says how many bytes the caller's buffer must hold. A wrong value would
// read or write past that buffer.
constexpr size_t kTransPortSize = 60;
constexpr size_t kPlayBackCtrlSize = 124;
constexpr size_t kSpecialConSize = 70;
constexpr size_t kLinkStatusSize = 516;
constexpr size_t kDecChanStatusSize = 76;
constexpr size_t kDecChanInfoSize = 256;
constexpr size_t kDecChanInfoV30Size = 864;
constexpr size_t kTranInfoSize = 2056;
constexpr size_t kTranInfoV30Size = 14344;
// The playback control record's date-times.
constexpr size_t kPlayBackStartAt = 76;
// The end time starts 24 bytes after the start time and has 24 bytes left before the record ends
// (100 + 24 = 124, kPlayBackCtrlSize). SDK_TIME therefore must not grow beyond 24 bytes, or
// copying the end time would read past the record.
constexpr size_t kPlayBackEndAt = 100;
// Special connections: the word in front of the record.
constexpr uint32_t kSpecialConStart = 1;
// Start and stop take the same 70-byte record; they differ in this word and in the row they name.
constexpr uint32_t kSpecialConStop = 2;

// The exports pass sizeof of these structures as the record length, so a change of packing or of a
// member would silently change how many bytes are handled. The build stops here instead.
static_assert(sizeof(NET_VIG_DECODER_SOURCE) == 76 && sizeof(NET_VIG_DECODER_SOURCE_LIST) == 1224);
static_assert(sizeof(NET_VIG_DECODER_SOURCE_V30) == 492 && sizeof(NET_VIG_DECODER_SOURCE_LIST_V30) == 31512);
// The total size alone would not reveal two members that swapped places or padding that moved
// inside the record, so several offsets along it are pinned as well.
static_assert(offsetof(NET_VIG_DECODER_SOURCE_V30, wPortA) == 152 &&
              offsetof(NET_VIG_DECODER_SOURCE_V30, sAddressB) == 224 &&
              offsetof(NET_VIG_DECODER_SOURCE_V30, wPortB) == 368 &&
              offsetof(NET_VIG_DECODER_SOURCE_V30, wValueB6) == 378 &&
              offsetof(NET_VIG_DECODER_SOURCE_V30, sUserName) == 444);
// 48 is also the value NET_VIG_MatrixSetDisplayCfg writes into dwSize before it sends the record.
static_assert(sizeof(NET_VIG_MATRIX_DISPLAY_CONFIG) == 48 && offsetof(NET_VIG_MATRIX_DISPLAY_CONFIG, byMode) == 46);
static_assert(sizeof(NET_VIG_DECODER_START) == 56 && sizeof(NET_VIG_DECODER_STATE) == 60);
static_assert(offsetof(NET_VIG_DECODER_STATE, dwState) == 52 && sizeof(NET_VIG_PASSIVE_DECODE_CONTROL) == 28);

// Gives back one of the two row names unchanged. The choice depends on the user's device, so the
// exports call it only after Enter has accepted the user.
const char *Pick(LONG user, const char *newer, const char *older) { return NewDevice(user) ? newer : older; }

// A call with the channel and up to two words.
BOOL Words(const char *row, LONG user, LONG channel, uint32_t count, uint32_t w0 = 0, uint32_t w1 = 0) {
    // Does not call Enter itself: each export that uses this helper has done so already.
    Call c = For(user, channel);
    c.words[0] = w0;
    c.words[1] = w1;
    // Both word slots are filled whatever the count, and the count says how many belong to the
    // command. NET_VIG_DecCtrlDec passes 1 and leaves the second word at its default 0;
    // NET_VIG_DecCtrlScreen passes 2.
    c.wordCount = count;
    return RunExport(row, c);
}

// A read whose output is checked only after the reply: without an output the
// command still goes to the device (into a scratch record); then the export
// fails with 17 when `nullFails`, else it succeeds.
BOOL GetAfterReply(const char *row, LONG user, LONG channel, void *out, size_t size, bool nullFails) {
    // With an output there is nothing special to do, and nullFails plays no part.
    if (out) return GetRecord(row, user, channel, 0, out, size);
    try {
        // The scratch record has the full size of the real one, because the read fills it just as
        // it would fill the caller's. It is dropped on return, so the values read are lost.
        std::vector<uint8_t> scratch(size, 0);
        // A failure of the command itself comes first: the caller then sees that error and not the
        // one for the missing output.
        if (!GetRecord(row, user, channel, 0, scratch.data(), size)) return FALSE;
    } catch (const std::bad_alloc &) {
        // The vector is the reason for the try block; without the catch, a failed allocation would
        // pass through the extern "C" function that called this helper.
        return ExportFailure(kErrAlloc);
    }
    // For example, a null output makes NET_VIG_MatrixGetVideoStandard (true) fail although the
    // device answered, while NET_VIG_MatrixGetLoopDecEnable (false) returns TRUE.
    return nullFails ? ExportFailure(kErrParameter) : TRUE;
}

// Shared body of the start and stop exports. Unlike Words and GetAfterReply it calls Enter itself,
// so those two exports go straight to it.
BOOL SpecialCon(const char *row, LONG user, LONG channel, LPVOID record, uint32_t word) {
    if (!Enter(user)) return FALSE;
    if (!record) return ExportFailure(kErrParameter);
    Call c = For(user, channel);
    c.words[0] = word;
    c.wordCount = 1;
    // The call holds a pointer to the caller's own memory, which must stay readable for 70 bytes
    // until RunExport returns.
    c.source = record;
    c.sourceLen = kSpecialConSize;
    return RunExport(row, c);
}

}  // namespace

extern "C" {

// ---- decoder channels ----------------------------------------------------------------------------------------

BOOL NET_VIG_StartDecode(LONG lUserID, LONG lChannel, NET_VIG_DECODER_START *lpDecoderInfo) {
    // Enter comes before any look at the arguments, here and in the other exports, so when both
    // the user and a pointer are bad, the failure from Enter is the one that counts.
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_StartDecode", lUserID, lChannel, 0, lpDecoderInfo, sizeof(NET_VIG_DECODER_START));
}

BOOL NET_VIG_StopDecode(LONG lUserID, LONG lChannel) {
    if (!Enter(lUserID)) return FALSE;
    // Stopping needs no record and no extra words; the channel is the whole argument.
    return ChannelOnly("NET_VIG_StopDecode", lUserID, lChannel);
}

BOOL NET_VIG_GetDecoderState(LONG lUserID, LONG lChannel, NET_VIG_DECODER_STATE *lpDecoderState) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetDecoderState", lUserID, lChannel, 0, lpDecoderState, sizeof(NET_VIG_DECODER_STATE));
}

BOOL NET_VIG_SetDecInfo(LONG lUserID, LONG lChannel, LPVOID lpDecoderInfo) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_SetDecInfo", lUserID, lChannel, 0, lpDecoderInfo, kDecInfoSize);
}

BOOL NET_VIG_GetDecInfo(LONG lUserID, LONG lChannel, LPVOID lpDecoderInfo) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetDecInfo", lUserID, lChannel, 0, lpDecoderInfo, kDecInfoSize);
}

BOOL NET_VIG_SetDecTransPort(LONG lUserID, LPVOID lpTransPort) {
    if (!Enter(lUserID)) return FALSE;
    // The transport record belongs to the device as a whole, so the channel is passed as 0.
    return SetRecord("NET_VIG_SetDecTransPort", lUserID, 0, 0, lpTransPort, kTransPortSize);
}

BOOL NET_VIG_GetDecTransPort(LONG lUserID, LPVOID lpTransPort) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetDecTransPort", lUserID, 0, 0, lpTransPort, kTransPortSize);
}

// Sends the control code, its input value and the whole 124-byte record in one command, then hands
// back the device's four-byte answer if the caller wants it. The record is required whatever the
// control code is.
BOOL NET_VIG_DecPlayBackCtrl(LONG lUserID, LONG lChannel, DWORD dwControlCode, DWORD dwInValue, DWORD *lpOutValue,
                             LPVOID lpRemoteFileInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpRemoteFileInfo) return ExportFailure(kErrParameter);
    const uint8_t *record = static_cast<const uint8_t *>(lpRemoteFileInfo);
    SDK_TIME start, end;
    // The times are copied out and not read through a cast pointer, because the caller's untyped
    // buffer need not be aligned for SDK_TIME.
    memcpy(&start, record + kPlayBackStartAt, sizeof start);
    memcpy(&end, record + kPlayBackEndAt, sizeof end);
    // Zero means the range is accepted; any other result stops the call before anything is sent.
    // The check runs for each control code, so both times must be filled in even for a code that
    // has no use for them.
    if (CheckTimeRange(&start, &end) != 0) return ExportFailure(kErrParameter);
    Call c = For(lUserID, lChannel);
    // The order matters: the control code is the first word and its value the second.
    c.words[0] = dwControlCode;
    c.words[1] = dwInValue;
    c.wordCount = 2;
    c.source = lpRemoteFileInfo;
    c.sourceLen = kPlayBackCtrlSize;
    // On failure the function leaves before the copy, so *lpOutValue keeps its old content.
    if (!RunExport("NET_VIG_DecPlayBackCtrl", c)) return FALSE;
    // The device's four reply bytes as they came.
    if (lpOutValue) memcpy(lpOutValue, c.reply.data(), sizeof(DWORD));
    return TRUE;
}

BOOL NET_VIG_StartDecSpecialCon(LONG lUserID, LONG lChannel, LPVOID lpDecChanInfo) {
    return SpecialCon("NET_VIG_StartDecSpecialCon", lUserID, lChannel, lpDecChanInfo, kSpecialConStart);
}

BOOL NET_VIG_StopDecSpecialCon(LONG lUserID, LONG lChannel, LPVOID lpDecChanInfo) {
    return SpecialCon("NET_VIG_StopDecSpecialCon", lUserID, lChannel, lpDecChanInfo, kSpecialConStop);
}

BOOL NET_VIG_DecCtrlDec(LONG lUserID, LONG lChannel, DWORD dwControlCode) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_DecCtrlDec", lUserID, lChannel, 1, dwControlCode);
}

BOOL NET_VIG_DecCtrlScreen(LONG lUserID, DWORD dwValue1, DWORD dwValue2) {
    if (!Enter(lUserID)) return FALSE;
    // There is no channel argument, so 0 goes in its place and both values travel as words.
    return Words("NET_VIG_DecCtrlScreen", lUserID, 0, 2, dwValue1, dwValue2);
}

BOOL NET_VIG_GetDecCurLinkStatus(LONG lUserID, LONG lChannel, LPVOID lpDecStatus) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetDecCurLinkStatus", lUserID, lChannel, 0, lpDecStatus, kLinkStatusSize);
}

// ---- matrix decoding channels ----------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetDecChanStatus(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter) {
    if (!Enter(lUserID)) return FALSE;
    // The table helpers take a signed channel, hence the cast from DWORD in this and the other
    // matrix exports. No range is checked here.
    return GetRecord("NET_VIG_MatrixGetDecChanStatus", lUserID, (LONG)dwDecChanNum, 0, lpInter, kDecChanStatusSize);
}

BOOL NET_VIG_MatrixGetDecChanInfo(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_MatrixGetDecChanInfo", lUserID, (LONG)dwDecChanNum, 0, lpInter, kDecChanInfoSize);
}

BOOL NET_VIG_MatrixGetDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum, LPVOID lpInter) {
    if (!Enter(lUserID)) return FALSE;
    // The caller's record is 864 bytes with either row, so an application needs no knowledge of
    // the device's age; only the row name changes.
    const char *row = Pick(lUserID, "NET_VIG_MatrixGetDecChanInfo_V30", "NET_VIG_MatrixGetDecChanInfo_V30/old");
    return GetRecord(row, lUserID, (LONG)dwDecChanNum, 0, lpInter, kDecChanInfoV30Size);
}

BOOL NET_VIG_MatrixSetLoopDecChanInfo(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixSetLoopDecChanInfo", lUserID, (LONG)dwDecChanNum, 0, lpInter,
                     sizeof(NET_VIG_DECODER_SOURCE_LIST));
}

BOOL NET_VIG_MatrixGetLoopDecChanInfo(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST *lpOuter) {
    if (!Enter(lUserID)) return FALSE;
    // A null lpOuter still sends the command and then fails with the parameter error, unlike the
    // V30 getter below, which gives its pointer directly to GetRecord.
    return GetAfterReply("NET_VIG_MatrixGetLoopDecChanInfo", lUserID, (LONG)dwDecChanNum, lpOuter,
                         sizeof(NET_VIG_DECODER_SOURCE_LIST), true);
}

BOOL NET_VIG_MatrixSetLoopDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST_V30 *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    // The null test must come first, since the second test reads through the pointer. dwSize must
    // be exactly 31512: a record left at 0 or filled for another structure is refused before a row
    // is picked.
    if (!lpInter || lpInter->dwSize != sizeof(NET_VIG_DECODER_SOURCE_LIST_V30)) return ExportFailure(kErrParameter);
    const char *row = Pick(lUserID, "NET_VIG_MatrixSetLoopDecChanInfo_V30", "NET_VIG_MatrixSetLoopDecChanInfo_V30/old");
    return SetRecord(row, lUserID, (LONG)dwDecChanNum, 0, lpInter, sizeof(NET_VIG_DECODER_SOURCE_LIST_V30));
}

BOOL NET_VIG_MatrixGetLoopDecChanInfo_V30(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST_V30 *lpOuter) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = Pick(lUserID, "NET_VIG_MatrixGetLoopDecChanInfo_V30", "NET_VIG_MatrixGetLoopDecChanInfo_V30/old");
    // dwSize is not examined on a read, so the check made by the setter has no counterpart here.
    return GetRecord(row, lUserID, (LONG)dwDecChanNum, 0, lpOuter, sizeof(NET_VIG_DECODER_SOURCE_LIST_V30));
}

BOOL NET_VIG_MatrixSetLoopDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD dwEnable) {
    if (!Enter(lUserID)) return FALSE;
    // The enable value is passed on as given and is not reduced to 0 or 1.
    return Words("NET_VIG_MatrixSetLoopDecChanEnable", lUserID, (LONG)dwDecChanNum, 1, dwEnable);
}

BOOL NET_VIG_MatrixGetLoopDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwEnable) {
    if (!Enter(lUserID)) return FALSE;
    return GetAfterReply("NET_VIG_MatrixGetLoopDecChanEnable", lUserID, (LONG)dwDecChanNum, lpdwEnable,
                         sizeof(DWORD), true);
}

BOOL NET_VIG_MatrixGetLoopDecEnable(LONG lUserID, DWORD *lpdwEnable) {
    if (!Enter(lUserID)) return FALSE;
    // Asks about the device as a whole, so the channel is 0. With a null pointer the result only
    // tells whether the command succeeded.
    return GetAfterReply("NET_VIG_MatrixGetLoopDecEnable", lUserID, 0, lpdwEnable, sizeof(DWORD), false);
}

BOOL NET_VIG_MatrixSetVideoStandard(LONG lUserID, DWORD dwDecChanNum, DWORD dwVideoStandard) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixSetVideoStandard", lUserID, (LONG)dwDecChanNum, 1, dwVideoStandard);
}

BOOL NET_VIG_MatrixGetVideoStandard(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwVideoStandard) {
    if (!Enter(lUserID)) return FALSE;
    return GetAfterReply("NET_VIG_MatrixGetVideoStandard", lUserID, (LONG)dwDecChanNum, lpdwVideoStandard,
                         sizeof(DWORD), true);
}

BOOL NET_VIG_MatrixSetDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD dwEnable) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixSetDecChanEnable", lUserID, (LONG)dwDecChanNum, 1, dwEnable);
}

BOOL NET_VIG_MatrixGetDecChanEnable(LONG lUserID, DWORD dwDecChanNum, DWORD *lpdwEnable) {
    if (!Enter(lUserID)) return FALSE;
    // The last argument is false here but true in NET_VIG_MatrixGetLoopDecChanEnable: the two
    // getters look alike, yet a null pointer succeeds in this one and fails in the other.
    return GetAfterReply("NET_VIG_MatrixGetDecChanEnable", lUserID, (LONG)dwDecChanNum, lpdwEnable, sizeof(DWORD),
                         false);
}

// ---- transparent channel tables ------------------------------------------------------------------------------

BOOL NET_VIG_MatrixSetTranInfo(LONG lUserID, LPVOID lpTranInfo) {
    if (!Enter(lUserID)) return FALSE;
    // The table covers the whole device, so neither this export nor the three after it takes a
    // channel.
    return SetRecord("NET_VIG_MatrixSetTranInfo", lUserID, 0, 0, lpTranInfo, kTranInfoSize);
}

BOOL NET_VIG_MatrixGetTranInfo(LONG lUserID, LPVOID lpTranInfo) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_MatrixGetTranInfo", lUserID, 0, 0, lpTranInfo, kTranInfoSize);
}

BOOL NET_VIG_MatrixSetTranInfo_V30(LONG lUserID, LPVOID lpTranInfo) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = Pick(lUserID, "NET_VIG_MatrixSetTranInfo_V30", "NET_VIG_MatrixSetTranInfo_V30/old");
    // Both rows take the same 14344-byte application record; any difference between the devices is
    // left to the row.
    return SetRecord(row, lUserID, 0, 0, lpTranInfo, kTranInfoV30Size);
}

BOOL NET_VIG_MatrixGetTranInfo_V30(LONG lUserID, LPVOID lpTranInfo) {
    if (!Enter(lUserID)) return FALSE;
    const char *row = Pick(lUserID, "NET_VIG_MatrixGetTranInfo_V30", "NET_VIG_MatrixGetTranInfo_V30/old");
    return GetRecord(row, lUserID, 0, 0, lpTranInfo, kTranInfoV30Size);
}

// ---- display outputs -----------------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetDisplayCfg(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CONFIG *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    // A null lpDisplayCfg is reported only after the device has answered.
    return GetAfterReply("NET_VIG_MatrixGetDisplayCfg", lUserID, (LONG)dwDispChanNum, lpDisplayCfg,
                         sizeof(NET_VIG_MATRIX_DISPLAY_CONFIG), true);
}

BOOL NET_VIG_MatrixSetDisplayCfg(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CONFIG *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    // This has to be tested here and not left to SetRecord, because the next statement copies the
    // structure through the pointer.
    if (!lpDisplayCfg) return ExportFailure(kErrParameter);
    // The caller's size is not checked: a copy carries the size the record converter expects.
    NET_VIG_MATRIX_DISPLAY_CONFIG copy = *lpDisplayCfg;
    // Only the copy is changed. A caller that left dwSize at 0 is still served, and its own
    // structure stays as it was.
    copy.dwSize = sizeof(copy);
    return SetRecord("NET_VIG_MatrixSetDisplayCfg", lUserID, (LONG)dwDispChanNum, 0, &copy, sizeof(copy));
}

BOOL NET_VIG_MatrixDiaplayControl(LONG lUserID, DWORD dwDispChanNum, DWORD dwValue1, DWORD dwValue2) {
    if (!Enter(lUserID)) return FALSE;
    // The display channel goes in as the channel and the two values follow as words, in argument
    // order and unchecked.
    return Words("NET_VIG_MatrixDiaplayControl", lUserID, (LONG)dwDispChanNum, 2, dwValue1, dwValue2);
}

}  // extern "C"
