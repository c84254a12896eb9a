// The one-command rows of the matrix controller's own tables (cameras,
// monitors, matrices, trunks, users, resources, user groups, serial ports),
// its camera, monitor and trunk lists, the united-matrix and gateway tables,
// switching, picture adjustment, encode joints, screen zoom and the
// video-wall scenes; with the small records only these commands carry.
#include <stddef.h>

#include "Brevant.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// ---- records of these commands ----------------------------------------------------------------------------------

// Two words.
constexpr Field kTwoWordFields[] = {U32(0, 0, 2)};
constexpr RecordKind kTwoWords = Plain("two words", 8, 8, kTwoWordFields);
// One word.
constexpr Field kOneWordFields[] = {U32(0, 0)};
constexpr RecordKind kOneWord = Plain("one word", 4, 4, kOneWordFields);

// Switch record: two words, two bytes, a 16-bit value, a word, 20 bytes unchanged.
constexpr Field kSwitchFields[] = {U32(0, 0, 2), Copy(8, 8, 2), U16(10, 10), U32(12, 12), Copy(16, 16, 20)};
constexpr RecordKind kSwitch = KindE("matrix switch", 36, 36, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                     kErrParameter, true, TO_DEV, kSwitchFields);

// Screen zoom: the device size 40, the application's words 1 to 6, one byte, the rest zero.
constexpr Field kZoomFields[] = {U32(4, 4, 6), Copy(28, 28, 1)};
constexpr RecordKind kZoom = KindE("screen zoom", 40, 40, SizeWord::U32BE, SizeWord::None, kErrDeviceSize,
                                   kErrParameter, true, TO_DEV, kZoomFields);

// United matrix entry: three address pairs; a set carries only 176 of the last 240 bytes.
constexpr Field kUnitedEntryFields[] = {Copy(0, 0, 12),   PairRev(12, 12),  U16(36, 156),
                                        Copy(38, 158, 6), PairRev(44, 164), PairRev(68, 308),
                                        GetOnly(Copy(92, 452, 240)), SetOnly(Copy(92, 452, 176))};
constexpr RecordKind kUnitedEntry = Plain("united matrix entry", 332, 692, kUnitedEntryFields);
// The united matrix table: eight entries and a tail that only a get carries.
constexpr Field kUnitedFields[] = {ApiSize<5572>(), Sub(kUnitedEntry, 4, 4, 8, 332, 692),
                                   GetOnly(Copy(2660, 5540, 32))};
constexpr RecordKind kUnited = Rec("UnitedMatrixInfo", 2692, 5572, false, true, kUnitedFields);

// Gateway table: 1024 entries of two 16-bit values and 36 bytes, a 32-byte tail.
constexpr Field kGatewayEntryFields[] = {U16(0, 0, 2), Copy(4, 4, 36)};
constexpr RecordKind kGatewayEntry = Plain("matrix gateway entry", 40, 40, kGatewayEntryFields);
constexpr Field kGatewayFields[] = {ApiSize<40996>(), Sub(kGatewayEntry, 4, 4, 1024), Copy(40964, 40964, 32)};
constexpr RecordKind kGateway = Rec("MatrixGatewayInfo", 40996, 40996, false, true, kGatewayFields);

// List entries: monitors (address pair taken with the device word as it stands), cameras, trunks.
constexpr Field kMonitorEntryFields[] = {U32(0, 0, 2), Copy(8, 8, 32), PairRev(40, 40), U16(64, 184),
                                         Copy(66, 186, 58)};
constexpr RecordKind kMonitorEntry = KindE("MonitorListEntry", 124, 244, SizeWord::None, SizeWord::None,
                                           kErrDeviceSize, kErrParameter, true, TO_APP, kMonitorEntryFields);
// The camera's source record is converted whole, its size word checked (a wrong one fails the entry).
int32_t CameraListSource(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    return ConvertRecord(kCameraListInfoKind, dev, kCameraListInfoKind.devSize, app, kCameraListInfoKind.appSize,
                         direction, context);
}
constexpr HookDesc kCameraListSource = {"camera list source", 252, 492, &CameraListSource};
constexpr Field kCameraEntryFields[] = {U32(0, 0, 2), Copy(8, 8, 32), HookOf(kCameraListSource, 40, 40)};
constexpr RecordKind kCameraEntry = KindE("camera list entry with ids", 292, 532, SizeWord::None, SizeWord::None,
                                          kErrDeviceSize, kErrParameter, true, TO_APP, kCameraEntryFields);
constexpr Field kTrunkEntryFields[] = {U32(0, 0, 2), Copy(8, 8, 292)};
constexpr RecordKind kTrunkEntry = KindE("TrunkListEntry", 300, 300, SizeWord::None, SizeWord::None,
                                         kErrDeviceSize, kErrParameter, true, TO_APP, kTrunkEntryFields);

static_assert(sizeof(NET_VIG_UNITED_MATRIX_ENTRY) == 692 && sizeof(NET_VIG_UNITED_MATRIX_INFO) == 5572);
static_assert(offsetof(NET_VIG_UNITED_MATRIX_ENTRY, wPort) == 156 &&
              offsetof(NET_VIG_UNITED_MATRIX_ENTRY, struAddress3) == 308);
static_assert(sizeof(NET_VIG_MATRIX_GATEWAY_INFO) == 40996 && sizeof(NET_VIG_MONITOR_LIST_ENTRY) == 244);
static_assert(offsetof(NET_VIG_MONITOR_LIST_ENTRY, wValue) == 184 && sizeof(NET_VIG_TRUNK_LIST_ENTRY) == 300);
static_assert(sizeof(NET_VIG_MATRIX_SWITCH) == 36 && sizeof(NET_VIG_SCREEN_ZOOM) == 40);

// ---- rows -------------------------------------------------------------------------------------------------------

using Q = Request;
using P = Reply;

// The head in front of the entries of a table read (the count alone) and of a list (20 bytes, the count last).
constexpr uint32_t kTableHead = 4;
constexpr uint32_t kListHead = 20;

constexpr Row List(const char *name, uint32_t command, Request request, uint32_t replyLen, uint32_t head,
                   const RecordKind *entry, uint32_t timeOutMs) {
    Row r = WithTimeOut(R(name, command, request, nullptr, replyLen, P::List, entry), timeOutMs);
    r.entrySize = head;
    return r;
}
constexpr Row NR(Row r) { return WithoutReset(r); }

constexpr Row kRows[] = {
    // Configuration files, switching, united matrices and gateways.
    WithTimeOut(R("NET_VIG_MatrixGetConfigFile", 0x1111EC, Q::Caller, nullptr, 0, P::Raw, nullptr), 30000),
    R("NET_VIG_MatrixPicAdjust", 0x111207, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_AlarmJoinedRecord", 0x111208, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixStartSwitch", 0x111209, Q::None, &kSwitch, 0, P::None, nullptr),
    WithTimeOut(R("NET_VIG_MatrixSpanSwitch", 0x111204, Q::Caller, nullptr, 0, P::None, nullptr), 5000),
    WithTimeOut(R("NET_VIG_GetUnitedMatrixInfo", 0x11120A, Q::None, nullptr, 608, P::Leading, &kUnitedMatrixInfoKind),
                15000),
    R("NET_VIG_GetGlobalNum", 0xB0002, Q::None, nullptr, 8, P::Exact, &kTwoWords),
    WithTimeOut(R("NET_VIG_MatrixGetUnitedMatrixInfo", 0x111200, Q::None, nullptr, 2692, P::Leading, &kUnited),
                15000),
    WithTimeOut(R("NET_VIG_MatrixSetUnitedMatrixInfo", 0x111201, Q::None, &kUnited, 0, P::None, nullptr), 15000),
    WithTimeOut(R("NET_VIG_MatrixGetGatewayInfo", 0x111202, Q::None, nullptr, 40996, P::Leading, &kGateway), 15000),
    WithTimeOut(R("NET_VIG_MatrixSetGatewayInfo", 0x111203, Q::None, &kGateway, 0, P::None, nullptr), 15000),
    NR(R("NET_VIG_MatrixGetEncodeJoint", 0x111241, Q::Words, nullptr, 56, P::Exact, &kMatrixEncodeJointKind)),
    NR(R("NET_VIG_ScreenZoomIn", 0x111903, Q::None, &kZoom, 0, P::None, nullptr)),

    // Video-wall scenes (the scene record's arrays are converted by the exports).
    NR(WithTimeOut(R("NET_VIG_MatrixGetSceneCfg", 0x111908, Q::Words, nullptr, 2097152, P::Unchecked, nullptr),
                   60000)),
    NR(WithTimeOut(R("NET_VIG_MatrixSetSceneCfg", 0x111907, Q::Caller, nullptr, 0, P::None, nullptr), 60000)),
    NR(WithTimeOut(R("NET_VIG_MatrixSceneControl", 0x111909, Q::Words, nullptr, 0, P::None, nullptr), 30000)),
    NR(R("NET_VIG_MatrixGetCurrentSceneMode", 0x11190A, Q::None, nullptr, 4, P::Exact, &kOneWord)),

    // Cameras.
    List("NET_VIG_MatrixGetAllCameraInfo", 0x111501, Q::None, 1048576, kTableHead, &kMatrixCameraInfoKind, 300000),
    NR(R("NET_VIG_MatrixGetSingleCameraInfo", 0x111502, Q::Words, nullptr, 108, P::Exact, &kMatrixCameraInfoKind)),
    WithTimeOut(R("NET_VIG_MatrixAddCamera", 0x111503, Q::Caller, nullptr, 0, P::None, nullptr), 60000),
    NR(R("NET_VIG_MatrixModCameraInfo", 0x111504, Q::None, &kMatrixCameraInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixDelCamera", 0x111505, Q::Words, nullptr, 0, P::None, nullptr)),
    // Monitors.
    List("NET_VIG_MatrixGetAllMonitorInfo", 0x111506, Q::None, 215040, kTableHead, &kMatrixMonitorInfoKind, 300000),
    NR(R("NET_VIG_MatrixGetSingleMonitorInfo", 0x111507, Q::Words, nullptr, 104, P::Exact, &kMatrixMonitorInfoKind)),
    WithTimeOut(R("NET_VIG_MatrixAddMonitor", 0x111508, Q::Caller, nullptr, 0, P::None, nullptr), 60000),
    NR(R("NET_VIG_MatrixModMonitorInfo", 0x111509, Q::None, &kMatrixMonitorInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixDelMonitor", 0x11150A, Q::Words, nullptr, 0, P::None, nullptr)),
    // Matrices.
    List("NET_VIG_MatrixGetAllMatrixInfo", 0x111527, Q::None, 10240, kTableHead, &kMatrixInfoKind, 60000),
    NR(R("NET_VIG_GetSingleMatrixInfo", 0x11150B, Q::Words, nullptr, 256, P::Exact, &kMatrixInfoKind)),
    NR(R("NET_VIG_AddMatrix", 0x11150C, Q::None, &kMatrixInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_ModMatrixInfo", 0x11150D, Q::None, &kMatrixInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_DelMatrix", 0x11150E, Q::Words, nullptr, 0, P::None, nullptr)),
    // Trunks.
    List("NET_VIG_MatrixGetAllTrunkInfo", 0x111526, Q::None, 1048576, kTableHead, &kMatrixTrunkInfoKind, 60000),
    NR(R("NET_VIG_MatrixGetTrunkInfo", 0x11151F, Q::Words, nullptr, 72, P::Exact, &kMatrixTrunkInfoKind)),
    NR(R("NET_VIG_MatrixAddTrunk", 0x111520, Q::None, &kMatrixTrunkInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixModTrunkInfo", 0x111521, Q::None, &kMatrixTrunkInfoKind, 0, P::None, nullptr)),
    // Users.
    NR(R("NET_VIG_MatrixGetUserInfo", 0x111513, Q::Words, nullptr, 72, P::Exact, &kMatrixUserInfoKind)),
    NR(R("NET_VIG_MatrixAddUser", 0x111514, Q::Words, &kMatrixUserInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixModUserInfo", 0x111515, Q::Words, &kMatrixUserInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixDelUser", 0x111516, Q::Words, nullptr, 0, P::None, nullptr)),
    // Resources.
    NR(R("NET_VIG_MatrixGetResourceInfo", 0x111517, Q::Words, nullptr, 2108, P::Exact, &kMatrixResourceInfoKind)),
    NR(R("NET_VIG_MatrixAddResourceInfo", 0x111518, Q::Words, &kMatrixResourceInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixModResourceInfo", 0x111519, Q::Words, &kMatrixResourceInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixDelResourceInfo", 0x11151A, Q::Words, nullptr, 0, P::None, nullptr)),
    // User groups.
    NR(R("NET_VIG_MatrixGetUserGroupInfo", 0x11151B, Q::Words, nullptr, 1080, P::Exact, &kMatrixUserGroupInfoKind)),
    NR(R("NET_VIG_MatrixAddUserGroupInfo", 0x11151C, Q::Words, &kMatrixUserGroupInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixModUserGroupInfo", 0x11151D, Q::Words, &kMatrixUserGroupInfoKind, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixDelUserGroup", 0x11151E, Q::Words, nullptr, 0, P::None, nullptr)),
    // Serial ports (the port number in front, as the id of the tables above).
    NR(R("NET_VIG_MatrixGetUartParam", 0x11150F, Q::Words, nullptr, 68, P::Exact, &kMatrixUartParamKind)),
    NR(R("NET_VIG_MatrixSetUartParam", 0x111510, Q::Words, &kMatrixUartParamKind, 0, P::None, nullptr)),

    // Camera, monitor and trunk lists.
    List("NET_VIG_GetMonitorListInfo", 0x1111E6, Q::Words, 524288, kListHead, &kMonitorEntry, 60000),
    List("NET_VIG_GetCameraListInfo", 0x1111E4, Q::Words, 2097152, kListHead, &kCameraEntry, 60000),
    NR(List("NET_VIG_GetTrunkListInfo", 0x11190C, Q::Words, 524288, kListHead, &kTrunkEntry, 30000)),
    // The trunk list's size query: the reply is received and dropped, only its length is returned.
    NR(WithTimeOut(R("NET_VIG_GetTrunkListInfo/size", 0x11190C, Q::Words, nullptr, 0, P::Raw, nullptr), 30000)),
    // Trunk control: one command per control type.
    NR(R("NET_VIG_MatrixTrunkCtrl", 0x111522, Q::Words, nullptr, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixTrunkCtrl/2", 0x111523, Q::Words, nullptr, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixTrunkCtrl/3", 0x111524, Q::Words, nullptr, 0, P::None, nullptr)),
    NR(R("NET_VIG_MatrixTrunkStatusQuery", 0x111525, Q::Words, nullptr, 4, P::Exact, &kOneWord)),
};

}  // namespace

const Row *MatrixTableRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
