// Exported alarm-host functions: each sends one device command, a row of the
// one-command table (AlarmHostCommandRows.cpp). The functions check their
// arguments and fill the calls; the lists and the report modes, whose
// entries are counted, convert their entries here.
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Brevant.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertAlarmHostUsers.h"

namespace {

using namespace cfgcmd;

// Used for arguments refused before anything is sent, and also when a command name has no row in
// the table.
constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
// Stands in for a negative converter result on a reply. A positive result is already an error code
// and is passed on unchanged.
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
constexpr SdkErrorCode kErrAlloc = NET_VIG_ALLOC_RESOURCE_ERROR;

using cfg::kReportModeHeadLen;
using cfg::kReportModeLen;
// The report-mode count is one byte on the wire.
constexpr size_t kReportModeMaxEntries = 255;

// The records below are handed on as raw bytes with their sizeof as the length, so a changed field
// or different padding would shift what the converters read and write. These checks stop the build
// instead.
static_assert(sizeof(NET_VIG_ALARMHOST_CHAN_MASK) == 512);
static_assert(sizeof(NET_VIG_DEVICE_LIST_ITEM) == cfg::kDeviceListEntryLen);
// The entries start at byte 8, behind the list's head; DeviceList passes the whole structure to
// the converter as one byte block.
static_assert(sizeof(NET_VIG_DEVICE_LIST) == cfg::kDeviceListSize && offsetof(NET_VIG_DEVICE_LIST, struItem) == 8);
static_assert(sizeof(NET_VIG_ALARM_DEVICE_USER) == 440 && offsetof(NET_VIG_ALARM_DEVICE_USER, byValue2) == 196);
static_assert(offsetof(NET_VIG_ALARM_DEVICE_USER, byFlag) == 206);
static_assert(sizeof(NET_VIG_KEYBOARD_USER) == 1080 && sizeof(NET_VIG_OPERATE_USER) == 116);
static_assert(sizeof(NET_VIG_AIR_CONDITION) == 16 && sizeof(NET_VIG_ALARMHOST_REPORT_MODE) == kReportModeLen);

// The four channel-mask commands share one body and differ in the command.
BOOL AlarmHostChanCommand(const char *row, LONG user, NET_VIG_ALARMHOST_CHAN_MASK *mask) {
    // Enter comes before the argument check, so a call that fails both returns with Enter's result
    // and not with the parameter error.
    if (!Enter(user)) return FALSE;
    if (!mask) return ExportFailure(kErrParameter);
    // The whole mask of 512 bytes goes along; the two zeros are the arguments between the user and
    // the record, which these commands do not use.
    return SetRecord(row, user, 0, 0, mask, sizeof(*mask));
}

// A command whose request is the given words (none to two), after the common first steps.
BOOL Words(const char *row, LONG user, uint32_t count, uint32_t first, uint32_t second) {
    // Enter is left to the function that calls this one, so that NET_VIG_AlarmHostAssistantControl
    // can check its type between Enter and the request. Both words are stored each time, and
    // wordCount says how many of them count: with count 1 the second is ignored.
    Call c = For(user);
    c.words[0] = first;
    c.words[1] = second;
    c.wordCount = count;
    return RunExport(row, c);
}
// Enter followed by Words, for commands that have no argument to check. The defaults let a command
// without words pass just count 0.
BOOL WordsCommand(const char *row, LONG user, uint32_t count, uint32_t first = 0, uint32_t second = 0) {
    if (!Enter(user)) return FALSE;
    return Words(row, user, count, first, second);
}

// A user record by index: the index word, then (a set) the record.
BOOL UserRecord(const char *row, LONG user, LONG index, void *record, size_t size, bool set) {
    // The same body serves both directions. With set true the caller's record becomes the source
    // of the request; otherwise it becomes the target the reply is written to. The other pair
    // keeps the values that For gave it.
    if (!Enter(user)) return FALSE;
    if (!record) return ExportFailure(kErrParameter);
    Call c = For(user);
    // The index is not range-checked here, and the cast keeps its bits: -1 goes out as 0xFFFFFFFF.
    c.words[0] = (uint32_t)index;
    c.wordCount = 1;
    (set ? c.source : c.target) = record;
    (set ? c.sourceLen : c.targetLen) = size;
    return RunExport(row, c);
}

// A device-type or protocol list: the count and its entries, checked against
// the bytes received; the caller's list is cleared and filled only then.
BOOL DeviceList(const char *name, LONG user, const LONG *type, NET_VIG_DEVICE_LIST *list,
                const cfg::RecordKind &item) {
    // Unlike the plain record commands, this one calls Run and Finish itself, because the entries
    // have to be converted between the two. The caller's list is not handed to Run, so a failed
    // exchange leaves it untouched.
    if (!Enter(user)) return FALSE;
    if (!list) return ExportFailure(kErrParameter);
    // Run and Finish take the row itself and not its name, so the lookup is done once here.
    const Row *row = FindRow(name);
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(user);
    // A pointer tells "no type word" apart from type 0: null sends a request without words, while
    // a pointer to 0 sends one word holding 0.
    if (type) {
        c.words[0] = (uint32_t)*type;
        c.wordCount = 1;
    }
    // Run's failure returns without setting an error here, so whatever Run recorded stays in
    // place.
    if (Run(*row, c) != Outcome::Done) return FALSE;
    // c.returned is the number of bytes received, which bounds what the converter may read from
    // the reply.
    const int32_t r = cfg::ConvertDeviceList(item, c.reply.data(), c.returned, reinterpret_cast<uint8_t *>(list),
                                             sizeof(*list));
    // A converter result of 0 is success, a positive one is the error code to report, and a
    // negative one becomes kErrReply. Finish is reached on success alone, so a reply that cannot
    // be converted does not count as a completed call.
    if (r != 0) return ExportFailure(r > 0 ? r : kErrReply);
    return Finish(*row);
}

}  // namespace

extern "C" {

// ---- zones and sub-systems ---------------------------------------------------------------------------------------

BOOL NET_VIG_AlarmHostSetupAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask) {
    // The string is the key of the command's row in the table. It has to match the row exactly, so
    // renaming one means renaming the other.
    return AlarmHostChanCommand("NET_VIG_AlarmHostSetupAlarmChan", lUserID, lpChanMask);
}

BOOL NET_VIG_AlarmHostCloseAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask) {
    return AlarmHostChanCommand("NET_VIG_AlarmHostCloseAlarmChan", lUserID, lpChanMask);
}

BOOL NET_VIG_BypassAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask) {
    return AlarmHostChanCommand("NET_VIG_BypassAlarmChan", lUserID, lpChanMask);
}

BOOL NET_VIG_UnBypassAlarmChan(LONG lUserID, NET_VIG_ALARMHOST_CHAN_MASK *lpChanMask) {
    return AlarmHostChanCommand("NET_VIG_UnBypassAlarmChan", lUserID, lpChanMask);
}

BOOL NET_VIG_AlarmHostSubSystemSetupAlarmChan(LONG lUserID, LONG lSubSystem) {
    // The sub-system number is the single word of the request; its range is not checked here.
    return WordsCommand("NET_VIG_AlarmHostSubSystemSetupAlarmChan", lUserID, 1, (uint32_t)lSubSystem);
}

BOOL NET_VIG_AlarmHostSubSystemCloseAlarmChan(LONG lUserID, LONG lSubSystem) {
    return WordsCommand("NET_VIG_AlarmHostSubSystemCloseAlarmChan", lUserID, 1, (uint32_t)lSubSystem);
}

// Count 0 makes a request without any words, so the row alone decides what is sent.
BOOL NET_VIG_AlarmHostArrayBypass(LONG lUserID) { return WordsCommand("NET_VIG_AlarmHostArrayBypass", lUserID, 0); }

BOOL NET_VIG_AlarmHostArrayBypassResume(LONG lUserID) {
    return WordsCommand("NET_VIG_AlarmHostArrayBypassResume", lUserID, 0);
}

BOOL NET_VIG_AlarmHostAutoAlarmIn(LONG lUserID) { return WordsCommand("NET_VIG_AlarmHostAutoAlarmIn", lUserID, 0); }

BOOL NET_VIG_AlarmHostAfreshAlarmIn(LONG lUserID) {
    return WordsCommand("NET_VIG_AlarmHostAfreshAlarmIn", lUserID, 0);
}

BOOL NET_VIG_AlarmHostClearAlarm(LONG lUserID, DWORD dwValue) {
    return WordsCommand("NET_VIG_AlarmHostClearAlarm", lUserID, 1, dwValue);
}

// ---- controls, outputs and gateways ------------------------------------------------------------------------------

BOOL NET_VIG_AlarmHostAssistantControl(LONG lUserID, DWORD dwType, DWORD dwValue1, DWORD dwValue2) {
    if (!Enter(lUserID)) return FALSE;
    // Types 1 to 4 each have their own row, so the range is checked before a row name is built
    // from the number.
    if (dwType < 1 || dwType > 4) return ExportFailure(kErrParameter);
    // Type 3, for example, selects the row "NET_VIG_AlarmHostAssistantControl/3". The type picks
    // the row and is not sent as a word; the request carries just the two values.
    const std::string row = "NET_VIG_AlarmHostAssistantControl/" + std::to_string(dwType);
    return Words(row.c_str(), lUserID, 2, dwValue1, dwValue2);
}

BOOL NET_VIG_SetAlarmHostOut(LONG lUserID, LONG lOutput, LONG lState) {
    // The order of the words is part of the request: the output first, then its state.
    return WordsCommand("NET_VIG_SetAlarmHostOut", lUserID, 2, (uint32_t)lOutput, (uint32_t)lState);
}

BOOL NET_VIG_MatrixAlarmOffMonitor(LONG lUserID, DWORD dwValue1, DWORD dwValue2) {
    return WordsCommand("NET_VIG_MatrixAlarmOffMonitor", lUserID, 2, dwValue1, dwValue2);
}

BOOL NET_VIG_ControlGateway(LONG lUserID, LONG lGateway, DWORD dwCommand) {
    return WordsCommand("NET_VIG_ControlGateway", lUserID, 2, (uint32_t)lGateway, dwCommand);
}

BOOL NET_VIG_SetAirCondition(LONG lUserID, LONG lValue, NET_VIG_AIR_CONDITION *lpAirCondition) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpAirCondition) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    // The request has the shape of a user record being set: one word, then the caller's record as
    // the source.
    c.words[0] = (uint32_t)lValue;
    c.wordCount = 1;
    c.source = lpAirCondition;
    c.sourceLen = sizeof(*lpAirCondition);
    return RunExport("NET_VIG_SetAirCondition", c);
}

// ---- lists and state ---------------------------------------------------------------------------------------------

BOOL NET_VIG_GetDeviceTypeList(LONG lUserID, NET_VIG_DEVICE_LIST *lpList) {
    // The null type means that the request has no word, in contrast to the protocol list, which is
    // asked for by device type.
    return DeviceList("NET_VIG_GetDeviceTypeList", lUserID, nullptr, lpList, cfg::kDeviceTypeItemKind);
}

BOOL NET_VIG_GetDeviceProtoList(LONG lUserID, LONG lDeviceType, NET_VIG_DEVICE_LIST *lpList) {
    // The address of the parameter is enough here, since DeviceList reads the type before it
    // returns and does not keep the pointer.
    return DeviceList("NET_VIG_GetDeviceProtoList", lUserID, &lDeviceType, lpList, cfg::kDeviceProtoItemKind);
}

BOOL NET_VIG_GetBatteryVoltage(LONG lUserID, float *lpVoltage) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_GetBatteryVoltage", lUserID, 0, 0, lpVoltage, sizeof(*lpVoltage));
}

// ---- users -------------------------------------------------------------------------------------------------------

BOOL NET_VIG_SetAlarmDeviceUser(LONG lUserID, LONG lUserIndex, NET_VIG_ALARM_DEVICE_USER *lpUser) {
    // sizeof is worked out at compile time and does not read through lpUser, so a null pointer
    // gets as far as UserRecord, which refuses it.
    return UserRecord("NET_VIG_SetAlarmDeviceUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), true);
}

BOOL NET_VIG_GetAlarmDeviceUser(LONG lUserID, LONG lUserIndex, NET_VIG_ALARM_DEVICE_USER *lpUser) {
    return UserRecord("NET_VIG_GetAlarmDeviceUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), false);
}

BOOL NET_VIG_SetKeyboardUser(LONG lUserID, LONG lUserIndex, NET_VIG_KEYBOARD_USER *lpUser) {
    return UserRecord("NET_VIG_SetKeyboardUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), true);
}

BOOL NET_VIG_GetKeyboardUser(LONG lUserID, LONG lUserIndex, NET_VIG_KEYBOARD_USER *lpUser) {
    return UserRecord("NET_VIG_GetKeyboardUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), false);
}

BOOL NET_VIG_SetOperateUser(LONG lUserID, LONG lUserIndex, NET_VIG_OPERATE_USER *lpUser) {
    return UserRecord("NET_VIG_SetOperateUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), true);
}

BOOL NET_VIG_GetOperateUser(LONG lUserID, LONG lUserIndex, NET_VIG_OPERATE_USER *lpUser) {
    return UserRecord("NET_VIG_GetOperateUser", lUserID, lUserIndex, lpUser, sizeof(*lpUser), false);
}

// ---- report modes ------------------------------------------------------------------------------------------------

BOOL NET_VIG_AlarmHostGetReportMode(LONG lUserID, LPVOID lpOutBuf, DWORD dwOutBufSize) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpOutBuf) return ExportFailure(kErrParameter);
    const Row *row = FindRow("NET_VIG_AlarmHostGetReportMode");
    if (!row) return ExportFailure(kErrParameter);
    try {
        // No list is longer than 255 entries: a larger buffer can never match the count, and the reply buffer
        // stays bounded whatever size the caller states.
        const size_t room = std::min<size_t>(dwOutBufSize, kReportModeMaxEntries * kReportModeLen);
        // The reply goes to a buffer of its own, because the entries must be converted before they
        // reach the caller. The head is added to the room for the entries: a caller's buffer for 2
        // modes gives kReportModeHeadLen + 2 * kReportModeLen bytes, and one for 300 modes is cut
        // to 255 entries plus the head.
        std::vector<uint8_t> reply(room + kReportModeHeadLen, 0);
        Call c = For(lUserID);
        c.target = reply.data();
        c.targetLen = reply.size();
        if (Run(*row, c) != Outcome::Done) return FALSE;
        // The converter gets the caller's full size and not the capped room, so it compares the
        // count with what the caller really stated. Passing c.returned keeps the zeros behind a
        // short reply from being taken for entries.
        const int32_t r = cfg::ConvertReportModeList(reply.data(), c.returned, static_cast<uint8_t *>(lpOutBuf),
                                                     dwOutBufSize);
        if (r != 0) return ExportFailure(r > 0 ? r : kErrReply);
        return Finish(*row);
    } catch (const std::bad_alloc &) {
        // The exception is turned into an error code here because callers of the exported C
        // functions cannot be expected to handle a C++ exception.
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_AlarmHostSetReportMode(LONG lUserID, DWORD dwCount, NET_VIG_ALARMHOST_REPORT_MODE *lpModes,
                                    DWORD dwSize) {
    if (!Enter(lUserID)) return FALSE;
    // The size must match the count exactly; a larger buffer is refused too. The product is taken
    // in 64 bits, since in 32 bits a huge count could wrap round to a small dwSize and pass. Count
    // 0 with size 0 is accepted if lpModes is not null, and sends the head alone.
    if (!lpModes || (uint64_t)dwCount * kReportModeLen != dwSize) return ExportFailure(kErrParameter);
    // The count travels as one byte: more entries could not be told apart.
    if (dwCount > kReportModeMaxEntries) return ExportFailure(kErrParameter);
    try {
        // The buffer starts as zeros, so any byte of the head besides the count goes out as 0.
        std::vector<uint8_t> request(kReportModeHeadLen + (size_t)dwSize, 0);
        // The cast loses nothing, because counts above 255 have been refused above.
        request[0] = (uint8_t)dwCount;
        for (size_t i = 0; i < dwCount; ++i) {
            // Entry i is written at kReportModeHeadLen + i * kReportModeLen, so the entries follow
            // the head without gaps.
            const int32_t r = cfg::ConvertRecord(cfg::kAlarmHostReportModeKind,
                                                 request.data() + kReportModeHeadLen + kReportModeLen * i,
                                                 kReportModeLen, reinterpret_cast<uint8_t *>(&lpModes[i]),
                                                 kReportModeLen, cfg::kDirSet);
            // One entry that cannot be converted ends the call before anything is sent, so the
            // device does not get part of a list. A negative result is reported as a parameter
            // error here, not as kErrReply, because the data came from the caller.
            if (r != 0) return ExportFailure(r > 0 ? r : kErrParameter);
        }
        Call c = For(lUserID);
        // The entries are already converted, so the finished bytes go in as caller and not as
        // source, which the record setters use. The vector has to live until RunExport returns, as
        // the call holds a plain pointer to it.
        c.caller = request.data();
        c.callerLen = (uint32_t)request.size();
        return RunExport("NET_VIG_AlarmHostSetReportMode", c);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

}  // extern "C"
