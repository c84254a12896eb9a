// The configuration group of SDK commands 1145-1176 and 8000-8015: records
// with the short device header (u16 length, flag byte), two with the usual
// size word and one whose header is not read.
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// Short device header; the application size word is checked on a set with
// `appError` and written on a get; both targets are cleared.
template <size_t N>
constexpr RecordKind Short(const char *name, uint32_t dev, uint32_t app, int32_t appError, const Field (&fields)[N],
                           uint8_t dirs = BOTH) {
    // Every record built here reports a wrong device length as kErrDeviceSize; only the
    // application-side error varies, so it is a parameter. Because the targets are cleared, a
    // field list may leave gaps, and those bytes come out as zero.
    return KindE(name, dev, app, SizeWord::U16Flag, SizeWord::U32Host, kErrDeviceSize, appError, true, dirs, fields,
                 kNoError);
}

// A PairNet takes 24 device bytes and 144 application bytes, so later offsets drift apart by 120
// per pair: 28 becomes 148, and after the second pair 104 becomes 344. The device keeps two spare
// bytes between the last two numbers and the application does not, so 108 goes to 346.
constexpr Field k400AFields[] = {PairNet(4, 4),    U16(28, 148),      Copy(32, 152, 32), Copy(64, 184, 16),
                                 PairNet(80, 200), U16(104, 344),     U16(108, 346)};
constexpr RecordKind k400A = Short("ConvertInterComm400A", 124, 360, kErrParameter, k400AFields);

// Get only; its application record begins with data, every byte written.
constexpr Field k400BFields[] = {Copy(4, 0, 2),     Copy(6, 2, 6),     U32(12, 8),       U32(16, 12),
                                 PairNet(20, 16),   PairNet(44, 160),  PairNet(68, 304), PairNet(92, 448),
                                 Copy(116, 592, 16)};
// Neither side has a size word to check, so the device's first four bytes are skipped: its data
// starts at 4 and lands at application byte 0.
constexpr RecordKind k400B = KindE("ConvertInterComm400BNetToHost", 132, 608, SizeWord::None, SizeWord::None,
                                   kErrDeviceSize, kErrParameter, true, TO_APP, k400BFields, kNoError);

// Two words of 32 flags each: flag i is bit i of the big-endian word.
constexpr Field k400CEntryFields[] = {Copy(0, 0, 32), BitsBE32(32, 32, 32), BitsBE32(36, 64, 32)};
constexpr RecordKind k400CEntry = Loose("0x400C entry", 56, 224, k400CEntryFields);
// Eight entries run from 12 to 12 + 8 * 56 = 460 on the device and to 12 + 8 * 224 = 1804 in the
// application, where the closing Copy starts. A new entry size must move that Copy and both record
// sizes.
constexpr Field k400CFields[] = {Copy(4, 4, 8), Sub(k400CEntry, 12, 12, 8), Copy(460, 1804, 32)};
constexpr RecordKind k400C = Short("ConvertInterComm400C", 492, 1836, kErrParameter, k400CFields);

constexpr Field k400DFields[] = {Copy(4, 4, 8)};
constexpr RecordKind k400D = Short("ConvertInterComm400DNetToHost", 12, 12, kErrParameter, k400DFields, TO_APP);

constexpr Field k400EFields[] = {Copy(4, 4, 44)};
// A wrong application size gives kErrDeviceSize here, as in 0x5001 and 0x5003; the other records
// built by Short give kErrParameter.
constexpr RecordKind k400E = Short("ConvertInterComm400EHostToNet", 48, 48, kErrDeviceSize, k400EFields, TO_DEV);

constexpr Field k5000Fields[] = {U32(4, 4), Copy(8, 8, 96)};
constexpr RecordKind k5000 = Short("ConvertInterComm5000", 104, 104, kErrParameter, k5000Fields);

// The 64 flags fill 8 device bytes but one application byte each, so every later field sits 56
// bytes further on: 16 becomes 72, and 692 becomes 748.
constexpr Field k5001Fields[] = {Copy(4, 4, 4),      BitsLsb(8, 8, 64),   Copy(16, 72, 64),
                                 Copy(80, 136, 64),  Copy(144, 200, 512), Copy(656, 712, 36)};
constexpr RecordKind k5001 = Short("ConvertInterComm5001", 692, 748, kErrDeviceSize, k5001Fields);

// The 96 flags end at device byte 48 but the next field starts at 52; the four bytes between have
// no field and stay zero on a set.
constexpr Field k5002Fields[] = {Copy(4, 4, 4),       U32(8, 8),    Copy(12, 12, 6),      U16(18, 18),
                                 BitsLsb(20, 20, 64), U32(28, 84),  U32(32, 88),          BitsLsb(36, 92, 96),
                                 Copy(52, 188, 36)};
constexpr RecordKind k5002 = Short("ConvertInterComm5002", 88, 224, kErrParameter, k5002Fields);

constexpr Field k5003Fields[] = {Copy(4, 4, 16), BitsLsb(20, 20, 64), Copy(28, 84, 32)};
constexpr RecordKind k5003 = Short("ConvertInterComm5003", 60, 116, kErrDeviceSize, k5003Fields);

constexpr Field k5004Fields[] = {U32(4, 4, 3), Copy(16, 16, 8), U32(24, 24), BitsLsb(28, 28, 96), Copy(44, 124, 24)};
constexpr RecordKind k5004 = Short("ConvertInterComm5004", 68, 148, kErrParameter, k5004Fields);

constexpr Field k5005Fields[] = {PairRev(4, 4)};
constexpr RecordKind k5005 = Short("ConvertInterComm5005", 92, 212, kErrParameter, k5005Fields);

constexpr Field k5006Fields[] = {Copy(4, 4, 16)};
constexpr RecordKind k5006 = Short("ConvertInterComm5006", 20, 20, kErrParameter, k5006Fields);

// The device has two spare bytes after its number at 80 and the application has none, so device
// byte 84 pairs with application byte 322.
constexpr Field k5007Fields[] = {Copy(4, 4, 8),    U32(12, 12, 2), Copy(20, 20, 2),  PairRev(28, 28),
                                 Copy(52, 172, 4), PairRev(56, 176), U16(80, 320),   Copy(84, 322, 16)};
constexpr RecordKind k5007 = Short("ConvertInterComm5007", 100, 340, kErrParameter, k5007Fields);

// 0x5008 and 0x5009: the usual size word; a wrong device size is error 17.
constexpr Field k5008Fields[] = {Copy(4, 4, 4),     PairRev(8, 8),     U16(32, 152),     Copy(34, 154, 2),
                                 Copy(36, 156, 32), Copy(68, 188, 24), PairRev(92, 212), U16(116, 356),
                                 Copy(118, 358, 2), Copy(120, 360, 32), Copy(152, 392, 64)};
// The target is not cleared, so the fields must run without a gap from byte 4 to 216 and 456; a
// removed field would leave old bytes in the target.
constexpr RecordKind k5008 = KindE("ConvertInterComm5008", 216, 456, SizeWord::U32BE, SizeWord::U32Host,
                                   kErrParameter, kErrParameter, false, BOTH, k5008Fields);

constexpr Field k5009Fields[] = {Copy(4, 4, 64)};
constexpr RecordKind k5009 = KindE("ConvertInterComm5009", 68, 68, SizeWord::U32BE, SizeWord::U32Host,
                                   kErrParameter, kErrParameter, true, BOTH, k5009Fields);

constexpr VcaIdRow kRows[] = {
    {0x400A, &k400A}, {0x400B, &k400B}, {0x400C, &k400C}, {0x400D, &k400D}, {0x400E, &k400E},
    {0x5000, &k5000}, {0x5001, &k5001}, {0x5002, &k5002}, {0x5003, &k5003}, {0x5004, &k5004},
    {0x5005, &k5005}, {0x5006, &k5006}, {0x5007, &k5007}, {0x5008, &k5008}, {0x5009, &k5009},
};

}  // namespace

// The count is written unconditionally, so the pointer must be valid. The rows have static storage
// and are never freed.
const VcaIdRow *Cfg1145Rows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfg
