// Server lists, text entries, the text records of 1012/1013 and 1020/1021,
// and the records that pass unchanged apart from their size.
#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

// The address grows from a 4-byte word to 16 bytes of text, which moves the 128-byte block from 4
// to 16 and makes the entries 132 and 144 bytes long.
constexpr Field kServerFields[] = {Ip4Rev(0, 0), Copy(4, 16, 128)};
constexpr RecordKind kServer = Plain("server list entry", 132, 144, kServerFields);
// Eight entries follow the size word: 4 + 8 * 132 = 1060 on the device and 4 + 8 * 144 = 1156 in
// the application.
constexpr Field kCmd230Fields[] = {Sub(kServer, 4, 4, 8)};

// The address pair takes 24 bytes on the device and 144 in the application. Every later row is
// therefore shifted by 120, as in 28 to 148 and 156 to 276.
constexpr Field kServerV30Fields[] = {
    Copy(0, 0, 4),        // entry type, bytes 1-2, byte 3
    PairRev(4, 4),        // server address
    Copy(28, 148, 128),   // text
    U16(156, 276),        // entry value
    Copy(158, 278, 66),   // tail block
};
constexpr RecordKind kServerV30 = Plain("ConvertServerEntryV30", 224, 344, kServerV30Fields);
// 4 + 16 * 224 = 3588 and 4 + 16 * 344 = 5508, the sizes of the whole record.
constexpr Field kCmd1038Fields[] = {Sub(kServerV30, 4, 4, 16)};

constexpr Field kTextEntryFields[] = {
    Copy(0, 0, 32), Copy(32, 32, 16), Copy(48, 48, 128),  // 32 bytes, 16 raw, two 64-byte blocks
    U16(176, 176),
    Copy(178, 178, 8),    // two u32, raw words
    Copy(186, 186, 2),    // u16, not swapped
};
constexpr RecordKind kTextEntry = Plain("text entry", 188, 188, kTextEntryFields);
// The ten entries end at 4 + 10 * 188 = 1884, so the last 16 bytes of the 1900 have no row.
constexpr Field kCmd1010Fields[] = {Copy(0, 0, 2), Sub(kTextEntry, 4, 4, 10)};

constexpr Field kCmd274Fields[] = {Copy(0, 0, 2), U16(2, 2), Copy(4, 4, 32), Copy(36, 36, 16), Copy(52, 52, 128),
                                   Copy(180, 180, 16)};

constexpr Field kNameAddrFields[] = {Copy(0, 0, 32), Copy(32, 32, 48)};
// The rows fill all 80 application bytes but only the first 80 of the 96 on the device.
constexpr RecordKind kNameAddr = Plain("name and address", 96, 80, kNameAddrFields);
// Texts 4-6 lie 64 bytes apart on the device and 48 apart in the application. The three entries
// then end at 292 + 3 * 96 = 580 and 244 + 3 * 80 = 484, where the next row starts.
constexpr Field kCmd1012Fields[] = {
    Copy(4, 4, 96),       // texts 1-3
    Copy(100, 100, 48), Copy(164, 148, 48), Copy(228, 196, 48),  // texts 4-6
    Sub(kNameAddr, 292, 244, 3),
    Copy(580, 484, 4),
    U16(584, 488),
};

constexpr Field kCmd1020Fields[] = {Copy(4, 4, 64), U16(68, 68, 32)};

// The block is the whole record after the size word: 4 + 2560 = 2564.
constexpr Field kCmd1050Fields[] = {Copy(4, 4, 2560)};
constexpr Field kCmd1052Fields[] = {Copy(4, 4, 1280)};
constexpr Field kCmd250Fields[] = {Copy(4, 4, 340)};
// No size word here, so copying starts at 0; bytes 113-127 have no row.
constexpr Field kCmd226Fields[] = {Copy(0, 0, 113)};
constexpr Field kCmd228Fields[] = {Copy(0, 0, 448)};

}  // namespace

constexpr RecordKind kBaseCfgCmd230Kind = Sized("ConvertBaseCfgCmd230", 1060, 1156, kCmd230Fields);
constexpr RecordKind kBaseCfgCmd1038Kind = Sized("ConvertBaseCfgCmd1038", 3588, 5508, kCmd1038Fields);
constexpr RecordKind kBaseCfgCmd1010Kind = Plain("ConvertBaseCfgCmd1010", 1900, 1900, kCmd1010Fields);
constexpr RecordKind kBaseCfgCmd274Kind = Plain("ConvertBaseCfgCmd274", 196, 196, kCmd274Fields);
constexpr RecordKind kBaseCfgCmd1012Kind = Sized("ConvertBaseCfgCmd1012", 660, 564, kCmd1012Fields);
constexpr RecordKind kBaseCfgCmd1020Kind = Sized("ConvertBaseCfgCmd1020", 196, 148, kCmd1020Fields);
constexpr RecordKind kBaseCfgCmd1050Kind = Sized("ConvertBaseCfgCmd1050", 2564, 2564, kCmd1050Fields);
constexpr RecordKind kBaseCfgCmd1052Kind = Sized("ConvertBaseCfgCmd1052", 1284, 1284, kCmd1052Fields);
constexpr RecordKind kBaseCfgCmd250Kind = Sized("ConvertBaseCfgCmd250", 344, 344, kCmd250Fields);
constexpr RecordKind kBaseCfgCmd226Kind = Plain("ConvertBaseCfgCmd226", 128, 128, kCmd226Fields);
constexpr RecordKind kBaseCfgCmd228Kind = Plain("ConvertBaseCfgCmd228", 464, 464, kCmd228Fields);

}  // namespace cfg
