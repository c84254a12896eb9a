// Video-wall controller exports: windows, screens, input and network
// signals, overlays, plans and devices. Each is one row of
// WallCommandRows.cpp; the list exports convert the reply's entries into the
// caller's buffer once they are known to fit it.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/WallListReply.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVideoWall.h"

static_assert(offsetof(NET_VIG_WALL_LIST_COND, dwCount) == 16 && offsetof(NET_VIG_WALL_LIST_COND, pBuffer) == 24 &&
              offsetof(NET_VIG_WALL_LIST_COND, dwBufSize) == 32 && sizeof(NET_VIG_WALL_LIST_COND) == 40);
static_assert(offsetof(NET_VIG_VIDEOWALL_LIST, pBuffer) == 8 && offsetof(NET_VIG_VIDEOWALL_LIST, dwBufSize) == 20 &&
              sizeof(NET_VIG_VIDEOWALL_LIST) == 88);
static_assert(sizeof(NET_VIG_SCREEN_RELATION) == 28 && offsetof(NET_VIG_SCREEN_RELATION, dwValue) == 8);
static_assert(sizeof(NET_VIG_TEXT_SHOW) == 40);

namespace {

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
constexpr SdkErrorCode kErrAlloc = 41;
constexpr SdkErrorCode kErrBufferSmall = 43;

// Input signals of devices below this version come as 224 entries without a count.
constexpr uint32_t kCountedSignalVersion = 0x040028C1;
constexpr uint32_t kOldSignalCount = 224;

using wall::ListForm;

// The device's entry count for `c`'s reply.
uint32_t CountedEntries(const cfgcmd::Call &c, const ListForm &form) {
    return wall::CountedEntries(c.reply.data(), c.returned, form);
}

// Converts `count` entries from `at` in the reply into the caller's buffer
// (which holds them); a refused entry leaves the buffer as it was. False
// with the last error set.
bool ConvertEntries(const cfgcmd::Call &c, size_t at, uint32_t count, const ListForm &form, BYTE *buffer) {
    const int32_t r = wall::ConvertEntries(form, c.reply.data(), c.reply.size(), at, count, buffer,
                                           (size_t)count * form.appEntry);
    if (r > 0) SetSdkLastError(r);
    return r == 0;
}

// Runs the named row for `c`: false with the last error set.
bool Send(const char *name, cfgcmd::Call &c) {
    const cfgcmd::Row *row = cfgcmd::FindRow(name);
    if (!row) {
        SetSdkLastError(kErrParameter);
        return false;
    }
    return cfgcmd::Run(*row, c) == cfgcmd::Outcome::Done;
}

BOOL Finish(const char *name) { return cfgcmd::Finish(*cfgcmd::FindRow(name)); }

// The window list and the input status: a 4-byte request, a counted reply
// whose entries must fit the caller's buffer and the reply's own bound.
// A reply buffer that cannot be allocated is logged with `allocMessage`.
BOOL ScreenList(const char *name, LONG u, NET_VIG_WALL_LIST_COND *list, const uint8_t request[4], const ListForm &form,
                uint32_t replyBound, const char *allocMessage) {
    cfgcmd::Call c = cfgcmd::For(u);
    c.caller = request;
    c.callerLen = 4;
    if (!Send(name, c)) {
        if (cfgcmd::LastError() == kErrAlloc) SDK_LOG(SDK_LOG_ERROR, allocMessage, errno);
        return FALSE;
    }
    if (c.returned < 4) return ExportFailure(kErrReply);
    const uint32_t count = CfgLoadBE32(c.reply.data());
    list->dwSize = sizeof(NET_VIG_WALL_LIST_COND);
    list->dwCount = count;
    const uint64_t need = (uint64_t)count * form.appEntry;
    if (need > list->dwBufSize || need > replyBound) return ExportFailure(kErrBufferSmall);
    if (4 + (uint64_t)count * form.devEntry > c.returned) return ExportFailure(kErrReply);
    if (!ConvertEntries(c, 4, count, form, list->pBuffer)) return FALSE;
    return Finish(name);
}

// The buffer rule of the video-wall lists: both the buffer and its size, or neither (the count only).
bool BufferRule(const BYTE *buffer, DWORD size) { return (buffer == nullptr) == (size == 0); }

// The common steps of the video-wall lists after the reply: the count into
// the record, then the entries when a buffer was given.
// `sizeField` (when given) receives `sizeValue` with the count.
BOOL WallList(const char *name, cfgcmd::Call &c, const ListForm &form, bool counted, DWORD *countField,
              BYTE *buffer, DWORD bufferSize, DWORD *sizeField = nullptr, DWORD sizeValue = 0) {
    if (!Send(name, c)) return FALSE;
    const uint32_t count = counted ? CountedEntries(c, form) : form.most;
    const size_t at = counted ? 4 : 0;
    *countField = count;
    if (sizeField) *sizeField = sizeValue;
    if (!buffer) return Finish(name);
    if ((uint64_t)count * form.appEntry > bufferSize) return ExportFailure(kErrBufferSmall);
    if (!ConvertEntries(c, at, count, form, buffer)) return FALSE;
    return Finish(name);
}

}  // namespace

// ---- windows, input status, small controls ------------------------------------------------------------------

BOOL NET_VIG_GetAllValidWinInfo(LONG lUserID, NET_VIG_WALL_LIST_COND *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList || !pList->pBuffer) return ExportFailure(kErrParameter);
    const uint16_t screen = (uint16_t)pList->dwValue[0];
    const uint8_t request[4] = {(uint8_t)(screen >> 8), (uint8_t)screen, 0, 0};
    return ScreenList("NET_VIG_GetAllValidWinInfo", lUserID, pList, request, {&cfg::kScreenWinInfoKind, 44, 44, 0},
                      20480, "GetWinListInfo alloc memory failed[syserr: %d]");
}

BOOL NET_VIG_GetScreenInputStatus(LONG lUserID, NET_VIG_WALL_LIST_COND *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList || !pList->pBuffer) return FALSE;
    const uint8_t request[4] = {0, 0, 0, 0};
    return ScreenList("NET_VIG_GetScreenInputStatus", lUserID, pList, request,
                      {&cfg::kScreenInputStatusKind, 80, 80, 0}, 17935,
                      "GetInputStatus alloc memory failed[syserr: %d]");
}

BOOL NET_VIG_ScreenWinCtrl(LONG lUserID, DWORD dwValue1, DWORD dwValue2, void *pWinInfo) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pWinInfo) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue1;
    c.words[1] = dwValue2;
    c.wordCount = 2;
    c.source = pWinInfo;
    c.sourceLen = 44;
    return cfgcmd::RunExport("NET_VIG_ScreenWinCtrl", c);
}

BOOL NET_VIG_PicControl(LONG lUserID, BYTE byValue1, BYTE byValue2, BYTE byValue3) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    const uint8_t request[4] = {byValue1, byValue2, byValue3, 0};
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.caller = request;
    c.callerLen = 4;
    return cfgcmd::RunExport("NET_VIG_PicControl", c);
}

BOOL NET_VIG_ScreenCtrl(LONG lUserID, DWORD dwValue, void *pScreenCtrl) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pScreenCtrl) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue;
    c.wordCount = 1;
    c.source = pScreenCtrl;
    c.sourceLen = 80;
    return cfgcmd::RunExport("NET_VIG_ScreenCtrl", c);
}

// ---- the controller's lists ---------------------------------------------------------------------------------

BOOL NET_VIG_GetInputSignalList(LONG lUserID, DWORD dwValue, NET_VIG_VIDEOWALL_LIST *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList) return ExportFailure(kErrParameter);
    if (pList->dwSize != sizeof(NET_VIG_VIDEOWALL_LIST)) return ExportFailure(kErrReply);
    if (!BufferRule(pList->pBuffer, pList->dwBufSize)) return ExportFailure(kErrParameter);
    const bool counted = GetUserCtrl()->GetDevVersion(lUserID) >= kCountedSignalVersion;
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue;
    c.wordCount = 1;
    const ListForm form = {&cfg::kInputSignalInfoKind, 344, 584, counted ? 512u : kOldSignalCount};
    return WallList(counted ? "NET_VIG_GetInputSignalList" : "NET_VIG_GetInputSignalList/old", c, form, counted,
                    &pList->dwCount, pList->pBuffer, pList->dwBufSize);
}

BOOL NET_VIG_GetPlanList(LONG lUserID, DWORD dwValue, NET_VIG_VIDEOWALL_LIST *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList) return ExportFailure(kErrParameter);
    if (pList->dwSize != sizeof(NET_VIG_VIDEOWALL_LIST)) return ExportFailure(kErrReply);
    if (!BufferRule(pList->pBuffer, pList->dwBufSize)) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue;
    c.wordCount = 1;
    return WallList("NET_VIG_GetPlanList", c, {&cfg::kPlanInfoKind, 1608, 1608, 32}, true, &pList->dwCount,
                    pList->pBuffer, pList->dwBufSize);
}

BOOL NET_VIG_GetDevList(LONG lUserID, NET_VIG_VIDEOWALL_LIST *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList) return ExportFailure(kErrParameter);
    if (!BufferRule(pList->pBuffer, pList->dwBufSize)) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    const ListForm form = {&cfg::kDevListKind, 1748, 2468, 1024};
    // The size field carries the size of one device entry.
    return WallList("NET_VIG_GetDevList", c, form, true, &pList->dwCount, pList->pBuffer, pList->dwBufSize,
                    &pList->dwSize, form.appEntry);
}

BOOL NET_VIG_GetScreenList(LONG lUserID, NET_VIG_WALL_LIST_COND *pList) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pList) return ExportFailure(kErrParameter);
    if (!BufferRule(pList->pBuffer, pList->dwBufSize)) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    const ListForm form = {nullptr, 28, 28, 512};
    const DWORD given = pList->dwBufSize;
    if (!Send("NET_VIG_GetScreenList", c)) return FALSE;
    const uint32_t count = CountedEntries(c, form);
    pList->dwSize = sizeof(NET_VIG_WALL_LIST_COND);
    pList->dwCount = count;
    pList->dwBufSize = count * form.appEntry;
    if (pList->pBuffer) {
        if ((uint64_t)count * form.appEntry > given) return ExportFailure(kErrBufferSmall);
        if (!ConvertEntries(c, 4, count, form, pList->pBuffer)) return FALSE;
    }
    return Finish("NET_VIG_GetScreenList");
}

// ---- relations, text overlays, network signals --------------------------------------------------------------

BOOL NET_VIG_SetScreenRelation(LONG lUserID, NET_VIG_SCREEN_RELATION *pRelation) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pRelation) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.source = pRelation;
    c.sourceLen = sizeof *pRelation;
    return cfgcmd::RunExport("NET_VIG_SetScreenRelation", c);
}

BOOL NET_VIG_TextShowCtrl(LONG lUserID, void *pBlock, NET_VIG_TEXT_SHOW *pText) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pBlock || !pText) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.caller = pBlock;
    c.callerLen = 16;
    c.source = pText;
    c.sourceLen = sizeof *pText;
    return cfgcmd::RunExport("NET_VIG_TextShowCtrl", c);
}

BOOL NET_VIG_AddNetSignal(LONG lUserID, void *pNetSignal, void *pResult, DWORD dwResultSize) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    constexpr DWORD kResultSize = 104;
    if (!pNetSignal || !pResult || dwResultSize < kResultSize) return ExportFailure(kErrParameter);
    uint8_t result[kResultSize];
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.source = pNetSignal;
    c.sourceLen = 592;
    c.target = result;
    c.targetLen = sizeof result;
    if (!Send("NET_VIG_AddNetSignal", c)) return FALSE;
    memcpy(pResult, result, sizeof result);
    return Finish("NET_VIG_AddNetSignal");
}
