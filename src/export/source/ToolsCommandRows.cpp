// The device control exports as rows of the one-command table: reboot and
// shutdown, panel keys and lock, alarm outputs, recording, configuration
// save, restore and transfer, the device's local display, lenses, traffic
// snapshots and historic data, custom configuration blocks. The exports in
// InterfaceTools.cpp check their arguments, pick a row and hand the rest to
// the interpreter.
#include <stddef.h>

#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

template <size_t N>
constexpr RecordKind K(const char *name, uint32_t devSize, uint32_t appSize, SizeWord appWord, bool zeroFill,
                       uint8_t dirs, const Field (&fields)[N]) {
    return {name, devSize, appSize, SizeWord::None, appWord, dirs, kErrParameter, zeroFill, kErrDeviceSize,
            kErrParameter, fields, (uint32_t)N};
}

// Alarm output states: bit i of one big-endian word (older devices) or of a
// 16-byte map read byte by byte (newer devices), one byte per output.
constexpr Field kAlarmOutWordFields[] = {BitsBE32(0, 0, 4)};
constexpr RecordKind kAlarmOutWord =
    K("alarm output word", 4, 4, SizeWord::None, true, TO_APP, kAlarmOutWordFields);
constexpr Field kAlarmOutMapFields[] = {BitsLsb(0, 0, 96)};
constexpr RecordKind kAlarmOutMap = K("alarm output map", 16, 96, SizeWord::None, true, TO_APP, kAlarmOutMapFields);

// Historic data information: the record cleared, its size word set, the word at 4 taken over.
constexpr Field kHistoricInfoFields[] = {U32(4, 4)};
constexpr RecordKind kHistoricInfo =
    K("historic data information", 24, 24, SizeWord::U32Host, true, TO_APP, kHistoricInfoFields);

// Manual recording: the leading word, 32 bytes unchanged, then the words the command reads; the rest zero.
constexpr Field kManualStartFields[] = {U32(0, 0), Copy(4, 4, 32), U32(36, 36), U32(72, 72)};
constexpr RecordKind kManualStart =
    K("manual record start", 108, 108, SizeWord::None, true, TO_DEV, kManualStartFields);
constexpr Field kManualStopFields[] = {U32(0, 0), Copy(4, 4, 32), U32(36, 36)};
constexpr RecordKind kManualStop = K("manual record stop", 72, 72, SizeWord::None, true, TO_DEV, kManualStopFields);

using Q = Request;
using P = Reply;

constexpr Row kRows[] = {
    // Commands without content.
    R("NET_VIG_RebootDVR", 0x30900, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ShutDownDVR", 0x30A00, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_LockPanel", 0x111060, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_UnLockPanel", 0x111061, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_RestoreConfig", 0x30700, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_SaveConfig", 0x30800, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_TestDVRAlive", 0x10200, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StartPanelKey", 0x90005, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StopPanelKey", 0x90006, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_DoorBellControl", 0x90300, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StopLocDisplayPlay", 0x3030B, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ShutterCompensation", 0x111210, Q::None, nullptr, 0, P::None, nullptr),

    // Commands of one or two words.
    R("NET_VIG_SetAlarmOut", 0x30401, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ClickKey", 0x3030C, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StartDVRRecord", 0x30D00, Q::ChannelWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StopDVRRecord", 0x30D01, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_Preview", 0x30300, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PreviewOne", 0x3030D, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ClearHistoricData", 0x140005, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_FocusOnePush", 0x113003, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_ResetLens", 0x113004, Q::Channel, nullptr, 0, P::None, nullptr),

    // Pictures and alarm output states.
    R("NET_VIG_CaptureJPEGPicture", 0x30009, Q::Caller, nullptr, 0, P::Whole, nullptr),
    R("NET_VIG_CaptureJPEGPicture_NEW", 0x30009, Q::Caller, nullptr, 0, P::Raw, nullptr),
    R("NET_VIG_GetAlarmOut", 0x30402, Q::None, nullptr, 4, P::Unchecked, &kAlarmOutWord),
    R("NET_VIG_GetAlarmOut_V30", 0x111010, Q::None, nullptr, 16, P::Unchecked, &kAlarmOutMap),
    R("NET_VIG_GetAlarmOut_V30/old", 0x30402, Q::None, nullptr, 4, P::Unchecked, &kAlarmOutWord),

    // Configuration file: the whole file to the export, into the caller's buffer, or its size alone.
    R("NET_VIG_GetConfigFile", 0x20A00, Q::None, nullptr, 0, P::Whole, nullptr),
    R("NET_VIG_GetConfigFile_V30", 0x20A00, Q::None, nullptr, 0, P::Raw, nullptr),
    R("NET_VIG_GetConfigFile_V30/size", 0x20A00, Q::None, nullptr, 0, P::Whole, nullptr),
    R("NET_VIG_GetConfigFile_EX", 0x20A00, Q::None, nullptr, 0, P::Raw, nullptr),
    // Devices logged on in push mode take the file in one command: its length, then the file.
    R("NET_VIG_SetConfigFile/push", 0x20A01, Q::Caller, nullptr, 0, P::None, nullptr),

    // The device's local display output.
    R("NET_VIG_PlayBackByNameLocDisplay", 0x30301, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayBackByTimeLocDisplay", 0x30301, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/5", 0x30303, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/6", 0x30304, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/7", 0x30306, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/8", 0x30305, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/18", 0x30308, Q::None, nullptr, 0, P::None, nullptr),
    R("NET_VIG_PlayControlLocDisplay/19", 0x30307, Q::None, nullptr, 0, P::None, nullptr),

    // Traffic cameras, lenses and historic data.
    // Snapshots of up to 2 MiB, received into the export's buffer.
    R("NET_VIG_ManualSnap", 0x1110AA, Q::Caller, nullptr, 0, P::Raw, nullptr),
    R("NET_VIG_GetHistoricData", 0x140004, Q::Words, nullptr, 0, P::Raw, nullptr),
    R("NET_VIG_ContinuousShoot", 0x1110B6, Q::None, &kContinuousShootParamKind, 0, P::None, nullptr),
    R("NET_VIG_CorrectDeadPixel", 0x111211, Q::Channel, &kCorrectDeadPixelKind, 0, P::None, nullptr),
    R("NET_VIG_GetHistoricDataInfo", 0x140003, Q::Words, nullptr, 24, P::Unchecked, &kHistoricInfo),
    R("NET_VPD_SetShutter", 0x140002, Q::Channel, &kShutterParamKind, 0, P::None, nullptr),
    R("NET_VPD_SendPicture", 0x140008, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_StartManualRecord", 0x11601C, Q::None, &kManualStart, 0, P::None, nullptr),
    R("NET_VIG_StopManualRecord", 0x11601D, Q::None, &kManualStop, 0, P::None, nullptr),
    R("NET_VIG_CustomConfig", 0x215000, Q::Caller, nullptr, 0, P::Raw, nullptr),
};

}  // namespace

const Row *ToolsRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
