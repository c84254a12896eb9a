/*
 * Converts storage-array records between the device's big-endian layout and the application's
 * layout. Constant field tables list what sits at each offset, and a RecordKind ties one table to
 * a name and the two record sizes. The public converters pick a kind and hand it to Run, which
 * rejects null records, calls the record engine and reduces its result to 0 or -1.
 * ConvertRaidCfgParam puts an id check and a length check in front of the same path.
 */
#include "module/config/ConvertRaidRecords.h"

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

constexpr Field kRaidCfgFields[] = {ApiSize<48>(), U16(4, 4, 4), Copy(12, 12, 4), U16(16, 16, 2), Copy(20, 20, 1)};
constexpr Field kArrayAttrFields[] = {Copy(0, 0, 2), U16(2, 2)};
// The rows end at byte 69 of a 172-byte record: 52 + 16 puts the last 16-bit word at 68. Bytes
// 70-171 have no row.
constexpr Field kPDInfoFields[] = {U16(0, 0), Copy(2, 2, 2), Text(4, 4, 40), U32(44, 44, 2), Text(52, 52, 16),
                                   U16(68, 68)};
constexpr Field kVDParamFields[] = {U16(0, 0), Copy(2, 2, 2), U32(4, 4, 2), Text(12, 12, 16)};
// Bytes 3-7 have no row; the two 32-bit words start at 8 and end exactly at the record size, 8 + 2
// * 4 = 16.
constexpr Field kArraySpaceAllocFields[] = {U16(0, 0), Copy(2, 2, 1), U32(8, 8, 2)};
// The five words at 36-52 pass as the application wrote them.
constexpr Field kArrayParamFields[] = {Copy(0, 0, 2), U16(2, 2), U16(4, 4, 16), Copy(36, 36, 20)};
constexpr Field kSpareDiskFields[] = {U16(0, 0), U16(2, 2), Copy(4, 4, 1)};

// A positive engine result is an error code and becomes the last error; a negative one returns -1
// and leaves the last error as it was.
int32_t Run(const RecordKind &kind, void *wire, void *api, int32_t direction) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // The kind's own sizes are passed as the buffer lengths, so a short buffer cannot be noticed
    // here. Callers must supply records of the full devSize and appSize.
    const int32_t r = ConvertRecord(kind, static_cast<uint8_t *>(wire), kind.devSize, static_cast<uint8_t *>(api),
                                    kind.appSize, direction);
    if (r == 0) return 0;
    if (r > 0) SetConfigLastError(r);
    return -1;
}

}  // namespace

// A namespace-scope constexpr object has internal linkage unless it was declared extern before, as
// the header does for these kinds. Without that declaration other files could not link to them.
constexpr RecordKind kRaidCfgKind = Rec("ConvertRaidCfg", 48, 48, false, true, kRaidCfgFields);
constexpr RecordKind kArrayAttrKind = Plain("ConvertArrayAttr", 4, 4, kArrayAttrFields);
constexpr Field kArrayInfoFields[] = {U16(0, 0),        Copy(2, 2, 2),     U32(4, 4, 4),
                                      Text(20, 20, 16), Copy(36, 36, 2),   U16(40, 40, 16),
                                      U16(72, 72, 16),  Sub(kArrayAttrKind, 104, 104)};
constexpr Field kVDInfoFields[] = {U16(0, 0),        Copy(2, 2, 2),    U16(4, 4),       Copy(6, 6, 1),
                                   Text(8, 8, 16),   Text(24, 24, 16), U32(40, 40, 4),  Sub(kArrayAttrKind, 56, 56)};
constexpr RecordKind kPDInfoKind = Plain("ConvertPDInfo", 172, 172, kPDInfoFields);
constexpr RecordKind kArrayInfoKind = Plain("ConvertArrayInfo", 192, 192, kArrayInfoFields);
constexpr RecordKind kVDInfoKind = Plain("ConvertVDInfo", 144, 144, kVDInfoFields);
constexpr RecordKind kArraySpaceAllocKind = Plain("ConvertArraySpaceAlloc", 16, 16, kArraySpaceAllocFields);
constexpr RecordKind kArrayParamKind = Plain("ConvertArrayParam", 72, 72, kArrayParamFields);
constexpr RecordKind kVDParamKind = Plain("ConvertVDParam", 44, 44, kVDParamFields);
constexpr RecordKind kSpareDiskKind = KindE("ConvertSpareDiskHostToNet", 12, 12, SizeWord::None, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, TO_DEV, kSpareDiskFields);

int32_t ConvertRaidCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction) {
    // The id is tested before the pointers, so a foreign id gives -2 even with null records and
    // leaves the last error alone.
    if (interComm != 0x10A3) return -2;
    // This is the last point where the real lengths are known, because ConvertRaidCfg takes only
    // pointers.
    if (!wire || !api || wireLen < kRaidCfgKind.devSize || apiLen < kRaidCfgKind.appSize) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    return ConvertRaidCfg(wire, api, direction);
}

int32_t ConvertRaidCfg(void *wire, void *api, int32_t direction) { return Run(kRaidCfgKind, wire, api, direction); }
int32_t ConvertArrayAttr(void *wire, void *api, int32_t direction) {
    return Run(kArrayAttrKind, wire, api, direction);
}
int32_t ConvertPDInfo(void *wire, void *api, int32_t direction) { return Run(kPDInfoKind, wire, api, direction); }
int32_t ConvertArrayInfo(void *wire, void *api, int32_t direction) {
    return Run(kArrayInfoKind, wire, api, direction);
}
int32_t ConvertVDInfo(void *wire, void *api, int32_t direction) { return Run(kVDInfoKind, wire, api, direction); }
int32_t ConvertArraySpaceAlloc(void *wire, void *api, int32_t direction) {
    return Run(kArraySpaceAllocKind, wire, api, direction);
}
int32_t ConvertArrayParam(void *wire, void *api, int32_t direction) {
    return Run(kArrayParamKind, wire, api, direction);
}
int32_t ConvertVDParam(void *wire, void *api, int32_t direction) { return Run(kVDParamKind, wire, api, direction); }
int32_t ConvertSpareDiskHostToNet(void *wire, void *api, int32_t direction) {
    return Run(kSpareDiskKind, wire, api, direction);
}

}  // namespace cfg
