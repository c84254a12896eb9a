// Transparent-channel records of both layouts and the lifts between them, the
// camera list entry, the united-matrix blocks and the encode joint.
#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// Old layout entry (20 / 32): the device's first byte is always 1 on a set.
constexpr Field kTranEntryFields[] = {Const8(0, 0, 1, TO_DEV), Copy(1, 0, 3),     Ip4Rev(4, 4), U16(8, 20),
                                      Copy(10, 22, 2),         Copy(12, 24, 8)};
constexpr RecordKind kTranEntry = Plain("transparent channel entry", 20, 32, kTranEntryFields);
// 64 entries after an 8-byte head give 8 + 64 * 20 = 1288 device bytes and 8 + 64 * 32 = 2056
// application bytes, the same totals the two size fields carry. A change to the entry size must
// reach all of them.
constexpr Field kTranInfo[] = {Copy(4, 4, 4), SubS(kTranEntry, 8, 8, 64, 20, 32), ApiSize<2056>(), DevSize<1288>()};

// V30 layout entry (104 / 224).
constexpr Field kTranEntryV30Fields[] = {Const8(0, 0, 1, TO_DEV), Copy(1, 0, 3),     Ip4Rev(4, 4),
                                         U16(28, 148),            Copy(30, 150, 10), Copy(40, 160, 32),
                                         Copy(72, 192, 16)};
// Only the IPv4 part of the address is carried: device bytes 8-27 and application bytes 20-147
// have no field, which is why the port-sized value jumps to 28 and 148. The last 16 bytes of both
// entries are not named either.
constexpr RecordKind kTranEntryV30 = Plain("transparent channel entry V30", 104, 224, kTranEntryV30Fields);
constexpr Field kTranInfoV30[] = {Copy(4, 4, 4), SubS(kTranEntryV30, 8, 8, 64, 104, 224), ApiSize<14344>(),
                                  DevSize<6664>()};

// Old device entry -> V30 application entry; the entry bytes not named keep what the caller had.
constexpr Field kTranToV30EntryFields[] = {Copy(1, 0, 3), Ip4Rev(4, 4), U16(8, 148), Copy(12, 152, 5)};
// The false here has to agree with the false in kMatrixTranInfoToV30Kind: clearing the output at
// either level would lose the entry bytes that are left to the caller.
constexpr RecordKind kTranToV30Entry = KindE("transparent entry old to V30", 20, 224, SizeWord::None, SizeWord::None,
                                             kErrDeviceSize, kErrParameter, false, TO_APP, kTranToV30EntryFields);
constexpr Field kTranToV30[] = {ApiSize<14344>(), Copy(4, 4, 2), SubS(kTranToV30Entry, 8, 8, 64, 20, 224)};

// V30 application entry -> old application entry.
constexpr Field kTranV30ToOldEntryFields[] = {Copy(0, 0, 3), Copy(4, 4, 16), Copy(148, 20, 2), Copy(152, 24, 5)};
// Both sides are application layouts, so the address stays text and the 16-bit value at 148 is
// copied without a byte swap. Entry bytes 150-151 and those from 157 on are not carried over.
constexpr RecordKind kTranV30ToOldEntry = Plain("transparent entry V30 to old", 224, 32, kTranV30ToOldEntryFields);
constexpr Field kTranV30ToOld[] = {Copy(0, 0, 6), SubS(kTranV30ToOldEntry, 8, 8, 64, 224, 32)};

// Camera list entry: the stream-source head, then device 130-251 carried unchanged.
constexpr Field kCameraList[] = {Copy(4, 4, 1),    Ip4Rev(8, 8),  U16(32, 152),     Copy(34, 154, 1),
                                 Ip4Rev(104, 224), U16(128, 368), Copy(130, 370, 122)};

constexpr Field kUnitedBlockFields[] = {Copy(0, 0, 7),   U32(8, 8),       PairRev(12, 12), U16(36, 156),
                                        Copy(38, 158, 5)};
// The block kind is defined further down; this table just refers to it, with the strides given
// outright. Thirteen blocks end at 4 + 13 * 44 = 576 and 4 + 13 * 164 = 2136, where the 32 copied
// bytes begin.
constexpr Field kUnitedInfo[] = {SubS(kUnitedMatrixBlockKind, 4, 4, 13, 44, 164), Copy(576, 2136, 32)};

// The address goes through PairNet, not the Rev form used by the other tables here, so these rows
// are not interchangeable. The last 20 bytes on both sides have no field.
constexpr Field kEncodeJoint[] = {Copy(4, 4, 2), PairNet(8, 8), U16(32, 152, 2)};

}  // namespace

// SizeWord::None leaves the size words untested; they are handled by the size fields in the table
// instead.
const RecordKind kMatrixTranInfoKind =
    KindE("ConvertMatrixTranInfo", 1288, 2056, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter,
          true, BOTH, kTranInfo);
const RecordKind kMatrixTranInfoV30Kind =
    KindE("ConvertMatrixTranInfoV30", 6664, 14344, SizeWord::None, SizeWord::None, kErrDeviceSize,
          kErrParameter, true, BOTH, kTranInfoV30);
const RecordKind kMatrixTranInfoToV30Kind =
    KindE("ConvertMatrixTranInfoToV30", 1288, 14344, SizeWord::None, SizeWord::None, kErrDeviceSize,
          kErrParameter, false, TO_APP, kTranToV30, kNoError);
const RecordKind kMatrixTranInfoV30ToOldKind =
    KindE("ConvertMatrixTranInfoV30ToOld", 14344, 2056, SizeWord::None, SizeWord::None, kErrDeviceSize,
          kErrParameter, true, TO_APP, kTranV30ToOld, kNoError);
// Each of the two address slots widens from 24 to 144 bytes, so offsets differ by 120 after the
// first and by 240 after the second: 130 maps to 370, and 252 bytes become 492.
const RecordKind kCameraListInfoKind = KindE("ConvertCameraListInfo", 252, 492, SizeWord::U32BE, SizeWord::U32Host,
                                             kErrDeviceSize, kErrParameter, true, TO_APP, kCameraList);
// A block has no size word, because its first seven bytes are data; the size check belongs to the
// enclosing record, whose blocks start at byte 4.
const RecordKind kUnitedMatrixBlockKind = KindE("ConvertUnitedMatrixInfo", 44, 164, SizeWord::None, SizeWord::None,
                                                kErrDeviceSize, kErrParameter, true, TO_APP, kUnitedBlockFields);
const RecordKind kUnitedMatrixInfoKind = KindE("united matrices", 608, 2168, SizeWord::U32BE, SizeWord::U32Host,
                                               kErrDeviceSize, kErrParameter, true, TO_APP, kUnitedInfo);
const RecordKind kMatrixEncodeJointKind = KindE("ConvertMatrixEncodeJoint", 56, 176, SizeWord::U32BE, SizeWord::U32Host,
                                                kErrDeviceSize, kErrParameter, true, TO_APP, kEncodeJoint);

}  // namespace cfg
