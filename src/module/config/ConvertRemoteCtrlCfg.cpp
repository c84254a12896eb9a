/*
 * Converts the records of the video-wall and recorder control commands, and a few related records,
 * between device and application layout. A command is first looked up in a constant row table,
 * which yields the device command and both record sizes for the caller's parameter block. The
 * converter step then finds the same row again and runs its record kind through the record engine.
 * Finish reduces the engine's result to 0 or -1 and stores a positive code as the last error. The
 * row sizes and the kind sizes are kept separately and must agree, which ValidateRemoteCtrlKinds
 * checks.
 */
#include "module/config/ConvertRemoteCtrlCfg.h"

#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// A 16-bit size field at 0 (big-endian on the device, host order in the
// application): checked on the side that is read (6 device, 17 application)
// and written on the other.
template <uint16_t Size>
int32_t Size16(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    // The application field goes through a local and memcpy, so the record needs no particular
    // alignment. For size 40 the wire holds the bytes 00 28, while a little-endian host holds 28
    // 00.
    uint16_t host;
    if (direction == kDirGet) {
        if (CfgLoadBE16(dev) != Size) return kErrDeviceSize;
        host = Size;
        memcpy(app, &host, 2);
    } else {
        // Every direction other than kDirGet lands here and is treated as application to device.
        // The check comes before the store, so a wrong size leaves the device field unwritten.
        memcpy(&host, app, 2);
        if (host != Size) return kErrParameter;
        CfgStoreBE16(dev, Size);
    }
    return 0;
}
// The hook covers only bytes 0-1. In the tables that use it the next row starts at 4, so bytes 2-3
// have no row.
constexpr HookDesc kSize16Of40 = {"16-bit size 40", 2, 2, &Size16<40>};

// Builds a kind with the same size on both sides. With SizeWord::None neither side gets a 32-bit
// size word; otherwise the application side uses host order. The application size error is fixed
// to kErrParameter, which is why the 76-byte kind calls KindE directly.
template <size_t N>
constexpr RecordKind Ctrl(const char *name, uint32_t size, SizeWord word, int32_t devError,
                          const Field (&fields)[N]) {
    return KindE(name, size, size, word, word == SizeWord::None ? SizeWord::None : SizeWord::U32Host, devError,
                 kErrParameter, true, BOTH, fields);
}

constexpr Field k76Fields[] = {Copy(4, 4, 32), U16(36, 36), Copy(38, 38, 1), U32(40, 40)};
constexpr Field k40Fields[] = {HookOf(kSize16Of40, 0, 0), U32(4, 4)};
constexpr Field k40ExFields[] = {HookOf(kSize16Of40, 0, 0), U32(4, 4), Copy(8, 8, 1)};
// Data starts at offset 0, since this record has no size field. The three words fill bytes 0-11 of
// 24.
constexpr Field k24Fields[] = {U32(0, 0, 3)};
// Bytes 40-71 have no row, and neither do bytes 144-271 after the last block (80 + 64 = 144).
constexpr Field k272Fields[] = {U32(0, 0), Copy(4, 4, 32), U32(36, 36), U32(72, 72, 2),
                                Copy(80, 80, 64)};

// The stream-information record: sizes written, never checked.
constexpr Field kStreamInfoFields[] = {DevSize<72>(), ApiSize<72>(), Copy(4, 4, 32), U32(36, 36)};

constexpr Field k4217Fields[] = {Copy(4, 4, 4), U32(8, 8, 2), Copy(16, 16, 32)};
// The point takes 4 bytes on the device and 8 in the application, so each later row sits 4 bytes
// further on the application side. The last block ends at 42 + 30 = 72 and 46 + 30 = 76, the two
// record sizes.
constexpr Field k4218Fields[] = {PointF(4, 4), Copy(8, 12, 1), Copy(9, 13, 1), Copy(10, 14, 32),
                                 Copy(42, 46, 30)};

// A negative result leaves the last error untouched, so only positive codes reach
// SetConfigLastError.
int32_t Finish(int32_t result) {
    if (result == 0) return 0;
    if (result > 0) SetConfigLastError(result);
    return -1;
}

}  // namespace

// A wrong 76-byte size field is a device size error on either side.
constexpr RecordKind kCtrlRecord76Kind = KindE("ConvertCtrlRecord76", 76, 76, SizeWord::U32BE, SizeWord::U32Host,
                                               kErrDeviceSize, kErrDeviceSize, true, BOTH, k76Fields);
// Both 40-byte kinds use SizeWord::None because their size field has 16 bits and is handled by the
// hook row. A 32-bit size word would also take in bytes 2-3.
constexpr RecordKind kXvrCtrl40Kind = Ctrl("ConvertXvrCtrl40", 40, SizeWord::None, kErrDeviceSize, k40Fields);
constexpr RecordKind kXvrCtrl40ExKind = Ctrl("ConvertXvrCtrl40Ex", 40, SizeWord::None, kErrDeviceSize, k40ExFields);
constexpr RecordKind kXvrCtrl24Kind = Ctrl("ConvertXvrCtrl24", 24, SizeWord::None, kErrDeviceSize, k24Fields);
// Application to device only; a get does nothing and succeeds.
constexpr RecordKind kXvrCtrl272Kind = KindE("ConvertXvrCtrl272HostToNet", 272, 272, SizeWord::None, SizeWord::None,
                                             kErrDeviceSize, kErrParameter, true, TO_DEV, k272Fields, 0);
constexpr RecordKind kStreamInfoKind = KindE("ConvertStreamInfo", 72, 72, SizeWord::None, SizeWord::None,
                                             kErrDeviceSize, kErrParameter, true, BOTH, kStreamInfoFields);
constexpr RecordKind kCfg4217Kind = Sized("ConvertCfg4217", 48, 48, k4217Fields);
constexpr RecordKind kCfg4218Kind = Sized("ConvertCfg4218", 72, 76, k4218Fields);

namespace {

constexpr CtrlRow kVideoWallCtrlRows[] = {
    {1617, 0x1119AE, 76, 76, "ConvertCtrlRecord76", &kCtrlRecord76Kind},
};
// 6015 and 6016 share one record kind and differ only in the device command. The two numbers after
// the device command are the wire size and the application size, and must match those of the kind.
constexpr CtrlRow kXvrCtrlRows[] = {
    {6015, 0x116130, 40, 40, "ConvertXvrCtrl40", &kXvrCtrl40Kind},
    {6016, 0x116131, 40, 40, "ConvertXvrCtrl40", &kXvrCtrl40Kind},
    {6106, 0x11612E, 24, 24, "ConvertXvrCtrl24", &kXvrCtrl24Kind},
    {6107, 0x11612F, 40, 40, "ConvertXvrCtrl40Ex", &kXvrCtrl40ExKind},
    {6144, 0x116145, 272, 272, "ConvertXvrCtrl272HostToNet", &kXvrCtrl272Kind},
};

// Returns a pointer into the constant table, valid for the whole run, or null when no row has the
// command.
template <size_t N>
const CtrlRow *Find(const CtrlRow (&rows)[N], uint32_t command) {
    for (const CtrlRow &row : rows)
        if (row.control == command) return &row;
    return nullptr;
}

// On a null row the parameter block is left unchanged. For command 6106 the block receives device
// command 0x11612E and a size of 24 for both buffers.
int32_t Lookup(const CtrlRow *row, CFG_PARAM *p) {
    if (!row) return -2;
    p->dwCommToDVR = row->devCommand;
    p->struTempBuf.dwBufSize = row->wireSize;
    p->struSdkBuf.dwBufSize = row->apiSize;
    return 0;
}

// Unlike ConvertStreamInfo, this passes the caller's real buffer lengths to the engine. The device
// version travels in the context.
int32_t Convert(const CtrlRow *row, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                int32_t direction, uint32_t devVersion) {
    if (!row) return -1;
    ConvertContext context;
    context.devVersion = devVersion;
    return Finish(ConvertRecord(*row->kind, wire, wireLen, api, apiLen, direction, context));
}

}  // namespace

const CtrlRow *VideoWallCtrlRows(size_t *count) {
    *count = sizeof(kVideoWallCtrlRows) / sizeof(kVideoWallCtrlRows[0]);
    return kVideoWallCtrlRows;
}
const CtrlRow *XvrCtrlRows(size_t *count) {
    *count = sizeof(kXvrCtrlRows) / sizeof(kXvrCtrlRows[0]);
    return kXvrCtrlRows;
}

int32_t LookupVideoWallCtrlCmd(CFG_PARAM *p) { return p ? Lookup(Find(kVideoWallCtrlRows, p->dwCommand), p) : -2; }
int32_t LookupXvrCtrlCmd(CFG_PARAM *p) { return p ? Lookup(Find(kXvrCtrlRows, p->dwCommand), p) : -2; }

// The buffer lengths are read from the same two dwBufSize fields that LookupVideoWallCtrlCmd
// fills. The row is searched again by dwCommand, so that field must not change between the two
// steps.
int32_t ConvertVideoWallCtrlParam(CFG_PARAM *p) {
    if (!p) return -1;
    return Convert(Find(kVideoWallCtrlRows, p->dwCommand), static_cast<uint8_t *>(p->struTempBuf.pBuf),
                   p->struTempBuf.dwBufSize, static_cast<uint8_t *>(p->struSdkBuf.pBuf), p->struSdkBuf.dwBufSize,
                   p->dwDirection, p->dwDevVersion);
}

int32_t ConvertXvrCtrlParam(uint32_t command, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction, uint32_t devVersion) {
    return Convert(Find(kXvrCtrlRows, command), wire, wireLen, api, apiLen, direction, devVersion);
}

int32_t ConvertStreamInfo(uint8_t *wire, uint8_t *api, int32_t direction) {
    if (!wire || !api) {
        SDK_DEBUG("ConvertStreamInfo buffer is NULL");
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // Only pointers come in, so the nominal 72 bytes stand in for the lengths; both buffers must
    // really be that large.
    return Finish(ConvertRecord(kStreamInfoKind, wire, kStreamInfoKind.devSize, api, kStreamInfoKind.appSize,
                                direction));
}

int32_t ConvertCfg4217(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kCfg4217Kind, wire, wireLen, api, apiLen, direction));
}
int32_t ConvertCfg4218(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction) {
    return Finish(ConvertRecord(kCfg4218Kind, wire, wireLen, api, apiLen, direction));
}

// A new kind has to be added to this list by hand, or ValidateRemoteCtrlKinds will not look at its
// fields. The count is written without a null check.
const RecordKind *const *RemoteCtrlKinds(size_t *count) {
    static const RecordKind *const kKinds[] = {&kCtrlRecord76Kind, &kXvrCtrl40Kind,  &kXvrCtrl40ExKind,
                                               &kXvrCtrl24Kind,    &kXvrCtrl272Kind, &kStreamInfoKind,
                                               &kCfg4217Kind,      &kCfg4218Kind};
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

// Stops at the first failure, so the text in why describes one problem only.
bool ValidateRemoteCtrlKinds(std::string *why) {
    size_t count = 0;
    const RecordKind *const *kinds = RemoteCtrlKinds(&count);
    for (size_t i = 0; i < count; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    for (const CtrlRow *rows : {kVideoWallCtrlRows, kXvrCtrlRows}) {
        // The loop variable is a plain pointer, so the array length is lost and is recovered by
        // comparing addresses. A third table would be given the recorder table's length unless
        // this expression is extended.
        const size_t n = rows == kVideoWallCtrlRows ? sizeof(kVideoWallCtrlRows) / sizeof(CtrlRow)
                                                    : sizeof(kXvrCtrlRows) / sizeof(CtrlRow);
        // The lookup hands out the row's sizes while the engine works with the kind's, so a
        // difference would give callers buffers of the wrong size.
        for (size_t i = 0; i < n; ++i)
            if (rows[i].kind->devSize != rows[i].wireSize || rows[i].kind->appSize != rows[i].apiSize) {
                if (why) *why = std::string(rows[i].converter) + ": sizes differ from the row";
                return false;
            }
    }
    return true;
}

}  // namespace cfg
