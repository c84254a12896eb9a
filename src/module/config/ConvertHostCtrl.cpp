// Remote-control pairs of the matrix switch (the optical-transmitter upgrade
// target) and of the alarm host (its control commands), and the alarm-host
// ability record (type 0x500).
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

constexpr CtrlRow kMatrixCtrlRows[] = {
    {1320, 0x210021, 24, 24, "ConvertOpticalUpgradeParam", &kOpticalUpgradeParamKind},
};
constexpr CtrlRow kAlarmHostCtrlRows[] = {
    {2013, 0x111267, 76, 76, "ConvertControlRecord76", &kControlRecord76Kind},
    {2014, 0x111268, 76, 76, "ConvertControlRecord76", &kControlRecord76Kind},
    {2017, 0x11126B, 76, 76, "ConvertControlRecord76", &kControlRecord76Kind},
};

template <size_t N>
const CtrlRow *Find(const CtrlRow (&rows)[N], uint32_t command) {
    for (const CtrlRow &row : rows)
        if (row.control == command) return &row;
    return nullptr;
}

int32_t Lookup(const CtrlRow *row, CFG_PARAM *p) {
    if (!row) return -2;
    p->dwCommToDVR = row->devCommand;
    p->struTempBuf.dwBufSize = row->wireSize;
    p->struSdkBuf.dwBufSize = row->apiSize;
    return 0;
}

// 0, or -1 with the record's error; -1 without an error for another command.
int32_t Convert(const CtrlRow *row, CFG_PARAM *p) {
    if (!row || !p) return -1;
    const int32_t r = ConvertRecord(*row->kind, static_cast<uint8_t *>(p->struTempBuf.pBuf), p->struTempBuf.dwBufSize,
                                    static_cast<uint8_t *>(p->struSdkBuf.pBuf), p->struSdkBuf.dwBufSize,
                                    p->dwDirection);
    if (r > 0) SetConfigLastError(r);
    return r == 0 ? 0 : -1;
}

// Bytes 49-52 of the ability record: byte 49 with bit 0 inverted; three
// flags from bits 0-2 of byte 52, each inverted; 13 flags from bits 0-12 of
// the big-endian u16 at 50.
int32_t AbilityFlags(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    app[0] = (uint8_t)(dev[0] ^ 1);
    for (int i = 0; i < 3; ++i) app[1 + i] = ((dev[3] >> i) & 1) ? 0 : 1;
    const uint16_t word = CfgLoadBE16(dev + 1);
    for (int i = 0; i < 13; ++i) app[4 + i] = (uint8_t)((word >> i) & 1);
    return 0;
}
constexpr HookDesc kAbilityFlags = {"alarm-host ability flags", 4, 17, &AbilityFlags};
constexpr Field k0500[] = {ApiSize<220>(), GetOnly(U16(4, 4, 21)), GetOnly(Copy(46, 46, 3)),
                           GetOnly(HookOf(kAbilityFlags, 49, 49)), GetOnly(Copy(53, 66, 5))};

}  // namespace

// Device to application only; the application bytes from 71 on are not written.
constexpr RecordKind kAbilityType0500Kind = KindE("ConvertAbilityType0500", 132, 220, SizeWord::None, SizeWord::None,
                                                  kErrDeviceSize, kErrParameter, false, TO_APP, k0500, kNoError);

const CtrlRow *MatrixCtrlRows(size_t *count) {
    *count = sizeof(kMatrixCtrlRows) / sizeof(kMatrixCtrlRows[0]);
    return kMatrixCtrlRows;
}
const CtrlRow *AlarmHostCtrlRows(size_t *count) {
    *count = sizeof(kAlarmHostCtrlRows) / sizeof(kAlarmHostCtrlRows[0]);
    return kAlarmHostCtrlRows;
}

int32_t LookupMatrixCtrlCmd(CFG_PARAM *p) { return p ? Lookup(Find(kMatrixCtrlRows, p->dwCommand), p) : -2; }
int32_t LookupAlarmHostCtrlCmd(CFG_PARAM *p) { return p ? Lookup(Find(kAlarmHostCtrlRows, p->dwCommand), p) : -2; }
int32_t ConvertMatrixCtrlParam(CFG_PARAM *p) { return p ? Convert(Find(kMatrixCtrlRows, p->dwCommand), p) : -1; }
int32_t ConvertAlarmHostCtrlParam(CFG_PARAM *p) {
    return p ? Convert(Find(kAlarmHostCtrlRows, p->dwCommand), p) : -1;
}

}  // namespace cfg
