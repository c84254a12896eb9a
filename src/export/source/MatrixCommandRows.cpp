// The one-command rows of the matrix-controller and matrix-decoder exports:
// dynamic decoding, remote playback, logo switch, device status, channel
// configuration, subsystems, loop and plan decoding, alarm display, code
// splitters, sub-decoding joins, PTZ protocols, display outputs and the
// extended source lists; with the records these commands carry that the
// record engine does not hold already.
//
// A "channel slot" request starts with the channel's low byte and three zero
// bytes. A reply whose size word is checked must also be whole: a shorter one
// would leave the record's end as zeros. Addresses are dotted text in the application and a reversed-octet
// word on the device.
#include <stddef.h>
#include <string.h>

#include "Brevant.h"
#include "export/source/ConfigCommandTable.h"
#include "module/config/ConvertDecoder.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

namespace {

using namespace cfg;
using namespace cfg::rows;

// A kind of one direction: `devError` for a wrong device size word on a get.
template <size_t N>
constexpr RecordKind K(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord, SizeWord appWord,
                       uint8_t dirs, bool zeroFill, int32_t devError, const Field (&fields)[N]) {
    // N is deduced from the array, so the field count cannot drift from the table. The kind refers
    // to the array rather than holding its fields, so pass an array of static lifetime, as the
    // namespace-scope tables below are. The two literal kErrParameter values are the same for
    // every kind built here; of the error codes only devError varies.
    return {name, devSize, appSize, devWord, appWord, dirs, kErrParameter, zeroFill, devError, kErrParameter,
            fields, (uint32_t)N};
}
// These fill the devWord and appWord positions of K. BE is the size word in device order and Host
// the one in application order; with NoWord the word on that side takes no part in the conversion.
constexpr SizeWord BE = SizeWord::U32BE;
constexpr SizeWord Host = SizeWord::U32Host;
constexpr SizeWord NoWord = SizeWord::None;

// ---- decoder channel configuration: the size and 68 bytes unchanged ----
constexpr Field kChanCfgFields[] = {Copy(4, 4, 68)};
// One field table serves both directions, since each field names its device offset first and its
// application offset second. Get and set still need separate kinds because their size words
// differ: the get has one on both sides, the set only on the device side.
constexpr RecordKind kChanCfgGet = K("DecoderChannelConfig", 72, 72, BE, Host, TO_APP, true,
                                     kErrDeviceSize, kChanCfgFields);
constexpr RecordKind kChanCfgSet = K("DecoderChannelConfig", 72, 72, BE, NoWord, TO_DEV, true,
                                     kErrDeviceSize, kChanCfgFields);

// ---- device status: a wrong reply size is refused with 17 ----
constexpr Field kChanStatusFields[] = {Copy(0, 0, 12), U32(12, 12, 2), U16(20, 20, 2), Copy(24, 24, 28)};
// The pieces tile the 52 bytes: 12 copied, two 32-bit words up to 20, two 16-bit words up to 24,
// then 28 copied. Numbers go through U32 and U16 because the two sides differ in byte order; Copy
// moves bytes as they are.
constexpr RecordKind kChanStatus = Plain("matrix channel status", 52, 52, kChanStatusFields);
constexpr Field kOutputStatusFields[] = {Copy(0, 0, 36), Copy(37, 37, 31)};
// Byte 36 is left out on purpose of the two copies, which cover 0 to 35 and 37 to 67, so the
// device's value for it does not reach the caller.
constexpr RecordKind kOutputStatus = Plain("matrix output status", 68, 68, kOutputStatusFields);
// The offsets follow from the entry sizes: 4 + 32 * 52 = 1668, then 1668 + 24 * 68 = 3300, and 192
// more bytes end at 3492. Resizing an entry kind means moving everything behind it.
constexpr Field kStatusFields[] = {Sub(kChanStatus, 4, 4, 32), Sub(kOutputStatus, 1668, 1668, 24),
                                   Copy(3300, 3300, 192)};
// The row that uses this kind has an Unchecked reply, so the size word is tested here and not by
// the row. That is why devError is kErrParameter and not the kErrDeviceSize of the other kinds.
constexpr RecordKind kStatus = K("MatrixDeviceStatus", 3492, 3492, BE, Host, TO_APP, true, kErrParameter,
                                 kStatusFields);

// ---- the extended source: the V30 source and 8 further bytes; the loop plan's items lack those 8 ----
constexpr Field kSourceEx492Fields[] = {U32(0, 0),          Copy(4, 4, 4),      Ip4Rev(8, 8),    U16(32, 152),
                                        Copy(34, 154, 70),  Ip4Rev(104, 224),   U16(128, 368),   Copy(130, 370, 3),
                                        Copy(138, 378, 2),  Copy(204, 444, 48)};
// An address takes 24 bytes on the device and 144 in the application, so offsets drift apart by
// 120 after each one: port 32 becomes 152 after the first address, and port 128 becomes 368 after
// the second. The drift of 240 is also the difference between the sizes 252 and 492.
constexpr RecordKind kSourceEx492 = Plain("decoder source, loop plan item", 252, 492, kSourceEx492Fields);
constexpr Field kSourceEx500Fields[] = {U32(0, 0),          Copy(4, 4, 4),      Ip4Rev(8, 8),    U16(32, 152),
                                        Copy(34, 154, 70),  Ip4Rev(104, 224),   U16(128, 368),   Copy(130, 370, 3),
                                        Copy(138, 378, 2),  Copy(204, 444, 56)};
// Only the last copy differs from the 492-byte form: 204 + 56 = 260 on the device and 444 + 56 =
// 500 in the application. A change to any other field belongs in both tables.
constexpr RecordKind kSourceEx500 = Plain("DecoderSourceEx", 260, 500, kSourceEx500Fields);

// Sub steps by the item kind's own sizes. The 64 items end at 8 + 64 * 252 = 16136 on the device
// and 8 + 64 * 492 = 31496 in the application; the last 16 bytes of either record are not mapped.
constexpr Field kLoopPlanFields[] = {U32(4, 4), Sub(kSourceEx492, 8, 8, 64)};
constexpr RecordKind kLoopPlanGet = K("MatrixLoopPlanArray", 16152, 31512, BE, Host, TO_APP, true,
                                      kErrDeviceSize, kLoopPlanFields);
constexpr RecordKind kLoopPlanSet = K("MatrixLoopPlanArray", 16152, 31512, BE, NoWord, TO_DEV, true,
                                      kErrDeviceSize, kLoopPlanFields);

// The first four bytes of an item are copied without swapping, so they are treated as single bytes
// and not as a number.
constexpr Field kPlanItemFields[] = {Copy(0, 0, 4), Sub(kSourceEx500, 4, 4)};
constexpr RecordKind kPlanItem = Plain("plan decode item", 264, 504, kPlanItemFields);
// Here the items fill the records to the end: 12 + 28 * 264 = 7404 and 12 + 28 * 504 = 14124.
constexpr Field kPlanFields[] = {Copy(4, 4, 8), Sub(kPlanItem, 12, 12, 28)};
constexpr RecordKind kPlanGet = K("MatrixPlanDecode", 7404, 14124, BE, Host, TO_APP, true, kErrDeviceSize,
                                  kPlanFields);
constexpr RecordKind kPlanSet = K("MatrixPlanDecode", 7404, 14124, BE, NoWord, TO_DEV, true, kErrDeviceSize,
                                  kPlanFields);

// ---- alarm show mode: the reply's size word is not checked ----
constexpr Field kAlarmShowFields[] = {Copy(4, 4, 1), U16(6, 6), Copy(8, 8, 9)};
// The missing device word goes together with the Unchecked reply of its row; the set below still
// sends a big-endian size word.
constexpr RecordKind kAlarmShowGet = K("AlarmShowMode", 20, 20, NoWord, Host, TO_APP, true, kErrDeviceSize,
                                       kAlarmShowFields);
constexpr RecordKind kAlarmShowSet = K("AlarmShowMode", 20, 20, BE, NoWord, TO_DEV, true, kErrDeviceSize,
                                       kAlarmShowFields);

// ---- code splitter; the association read leaves the size word 0 ----
constexpr Field kSplitterFields[] = {Ip4Rev(4, 4), U16(28, 148), Copy(30, 150, 70)};
// The address again takes 24 device bytes against 144 in the application, which moves the port
// from 28 to 148 and makes the record 120 bytes longer, 220 against 100.
constexpr RecordKind kSplitterGet = K("CodeSplitterConfig", 100, 220, BE, Host, TO_APP, true, kErrDeviceSize,
                                      kSplitterFields);
constexpr RecordKind kSplitterAssocGet = K("code splitter association", 100, 220, BE, NoWord, TO_APP, true,
                                           kErrDeviceSize, kSplitterFields);
// Both the plain and the associated splitter write use this kind; only their reads need different
// ones, because of the caller's size word.
constexpr RecordKind kSplitterSet = K("CodeSplitterConfig", 100, 220, BE, NoWord, TO_DEV, true, kErrDeviceSize,
                                      kSplitterFields);

// The first 17 bytes are laid out like the alarm show record. The source starts at 20 on both
// sides, so the ends are 20 + 260 = 280 and 20 + 500 = 520.
constexpr Field kAssociateFields[] = {Copy(4, 4, 1), U16(6, 6), Copy(8, 8, 9), Sub(kSourceEx500, 20, 20)};
constexpr RecordKind kAssociateSet = K("AssociateDecodeRecord", 280, 520, BE, NoWord, TO_DEV, true, kErrDeviceSize,
                                       kAssociateFields);

// ---- sub-decoding joins: the size and the rest unchanged ----
constexpr Field kJoinFields[] = {Copy(4, 4, 3528)};
// Apart from the size word nothing is swapped in the three join kinds, so a multi-byte value
// inside the copied part would reach the caller in the device's byte order.
constexpr RecordKind kJoin = K("SubDecSystemJoinInfo", 3532, 3532, BE, Host, TO_APP, true, kErrDeviceSize,
                               kJoinFields);
constexpr Field kJoinV40Fields[] = {Copy(4, 4, 12528)};
constexpr RecordKind kJoinV40 = K("sub-decoding joins V40", 12532, 12532, BE, Host, TO_APP, true, kErrDeviceSize,
                                  kJoinV40Fields);
constexpr Field kJoinV41Fields[] = {Copy(4, 4, 85488)};
constexpr RecordKind kJoinV41 = K("sub-decoding joins V41", 85492, 85492, BE, Host, TO_APP, true, kErrDeviceSize,
                                  kJoinV41Fields);

// ---- PTZ protocols: the device's count before its 200 entries, the application's behind them ----
constexpr Field kPtzEntryFields[] = {U32(0, 0), Copy(4, 4, 16)};
constexpr RecordKind kPtzEntry = Plain("PTZ protocol entry", 20, 20, kPtzEntryFields);
// Entry i moves from 8 + 20 * i to 4 + 20 * i, because the device has its count in front. The
// application's entries end at 4 + 200 * 20 = 4004, exactly where its count goes; its last 8 bytes
// are not mapped.
constexpr Field kPtzFields[] = {U32(4, 4004), Sub(kPtzEntry, 8, 4, 200)};
constexpr RecordKind kPtz = K("PtzProtocolList", 4008, 4016, NoWord, Host, TO_APP, true, kErrDeviceSize,
                              kPtzFields);

// ---- remote playback state ----
constexpr Field kPlayStatusFields[] = {U32(4, 4, 6), Copy(28, 28, 72)};
// Six 32-bit words cover offsets 4 to 27 and are swapped; the 72 bytes behind them are copied as
// they are.
constexpr RecordKind kPlayStatus = K("RemotePlayStatus", 100, 100, NoWord, Host, TO_APP, true, kErrDeviceSize,
                                     kPlayStatusFields);

// ---- the extended source list; items keep their first words ----
// An item of the list is the record of an extended dynamic decoding.
constexpr const RecordKind &DecoderSourceExtended = kDynamicDecodeExKind;
// Rewrite has to stand behind Sub: it carries the first word of each of the 64 items over again,
// at strides 384 and 624, replacing what the item kind put there. The items end 16 bytes before
// the end of either record.
constexpr Field kListExFields[] = {U32(4, 4), Sub(DecoderSourceExtended, 8, 8, 64),
                                   Rewrite(U32(8, 8, 64, 384, 624))};
// The device's size word is not checked on this read, in line with the Unchecked reply of its row,
// while the read from older devices does check it.
constexpr RecordKind kListExGet = K("DecoderSourceListEx", 24600, 39960, NoWord, Host, TO_APP, true,
                                    kErrDeviceSize, kListExFields);
constexpr RecordKind kListExSet = K("DecoderSourceListEx", 24600, 39960, BE, Host, TO_DEV, true, kErrDeviceSize,
                                    kListExFields);
// The older devices' 16-item list built from (and read back into) the first
// 16 extended items: first word, address B, port B, three bytes, user name
// and password. A read fills only these fields.
constexpr Field kExAsOldItemFields[] = {U32(0, 0), Ip4Rev(4, 228), U16(8, 372), Copy(10, 374, 3),
                                        Copy(16, 448, 48)};
// The item has no size words and no zero fill, so whatever lies outside the listed fields is left
// to the enclosing list kind.
constexpr RecordKind kExAsOldItem = K("extended source as older item", 64, 624, NoWord, NoWord, BOTH, false,
                                      kErrDeviceSize, kExAsOldItemFields);
// SubS states the strides explicitly, 64 on the device and 624 in the application. The 16 items
// end at 8 + 16 * 64 = 1032 of 1048 device bytes, and at 8 + 16 * 624 = 9992 in the application,
// so items 16 to 63 are not touched.
constexpr Field kListExOldFields[] = {U32(4, 4), SubS(kExAsOldItem, 8, 8, 16, 64, 624)};
// Without zero fill and without an application size word, the caller's record keeps its other
// contents, the size word included. Switching zero fill on would wipe items 16 to 63 and the
// fields an older device cannot supply.
constexpr RecordKind kListExOldGet = K("extended source list, older device", 1048, 39960, BE, NoWord, TO_APP,
                                       false, kErrDeviceSize, kListExOldFields);
// The set does fill with zeros, so gaps in the request, such as the 16 bytes behind the last item,
// do not carry leftover memory to the device.
constexpr RecordKind kListExOldSet = K("extended source list, older device", 1048, 39960, BE, Host, TO_DEV, true,
                                       kErrDeviceSize, kListExOldFields);

// ---- the older single source (76 bytes) built from a newer one ----
constexpr Field kV30ToSourceFields[] = {Text(4, 224, 16), Copy(20, 368, 2), Copy(22, 370, 3), Text(28, 444, 32),
                                        Text(60, 476, 16)};
// Both sides are application records here, with the older one in the device position. That is why
// its size word is Host and the port is a plain two-byte Copy: swapping belongs to the row's own
// kind, kDynamicDecodeKind, and would otherwise happen twice.
constexpr RecordKind kV30ToSource = K("V30 source as older source", 76, 492, Host, NoWord, TO_DEV, true,
                                      kErrDeviceSize, kV30ToSourceFields);
constexpr Field kExToSourceFields[] = {Text(4, 228, 16), Copy(20, 372, 2), Copy(22, 374, 3), Text(28, 448, 32),
                                       Text(60, 480, 16)};
// The same five fields as in the V30 form, each 4 bytes further on in the newer record, for
// example the port at 372 instead of 368.
constexpr RecordKind kExToSource = K("extended source as older source", 76, 624, Host, NoWord, TO_DEV, true,
                                     kErrDeviceSize, kExToSourceFields);

// The bridge functions share one signature so that WithCompat can attach them to a row. This one
// only works from newer to older, as its kind allows TO_DEV alone.
int32_t V30ToSource(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kV30ToSource, older, olderLen, newer, newerLen, direction);
}
int32_t ExToSource(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kExToSource, older, olderLen, newer, newerLen, direction);
}
// Attached to both the read and the write row of the older subsystem command, so the direction
// passed in decides which record is the source.
int32_t SubSystemToV40(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kMatrixSubSystemToV40Kind, older, olderLen, newer, newerLen, direction);
}
// The subsystem table as it is sent: the two words at its end stay on the application side.
int32_t SubSystemWithoutTail(uint8_t *sent, size_t sentLen, uint8_t *caller, size_t callerLen, int32_t direction) {
    // 53764 + 8 = 53772, the size of NET_VIG_MATRIX_SUBSYSTEM_INFO as asserted below.
    constexpr size_t kTailAt = 53764, kTailLen = 8;
    // The first length test makes room for the tail written below, and the second makes the
    // caller's record at least as long as the one sent, so the copy stays inside both. A get is
    // refused, as this function only builds requests.
    if (direction != kDirSet || sentLen < kTailAt + kTailLen || callerLen < sentLen) return kErrParameter;
    memcpy(sent, caller, kTailAt);
    // The tail is cleared in the sent copy only; the caller's own two words stay as they are.
    memset(sent + kTailAt, 0, kTailLen);
    return 0;
}
int32_t DisplayOldToV40(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kMatrixDisplayOldToV40Kind, older, olderLen, newer, newerLen, direction);
}

// The tables above use literal offsets, so these assertions tie them to the public structures. A
// changed member or packing then stops the build instead of shifting fields silently.
static_assert(sizeof(NET_VIG_DECODER_SOURCE) == 76 && sizeof(NET_VIG_DECODER_SOURCE_V30) == 492);
// These are the application offsets kV30ToSource reads the port and the user name from.
static_assert(offsetof(NET_VIG_DECODER_SOURCE_V30, wPortB) == 368 &&
              offsetof(NET_VIG_DECODER_SOURCE_V30, sUserName) == 444);
static_assert(sizeof(NET_VIG_DECODER_SOURCE_EX) == 500 && sizeof(NET_VIG_MATRIX_REMOTE_PLAY) == 252);
static_assert(offsetof(NET_VIG_MATRIX_REMOTE_PLAY, dwPlayMode) == 72 &&
              offsetof(NET_VIG_MATRIX_REMOTE_PLAY, struStopTime) == 100);
// Play mode and stop time both lie 128 bytes further on than in the 252-byte form: 72 becomes 200
// and 100 becomes 228.
static_assert(sizeof(NET_VIG_MATRIX_REMOTE_PLAY_V41) == 444 &&
              offsetof(NET_VIG_MATRIX_REMOTE_PLAY_V41, dwPlayMode) == 200 &&
              offsetof(NET_VIG_MATRIX_REMOTE_PLAY_V41, struStopTime) == 228);
static_assert(sizeof(NET_VIG_MATRIX_REMOTE_PLAY_STATUS) == 100 && sizeof(NET_VIG_LOGO_HEADER) == 28);
static_assert(sizeof(NET_VIG_DECODER_CHAN_CFG) == 72 && sizeof(NET_VIG_MATRIX_CHAN_STATUS) == 52);
// The 5316-byte status has a row without a reply kind, so its conversion is not done by the table.
static_assert(sizeof(NET_VIG_MATRIX_DEVICE_STATUS) == 3492 && sizeof(NET_VIG_MATRIX_DEVICE_STATUS_V41) == 5316);
static_assert(sizeof(NET_VIG_MATRIX_SUBSYSTEM_INFO) == 53772 && sizeof(NET_VIG_MATRIX_SUBSYSTEM_INFO_V40) == 87852);
static_assert(sizeof(NET_VIG_MATRIX_LOOP_PLAN_ARRAY) == 31512 && sizeof(NET_VIG_MATRIX_PLAN_DECODE) == 14124);
static_assert(sizeof(NET_VIG_ALARM_SHOW_MODE) == 20 && sizeof(NET_VIG_CODE_SPLITTER_CFG) == 220);
static_assert(offsetof(NET_VIG_CODE_SPLITTER_CFG, wPort) == 148 && sizeof(NET_VIG_ASSOCIATE_DECODE) == 520);
static_assert(sizeof(NET_VIG_SUBDEC_JOIN_INFO) == 3532 && sizeof(NET_VIG_SUBDEC_JOIN_INFO_V40) == 12532 &&
              sizeof(NET_VIG_SUBDEC_JOIN_INFO_V41) == 85492);
// The count's offset 4004 is the application side of the first field in kPtzFields.
static_assert(sizeof(NET_VIG_PTZ_PROTOCOL_LIST) == 4016 && offsetof(NET_VIG_PTZ_PROTOCOL_LIST, dwCount) == 4004);
static_assert(sizeof(NET_VIG_MATRIX_DISPLAY_CFG_V40) == 312 && sizeof(NET_VIG_MATRIX_DISPLAY_CFG_V41) == 296);
// kExToSource and kExAsOldItem both rely on these offsets, so a change here affects the single
// source and the older list alike.
static_assert(sizeof(NET_VIG_DECODER_SOURCE_EXTENDED) == 624 &&
              offsetof(NET_VIG_DECODER_SOURCE_EXTENDED, wPortB) == 372 &&
              offsetof(NET_VIG_DECODER_SOURCE_EXTENDED, sUserName) == 448);
static_assert(sizeof(NET_VIG_DECODER_SOURCE_LIST_EX) == 39960);

// ---- rows ----------------------------------------------------------------------------------------------------

// The subsystem table of the oldest generation.
constexpr const RecordKind &MatrixSubSystemTable = kMatrixSubSystemInfoKind;

// The limit goes with the command, not with the export: the V40 exports wait 60 seconds on their
// own commands, but their "/old" rows send 0x40550 or 0x40551 and use 30.
constexpr uint32_t kSubSystemTimeOutMs = 30000;
constexpr uint32_t kSubSystemV40TimeOutMs = 60000;

using Q = Request;
using P = Reply;

// A row gives name, command, request form, request kind, reply size, reply check and reply kind. A
// "/old" row is the same export spoken to an older device, so 0x40500 occurs three times, twice
// with a bridge from a newer source. For kinds defined above, the reply size must equal the kind's
// device size. ExactLeading goes with kinds that name a device size word; Unchecked goes with
// those that do not, kStatus excepted. A sized reply without a kind, like the 3532-byte V40 "/old"
// joins, is left in device layout, the form matrixlift::JoinV40FromOlder takes.
constexpr Row kRows[] = {
    // Dynamic decoding and remote playback of a decode channel.
    R("NET_VIG_MatrixStartDynamic", 0x40500, Q::ChannelSlots, &kDynamicDecodeKind, 0, P::None, nullptr),
    R("NET_VIG_MatrixStartDynamic_V30", 0x40534, Q::ChannelSlots, &kStreamSourceKind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_MatrixStartDynamic_V30/old", 0x40500, Q::ChannelSlots, &kDynamicDecodeKind, 0, P::None,
                 nullptr),
               V30ToSource),
    R("NET_VIG_MatrixStopDynamic", 0x40501, Q::ChannelSlots, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixSetRemotePlay", 0x40530, Q::ChannelSlots, &kRemotePlayKind, 0, P::None, nullptr),
    R("NET_VIG_MatrixSetRemotePlayControl", 0x40531, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetRemotePlayStatus", 0x40532, Q::ChannelSlots, nullptr, 100, P::Unchecked, &kPlayStatus),
    R("NET_VIG_MatrixSetRemotePlay_V41", 0x11190D, Q::ChannelSlots, &kRemotePlayV41Kind, 0, P::None, nullptr),

    // Logo switch, device status and channel configuration.
    R("NET_VIG_LogoSwitch", 0x40542, Q::ChannelSlotWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetDeviceStatus", 0x40541, Q::None, nullptr, 3492, P::Unchecked, &kStatus),
    R("NET_VIG_MatrixGetDeviceStatus_V41", 0x111906, Q::None, nullptr, 5316, P::Unchecked, nullptr),
    R("NET_VIG_MatrixGetDeviceStatus_V41/old", 0x40541, Q::None, nullptr, 3492, P::Unchecked, nullptr),
    WithoutReset(R("NET_VIG_MatrixGetDecChanCfg", 0x40543, Q::ChannelSlots, nullptr, 72, P::ExactLeading, &kChanCfgGet)),
    R("NET_VIG_MatrixSetDecChanCfg", 0x40544, Q::ChannelSlots, &kChanCfgSet, 0, P::None, nullptr),

    // Subsystems.
    WithTimeOut(R("NET_VIG_MatrixGetSubSystemInfo", 0x40550, Q::None, nullptr, 24972, P::ExactLeading,
                  &MatrixSubSystemTable),
                kSubSystemTimeOutMs),
    WithTimeOut(WithCompat(R("NET_VIG_MatrixSetSubSystemInfo", 0x40551, Q::None, &MatrixSubSystemTable, 0,
                             P::None, nullptr),
                           SubSystemWithoutTail),
                kSubSystemTimeOutMs),
    WithTimeOut(R("NET_VIG_MatrixGetSubSystemInfo_V40", 0x111320, Q::None, nullptr, 44652, P::Unchecked,
                  &kMatrixSubSystemInfoV40Kind),
                kSubSystemV40TimeOutMs),
    WithTimeOut(WithCompat(R("NET_VIG_MatrixGetSubSystemInfo_V40/old", 0x40550, Q::None, nullptr, 24972,
                             P::Unchecked, &kMatrixSubSystemInfoKind),
                           SubSystemToV40),
                kSubSystemTimeOutMs),
    WithTimeOut(R("NET_VIG_MatrixSetSubSystemInfo_V40", 0x111321, Q::None, &kMatrixSubSystemInfoV40Kind, 0, P::None,
                  nullptr),
                kSubSystemV40TimeOutMs),
    WithTimeOut(WithCompat(R("NET_VIG_MatrixSetSubSystemInfo_V40/old", 0x40551, Q::None, &kMatrixSubSystemInfoKind,
                             0, P::None, nullptr),
                           SubSystemToV40),
                kSubSystemTimeOutMs),

    // Loop plans, plan decoding and alarm display.
    R("NET_VIG_MatrixSetLoopPlanArray", 0x40554, Q::ChannelSlots, &kLoopPlanSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetLoopPlanArray", 0x40555, Q::ChannelSlots, nullptr, 16152, P::ExactLeading, &kLoopPlanGet),
    R("NET_VIG_MatrixSetPlanDecode", 0x4055B, Q::ChannelSlots, &kPlanSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetPlanDecode", 0x4055C, Q::ChannelSlots, nullptr, 7404, P::ExactLeading, &kPlanGet),
    R("NET_VIG_MatrixSetAlarmShowMode", 0x40552, Q::None, &kAlarmShowSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetAlarmShowMode", 0x40553, Q::None, nullptr, 20, P::Unchecked, &kAlarmShowGet),
    R("NET_VIG_MatrixAlarmShowControl", 0x40559, Q::ChannelSlotWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixAlarmTurn", 0x4055A, Q::ChannelSlotWords, nullptr, 0, P::None, nullptr),

    // Code splitters and associated decoding.
    R("NET_VIG_MatrixSetCodeSplitter", 0x40556, Q::ChannelSlots, &kSplitterSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetCodeSplitter", 0x40557, Q::ChannelSlots, nullptr, 100, P::ExactLeading, &kSplitterGet),
    R("NET_VIG_SetCodeSplitterAssociate", 0x40560, Q::Words, &kSplitterSet, 0, P::None, nullptr),
    R("NET_VIG_GetCodeSplitterAssociate", 0x40561, Q::Words, nullptr, 100, P::ExactLeading, &kSplitterAssocGet),
    R("NET_VIG_MatrixStartDynamicAssociateDecode", 0x40558, Q::ChannelSlots, &kAssociateSet, 0, P::None, nullptr),

    // Sub-decoding joins.
    R("NET_VIG_MatrixGetSubDecSystemJoinInfo", 0x4055E, Q::None, nullptr, 3532, P::ExactLeading, &kJoin),
    R("NET_VIG_MatrixGetSubDecSystemJoinInfo_V40", 0x111323, Q::None, nullptr, 12532, P::ExactLeading, &kJoinV40),
    R("NET_VIG_MatrixGetSubDecSystemJoinInfo_V40/old", 0x4055E, Q::None, nullptr, 3532, P::ExactLeading, nullptr),
    R("NET_VIG_MatrixGetSubDecSystemJoinInfo_V41", 0x11190B, Q::None, nullptr, 85492, P::ExactLeading, &kJoinV41),

    // PTZ protocols of a decode channel.
    WithoutReset(R("NET_VIG_GetPTZProtocol_Ex", 0x4055D, Q::Channel, nullptr, 4008, P::Unchecked, &kPtz)),

    // Display outputs: V40 and the oldest form lifted to it; V41.
    R("NET_VIG_MatrixGetDisplayCfg_V40", 0x111324, Q::ChannelSlots, nullptr, 212, P::Unchecked,
      &kMatrixDisplayCfgV40Kind),
    WithCompat(R("NET_VIG_MatrixGetDisplayCfg_V40/old", 0x4053B, Q::ChannelSlots, nullptr, 48, P::Unchecked,
                 &kMatrixDisplayCfgOldKind),
               DisplayOldToV40),
    R("NET_VIG_MatrixSetDisplayCfg_V40", 0x111325, Q::ChannelSlots, &kMatrixDisplayCfgV40Kind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_MatrixSetDisplayCfg_V40/old", 0x4053C, Q::ChannelSlots, &kMatrixDisplayCfgOldKind, 0,
                 P::None, nullptr),
               DisplayOldToV40),
    R("NET_VIG_MatrixGetDisplayCfg_V41", 0x111904, Q::ChannelSlots, nullptr, 296, P::Unchecked,
      &kMatrixDisplayCfgV41Kind),
    R("NET_VIG_MatrixSetDisplayCfg_V41", 0x111905, Q::ChannelSlots, &kMatrixDisplayCfgV41Kind, 0, P::None, nullptr),

    // Extended loop and dynamic decoding.
    R("NET_VIG_MatrixSetLoopDecChanInfo_EX", 0x219052, Q::ChannelSlots, &kListExSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixSetLoopDecChanInfo_EX/old", 0x40521, Q::ChannelSlots, &kListExOldSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetLoopDecChanInfo_EX", 0x219053, Q::ChannelSlots, nullptr, 24600, P::Unchecked, &kListExGet),
    R("NET_VIG_MatrixGetLoopDecChanInfo_EX/old", 0x40520, Q::ChannelSlots, nullptr, 1048, P::ExactLeading,
      &kListExOldGet),
    R("NET_VIG_MatrixStartDynamic_EX", 0x219051, Q::ChannelSlots, &kDynamicDecodeExKind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_MatrixStartDynamic_EX/old", 0x40500, Q::ChannelSlots, &kDynamicDecodeKind, 0, P::None,
                 nullptr),
               ExToSource),
};

}  // namespace

// The table has static lifetime, so the caller must not free it and may keep the pointer. count is
// written without a test and must not be null. The size is taken here because the array type is
// lost once a pointer is returned.
const Row *MatrixRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
