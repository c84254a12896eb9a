// Records that arrive only in alarm datagrams: the snapshot statistics, the
// traffic record 0x5069 (its converter is the traffic family's), and the rows
// that route them. The mobile-device datagram records share the head rules
// of the other mobile records and live beside them (AlarmRecords.cpp).
#include "module/alarm/AlarmRecordsDatagram.h"

#include <string.h>

#include "module/alarm/AlarmRecordsSmart.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace alarmrec {

using namespace cfg;
using namespace cfg::rows;

namespace {

constexpr uint32_t kTrafficRecord = 0x5069;

// A device u16 in tenths (big-endian) as a float.
int32_t TenthsU16(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    const float v = (float)CfgLoadBE16(dev) * 0.1f;
    memcpy(app, &v, 4);
    return 0;
}
constexpr HookDesc kTenthsU16 = {"u16 tenths", 2, 4, TenthsU16};

// One statistics item: kind, three values, a value in tenths, two values; device bytes 16-33 are not read.
constexpr Field kSnapStatItemFields[] = {Copy(0, 0, 1, TO_APP), U16(4, 4, 3), GetOnly(HookOf(kTenthsU16, 10, 12)),
                                         U16(12, 16, 2)};
constexpr RecordKind kSnapStatItem = KindE("snapshot statistics item", 34, 36, SizeWord::None, SizeWord::None,
                                           kErrDeviceSize, kErrParameter, false, TO_APP, kSnapStatItemFields, kNoError);

constexpr Field kSnapStatFields[] = {
    Copy(4, 4, 48, TO_APP),   Copy(52, 52, 48, TO_APP), Copy(100, 100, 3, TO_APP), U16(108, 108, 7),
    U32(124, 124),            SubS(kSnapStatItem, 128, 128, 6, 34, 36),
};
// Device to application only: the device size word is checked (6), the application's written.
constexpr RecordKind kSnapStat = KindE("ConvertSnapStatResult", 356, 368, SizeWord::U32BE, SizeWord::U32Host,
                                       kErrDeviceSize, kErrParameter, true, TO_APP, kSnapStatFields, kNoError);

const RecordKind *TrafficKind() {
    size_t n = 0;
    const VcaIdRow *rows = ItsRows(&n);
    for (size_t i = 0; i < n; ++i)
        if (rows[i].id == kTrafficRecord) return rows[i].kind;
    return nullptr;
}

constexpr bool kSkip = false;

const AlarmTypeRow kRows[] = {
    {39, nullptr, 0x3051, 368, 356, 0, &ConvertSnapStatResult, kSkip, nullptr, 0, nullptr},
    {40, nullptr, 0x4500, 3712, 3712, 0, &ConvertInterComm5069NetToHost, kSkip, nullptr, 0, nullptr},
    {143, nullptr, 0x1201, 300, 108, 0, &ConvertMobileAlarmInfoV30Dg, kSkip, nullptr, 0, nullptr},
};

const RecordKind *const kKinds[] = {&kSnapStatItem, &kSnapStat};

}  // namespace

int32_t ConvertSnapStatResult(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen) {
    return RunKind(kSnapStat, wire, wireLen, api, apiLen);
}

int32_t ConvertInterComm5069NetToHost(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen) {
    const RecordKind *kind = TrafficKind();
    if (!kind) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    return RunKind(*kind, wire, wireLen, api, apiLen);
}

const AlarmTypeRow *DatagramRecordRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

const AlarmTypeRow *FindDatagramRecordRow(uint32_t datagramType) {
    for (const AlarmTypeRow &row : kRows)
        if (row.deviceType == datagramType) return &row;
    return nullptr;
}

const RecordKind *const *DatagramAlarmKinds(size_t *count) {
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

}  // namespace alarmrec
