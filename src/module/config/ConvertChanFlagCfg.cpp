// Channel-flag records (SDK 110/111 and 1042/1043) and address records
// (112/113 and 1036/1037). The earliest devices keep the first flag group of
// the old channel-flag record as four plain words instead of a bit string.
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

// From 1.4 build 2005-05-30 the first flag group is a bit string.
constexpr uint32_t kFlagBitsVersion = 0x0104155E;

constexpr Field kCmd110Fields[] = {
    U32(4, 4), Copy(8, 8, 4), U16(12, 12, 2),
    BitsLsb(16, 16, 128),   // flag group 1
    Copy(32, 144, 16),      // flag group 2, raw words
    Copy(48, 272, 16),      // flag group 3, raw words
};
constexpr Field kCmd110OldFields[] = {
    U32(4, 4), Copy(8, 8, 4), U16(12, 12, 2),
    Copy(16, 16, 16),       // flag group 1 as four plain words
    Copy(32, 144, 16),
    Copy(48, 272, 16),
};

constexpr Field kCmd1042Fields[] = {
    U32(4, 4), Copy(8, 8, 4), U16(12, 12, 2),
    BitsLsb(16, 16, 256), BitsLsb(48, 272, 256), BitsLsb(80, 528, 256),
};

constexpr Field kCmd112Fields[] = {
    U32(4, 4),  Copy(8, 8, 4), U32(12, 12),
    Ip4Rev(16, 16, 3, 4, 16),   // IPv4 texts 1-3
    Copy(28, 64, 32),           // text 1
    Copy(60, 96, 16),           // block, raw words
    Copy(76, 112, 4),           // bytes 5-8
    U32(80, 116),               // value 3
    Copy(84, 120, 32),          // text 2
};

constexpr Field kAddrEntryFields[] = {U32(0, 0), Copy(4, 4, 4), U32(8, 8)};
constexpr RecordKind kAddrEntry = Plain("address record entry", 12, 12, kAddrEntryFields);

constexpr Field kCmd1036Fields[] = {
    Sub(kAddrEntry, 4, 4, 8),
    PairRev(100, 100), PairRev(124, 244),
    Ip4Rev(148, 388),
    Copy(152, 404, 32), Copy(184, 436, 16), Copy(200, 452, 4), U32(204, 456), Copy(208, 460, 32),
};

}  // namespace

constexpr RecordKind kBaseCfgCmd110Kind = Sized("ConvertBaseCfgCmd110", 64, 400, kCmd110Fields);
constexpr RecordKind kBaseCfgCmd110OldKind = Sized("ConvertBaseCfgCmd110, plain words", 64, 400, kCmd110OldFields);
constexpr RecordKind kBaseCfgCmd1042Kind = Sized("ConvertBaseCfgCmd1042", 112, 784, kCmd1042Fields);
constexpr RecordKind kBaseCfgCmd112Kind = Sized("ConvertBaseCfgCmd112", 116, 152, kCmd112Fields);
constexpr RecordKind kBaseCfgCmd1036Kind = Sized("ConvertBaseCfgCmd1036", 240, 492, kCmd1036Fields);

int32_t ConvertBaseCfgCmd110(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                             const ConvertContext &context) {
    const RecordKind &kind = context.devVersion < kFlagBitsVersion ? kBaseCfgCmd110OldKind : kBaseCfgCmd110Kind;
    return ConvertRecord(kind, wire, wireLen, api, apiLen, direction, context);
}

}  // namespace cfg
