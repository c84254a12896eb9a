// Snapshot and traffic camera records: capture, trigger, image and CCD
// parameters, the address list, the shutter and the snap-camera ability
// records. Most records have the same layout on both sides: a size word,
// byte-swapped words and bytes copied as they are; the rest stays zero.
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// Rows are grouped by type, swapped words first and copied bytes after, not by offset. When
// changing one, check it against the whole table: the copy at 4-13 belongs before the word at 16,
// and bytes 14-15 have no row.
constexpr Field k3003[] = {U32(16, 16),  U32(32, 32, 3), U32(88, 88, 4),   U32(136, 136, 2), Copy(4, 4, 10),
                           Copy(20, 20, 10), Copy(44, 44, 42), Copy(108, 108, 28), Copy(144, 144, 8)};
constexpr Field k3010[] = {Copy(4, 4, 1)};
constexpr Field k3011[] = {U16(6, 6), U32(8, 8, 2), Copy(4, 4, 2), Copy(16, 16, 2)};
constexpr Field k3012[] = {Copy(4, 4, 10)};
// The eight 16-bit words fill 12-27 and the last copy starts right behind them at 28. Bytes 10-11
// have no row.
constexpr Field k3013[] = {U16(12, 12, 8), Copy(4, 4, 6), Copy(28, 28, 4)};
constexpr Field k3014[] = {U32(8, 8), U16(16, 16, 8), Copy(4, 4, 4), Copy(12, 12, 4)};
constexpr Field k3015[] = {Copy(4, 4, 17), Copy(24, 24, 76)};
constexpr Field kShoot[] = {U16(6, 6, 5), Copy(4, 4, 2)};
// Byte 6 has no row, which is why the copies at 4-5 and at 7 are separate. The runs of words meet
// exactly: 68 + 9 * 4 = 104, 104 + 2 * 2 = 108, and 108 + 6 * 4 = 132, where the last copy begins.
constexpr Field k3017[] = {U32(8, 8),        U16(12, 12, 24), U16(66, 66),   U32(68, 68, 9),     U16(104, 104, 2),
                           U32(108, 108, 6), Copy(4, 4, 2),   Copy(7, 7, 1), Copy(60, 60, 6),    Copy(132, 132, 10)};
// Bytes 5-6 have no row, so the single bytes 4 and 7 are copied separately.
constexpr Field k3018[] = {U16(8, 8, 2), Copy(4, 4, 1), Copy(7, 7, 1), Copy(12, 12, 6)};
constexpr Field k3020[] = {U16(10, 10), Copy(4, 4, 6)};
// Seven words fill 4-31 and three bytes follow at 32; byte 35 is skipped so that the 16-bit pair
// starts at 36.
constexpr Field k3022[] = {U32(4, 4, 7), U16(36, 36, 2), Copy(32, 32, 3)};
constexpr Field k3028[] = {Copy(4, 4, 3)};
constexpr Field k3029[] = {U32(8, 8), U16(12, 12), Copy(4, 4, 2), Copy(14, 14, 9)};
// The first run ends at 4 + 130 * 2 = 264, where the 17 copied bytes start. The last run ends at
// 312 + 226 * 4 = 1216, exactly the record size, so its count cannot grow. Byte 281 and bytes
// 284-295 have no row.
constexpr Field k3030[] = {U16(4, 4, 130),  U16(282, 282),   U16(298, 298),      U16(310, 310),      U32(300, 300, 2),
                           U32(312, 312, 226), Copy(264, 264, 17), Copy(296, 296, 2), Copy(308, 308, 2)};

// The address word of 1016 is printed from its most significant byte as
// the host reads it: the fourth wire byte first.
constexpr Field k1016[] = {U32(4, 4),      Ip4Rev(8, 8), U32(12, 24), Copy(16, 28, 48),
                           U32(64, 76),    U16(68, 80, 2), Copy(72, 84, 1)};
// Each rectangle takes 8 bytes on the device and 16 in the application. Five of them end at 16 +
// 40 = 56 and 16 + 80 = 96, so the rows behind them are shifted by 40.
constexpr Field k3019[] = {Copy(4, 4, 6), U16(10, 10), Copy(12, 12, 1), U16(14, 14), RectsF(16, 16, 5),
                           U32(56, 96),   Copy(60, 100, 4)};
// Six rectangles end at 64 on the device and 112 in the application. That growth of 48 is the
// whole difference between the record sizes 96 and 144.
constexpr Field k3024[] = {U32(4, 4, 3), RectsF(16, 16, 6)};
// Sixteen address entries of 24 bytes (IPv4 word, IPv6 bytes, 4 unused).
constexpr Field k3021[] = {U16(4, 4, 2),       PairRev(8, 8, 16, 24, 144), U32(392, 2312),    Copy(396, 2316, 4),
                           U32(400, 2320, 2),  Copy(408, 2328, 48),        Copy(456, 2376, 2), Copy(458, 2378, 10)};

// Words come first and single bytes after, with many small gaps between them, such as bytes 14-15
// and 23-27. The rows end at 228 + 12 = 240 of 320 bytes.
constexpr Field kCcd[] = {U32(16, 16),       U32(32, 32, 2),    U32(88, 88, 4),    U32(164, 164, 2),
                          U32(176, 176, 7),  Copy(28, 28, 1),   Copy(4, 4, 10),    Copy(20, 20, 3),
                          Copy(44, 44, 2),   Copy(52, 52, 4),   Copy(72, 72, 8),   Copy(84, 84, 2),
                          Copy(108, 108, 4), Copy(116, 116, 5), Copy(128, 128, 5), Copy(140, 140, 3),
                          Copy(148, 148, 3), Copy(160, 160, 4), Copy(204, 204, 8), Copy(220, 220, 2),
                          Copy(228, 228, 12)};

// The first word is data at offset 0, not a size, so the kind for this table must not use a size
// word.
constexpr Field kShutter[] = {U32(0, 0, 2)};
// The size words come from these two rows because the kind itself has none; they are written but
// not checked.
constexpr Field k0300[] = {ApiSize<40>(), DevSize<40>(), Copy(4, 4, 8), U32(12, 12), Copy(16, 16, 3)};
constexpr Field k0301[] = {U32(4, 4)};

}  // namespace

// The address grows from 4 to 16 bytes, so everything behind it is shifted by 12, which is also
// the difference between 96 and 108.
constexpr RecordKind kSnapCfg1016Kind = Sized("ConvertSnapCfg1016", 96, 108, k1016);
constexpr RecordKind kSnapCfg3003Kind = Sized("ConvertSnapCfg3003", 152, 152, k3003);
constexpr RecordKind kSnapCfg3010Kind = Sized("ConvertSnapCfg3010", 8, 8, k3010);
constexpr RecordKind kSnapCfg3011Kind = Sized("ConvertSnapCfg3011", 20, 20, k3011);
constexpr RecordKind kSnapCfg3012Kind = Sized("ConvertSnapCfg3012", 16, 16, k3012);
constexpr RecordKind kSnapCfg3013Kind = Sized("ConvertSnapCfg3013", 64, 64, k3013);
constexpr RecordKind kSnapCfg3014Kind = Sized("ConvertSnapCfg3014", 64, 64, k3014);
constexpr RecordKind kSnapCfg3015Kind = Sized("ConvertSnapCfg3015", 152, 152, k3015);
constexpr RecordKind kContinuousShootParamKind = Sized("ConvertContinuousShootParam", 40, 40, kShoot);
constexpr RecordKind kSnapCfg3017Kind = Sized("ConvertSnapCfg3017", 204, 204, k3017);
constexpr RecordKind kSnapCfg3018Kind = Sized("ConvertSnapCfg3018", 76, 76, k3018);
constexpr RecordKind kSnapCfg3019Kind = Sized("ConvertSnapCfg3019", 132, 172, k3019);
constexpr RecordKind kSnapCfg3020Kind = Sized("ConvertSnapCfg3020", 32, 32, k3020);
// Sixteen addresses of 24 bytes become 144 bytes each. The list ends at 8 + 16 * 24 = 392 on the
// device and 8 + 16 * 144 = 2312 in the application, and the record sizes differ by the same 1920
// bytes.
constexpr RecordKind kSnapCfg3021Kind = Sized("ConvertSnapCfg3021", 584, 2504, k3021);
constexpr RecordKind kSnapCfg3022Kind = Sized("ConvertSnapCfg3022", 164, 164, k3022);
constexpr RecordKind kSnapCfg3024Kind = Sized("ConvertSnapCfg3024", 96, 144, k3024);
constexpr RecordKind kSnapCfg3028Kind = Sized("ConvertSnapCfg3028", 36, 36, k3028);
constexpr RecordKind kSnapCfg3029Kind = Sized("ConvertSnapCfg3029", 32, 32, k3029);
constexpr RecordKind kSnapCfg3030Kind = Sized("ConvertSnapCfg3030", 1216, 1216, k3030);
constexpr RecordKind kCcdParamKind = Sized("ConvertCcdParam", 320, 320, kCcd);
// KindE with SizeWord::None on both sides keeps bytes 0-3 as the first data word; Sized would
// claim them as the record size.
constexpr RecordKind kShutterParamKind = KindE("ConvertShutterParam", 68, 68, SizeWord::None, SizeWord::None,
                                               kErrDeviceSize, kErrParameter, true, BOTH, kShutter);
constexpr RecordKind kAbilityType0300Kind = KindE("ConvertAbilityType0300", 40, 40, SizeWord::None, SizeWord::None,
                                                  kErrDeviceSize, kErrParameter, true, BOTH, k0300);
constexpr RecordKind kAbilityType0301Kind = Sized("ConvertAbilityType0301", 24, 24, k0301);

namespace {
// Maps a hexadecimal configuration id to its converter name and record kind. The ids are not
// continuous: 0x3025 has no row. The kinds for 0x3026 and 0x3027 come from an included header,
// while the shutter and ability kinds above have no id in this table. A new row must pair the id
// with a kind of the matching name, since nothing here compares the two.
constexpr HostIdRow kSnapRows[] = {
    {0x1016, "ConvertSnapCfg1016", &kSnapCfg1016Kind, nullptr},
    {0x3003, "ConvertSnapCfg3003", &kSnapCfg3003Kind, nullptr},
    {0x3010, "ConvertSnapCfg3010", &kSnapCfg3010Kind, nullptr},
    {0x3011, "ConvertSnapCfg3011", &kSnapCfg3011Kind, nullptr},
    {0x3012, "ConvertSnapCfg3012", &kSnapCfg3012Kind, nullptr},
    {0x3013, "ConvertSnapCfg3013", &kSnapCfg3013Kind, nullptr},
    {0x3014, "ConvertSnapCfg3014", &kSnapCfg3014Kind, nullptr},
    {0x3015, "ConvertSnapCfg3015", &kSnapCfg3015Kind, nullptr},
    {0x3016, "ConvertContinuousShootParam", &kContinuousShootParamKind, nullptr},
    {0x3017, "ConvertSnapCfg3017", &kSnapCfg3017Kind, nullptr},
    {0x3018, "ConvertSnapCfg3018", &kSnapCfg3018Kind, nullptr},
    {0x3019, "ConvertSnapCfg3019", &kSnapCfg3019Kind, nullptr},
    {0x3020, "ConvertSnapCfg3020", &kSnapCfg3020Kind, nullptr},
    {0x3021, "ConvertSnapCfg3021", &kSnapCfg3021Kind, nullptr},
    {0x3022, "ConvertSnapCfg3022", &kSnapCfg3022Kind, nullptr},
    {0x3023, "ConvertCcdParam", &kCcdParamKind, nullptr},
    {0x3024, "ConvertSnapCfg3024", &kSnapCfg3024Kind, nullptr},
    {0x3026, "ConvertTriggerModeCfg", &kTriggerModeCfgKind, nullptr},
    {0x3027, "ConvertTriggerModeBody", &kTriggerModeBodyKind, nullptr},
    {0x3028, "ConvertSnapCfg3028", &kSnapCfg3028Kind, nullptr},
    {0x3029, "ConvertSnapCfg3029", &kSnapCfg3029Kind, nullptr},
    {0x3030, "ConvertSnapCfg3030", &kSnapCfg3030Kind, nullptr},
};
}  // namespace

// The table has no end marker, so callers must stop at the returned count. The count pointer is
// written without a null check, and the rows stay valid for the whole run.
const HostIdRow *SnapIdRows(size_t *count) {
    *count = sizeof(kSnapRows) / sizeof(kSnapRows[0]);
    return kSnapRows;
}

}  // namespace cfg
