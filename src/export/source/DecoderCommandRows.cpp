// The decoder and matrix-decoder exports as rows of the one-command table:
// decoder channel control, channel records and link status, the decoding
// channels of a matrix (status, information, loop decoding, enables, video
// standard), transparent channel tables, display outputs and the control
// command of a passive-decode channel. The records of several rows are built
// by the decoder and matrix converters; the lists of decoding sources and the
// small records of these commands are kinds of this file.
#include <stddef.h>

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

// ---- decoding sources and their lists ------------------------------------------------------------------------

// One source of a list (device 64, application 76): the first word is carried.
constexpr Field kSourceFields[] = {U32(0, 0),        Ip4Rev(4, 4),     U16(8, 20),
                                   Copy(10, 22, 6),  Copy(16, 28, 32), Copy(48, 60, 16)};
constexpr RecordKind kSource = Plain("decoding source", 64, 76, kSourceFields);
// The list: the list word, then 16 sources.
constexpr Field kSourceListFields[] = {U32(4, 4), SubS(kSource, 8, 8, 16, 64, 76)};
// A set writes the device length and does not read the caller's size; a get
// writes the caller's size and does not read the device length.
constexpr RecordKind kSourceListSet = KindE("DecoderSourceList", 1048, 1224, SizeWord::U32BE, SizeWord::None,
                                            kErrDeviceSize, kErrParameter, true, TO_DEV, kSourceListFields);
constexpr RecordKind kSourceListGet = KindE("DecoderSourceList", 1048, 1224, SizeWord::None, SizeWord::U32Host,
                                            kErrDeviceSize, kErrParameter, true, TO_APP, kSourceListFields);
// The older device's list read for a caller holding the V30 list: its length must be 1048 (6).
constexpr RecordKind kSourceListChecked = KindE("DecoderSourceList", 1048, 1224, SizeWord::U32BE,
                                                SizeWord::U32Host, kErrDeviceSize, kErrParameter, true, TO_APP,
                                                kSourceListFields);

// One source of a V30 list (device 252, application 492): two address
// groups; B is the device decoded from. Only these fields are carried.
constexpr Field kSourceV30Fields[] = {U32(0, 0),          Copy(4, 4, 1),      Ip4Rev(8, 8),
                                      U16(32, 152),       Copy(34, 154, 1),   Ip4Rev(104, 224),
                                      U16(128, 368),      Copy(130, 370, 4),  Copy(138, 378, 2),
                                      Copy(204, 444, 32), Copy(236, 476, 16)};
constexpr RecordKind kSourceV30 = Plain("DecoderSourceV30", 252, 492, kSourceV30Fields);
constexpr Field kSourceListV30Fields[] = {U32(4, 4), SubS(kSourceV30, 8, 8, 64, 252, 492)};
// A set checks the caller's size (17) and writes the device length; a get writes the caller's size.
constexpr RecordKind kSourceListV30Set = KindE("DecoderSourceListV30", 16152, 31512, SizeWord::U32BE,
                                               SizeWord::U32Host, kErrDeviceSize, kErrParameter, true, TO_DEV,
                                               kSourceListV30Fields);
constexpr RecordKind kSourceListV30Get = KindE("DecoderSourceListV30", 16152, 31512, SizeWord::None,
                                               SizeWord::U32Host, kErrDeviceSize, kErrParameter, true, TO_APP,
                                               kSourceListV30Fields);

// The older list (the "device" side, application layout 1224) against the
// V30 list (31512): the list word and, for the first 16 sources, the first
// word, address B, port B, source bytes 1-3, user name and password. Nothing
// else of the V30 list is read or written (a get keeps its size and the rest).
constexpr Field kSourceLiftFields[] = {Copy(0, 0, 4),   Text(4, 224, 16), Copy(20, 368, 2),
                                       Copy(22, 370, 3), Text(28, 444, 32), Text(60, 476, 16)};
constexpr RecordKind kSourceLift = KindE("decoding source to V30", 76, 492, SizeWord::None, SizeWord::None,
                                         kErrDeviceSize, kErrParameter, false, BOTH, kSourceLiftFields);
constexpr Field kSourceListLiftFields[] = {Copy(4, 4, 4), SubS(kSourceLift, 8, 8, 16, 76, 492)};
constexpr RecordKind kSourceListLift = KindE("decoding source list to V30", 1224, 31512, SizeWord::None,
                                             SizeWord::None, kErrDeviceSize, kErrParameter, false, BOTH,
                                             kSourceListLiftFields);

// The matrix decoding channel record (256) lifted into its V30 form (864):
// the source as address B, then the word and the three blocks behind it.
// The V30 record is not cleared and its size is not written.
constexpr Field kChanInfoLiftFields[] = {Copy(4, 224, 16),  Copy(20, 368, 2),  Copy(22, 370, 3), Copy(28, 444, 32),
                                         Copy(60, 476, 16), Copy(76, 492, 180)};
constexpr RecordKind kChanInfoLift = KindE("decoding channel information to V30", 256, 864, SizeWord::None,
                                           SizeWord::None, kErrDeviceSize, kErrParameter, false, TO_APP,
                                           kChanInfoLiftFields);

// ---- small records -------------------------------------------------------------------------------------------

// Decoder start (56): a 16-bit value at 50, the rest unchanged.
constexpr Field kDecoderStartFields[] = {Copy(0, 0, 50), U16(50, 50), Copy(52, 52, 4)};
constexpr RecordKind kDecoderStart = Plain("DecoderStartRecord", 56, 56, kDecoderStartFields);
// Decoder state (60): a 16-bit value at 50 and the state word at 52.
constexpr Field kDecoderStateFields[] = {Copy(0, 0, 50), U16(50, 50), U32(52, 52), Copy(56, 56, 4)};
constexpr RecordKind kDecoderState = Plain("DecoderStateRecord", 60, 60, kDecoderStateFields);
// Passive-decode control (28): the device length 28, two words, 16 bytes; the caller's first word is not read.
constexpr Field kPassiveControlFields[] = {U32(4, 4, 2), Copy(12, 12, 16)};
constexpr RecordKind kPassiveControl = KindE("PassiveDecodeControlRecord", 28, 28, SizeWord::U32BE, SizeWord::None,
                                             kErrDeviceSize, kErrParameter, true, TO_DEV, kPassiveControlFields);
// A reply whose first byte becomes the caller's word.
constexpr TypeMapDesc kByteToWord = {"byte to word", 1, 4, nullptr, 0, nullptr, 0, false, 0};
constexpr Field kByteWordFields[] = {Map(kByteToWord, 0, 0)};
constexpr RecordKind kByteWord = KindE("first reply byte", 4, 4, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                       kErrParameter, true, TO_APP, kByteWordFields);
// A reply that is one big-endian word.
constexpr Field kWordFields[] = {U32(0, 0)};
constexpr RecordKind kWord = KindE("reply word", 4, 4, SizeWord::None, SizeWord::None, kErrDeviceSize,
                                   kErrParameter, true, TO_APP, kWordFields);

// ---- compat steps (older record on the left) -----------------------------------------------------------------

int32_t SourceListToV30(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kSourceListLift, older, olderLen, newer, newerLen, direction);
}

int32_t ChanInfoToV30(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction) {
    return ConvertRecord(kChanInfoLift, older, olderLen, newer, newerLen, direction);
}

// The V30 transparent-channel table reduced to the old one (sets only).
int32_t TranInfoV30ToOld(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t) {
    return ConvertRecord(kMatrixTranInfoV30ToOldKind, newer, newerLen, older, olderLen, kDirGet);
}

// One display output of a matrix decoder: the oldest display configuration.
constexpr const RecordKind &MatrixDisplayConfig = kMatrixDisplayCfgOldKind;

// ---- rows ----------------------------------------------------------------------------------------------------

using Q = Request;
using P = Reply;

constexpr Row kRows[] = {
    // Decoder channels.
    R("NET_VIG_StartDecode", 0x40300, Q::Channel, &kDecoderStart, 0, P::None, nullptr),
    R("NET_VIG_StopDecode", 0x40301, Q::Channel, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetDecoderState", 0x40302, Q::Channel, nullptr, 60, P::Unchecked, &kDecoderState),
    R("NET_VIG_SetDecInfo", 0x40304, Q::Channel, &kDecoderInfoKind, 0, P::None, nullptr),
    R("NET_VIG_GetDecInfo", 0x40303, Q::Channel, nullptr, 1256, P::Unchecked, &kDecoderInfoKind),
    R("NET_VIG_SetDecTransPort", 0x40309, Q::None, &kDecoderTransPortKind, 0, P::None, nullptr),
    R("NET_VIG_GetDecTransPort", 0x40308, Q::None, nullptr, 36, P::Unchecked, &kDecoderTransPortKind),
    // The reply word goes to the caller unconverted.
    R("NET_VIG_DecPlayBackCtrl", 0x4030A, Q::ChannelWords, &kDecoderPlayBackCtrlKind, 4, P::Unchecked, nullptr),
    R("NET_VIG_StartDecSpecialCon", 0x40306, Q::ChannelWords, &kDecoderSpecialConKind, 0, P::None, nullptr),
    R("NET_VIG_StopDecSpecialCon", 0x40306, Q::ChannelWords, &kDecoderSpecialConKind, 0, P::None, nullptr),
    R("NET_VIG_DecCtrlDec", 0x40307, Q::ChannelWords, nullptr, 0, P::None, nullptr),
    R("NET_VIG_DecCtrlScreen", 0x4030B, Q::Words, nullptr, 0, P::None, nullptr),
    R("NET_VIG_GetDecCurLinkStatus", 0x40305, Q::Channel, nullptr, 468, P::Unchecked, &kDecoderLinkStatusKind),

    // Matrix decoding channels.
    R("NET_VIG_MatrixGetDecChanStatus", 0x40517, Q::ChannelSlots, nullptr, 76, P::Unchecked, &kDecChanStatusKind),
    R("NET_VIG_MatrixGetDecChanInfo", 0x40519, Q::ChannelSlots, nullptr, 244, P::Unchecked, &kDecChanInfoKind),
    R("NET_VIG_MatrixGetDecChanInfo_V30", 0x40537, Q::ChannelSlots, nullptr, 504, P::Unchecked,
      &kDecChanInfoV30Kind),
    WithCompat(R("NET_VIG_MatrixGetDecChanInfo_V30/old", 0x40519, Q::ChannelSlots, nullptr, 244, P::Unchecked,
                 &kDecChanInfoKind),
               ChanInfoToV30),
    R("NET_VIG_MatrixSetLoopDecChanInfo", 0x40521, Q::ChannelSlots, &kSourceListSet, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetLoopDecChanInfo", 0x40520, Q::ChannelSlots, nullptr, 1048, P::Unchecked, &kSourceListGet),
    R("NET_VIG_MatrixSetLoopDecChanInfo_V30", 0x40536, Q::ChannelSlots, &kSourceListV30Set, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_MatrixSetLoopDecChanInfo_V30/old", 0x40521, Q::ChannelSlots, &kSourceListSet, 0, P::None,
                 nullptr),
               SourceListToV30),
    R("NET_VIG_MatrixGetLoopDecChanInfo_V30", 0x40535, Q::ChannelSlots, nullptr, 16152, P::Unchecked,
      &kSourceListV30Get),
    WithCompat(R("NET_VIG_MatrixGetLoopDecChanInfo_V30/old", 0x40520, Q::ChannelSlots, nullptr, 1048, P::Unchecked,
                 &kSourceListChecked),
               SourceListToV30),
    R("NET_VIG_MatrixSetLoopDecChanEnable", 0x40522, Q::ChannelSlotValue, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetLoopDecChanEnable", 0x40523, Q::ChannelSlots, nullptr, 4, P::Unchecked, &kByteWord),
    R("NET_VIG_MatrixGetLoopDecEnable", 0x40524, Q::None, nullptr, 4, P::Unchecked, &kWord),
    R("NET_VIG_MatrixSetVideoStandard", 0x40525, Q::ChannelSlotValue, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetVideoStandard", 0x40526, Q::ChannelSlots, nullptr, 4, P::Unchecked, &kByteWord),
    R("NET_VIG_MatrixSetDecChanEnable", 0x40527, Q::ChannelSlotValue, nullptr, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetDecChanEnable", 0x40528, Q::ChannelSlots, nullptr, 4, P::Unchecked, &kByteWord),

    // Transparent channel tables.
    R("NET_VIG_MatrixSetTranInfo", 0x40514, Q::None, &kMatrixTranInfoKind, 0, P::None, nullptr),
    R("NET_VIG_MatrixGetTranInfo", 0x40515, Q::None, nullptr, 1288, P::Unchecked, &kMatrixTranInfoKind),
    R("NET_VIG_MatrixSetTranInfo_V30", 0x4053F, Q::None, &kMatrixTranInfoV30Kind, 0, P::None, nullptr),
    WithCompat(R("NET_VIG_MatrixSetTranInfo_V30/old", 0x40514, Q::None, &kMatrixTranInfoKind, 0, P::None, nullptr),
               TranInfoV30ToOld),
    R("NET_VIG_MatrixGetTranInfo_V30", 0x40540, Q::None, nullptr, 6664, P::Unchecked, &kMatrixTranInfoV30Kind),
    R("NET_VIG_MatrixGetTranInfo_V30/old", 0x40515, Q::None, nullptr, 1288, P::Unchecked, &kMatrixTranInfoToV30Kind),

    // Display outputs (the command path gives 0x4053D three times the receive time-out).
    R("NET_VIG_MatrixGetDisplayCfg", 0x4053B, Q::ChannelSlots, nullptr, 48, P::Unchecked, &MatrixDisplayConfig),
    R("NET_VIG_MatrixSetDisplayCfg", 0x4053C, Q::ChannelSlots, &MatrixDisplayConfig, 0, P::None, nullptr),
    R("NET_VIG_MatrixDiaplayControl", 0x4053D, Q::ChannelSlots, nullptr, 0, P::None, nullptr),

    // Passive decoding: the control command of a channel.
    R("NET_VIG_MatrixPassiveDecodeControl", 0x4053A, Q::ChannelSlots, &kPassiveControl, 0, P::None, nullptr),
};

}  // namespace

const Row *DecoderRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
