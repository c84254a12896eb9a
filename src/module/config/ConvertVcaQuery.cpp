// Records of the exports that send their own device commands: patrol
// tracks, limit angles, the track mode, the draw mode and the analysis
// version.
#include "module/config/ConvertVcaCfg.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

constexpr Field kPatrolItemFields[] = {U16(0, 0), Copy(2, 2, 1)};
constexpr RecordKind kPatrolItem = Loose("patrol item", 8, 8, kPatrolItemFields);

// Track mode parts, chosen by the mode byte at 4.
// Parts at record offset 8 (device 12 bytes, application 16).
constexpr Field kTrackMode2Fields[] = {U32(0, 0), Copy(4, 4, 8)};
constexpr RecordKind kTrackMode2 = Loose("track mode 2", 12, 16, kTrackMode2Fields);
constexpr Field kTrackModePointFields[] = {PointF(0, 0), Copy(4, 8, 8)};
constexpr RecordKind kTrackModePoint = Loose("track mode 0 and 1", 12, 16, kTrackModePointFields);
constexpr UnionMember kTrackModes[] = {{0, &kTrackModePoint}, {1, &kTrackModePoint}, {2, &kTrackMode2}};
constexpr UnionDesc kTrackModeUnion = {"track mode part", 12, 16, 4, 4, 1, kTrackModes, 3};

}  // namespace

constexpr Field kPatrolFields[] = {ApiSize<100>(), Sub(kPatrolItem, 4, 4, 10)};
constexpr RecordKind kPatrolTrackKind = Rec("ConvertPatrolTrack", 100, 100, false, false, kPatrolFields);

// Each PTZ position is four u16 (the target's eight bytes all written). The
// exports exchange 56-byte records; the content ends at 36.
constexpr Field kLimitAngleFields[] = {Copy(0, 0, 1), U16(4, 4, 16)};
constexpr RecordKind kLimitAngleKind = Loose("ConvertLimitAngle", 56, 56, kLimitAngleFields);

constexpr Field kTrackModeFields[] = {DevSize<20>(), ApiSize<24>(), Copy(4, 4, 2), UnionOf(kTrackModeUnion, 8, 8)};
constexpr RecordKind kTrackModeKind = Loose("ConvertTrackMode", 20, 24, kTrackModeFields);

constexpr Field kDrawModeFields[] = {Copy(4, 4, 4)};
constexpr RecordKind kVcaDrawModeKind = KindE("ConvertVcaDrawMode", 12, 12, SizeWord::None, SizeWord::U32Host,
                                              kErrDeviceSize, kErrParameter, true, TO_APP, kDrawModeFields);

constexpr Field kVcaVersionFields[] = {U16(0, 0, 5), Copy(10, 10, 2)};
constexpr RecordKind kVcaVersionKind = Loose("ConvertVcaVersion", 20, 12, kVcaVersionFields, TO_APP);

// Binary ability answers of types 0x110 and 0x100 (device to application).
constexpr Field kAbility0110Fields[] = {U32(4, 4), Copy(8, 8, 3)};
constexpr RecordKind kAbilityType0110Kind = KindE("ConvertAbilityType0110", 20, 20, SizeWord::None,
                                                  SizeWord::U32Host, kErrDeviceSize, kErrParameter, false, TO_APP,
                                                  kAbility0110Fields);
// Condition byte 7: two bytes, and the size field reads 4.
constexpr Field kAbility0110Mode7Fields[] = {ApiSize<4>(), U32(4, 4), Copy(8, 8, 2)};
constexpr RecordKind kAbilityType0110Mode7Kind = KindE("ConvertAbilityType0110Mode7", 20, 20, SizeWord::None,
                                                       SizeWord::None, kErrDeviceSize, kErrParameter, false, TO_APP,
                                                       kAbility0110Mode7Fields);
constexpr Field kAbility0100Fields[] = {Copy(4, 4, 16)};
constexpr RecordKind kAbilityType0100Kind = KindE("ConvertAbilityType0100", 44, 44, SizeWord::None,
                                                  SizeWord::U32Host, kErrDeviceSize, kErrParameter, true, TO_APP,
                                                  kAbility0100Fields);

}  // namespace cfg
