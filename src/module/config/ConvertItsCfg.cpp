// Traffic (ITS) records: address blocks, the 64-entry address table, text
// tables, the overlap record of the batch commands and the addressed-port
// block.
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// The device size word is checked on a get (6) and written on a set; the
// application size is written on a get and never checked.
template <size_t N>
constexpr RecordKind Its(const char *name, uint32_t dev, uint32_t app, const Field (&fields)[N],
                         uint8_t dirs = BOTH) {
    return KindE(name, dev, app, SizeWord::U32BE, SizeWord::None, kErrDeviceSize, kErrParameter, false, dirs, fields,
                 kNoError);
}

// TrafficAddrBlock and TrafficAddrBlock2: the two forms of a traffic address block.
constexpr Field kAddrBlockFields[] = {Ip4Net(0, 0), U16(24, 144), U32(28, 148), Copy(32, 152, 2), U16(34, 154),
                                      U32(36, 156)};
constexpr RecordKind kAddrBlock = Loose("ConvertTrafficAddrBlock", 64, 184, kAddrBlockFields);

constexpr Field kAddrBlock2Fields[] = {U32(0, 0, 2), U16(8, 8, 7), U16(24, 24, 7), Ip4Rev(40, 40)};
constexpr RecordKind kAddrBlock2 = Loose("ConvertTrafficAddrBlock2", 64, 184, kAddrBlock2Fields);

// TrafficAddrEntry: six addresses, each a reversed IPv4 word and 16 IPv6 bytes.
constexpr Field kAddrEntryFields[] = {Copy(0, 0, 3), U32(4, 4, 2), PairRev(12, 12, 6, 24, 144), U32(156, 876),
                                      Copy(160, 880, 1)};
constexpr RecordKind kAddrEntry = Loose("TrafficAddrEntry", 172, 892, kAddrEntryFields);

constexpr Field k5060Fields[] = {ApiSize<448>(), Copy(4, 4, 192)};
constexpr RecordKind k5060 = Its("ConvertInterComm5060NetToHost", 448, 448, k5060Fields, TO_APP);

constexpr Field k5062Fields[] = {ApiSize<64>(), Copy(4, 4, 1), U32(8, 8, 6)};
constexpr RecordKind k5062 = Its("ConvertInterComm5062", 64, 64, k5062Fields);

constexpr Field k5063Fields[] = {ApiSize<372>(), Sub(kAddrBlock, 4, 4), Sub(kAddrBlock, 68, 188)};
constexpr RecordKind k5063 = Its("ConvertInterComm5063", 132, 372, k5063Fields);

constexpr Field k5065Fields[] = {ApiSize<58212>(),
                                 Copy(4, 4, 32),
                                 U32(36, 36),
                                 Sub(kAddrBlock2, 40, 40),
                                 Sub(kAddrBlock2, 104, 224),
                                 U32(168, 408, 4),
                                 U32(184, 424, 99),
                                 Sub(kAddrEntry, 580, 820, 64, 172, 892),
                                 Copy(11588, 57908, 160),
                                 Copy(11748, 58068, 96),
                                 U32(11844, 58164),
                                 BitsLsb(11848, 58168, 8)};
constexpr RecordKind k5065 = Its("ConvertInterComm5065NetToHost", 11884, 58212, k5065Fields, TO_APP);

constexpr Field k5066Fields[] = {ApiSize<168>(), Copy(4, 4, 1), Copy(8, 8, 48), Copy(56, 56, 48), Copy(104, 104, 1),
                                 Copy(105, 105, 48)};
constexpr RecordKind k5066 = Its("ConvertInterComm5066", 168, 168, k5066Fields);

constexpr Field k5069EntryFields[] = {U32(0, 0, 4), Copy(16, 16, 32), Copy(48, 48, 48)};
constexpr RecordKind k5069Entry = Loose("0x5069 entry", 112, 112, k5069EntryFields);
constexpr Field k5069Fields[] = {ApiSize<3712>(), U32(4, 4),        Copy(8, 8, 1),
                                 U32(12, 12),     Copy(16, 16, 48), Copy(64, 64, 48),
                                 Sub(k5069Entry, 112, 112, 32)};
constexpr RecordKind k5069 = Its("ConvertInterComm5069NetToHost", 3712, 3712, k5069Fields, TO_APP);

constexpr Field kOverlapItemFields[] = {U16(0, 0), Copy(2, 2, 3)};
constexpr RecordKind kOverlapItem = Loose("overlap item", 20, 20, kOverlapItemFields);

constexpr VcaIdRow kRows[] = {
    {0x5060, &k5060}, {0x5062, &k5062}, {0x5063, &k5063}, {0x5065, &k5065}, {0x5066, &k5066}, {0x5069, &k5069},
};

}  // namespace

// Batch records: a wrong size word stops the list without an error code of
// its own (the records before it stay converted).
constexpr Field kOverlapFields[] = {Copy(4, 4, 1),       Sub(kOverlapItem, 8, 8, 50), U32(1008, 1008, 2),
                                    U16(1016, 1016, 5),  U32(1028, 1028),             U32(1032, 1032),
                                    Copy(1036, 1036, 1), Copy(1068, 1068, 396)};
constexpr RecordKind kItsOverlapKind = KindE("ConvertInterComm5067", 1560, 1560, SizeWord::U32BE, SizeWord::U32Host,
                                             kNoError, kNoError, true, BOTH, kOverlapFields);
constexpr BatchListKind kItsOverlapList = {"BatchITSOverlapCfgConvert", &kItsOverlapKind, false, false,
                                          "BatchITSOverlapCfgConvert"};

// IpAddrWithPort: an address pair, a port and two bytes.
constexpr Field kIpAddrWithPortFields[] = {PairRev(0, 0), U16(24, 144), Copy(26, 146, 2)};
constexpr RecordKind kIpAddrWithPortKind = Loose("ConvertIpAddrWithPort", 28, 148, kIpAddrWithPortFields);

const VcaIdRow *ItsRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfg
