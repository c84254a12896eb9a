// Matrix subsystem records (old and V40 layouts and the lift between them),
// decoder output display records (old, V40, V41 layouts and the lifts) and
// the display-resolution codes.
#include <string.h>

#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// The size word of an application record on the "device" side of a lift
// (host order), written by a set.
template <uint32_t Size>
int32_t WriteHostDevSize(uint8_t *dev, uint8_t *, int32_t, const ConvertContext &) {
    // The value goes through a local and memcpy, so the record pointer needs no 4-byte alignment
    // and the word keeps the host's byte order, unlike the size word of a real device record.
    const uint32_t v = Size;
    memcpy(dev, &v, 4);
    return 0;
}
// The hook claims 4 bytes on the device side and none on the application side, because it writes a
// constant and reads nothing from either record.
template <uint32_t Size>
constexpr HookDesc kHostDevSizeHook = {"older application size word", 4, 0, &WriteHostDevSize<Size>};
template <uint32_t Size>
constexpr Field HostDevSize() {
    // TO_DEV limits the field to a set. On a get the older record is the source and its size word
    // is left alone.
    return {Op::Hook, 0, 0, 1, 0, 0, 0, TO_DEV, &kHostDevSizeHook<Size>};
}

// ---- subsystems ----

constexpr uint32_t kOldEntries = 80;
// The application entry is 360 bytes longer because an entry has three address blocks of 24 device
// bytes that become 144 application bytes: 3 * 120 = 360, and 312 + 360 = 672.
constexpr uint32_t kOldDevEntry = 312, kOldApiEntry = 672;
constexpr uint32_t kV40Entries = 120;
// Both V40 entry sizes are the old ones plus the same 60 trailing bytes: 312 + 60 = 372 and 672 +
// 60 = 732.
constexpr uint32_t kV40DevEntry = 372, kV40ApiEntry = 732;

// Fields under GetOnly (device bytes 0-1, 88-119 and 264-311) travel to the application but are
// not written back by a set. The remaining fields go both ways.
constexpr Field kSubSystemEntryFields[] = {
    GetOnly(Copy(0, 0, 2)),   Copy(2, 2, 6),      Ip4Rev(8, 8),      U16(32, 152),       Copy(34, 154, 6),
    Ip4Rev(40, 160),          Ip4Rev(64, 304),    GetOnly(Copy(88, 448, 32)), Copy(120, 480, 144),
    GetOnly(Copy(264, 624, 48))};
constexpr RecordKind kSubSystemEntry = Plain("matrix subsystem entry", kOldDevEntry, kOldApiEntry,
                                             kSubSystemEntryFields);
// The tail offsets follow from the entry array: 4 + 80 * 312 = 24964 on the device and 4 + 80 *
// 672 = 53764 in the application. With 8 tail bytes the records end at 24972 and 53772, so a
// change to an entry size or count must move the tail as well.
constexpr Field kSubSystemInfo[] = {ApiSize<53772>(), SubS(kSubSystemEntry, 4, 4, kOldEntries, kOldDevEntry, kOldApiEntry),
                                    Copy(24964, 53764, 8)};

// Device offsets match the old entry up to byte 311. On the application side the 16-bit word and
// the six bytes after it sit behind the second and third address blocks, at 440 instead of 152,
// which moves those blocks to 152 and 296.
constexpr Field kSubSystemEntryV40Fields[] = {
    GetOnly(Copy(0, 0, 2)),   Copy(2, 2, 6),      Ip4Rev(8, 8),      U16(32, 440),       Copy(34, 442, 6),
    Ip4Rev(40, 152),          Ip4Rev(64, 296),    GetOnly(Copy(88, 448, 32)), Copy(120, 480, 144),
    GetOnly(Copy(264, 624, 48)), Copy(312, 672, 60)};
constexpr RecordKind kSubSystemEntryV40 = Plain("matrix subsystem entry V40", kV40DevEntry, kV40ApiEntry,
                                                kSubSystemEntryV40Fields);
// The same sum as in the old record: 4 + 120 * 372 = 44644 and 4 + 120 * 732 = 87844, each
// followed by the 8 tail bytes.
constexpr Field kSubSystemInfoV40[] = {ApiSize<87852>(),
                                       SubS(kSubSystemEntryV40, 4, 4, kV40Entries, kV40DevEntry, kV40ApiEntry),
                                       Copy(44644, 87844, 8)};

// Old application record (device side) <-> V40 application record. An entry
// carries its 672 bytes, then the port and the two address blocks move to
// their V40 places.
constexpr Field kSubSystemLiftEntryFields[] = {Copy(0, 0, 672), Rewrite(Copy(152, 440, 2)),
                                               Rewrite(Copy(160, 152, 144)), Rewrite(Copy(304, 296, 144))};
// Order matters in this field list. The 672-byte copy comes first and fills the moved area with
// bytes at their unmoved offsets; the Rewrite fields then deliberately overwrite parts of it.
// Placed before the copy, they would be undone by it.
constexpr RecordKind kSubSystemLiftEntry = KindE("matrix subsystem entry old to V40", kOldApiEntry, kV40ApiEntry,
                                                 SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter,
                                                 false, BOTH, kSubSystemLiftEntryFields);

// Byte 3 of each lifted V40 entry: its index when the entry's byte 0 is set, else 255.
int32_t SubSystemIndexes(uint8_t *old, uint8_t *v40, int32_t, const ConvertContext &) {
    // The hook is attached at offset 4 of both records, so the pointers already stand on entry 0.
    // Old entry 5 with byte 0 set gives 5 at v40[5 * 732 + 3]; with byte 0 clear it gives 255. The
    // highest index is 79, so it fits the byte and cannot be mistaken for 255. V40 entries 80-119
    // are not touched here.
    for (uint32_t i = 0; i < kOldEntries; ++i)
        v40[i * kV40ApiEntry + 3] = old[i * kOldApiEntry] != 0 ? (uint8_t)i : 255;
    return 0;
}
constexpr HookDesc kSubSystemIndexes = {"subsystem entry indexes", kOldEntries * kOldApiEntry,
                                        kOldEntries * kV40ApiEntry, SubSystemIndexes};

// The index hook has to stay behind the entry conversion, since the 672-byte copy also writes byte
// 3 of the entry. It runs towards the V40 record only, and REWRITE marks that overlap as intended.
constexpr Field kSubSystemLift[] = {
    ApiSize<87852>(), HostDevSize<53772>(), GetOnly(Copy(53764, 87846, 4)), GetOnly(Copy(53768, 87850, 2)),
    SubS(kSubSystemLiftEntry, 4, 4, kOldEntries, kOldApiEntry, kV40ApiEntry),
    {Op::Hook, 4, 4, 1, 0, 0, 0, TO_APP | REWRITE, &kSubSystemIndexes}};

// ---- display records ----

constexpr Field kRaw16Fields[] = {Copy(0, 0, 16)};
constexpr RecordKind kRaw16 = Plain("16 bytes", 16, 16, kRaw16Fields);
constexpr Field kRaw17Fields[] = {Copy(0, 0, 17)};
constexpr RecordKind kRaw17 = Plain("17 bytes", 17, 17, kRaw17Fields);

// Old layout: the region (30-45) is carried for modes 0 and 1; bytes 46 and 47 change places.
constexpr UnionMember kOldRegionMembers[] = {{0, &kRaw16}, {1, &kRaw16}};
// The mode byte that selects the member is at 47 in the device record and at 46 in the application
// record, which is why the two selector offsets differ. They count from the start of the record,
// not from the region.
constexpr UnionDesc kOldRegion = {"display region, old", 16, 16, 47, 46, 1, kOldRegionMembers, 2};
constexpr Field kDisplayOld[] = {DevSize<48>(),     Copy(4, 4, 4),   U32(8, 8),       Copy(12, 12, 16),
                                 Copy(28, 28, 2),   UnionOf(kOldRegion, 30, 30), Copy(46, 47, 1), Copy(47, 46, 1)};

// V40 layout: the region (32-48) is carried for mode 0 (byte 31).
constexpr UnionMember kV40RegionMembers[] = {{0, &kRaw17}};
// The region is 17 bytes here, one more than in the old layout. The extra byte, at 48, is the one
// ConvertMatrixDisplayCfgV40ToV41 spreads over the V41 output array.
constexpr UnionDesc kV40Region = {"display region, V40", 17, 17, 31, 31, 1, kV40RegionMembers, 1};
constexpr Field kDisplayV40[] = {ApiSize<312>(), Copy(4, 4, 4), U32(8, 8), Copy(12, 12, 20),
                                 UnionOf(kV40Region, 32, 32)};

// Old application (device side) <-> V40 application.
constexpr UnionMember kLiftRegionMembers[] = {{0, &kRaw16}};
constexpr UnionDesc kLiftRegion = {"display region, old to V40", 16, 16, 46, 31, 1, kLiftRegionMembers, 1};
// Both sides are application records in host order, so the word at 8 moves inside a plain 20-byte
// copy without a byte swap. The old mode byte at 46 lands at 31 and its neighbour at 47 lands at
// 30, ahead of the region, which shifts from 30 to 32. The lift carries 16 region bytes and does
// not write V40 byte 48.
constexpr Field kDisplayOldToV40[] = {ApiSize<312>(),   HostDevSize<48>(), Copy(4, 4, 4),    Copy(8, 8, 20),
                                      Copy(28, 28, 2),  Copy(47, 30, 1),   Copy(46, 31, 1),  UnionOf(kLiftRegion, 30, 32)};

constexpr Field kDisplayV41[] = {ApiSize<296>(), Copy(4, 4, 2), Copy(7, 7, 1), U32(8, 8, 2), Copy(16, 16, 280)};

// V40 application (device side) <-> V41 application, except the resolution
// and the mode-0 byte, which ConvertMatrixDisplayCfgV40ToV41 carries.
constexpr UnionDesc kV41Region = {"display region, V40 to V41", 16, 16, 31, 55, 1, kLiftRegionMembers, 1};
// V40 byte 6 and V41 bytes 8-11 are left out because one is a code and the other a word that needs
// a table lookup. Inserting that word moves V40 bytes 8-27 to 12-31, and bytes 28-31 go to 52-55,
// so the mode byte 31 becomes byte 55.
constexpr Field kDisplayV40ToV41[] = {ApiSize<296>(),  HostDevSize<312>(), Copy(4, 4, 2),  Copy(7, 7, 1),
                                      Copy(8, 12, 20), Copy(28, 52, 4),    UnionOf(kV41Region, 32, 56)};
constexpr RecordKind kDisplayV40ToV41Kind =
    KindE("display V40 to V41", 312, 296, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, true, BOTH,
          kDisplayV40ToV41);

// ---- resolution codes ----

constexpr uint32_t Res(uint32_t width, uint32_t height, uint32_t rate, bool marked = false) {
    // The parts are added, not placed in separate bit fields: a height of 512 or more reaches into
    // the width bits. Res(1920, 1080, 60) is 0x07800000 + 0x21C00 + 0x3C = 0x07821C3C, whose upper
    // half is 1922. Words are therefore compared whole and not split back into width and height.
    return (width << 16) + (height << 7) + rate + (marked ? 0x10000000u : 0);
}

// Code -> word, codes 0-38.
constexpr uint32_t kCodeWords[39] = {
    0,                        Res(800, 600, 60),         Res(800, 600, 75),   Res(1024, 768, 60),
    Res(1024, 768, 75),       Res(1280, 1024, 60),       Res(1280, 720, 60),  Res(1920, 1080, 60, true),
    Res(1920, 1080, 30),      Res(1600, 1200, 30),       Res(1024, 768, 60),  Res(1280, 1024, 60),
    Res(1280, 960, 60),       Res(1280, 720, 60),        Res(1280, 720, 50),  Res(1920, 1080, 60, true),
    Res(1920, 1080, 50, true), Res(1920, 1080, 25),      Res(1920, 1080, 30), Res(1920, 1080, 50),
    Res(1920, 1080, 60),      Res(1600, 1200, 60),       Res(1024, 768, 60),  Res(1280, 1024, 60),
    Res(1280, 960, 60),       Res(1280, 720, 60),        Res(1280, 720, 50),  Res(1920, 1080, 60, true),
    Res(1920, 1080, 50, true), Res(1920, 1080, 25),      Res(1920, 1080, 30), Res(1920, 1080, 50),
    Res(1920, 1080, 60),      Res(1600, 1200, 60),       Res(1280, 960, 60),  Res(1920, 1080, 24),
    Res(1920, 1080, 24),      Res(1280, 720, 60),        Res(1920, 1080, 60, true)};

// Word -> code, one map per table type.
constexpr MapPair kWordCodes1[] = {
    {0, 0},                      {Res(800, 600, 60), 1},   {Res(800, 600, 75), 2},     {Res(1024, 768, 60), 3},
    {Res(1024, 768, 75), 4},     {Res(1280, 1024, 60), 5}, {Res(1280, 720, 60), 6},    {Res(1280, 960, 60), 34},
    {Res(1600, 1200, 30), 9},    {Res(1920, 1080, 30), 8}, {Res(1920, 1080, 60, true), 7}};
// Type 2 yields codes 10-21 and 35. Word 0 has no pair here, nor in types 3 and 4, so it converts
// under type 1 alone.
constexpr MapPair kWordCodes2[] = {
    {Res(1024, 768, 60), 10},  {Res(1280, 1024, 60), 11},       {Res(1280, 720, 60), 13},
    {Res(1280, 720, 50), 14},  {Res(1280, 960, 60), 12},        {Res(1600, 1200, 60), 21},
    {Res(1920, 1080, 24), 35}, {Res(1920, 1080, 25), 17},       {Res(1920, 1080, 30), 18},
    {Res(1920, 1080, 50), 19}, {Res(1920, 1080, 60), 20},       {Res(1920, 1080, 50, true), 16},
    {Res(1920, 1080, 60, true), 15}};
// Type 3 knows the same modes as type 2 with codes 22-33 and 36. A pair changed here must still
// agree with kCodeWords, or a code would not survive the way to a word and back.
constexpr MapPair kWordCodes3[] = {
    {Res(1024, 768, 60), 22},  {Res(1280, 1024, 60), 23},       {Res(1280, 720, 60), 25},
    {Res(1280, 720, 50), 26},  {Res(1280, 960, 60), 24},        {Res(1600, 1200, 60), 33},
    {Res(1920, 1080, 24), 36}, {Res(1920, 1080, 25), 29},       {Res(1920, 1080, 30), 30},
    {Res(1920, 1080, 50), 31}, {Res(1920, 1080, 60), 32},       {Res(1920, 1080, 50, true), 28},
    {Res(1920, 1080, 60, true), 27}};
// The table type decides which of several equal modes is meant: Res(1280, 720, 60) is code 6 in
// type 1, 13 in type 2, 25 in type 3 and 37 here.
constexpr MapPair kWordCodes4[] = {{Res(1280, 720, 60), 37}, {Res(1920, 1080, 60, true), 38}};

struct WordCodeTable {
    const MapPair *pairs;
    uint32_t count;
};
// Indexed by table type minus 1, so the order of the rows is part of the interface.
constexpr WordCodeTable kWordCodeTables[4] = {
    {kWordCodes1, sizeof(kWordCodes1) / sizeof(MapPair)}, {kWordCodes2, sizeof(kWordCodes2) / sizeof(MapPair)},
    {kWordCodes3, sizeof(kWordCodes3) / sizeof(MapPair)}, {kWordCodes4, sizeof(kWordCodes4) / sizeof(MapPair)}};

constexpr uint32_t kV41OutputBytes = 36;

}  // namespace

const RecordKind kMatrixSubSystemInfoKind =
    Rec("ConvertMatrixSubSystemInfo", 24972, 53772, false, true, kSubSystemInfo);
const RecordKind kMatrixSubSystemInfoV40Kind =
    Rec("ConvertMatrixSubSystemInfoV40", 44652, 87852, false, true, kSubSystemInfoV40);
const RecordKind kMatrixSubSystemToV40Kind =
    KindE("ConvertMatrixSubSystemInfoToV40", 53772, 87852, SizeWord::None, SizeWord::None, kErrDeviceSize,
          kErrParameter, false, BOTH, kSubSystemLift);
// The device size word is not checked, while the application's host-order size word is.
const RecordKind kMatrixDisplayCfgOldKind =
    KindE("ConvertMatrixDisplayCfgOld", 48, 48, SizeWord::None, SizeWord::U32Host, kErrDeviceSize, kErrParameter, true,
          BOTH, kDisplayOld);
const RecordKind kMatrixDisplayCfgV40Kind = Rec("ConvertMatrixDisplayCfgV40", 212, 312, false, true, kDisplayV40);
const RecordKind kMatrixDisplayOldToV40Kind =
    KindE("ConvertMatrixDisplayCfgOldToV40", 48, 312, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter,
          true, BOTH, kDisplayOldToV40);
const RecordKind kMatrixDisplayCfgV41Kind = Rec("ConvertMatrixDisplayCfgV41", 296, 296, false, true, kDisplayV41);

int32_t ConvertDisplayResolution(uint8_t *code, uint32_t *word, int32_t direction, uint32_t tableType) {
    // Despite its name, kNoError is the failing result (-1) here, so callers must test for
    // nonzero.
    if (!code || !word) return kNoError;
    if (direction == kDirGet) {
        // Code 38 is the last one accepted; 39 fails and leaves *word as it was. The table type
        // plays no part in this direction.
        if (*code >= sizeof(kCodeWords) / sizeof(kCodeWords[0])) return kNoError;
        *word = kCodeWords[*code];
        return 0;
    }
    // Success without a write: the caller's code keeps its earlier value, so it must be
    // initialised before the call.
    if (tableType < 1 || tableType > 4) return 0;
    const WordCodeTable &table = kWordCodeTables[tableType - 1];
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.pairs[i].from == *word) {
            *code = (uint8_t)table.pairs[i].to;
            return 0;
        }
    }
    return kNoError;
}

// A round trip keeps the resolution but not necessarily the code: code 7 becomes the marked
// 1920x1080 word at 60, which a set turns back into 7 with table type 1 but into 15 with type 2.
int32_t ConvertMatrixDisplayCfgV40ToV41(uint8_t *v40, size_t v40Len, uint8_t *v41, size_t v41Len,
                                        int32_t direction, uint32_t tableType) {
    // The spans are checked before anything else because the code below reads and writes fixed
    // offsets directly, outside the record engine.
    if (!v40 || !v41 || v40Len < kDisplayV40ToV41Kind.devSize || v41Len < kDisplayV40ToV41Kind.appSize)
        return kErrParameter;
    if (direction == kDirGet) {
        uint32_t word = 0;
        // The lookup comes before the record conversion, so an unknown code fails while the V41
        // record is still untouched.
        if (ConvertDisplayResolution(&v40[6], &word, kDirGet, tableType) != 0) return kNoError;
        const int32_t result = ConvertRecord(kDisplayV40ToV41Kind, v40, v40Len, v41, v41Len, direction);
        if (result != 0) return result;
        memcpy(v41 + 8, &word, 4);
        // Byte 48 belongs to the mode-0 region, so it is spread for that mode alone.
        if (v40[31] == 0) {
            uint32_t count;
            memcpy(&count, v40 + 8, 4);
            // The output array holds 36 bytes whatever the count says.
            if (count > kV41OutputBytes) count = kV41OutputBytes;
            // The single V40 byte is repeated for the counted outputs: a count of 4 fills bytes
            // 92-95, a count of 50 is cut to 36 and fills 92-127, and 0 writes nothing.
            memset(v41 + 92, v40[48], count);
        }
        return 0;
    }
    uint32_t word;
    memcpy(&word, v41 + 8, 4);
    // Code 0 is what the V40 record receives when the table type is outside 1-4, since the lookup
    // then succeeds without writing.
    uint8_t code = 0;
    if (ConvertDisplayResolution(&code, &word, kDirSet, tableType) != 0) return kNoError;
    const int32_t result = ConvertRecord(kDisplayV40ToV41Kind, v40, v40Len, v41, v41Len, direction);
    if (result != 0) return result;
    v40[6] = code;
    // The way back keeps the first output byte alone, so differing values in the other outputs are
    // lost in a V40 record.
    if (v41[55] == 0) v40[48] = v41[92];
    return 0;
}

}  // namespace cfg
