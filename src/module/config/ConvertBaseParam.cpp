/*
 * Converts configuration records between the device's layout and the application's. Field tables
 * describe the layouts, and kConverters ties them to a conversion id or an SDK command within a
 * step. A single record goes through RunStep and RunRow, which use the row's own kind or the
 * family's converter; a list goes through ConvertBatchCfgParam and ConvertBatchList. Both paths
 * validate the tables once before converting, return 0 or -1, and store a positive result as the
 * last error.
 */
#include "module/config/ConvertBaseParam.h"

#include <string.h>

#include <string>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertBatchCfg.h"
#include "module/config/ConvertCfgRecords.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/ConvertRemoteCtrlCfg.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

// ---- small channel records and IP-device entries -------------------------------------------------------

namespace {

// Offsets are given device first, then application, then a byte length, or an element count for
// U16 and U32. Here bytes 4-5 are copied, the half-word at 6 is swapped and 16 bytes from 8 reach
// the end at 24. Bytes 0-3 hold the size word and so have no field.
constexpr Field kCmd120Fields[] = {Copy(4, 4, 2), U16(6, 6), Copy(8, 8, 16)};
constexpr RecordKind kCmd120 = Sized("ConvertBaseCfgCmd120", 24, 24, kCmd120Fields);

// Bytes 264-287 are not transferred.
constexpr Field kCmd1044Fields[] = {Copy(4, 4, 2), U16(6, 6), Copy(8, 8, 256)};
constexpr RecordKind kCmd1044 = Sized("ConvertBaseCfgCmd1044", 288, 288, kCmd1044Fields);

// The 10-byte block: byte, byte, three u16, byte, byte.
constexpr Field kBlock10Fields[] = {Copy(0, 0, 2), U16(2, 2, 3), Copy(8, 8, 2)};
// A nested kind has no size word, and its offsets count from its own start, wherever the outer
// record places it.
constexpr RecordKind kBlock10 = Plain("block of 10 bytes", 10, 10, kBlock10Fields);

// Sub steps by the nested kind's sizes: the two blocks start at 4 and 14 and end at 24, where the
// next field begins. Offsets are not derived from each other, so a change of count or block size
// means renumbering what follows.
constexpr Field kCmd122Fields[] = {Sub(kBlock10, 4, 4, 2), U16(24, 24, 2), U32(28, 28), U16(32, 32, 2)};
constexpr RecordKind kCmd122 = Sized("ConvertBaseCfgCmd122", 36, 36, kCmd122Fields);

constexpr Field kEntry8Fields[] = {U16(0, 0, 2), U32(4, 4)};
constexpr RecordKind kEntry8 = Plain("entry of 8 bytes", 8, 8, kEntry8Fields);
// 32 u16, a u16, 12 bytes and a u16 carried raw.
constexpr Field kEntry80Fields[] = {U16(0, 0, 32), U16(64, 64), Copy(66, 66, 12), Copy(78, 78, 2)};
constexpr RecordKind kEntry80 = Plain("entry of 80 bytes", 80, 80, kEntry80Fields);

// Bytes 1356-1371 are not transferred.
constexpr Field kCmd1028Fields[] = {Sub(kBlock10, 4, 4, 4), Sub(kEntry8, 44, 44, 4), Sub(kEntry80, 76, 76, 16)};
// The blocks fill bytes 4-43, the 8-byte entries 44-75 and the 80-byte entries 76-1355.
constexpr RecordKind kCmd1028 = Sized("ConvertBaseCfgCmd1028", 1372, 1372, kCmd1028Fields);

// Device: u32 value and a big-endian u32 holding flags 0-3; application: u32 and 4 flag bytes.
constexpr Field kFlagEntryFields[] = {U32(0, 0), BitsBE32(4, 4, 4)};
constexpr RecordKind kFlagEntry = Plain("value and four flags", 8, 8, kFlagEntryFields);
// Sixteen entries, then application entries 5 and 6 pair again with device
// entries 9 and 10 (a get reads them from there, a set writes them there).
constexpr Field kCmd126Fields[] = {Sub(kFlagEntry, 4, 4, 16), Rewrite(Sub(kFlagEntry, 4 + 8 * 9, 4 + 8 * 5, 2))};
// Entry n starts at 4 + 8n, so the second field pairs device offset 76 with application offset 44.
// The order of the two fields matters: on a get, application entries 5 and 6 are first filled from
// device entries 5 and 6 and then replaced; on a set, application entries 9 and 10 are written
// first and then overwritten by 5 and 6, so their own values do not reach the device.
constexpr RecordKind kCmd126 = Sized("ConvertBaseCfgCmd126", 132, 132, kCmd126Fields);

// Device entry 20 bytes (u32, 96 flags as bits, 4 bytes not transferred); application 100 bytes.
constexpr Field kFlags96Fields[] = {U32(0, 0), BitsLsb(4, 4, 96)};
constexpr RecordKind kFlags96Entry = Plain("value and 96 flags", 20, 100, kFlags96Fields);
constexpr Field kCmd1034Fields[] = {Sub(kFlags96Entry, 4, 4, 32)};
// Entry n starts at 4 + 20n on the device and at 4 + 100n in the application, so entry 1 is at 24
// and 104. With 32 entries this gives the sizes 644 and 3204.
constexpr RecordKind kCmd1034 = Sized("ConvertBaseCfgCmd1034", 644, 3204, kCmd1034Fields);

// The first 12 bytes lie at 8 on the device but at 4 in the application, so device bytes 4-7 and
// application bytes 16-19 belong to no field. From offset 20 on both sides line up again.
constexpr Field kCmd128Fields[] = {Copy(8, 4, 12), U32(20, 20), Copy(24, 24, 1), Copy(25, 25, 2), Copy(27, 27, 1),
                                   U32(28, 28, 10)};
constexpr RecordKind kCmd128 = Sized("ConvertBaseCfgCmd128", 68, 68, kCmd128Fields);

constexpr Field kCmd294Fields[] = {U16(0, 0, 6)};
constexpr RecordKind kCmd294 = Plain("ConvertBaseCfgCmd294", 12, 12, kCmd294Fields);

// Conversion id 0x1009: six u32 swapped, the size word among them, no check.
constexpr Field kSixWordsFields[] = {U32(0, 0, 6)};
constexpr RecordKind kSixWords = Plain("six words of conversion id 0x1009", 24, 24, kSixWordsFields);

constexpr Field kRectU16Fields[] = {U16(0, 0, 4)};
constexpr RecordKind kRectU16 = Plain("ConvertRectU16", 8, 8, kRectU16Fields);

}  // namespace

// An address pair takes 24 bytes on the device and 144 in the application. Both sides agree up to
// 116; after the pair they continue at 140 and 260, and this gap of 120 bytes remains up to the
// sizes 176 and 296.
constexpr Field kIpcDevInfoFields[] = {Copy(0, 0, 4),      Copy(4, 4, 32),   Copy(36, 36, 16), Copy(52, 52, 64),
                                       PairRev(116, 116), U16(140, 260),    Copy(142, 262, 34)};
constexpr RecordKind kIpcDevInfoKind = Plain("ConvertIpcDevInfo", 176, 296, kIpcDevInfoFields);

constexpr Field kIpcChanInfoFields[] = {Copy(0, 0, 36)};
constexpr RecordKind kIpcChanInfoKind = Plain("ConvertIpcChanInfo", 36, 36, kIpcChanInfoFields);

// ---- network records -----------------------------------------------------------------------------------

namespace {

// Interface entry of the network record: device 64 bytes, application 304.
constexpr Field kNetIfFields[] = {PairRev(0, 0), PairRev(24, 144), U32(48, 288), U16(52, 292), U16(54, 294),
                                  Copy(56, 296, 6)};
// The two address pairs take 48 bytes on the device and 288 in the application, so the later
// fields lie 240 bytes further on in the application. They end at 62 and 302, and the last two
// bytes of either side have no field.
constexpr RecordKind kNetIf = Plain("network interface", 64, 304, kNetIfFields);

// The two interfaces end at 132 and 612, where the address pairs start. A repeated PairRev takes
// its count and then the two strides: three pairs stepping by 24 and 144 end at 204 and 1044. The
// device layout has gaps the application lacks, for example bytes 336-339 before pairs 6 and 7, so
// a device offset cannot be worked out from the application one.
constexpr Field kNetCfgV30Fields[] = {
    Sub(kNetIf, 4, 4, 2),
    PairRev(132, 612, 3, 24, 144),  // address pairs 1-3
    U16(204, 1044, 3),              // values 1-3
    Copy(210, 1050, 1),             // value 4
    PairRev(220, 1052, 2, 24, 144), // address pairs 4, 5
    Copy(268, 1340, 64),            // text field
    U16(334, 1406),                 // value 6 (value 5 is not carried)
    PairRev(340, 1408, 2, 24, 144), // address pairs 6, 7
    U32(388, 1696),                 // value 7
    Copy(392, 1700, 32),            // text field 2
    Copy(424, 1732, 16),            // opaque block, raw words
    PairRev(444, 1748),             // address pair 8
};
constexpr RecordKind kNetCfgV30 = Sized("ConvertNetCfgV30", 492, 1956, kNetCfgV30Fields);

// Interface entry of the multi-interface record: device 140, application 740
// (its third address pair is converted for entries 0 and 1 only, below).
constexpr Field kMultiIfFields[] = {PairRev(0, 0),    PairRev(24, 144),  U32(48, 288),      U16(54, 294),
                                    Copy(56, 296, 6), Copy(64, 304, 1), PairRev(92, 452), PairRev(116, 596)};
// The third pair belongs at 68 and 308, between the single byte at 64 and the pair at 92. It has
// no field here because this kind is applied to four entries and the pair is wanted for two.
constexpr RecordKind kMultiIf = Plain("multi-interface entry", 140, 740, kMultiIfFields);

// The strides 140 and 740 of the third address pair are the sizes of a whole interface entry and
// must follow them. Entry 0 has the pair at 76 and 316, entry 1 at 216 and 1056; those of entries
// 2 and 3 are not carried.
constexpr Field kMultiNetFields[] = {
    Copy(4, 4, 2),                    // mode bytes
    Sub(kMultiIf, 8, 8, 4),
    PairRev(8 + 68, 8 + 308, 2, 140, 740),  // third address pair of entries 0 and 1
    PairRev(568, 2968, 3, 24, 144),   // address pairs 1-3
    U16(640, 3400, 3),                // values 1-3
    Copy(646, 3406, 64),              // text field
    U16(710, 3470, 3),                // values 5, 8, 6
    PairRev(724, 3482),               // address pair 6
    U32(748, 3628),                   // value 7
    Copy(752, 3632, 32),              // text field 2
    Copy(784, 3664, 16),              // opaque block
    PairRev(804, 3680),               // address pair 8
};
constexpr RecordKind kMultiNet = Sized("ConvertMultiNetCfg", 852, 3848, kMultiNetFields);

// Interface entry of the old network record: device 24, application 44.
constexpr Field kOldNetIfFields[] = {Ip4Rev(0, 0), Ip4Rev(4, 16), U32(8, 32), U16(12, 36), Copy(16, 38, 6)};
// An address is 4 bytes on the device and a 16-byte text in the application. The device also
// leaves bytes 14-15 unused before the last six bytes and the application does not, which is why
// those pair as 16 and 38.
constexpr RecordKind kOldNetIf = Plain("old network interface", 24, 44, kOldNetIfFields);

// The fields follow the application's order, not the device's. Value 6 comes last in the
// application at 372 but directly after value 3 on the device, at 58, so the device offsets do not
// rise steadily.
constexpr Field kNetCfgFields[] = {
    Sub(kOldNetIf, 4, 4, 2),
    Ip4Rev(52, 92),             // IPv4 text 1
    U16(56, 108),               // value 3
    Ip4Rev(60, 110, 4, 4, 16),  // IPv4 texts 2-5
    Copy(76, 174, 128),         // text field
    U32(204, 304),              // value 7
    Copy(208, 308, 32),         // text field 2
    Copy(240, 340, 16),         // opaque block
    Ip4Rev(260, 356),           // IPv4 text 6
    U16(58, 372),               // value 6
};
constexpr RecordKind kNetCfg = Sized("ConvertNetCfg", 264, 376, kNetCfgFields);

// Time-server block inside the network-service record: bytes 66-69 and 72-79 copied.
constexpr Field kNtpBlockFields[] = {Copy(0, 0, 64), U16(64, 64), Copy(66, 66, 4), U16Default(70, 70, 123),
                                     Copy(72, 72, 8)};
constexpr RecordKind kNtpBlock = Plain("time-server block", 80, 80, kNtpBlockFields);

// The address grows from 4 to 16 bytes, so everything behind it lies 12 bytes further on in the
// application, up to the ends at 680 and 692.
constexpr Field kNetServiceFields[] = {Ip4Rev(4, 4), Sub(kNtpBlock, 8, 20), Copy(88, 100, 128),
                                       Copy(216, 228, 464)};
constexpr RecordKind kNetService = Sized("ConvertNetServiceCfg", 680, 692, kNetServiceFields);

// The time-server record of its own: byte 69 and the last 8 bytes are not converted.
constexpr Field kNtpFields[] = {Copy(0, 0, 64), U16(64, 64), Copy(66, 66, 3), U16Default(70, 70, 123)};
// This kind cannot replace kNtpBlock although sizes and public structure are the same: nested in
// the network-service record it would lose byte 69 and bytes 72-79.
constexpr RecordKind kNtp = Plain("ConvertNtpCfg", 80, 80, kNtpFields);

// Each of the two addresses grows by 12 bytes, which accounts for the 24 bytes between offsets 12
// and 36 and between the sizes 44 and 68.
constexpr Field kCmd244Fields[] = {Ip4Rev(4, 4), Ip4Rev(8, 20), Copy(12, 36, 32)};
constexpr RecordKind kCmd244 = Sized("ConvertBaseCfgCmd244", 44, 68, kCmd244Fields);

// ---- batch records ---------------------------------------------------------------------------------------

constexpr Field kMatrixWallFields[] = {Copy(4, 4, 1), U32(8, 8), U16(12, 12, 4)};
constexpr RecordKind kMatrixWall = Sized("ConvertMatrixWall", 56, 56, kMatrixWallFields);
// With both flags set, a get of zero records succeeds without touching a buffer, and any other get
// expects a big-endian count in front of the records that equals the requested count.
constexpr BatchListKind kMatrixWallList = {"ConvertMatrixWall", &kMatrixWall, true, true, "ConvertMatrixWall"};

constexpr Field kMatrixWallExFields[] = {Copy(4, 4, 1), U32(12, 12, 2), U16(20, 20, 4)};
constexpr RecordKind kMatrixWallEx = Sized("ConvertMatrixWallEx", 48, 48, kMatrixWallExFields);
constexpr BatchListKind kMatrixWallExList = {"ConvertMatrixWallEx", &kMatrixWallEx, true, true, "ConvertMatrixWall"};

}  // namespace

// The network record (1956) as the multi-interface record (3848); direction 1
// network -> multi-interface, 0 back. Both size words are host order and both
// mismatches are error 17.
namespace {
constexpr Field kV30ToMultiIfFields[] = {Copy(0, 0, 144), Copy(144, 144, 144), Copy(288, 288, 4),
                                         Copy(294, 294, 2), Copy(296, 296, 6)};
// The fields are plain copies because both sides are application records, already in host order.
// Bytes 292-293 are left out: for interface 0 the outer record pairs them with value 8, and for
// interface 1 they are not carried.
constexpr RecordKind kV30ToMultiIf = Plain("interface, network to multi-interface", 304, 740, kV30ToMultiIfFields);
// The network record takes the device side, so first offsets point into it and second ones into
// the multi-interface record. The two mode bytes are constants written on the way to the
// multi-interface record; the way back ignores them. No field reaches interface entries 2 and 3,
// as the network record has just two interfaces. The second offsets must stay in step with the
// application side of kMultiNetFields.
constexpr Field kV30ToMultiFields[] = {
    Const8(4, 4, 0, TO_APP),   Const8(4, 5, 1, TO_APP),   // mode bytes 0 and 1
    Sub(kV30ToMultiIf, 4, 8, 2),
    Copy(4 + 292, 3472, 2),    // interface 0 value 2 <-> value 8
    Copy(1050, 8 + 304, 1),    // value 4 <-> interface 0 byte
    Copy(1552, 8 + 308, 144),  // address pair 7 <-> interface 0 third pair
    Copy(1052, 8 + 452, 144),  // address pair 4 <-> interface 0 fourth pair
    Copy(1196, 8 + 596, 144),  // address pair 5 <-> interface 0 fifth pair
    Copy(612, 2968, 432),      // address pairs 1-3
    Copy(1044, 3400, 6),       // values 1-3
    Copy(1340, 3406, 64),      // text field
    Copy(1404, 3470, 2),       // value 5
    Copy(1406, 3474, 2),       // value 6
    Copy(1408, 3482, 144),     // address pair 6
    Copy(1696, 3628, 4),       // value 7
    Copy(1700, 3632, 32),      // text field 2
    Copy(1732, 3664, 16),      // opaque block
    Copy(1748, 3680, 144),     // address pair 8
};
}  // namespace
// The field count is computed from the table, so a new field needs no second edit here.
constexpr RecordKind kNetCfgV30ToMultiKind = {"ConvertNetCfgV30ToMulti", 1956, 3848, SizeWord::U32Host,
                                              SizeWord::U32Host, BOTH, kErrParameter, true, kErrParameter,
                                              kErrParameter, kV30ToMultiFields,
                                              (uint32_t)(sizeof(kV30ToMultiFields) / sizeof(kV30ToMultiFields[0]))};

// The application side of every kind is the public record of its name.
static_assert(kCmd120.appSize == sizeof(NET_VIG_CFG_RECORD_120));
static_assert(kCmd1044.appSize == sizeof(NET_VIG_CFG_RECORD_1044));
static_assert(kBlock10.appSize == sizeof(NET_VIG_CFG_BLOCK10));
static_assert(kCmd122.appSize == sizeof(NET_VIG_CFG_RECORD_122));
static_assert(kEntry8.appSize == sizeof(NET_VIG_CFG_ENTRY8));
static_assert(kEntry80.appSize == sizeof(NET_VIG_CFG_ENTRY80));
static_assert(kCmd1028.appSize == sizeof(NET_VIG_CFG_RECORD_1028));
static_assert(kFlagEntry.appSize == sizeof(NET_VIG_CFG_FLAG_ENTRY));
static_assert(kCmd126.appSize == sizeof(NET_VIG_CFG_RECORD_126));
static_assert(kFlags96Entry.appSize == sizeof(NET_VIG_CFG_FLAG96_ENTRY));
static_assert(kCmd1034.appSize == sizeof(NET_VIG_CFG_RECORD_1034));
static_assert(kCmd128.appSize == sizeof(NET_VIG_CFG_RECORD_128));
static_assert(kCmd294.appSize == sizeof(NET_VIG_CFG_RECORD_294));
static_assert(kIpcDevInfoKind.appSize == sizeof(NET_VIG_IPC_DEVINFO));
static_assert(kIpcChanInfoKind.appSize == sizeof(NET_VIG_IPC_CHANINFO));
static_assert(kNetIf.appSize == sizeof(NET_VIG_NETIF_V30));
static_assert(kNetCfgV30.appSize == sizeof(NET_VIG_NETCFG_V30));
static_assert(kMultiIf.appSize == sizeof(NET_VIG_NETIF_MULTI));
static_assert(kMultiNet.appSize == sizeof(NET_VIG_NETCFG_MULTI));
static_assert(kOldNetIf.appSize == sizeof(NET_VIG_NETIF));
static_assert(kNetCfg.appSize == sizeof(NET_VIG_NETCFG));
static_assert(kNtpBlock.appSize == sizeof(NET_VIG_NTPCFG));
static_assert(kNtp.appSize == sizeof(NET_VIG_NTPCFG));
static_assert(kNetService.appSize == sizeof(NET_VIG_NETSERVICECFG));
static_assert(kCmd244.appSize == sizeof(NET_VIG_CFG_RECORD_244));
// Both sides of these kinds are public records, so the device size is checked against a structure
// as well.
static_assert(kV30ToMultiIf.devSize == sizeof(NET_VIG_NETIF_V30) &&
              kV30ToMultiIf.appSize == sizeof(NET_VIG_NETIF_MULTI));
static_assert(kNetCfgV30ToMultiKind.devSize == sizeof(NET_VIG_NETCFG_V30) &&
              kNetCfgV30ToMultiKind.appSize == sizeof(NET_VIG_NETCFG_MULTI));

// ---- converter rows --------------------------------------------------------------------------------------

namespace {

// Leaving out the kind is meaningful: RunRow then looks in the family table under the same step
// and key. The closing 0 means the row has no minimum device version.
constexpr ConverterRow Base(uint32_t id, const char *name, const RecordKind *kind = nullptr) {
    return {ConvertStep::Base, id, name, kind, nullptr, 0};
}
constexpr ConverterRow ByCmd(uint32_t command, const char *name, const RecordKind *kind = nullptr) {
    return {ConvertStep::BaseByCmd, command, name, kind, nullptr, 0};
}
// The list goes into its own member and the single-record kind stays null, which
// ValidateConverterTables demands of a batch row.
constexpr ConverterRow Batch(uint32_t command, const char *name, const BatchListKind *list = nullptr) {
    return {ConvertStep::Batch, command, name, nullptr, list, 0};
}

// The meaning of a key depends on the step: an SDK command for Batch and BaseByCmd rows, a
// conversion id for Ipc and Base rows. A key may appear once per step. Several commands can share
// one kind, as 6001 and 6002 do, but each needs a row of its own.
constexpr ConverterRow kConverters[] = {
    // Batch step: by SDK command.
    Batch(3017, "ConvertVideoTriggerParam", &kVideoTriggerList),
    Batch(3018, "ConvertVideoTriggerParam", &kVideoTriggerList),
    Batch(3216, "ConvertMutiStreamCompressionParam", &kMutiStreamCompressionList),
    Batch(3217, "ConvertMutiStreamCompressionParam", &kMutiStreamCompressionList),
    Batch(3224, "ConvertPresetCfg", &kPresetList), Batch(3225, "ConvertPtzCruiseCfg", &kPtzCruiseList),
    Batch(5072, "BatchITSOverlapCfgConvert", &kItsOverlapList),
    Batch(5073, "BatchITSOverlapCfgConvert", &kItsOverlapList),
    Batch(6017, "ConvertStreamSourceCfg", &kStreamSourceList),
    Batch(6018, "ConvertStreamSourceCfg", &kStreamSourceList),
    Batch(6019, "ConvertStreamRecordPlan", &kStreamRecordPlanList),
    Batch(6020, "ConvertStreamRecordPlan", &kStreamRecordPlanList),
    Batch(6021, "ConvertStreamRecordStatus", &kStreamRecordStatusList),
    Batch(6022, "ConvertStreamRecordStatus", &kStreamRecordStatusList),
    Batch(6105, "ConvertDefaultVideoCfg", &kDefaultVideoList),
    Batch(9001, "ConvertMatrixWall", &kMatrixWallList), Batch(9002, "ConvertMatrixWall", &kMatrixWallList),
    Batch(9003, "ConvertMatrixWallEx", &kMatrixWallExList), Batch(9004, "ConvertMatrixWallEx", &kMatrixWallExList),
    Batch(9007, "ConvertWallSceneCfg", &kWallSceneCfgList), Batch(9008, "ConvertWallSceneCfg", &kWallSceneCfgList),
    Batch(9011, "ConvertWallOutputParam", &kWallOutputParamList),
    Batch(9012, "ConvertWallOutputParam", &kWallOutputParamList),

    // By SDK command.
    ByCmd(1114, "ConvertCfgRecord1114", &kCfgRecord1114), ByCmd(1115, "ConvertCfgRecord1114", &kCfgRecord1114),
    ByCmd(3226, "ConvertCfgRecord3226", &kCfgRecord3226), ByCmd(3227, "ConvertCfgRecord3227", &kCfgRecord3227),
    ByCmd(3228, "ConvertCfgRecord3228", &kCfgRecord3228), ByCmd(3229, "ConvertCfgRecord3228", &kCfgRecord3228),
    ByCmd(6001, "ConvertCfgRecord6001", &kCfgRecord6001), ByCmd(6002, "ConvertCfgRecord6001", &kCfgRecord6001),
    ByCmd(6005, "ConvertCfgRecord6005", &kCfgRecord6005), ByCmd(6006, "ConvertCfgRecord6005", &kCfgRecord6005),
    ByCmd(6008, "ConvertCfgRecord6008", &kCfgRecord6008), ByCmd(6009, "ConvertCfgRecord6009", &kCfgRecord6009),
    ByCmd(6012, "ConvertCfgRecord6012", &kCfgRecord6012),
    ByCmd(6013, "ConvertCfgRecord6013", &kCfgRecord6013),
    ByCmd(6014, "ConvertCfgRecord6013", &kCfgRecord6013),
    ByCmd(6100, "ConvertCfgRecord6100", &kCfgRecord6100),
    ByCmd(6101, "ConvertCfgRecord6101", &kCfgRecord6101),
    ByCmd(6102, "ConvertCfgRecord6102", &kCfgRecord6102),
    ByCmd(6118, "ConvertCfgRecord6118", &kCfgRecord6118), ByCmd(6119, "ConvertCfgRecord6118", &kCfgRecord6118),
    ByCmd(6120, "ConvertCfgRecord6120", &kCfgRecord6120), ByCmd(6121, "ConvertCfgRecord6120", &kCfgRecord6120),
    ByCmd(6124, "ConvertCfgRecord6124", &kCfgRecord6124), ByCmd(6125, "ConvertCfgRecord6124", &kCfgRecord6124),
    ByCmd(6126, "ConvertCfgRecord6126", &kCfgRecord6126),
    ByCmd(6140, "ConvertCfgRecord6140", &kCfgRecord6140), ByCmd(6141, "ConvertCfgRecord6140", &kCfgRecord6140),
    ByCmd(6201, "ConvertCfgRecord6201", &kCfgRecord6201),
    ByCmd(6301, "ConvertCfgRecord6301", &kCfgRecord6301), ByCmd(6302, "ConvertCfgRecord6301", &kCfgRecord6301),
    ByCmd(6405, "ConvertCfgRecord6405", &kCfgRecord6405),
    ByCmd(9009, "ConvertCfgRecord9009", &kCfgRecord9009),
    ByCmd(9010, "ConvertCfgRecord9010", &kCfgRecord9010),
    ByCmd(9013, "ConvertCfgRecord9013", &kCfgRecord9013),
    ByCmd(155649, "ConvertCfgRecord155649", &kCfgRecord155649),
    ByCmd(155650, "ConvertCfgRecord155649", &kCfgRecord155649),

    // IP-channel records by conversion id (0x1078 only from version 3.1, 2009-07-30).
    {ConvertStep::Ipc, 0x1069, "ConvertIpcCfg", nullptr, nullptr, 0},
    {ConvertStep::Ipc, 0x1078, "ConvertIpcCfgEx", nullptr, nullptr, 0x030125DE},
    {ConvertStep::Ipc, 0x107D, "ConvertIpcStreamSourceCfg", nullptr, nullptr, 0},

    // Base records by conversion id.
    Base(0x1000, "ConvertBaseCfgCmd100"), Base(0x1001, "ConvertNetCfg", &kNetCfg),
    Base(0x1002, "ConvertPicCfg"), Base(0x1003, "ConvertCompressionCfg"), Base(0x1004, "ConvertRecordCfg"),
    Base(0x1005, "ConvertBaseCfgCmd110"), Base(0x1006, "ConvertBaseCfgCmd112"), Base(0x1007, "ConvertAlarmInCfg"),
    Base(0x1008, "ConvertBaseCfgCmd116"), Base(0x1009, "six words swapped", &kSixWords),
    Base(0x100A, "ConvertBaseCfgCmd120", &kCmd120), Base(0x100B, "ConvertBaseCfgCmd122", &kCmd122),
    Base(0x100C, "ConvertUserCfg"), Base(0x100D, "ConvertBaseCfgCmd126", &kCmd126),
    Base(0x100E, "ConvertBaseCfgCmd128", &kCmd128), Base(0x100F, "ConvertPicCfgEx"),
    Base(0x1015, "ConvertBaseCfgCmd130"), Base(0x1018, "ConvertUserCfgEx"), Base(0x101A, "ConvertBaseCfgCmd140"),
    Base(0x101B, "ConvertCompressionCfgEx"), Base(0x1023, "ConvertNetServiceCfg", &kNetService),
    Base(0x1024, "ConvertNtpCfg", &kNtp), Base(0x1025, "ConvertBaseCfgCmd226"), Base(0x1026, "ConvertBaseCfgCmd228"),
    Base(0x1028, "ConvertBaseCfgCmd230"), Base(0x102A, "ConvertBaseCfgCmd244", &kCmd244),
    Base(0x102C, "ConvertBaseCfgCmd274"), Base(0x1039, "ConvertBaseCfgCmd238"), Base(0x1042, "ConvertBaseCfgCmd250"),
    Base(0x104E, "ConvertNetCfgV30", &kNetCfgV30), Base(0x104F, "ConvertPicCfgV30"),
    Base(0x1050, "ConvertRecordCfgV30"), Base(0x1051, "ConvertUserCfgV30"),
    Base(0x1052, "ConvertBaseCfgCmd1044", &kCmd1044), Base(0x1054, "ConvertBaseCfgCmd1012"),
    Base(0x1058, "ConvertBaseCfgCmd1020"), Base(0x105A, "ConvertAlarmInCfgV30"), Base(0x105B, "ConvertBaseCfgCmd1026"),
    Base(0x105D, "ConvertBaseCfgCmd1028", &kCmd1028), Base(0x105F, "ConvertBaseCfgCmd1030"),
    Base(0x1060, "ConvertBaseCfgCmd1032"), Base(0x1061, "ConvertBaseCfgCmd1034", &kCmd1034),
    Base(0x1065, "ConvertBaseCfgCmd1036"), Base(0x1066, "ConvertBaseCfgCmd1038"),
    Base(0x1067, "ConvertStreamCompression"), Base(0x1068, "ConvertBaseCfgCmd1042"),
    Base(0x1070, "ConvertBaseCfgCmd1010"), Base(0x1071, "ConvertBaseCfgCmd1050"), Base(0x1072, "ConvertBaseCfgCmd1052"),
    Base(0x1073, "ConvertBaseCfgCmd1054"), Base(0x1074, "ConvertBaseCfgCmd1056"),
    Base(0x1075, "ConvertRectU16", &kRectU16), Base(0x1076, "ConvertBaseCfgCmd294", &kCmd294),
    Base(0x1077, "ConvertBaseCfgCmd1058"), Base(0x1079, "ConvertCfg4217", &kCfg4217Kind),
    Base(0x107A, "ConvertCfg4218", &kCfg4218Kind), Base(0x107B, "ConvertCfgRecord1100", &kCfgRecord1100),
    Base(0x107C, "ConvertCfgRecord1112", &kCfgRecord1112), Base(0x1080, "ConvertMultiNetCfg", &kMultiNet),
    Base(0x1091, "ConvertCfgRecord11070", &kCfgRecord11070),
    Base(0x1092, "ConvertCfgRecord1240", &kCfgRecord1240),
    Base(0x1093, "ConvertCfgRecord1242", &kCfgRecord1242),
    Base(0x1094, "ConvertCfgRecord1252", &kCfgRecord1252),
    Base(0x1095, "ConvertCfgRecord1254", &kCfgRecord1254),
    Base(0x1096, "ConvertCfgRecord1256", &kCfgRecord1256),
    Base(0x1097, "ConvertCfgRecord1278", &kCfgRecord1278),
    Base(0x1098, "ConvertCfgRecord1280", &kCfgRecord1280),
    Base(0x1099, "ConvertCfgRecord1282", &kCfgRecord1282),
    Base(0x109A, "ConvertCfgRecord1286", &kCfgRecord1286),
    Base(0x10A0, "ConvertCfgRecord6109", &kCfgRecord6109),
    Base(0x10A1, "ConvertCfgRecord6111", &kCfgRecord6111),
    Base(0x10A2, "ConvertCfgRecord6113", &kCfgRecord6113),
    Base(0x10A4, "ConvertCfgRecord6114", &kCfgRecord6114),
    Base(0x10A5, "ConvertCfgRecord6116", &kCfgRecord6116),
    Base(0x3025, "ConvertBaseCfgCmd3201"), Base(0x302A, "ConvertBaseCfgCmd3203"),
    Base(0x5071, "ConvertCfgRecord1710", &kCfgRecord1710),
    Base(0x5072, "ConvertCfgRecord6401", &kCfgRecord6401),
    Base(0x5073, "ConvertCfgRecord9005", &kCfgRecord9005),
};

// No converter row leads to these kinds, so they are listed here to be validated and to be handed
// out by ApiToApiKinds.
constexpr const RecordKind *kApiToApi[] = {&kNetCfgV30ToMultiKind};

// Extra kinds that no row reaches but that later converters nest.
constexpr const RecordKind *kEntryKinds[] = {&kIpcDevInfoKind, &kIpcChanInfoKind};

// The tables are validated once, before their first use: a kind whose fields
// left its records would convert nothing.
bool TablesValid() {
    // The language runs this initializer once, even when several threads arrive together. One
    // faulty table entry makes the result false for good, and every conversion that asks here is
    // then refused. ValidateConverterTables must not convert through RunRow, since that would
    // enter this initializer again.
    static const bool valid = ValidateConverterTables(nullptr);
    return valid;
}

// Converts with the row's converter: 0, or -1 with the last error set.
int32_t RunRow(const ConverterRow &row, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
               int32_t direction, uint32_t devVersion) {
    // Versions are compared as single numbers, with major and minor in the top bytes and the date
    // below. In 0x030125DE the low part 0x25DE is 9 * 1024 + 7 * 64 + 30, which is 2009-07-30. A
    // 3.1 device with an earlier date is refused, while any higher minor or major version passes.
    // The last error is left as it was.
    if (row.minVersion && devVersion < row.minVersion) return -1;
    // Rows without a kind of their own reach their family's converter.
    const FamilyConverter *family = row.kind ? nullptr : FindFamilyConverter(row.step, row.key);
    if ((!row.kind && !family) || !TablesValid()) {
        // Named but not built yet: the request fails as an unsupported command.
        SetConfigLastError(kErrParameter);
        return -1;
    }
    ConvertContext context;
    context.devVersion = devVersion;
    // Both routes receive the device version through the context, which lets a family function
    // choose a record form by it.
    const int32_t result = family ? RunFamilyConverter(*family, wire, wireLen, api, apiLen, direction, context)
                                  : ConvertRecord(*row.kind, wire, wireLen, api, apiLen, direction, context);
    if (result == 0) return 0;
    // A negative result also ends in -1, but without replacing the last error.
    if (result > 0) SetConfigLastError(result);
    return -1;
}

int32_t RunStep(ConvertStep step, uint32_t key, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                int32_t direction, uint32_t devVersion) {
    const ConverterRow *row = FindConverter(step, key);
    // An unknown key leaves the last error unchanged, while a known row that has no usable
    // converter sets kErrParameter.
    if (!row) return -1;
    return RunRow(*row, wire, wireLen, api, apiLen, direction, devVersion);
}

}  // namespace

const ConverterRow *ConverterRows(size_t *count) {
    *count = sizeof(kConverters) / sizeof(kConverters[0]);
    return kConverters;
}

// Returns the first match; ValidateConverterTables rules out a second one within a step. The
// pointer refers to the static table and stays valid.
const ConverterRow *FindConverter(ConvertStep step, uint32_t key) {
    for (const ConverterRow &row : kConverters)
        if (row.step == step && row.key == key) return &row;
    return nullptr;
}

const RecordKind *const *ApiToApiKinds(size_t *count) {
    *count = sizeof(kApiToApi) / sizeof(kApiToApi[0]);
    return kApiToApi;
}

// Searches the BaseByCmd rows alone. A command listed just for the batch step, such as 9001, gives
// -1 here.
int32_t ConvertBaseCfgParamByCmd(uint32_t command, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                                 int32_t direction, uint32_t devVersion) {
    return RunStep(ConvertStep::BaseByCmd, command, wire, wireLen, api, apiLen, direction, devVersion);
}

// The ids 0x1069, 0x1078 and 0x107D have rows in this step and none in Base, so the caller has to
// pick the right entry point for an id.
int32_t ConvertIpcCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction, uint32_t devVersion) {
    return RunStep(ConvertStep::Ipc, interComm, wire, wireLen, api, apiLen, direction, devVersion);
}

int32_t ConvertBaseCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction, uint32_t devVersion) {
    return RunStep(ConvertStep::Base, interComm, wire, wireLen, api, apiLen, direction, devVersion);
}

// Returns the error code itself and does not touch the last error; ConvertBatchCfgParam does that.
// The table check is made there too, not here. When a record fails, the ones before it stay
// converted in the output.
int32_t ConvertBatchList(const BatchListKind &list, uint32_t count, uint8_t *wire, size_t wireLen, uint8_t *api,
                         size_t apiLen, int32_t direction) {
    // A list with its own function skips all checks below, so that function has to do its own
    // counting and length tests.
    if (list.convert) return list.convert(count, wire, wireLen, api, apiLen, direction);
    const RecordKind &kind = *list.kind;
    const bool get = direction == kDirGet;
    // Without this flag, and on every set, a count of zero stands for one record.
    if (get && count == 0 && list.zeroCountGetNone) return 0;
    // The products below need 64 bits. A count of 0x80000000 with 56-byte records would wrap to 0
    // in 32 bits and pass the length tests.
    const uint64_t n = count == 0 ? 1 : count;
    uint64_t wireOffset = 0;
    if (get && list.getCountWord) {
        if (wireLen < 4) return kErrDeviceSize;
        // Compares with the count as requested, not with n: when zero stands for one record, the
        // reply must still say 0. The records then begin after this word, so two of 56 bytes need
        // 4 + 112 = 116 bytes.
        if (CfgLoadBE32(wire) != count) return kErrParameter;
        wireOffset = 4;
    }
    // A get's count may come from the device: more records than its list holds is the device's fault.
    if (wireOffset + n * kind.devSize > wireLen) return get ? kErrDeviceSize : kErrParameter;
    // Both lengths are tested before anything is written, so a refusal here leaves both buffers as
    // they were.
    if (n * kind.appSize > apiLen) return get ? kErrDeviceSize : kErrParameter;
    // Clears the side being written for all n records, so that after a failure the records not yet
    // reached hold zeros and not old data. Bytes beyond the n records are not touched.
    if (get)
        memset(api, 0, n * kind.appSize);
    else
        memset(wire + wireOffset, 0, n * kind.devSize);
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t *dev = wire + wireOffset + i * kind.devSize;
        uint8_t *app = api + i * kind.appSize;
        uint32_t found = 0;
        // This only logs. Whether a wrong size word is an error is left to ConvertRecord below, so
        // the log line has to come first.
        if (list.sizeLog && !ReadSideSizeWordMatches(kind, dev, app, direction, &found))
            SDK_DEBUG("%s IDCount[%d] size[%d] is wrong", list.sizeLog, (int)count, (int)found);
        // Each record is given just its own size as the length, not the rest of the buffer. No
        // device version is passed on, as the batch entry point does not take one.
        const int32_t result = ConvertRecord(kind, dev, kind.devSize, app, kind.appSize, direction);
        if (result != 0) return result;
    }
    return 0;
}

int32_t ConvertBatchCfgParam(uint32_t command, uint32_t itemCount, uint8_t *wire, uint32_t wireLen, uint8_t *api,
                             uint32_t apiLen, int32_t direction) {
    const ConverterRow *row = FindConverter(ConvertStep::Batch, command);
    if (!row) return -1;
    // A batch row may lack a list and still pass validation, so it is tested here before being
    // dereferenced.
    if (!row->batch || !TablesValid()) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    const int32_t result = ConvertBatchList(*row->batch, itemCount, wire, wireLen, api, apiLen, direction);
    if (result == 0) return 0;
    if (result > 0) SetConfigLastError(result);
    return -1;
}

// Stops at the first fault and describes it in why, which may be null. TablesValid calls this
// while its result is being set up, so nothing in here may depend on that result.
bool ValidateConverterTables(std::string *why) {
    for (const ConverterRow &row : kConverters) {
        if (!row.converter) {
            if (why) *why = "a converter row without a name";
            return false;
        }
        if (row.kind && !ValidateRecordKind(*row.kind, why)) return false;
        // A list needs a valid kind even if its own function does the converting. A batch row
        // without a list is accepted here and refused when it is used.
        if (row.batch && (!row.batch->kind || !ValidateRecordKind(*row.batch->kind, why))) return false;
        if (row.step == ConvertStep::Batch && row.kind) {
            if (why) *why = std::string(row.converter) + ": a batch row with a single-record kind";
            return false;
        }
        // FindConverter would return just the first of two equal keys. The same number in two
        // different steps is allowed.
        for (const ConverterRow &other : kConverters) {
            if (&other != &row && other.step == row.step && other.key == row.key) {
                if (why) *why = std::string(row.converter) + ": key " + std::to_string(row.key) + " twice in a step";
                return false;
            }
        }
    }
    for (const RecordKind *kind : kApiToApi)
        if (!ValidateRecordKind(*kind, why)) return false;
    for (const RecordKind *kind : kEntryKinds)
        if (!ValidateRecordKind(*kind, why)) return false;
    // Checks that each family entry has a converter row, but not the reverse: a row with neither a
    // kind nor a family entry passes, and RunRow answers it with kErrParameter.
    if (!ValidateFamilyConverters(why)) return false;
    return true;
}

}  // namespace cfg
