// The interrogation-room recorder's one-command exports as rows: CD burning
// scheme, burning start/stop and state, file deletion and burning by file,
// picture-in-picture layout, system information, room messages, the stream
// key and encryption switch, and the recorder's version. The rows of the
// room form (the newer command) carry the room header; the older command of
// each is the row of the export without the room.
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertInquestRecords.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;
using Q = Request;
using P = Reply;

// Burning state polls wait up to a minute.
constexpr uint32_t kCDWStateTimeOutMs = 60000;

// One big-endian word into a host-order word (key state, encryption state).
constexpr Field kWordFields[] = {U32(0, 0)};
constexpr RecordKind kWord = KindE("inquest state word", 4, 4, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                   kErrParameter, true, TO_APP, kWordFields);

// A room message: the 44 text bytes unchanged, then 46 zero bytes.
constexpr Field kMessageFields[] = {Copy(0, 0, 44)};
constexpr RecordKind kMessage = KindE("inquest room message", 90, 44, SizeWord::None, SizeWord::None,
                                      kErrDeviceSize, kErrParameter, true, TO_DEV, kMessageFields);

constexpr Row kRows[] = {
    // CD burning scheme.
    R("NET_VIG_InquestGetCDRWScheme", 0x20C00, Q::None, nullptr, 368, P::Unchecked, &kInquestCDRWSchemeKind),
    R("NET_VIG_InquestSetCDRWScheme", 0x20C01, Q::None, &kInquestCDRWSchemeKind, 0, P::None, nullptr),
    // Files: deletion and burning by file (the older delete is the first row).
    R("NET_VIG_InquestDeleteFile", 0x30D0A, Q::None, &kInquestFileListKind, 0, P::None, nullptr),
    R("NET_VIG_InquestCDWByFile", 0x30D0B, Q::None, &kInquestFileListKind, 0, P::None, nullptr),
    R("NET_VIG_InquestDeleteFile_V30", 0x30D22, Q::Room, &kInquestFileListKind, 0, P::None, nullptr),
    // Burning start and stop: the older commands take the caller's four bytes as they are.
    R("NET_VIG_InquestStartCDW", 0x30D03, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_InquestStopCDW", 0x30D04, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_InquestStartCDW_V30", 0x30D29, Q::Room, nullptr, 0, P::None, nullptr),
    R("NET_VIG_InquestStopCDW_V30", 0x30D2A, Q::Room, nullptr, 0, P::None, nullptr),
    // Burning state.
    WithTimeOut(R("NET_VIG_InquestGetCDWState", 0x30D0D, Q::None, nullptr, 124, P::Unchecked,
                  &kInquestCDWStateKind),
                kCDWStateTimeOutMs),
    WithTimeOut(R("NET_VIG_InquestGetCDWState_V30", 0x30D2B, Q::Room, nullptr, 124, P::Unchecked,
                  &kInquestCDWStateKind),
                kCDWStateTimeOutMs),
    // Picture-in-picture layout.
    R("NET_VIG_InquestGetPIPStatus", 0x30D0E, Q::None, nullptr, 28, P::Unchecked, &kInquestPIPStatusKind),
    R("NET_VIG_InquestSetPIPStatus", 0x30D0F, Q::None, &kInquestPIPStatusKind, 0, P::None, nullptr),
    R("NET_VIG_InquestGetPIPStatus_V30", 0x30D23, Q::Room, nullptr, 28, P::Unchecked, &kInquestPIPStatusKind),
    R("NET_VIG_InquestSetPIPStatus_V30", 0x30D24, Q::Room, &kInquestPIPStatusKind, 0, P::None, nullptr),
    // System information.
    R("NET_VIG_InquestGetSystemInfo", 0x30D25, Q::None, nullptr, 320, P::Unchecked, &kInquestSystemInfoKind),
    R("NET_VIG_InquestSetSystemInfo", 0x30D26, Q::None, &kInquestSystemInfoKind, 0, P::None, nullptr),
    // A text message to the room's display.
    R("NET_VIG_InquestSendMessage", 0x30D05, Q::Room, &kMessage, 0, P::None, nullptr),
    // Stream key and stream encryption.
    R("NET_VIG_InquestCheckSecretKey", 0x30E13, Q::None, nullptr, 4, P::Unchecked, &kWord),
    R("NET_VIG_InquestSetSecretKey", 0x30E14, Q::None, &kInquestSecretKeyKind, 0, P::None, nullptr),
    R("NET_VIG_InquestStreamEncrypt", 0x30E11, Q::ChannelWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_InquestGetEncryptState", 0x30E12, Q::Channel, nullptr, 4, P::Unchecked, &kWord),
    // The recorder's version; a recorder without that command is probed with the burning scheme.
    {"NET_VIG_InquestGetDeviceVersion", 0x30D28, Q::None, nullptr, 64, P::Unchecked, 0, nullptr, nullptr, 0, true,
     0, -1, true, nullptr},
    {"NET_VIG_InquestGetDeviceVersion/probe", 0x20C00, Q::None, nullptr, 368, P::Unchecked, 0, nullptr, nullptr, 0,
     true, 0, -1, true, nullptr},
};

}  // namespace

const Row *InquestDvrRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
