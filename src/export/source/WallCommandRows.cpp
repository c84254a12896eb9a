// The video-wall controller exports as rows: small controls, records to the
// controller and the list replies (read whole; their entries are converted by
// the exports into the caller's buffer).
#include "export/source/ConfigCommandTable.h"

#include "module/config/ConvertVideoWall.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// Screen relation: the size word, a 16-bit value, then four words carried as they stand.
constexpr Field kRelationFields[] = {U16(4, 4), Copy(8, 8, 16)};
constexpr RecordKind kRelation = KindE("screen relation", 28, 28, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
                                       kErrParameter, true, TO_DEV, kRelationFields);
// Text display: the size word, then 36 bytes unchanged.
constexpr Field kTextFields[] = {Copy(4, 4, 36)};
constexpr RecordKind kText = KindE("text display", 40, 40, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize,
                                   kErrParameter, true, TO_DEV, kTextFields);

constexpr uint32_t kLongTimeOutMs = 15000;
constexpr uint32_t kWindowTimeOutMs = 5000;

using Q = Request;
using P = Reply;

constexpr Row kRows[] = {
    // Windows, input status and the small controls.
    WithTimeOut(R("NET_VIG_GetAllValidWinInfo", 0x1119A2, Q::Caller, nullptr, 20480, P::Unchecked, nullptr),
                kLongTimeOutMs),
    WithoutReset(WithTimeOut(R("NET_VIG_ScreenWinCtrl", 0x1119A4, Q::Words, &kScreenWinInfoKind, 0, P::None, nullptr),
                             kWindowTimeOutMs)),
    WithTimeOut(R("NET_VIG_GetScreenInputStatus", 0x1119AF, Q::Caller, nullptr, 17924, P::Unchecked, nullptr),
                kLongTimeOutMs),
    WithoutReset(WithTimeOut(R("NET_VIG_PicControl", 0x11131B, Q::Caller, nullptr, 0, P::None, nullptr),
                             kLongTimeOutMs)),
    R("NET_VIG_ScreenCtrl", 0x1119B3, Q::Words, &kScreenCtrlKind, 0, P::None, nullptr),

    // Lists of the controller: signals, plans, devices, screens.
    WithoutReset(R("NET_VIG_GetInputSignalList", 0x1119B2, Q::Words, nullptr, 176132, P::Unchecked, nullptr)),
    WithoutReset(R("NET_VIG_GetInputSignalList/old", 0x1119B2, Q::Words, nullptr, 77064, P::Unchecked, nullptr)),
    WithoutReset(R("NET_VIG_GetPlanList", 0x1119AC, Q::Words, nullptr, 51460, P::Unchecked, nullptr)),
    WithoutReset(R("NET_VIG_GetDevList", 0x1119C1, Q::None, nullptr, 1789956, P::Unchecked, nullptr)),
    WithoutReset(R("NET_VIG_GetScreenList", 0x1119C8, Q::None, nullptr, 14340, P::Unchecked, nullptr)),

    // Screen relations, text overlays and network signals.
    WithoutReset(R("NET_VIG_SetScreenRelation", 0x1119C9, Q::None, &kRelation, 0, P::None, nullptr)),
    WithoutReset(R("NET_VIG_TextShowCtrl", 0x1119CA, Q::CallerRecord, &kText, 0, P::None, nullptr)),
    WithoutReset(R("NET_VIG_AddNetSignal", 0x1119CD, Q::None, &kNetSignalInfoKind, 104, P::Unchecked,
                   &kAddNetSignalResultKind)),
};

}  // namespace

const Row *WallRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
