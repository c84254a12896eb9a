/*
 * Turns a request's configuration command number into what the exchange with the device needs: the
 * device command, the conversion id, the buffer sizes and the channel-prefix flag.
 * LookupCfgCmdChain finds the step that claims the command among the joined row tables, then
 * passes the chosen row to ApplySingle or ApplyBatch, which write into the caller's CFG_PARAM. A
 * row may instead hand the request to a fallback function, whose result becomes the chain's own.
 * Row order matters where a command has several rows, and ValidateLookupTables checks that order
 * as well as the commands, sizes and fallback names.
 */
#include "module/config/LookupCfgCmd.h"

#include <string.h>

#include <map>
#include <vector>
#include <set>
#include <string>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertFallback.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/DeviceVersions.h"

namespace cfg {

namespace {

using S = LookupStep;

// ---- conditions ------------------------------------------------------------------------------------------


constexpr Cond kAlways = {CondKind::Always, 0, 0, 0, 0};
// Strictly below: with kV30 = 0x0300209C a device at 0x0300209B holds, and one at exactly kV30
// does not. Fallback rows therefore name the first version that understands the new command.
constexpr Cond Below(uint32_t v) { return {CondKind::VersionBelow, v, 0, 0, 0}; }
// Strictly above, so a device at exactly the named version does not hold. For 104/105 with
// Above(kV12), version 0x010214CE still takes the following row with the 196-byte wire record.
constexpr Cond Above(uint32_t v) { return {CondKind::VersionAbove, v, 0, 0, 0}; }
// `byte` is a selector that Holds maps to a request field, not an offset into a buffer. The
// condition holds when at least one bit of the mask is set.
constexpr Cond BitSet(uint8_t byte, uint8_t mask) { return {CondKind::BitSet, 0, 0, byte, mask}; }
// Holds only when all bits of the mask are clear, the exact opposite of BitSet. The fallback rows
// use it to catch devices that do not report an ability.
constexpr Cond BitClear(uint8_t byte, uint8_t mask) { return {CondKind::BitClear, 0, 0, byte, mask}; }

// Device types that have the stream-source record of 1062/1063.
constexpr int16_t kStreamSourceTypes[] = {179, 199, 200, 201, 202, 203, 2301};

// Tests one condition against the device's version, ability bytes or type as the request carries
// them. It changes nothing, so a row's `when` and `toFallback` can be tested in either order.
bool Holds(const Cond &c, const CFG_PARAM &p) {
    const uint32_t v = p.dwDevVersion;
    // Maps a condition's selector to its request field. The rows here use 55, 56 and 57; 57 goes
    // through the default, so a further selector needs a case of its own or it would read
    // dwAbility2.
    auto byte = [&](uint8_t which) -> uint32_t {
        switch (which) {
            case 55: return p.dwDevInfoByte55;
            case 56: return p.dwAbility1;
            default: return p.dwAbility2;
        }
    };
    switch (c.kind) {
        case CondKind::Always: return true;
        case CondKind::VersionBelow: return v < c.a;
        case CondKind::VersionAbove: return v > c.a;
        // The excepted version `b` lies inside the range below `a`. For 1040/1041, `a` is kV30 and
        // `b` is kV22: a device below 3.0 goes to the fallback, but one at exactly 0x020224D1 uses
        // the listed command.
        case CondKind::VersionBelowExcept: return v < c.a && v != c.b;
        // The equality is with `b`, not with `a`. For 204/205 (kV16, kV20) versions below
        // 0x01061A0E hold, and so does 0x0200191B alone; a version between the two, such as
        // 0x01070000, does not.
        case CondKind::VersionBelowOrEqual: return v < c.a || v == c.b;
        // Either reason is enough. For 1161/1162 a 4.0 device still goes to the fallback when bit
        // 0x08 of byte 55 is clear, because the version alone does not prove the ability.
        case CondKind::VersionBelowOrBitClear: return v < c.a || (byte(c.byte) & c.mask) == 0;
        case CondKind::BitSet: return (byte(c.byte) & c.mask) != 0;
        case CondKind::BitClear: return (byte(c.byte) & c.mask) == 0;
        // Uses none of the condition's operands: the list is fixed to kStreamSourceTypes. Another
        // type list would need its own kind or an operand that selects the list.
        case CondKind::DevTypeNotIn:
            for (int16_t t : kStreamSourceTypes)
                if (p.wDevType == t) return false;
            return true;
    }
    // Reached only by a kind without a case above. It counts as not holding, so a `when` with such
    // a kind skips its row and a `toFallback` keeps the normal path.
    return false;
}

// ---- single-record rows ------------------------------------------------------------------------------------

constexpr uint32_t X = kNoApiSize;
// Marks a row whose conversion id is the SDK command number itself. ApplySingle and ApplyBatch
// replace it with the request's dwCommand, so the marker is never stored in the request.
constexpr uint32_t CMD = kIdIsCommand;

// A pair row (or a one-way row with 0 for the missing side).
constexpr SingleRow R(S step, uint32_t get, uint32_t set, uint32_t id, uint32_t devGet, uint32_t devSet, uint32_t api,
                      uint32_t wire, bool prefix) {
    // The first kAlways is `when` and makes the row apply to each device; the second is
    // `toFallback`, which has no effect while the fallback name is null. The final 0 switches the
    // exact-length check off.
    return {step, get, set, id, devGet, devSet, api, wire, prefix, kAlways, kAlways, nullptr, 0};
}
// A pair row with a fallback.
constexpr SingleRow RF(S step, uint32_t get, uint32_t set, uint32_t id, uint32_t devGet, uint32_t devSet,
                       uint32_t api, uint32_t wire, bool prefix, Cond toFallback, const char *fallback) {
    // The device commands and sizes given here serve only the devices for which `toFallback` does
    // not hold. For 1060 with Below(kV31), version 0x030125DD goes to OldDeviceCfg1060 and
    // 0x030125DE gets 0x110152 with a 6792-byte wire record.
    return {step, get, set, id, devGet, devSet, api, wire, prefix, kAlways, toFallback, fallback, 0};
}
// A row that applies only under `when`.
constexpr SingleRow RW(S step, uint32_t get, uint32_t set, uint32_t id, uint32_t devGet, uint32_t devSet,
                       uint32_t api, uint32_t wire, bool prefix, Cond when) {
    // Must stand before an unconditional row of the same step and command, since the chain takes
    // the first row whose condition holds. For 6122, a set bit 0x10 in byte 56 gives 0x116119 with
    // a prefix; otherwise the next row gives 0x111050 without one.
    return {step, get, set, id, devGet, devSet, api, wire, prefix, when, kAlways, nullptr, 0};
}
// A row whose caller length must be exactly `exact`.
constexpr SingleRow RX(S step, uint32_t get, uint32_t set, uint32_t devCmd, uint32_t api, uint32_t wire, bool prefix,
                       uint32_t exact) {
    // These rows serve one direction each, so the single device command goes to whichever side has
    // an SDK command and the other side stays 0. The conversion id is 0, which leaves the
    // request's dwInterComm as the caller set it. An `exact` of 0, as for 6101 and 6102, means no
    // length check.
    return {step, get, set, 0, get ? devCmd : 0, set ? devCmd : 0, api, wire, prefix, kAlways, kAlways, nullptr,
            exact};
}

constexpr SingleRow kSingleRows[] = {
    R(S::LookupBaseCfgCmd1048, 1048, 1049, 0x1069, 0x110150, 0x110151, 8612, 4744, false),
    RF(S::LookupBaseCfgCmd1048, 1060, 1061, 0x1078, 0x110152, 0x110153, 10660, 6792, false, Below(kV31),
       "OldDeviceCfg1060"),
    RF(S::LookupBaseCfgCmd1048, 1062, 1063, 0x107D, 0x110154, 0x110155, 50792, 27696, true,
       Cond{CondKind::DevTypeNotIn, 0, 0, 0, 0}, "OldDeviceCfg1062"),
    R(S::LookupBaseCfgCmd106, 106, 107, 0x1003, 0x20210, 0x20211, 28, 28, true),
    R(S::LookupBaseCfgCmd106, 132, 133, 0x1003, 0x20212, 0x20213, 28, 28, true),
    RF(S::LookupBaseCfgCmd106, 204, 205, 0x101B, 0x20218, 0x20219, 36, 36, true,
       Cond{CondKind::VersionBelowOrEqual, kV16, kV20, 0, 0}, "OldDeviceCfg1040"),
    RF(S::LookupBaseCfgCmd106, 1040, 1041, 0x1067, 0x110040, 0x110041, 116, 116, true,
       Cond{CondKind::VersionBelowExcept, kV30, kV22, 0, 0}, "OldDeviceCfg1040"),
    RW(S::LookupBaseCfgCmd104, 104, 105, 0x1002, 0x20200, 0x20201, 868, 532, true, Above(kV12)),
    R(S::LookupBaseCfgCmd104, 104, 105, 0x1002, 0x20200, 0x20201, 868, 196, true),
    RF(S::LookupBaseCfgCmd104, 200, 201, 0x100F, 0x20232, 0x20233, 892, 556, true, Below(kV14), "OldDeviceCfg1002"),
    RF(S::LookupBaseCfgCmd104, 1002, 1003, 0x104F, 0x110010, 0x110011, 7752, 1968, true, Below(kV30),
       "OldDeviceCfg1002"),
    R(S::LookupBaseCfgCmd226, 226, 227, 0x1025, 0x20114, 0x20115, 128, 128, false),
    R(S::LookupBaseCfgCmd226, 274, 275, 0x102C, 0x2011A, 0x2011B, 196, 196, false),
    RF(S::LookupBaseCfgCmd226, 1010, 1011, 0x1070, 0x110140, 0x110141, 1900, 1900, false, Below(kV30),
       "OldDeviceCfg1010"),
    R(S::LookupBaseCfgCmd124, 124, 125, 0x100C, 0x20800, 0x20801, 5252, 1028, false),
    RF(S::LookupBaseCfgCmd124, 202, 203, 0x1018, 0x20802, 0x20803, 5444, 1220, false, Below(kV14),
       "OldDeviceCfg1006"),
    RF(S::LookupBaseCfgCmd124, 1006, 1007, 0x1051, 0x110030, 0x110031, 25348, 7812, false, Below(kV30),
       "OldDeviceCfg1006"),
    R(S::LookupBaseCfgCmd114, 114, 115, 0x1007, 0x20410, 0x20411, 272, 272, true),
    RF(S::LookupBaseCfgCmd114, 1024, 1025, 0x105A, 0x110050, 0x110051, 1020, 876, true, Below(kV30),
       "OldDeviceCfg1024"),
    R(S::LookupBaseCfgCmd108, 108, 109, 0x1004, 0x20220, 0x20221, 268, 268, true),
    RF(S::LookupBaseCfgCmd108, 1004, 1005, 0x1050, 0x110020, 0x110021, 508, 508, true, Below(kV30),
       "OldDeviceCfg1004"),
    R(S::LookupBaseCfgCmd102, 102, 103, 0x1001, 0x20100, 0x20101, 376, 264, false),
    R(S::LookupBaseCfgCmd102, 244, 245, 0x102A, 0x20108, 0x20109, 68, 44, false),
    RF(S::LookupBaseCfgCmd102, 1000, 1001, 0x104E, 0x110000, 0x110001, 1956, 492, false, Below(kV30),
       "OldDeviceCfg1000"),
    RF(S::LookupBaseCfgCmd102, 1161, 1162, 0x1080, 0x111082, 0x111083, 3848, 852, false,
       Cond{CondKind::VersionBelowOrBitClear, kV30, 0, 55, 0x08}, "OldDeviceCfg1000"),
    R(S::LookupBaseCfgCmd228, 228, 229, 0x1026, 0x20116, 0x20117, 464, 464, false),
    R(S::LookupBaseCfgCmd228, 250, 251, 0x1042, 0x90400, 0x90401, 344, 344, false),
    RF(S::LookupBaseCfgCmd228, 1012, 1013, 0x1054, 0x1100B0, 0x1100B1, 564, 660, false, Below(kV30),
       "OldDeviceCfg1012"),
    R(S::LookupBaseCfgCmd110, 110, 111, 0x1005, 0x20230, 0x20231, 400, 64, true),
    RF(S::LookupBaseCfgCmd110, 1042, 1043, 0x1068, 0x110070, 0x110071, 784, 112, true, Below(kV30),
       "OldDeviceCfg1042"),
    R(S::LookupBaseCfgCmd110, 1710, 1711, 0x5071, 0x1119D5, 0x1119D6, 20, 20, false),
    R(S::LookupBaseCfgCmd110, 0, 9005, 0x5073, 0, 0x111928, X, 40, true),
    R(S::LookupBaseCfgCmd110, 9006, 0, 0x5073, 0x111927, 0, 40, 40, true),
    R(S::LookupBaseCfgCmd112, 112, 113, 0x1006, 0x20310, 0x20311, 152, 116, false),
    RF(S::LookupBaseCfgCmd112, 1036, 1037, 0x1065, 0x110060, 0x110061, 492, 240, false, Below(kV30),
       "OldDeviceCfg1036"),
    R(S::LookupBaseCfgCmd126, 126, 127, 0x100D, 0x20900, 0x20901, 132, 132, false),
    RF(S::LookupBaseCfgCmd126, 1034, 1035, 0x1061, 0x110120, 0x110121, 3204, 644, false, Below(kV30),
       "OldDeviceCfg1034"),
    R(S::LookupBaseCfgCmd140, 140, 141, 0x101A, 0x20610, 0x20611, 92, 92, false),
    RF(S::LookupBaseCfgCmd140, 1032, 1033, 0x1060, 0x11007C, 0x11007D, 356, 356, false, Below(kV30),
       "OldDeviceCfg1032"),
    R(S::LookupBaseCfgCmd120, 120, 121, 0x100A, 0x20600, 0x20601, 24, 24, false),
    RF(S::LookupBaseCfgCmd120, 1044, 1045, 0x1052, 0x110100, 0x110101, 288, 288, false, Below(kV30),
       "OldDeviceCfg1044"),
    R(S::LookupBaseCfgCmd120, 1104, 1105, 0x1052, 0x1110CB, 0x1110CC, 288, 288, true),
    R(S::LookupBaseCfgCmd142, 142, 143, 0x100A, 0x20602, 0x20603, 24, 24, false),
    RF(S::LookupBaseCfgCmd142, 1046, 1047, 0x1052, 0x110102, 0x110103, 288, 288, false, Below(kV30),
       "OldDeviceCfg1046"),
    R(S::LookupBaseCfgCmd122, 122, 123, 0x100B, 0x20700, 0x20701, 36, 36, false),
    RF(S::LookupBaseCfgCmd122, 1028, 1029, 0x105D, 0x110110, 0x110111, 1372, 1372, false, Below(kV30),
       "OldDeviceCfg1028"),
    R(S::LookupBaseCfgCmd116, 116, 117, 0x1008, 0x20420, 0x20421, 152, 152, true),
    RF(S::LookupBaseCfgCmd116, 1026, 1027, 0x105B, 0x1100A0, 0x1100A1, 280, 280, true, Below(kV30),
       "OldDeviceCfg1026"),
    R(S::LookupBaseCfgCmd224, 224, 225, 0x1024, 0x20112, 0x20113, 80, 80, false),
    R(S::LookupBaseCfgCmd118, 118, 119, 0x1009, 0x20500, 0x20501, 24, 24, false),
    R(S::LookupBaseCfgCmd128, 128, 129, 0x100E, 0x90009, 0x9000A, 68, 68, false),
    R(S::LookupBaseCfgCmd100, 100, 101, 0x1000, 0x20000, 0x20001, 132, 132, false),
    RF(S::LookupBaseCfgCmd100, 1100, 1101, 0x107B, 0x1110C2, 0x1110C3, 180, 180, false, Below(kV40),
       "OldDeviceCfg1100"),
    R(S::LookupBaseCfgCmd1058, 1058, 1059, 0x1077, 0x110042, 0x110043, 8, 8, false),
    R(S::LookupBaseCfgCmd1050, 1050, 1051, 0x1071, 0x110160, 0x110161, 2564, 2564, false),
    R(S::LookupBaseCfgCmd1052, 1052, 1053, 0x1072, 0x110170, 0x110171, 1284, 1284, false),
    R(S::LookupBaseCfgCmd222, 222, 223, 0x1023, 0x20110, 0x20111, 692, 680, false),
    R(S::LookupBaseCfgCmd1054, 1054, 1055, 0x1073, 0x111050, 0x111051, 4760, 4760, false),
    RW(S::LookupBaseCfgCmd1054, 6122, 0, 0x1073, 0x116119, 0, 4760, 4760, true, BitSet(56, 0x10)),
    R(S::LookupBaseCfgCmd1054, 6122, 0, 0x1073, 0x111050, 0, 4760, 4760, false),
    RW(S::LookupBaseCfgCmd1054, 0, 6123, 0x1073, 0, 0x11611A, X, 4760, true, BitSet(56, 0x10)),
    R(S::LookupBaseCfgCmd1054, 0, 6123, 0x1073, 0, 0x111051, X, 4760, false),
    R(S::LookupBaseCfgCmd1056, 1056, 1057, 0x1074, 0x111052, 0x111053, 1224, 328, false),
    R(S::LookupBaseCfgCmd230, 230, 231, 0x1028, 0x20120, 0x20121, 1156, 1060, false),
    RF(S::LookupBaseCfgCmd230, 1038, 1039, 0x1066, 0x110090, 0x110091, 5508, 3588, false, Below(kV31),
       "OldDeviceCfg1038"),
    R(S::LookupBaseCfgCmd230, 11070, 11071, 0x1091, 0x20122, 0x20123, 284, 164, false),
    R(S::LookupBaseCfgCmd1020, 1020, 1021, 0x1058, 0x1100E0, 0x1100E1, 148, 196, false),
    R(S::LookupBaseCfgCmd294, 294, 0, 0x1076, 0x30293, 0, 12, 12, true),
    R(S::LookupBaseCfgCmd292, 0, 292, 0x1075, 0, 0x30291, X, 8, false),
    R(S::LookupBaseCfgCmd292, 293, 0, 0x1075, 0x30292, 0, 8, 8, true),
    R(S::LookupBaseCfgCmd130, 130, 131, 0x1015, 0x20234, 0x20235, 212, 212, true),
    R(S::LookupBaseCfgCmd130, 238, 239, 0x1039, 0x20236, 0x20237, 420, 420, true),
    RF(S::LookupBaseCfgCmd130, 1030, 1031, 0x105F, 0x110130, 0x110131, 420, 420, true, Below(kV30),
       "OldDeviceCfg1030"),
    R(S::LookupBaseCfgCmd1112, 1112, 1113, 0x107C, 0x1110D5, 0x1110D6, 244, 244, false),
    RF(S::LookupBaseCfgCmd1112, 1114, 1115, 0, 0x1110D7, 0x1110D8, 320, 320, false, BitClear(56, 0x01),
       "OldDeviceCfg1114"),
    R(S::LookupBaseCfgCmd1134, 1134, 1135, 0x10A3, 0x111121, 0x111122, 48, 48, false),
    R(S::LookupBaseCfgCmd1240, 1240, 1241, 0x1092, 0x111130, 0x111131, 2340, 2340, false),
    R(S::LookupBaseCfgCmd1240, 1242, 1243, 0x1093, 0x111132, 0x111133, 276, 136, true),
    R(S::LookupBaseCfgCmd1240, 1244, 1245, 0x1093, 0x111134, 0x111135, 276, 136, true),
    R(S::LookupBaseCfgCmd1240, 1246, 1247, 0x1093, 0x111136, 0x111137, 276, 136, true),
    R(S::LookupBaseCfgCmd1240, 1248, 1249, 0x1093, 0x111138, 0x111139, 276, 136, true),
    R(S::LookupBaseCfgCmd1240, 1250, 1251, 0x1093, 0x111140, 0x111141, 276, 136, true),
    R(S::LookupBaseCfgCmd1240, 1252, 1253, 0x1094, 0x111142, 0x111143, 92, 92, true),
    R(S::LookupBaseCfgCmd1254, 1254, 1255, 0x1095, 0x111159, 0x111160, 1000, 280, false),
    R(S::LookupBaseCfgCmd1254, 1256, 0, 0x1096, 0x111144, 0, 23080, 7720, true),
    R(S::LookupBaseCfgCmd1254, 1278, 1279, 0x1097, 0x111161, 0x111162, 160, 160, true),
    R(S::LookupBaseCfgCmd1254, 1280, 1281, 0x1098, 0x111150, 0x111151, 1840, 880, true),
    R(S::LookupBaseCfgCmd1254, 1282, 1283, 0x1099, 0x111146, 0x111147, 596, 596, true),
    R(S::LookupBaseCfgCmd1254, 1284, 1285, 0x1052, 0x111152, 0x111153, 288, 288, true),
    R(S::LookupBaseCfgCmd1254, 1286, 1287, 0x109A, 0x111166, 0x111167, 248, 248, true),
    R(S::LookupBaseCfgCmd1254, 3226, 3226, CMD, 0x11301D, 0x11301D, 20, 20, true),
    R(S::LookupBaseCfgCmd1254, 3227, 3227, CMD, 0x11301E, 0x11301E, 20, 20, true),
    R(S::LookupBaseCfgCmd1254, 3228, 3228, CMD, 0x11301F, 0x11301F, 68, 68, true),
    R(S::LookupBaseCfgCmd1254, 3229, 3229, CMD, 0x113020, 0x113020, 68, 68, true),
    R(S::LookupBaseCfgCmd1254, 6109, 6110, 0x10A0, 0x116109, 0x11611E, 68, 68, false),
    R(S::LookupBaseCfgCmd1254, 6111, 6112, 0x10A1, 0x11610B, 0x11610C, 360, 240, false),
    R(S::LookupBaseCfgCmd1254, 6113, 0, 0x10A2, 0x11610E, 0, 80, 80, false),
    R(S::LookupBaseCfgCmd1254, 6114, 6115, 0x10A4, 0x116110, 0x116111, 272, 152, false),
    R(S::LookupBaseCfgCmd1254, 6116, 6117, 0x10A5, 0x116112, 0x116113, 812, 812, true),
    R(S::LookupBaseCfgCmd1254, 6118, 0, CMD, 0x116114, 0, 36, 36, true),
    R(S::LookupBaseCfgCmd1254, 0, 6119, CMD, 0, 0x116115, X, 36, true),
    R(S::LookupBaseCfgCmd1254, 6120, 0, CMD, 0x116116, 0, 148, 148, false),
    R(S::LookupBaseCfgCmd1254, 0, 6121, CMD, 0, 0x116117, X, 148, false),
    R(S::LookupBaseCfgCmd1254, 6124, 0, CMD, 0x11611B, 0, 132, 132, true),
    R(S::LookupBaseCfgCmd1254, 0, 6125, CMD, 0, 0x11611C, X, 132, true),
    R(S::LookupBaseCfgCmd1254, 6126, 0, CMD, 0x11611D, 0, 580, 580, false),
    R(S::LookupBaseCfgCmd1254, 6140, 0, CMD, 0x116140, 0, 36, 36, false),
    R(S::LookupBaseCfgCmd1254, 0, 6141, CMD, 0, 0x116141, X, 36, false),
    R(S::LookupBaseCfgCmd1254, 6301, 0, CMD, 0x106301, 0, 40, 40, true),
    R(S::LookupBaseCfgCmd1254, 0, 6302, CMD, 0, 0x106302, X, 40, true),
    R(S::LookupBaseCfgCmd1254, 155649, 0, CMD, 0x216001, 0, 68, 68, false),
    R(S::LookupBaseCfgCmd1254, 0, 155650, CMD, 0, 0x216002, X, 68, false),
    RX(S::LookupBaseCfgCmd6001, 6001, 0, 0x116001, 40, 36, false, 40),
    RX(S::LookupBaseCfgCmd6001, 0, 6002, 0x116002, X, 36, false, 40),
    RX(S::LookupBaseCfgCmd6005, 6005, 0, 0x116005, 12, 8, false, 12),
    RX(S::LookupBaseCfgCmd6005, 0, 6006, 0x116006, X, 8, false, 12),
    RX(S::LookupBaseCfgCmd6008, 0, 6008, 0x116008, X, 64, true, 68),
    RX(S::LookupBaseCfgCmd6009, 6009, 0, 0x116009, 52, 48, false, 52),
    RX(S::LookupBaseCfgCmd6012, 0, 6012, 0x116012, X, 152, true, 276),
    RX(S::LookupBaseCfgCmd6013, 6013, 0, 0x116013, 1028, 1028, true, 1028),
    RX(S::LookupBaseCfgCmd6013, 0, 6014, 0x116014, X, 1028, false, 1028),
    RX(S::LookupBaseCfgCmd6201, 6201, 0, 0x116201, 68, 68, true, 68),
    RX(S::LookupBaseCfgCmd6100, 6100, 0, 0x116100, 84, 84, false, 84),
    RX(S::LookupBaseCfgCmd6101, 6101, 0, 0x116101, 2564, 2564, true, 0),
    RX(S::LookupBaseCfgCmd6102, 6102, 0, 0x116102, 1284, 1284, true, 0),
    R(S::LookupCfgCmd305, 305, 0, 0x3000, 0x20140, 0, 1048, 1048, false),
    R(S::LookupCfgCmd305, 307, 0, 0x3001, 0x20141, 0, 296, 236, false),
    R(S::LookupCfgCmd305, 0, 306, 0x3001, 0, 0x20142, X, 236, false),
    R(S::LookupCfgCmd305, 309, 0, 0x3002, 0x20143, 0, 8, 8, false),
    R(S::LookupCfgCmd305, 0, 308, 0x3002, 0, 0x20144, X, 8, false),
    R(S::LookupCfgCmd305, 3209, 0, 0x3004, 0x11300B, 0, 15332, 15332, true),
    R(S::LookupCfgCmd305, 0, 3210, 0x3004, 0, 0x11300C, X, 15332, true),
    R(S::LookupCfgCmd305, 3211, 0, 0x3005, 0x11300D, 0, 68, 68, true),
    R(S::LookupCfgCmd305, 0, 3212, 0x3005, 0, 0x11300E, X, 68, true),
    R(S::LookupCfgCmd305, 3218, 0, 0x3006, 0x113015, 0, 36, 36, true),
    R(S::LookupCfgCmd305, 0, 3219, 0x3006, 0, 0x113016, X, 36, true),
    R(S::LookupCfgCmd305, 3221, 0, 0x3007, 0x113018, 0, 44, 44, false),
    R(S::LookupCfgCmd305, 3232, 0, 0x3008, 0x113021, 0, 1048, 1048, true),
    R(S::LookupCfgCmd305, 0, 3233, 0x3008, 0, 0x113022, X, 1048, true),
    R(S::LookupCfgCmd305, 3234, 0, 0x3009, 0x113023, 0, 36, 36, true),
    R(S::LookupCfgCmd305, 0, 3235, 0x3009, 0, 0x113024, X, 36, true),
    R(S::LookupBaseCfgCmd3201, 3201, 3202, 0x3025, 0x113201, 0x113202, 8, 8, true),
    R(S::LookupBaseCfgCmd3203, 3203, 3204, 0x302A, 0x113007, 0x113008, 12, 12, true),
    R(S::LookupBaseCfgCmd6401, 6401, 6402, 0x5072, 0x116051, 0x116052, 80, 80, true),
    // Analysis (VCA) and traffic records. 178/179 (conversion id 0x200F) have no
    // record converter and are not claimed.
    R(S::LookupVcaCfgCmd, 153, 152, 0x2001, 0x100033, 0x100032, 3148, 1740, true),
    R(S::LookupVcaCfgCmd, 161, 160, 0x2006, 0x100048, 0x100047, 156, 132, true),
    R(S::LookupVcaCfgCmd, 163, 162, 0x2007, 0x10004E, 0x10004D, 13892, 7172, true),
    R(S::LookupVcaCfgCmd, 165, 164, 0x2008, 0x10004C, 0x10004B, 148, 148, false),
    R(S::LookupVcaCfgCmd, 167, 166, 0x2009, 0x100054, 0x100055, 360, 200, true),
    R(S::LookupVcaCfgCmd, 169, 168, 0x200A, 0x100056, 0x100057, 108, 68, true),
    R(S::LookupVcaCfgCmd, 173, 172, 0x200C, 0x10005C, 0x10005D, 10084, 5604, true),
    R(S::LookupVcaCfgCmd, 175, 174, 0x200D, 0x10005E, 0x10005F, 3028, 1908, true),
    R(S::LookupVcaCfgCmd, 177, 176, 0x200E, 0x100061, 0x100060, 53772, 31372, true),
    R(S::LookupVcaCfgCmd, 181, 180, 0x2014, 0x10006E, 0x10006F, 96, 96, true),
    R(S::LookupVcaCfgCmd, 183, 182, 0x2010, 0x100081, 0x100080, 260, 260, true),
    R(S::LookupVcaCfgCmd, 185, 184, 0x2011, 0x100083, 0x100082, 128, 80, true),
    R(S::LookupVcaCfgCmd, 187, 186, 0x2013, 0x100086, 0x100087, 492, 252, true),
    R(S::LookupVcaCfgCmd, 195, 194, 0x2018, 0x10009B, 0x10009A, 36, 20, true),
    R(S::LookupVcaCfgCmd, 197, 196, 0x2016, 0x100095, 0x100094, 24, 24, true),
    R(S::LookupVcaCfgCmd, 199, 0, 0x2019, 0x10009C, 0, 44, 44, false),
    R(S::LookupVcaCfgCmd, 400, 401, 0x2020, 0x1000B0, 0x1000B1, 700, 380, true),
    R(S::LookupVcaCfgCmd, 402, 403, 0x2020, 0x1000B2, 0x1000B3, 700, 380, true),
    R(S::LookupVcaCfgCmd, 405, 404, 0x2021, 0x1000B5, 0x1000B4, 3596, 2508, true),
    R(S::LookupVcaCfgCmd, 407, 406, 0x2022, 0x1000B7, 0x1000B6, 2476, 1388, true),
    R(S::LookupVcaCfgCmd, 409, 408, 0x2023, 0x1000BD, 0x1000BC, 1196, 812, true),
    R(S::LookupVcaCfgCmd, 421, 420, 0x2024, 0x1000F1, 0x1000F0, 428, 244, true),
    R(S::LookupVcaCfgCmd, 5001, 5002, 0x2025, 0x115001, 0x115002, 1108, 660, true),
    R(S::LookupVcaCfgCmd, 5005, 5006, 0x2029, 0x115011, 0x115012, 260, 140, true),
    R(S::LookupVcaCfgCmd, 5007, 5008, 0x2028, 0x115013, 0x115014, 836, 836, true),
    RF(S::LookupVcaCfgCmd, 5011, 5012, 0x2030, 0x115032, 0x115031, 5004, 3596, true, BitClear(56, 0x08),
       "OldDeviceCfg5011"),
    R(S::LookupVcaCfgCmd, 5060, 0, 0x5060, 0x115060, 0, 448, 448, true),
    R(S::LookupVcaCfgCmd, 5063, 5064, 0x5062, 0x115063, 0x115064, 64, 64, true),
    R(S::LookupVcaCfgCmd, 5065, 5066, 0x5063, 0x115065, 0x115066, 372, 132, true),
    R(S::LookupVcaCfgCmd, 5069, 0, 0x5065, 0x115069, 0, 58212, 11884, true),
    R(S::LookupVcaCfgCmd, 5070, 5071, 0x5066, 0x11506A, 0x11506B, 168, 168, true),
    R(S::LookupVcaCfgCmd, 5076, 0, 0x5069, 0x115070, 0, 3712, 3712, true),
    // The configuration group of 1145-1176 and 8000-8015 (1147 is a batch row).
    R(S::LookupCfgCmd1145, 1145, 1146, 0x5008, 0x1111FA, 0x1111FB, 456, 216, true),
    R(S::LookupCfgCmd1145, 1170, 1171, 0x400A, 0x111300, 0x111301, 360, 124, false),
    R(S::LookupCfgCmd1145, 1172, 0, 0x400B, 0x111304, 0, 608, 132, false),
    R(S::LookupCfgCmd1145, 1173, 1174, 0x400C, 0x111305, 0x111306, 1836, 492, false),
    R(S::LookupCfgCmd1145, 1175, 0, 0x400D, 0x11130A, 0, 12, 12, false),
    R(S::LookupCfgCmd1145, 0, 1176, 0x400E, 0, 0x11130B, X, 48, false),
    R(S::LookupCfgCmd1145, 8000, 0, 0x5000, 0x111800, 0, 104, 104, false),
    R(S::LookupCfgCmd1145, 0, 8001, 0x5000, 0, 0x111801, X, 104, true),
    R(S::LookupCfgCmd1145, 8002, 0, 0x5001, 0x111802, 0, 748, 692, false),
    R(S::LookupCfgCmd1145, 0, 8003, 0x5001, 0, 0x111803, X, 692, true),
    R(S::LookupCfgCmd1145, 8004, 0, 0x5002, 0x111804, 0, 224, 88, false),
    R(S::LookupCfgCmd1145, 0, 8005, 0x5002, 0, 0x111805, X, 88, true),
    R(S::LookupCfgCmd1145, 8006, 0, 0x5003, 0x111806, 0, 116, 60, false),
    R(S::LookupCfgCmd1145, 0, 8007, 0x5003, 0, 0x111807, X, 60, true),
    R(S::LookupCfgCmd1145, 8008, 0, 0x5004, 0x111808, 0, 148, 68, false),
    R(S::LookupCfgCmd1145, 0, 8009, 0x5004, 0, 0x111809, X, 68, true),
    R(S::LookupCfgCmd1145, 8010, 0, 0x5005, 0x111810, 0, 212, 92, false),
    R(S::LookupCfgCmd1145, 0, 8011, 0x5005, 0, 0x111811, X, 92, true),
    R(S::LookupCfgCmd1145, 8012, 0, 0x5006, 0x111812, 0, 20, 20, false),
    R(S::LookupCfgCmd1145, 0, 8013, 0x5006, 0, 0x111813, X, 20, true),
    R(S::LookupCfgCmd1145, 8014, 0, 0x5007, 0x111814, 0, 340, 100, false),
    R(S::LookupCfgCmd1145, 0, 8015, 0x5007, 0, 0x111815, X, 100, true),
    // Commands 1102-1107.
    R(S::LookupCfgCmd1102, 1102, 0, 4217, 0x1110C4, 0, 48, 48, true),
    R(S::LookupCfgCmd1102, 0, 1103, 4217, 0, 0x1110C5, X, 48, true),
    R(S::LookupCfgCmd1102, 0, 1106, 4218, 0, 0x1110C9, X, 72, true),
    R(S::LookupCfgCmd1102, 1107, 0, 4218, 0x1110C8, 0, 76, 72, true),
    // Video-wall and screen-controller records: a command with an application
    // size serves both directions; one without is a set with the caller's size.
    R(S::LookupVideoWallCfgCmd, 1601, 0, 511, 0x1119A0, 0, 296, 176, true),
    R(S::LookupVideoWallCfgCmd, 0, 1602, 511, 0, 0x1119A1, X, 176, true),
    R(S::LookupVideoWallCfgCmd, 1603, 1603, 503, 0x1119A3, 0x1119A3, 44, 44, true),
    R(S::LookupVideoWallCfgCmd, 1605, 1605, 505, 0x1119A5, 0x1119A5, 158600, 158600, true),
    R(S::LookupVideoWallCfgCmd, 0, 1606, 504, 0, 0x1119A6, X, 9912, true),
    R(S::LookupVideoWallCfgCmd, 0, 1607, 506, 0, 0x1119A7, X, 4, true),
    R(S::LookupVideoWallCfgCmd, 1608, 1608, 508, 0x1119A8, 0x1119A8, 130824, 77064, true),
    R(S::LookupVideoWallCfgCmd, 0, 1609, 509, 0, 0x1119A9, X, 344, true),
    R(S::LookupVideoWallCfgCmd, 0, 1610, 510, 0, 0x1119AA, X, 88, true),
    R(S::LookupVideoWallCfgCmd, 1611, 1611, 510, 0x1119AB, 0x1119AB, 88, 88, true),
    R(S::LookupVideoWallCfgCmd, 1612, 1612, 512, 0x111314, 0x111314, 568, 568, true),
    R(S::LookupVideoWallCfgCmd, 1613, 1613, 512, 0x111315, 0x111315, 568, 568, true),
    R(S::LookupVideoWallCfgCmd, 1614, 1614, 513, 0x1119B4, 0x1119B4, 72, 72, false),
    R(S::LookupVideoWallCfgCmd, 1616, 1616, 1616, 0x1119AD, 0x1119AD, 1608, 1608, true),
    R(S::LookupVideoWallCfgCmd, 1617, 1617, 1617, 0x1119AE, 0x1119AE, 4, 4, true),
    R(S::LookupVideoWallCfgCmd, 1618, 1618, 1618, 0x1119B1, 0x1119B1, 140, 140, false),
};

// ---- batch rows ----------------------------------------------------------------------------------------------

constexpr Lin N(uint32_t a, uint32_t b = 0) { return {a, b}; }
// As a size it comes out as 0 bytes for each item count. As a condition list it also tells
// ApplyBatch not to compare the caller's condition buffer, because that check runs only when `a`
// or `b` is nonzero.
constexpr Lin kNone = {0, 0};

// A batch row without checks.
constexpr BatchRow B(S step, uint32_t sdk, bool get, uint32_t id, uint32_t dev, Lin api, Lin wire, Lin send,
                     Lin recv, Lin status) {
    // The caller check is off and the condition size is kNone, so ApplyBatch computes the sizes
    // without comparing the caller's own. The five closing zeros are the all-items sizes, which
    // are not read while `allItems` is false.
    return {step, sdk, get, id, dev, api, wire, send, recv, status, false, kNone, kAlways, nullptr, false,
            0,    0,   0,   0,  0};
}
// A batch row whose caller size must equal the API size and whose condition list must be `cond`.
constexpr BatchRow BC(S step, uint32_t sdk, bool get, uint32_t dev, Lin api, Lin wire, Lin cond, Lin send, Lin recv,
                      Lin status) {
    // The id is 0, so the request's dwInterComm is kept. For 6017 with two items the caller must
    // bring 608 application bytes and a 144-byte condition list, or the request is refused with
    // error 17.
    return {step, sdk, get, 0, dev, api, wire, send, recv, status, true, cond, kAlways, nullptr, false,
            0,    0,   0,   0,  0};
}
// A u32-list batch get that also accepts all items.
constexpr BatchRow BA(S step, uint32_t sdk, uint32_t dev, Lin api, Lin wire, Lin send, Lin recv, Lin status,
                      uint32_t allApi, uint32_t allWire, uint32_t allSend, uint32_t allRecv, uint32_t allStatus) {
    // The `all` sizes are whole totals, not amounts per item. For 9002 they are 14336 application
    // bytes (256 items of 56) and 14340 wire bytes, with no status buffer. The counted form for
    // three items gives 172 wire bytes, 16 to send, 184 to receive and 12 of statuses, where 184
    // is the 172 and the 12 together.
    return {step,   sdk,     true,    CMD,     dev,     api,      wire,     send, recv, status,
            false,  kNone,   kAlways, nullptr, true,    allApi,   allWire,  allSend, allRecv, allStatus};
}
// Takes the row by value, so it adds the fallback to a copy of what B, BC or BA returned and can
// still be used while the constexpr table is built.
constexpr BatchRow WithFallback(BatchRow row, Cond toFallback, const char *fallback) {
    row.toFallback = toFallback;
    row.fallback = fallback;
    return row;
}

// Sizes are linear in the item count n: N(a, b) is a * n + b bytes. A get receives its records
// followed by the statuses, so 6017 with two items has 520 wire bytes, 8 status bytes and 528 to
// receive. A set puts conditions and records in the send buffer: for 6018 one item takes 72 + 260
// = 332, and two items with the 4 fixed bytes take 668. A command may have only one row here and
// none among the single rows.
constexpr BatchRow kBatchRows[] = {
    B(S::LookupBaseCfgCmd110, 9001, false, CMD, 0x111923, N(56), N(56), N(60, 4), kNone, N(4)),
    BA(S::LookupBaseCfgCmd110, 9002, 0x111924, N(56), N(56, 4), N(4, 4), N(60, 4), N(4), 14336, 14340, 4, 14340, 0),
    BA(S::LookupBaseCfgCmd110, 9003, 0x111926, N(48), N(48, 4), N(4, 4), N(52, 4), N(4), 12288, 12292, 4, 12292, 0),
    B(S::LookupBaseCfgCmd110, 9004, false, CMD, 0x111925, N(48), N(48), N(52, 4), kNone, N(4)),
    B(S::LookupBaseCfgCmd110, 9007, true, CMD, 0x11192C, N(116), N(116), N(4, 4), N(120), N(4)),
    B(S::LookupBaseCfgCmd110, 9008, false, CMD, 0x11192B, N(116), N(116), N(120, 4), kNone, N(4)),
    B(S::LookupBaseCfgCmd110, 9011, true, CMD, 0x11192A, N(80), N(80), N(4, 4), N(84), N(4)),
    B(S::LookupBaseCfgCmd110, 9012, false, CMD, 0x111929, N(80), N(80), N(84, 4), kNone, N(4)),
    B(S::LookupBaseCfgCmd1254, 3224, true, CMD, 0x11301B, N(48), N(44), N(0, 24), N(48), N(4)),
    B(S::LookupBaseCfgCmd1254, 3225, true, CMD, 0x11301C, N(1576), N(1448), N(0, 24), N(1452), N(4)),
    BC(S::LookupBaseCfgCmd6017, 6017, true, 0x116017, N(304), N(260), N(72), N(72, 4), N(264), N(4)),
    BC(S::LookupBaseCfgCmd6017, 6018, false, 0x116018, N(304), N(260), N(72), N(332, 4), kNone, N(4)),
    BC(S::LookupBaseCfgCmd6021, 6021, true, 0x116021, N(20), N(20), N(72), N(72, 4), N(24), N(4)),
    BC(S::LookupBaseCfgCmd6021, 6022, false, 0x116022, N(20), N(20), N(72), N(92, 4), kNone, N(4)),
    BC(S::LookupBaseCfgCmd6019, 6019, true, 0x116019, N(512), N(512), N(72), N(72, 4), N(516), N(4)),
    BC(S::LookupBaseCfgCmd6019, 6020, false, 0x116020, N(512), N(512), N(72), N(584, 4), kNone, N(4)),
    WithFallback(BC(S::LookupBaseCfgCmd3216, 3216, true, 0x113012, N(116), N(116), N(112), N(112, 4), N(120), N(4)),
                 BitClear(57, 0x01), "OldDeviceCfg3216"),
    WithFallback(BC(S::LookupBaseCfgCmd3216, 3217, false, 0x113013, N(116), N(116), N(112), N(228, 4), kNone, N(4)),
                 BitClear(57, 0x01), "OldDeviceCfg3216"),
    BC(S::LookupBaseCfgCmd3017, 3017, true, 0x113509, N(4640), N(3496), N(28), N(28, 4), N(3500), N(4)),
    BC(S::LookupBaseCfgCmd3017, 3018, false, 0x11350A, N(4640), N(3496), N(28), N(3524, 4), kNone, N(4)),
    BC(S::LookupBaseCfgCmd5072, 5072, true, 0x11506C, N(1560), N(1560), N(28), N(28, 4), N(1564), N(4)),
    BC(S::LookupBaseCfgCmd5072, 5073, false, 0x11506D, N(1560), N(1560), N(28), N(1588, 4), kNone, N(4)),
    BC(S::LookupBaseCfgCmd6105, 6105, true, 0x11612D, N(36), N(36), N(44), N(44, 4), N(40), N(4)),
    BC(S::LookupBaseCfgCmd6401, 6405, true, 0x116055, N(0, 40), N(0, 40), N(0, 28), N(0, 28), N(0, 40), kNone),
    // The 1145 group's batch-form get: a 4-byte condition, a 68-byte reply, no statuses.
    B(S::LookupCfgCmd1145, 1147, true, 0x5009, 0x111071, N(0, 68), N(0, 68), N(0, 4), N(0, 68), kNone),
    // Video-wall batches: n conditions of 104 bytes, then n records on a set.
    B(S::LookupVideoWallCfgCmd, 1650, true, 1650, 0x1119C2, N(64), N(64), N(104, 4), N(68), N(4)),
    B(S::LookupVideoWallCfgCmd, 1651, false, 1651, 0x1119C3, N(64), N(64), N(168, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1652, true, 1652, 0x1119C4, N(996), N(276), N(104, 4), N(280), N(4)),
    B(S::LookupVideoWallCfgCmd, 1653, false, 1653, 0x1119C5, N(996), N(276), N(380, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1654, true, 1654, 0x1119C6, N(88), N(88), N(104, 4), N(92), N(4)),
    B(S::LookupVideoWallCfgCmd, 1655, false, 1655, 0x1119C7, N(88), N(88), N(192, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1656, false, 1656, 0x1119D1, N(36), N(36), N(140, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1657, false, 1657, 0x30701, kNone, N(4), N(108, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1658, false, 1658, 0x1119CE, N(592), N(352), N(456, 4), kNone, N(4)),
    B(S::LookupVideoWallCfgCmd, 1659, false, 1659, 0x1119CF, kNone, kNone, N(104, 4), kNone, N(4)),
};

// ---- fallbacks ---------------------------------------------------------------------------------------------

struct FallbackRow {
    // The key that a row's `fallback` text must match exactly. It need not equal the function's
    // name: "OldDeviceCfg5011" leads to LookupVcaRuleCfgV2Fallback.
    const char *name;
    // Called with the whole request; RunFallback returns its result unchanged, so that result is
    // also what LookupCfgCmdChain returns.
    FallbackFn fn;
};

// The old-device fallbacks the rows name.
constexpr FallbackRow kFallbacks[] = {
    {"OldDeviceCfg1000", OldDeviceCfg1000}, {"OldDeviceCfg1002", OldDeviceCfg1002},
    {"OldDeviceCfg1004", OldDeviceCfg1004}, {"OldDeviceCfg1006", OldDeviceCfg1006},
    {"OldDeviceCfg1010", OldDeviceCfg1010}, {"OldDeviceCfg1012", OldDeviceCfg1012},
    {"OldDeviceCfg1024", OldDeviceCfg1024}, {"OldDeviceCfg1026", OldDeviceCfg1026},
    {"OldDeviceCfg1028", OldDeviceCfg1028}, {"OldDeviceCfg1030", OldDeviceCfg1030},
    {"OldDeviceCfg1032", OldDeviceCfg1032}, {"OldDeviceCfg1034", OldDeviceCfg1034},
    {"OldDeviceCfg1036", OldDeviceCfg1036}, {"OldDeviceCfg1038", OldDeviceCfg1038},
    {"OldDeviceCfg1040", OldDeviceCfg1040}, {"OldDeviceCfg1042", OldDeviceCfg1042},
    {"OldDeviceCfg1044", OldDeviceCfg1044}, {"OldDeviceCfg1046", OldDeviceCfg1046},
    {"OldDeviceCfg1060", OldDeviceCfg1060}, {"OldDeviceCfg1062", OldDeviceCfg1062},
    {"OldDeviceCfg1100", OldDeviceCfg1100}, {"OldDeviceCfg1114", OldDeviceCfg1114},
    {"OldDeviceCfg3216", OldDeviceCfg3216},
    {"OldDeviceCfg5011", LookupVcaRuleCfgV2Fallback},
    {"OldDeviceCfg3001", ConvertCcdFallback},
};

// Indexed by the numeric value of LookupStep, so the order must follow the enum exactly. A step
// added in the middle of the enum needs its name at the same position here.
const char *const kStepNames[] = {
    "LookupBaseCfgCmd1048", "LookupBaseCfgCmd130",  "LookupBaseCfgCmd1020", "LookupBaseCfgCmd292",
    "LookupBaseCfgCmd294",  "LookupBaseCfgCmd122",  "LookupBaseCfgCmd140",  "LookupBaseCfgCmd120",
    "LookupBaseCfgCmd142",  "LookupBaseCfgCmd124",  "LookupBaseCfgCmd116",  "LookupBaseCfgCmd114",
    "LookupBaseCfgCmd126",  "LookupBaseCfgCmd106",  "LookupBaseCfgCmd108",  "LookupBaseCfgCmd104",
    "LookupBaseCfgCmd226",  "LookupBaseCfgCmd110",  "LookupBaseCfgCmd112",  "LookupBaseCfgCmd230",
    "LookupBaseCfgCmd1058", "LookupBaseCfgCmd100",  "LookupBaseCfgCmd128",  "LookupBaseCfgCmd1056",
    "LookupBaseCfgCmd1054", "LookupBaseCfgCmd1052", "LookupBaseCfgCmd1050", "LookupBaseCfgCmd118",
    "LookupBaseCfgCmd224",  "LookupBaseCfgCmd102",  "LookupBaseCfgCmd228",  "LookupBaseCfgCmd222",
    "LookupCfgCmd1145",     "LookupCfgCmd305",      "LookupBaseCfgCmd3203", "LookupBaseCfgCmd3201",
    "LookupMatrixCfgCmd",   "LookupVcaCfgCmd",      "LookupSnapCfgCmd",     "LookupAlarmHostCfgCmd",
    "LookupCfgCmd1102",     "LookupBaseCfgCmd1112", "LookupBaseCfgCmd1134", "LookupBaseCfgCmd1240",
    "LookupBaseCfgCmd1254", "LookupBaseCfgCmd6001", "LookupBaseCfgCmd6005", "LookupBaseCfgCmd6008",
    "LookupBaseCfgCmd6009", "LookupBaseCfgCmd6012", "LookupBaseCfgCmd6013", "LookupBaseCfgCmd6201",
    "LookupBaseCfgCmd6100", "LookupBaseCfgCmd6102", "LookupBaseCfgCmd6101", "LookupBaseCfgCmd6017",
    "LookupBaseCfgCmd6021", "LookupBaseCfgCmd6019", "LookupBaseCfgCmd3216", "LookupVideoWallCfgCmd",
    "LookupBaseCfgCmd3017", "LookupBaseCfgCmd5072", "LookupBaseCfgCmd6105", "LookupBaseCfgCmd6401",
};
// Stops the build when a name is missing or one too many, which also keeps the index in
// LookupStepName inside the array. It compares counts only; the order has to be kept by hand.
static_assert(sizeof(kStepNames) / sizeof(kStepNames[0]) == (size_t)LookupStep::Count, "one name per step");

// The rows of this file followed by those of the later families' files.
template <typename RowT, size_t N>
std::vector<RowT> Joined(const RowT (&own)[N], const RowT *(*more)(size_t *)) {
    // Own rows come first and the others are appended in their given order. That order is kept
    // because, among rows of one step and command, the first matching one wins.
    std::vector<RowT> out(own, own + N);
    size_t n = 0;
    // The call must set `n` before the range is built from it, so it stands in a statement of its
    // own. The rows are copied, and the returned array is not needed after this function ends.
    const RowT *extra = more(&n);
    out.insert(out.end(), extra, extra + n);
    return out;
}
// The joined table is built on the first call and then stays constant. Row addresses therefore
// remain valid for the life of the program, which SingleRows and the pointers kept in
// ValidateLookupTables rely on.
const std::vector<SingleRow> &AllSingleRows() {
    // A function-local static is initialised exactly once even when several threads make the first
    // call together, so no separate set-up call or lock is needed.
    static const std::vector<SingleRow> rows = Joined(kSingleRows, HostSingleRows);
    return rows;
}
// Built on first use like the single rows, so looking up a batch command does not depend on the
// initialisation order of statics in other source files.
const std::vector<BatchRow> &AllBatchRows() {
    static const std::vector<BatchRow> rows = Joined(kBatchRows, HostBatchRows);
    return rows;
}

// Command 0 is refused first because 0 also fills the missing side of a one-way row. Without that
// test, a request with command 0 would match rows such as 0/9005.
bool Claims(const SingleRow &row, uint32_t command) {
    return command != 0 && (row.sdkGet == command || row.sdkSet == command);
}

// Widening before the multiplication keeps the result exact: the largest 32-bit factors plus a
// 32-bit constant still fit into 64 bits. For example, {332, 4} with n = 3 gives 1000. The caller
// must make sure the value fits where it stores it.
uint64_t Eval(Lin l, uint64_t n) { return (uint64_t)l.a * n + l.b; }

// Hands the request to a fallback: -1 with 17 while the fallback is not built.
int32_t RunFallback(const char *name, CFG_PARAM *p) {
    // The lookup goes by name at run time, so a misspelt name in a row still compiles.
    // ValidateLookupTables is the place that reports it for the single rows.
    FallbackFn fn = FindFallback(name);
    if (!fn) {
        SetConfigLastError(17);
        return -1;
    }
    return fn(p);
}

// Fills the request from a row that the chain has already matched by command and condition. The
// item count, the fallback and the exact length are dealt with before the normal fields are
// written, so a refusal made here leaves the request's own fields as they were.
int32_t ApplySingle(const SingleRow &row, CFG_PARAM *p) {
    // Batch exports carry an item count and need a batch row.
    if (p->dwItemCount != 0) {
        SetConfigLastError(17);
        return -1;
    }
    // Decided by the command number, not by dwDirection. Where get and set share a number, as in
    // 1603/1603, this is true for both directions; the shared rows in this table also carry the
    // same device command twice, so the choice makes no difference.
    const bool isGetCommand = p->dwCommand == row.sdkGet;
    // Resolves the marker before either path needs the id. For 3226 the row holds kIdIsCommand and
    // the stored conversion id becomes 3226.
    const uint32_t id = row.interComm == kIdIsCommand ? p->dwCommand : row.interComm;
    // Comes before the device command, wire size and prefix are set, because those values describe
    // the newer form of the record. The fallback receives the request with just the conversion id
    // and, on a get, the application size filled in.
    if (row.fallback && Holds(row.toFallback, *p)) {
        if (row.interComm) p->dwInterComm = id;
        // Direction 1 is a get, where the row's application size is the size of the result to
        // build. On a set the caller's own size is left in place for the fallback to see.
        if (p->dwDirection == 1 && row.apiSize != kNoApiSize) p->struSdkBuf.dwBufSize = row.apiSize;
        return RunFallback(row.fallback, p);
    }
    if (row.exactSize) {
        // The caller's record is in a different buffer for each direction: the output buffer on a
        // get, the SDK buffer on a set. For 6001 and 6002 this must be exactly 40 bytes, although
        // the record on the wire has 36.
        const uint32_t given = p->dwDirection == 1 ? p->struOutBuf.dwBufSize : p->struSdkBuf.dwBufSize;
        if (given != row.exactSize) {
            SetConfigLastError(17);
            return -1;
        }
    }
    // An id of 0 means the row does not choose a converter, so a value already in dwInterComm
    // survives. Storing the 0 would lose it.
    if (row.interComm) p->dwInterComm = id;
    p->dwCommToDVR = isGetCommand ? row.devGet : row.devSet;
    // The temporary buffer is sized for the record as the device holds it, while the SDK buffer
    // below is sized for the application's form. The two often differ: 1002 uses 1968 and 7752
    // bytes.
    p->struTempBuf.dwBufSize = row.wireSize;
    // Rows marked kNoApiSize are set-only and keep the length the caller passed. In the other rows
    // the table's size replaces it, on a set as well as on a get.
    if (row.apiSize != kNoApiSize) p->struSdkBuf.dwBufSize = row.apiSize;
    // Kept leaves the flag as the request brought it, and FromV30 sets it for devices at or above
    // kV30, with kV30 itself included. Any other rule follows the row's own `prefix` column, which
    // is what the rows built by R, RF, RW and RX state.
    switch (row.prefixRule) {
        case PrefixRule::Kept: break;
        case PrefixRule::FromV30: p->bSendChannel = p->dwDevVersion >= kV30 ? 1 : 0; break;
        default: p->bSendChannel = row.prefix ? 1 : 0; break;
    }
    return 0;
}

// Works out the buffer sizes for dwItemCount records. The sizes are first gathered in local
// variables and written to the request only after the checks have passed, so a refusal made here
// does not leave it half filled.
int32_t ApplyBatch(const BatchRow &row, CFG_PARAM *p) {
    const uint32_t n = p->dwItemCount;
    if (n == 0) {  // a single-record export
        SetConfigLastError(17);
        return -1;
    }
    // Runs ahead of the item-count and size rules below, which belong to the newer command. The
    // row's id is stored only if it has one; 3216 and 3217 have none, so their fallback sees the
    // caller's dwInterComm.
    if (row.fallback && Holds(row.toFallback, *p)) {
        if (row.interComm) p->dwInterComm = row.interComm == kIdIsCommand ? p->dwCommand : row.interComm;
        return RunFallback(row.fallback, p);
    }
    uint32_t api, wire, send, recv, status;
    // The all-items value is a marker, not a number of records, so it has to be recognised before
    // the limit check and must never reach Eval as a factor.
    if (n == kCfgAllItems) {
        // Only a get can ask for all items, and only through a row that lists totals for it. A set
        // has to say how many records it brings.
        if (!row.allItems || !row.get) {
            SetConfigLastError(17);
            return -1;
        }
        api = row.allApi;
        wire = row.allWire;
        send = row.allSend;
        recv = row.allRecv;
        status = row.allStatus;
    } else {
        // Bounds n before the products below are cut to 32 bits. Anyone raising kCfgMaxItems must
        // keep the largest per-item size times n under 2^32: at the 4640 bytes of 3017, the
        // largest in this table, that is about 925,000 items.
        if (n > kCfgMaxItems) {
            SetConfigLastError(17);
            return -1;
        }
        api = (uint32_t)Eval(row.api, n);
        wire = (uint32_t)Eval(row.wire, n);
        send = (uint32_t)Eval(row.send, n);
        recv = (uint32_t)Eval(row.recv, n);
        status = (uint32_t)Eval(row.status, n);
        // The same choice of caller buffer as in ApplySingle, except that the row's `get` flag
        // decides here and not the request's direction.
        const uint32_t given = row.get ? p->struOutBuf.dwBufSize : p->struSdkBuf.dwBufSize;
        // At this point struSendProBuf still has the size of the caller's condition list, so it
        // must be compared before the assignment below replaces it with the full send size. For
        // 6017 and two items the caller's 144 is checked first and 148 is stored later.
        if ((row.checkCaller && given != api) ||
            ((row.cond.a || row.cond.b) && p->struSendProBuf.dwBufSize != (uint32_t)Eval(row.cond, n))) {
            SetConfigLastError(17);
            return -1;
        }
    }
    if (row.interComm) p->dwInterComm = row.interComm == kIdIsCommand ? p->dwCommand : row.interComm;
    p->dwCommToDVR = row.dev;
    // From here on nothing can fail, so the sizes are stored together. On a get the receive size
    // covers the wire records plus any statuses, while the temporary and status sizes describe the
    // two parts separately.
    p->struSdkBuf.dwBufSize = api;
    p->struTempBuf.dwBufSize = wire;
    p->struSendProBuf.dwBufSize = send;
    p->struRecvProBuf.dwBufSize = recv;
    p->struStatusBuf.dwBufSize = status;
    // Batch rows have no prefix column. The flag is cleared explicitly so that a value left in the
    // request by the caller cannot add a channel in front of the send data.
    p->bSendChannel = 0;
    return 0;
}

}  // namespace

// Accepts values outside the enum's range, including Count itself, and answers "?" for them. The
// result points to static text and must not be freed.
const char *LookupStepName(LookupStep step) {
    const size_t i = (size_t)step;
    return i < (size_t)LookupStep::Count ? kStepNames[i] : "?";
}

// Gives the joined table, not just the rows written here. `count` must not be null; the returned
// pointer stays valid because the vector behind it is constant and static.
const SingleRow *SingleRows(size_t *count) {
    *count = AllSingleRows().size();
    return AllSingleRows().data();
}

// Counterpart for the batch rows, with the same lifetime and the same need for a non-null `count`.
const BatchRow *BatchRows(size_t *count) {
    *count = AllBatchRows().size();
    return AllBatchRows().data();
}

// Compares names exactly and returns null both for a null name and for one that is not listed, so
// the caller needs a single test before calling the result.
FallbackFn FindFallback(const char *name) {
    if (!name) return nullptr;
    for (const FallbackRow &row : kFallbacks)
        if (strcmp(row.name, name) == 0) return row.fn;
    return nullptr;
}

// Works in two stages: first it finds the lowest step that has a row for the command, then it
// takes the first usable row of that step. Returns 0 when the request is filled in, -1 when the
// row refuses it, -2 when no row applies, or the result of a fallback.
int32_t LookupCfgCmdChain(CFG_PARAM *p) {
    // A null request gets the same answer as a command that nobody claims, so -2 does not prove
    // that the command itself is unknown.
    if (!p) return -2;
    const uint32_t command = p->dwCommand;
    // The claiming step: the first in chain order that has a row for the command.
    size_t step = (size_t)LookupStep::Count;
    // Starting from Count, which is larger than each real step, a simple minimum finds the
    // claimant. Conditions are ignored here: a step claims the command even if its first row does
    // not suit this device.
    for (const SingleRow &row : AllSingleRows())
        if (Claims(row, command) && (size_t)row.step < step) step = (size_t)row.step;
    // Batch rows compete with the single rows on equal terms, so the minimum carries on from the
    // value found above. If it were reset, a later batch step could displace an earlier single
    // one.
    for (const BatchRow &row : AllBatchRows())
        if (row.sdk == command && (size_t)row.step < step) step = (size_t)row.step;
    if (step == (size_t)LookupStep::Count) return -2;
    // Here the row's condition counts, and the first match ends the search. For 104 on a device
    // above kV12 the 532-byte row is taken; on an older one that row is skipped and the 196-byte
    // row applies.
    for (const SingleRow &row : AllSingleRows())
        if ((size_t)row.step == step && Claims(row, command) && Holds(row.when, *p)) return ApplySingle(row, p);
    // Batch rows have no `when` condition, so command and step are enough to select one. The item
    // count is judged afterwards in ApplyBatch.
    for (const BatchRow &row : AllBatchRows())
        if ((size_t)row.step == step && row.sdk == command) return ApplyBatch(row, p);
    // Reached when the step has rows for the command but none of their conditions holds. The
    // validation's rule that the last variant is unconditional keeps a command from ending here.
    return -2;
}

// Checks the rules that the lookup relies on but does not test per request. It stops at the first
// broken one and describes it in `why`, which may be null; on success `why` is left untouched. The
// single rows must be read first, because the batch checks look into what that loop collected.
bool ValidateLookupTables(std::string *why) {
    auto fail = [&](const std::string &text) {
        if (why) *why = text;
        return false;
    };
    // command -> claiming step; and the rows of each (step, command), in order.
    std::map<uint32_t, size_t> claimant;
    // Keyed by step and command, with the rows in table order, because the final check depends on
    // which variant comes last. The stored pointers stay good since the joined table does not
    // change.
    std::map<std::pair<size_t, uint32_t>, std::vector<const SingleRow *>> variants;
    // A command may come back within one step, as variants do, but not in a second one: the lookup
    // would then use only the lower step and the other's rows would be dead.
    auto claim = [&](uint32_t command, size_t step) {
        auto it = claimant.find(command);
        if (it != claimant.end() && it->second != step) return false;
        claimant[command] = step;
        return true;
    };
    for (const SingleRow &row : AllSingleRows()) {
        // Labels a message with both commands, for example "1060/1061", or "0/9005" for a set-only
        // row.
        const std::string name = std::to_string(row.sdkGet) + "/" + std::to_string(row.sdkSet);
        if ((size_t)row.step >= (size_t)LookupStep::Count) return fail(name + ": no step");
        if (!row.sdkGet && !row.sdkSet) return fail("a row without commands");
        if (row.wireSize == 0) return fail(name + ": wire size 0");
        // A get needs a definite application size because the converted record is built in a
        // buffer of that size. Only a set may use kNoApiSize, where the caller's own length stands
        // in.
        if (row.sdkGet && (!row.devGet || row.apiSize == kNoApiSize)) return fail(name + ": get without sizes");
        if (row.sdkSet && !row.devSet) return fail(name + ": set without device command");
        if (row.fallback && !strstr(row.fallback, "OldDeviceCfg")) return fail(name + ": fallback name");
        if (row.fallback) {
            bool known = false;
            // Looks for the exact name in the table that RunFallback searches, so a typing error
            // is reported here and not first met as error 17 on an older device.
            for (const FallbackRow &f : kFallbacks) known = known || strcmp(f.name, row.fallback) == 0;
            if (!known) return fail(name + ": unknown fallback " + row.fallback);
        }
        // Both directions are registered separately, since each can have its own variants. The 0
        // of a one-way row is skipped; otherwise all such rows would appear to share command 0.
        for (uint32_t c : {row.sdkGet, row.sdkSet}) {
            if (!c) continue;
            if (!claim(c, (size_t)row.step)) return fail("SDK command " + std::to_string(c) + " claimed twice");
            auto &list = variants[{(size_t)row.step, c}];
            // A row whose get and set numbers are equal, such as 1603/1603, comes by twice with
            // the same key. Adding it again would look like two unconditional variants and fail
            // the last check.
            if (list.empty() || list.back() != &row) list.push_back(&row);
        }
    }
    for (const BatchRow &row : AllBatchRows()) {
        if (!claim(row.sdk, (size_t)row.step)) return fail("SDK command " + std::to_string(row.sdk) + " claimed twice");
        // A command found in both tables would always be answered by its single row, because the
        // chain tries those first, and the batch row could never be reached.
        if (variants.count({(size_t)row.step, row.sdk})) return fail(std::to_string(row.sdk) + ": single and batch");
        // A set may carry the conditions alone.
        if (row.get && row.wire.a == 0 && row.wire.b == 0) return fail(std::to_string(row.sdk) + ": wire size 0");
        // A get must bring something back. A set may have kNone here, as in 9001, because its
        // statuses are described by the status size alone.
        if (row.get && row.recv.a == 0 && row.recv.b == 0) return fail(std::to_string(row.sdk) + ": no receive size");
        // The receive buffer holds the records and then the statuses.
        if (row.get && (row.recv.a < row.wire.a || (row.recv.a == row.wire.a && row.recv.b < row.wire.b)))
            return fail(std::to_string(row.sdk) + ": receive smaller than the records");
        // The claim test above lets a command repeat within one step, so duplicates have to be
        // counted separately. The row also meets itself in this loop, which is why the right count
        // is 1 and not 0.
        int same = 0;
        for (const BatchRow &other : AllBatchRows()) same += other.sdk == row.sdk ? 1 : 0;
        if (same != 1) return fail(std::to_string(row.sdk) + ": two batch rows");
    }
    // Looks at the variants of each step and command together, which is possible only now that the
    // single rows have all been collected.
    for (const auto &entry : variants) {
        const std::vector<const SingleRow *> &rows = entry.second;
        for (size_t i = 0; i < rows.size(); ++i) {
            const bool last = i + 1 == rows.size();
            // One comparison covers two rules: the last variant must be unconditional so that some
            // row applies to each device, and no earlier one may be, as it would hide those after
            // it. The 6122 pair passes with BitSet first and the plain row second; swapped, it
            // would fail.
            if (last != (rows[i]->when.kind == CondKind::Always))
                return fail("SDK command " + std::to_string(entry.first.second) +
                            ": variants must end with exactly one unconditional row");
        }
    }
    return true;
}

}  // namespace cfg
