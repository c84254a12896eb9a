/*
 * Converts decoder records between the big-endian device layout and the application layout, in
 * both directions, from constant tables of fields. A field gives its device offset first and its
 * application offset second; fields make up entry kinds, which nest with a count and two strides
 * into the record kinds the header exports. ConvertDecoderRecord looks up the conversion id in
 * kDecoderRows and passes the kind to ConvertRecord, going through a checking function first where
 * the row has one. Nothing is kept between calls; outside the caller's buffers only
 * ConvertDecoderRecordSetError has an effect, on the last error.
 */
#include "module/config/ConvertDecoder.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// One encoder a decoder channel pulls from (also the special-connection
// record): address, port, two bytes, a 32-byte text, 16 raw bytes, a byte.
constexpr Field kEncoderFields[] = {Ip4Rev(0, 0),       U16(4, 16),        Copy(6, 66, 2),
                                    Copy(8, 18, 32),    Copy(40, 50, 16),  Copy(56, 68, 1)};
// An address takes 4 device bytes but 16 application bytes of text, so the port follows at 4 on
// one side and at 16 on the other. Device bytes 57 to 71 have no field.
constexpr RecordKind kEncoderEntry = Plain("decoder encoder entry", 72, 70, kEncoderFields);

// A decoder channel: three bytes and four encoder entries; its 16-byte device tail is not carried.
constexpr Field kDecoderChanFields[] = {Copy(0, 0, 1), Copy(1, 282, 2), SubS(kEncoderEntry, 4, 2, 4, 72, 70)};
// The entries start at device byte 4 and application byte 2. On the application side they end at 2
// + 4 * 70 = 282, which is where the two bytes from device offset 1 go, so the field order differs
// between the sides.
constexpr RecordKind kDecoderChan = Plain("decoder channel", 308, 284, kDecoderChanFields);

// The four channels end at 8 + 4 * 308 = 1240 on the device, leaving the last 16 of its 1256 bytes
// unconverted, and at 8 + 4 * 284 = 1144 in the application, which is the whole record.
constexpr Field kDecoderInfo[] = {U32(4, 4), SubS(kDecoderChan, 8, 8, 4, 308, 284)};

constexpr Field kPortEntryFields[] = {U32(0, 0), Ip4Rev(4, 4), U16(8, 20), U16(10, 22)};
constexpr RecordKind kPortEntry = Plain("transparent port entry", 16, 28, kPortEntryFields);
constexpr Field kTransPort[] = {SubS(kPortEntry, 4, 4, 2, 16, 28)};

// A remote-file block of 100 bytes: a word, a 32-byte text, 16 raw bytes and twelve words.
constexpr Field kFileBlockFields[] = {U32(0, 0), Copy(4, 4, 32), Copy(36, 36, 16), U32(52, 52, 12)};
constexpr RecordKind kFileBlock = Plain("remote file block", 100, 100, kFileBlockFields);
constexpr Field kRaw100Fields[] = {Copy(0, 0, 100)};
constexpr RecordKind kRaw100 = Plain("100 bytes", 100, 100, kRaw100Fields);

// Playback control: the union is chosen by the u16 mode at device 10 / application 22.
constexpr UnionMember kPlayBackMembers[] = {{1, &kRaw100}, {2, &kFileBlock}};
// The mode lies outside the union, so its offsets count from the start of the record and not from
// the union at 12 / 24. Both arms span the full 100 bytes.
constexpr UnionDesc kPlayBackUnion = {"playback control union", 100, 100, 10, 22, 2, kPlayBackMembers, 2};
constexpr Field kPlayBackCtrl[] = {Ip4Rev(4, 4), U16(8, 20), U16(10, 22), UnionOf(kPlayBackUnion, 12, 24)};

// Link status: four entries, each with a union chosen by its first word.
constexpr Field kLinkStreamFields[] = {Copy(0, 0, 32), Copy(32, 32, 16)};
// Only the first 48 bytes have fields; the kind is still 100 bytes long to match the size of the
// union it belongs to.
constexpr RecordKind kLinkStream = Plain("link stream", 100, 100, kLinkStreamFields);
constexpr UnionMember kLinkMembers[] = {{1, &kLinkStream}, {2, &kLinkStream}, {3, &kRaw100}, {4, &kFileBlock}};
// The selector is the word at offset 0 of the enclosing link entry, so each of the four entries
// picks its own arm.
constexpr UnionDesc kLinkUnion = {"link status union", 100, 100, 0, 0, 4, kLinkMembers, 4};
constexpr Field kLinkEntryFields[] = {U32(0, 0),      Ip4Rev(4, 4), U16(8, 20),
                                      Copy(10, 22, 2), U32(12, 24),  UnionOf(kLinkUnion, 16, 28)};
constexpr RecordKind kLinkEntry = Plain("decoder link entry", 116, 128, kLinkEntryFields);
constexpr Field kLinkStatus[] = {SubS(kLinkEntry, 4, 4, 4, 116, 128)};

// The address text is 12 bytes longer than the device word, so every field behind it lies 12 bytes
// further on in the application: 8 / 20, 48 / 60. The channel information and remote-play tables
// below follow the same rule.
constexpr Field kDynamicDecode[] = {Ip4Rev(4, 4), U16(8, 20), Copy(10, 22, 6), Copy(16, 28, 32), Copy(48, 60, 16)};
constexpr Field kDecChanInfo[] = {Ip4Rev(4, 4),     U16(8, 20),   Copy(10, 22, 6),   Copy(16, 28, 32),
                                  Copy(48, 60, 16), U32(64, 76),  U32(68, 80, 12),   Copy(116, 128, 128)};

// The channel number is 1-based on the device and 0-based in the application.
int32_t ChannelFromOne(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    uint32_t v;
    if (direction == kDirGet) {
        // The arithmetic is unsigned and wraps: device 1 gives 0, device 0 gives 0xFFFFFFFF, and a
        // set turns 0xFFFFFFFF back into 0.
        v = CfgLoadBE32(dev) - 1;
        memcpy(app, &v, 4);
    } else {
        memcpy(&v, app, 4);
        CfgStoreBE32(dev, v + 1);
    }
    return 0;
}
constexpr HookDesc kChannelFromOne = {"channel number counted from 1", 4, 4, ChannelFromOne};
constexpr Field kDecChanStatus[] = {HookOf(kChannelFromOne, 4, 4), U32(8, 8), Copy(12, 12, 64)};

constexpr Field kRemotePlay[] = {Ip4Rev(4, 4),     U16(8, 20),  Copy(10, 22, 2), Copy(12, 24, 32),
                                 Copy(44, 56, 16), U32(60, 72), U32(64, 76, 12), Copy(112, 124, 128)};

// The V41 remote-play record carries the size words of the older record:
// 252 in the application record, 240 on the device (checked by
// ConvertRemotePlayV41 before anything is written).
constexpr uint32_t kRemotePlayV41AppWord = 252;
constexpr uint32_t kRemotePlayV41DevWord = 240;
// Writes only the size word of the side being filled. The word of the side being read is not
// looked at here.
int32_t RemotePlayV41Size(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet)
        memcpy(app, &kRemotePlayV41AppWord, 4);
    else
        CfgStoreBE32(dev, kRemotePlayV41DevWord);
    return 0;
}
constexpr HookDesc kRemotePlayV41Size = {"remote play V41 size words", 4, 4, RemotePlayV41Size};
// The address area is 24 device bytes against 144 application bytes, so the fields behind it are
// 120 apart (28 / 148). The last 64 bytes end at 324 / 444, the true record sizes, which the size
// words do not state.
constexpr Field kRemotePlayV41[] = {HookOf(kRemotePlayV41Size, 0, 0), PairRev(4, 4),     U16(28, 148),
                                    Copy(30, 150, 2),                 Copy(32, 152, 32), Copy(64, 184, 16),
                                    U32(80, 200),                     U32(84, 204, 12),  Copy(132, 252, 128),
                                    Copy(260, 380, 64)};

// Each of the two address areas adds 120 bytes on the application side: offsets differ by 120
// behind the first (32 / 152) and by 240 behind the second (128 / 368).
constexpr Field kStreamSource[] = {Copy(4, 4, 1),     Ip4Rev(8, 8),       U16(32, 152),      Copy(34, 154, 1),
                                   Ip4Rev(104, 224),  U16(128, 368),      Copy(130, 370, 4), Copy(137, 377, 1),
                                   Copy(138, 378, 2), Copy(204, 444, 32), Copy(236, 476, 16)};

// Starts with the stream-source offsets and adds a third address at 440 / 680, behind which the
// sides differ by 360 (472 / 832). Device bytes 465 and 466 are skipped, which is why the five
// bytes from 467 land at 825 and not at 827.
constexpr Field kDecChanInfoV30[] = {
    Copy(4, 4, 1),      Ip4Rev(8, 8),        U16(32, 152),       Copy(34, 154, 1),   Ip4Rev(104, 224),
    U16(128, 368),      Copy(130, 370, 7),   Copy(138, 378, 2),  Copy(140, 380, 64), Copy(204, 444, 32),
    Copy(236, 476, 16), U32(252, 492),       U32(256, 496, 12),  Copy(304, 544, 128), U32(432, 672),
    U16(436, 676, 2),   Ip4Rev(440, 680),    Copy(464, 824, 1),  Copy(467, 825, 5),  Copy(472, 832, 32)};

// From device byte 8 on, the stream-source fields reappear 4 bytes later than in kStreamSource:
// its address at 8 is at 12 here, its port at 32 is at 36.
constexpr Field kDynamicDecodeEx[] = {Copy(4, 4, 1),      Copy(8, 8, 1),      Ip4Rev(12, 12),    U16(36, 156),
                                      Copy(38, 158, 1),   Ip4Rev(108, 228),   U16(132, 372),     Copy(134, 374, 4),
                                      Copy(142, 382, 2),  Copy(208, 448, 32), Copy(240, 480, 16), Copy(256, 496, 128)};

}  // namespace

// These const objects are visible to other sources only because the header declares them extern
// first; a const at namespace scope is otherwise local to its source.
const RecordKind kDecoderInfoKind = Sized("ConvertDecoderInfo", 1256, 1144, kDecoderInfo);
const RecordKind kDecoderTransPortKind = Sized("ConvertDecoderTransPort", 36, 60, kTransPort);
const RecordKind kDecoderPlayBackCtrlKind = Sized("ConvertDecoderPlayBackCtrl", 112, 124, kPlayBackCtrl);
const RecordKind kDecoderSpecialConKind = Plain("ConvertDecoderSpecialCon", 72, 70, kEncoderFields);
const RecordKind kDecoderLinkStatusKind = Sized("ConvertDecoderLinkStatus", 468, 516, kLinkStatus);
const RecordKind kDynamicDecodeKind = Sized("ConvertDynamicDecode", 64, 76, kDynamicDecode);
const RecordKind kDecChanStatusKind = Sized("ConvertDecChanStatus", 76, 76, kDecChanStatus);
const RecordKind kDecChanInfoKind = Sized("ConvertDecChanInfo", 244, 256, kDecChanInfo);
const RecordKind kRemotePlayKind = Sized("ConvertRemotePlay", 240, 252, kRemotePlay);
// Plain, because the size words hold 240 / 252 and not the record's own 324 / 444; the hook at
// offset 0 writes them instead.
const RecordKind kRemotePlayV41Kind = Plain("ConvertRemotePlayV41", 324, 444, kRemotePlayV41);
const RecordKind kStreamSourceKind = Sized("ConvertStreamSource", 252, 492, kStreamSource);
const RecordKind kDecChanInfoV30Kind = Sized("ConvertDecChanInfoV30", 504, 864, kDecChanInfoV30);
const RecordKind kDynamicDecodeExKind = Sized("ConvertDynamicDecodeEx", 384, 624, kDynamicDecodeEx);

namespace {

// The lengths are checked first because the size word is read straight from the buffer. A wrong
// word gives kErrDeviceSize on a get and kErrParameter on a set, and in both cases the output is
// left untouched.
int32_t ConvertRemotePlayV41(uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen, int32_t direction) {
    if (!dev || !app || devLen < kRemotePlayV41Kind.devSize || appLen < kRemotePlayV41Kind.appSize)
        return kErrParameter;
    if (direction == kDirGet) {
        if (CfgLoadBE32(dev) != kRemotePlayV41DevWord) return kErrDeviceSize;
    } else {
        uint32_t word;
        memcpy(&word, app, 4);
        if (word != kRemotePlayV41AppWord) return kErrParameter;
    }
    return ConvertRecord(kRemotePlayV41Kind, dev, devLen, app, appLen, direction);
}

struct DecoderRow {
    uint32_t id;
    const RecordKind *kind;
    // Set where the kind alone does not say everything (it then converts through the kind itself).
    int32_t (*fn)(uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen, int32_t direction);
};

// The decoder dispatcher: conversion id -> record.
const DecoderRow kDecoderRows[] = {
    {0x1010, &kDecoderInfoKind, nullptr},       {0x1011, &kDecoderTransPortKind, nullptr},
    {0x1012, &kDecoderPlayBackCtrlKind, nullptr}, {0x1013, &kDecoderSpecialConKind, nullptr},
    {0x1014, &kDecoderLinkStatusKind, nullptr}, {0x1040, &kDynamicDecodeKind, nullptr},
    {0x1049, &kDecChanStatusKind, nullptr},     {0x104A, &kDecChanInfoKind, nullptr},
    {0x104C, &kRemotePlayKind, nullptr},        {0x109D, &kRemotePlayV41Kind, ConvertRemotePlayV41},
    {0x1100, &kStreamSourceKind, nullptr},      {0x1101, &kDecChanInfoV30Kind, nullptr},
    {0x1102, &kDynamicDecodeExKind, nullptr},
};

// Kept apart from kDecoderRows: a new record needs an entry in both, or it is dispatched but
// missing from DecoderRecordKinds.
const RecordKind *const kDecoderKinds[] = {
    &kDecoderInfoKind, &kDecoderTransPortKind, &kDecoderPlayBackCtrlKind, &kDecoderSpecialConKind,
    &kDecoderLinkStatusKind, &kDynamicDecodeKind, &kDecChanStatusKind, &kDecChanInfoKind, &kRemotePlayKind,
    &kRemotePlayV41Kind, &kStreamSourceKind, &kDecChanInfoV30Kind, &kDynamicDecodeExKind,
};

}  // namespace

int32_t ConvertStreamSource(uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen, int32_t direction) {
    return ConvertRecord(kStreamSourceKind, dev, devLen, app, appLen, direction);
}

// Returns the kind without the row's function. For 0x109D, converting through the kind alone skips
// the size-word check, so use ConvertDecoderRecord there.
const RecordKind *FindDecoderRecordKind(uint32_t id) {
    for (const DecoderRow &row : kDecoderRows)
        if (row.id == id) return row.kind;
    return nullptr;
}

int32_t ConvertDecoderRecord(uint32_t id, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                             int32_t direction) {
    for (const DecoderRow &row : kDecoderRows) {
        if (row.id != id) continue;
        if (row.fn) return row.fn(dev, devLen, app, appLen, direction);
        return ConvertRecord(*row.kind, dev, devLen, app, appLen, direction);
    }
    // An unknown id writes nothing and returns kNoError, not 0, so the caller can tell it from a
    // finished conversion.
    return kNoError;
}

int32_t ConvertDecoderRecordSetError(uint32_t id, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                                     int32_t direction) {
    const int32_t result = ConvertDecoderRecord(id, dev, devLen, app, appLen, direction);
    if (result == 0) return 0;
    // Only positive results are error codes. A negative result still returns -1 but leaves the
    // last error as it was.
    if (result > 0) SetConfigLastError(result);
    return -1;
}

// Hands out the static table, which the caller must not free; count must not be null.
const RecordKind *const *DecoderRecordKinds(size_t *count) {
    *count = sizeof(kDecoderKinds) / sizeof(kDecoderKinds[0]);
    return kDecoderKinds;
}

}  // namespace cfg
