// Matrix-switch and video-wall records of the configuration exports: the
// matrix network and route records, the copied and swapped records of the
// matrix commands, the address records, and the wall-scene and wall-output
// batch lists.
#include <string.h>

#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// One network block of the matrix network record: the base family's
// network record (492 device bytes, 1956 application bytes). A set first
// stamps the block's application size word so that the block converter's
// size test passes.
int32_t NetBlock(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    const ConverterRow *row = FindConverter(ConvertStep::Base, 0x104E);
    if (!row || !row->kind) return kErrParameter;
    if (direction == kDirSet) {
        const uint32_t size = row->kind->appSize;
        memcpy(app, &size, 4);
    }
    return ConvertRecord(*row->kind, dev, row->kind->devSize, app, row->kind->appSize, direction, context);
}
constexpr HookDesc kNetBlock = {"matrix network block", 492, 1956, &NetBlock};

constexpr Field kNetFields[] = {HookOf(kNetBlock, 4, 4), HookOf(kNetBlock, 496, 1960), Copy(988, 3916, 64)};

// Route entry: a value and 96 flags from a 96-bit map (entry bytes 16-19 not used).
constexpr Field kRouteEntryFields[] = {U32(0, 0), BitsLsb(4, 4, 96)};
constexpr RecordKind kRouteEntry = Plain("matrix route entry", 20, 100, kRouteEntryFields);

constexpr Field kRouteFields[] = {
    Copy(4, 4, 4),          U32(8, 8, 3),         BitsLsb(20, 20, 96), Copy(36, 116, 224), Copy(260, 340, 32),
    Copy(292, 372, 4),      U32(296, 376),        BitsLsb(300, 380, 96), Copy(316, 476, 224), Copy(540, 700, 32),
    SubS(kRouteEntry, 572, 732, 16, 20, 100),     GetOnly(Copy(892, 2332, 32)),
};

constexpr Field k1232Fields[] = {Copy(4, 4, 8), U32(12, 12), Copy(16, 16, 1216)};
constexpr Field kEntry40Fields[] = {Copy(4, 4, 4), U16(8, 8, 6), Copy(20, 20, 20)};
constexpr Field k36AFields[] = {U16(4, 4, 2), Copy(8, 8, 4), U16(12, 12, 2), Copy(16, 16, 20)};
constexpr Field kCopy32Fields[] = {Copy(4, 4, 32)};
constexpr Field kCopy40Fields[] = {Copy(4, 4, 40)};
constexpr Field kCopy24Fields[] = {Copy(4, 4, 24)};
constexpr Field kCopy36Fields[] = {Copy(0, 0, 36)};
constexpr Field kWordFields[] = {U32(0, 0)};

// The address records: the value at 4 is a u32 in the set form and one byte
// in the get form.
constexpr Field kAddrSetFields[] = {U32(4, 4), U32(8, 8, 2), PairRev(16, 16), U16(40, 160)};
constexpr Field kAddrGetFields[] = {Copy(4, 4, 1), U32(8, 8, 2), PairRev(16, 16), U16(40, 160)};

constexpr Field kOpticalFields[] = {U32(0, 0), Copy(4, 4, 19)};

// Wall batch records: a wrong size word fails the list without an error.
constexpr Field kWallSceneFields[] = {Copy(4, 4, 32)};
constexpr Field kWallOutputFields[] = {U32(4, 4), Copy(8, 8, 8)};

}  // namespace

// The matrix network record converts both blocks through their own
// converter; its own size words are those of the record.
constexpr RecordKind kMatrixNetCfgKind = Sized("ConvertMatrixNetCfg", 1052, 3980, kNetFields);
constexpr RecordKind kMatrixRouteCfgKind = Sized("ConvertMatrixRouteCfg", 924, 2364, kRouteFields);
constexpr RecordKind kMatrixRecord1232Kind = Sized("ConvertMatrixRecord1232", 1232, 1232, k1232Fields);
constexpr RecordKind kMatrixEntry40Kind = Sized("ConvertMatrixEntry40", 40, 40, kEntry40Fields);

namespace {
// The entry list: 32 entries, each converted whole with its own size words (a
// refused entry stays zero), then 24 bytes; a set tests the size word only.
constexpr Field kEntryListFields[] = {GetOnly(SubOwn(kMatrixEntry40Kind, 4, 4, 32, 40, 40)),
                                      GetOnly(Copy(1284, 1284, 24))};
}  // namespace
constexpr RecordKind kMatrixEntryListKind = Sized("ConvertMatrixEntryList", 1308, 1308, kEntryListFields);

constexpr RecordKind kMatrixRecord36AKind = Sized("ConvertMatrixRecord36A", 36, 36, k36AFields);
constexpr RecordKind kMatrixWordKind = Plain("matrix word", 4, 4, kWordFields);
constexpr RecordKind kMatrixRecord36BKind = Sized("ConvertMatrixRecord36B", 36, 36, kCopy32Fields);
constexpr RecordKind kMatrixRecord44Kind = Sized("ConvertMatrixRecord44", 44, 44, kCopy40Fields);
constexpr RecordKind kCopyMatrixRecord28Kind = Sized("CopyMatrixRecord28", 28, 28, kCopy24Fields);
constexpr RecordKind kCopyMatrixRecord36Kind =
    KindE("CopyMatrixRecord36", 36, 36, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, false, BOTH,
          kCopy36Fields);
constexpr RecordKind kMatrixAddrRecordSetKind =
    KindE("ConvertMatrixAddrRecordSet", 56, 176, SizeWord::U32BE, SizeWord::U32Host, kErrParameter, kErrParameter,
          true, BOTH, kAddrSetFields);
constexpr RecordKind kMatrixAddrRecordGetKind =
    KindE("ConvertMatrixAddrRecordGet", 56, 176, SizeWord::U32BE, SizeWord::U32Host, kErrParameter, kErrParameter,
          true, BOTH, kAddrGetFields);
// The size word is converted, not tested.
constexpr RecordKind kOpticalUpgradeParamKind =
    KindE("ConvertOpticalUpgradeParam", 24, 24, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true,
          BOTH, kOpticalFields);

namespace {
constexpr RecordKind kWallSceneKind = KindE("ConvertWallSceneCfg", 116, 116, SizeWord::U32BE, SizeWord::U32Host,
                                            kNoError, kNoError, true, BOTH, kWallSceneFields);
constexpr RecordKind kWallOutputKind = KindE("ConvertWallOutputParam", 80, 80, SizeWord::U32BE, SizeWord::U32Host,
                                             kNoError, kNoError, true, BOTH, kWallOutputFields);
}  // namespace

constexpr BatchListKind kWallSceneCfgList = {"ConvertWallSceneCfg", &kWallSceneKind, false, false,
                                             "ConvertWallSceneCfg"};
constexpr BatchListKind kWallOutputParamList = {"ConvertWallOutputParam", &kWallOutputKind, false, false,
                                                "ConvertWallOutputParam"};

namespace {
constexpr HostIdRow kMatrixRows[] = {
    {405, "ConvertMatrixNetCfg", &kMatrixNetCfgKind, nullptr},
    {406, "ConvertMatrixRouteCfg", &kMatrixRouteCfgKind, nullptr},
    {411, "ConvertMatrixRecord1232", &kMatrixRecord1232Kind, nullptr},
    {418, "CopyMatrixRecord28", &kCopyMatrixRecord28Kind, nullptr},
    {501, "ConvertMatrixEntry40", &kMatrixEntry40Kind, nullptr},
    {502, "ConvertMatrixEntryList", &kMatrixEntryListKind, nullptr},
    {507, "CopyMatrixRecord36", &kCopyMatrixRecord36Kind, nullptr},
    {550, "ConvertMatrixRecord36A", &kMatrixRecord36AKind, nullptr},
    {551, "one u32, byte-swapped", &kMatrixWordKind, nullptr},
    {552, "ConvertMatrixRecord36B", &kMatrixRecord36BKind, nullptr},
    {553, "ConvertMatrixRecord44", &kMatrixRecord44Kind, nullptr},
    {554, "ConvertMatrixAddrRecordSet", &kMatrixAddrRecordSetKind, nullptr},
    {555, "ConvertMatrixAddrRecordGet", &kMatrixAddrRecordGetKind, nullptr},
};
}  // namespace

const HostIdRow *MatrixIdRows(size_t *count) {
    *count = sizeof(kMatrixRows) / sizeof(kMatrixRows[0]);
    return kMatrixRows;
}

}  // namespace cfg
