// The alarm host's one-command exports as rows: arming and disarming zones
// and sub-systems, bypasses, alarm-input learning, assistant controls,
// outputs, gateways, air conditioners, the device-type and protocol lists,
// the battery voltage, the device, keyboard and operator users and the
// report modes.
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertAlarmHostUsers.h"
#include "module/config/RecordRows.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// The battery voltage: a big-endian word of thousandths of a volt, a float for the caller.
constexpr Field kVoltageFields[] = {{Op::MilliU32, 0, 0, 1, 0, 0, 0, BOTH, nullptr}};
constexpr RecordKind kBatteryVoltage = {"battery voltage", 4, 4, SizeWord::None, SizeWord::None, TO_APP,
                                        kErrParameter, false, kErrDeviceSize, kErrParameter, kVoltageFields, 1};

constexpr uint32_t kChannelTimeOutMs = 15000;
constexpr uint32_t kShortTimeOutMs = 5000;
// A device-type or protocol list: a count and up to 256 entries of 20 bytes.
constexpr uint32_t kListReplyLen = 4 + 256 * 20;
constexpr uint32_t kListEntryLen = 20;

using Q = Request;
using P = Reply;

// A row whose reply is a counted list that may be followed by unused entries.
constexpr Row ListRow(const char *name, uint32_t command, Request request) {
    Row r = R(name, command, request, nullptr, kListReplyLen, P::CountedPrefix, nullptr);
    r.entrySize = kListEntryLen;
    return r;
}

constexpr Row kRows[] = {
    // Zones (by channel mask) and sub-systems armed, disarmed, bypassed and resumed.
    WithTimeOut(R("NET_VIG_AlarmHostSetupAlarmChan", 0x1111D2, Q::None, &kAlarmHostChanMaskKind, 0, P::None, nullptr),
                kChannelTimeOutMs),
    WithTimeOut(R("NET_VIG_AlarmHostCloseAlarmChan", 0x1111D3, Q::None, &kAlarmHostChanMaskKind, 0, P::None, nullptr),
                kChannelTimeOutMs),
    WithTimeOut(R("NET_VIG_BypassAlarmChan", 0x111232, Q::None, &kAlarmHostChanMaskKind, 0, P::None, nullptr),
                kChannelTimeOutMs),
    WithTimeOut(R("NET_VIG_UnBypassAlarmChan", 0x111233, Q::None, &kAlarmHostChanMaskKind, 0, P::None, nullptr),
                kChannelTimeOutMs),
    R("NET_VIG_AlarmHostSubSystemSetupAlarmChan", 0x111252, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostSubSystemCloseAlarmChan", 0x111253, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostArrayBypass", 0x111254, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostArrayBypassResume", 0x111255, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostAutoAlarmIn", 0x111258, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostAfreshAlarmIn", 0x111259, Q::None, nullptr, 0, P::None, nullptr),
    WithTimeOut(R("NET_VIG_AlarmHostClearAlarm", 0x111262, Q::Words, nullptr, 0, P::None, nullptr), kShortTimeOutMs),

    // Assistant controls (one command per control type), outputs, matrix monitors and gateways.
    R("NET_VIG_AlarmHostAssistantControl/1", 0x1111D9, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostAssistantControl/2", 0x1111DA, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostAssistantControl/3", 0x1111DB, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmHostAssistantControl/4", 0x1111DC, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_SetAlarmHostOut", 0x111234, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixAlarmOffMonitor", 0x111239, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ControlGateway", 0x111244, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_SetAirCondition", 0x111222, Q::Words, &kAirConditionKind, 0, P::None, nullptr),

    // Lists and state.
    ListRow("NET_VIG_GetDeviceTypeList", 0x111231, Q::None),
    ListRow("NET_VIG_GetDeviceProtoList", 0x11122B, Q::Words),
    R("NET_VIG_GetBatteryVoltage", 0x111230, Q::None, nullptr, 4, P::Exact, &kBatteryVoltage),

    // Device, keyboard and operator users by index.
    R("NET_VIG_SetAlarmDeviceUser", 0x111223, Q::Words, &kAlarmDeviceUserKind, 0, P::None, nullptr),
    R("NET_VIG_GetAlarmDeviceUser", 0x111224, Q::Words, nullptr, 212, P::Exact, &kAlarmDeviceUserKind),
    R("NET_VIG_SetKeyboardUser", 0x111225, Q::Words, &kKeyboardUserKind, 0, P::None, nullptr),
    R("NET_VIG_GetKeyboardUser", 0x111226, Q::Words, nullptr, 200, P::Exact, &kKeyboardUserKind),
    R("NET_VIG_SetOperateUser", 0x111227, Q::Words, &kOperateUserKind, 0, P::None, nullptr),
    R("NET_VIG_GetOperateUser", 0x111228, Q::Words, nullptr, 116, P::Exact, &kOperateUserKind),

    // Report modes: the caller sizes the reply; the request is built by the export.
    WithTimeOut(R("NET_VIG_AlarmHostGetReportMode", 0x111260, Q::None, nullptr, 0, P::Raw, nullptr), kShortTimeOutMs),
    WithTimeOut(R("NET_VIG_AlarmHostSetReportMode", 0x111261, Q::Caller, nullptr, 0, P::None, nullptr),
                kShortTimeOutMs),
};

}  // namespace

const Row *AlarmHostRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
