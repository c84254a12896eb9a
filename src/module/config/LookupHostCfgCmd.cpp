// The lookup rows of the matrix, snap-camera and alarm-host families
// (LookupMatrixCfgCmd, LookupSnapCfgCmd, LookupAlarmHostCfgCmd). A command
// that serves both directions appears as its own get and set in one row.
#include "module/config/LookupCfgCmd.h"

namespace cfg {

namespace {

using S = LookupStep;

// A set-only row carries this in its api column, as command 1111 does, so the length the caller
// passed stays in force. A pair row has one api size for both directions.
constexpr uint32_t X = kNoApiSize;
// With this id the conversion is chosen by the command number itself: the row for command 2005
// converts under id 2005.
constexpr uint32_t CMD = kIdIsCommand;
// Rows without a fallback carry this in toFallback beside a null name, so the condition alone does
// not tell that a request leaves the row.
constexpr Cond kAlways = {CondKind::Always, 0, 0, 0, 0};
// Version 2.2 build 2011-05-18: older snap cameras have no CCD record.
constexpr Cond kCcdFallback = {CondKind::VersionBelow, 0x02022D52, 0, 0, 0};

constexpr SingleRow Row(S step, uint32_t get, uint32_t set, uint32_t id, uint32_t devGet, uint32_t devSet,
                        uint32_t api, uint32_t wire, PrefixRule prefix, Cond toFallback = kAlways,
                        const char *fallback = nullptr) {
    // The channel rule is stored twice. The bool is true for On alone, so a Kept or FromV30 row
    // looks like Off to code that reads `prefix` without prefixRule. The `when` condition is fixed
    // to kAlways and exactSize to 0, so a row that needs either cannot be built here.
    return {step, get, set, id, devGet, devSet, api, wire, prefix == PrefixRule::On, kAlways, toFallback, fallback,
            0, prefix};
}
// Both directions on one command (the export's direction decides).
constexpr SingleRow Both(S step, uint32_t command, uint32_t id, uint32_t dev, uint32_t api, uint32_t wire,
                         PrefixRule prefix) {
    // Command 1204 fills both sdkGet and sdkSet, and 0x11125A both devGet and devSet, so the
    // command number cannot tell a get from a set.
    return Row(step, command, command, id, dev, dev, api, wire, prefix);
}

constexpr PrefixRule P0 = PrefixRule::Off, P1 = PrefixRule::On, KEPT = PrefixRule::Kept, V = PrefixRule::FromV30;
constexpr S M = S::LookupMatrixCfgCmd, N = S::LookupSnapCfgCmd, A = S::LookupAlarmHostCfgCmd;

// A get and its set share a row only if id, sizes and channel rule agree. Commands 1110 and 1111
// have the same id 405 and wire size 1052, but the get has api size 3980 with P0 and the set has X
// with KEPT, hence two rows. An id may occur in several rows: 134 and 6103 both convert under
// 0x1016 and differ in their device commands. A side without a command has 0 in its device column
// too.
constexpr SingleRow kRows[] = {
    // Matrix switches.
    Row(M, 1110, 0, 405, 0x1111E0, 0, 3980, 1052, P0),
    Row(M, 0, 1111, 405, 0, 0x1111E1, X, 1052, KEPT),
    Row(M, 1130, 0, 406, 0x1111E2, 0, 2364, 924, P0),
    Row(M, 0, 1131, 406, 0, 0x1111E3, X, 924, KEPT),
    Row(M, 1140, 1141, 411, 0x111205, 0x111206, 1232, 1232, P1),
    Row(M, 0, 1202, 501, 0, 0x111313, X, 40, P1),
    Row(M, 1300, 1301, 550, 0x20010, 0x20011, 36, 36, P1),
    Row(M, 1302, 1303, 551, 0x210015, 0x210016, 4, 4, P0),
    Row(M, 1304, 1305, 552, 0x210017, 0x210018, 36, 36, P1),
    Row(M, 1306, 1307, 553, 0x210019, 0x210020, 44, 44, P0),
    Row(M, 0, 1321, 554, 0, 0x210012, X, 56, P0),
    Row(M, 1322, 0, 555, 0x210013, 0, 176, 56, P1),
    Row(M, 1501, 1502, 507, 0x111900, 0x111901, 36, 36, P0),
    Row(M, 1503, 0, 502, 0x111902, 0, 1308, 1308, P1),
    Row(M, 1511, 1512, 418, 0x111920, 0x111921, 28, 28, P1),
    Row(M, 9013, 0, 9010, 0x111930, 0, 1316, 1316, P0),
    // Snap cameras; V: the channel goes out from version 3.0 build 2008-02-28.
    Row(N, 134, 135, 0x1016, 0x20002, 0x20003, 108, 96, P0),
    Row(N, 6103, 6104, 0x1016, 0x116103, 0x116104, 108, 96, P0),
    Row(N, 1067, 1068, 0x3003, 0x111096, 0x111095, 152, 152, P0),
    Row(N, 1070, 1071, 0x3010, 0x1110A0, 0x1110A1, 8, 8, P1),
    Row(N, 1072, 1073, 0x3011, 0x1110A2, 0x1110A3, 20, 20, P1),
    Row(N, 1074, 1075, 0x3012, 0x1110A4, 0x1110A5, 16, 16, P1),
    Row(N, 1076, 1077, 0x3013, 0x1110A6, 0x1110A7, 64, 64, P1),
    Row(N, 1078, 1079, 0x3014, 0x1110A8, 0x1110A9, 64, 64, P1),
    Row(N, 1080, 1081, 0x3015, 0x1110AB, 0x1110AC, 152, 152, V),
    Row(N, 1082, 1083, 0x3016, 0x1110AD, 0x1110AE, 40, 40, P1),
    Row(N, 1084, 1085, 0x3017, 0x1110AF, 0x1110B1, 204, 204, V),
    Row(N, 1086, 1087, 0x3018, 0x1110B2, 0x1110B3, 76, 76, V),
    Row(N, 1088, 1089, 0x3022, 0x1110BA, 0x1110BB, 164, 164, P0),
    Row(N, 1090, 1091, 0x3030, 0x20006, 0x20007, 1216, 1216, P0),
    Row(N, 1092, 1093, 0x3019, 0x1110B4, 0x1110B5, 172, 132, V),
    Row(N, 1094, 1095, 0x3020, 0x1110B7, 0x1110B8, 32, 32, P0),
    Row(N, 1096, 0, 0x3021, 0x1110B9, 0, 2504, 584, P0),
    Row(N, 3001, 3002, 0x3023, 0x113001, 0x113002, 320, 320, P0, kCcdFallback, "OldDeviceCfg3001"),
    Row(N, 3003, 3004, 0x3026, 0x113501, 0x113502, 4388, 3188, P1),
    Row(N, 3005, 3006, 0x3029, 0x113503, 0x113504, 32, 32, P1),
    Row(N, 3013, 0, 0x3027, 0x113507, 0, 4352, 3152, P1),
    Row(N, 3015, 3016, 0x3028, 0x113505, 0x113506, 36, 36, P0),
    Row(N, 3100, 3101, 0x3024, 0x300000, 0x300001, 144, 96, P0),
    // Alarm hosts (from 1180 to 1195 the lower number of a pair is the set).
    Row(A, 1181, 1180, 0x4000, 0x111220, 0x111221, 188, 188, P1),
    Row(A, 1183, 1182, 0x4003, 0x11122D, 0x11122C, 728, 280, P1),
    Row(A, 1185, 1184, 0x4004, 0x11122F, 0x11122E, 612, 164, P1),
    Row(A, 1187, 1186, 0x4005, 0x1111D1, 0x1111D0, 620, 172, P1),
    Row(A, 1189, 1188, 0x4006, 0x11122A, 0x111229, 88, 88, P1),
    Row(A, 1190, 0, 0x4007, 0x1111D6, 0, 2652, 340, P0),
    Row(A, 1191, 0, 0x4008, 0x1111D5, 0, 104, 104, P0),
    Row(A, 1193, 1192, 0x4002, 0x1111D7, 0x1111D8, 172, 80, P0),
    Row(A, 1195, 1194, 0x4009, 0x111238, 0x111237, 1424, 1424, P1),
    Row(A, 1196, 1197, 0x4020, 0x111242, 0x111243, 72, 72, P1),
    Row(A, 1198, 1199, 0x4021, 0x111245, 0x111246, 476, 476, P0),
    Both(A, 1204, 0x4026, 0x11125A, 20, 20, P0),
    Both(A, 1205, 0x4026, 0x11125B, 20, 20, P0),
    Row(A, 2001, 2002, 0x4023, 0x111250, 0x111251, 664, 120, P1),
    Both(A, 2005, CMD, 0x11125C, 1344, 744, KEPT),
    Both(A, 2006, CMD, 0x11125D, 1344, 744, KEPT),
    Both(A, 2007, CMD, 0x11125E, 1060, 580, KEPT),
    Both(A, 2008, CMD, 0x11125F, 1060, 580, KEPT),
    Both(A, 2009, CMD, 0x111263, 112, 112, P1),
    Both(A, 2010, CMD, 0x111264, 112, 112, P1),
    Both(A, 2011, CMD, 0x111265, 552, 552, P1),
    Both(A, 2012, CMD, 0x111266, 552, 552, P1),
    Both(A, 2015, CMD, 0x111269, 128, 128, P1),
    Both(A, 2016, CMD, 0x11126A, 128, 128, P1),
    Both(A, 2018, CMD, 0x11126C, 104, 104, P1),
    Both(A, 2019, CMD, 0x11126D, 104, 104, P1),
    Both(A, 2020, CMD, 0x11126E, 8, 8, P1),
    Both(A, 2021, CMD, 0x11126F, 660, 660, KEPT),
    Both(A, 2022, CMD, 0x111270, 660, 660, KEPT),
    Both(A, 2023, CMD, 0x111271, 68, 68, P1),
};

// Builds a size that ignores the item count: N0(60) is 0 * n + 60, which gives 60 for one item and
// for fifty.
constexpr Lin N0(uint32_t b) { return {0, b}; }
constexpr Lin kNone = {0, 0};

// The matrix gets with a condition record of their own (through the
// device-configuration export): fixed sizes whatever the item count.
constexpr BatchRow Fixed(uint32_t sdk, uint32_t dev, uint32_t record, uint32_t send) {
    // The record size serves the API, wire and receive columns, while `send` is the size of the
    // condition record. For 9009 that means 8 bytes out and 60 bytes back. The caller's size and
    // the condition size go unchecked, and the item count 0xFFFFFFFF is not accepted, so the last
    // five sizes stay 0.
    return {M,     sdk,     true,    CMD,     dev,   N0(record), N0(record), N0(send), N0(record), kNone,
            false, kNone,   kAlways, nullptr, false, 0,          0,          0,        0,          0};
}

// Fixed puts its rows in the matrix step and marks them as gets, so a batch row of another family
// or a set needs a builder of its own.
constexpr BatchRow kBatch[] = {
    Fixed(9009, 0x11192E, 60, 8),
    Fixed(9010, 0x11192F, 144, 16),
};

}  // namespace

// `count` is written without a null check, so the caller must pass a valid pointer.
const SingleRow *HostSingleRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    // The table has static storage: the pointer stays valid for the whole run and must not be
    // freed.
    return kRows;
}

const BatchRow *HostBatchRows(size_t *count) {
    *count = sizeof(kBatch) / sizeof(kBatch[0]);
    // The same ownership holds for the batch rows. The count comes from the array itself, so a new
    // row needs no other change here.
    return kBatch;
}

}  // namespace cfg
