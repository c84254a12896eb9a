// Exported functions for devices on mobile networks: their dial parameters,
// their SMS messages (the list between two times, one message, sending one)
// and the request that they push a JPEG picture. Each is one device command,
// a row of the one-command table; the SMS list also applies the caller's
// array to the entries the device reports.
#include <errno.h>
#include <string.h>

#include <memory>
#include <new>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "export/source/MobileRecords.h"
#include "module/config/ConfigBaseFun.h"

namespace {

using namespace cfgcmd;

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
constexpr SdkErrorCode kErrNoMemory = 41;

// The dial rows' first word: the request record's first byte, and to write
// also its second byte, in front of zero bytes.
Call DialCall(LONG user, const NET_VIG_DIAL_REQUEST *request, bool set) {
    Call c = For(user);
    c.words[0] = (uint32_t)request->byValue1 << 24 | (set ? (uint32_t)request->byValue2 << 16 : 0);
    c.words[1] = 0;
    c.wordCount = 2;
    return c;
}

}  // namespace

extern "C" {

BOOL NET_VIG_GetDialParam(LONG lUserID, NET_VIG_DIAL_REQUEST *lpRequest, NET_VIG_DIAL_PARAM *lpParam) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpRequest || !lpParam) return ExportFailure(kErrParameter);
    Call c = DialCall(lUserID, lpRequest, false);
    c.target = lpParam;
    c.targetLen = sizeof(*lpParam);
    return RunExport("NET_VIG_GetDialParam", c);
}

BOOL NET_VIG_SetDialParam(LONG lUserID, NET_VIG_DIAL_REQUEST *lpRequest, NET_VIG_DIAL_PARAM *lpParam) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpRequest || !lpParam) return ExportFailure(kErrParameter);
    Call c = DialCall(lUserID, lpRequest, true);
    c.source = lpParam;
    c.sourceLen = sizeof(*lpParam);
    return RunExport("NET_VIG_SetDialParam", c);
}

BOOL NET_VIG_GetSmsListInfo(LONG lUserID, NET_VIG_SMS_TIME *lpStartTime, NET_VIG_SMS_TIME *lpStopTime,
                            NET_VIG_SMS_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpStartTime || !lpStopTime || !lpList || !lpList->pEntries) return ExportFailure(kErrParameter);
    const Row *row = FindRow("NET_VIG_GetSmsListInfo");
    if (!row) return ExportFailure(kErrParameter);
    NET_VIG_SMS_TIME times[2] = {*lpStartTime, *lpStopTime};
    std::unique_ptr<uint8_t[]> reply(new (std::nothrow) uint8_t[kSmsReplyMax]());
    if (!reply) {
        SDK_ERROR("GetSmsListInfo alloc memory failed[syserr: %d]", errno);
        return ExportFailure(kErrNoMemory);
    }
    Call c = For(lUserID);
    c.source = times;
    c.sourceLen = sizeof(times);
    c.target = reply.get();
    c.targetLen = kSmsReplyMax;
    if (Run(*row, c) != Outcome::Done) return FALSE;
    // The count and the entries it announces must have arrived.
    if (c.returned < kSmsEntriesAt) return ExportFailure(kErrReply);
    const uint64_t count = CfgLoadBE32(reply.get() + kSmsCountAt);
    const uint64_t bytes = count * kSmsEntrySize;
    if (kSmsEntriesAt + bytes > c.returned) return ExportFailure(kErrReply);
    lpList->dwSize = sizeof(*lpList);
    lpList->dwCount = (DWORD)count;
    // The entries are copied only when they fit, with room to spare, in the caller's array.
    if (!(bytes < lpList->dwEntriesSize && bytes < kSmsEntriesMax)) {
        SetSdkLastError(NET_VIG_NOERROR);
        return FALSE;
    }
    uint8_t *entries = reinterpret_cast<uint8_t *>(lpList->pEntries);
    for (uint64_t i = 0; i < count; ++i) {
        const int32_t r = cfg::ConvertRecord(kSmsEntryKind, reply.get() + kSmsEntriesAt + i * kSmsEntrySize,
                                             kSmsEntrySize, entries + i * kSmsEntrySize, kSmsEntrySize, cfg::kDirGet);
        if (r != 0) return ExportFailure(r > 0 ? r : kErrParameter);
    }
    return ExportSuccess();
}

BOOL NET_VIG_GetSmsContent(LONG lUserID, DWORD dwIndex, NET_VIG_SMS_CONTENT *lpContent) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpContent) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.words[0] = dwIndex;
    c.wordCount = 1;
    c.target = lpContent;
    c.targetLen = sizeof(*lpContent);
    return RunExport("NET_VIG_GetSmsContent", c);
}

BOOL NET_VIG_SendSms(LONG lUserID, NET_VIG_SMS_CONTENT *lpContent) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpContent) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.caller = lpContent;
    c.callerLen = sizeof(*lpContent);
    return RunExport("NET_VIG_SendSms", c);
}

BOOL NET_VIG_SpringJPEGPicture(LONG lUserID, LONG lChannel, NET_VIG_SPRING_JPEG_PARAM *lpParam) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpParam) return ExportFailure(kErrParameter);
    Call c = For(lUserID, lChannel);
    c.source = lpParam;
    c.sourceLen = sizeof(*lpParam);
    return RunExport("NET_VIG_SpringJPEGPicture", c);
}

}  // extern "C"
