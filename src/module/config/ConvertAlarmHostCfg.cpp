// Alarm-host records of the configuration exports: zones, sub-systems,
// keyboards, sirens, relays and network centres. Flag groups travel as bit
// maps (bytes least significant bit first, or big-endian words) and become
// one byte per flag in the application record.
#include "module/config/ConvertCfgRecords.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// n signed thousandths words <-> floats.
constexpr Field MilliI32(uint32_t dev, uint32_t app, uint32_t n = 1) {
    // The arguments are the device offset, the application offset and the number of words, in the
    // order used throughout the tables below.
    return {Op::MilliI32, dev, app, n, 0, 0, 0, BOTH, nullptr};
}

// A record whose application size word a set does not test: a get writes it.
template <size_t N>
constexpr RecordKind Untested(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    // Tables used with this helper begin with an ApiSize entry whose number has to equal the
    // application size given here.
    return Rec(name, devSize, appSize, false, true, fields);
}
// A record of the 2005-2023 commands: a wrong size word is error 6 on either side.
template <size_t N>
constexpr RecordKind Both6(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    // The same error code is passed for the device and the application size word.
    return KindE(name, devSize, appSize, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize, kErrDeviceSize, true,
                 BOTH, fields);
}
// A record that converts device to application only (a set fails without an error).
template <size_t N>
constexpr RecordKind GetOnlyKind(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    // Unlike the records above, the two size errors differ here, and the direction is limited to
    // device to application.
    return KindE(name, devSize, appSize, SizeWord::U32BE, SizeWord::U32Host, kErrDeviceSize, kErrParameter, true,
                 TO_APP, fields, kNoError);
}

// Six signed thousandths, a word, and a seventh value written back unsigned.
constexpr Field k4000[] = {ApiSize<188>(),  Copy(4, 4, 36), MilliI32(40, 40, 6),
                           U32(64, 64),     GetOnly(MilliI32(68, 68)),
                           SetOnly(Field{Op::MilliU32, 68, 68, 1, 0, 0, 0, BOTH, nullptr})};
// Shows how flag groups grow: a 4-byte word becomes 32 application bytes, so device offsets 4, 8
// and 12 map to 4, 36 and 68. The byte at 16 fills 100 to 107, and the plain byte after it lands
// at 108.
constexpr Field k4002[] = {BitsBE32(4, 4, 32), BitsBE32(8, 36, 32), BitsBE32(12, 68, 32), BitsLsb(16, 100, 8),
                           Copy(17, 108, 1)};
// Offsets agree up to 156. There 64 device bytes become 512 flags, so what follows lies 448 bytes
// further on in the application record: 220 becomes 668. The next flag byte adds another 7, so 221
// becomes 676.
constexpr Field k4003[] = {ApiSize<728>(),       Copy(4, 4, 32),  U16(36, 36),          Copy(38, 38, 1),
                           U32(40, 40),          Copy(44, 44, 112), BitsLsb(156, 156, 512), BitsLsb(220, 668, 8),
                           Copy(221, 676, 2)};
// The flags take device bytes 40 to 103 and application bytes 40 to 551. The growth of 448 is also
// the difference between the record sizes, 164 and 612.
constexpr Field k4004[] = {ApiSize<612>(), Copy(4, 4, 32), U16(36, 36), BitsLsb(40, 40, 512)};
// The fields equal those of the table above, but the size written by a get is 620 instead of 612,
// so the two cannot share one table.
constexpr Field k4005[] = {ApiSize<620>(), Copy(4, 4, 32), U16(36, 36), BitsLsb(40, 40, 512)};
// The second flag group starts where the first ends on both sides: 8 + 64 = 72 in the device
// record and 8 + 512 = 520 in the application record.
constexpr Field k4023[] = {U16(4, 4, 2), BitsLsb(8, 8, 512), BitsLsb(72, 520, 64)};
// Four groups of 512 flags, 64 bytes apart on the device side and 512 apart on the application
// side, then one big-endian word of 32 flags. Changing the length of a group moves all the offsets
// after it.
constexpr Field k4007[] = {BitsLsb(4, 4, 512),       BitsLsb(68, 516, 512), BitsLsb(132, 1028, 512),
                           BitsLsb(196, 1540, 512), BitsBE32(260, 2052, 32)};
// One device byte becomes eight application bytes, 4 to 11. Both records are 104 bytes long, so
// here the flags spread without making the record larger.
constexpr Field k4008[] = {BitsLsb(4, 4, 8)};
constexpr Field k4006[] = {ApiSize<88>(), Copy(4, 4, 32), U16(36, 36, 2), U32(40, 40), Copy(44, 44, 6)};

// Four 112-byte entries whose bytes 68-73 and 80-111 are cleared.
constexpr Field k4021Entry[] = {Copy(0, 0, 68), Copy(74, 74, 6)};
constexpr RecordKind k4021EntryKind = Plain("ConvertAlarmHostCfg4021 entry", 112, 112, k4021Entry);
// Four entries of 112 bytes from offset 4 end at 452, where the two 16-bit values start; the last
// copy ends at 476, the size of the record.
constexpr Field k4021[] = {Sub(k4021EntryKind, 4, 4, 4), U16(452, 452, 2), Copy(456, 456, 20)};
constexpr Field k4026[] = {Copy(4, 4, 15)};

constexpr Field k2009[] = {Copy(4, 4, 38), U16(44, 44, 2)};
constexpr Field k2011[] = {Copy(4, 4, 548)};
// Bytes 1 to 3, 11 and 19 of the 20-byte entry have no field. The two 16-bit values need their
// byte order changed, which is why the entry is not copied as one block.
constexpr Field k2015Entry[] = {Copy(0, 0, 1), U16(4, 4), Copy(6, 6, 5), U16(12, 12), Copy(14, 14, 5)};
constexpr RecordKind k2015EntryKind = Plain("ConvertAlarmHostCfg2015 entry", 20, 20, k2015Entry);
// Three entries cover offsets 4 to 63; the remaining 64 bytes of the 128-byte record have no
// field.
constexpr Field k2015[] = {Sub(k2015EntryKind, 4, 4, 3)};
constexpr Field k2018[] = {Copy(4, 4, 1), Copy(8, 8, 48)};
constexpr Field k2021[] = {Copy(4, 4, 528)};
constexpr Field k2023[] = {Copy(4, 4, 2)};
// The first value sits at offset 0, so this record has no size word. Byte 7 is set to 0 in both
// directions, whatever the source holds.
constexpr Field k2020[] = {U16(0, 0), Copy(2, 2, 5), Const8(7, 7, 0, BOTH)};

// The centre entries of 2005 and 2007: the application entry's size word is
// written by a get (the device word is not read) and a set writes 256 into
// the device word.
constexpr Field kCentreEntry[] = {ApiSize<256>(),   DevSize<256>(),   PairRev(4, 4),     U16(28, 148),
                                  Copy(30, 150, 2), Copy(32, 152, 64), Copy(96, 216, 40)};
// The sizes differ because of the address pair, which takes 20 device bytes but 144 application
// bytes, while device bytes 24 to 27 are skipped: 136 + 124 - 4 = 256. The last copy ends exactly
// at both sizes.
constexpr RecordKind kCentreEntryKind = Loose("alarm-host centre entry", 136, 256, kCentreEntry);
// After four entries the device side is at 4 + 4 * 136 = 548 and the application side at 4 + 4 *
// 256 = 1028. The gap of 480 then holds up to the final address pair, so a change to the entry
// size shifts all the later offsets.
constexpr Field k2005[] = {Sub(kCentreEntryKind, 4, 4, 4), Copy(548, 1028, 32), Copy(580, 1060, 24),
                           Copy(604, 1084, 16),            Copy(620, 1100, 3),  Const8(623, 1103, 0, BOTH),
                           Copy(624, 1104, 32),            PairRev(656, 1136)};
// The same four entries as in the table above with nothing after them; the last 32 bytes of both
// records have no field.
constexpr Field k2007[] = {Sub(kCentreEntryKind, 4, 4, 4)};

}  // namespace

// For the kinds made with this helper, the application size here and the ApiSize number in the
// field table state the same value twice and must be changed together: 188 here, 728, 612, 620 and
// 88 below.
constexpr RecordKind kAlarmHostCfg4000Kind = Untested("ConvertAlarmHostCfg4000", 188, 188, k4000);
constexpr RecordKind kAlarmHostCfg4002Kind = Sized("ConvertAlarmHostCfg4002", 80, 172, k4002);
constexpr RecordKind kAlarmHostCfg4003Kind = Untested("ConvertAlarmHostCfg4003", 280, 728, k4003);
constexpr RecordKind kAlarmHostCfg4004Kind = Untested("ConvertAlarmHostCfg4004", 164, 612, k4004);
constexpr RecordKind kAlarmHostCfg4005Kind = Untested("ConvertAlarmHostCfg4005", 172, 620, k4005);
constexpr RecordKind kAlarmHostCfg4006Kind = Untested("ConvertAlarmHostCfg4006", 88, 88, k4006);
// Sizes 340 and 2652 leave room after the last flag group, which ends at 264 in the device record
// and 2084 in the application record.
constexpr RecordKind kAlarmHostCfg4007Kind = GetOnlyKind("ConvertAlarmHostCfg4007", 340, 2652, k4007);
constexpr RecordKind kAlarmHostCfg4008Kind = GetOnlyKind("ConvertAlarmHostCfg4008", 104, 104, k4008);
constexpr RecordKind kAlarmHostCfg4021Kind = Sized("ConvertAlarmHostCfg4021", 476, 476, k4021);
constexpr RecordKind kAlarmHostCfg4023Kind = Sized("ConvertAlarmHostCfg4023", 120, 664, k4023);
constexpr RecordKind kAlarmHostCfg4026Kind = Sized("ConvertAlarmHostCfg4026", 20, 20, k4026);
constexpr RecordKind kAlarmHostCfg2005Kind = Both6("ConvertAlarmHostCfg2005", 744, 1344, k2005);
constexpr RecordKind kAlarmHostCfg2007Kind = Both6("ConvertAlarmHostCfg2007", 580, 1060, k2007);
constexpr RecordKind kAlarmHostCfg2009Kind = Both6("ConvertAlarmHostCfg2009", 112, 112, k2009);
constexpr RecordKind kAlarmHostCfg2011Kind = Both6("ConvertAlarmHostCfg2011", 552, 552, k2011);
constexpr RecordKind kAlarmHostCfg2015Kind = Both6("ConvertAlarmHostCfg2015", 128, 128, k2015);
constexpr RecordKind kAlarmHostCfg2018Kind = Both6("ConvertAlarmHostCfg2018", 104, 104, k2018);
// Built without size words, unlike its neighbours, because its fields begin at offset 0.
constexpr RecordKind kAlarmHostCfg2020Kind = Plain("ConvertAlarmHostCfg2020", 8, 8, k2020);
constexpr RecordKind kAlarmHostCfg2021Kind = Both6("ConvertAlarmHostCfg2021", 660, 660, k2021);
constexpr RecordKind kAlarmHostCfg2023Kind = Both6("ConvertAlarmHostCfg2023", 68, 68, k2023);

namespace {
// Maps a command to its record kind. The first ids are hexadecimal and the later ones decimal, so
// 0x4000 and 2005 are far apart. Pairs such as 2005 and 2006, or 2018 and 2019, share one kind, so
// an edit to that kind changes both commands; 2020 and 2023 stand alone.
constexpr HostIdRow kAlarmHostRows[] = {
    {0x4000, "ConvertAlarmHostCfg4000", &kAlarmHostCfg4000Kind, nullptr},
    {0x4002, "ConvertAlarmHostCfg4002", &kAlarmHostCfg4002Kind, nullptr},
    {0x4003, "ConvertAlarmHostCfg4003", &kAlarmHostCfg4003Kind, nullptr},
    {0x4004, "ConvertAlarmHostCfg4004", &kAlarmHostCfg4004Kind, nullptr},
    {0x4005, "ConvertAlarmHostCfg4005", &kAlarmHostCfg4005Kind, nullptr},
    {0x4006, "ConvertAlarmHostCfg4006", &kAlarmHostCfg4006Kind, nullptr},
    {0x4007, "ConvertAlarmHostCfg4007", &kAlarmHostCfg4007Kind, nullptr},
    {0x4008, "ConvertAlarmHostCfg4008", &kAlarmHostCfg4008Kind, nullptr},
    {0x4009, "ConvertAlarmHostCfg4009", &kAlarmHostCfg4009, nullptr},
    {0x4020, "ConvertAlarmHostCfg4020", &kAlarmHostCfg4020, nullptr},
    {0x4021, "ConvertAlarmHostCfg4021", &kAlarmHostCfg4021Kind, nullptr},
    {0x4023, "ConvertAlarmHostCfg4023", &kAlarmHostCfg4023Kind, nullptr},
    {0x4026, "ConvertAlarmHostCfg4026", &kAlarmHostCfg4026Kind, nullptr},
    {2005, "ConvertAlarmHostCfg2005", &kAlarmHostCfg2005Kind, nullptr},
    {2006, "ConvertAlarmHostCfg2005", &kAlarmHostCfg2005Kind, nullptr},
    {2007, "ConvertAlarmHostCfg2007", &kAlarmHostCfg2007Kind, nullptr},
    {2008, "ConvertAlarmHostCfg2007", &kAlarmHostCfg2007Kind, nullptr},
    {2009, "ConvertAlarmHostCfg2009", &kAlarmHostCfg2009Kind, nullptr},
    {2010, "ConvertAlarmHostCfg2009", &kAlarmHostCfg2009Kind, nullptr},
    {2011, "ConvertAlarmHostCfg2011", &kAlarmHostCfg2011Kind, nullptr},
    {2012, "ConvertAlarmHostCfg2011", &kAlarmHostCfg2011Kind, nullptr},
    {2015, "ConvertAlarmHostCfg2015", &kAlarmHostCfg2015Kind, nullptr},
    {2016, "ConvertAlarmHostCfg2015", &kAlarmHostCfg2015Kind, nullptr},
    {2018, "ConvertAlarmHostCfg2018", &kAlarmHostCfg2018Kind, nullptr},
    {2019, "ConvertAlarmHostCfg2018", &kAlarmHostCfg2018Kind, nullptr},
    {2020, "ConvertAlarmHostCfg2020", &kAlarmHostCfg2020Kind, nullptr},
    {2021, "ConvertAlarmHostCfg2021", &kAlarmHostCfg2021Kind, nullptr},
    {2022, "ConvertAlarmHostCfg2021", &kAlarmHostCfg2021Kind, nullptr},
    {2023, "ConvertAlarmHostCfg2023", &kAlarmHostCfg2023Kind, nullptr},
};
}  // namespace

const HostIdRow *AlarmHostIdRows(size_t *count) {
    *count = sizeof(kAlarmHostRows) / sizeof(kAlarmHostRows[0]);
    // The rows are constant static data, so the pointer stays valid and must not be freed. The
    // count is derived from the array and follows added rows by itself; the caller must pass a
    // valid place for it.
    return kAlarmHostRows;
}

}  // namespace cfg
