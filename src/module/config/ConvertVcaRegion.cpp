// The analysis region, scene, parameter and calibration records: per-channel
// region lists, 7 x 4 tables, PTZ point lists, line and region items and the
// small parameter blocks, built from the rule pieces.
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"
#include "module/config/RecordRowsVcaEvent.h"

namespace cfg {

using namespace rows;

namespace {

// A record whose size words are written, never checked, and whose target is
// not cleared ("written").
template <uint32_t Dev, uint32_t App, size_t N>
constexpr RecordKind Written(const char *name, const Field (&fields)[N]) {
    // The template sizes give only the record lengths. The size words come from the DevSize and
    // ApiSize entries, so a field list passed here needs both.
    return Loose(name, Dev, App, fields);
}
// A record whose device size word is checked on a get (6) and written on a
// set; the application size is written on a get.
template <size_t N>
constexpr RecordKind DevChecked(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N]) {
    // Rec looks after the device size word, so the field lists passed here carry ApiSize but no
    // DevSize.
    return Rec(name, dev, app, false, false, fields);
}

// 0x2006: six PTZ points. The two 4-byte values of a point keep the device's byte order.
constexpr Field kPtzPointFields[] = {PointF(0, 0), Sub(kPtzPosKind, 4, 8), Copy(12, 16, 4), Copy(16, 20, 4)};
// The point takes 4 bytes on the device and 8 in the application, so the parts behind it lie 4
// bytes further on there.
constexpr RecordKind kPtzPoint = Loose("PTZ point", 20, 24, kPtzPointFields);
// The points fill both records to the end: 12 + 6 x 20 = 132 and 12 + 6 x 24 = 156.
constexpr Field k2006Fields[] = {DevSize<132>(), ApiSize<156>(), Copy(4, 4, 3), Copy(8, 8, 1),
                                 Sub(kPtzPoint, 12, 12, 6, 20, 24)};
constexpr RecordKind k2006 = Written<132, 156>("ConvertInterComm2006", k2006Fields);

// 0x2007: 7 x 4 items of four bytes and a nested 0x2013 record.
constexpr Field k2007ItemFields[] = {Copy(0, 0, 4), Sub(kStreamSourceForm1Kind, 4, 4)};
// The nested source takes 252 device bytes and 492 application bytes, hence 4 + 252 = 256 and 4 +
// 492 = 496.
constexpr RecordKind k2007Item = Loose("0x2007 item", 256, 496, k2007ItemFields);
constexpr Field k2007Fields[] = {DevSize<7172>(), ApiSize<13892>(), Sub(k2007Item, 4, 4, 28, 256, 496)};
constexpr RecordKind k2007 = Written<7172, 13892>("ConvertInterComm2007", k2007Fields);

// 0x2008: 16 items of which bytes 5-7 stay 0 on both sides.
constexpr Field k2008ItemFields[] = {Copy(0, 0, 5)};
constexpr RecordKind k2008Item = Loose("0x2008 item", 8, 8, k2008ItemFields);
constexpr Field k2008Fields[] = {DevSize<148>(), ApiSize<148>(), Sub(k2008Item, 4, 4, 16)};
// The true argument asks for a cleared target. It keeps bytes 5-7 of the items at 0, and also the
// tail after the last item, from 4 + 16 x 8 = 132 up to 148.
constexpr RecordKind k2008 = KindE("ConvertInterComm2008", 148, 148, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                   kErrParameter, true, BOTH, k2008Fields);

// 0x2009: four regions, each a byte and a polygon.
constexpr Field kRegionFields[] = {Copy(0, 0, 1), Sub(kVcaPolygonKind, 4, 4)};
// A polygon is 44 bytes on the device and 84 in the application, so both strides of a region list
// follow from 4 + 44 and 4 + 84.
constexpr RecordKind kRegion = Loose("region", 48, 88, kRegionFields);
constexpr Field k2009Fields[] = {DevSize<200>(), ApiSize<360>(), Sub(kRegion, 8, 8, 4, 48, 88)};
constexpr RecordKind k2009 = Written<200, 360>("ConvertInterComm2009", k2009Fields);

// The polygon ends at 52 on the device and 92 in the application. No field covers the last 16
// bytes, and since the target is not cleared they keep what the buffer held.
constexpr Field k200AFields[] = {DevSize<68>(), ApiSize<108>(), Copy(4, 4, 1), Sub(kVcaPolygonKind, 8, 8)};
constexpr RecordKind k200A = Written<68, 108>("ConvertInterComm200A", k200AFields);

// 0x200C / 0x200D: 7 x 4 nested records, each writing its own size.
constexpr Field k200CFields[] = {DevSize<5604>(), ApiSize<10084>(), Sub(k2009, 4, 4, 28, 200, 360)};
// The 28 nested records reuse k2009 whole, so a change to its sizes must be carried into these
// strides and totals: 4 + 28 x 200 = 5604 and 4 + 28 x 360 = 10084.
constexpr RecordKind k200C = Written<5604, 10084>("ConvertInterComm200C", k200CFields);
constexpr Field k200DFields[] = {DevSize<1908>(), ApiSize<3028>(), Sub(k200A, 4, 4, 28, 68, 108)};
constexpr RecordKind k200D = Written<1908, 3028>("ConvertInterComm200D", k200DFields);

// 0x200E: 7 x 4 x 8 rule items.
constexpr Field kRuleItemFields[] = {Copy(0, 0, 1), Copy(8, 8, 32), U32(40, 40), UnionOf(kVcaEventUnion, 44, 44),
                                     SubSoft(kVcaFilterKind, 104, 136)};
// The event union reads its selector from offset 40 of this item, so the event type has to stay
// there. Its body ends where the filter starts, at 104 on the device and 136 in the application.
constexpr RecordKind kRuleItem = Loose("0x200E rule item", 140, 240, kRuleItemFields);
// The three table dimensions are flattened into one run of 224 items: 12 + 224 x 140 = 31372 and
// 12 + 224 x 240 = 53772.
constexpr Field k200EFields[] = {DevSize<31372>(), ApiSize<53772>(), Copy(4, 4, 1), U16(8, 8, 2),
                                 Sub(kRuleItem, 12, 12, 224, 140, 240)};
constexpr RecordKind k200E = Written<31372, 53772>("ConvertInterComm200E", k200EFields);

// The polygon moves the line from device offset 72 to application offset 112. The line itself
// grows from 8 to 16 bytes, which ends the records at 80 and 128.
constexpr Field k2011Fields[] = {ApiSize<128>(), Copy(4, 4, 1), Sub(kVcaPolygonKind, 28, 28),
                                 Sub(kVcaLineKind, 72, 112)};
constexpr RecordKind k2011 = DevChecked("ConvertInterComm2011", 80, 128, k2011Fields);

constexpr Field k2014ItemFields[] = {Copy(0, 0, 1), U16(2, 2)};
constexpr RecordKind k2014Item = Loose("0x2014 item", 8, 8, k2014ItemFields);
constexpr Field k2014Fields[] = {DevSize<96>(), ApiSize<96>(), Copy(4, 4, 1), Sub(k2014Item, 8, 8, 10)};
constexpr RecordKind k2014 = Written<96, 96>("ConvertInterComm2014", k2014Fields);

constexpr Field k2016Fields[] = {ApiSize<24>(), U16(4, 4, 2), Copy(8, 8, 5)};
constexpr RecordKind k2016 = DevChecked("ConvertInterComm2016", 24, 24, k2016Fields);

// 0x2019: the first u16 only; the rest of the target is cleared.
constexpr Field k2019Fields[] = {U16(0, 0)};
// The value sits at offset 0, where other records keep their size word, so neither side has a size
// to check or write.
constexpr RecordKind k2019 = KindE("ConvertInterComm2019", 44, 44, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                   kErrParameter, true, BOTH, k2019Fields);

// Eight polygons end at 8 + 8 x 44 = 360 and 8 + 8 x 84 = 680, which leaves 20 bytes without a
// field on both sides.
constexpr Field k2020Fields[] = {ApiSize<700>(), Copy(4, 4, 1), Sub(kVcaPolygonKind, 8, 8, 8, 44, 84)};
constexpr RecordKind k2020 = DevChecked("ConvertInterComm2020", 380, 700, k2020Fields);

// Application offsets drift as parts widen: the filter adds 16 and the polygon 40, so the 56-byte
// block moves from 148 to 204. The handling flags then grow from 16 to 100 bytes. The 64 channel
// bits take 8 device bytes but 64 application bytes, one per flag.
constexpr Field k2021ItemFields[] = {Copy(0, 0, 1),       Text(4, 4, 32),
                                     U32(36, 36),         SubSoft(kVcaFilterKind, 40, 40),
                                     Sub(kVcaPolygonKind, 60, 76), U16(104, 160, 8),
                                     Copy(148, 204, 56),  Sub(kHandlingFlagsKind, 204, 260),
                                     BitsLsb(224, 360, 64)};
constexpr RecordKind k2021Item = Loose("0x2021 rule item", 308, 444, k2021ItemFields);
// The rules end 32 bytes before the end of both records: 12 + 8 x 308 = 2476 of 2508, and 12 + 8 x
// 444 = 3564 of 3596.
constexpr Field k2021Fields[] = {ApiSize<3596>(), Copy(4, 4, 1), U16(8, 8, 2), Sub(k2021Item, 12, 12, 8, 308, 444)};
constexpr RecordKind k2021 = DevChecked("ConvertInterComm2021", 2508, 3596, k2021Fields);

// This has the same filter, polygon, 56-byte block and handling order as the 0x2021 item, but
// without a name or channel bits. The filter starts at 8 here, so the offsets of the two tables
// cannot be shared.
constexpr Field k2022ItemFields[] = {Copy(0, 0, 2),      U32(4, 4),
                                     SubSoft(kVcaFilterKind, 8, 8), Sub(kVcaPolygonKind, 28, 44),
                                     Copy(72, 128, 56),  Sub(kHandlingFlagsKind, 128, 184)};
constexpr RecordKind k2022Item = Loose("0x2022 region item", 168, 304, k2022ItemFields);
constexpr Field k2022Fields[] = {ApiSize<2476>(), Sub(k2022Item, 4, 4, 8, 168, 304)};
constexpr RecordKind k2022 = DevChecked("ConvertInterComm2022", 1388, 2476, k2022Fields);

// Line and polygon fill the item to its end: 52 + 44 = 96 on the device and 60 + 84 = 144 in the
// application.
constexpr Field k2023ItemFields[] = {Copy(0, 0, 1), Text(12, 12, 32), Sub(kVcaLineKind, 44, 44),
                                     Sub(kVcaPolygonKind, 52, 60)};
constexpr RecordKind k2023Item = Loose("0x2023 line item", 96, 144, k2023ItemFields);
constexpr Field k2023Fields[] = {ApiSize<1196>(), Sub(k2023Item, 4, 4, 8, 96, 144)};
constexpr RecordKind k2023 = DevChecked("ConvertInterComm2023", 812, 1196, k2023Fields);

// The device record has gaps that the application record lacks: the handling block ends at 184 but
// the bits start at 188, and they end at 196 while the last byte is at 204. In the application
// these parts follow each other directly, at 224, 324 and 388.
constexpr Field k2024Fields[] = {ApiSize<428>(),
                                 Copy(4, 4, 4),
                                 Copy(8, 8, 32),
                                 Sub(kVcaPolygonKind, 40, 40),
                                 Copy(84, 124, 2),
                                 U16(86, 126),
                                 U16(88, 128, 2),
                                 SubSoft(kVcaFilterKind, 92, 132),
                                 Copy(112, 168, 56),
                                 Sub(kHandlingFlagsKind, 168, 224),
                                 BitsLsb(188, 324, 64),
                                 Copy(204, 388, 1)};
constexpr RecordKind k2024 = DevChecked("ConvertInterComm2024", 244, 428, k2024Fields);

constexpr Field kFilteredRegionFields[] = {Copy(0, 0, 1), SubSoft(kVcaFilterKind, 4, 4),
                                           Sub(kVcaPolygonKind, 24, 40)};
constexpr RecordKind kFilteredRegion = Loose("filtered region", 68, 124, kFilteredRegionFields);
constexpr Field k2025Fields[] = {Copy(4, 4, 8), U16(12, 12, 2), Sub(kFilteredRegion, 16, 16, 8, 68, 124)};
// Sized deals with both size words, so the field list starts at offset 4 without an ApiSize entry.
constexpr RecordKind k2025 = Sized("ConvertInterComm2025", 660, 1108, k2025Fields);

constexpr Field k2028ItemFields[] = {Copy(0, 0, 2), U32(8, 8), U32(12, 12)};
constexpr RecordKind k2028Item = Loose("0x2028 item", 24, 24, k2028ItemFields);
// The 33 items end at 4 + 33 x 24 = 796, leaving 40 bytes of the record without a field.
constexpr Field k2028Fields[] = {Sub(k2028Item, 4, 4, 33)};
constexpr RecordKind k2028 = Sized("ConvertInterComm2028", 836, 836, k2028Fields);

// 0x2029: an application size word that differs is refused with 6.
constexpr Field k2029Fields[] = {PairRev(4, 4), U16(28, 148), Copy(30, 150, 1), Copy(32, 152, 32),
                                 Copy(64, 184, 16)};
// The address pair is 24 bytes on the device and 144 in the application. That difference of 120 is
// the shift of all later fields, such as 28 to 148, and of the total, 140 to 260.
constexpr RecordKind k2029 = KindE("ConvertInterComm2029", 140, 260, SizeWord::U32BE, SizeWord::U32Host,
                                   kErrDeviceSize, kErrDeviceSize, true, BOTH, k2029Fields);

// ---- calibration ----

constexpr Field kRectFields[] = {RectsF(0, 0)};
constexpr RecordKind kRect = Loose("calibration rectangle", 8, 16, kRectFields);

// CalibrationParam: three flag bits and three thousandths.
constexpr Field kCalibParamFields[] = {BitsLsb(0, 0, 3), Milli32(8, 8, 3)};
// The three flags share one device byte but take three application bytes. The thousandths stay 4
// bytes wide, so both layouts meet again at 8 and end at 20.
constexpr RecordKind kCalibParam = Loose("ConvertCalibrationParam", 20, 20, kCalibParamFields);

// SubSoft lets the remaining rectangles convert after one is refused. They end at 60 and 108, well
// inside the 252 bytes that the calibration types declare as the full union size.
constexpr Field kCalib1Fields[] = {Copy(0, 0, 1), SubSoft(kRect, 12, 12, 6, 8, 16)};
constexpr RecordKind kCalib1 = Loose("ConvertCalibrationType1", 252, 252, kCalib1Fields);

}  // namespace

// CalibPoint: a byte, two points and a thousandths value.
constexpr Field kCalibPointFields[] = {Copy(0, 0, 1), PointF(4, 4), PointF(8, 12), Milli32(12, 20)};
constexpr RecordKind kCalibPointKind = Loose("ConvertCalibPoint", 16, 24, kCalibPointFields);

namespace {

// Eight points push the parameter block from 4 + 8 x 16 = 132 on the device to 4 + 8 x 24 = 196 in
// the application.
constexpr Field kCalib2Fields[] = {U32(0, 0), Sub(kCalibPointKind, 4, 4, 8, 16, 24), Sub(kCalibParam, 132, 196)};
constexpr RecordKind kCalib2 = Loose("ConvertCalibrationType2", 252, 252, kCalib2Fields);

constexpr Field kCalibPairFields[] = {SubSoft(kRect, 0, 0), Sub(kCalibPointKind, 8, 16)};
constexpr RecordKind kCalibPair = Loose("calibration rectangle and point", 24, 40, kCalibPairFields);
// The parameter block follows five pairs: 4 + 5 x 24 = 124 and 4 + 5 x 40 = 204.
constexpr Field kCalib3Fields[] = {U32(0, 0), Sub(kCalibPair, 4, 4, 5, 24, 40), Sub(kCalibParam, 124, 204)};
constexpr RecordKind kCalib3 = Loose("ConvertCalibrationType3", 252, 252, kCalib3Fields);

constexpr Field kCalib4Fields[] = {U32(0, 0), Points(4, 4, 4), Milli32(20, 36), Milli32(24, 40)};
constexpr RecordKind kCalib4 = Loose("ConvertCalibrationType4", 252, 252, kCalib4Fields);

// The entry count is given by hand in kCalibUnion, so a new type here must also raise the 4 there.
constexpr UnionMember kCalibMembers[] = {{1, &kCalib1}, {2, &kCalib2}, {3, &kCalib3}, {4, &kCalib4}};
// The selector is the type byte at record offset 5.
constexpr UnionDesc kCalibUnion = {"calibration union", 252, 252, 5, 5, 1, kCalibMembers, 4};

}  // namespace

// CalibrationCfg: two bytes and the calibration chosen by its type byte.
constexpr Field kCalibrationFields[] = {ApiSize<260>(), Copy(4, 4, 2), UnionOf(kCalibUnion, 8, 8)};
// The union spans 252 bytes on both sides, so the totals agree (8 + 252 = 260) although the
// calibration bodies inside are laid out differently.
constexpr RecordKind kCalibrationCfgKind = Rec("ConvertCalibrationCfg", 260, 260, false, false, kCalibrationFields);

// ---- rows of the conversion ids ----

namespace {

// The rows are not in id order, as 0x2010 comes last, so a lookup must not assume a sorted table.
constexpr VcaIdRow kRows[] = {
    {0x2006, &k2006}, {0x2007, &k2007}, {0x2008, &k2008}, {0x2009, &k2009}, {0x200A, &k200A},
    {0x200C, &k200C}, {0x200D, &k200D}, {0x200E, &k200E}, {0x2011, &k2011}, {0x2014, &k2014},
    {0x2016, &k2016}, {0x2019, &k2019}, {0x2020, &k2020}, {0x2021, &k2021}, {0x2022, &k2022},
    {0x2023, &k2023}, {0x2024, &k2024}, {0x2025, &k2025}, {0x2028, &k2028}, {0x2029, &k2029},
    {0x2010, &kCalibrationCfgKind},
};

}  // namespace

// The count is written without a null check, so the caller must pass a valid pointer. The returned
// table is constant and lives as long as the program.
const VcaIdRow *VcaRegionRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfg
