// Plain alarm records: alarm inputs and outputs, IP-channel configuration
// changes, the video platform, the alarm panel and its sensors, mobile
// devices, defend devices and status records; and the table of device alarm
// types.
#include "module/alarm/AlarmRecords.h"

#include <stddef.h>
#include <string.h>

#include "module/alarm/AlarmRecordsDatagram.h"
#include "module/alarm/AlarmRecordsSmart.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace alarmrec {

using namespace cfg;
using namespace cfg::rows;

namespace {

// Set by ConvertMobileDataRecord when the announced data length exceeds the bytes left behind the
// device text.
constexpr int32_t kErrPictureData = 11;

// ---- shared pieces ----------------------------------------------------------------------------------------

// Number of the lowest set bit of `bits` bits, least significant first in
// bytes; 0 when none is set.
uint32_t LowestBit(const uint8_t *map, uint32_t bits) {
    // Bit i lives in byte i / 8 at position i % 8, so the bytes 00 04 give 10. The caller must
    // have (bits + 7) / 8 readable bytes at `map`.
    for (uint32_t i = 0; i < bits; ++i)
        if (map[i / 8] >> (i % 8) & 1) return i;
    // An empty map and a map with bit 0 set both give 0, so a caller cannot tell them apart by the
    // result.
    return 0;
}

// Alarm input number of the 24-byte record: alarm type 9 carries the input
// number itself, the other types a map of inputs.
int32_t AlarmInputNumber24(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    // The hook has no reverse conversion; for a direction other than get it returns before
    // touching either record.
    if (direction != kDirGet) return kNoError;
    const uint32_t type = CfgLoadBE32(dev);
    const uint32_t word = CfgLoadBE32(dev + 4);
    uint32_t number = word;
    // Type 9 with word 5 gives input 5. Another type with word 0x28 has bits 3 and 5 set and gives
    // 3, the lowest. The word is loaded big-endian first, so bit 0 sits in its last wire byte,
    // unlike the byte maps LowestBit reads.
    if (type != 9) {
        number = 0;
        for (uint32_t i = 0; i < 32; ++i)
            if (word >> i & 1) {
                number = i;
                break;
            }
    }
    // The number is stored in host order; memcpy puts no alignment demand on the application
    // buffer.
    memcpy(app, &number, 4);
    return 0;
}
// Spans 8 device bytes, because the hook needs the type word as well as the input word behind it.
// It is therefore placed at device offset 0 in kAlarmInfoFields, over the same word that U32(0, 0)
// converts.
constexpr HookDesc kAlarmInputNumber24 = {"alarm input number", 8, 4, AlarmInputNumber24};

// Alarm input number of the 100-byte record: the lowest set bit of bits 0-159.
int32_t AlarmInputNumberV30(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return kNoError;
    // 160 bits are the 20 device bytes the descriptor below declares; the two numbers have to
    // change together.
    const uint32_t number = LowestBit(dev, 160);
    memcpy(app, &number, 4);
    return 0;
}
constexpr HookDesc kAlarmInputNumberV30 = {"alarm input number V30", 20, 4, AlarmInputNumberV30};

// Device to application only; a set fails without an error.
template <size_t N>
constexpr RecordKind GetKind(const char *name, uint32_t devSize, uint32_t appSize, SizeWord devWord,
                             SizeWord appWord, const Field (&fields)[N]) {
    return KindE(name, devSize, appSize, devWord, appWord, kErrDeviceSize, kErrParameter, true, TO_APP, fields,
                 kNoError);
}
template <size_t N>
constexpr RecordKind GetPlain(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    // Neither side has a size word handled by the engine, so the field list starts at offset 0 and
    // must fill in an application size itself where the record has one (see ApiSize in
    // kStatus28Fields).
    return GetKind(name, devSize, appSize, SizeWord::None, SizeWord::None, fields);
}
template <size_t N>
constexpr RecordKind GetSized(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N]) {
    // Both sides begin with a size word, big-endian on the wire and in host order for the
    // application. The field lists of these kinds therefore start at offset 4.
    return GetKind(name, devSize, appSize, SizeWord::U32BE, SizeWord::U32Host, fields);
}

// Spreads the low `flags` bits of one big-endian word into flags of 4 bytes each: 16 flags fill 64
// application bytes, as from 24 to 88 in kAlarmInfoFields. BitsLsb and BitsBE32 write one byte per
// flag instead.
constexpr Field BitsU32(uint32_t dev, uint32_t app, uint32_t flags) {
    return {Op::BitsBE32, dev, app, flags, 0, 0, 4, BOTH, nullptr};
}
constexpr Field MilliI32(uint32_t dev, uint32_t app) { return {Op::MilliI32, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }

// ---- alarm inputs and outputs -----------------------------------------------------------------------------

constexpr Field kAlarmInfoFields[] = {
    U32(0, 0), GetOnly(HookOf(kAlarmInputNumber24, 0, 4)), BitsU32(8, 8, 4),
    BitsU32(12, 24, 16), BitsU32(16, 88, 16), BitsU32(20, 152, 16),
};
constexpr RecordKind kAlarmInfo = GetPlain("ConvertAlarmInfo", 24, 216, kAlarmInfoFields);

// One byte per flag makes the application offsets run on: 8 + 96 = 104, + 64 = 168, + 64 = 232, +
// 33 = 265, which leaves 3 bytes up to 268. The device maps have gaps between them (the 96 bits
// end at byte 48, the next map starts at 52), so device offsets cannot be derived the same way.
constexpr Field kAlarmInfoV30Fields[] = {
    U32(0, 0),           GetOnly(HookOf(kAlarmInputNumberV30, 4, 4)), BitsLsb(36, 8, 96), BitsLsb(52, 104, 64),
    BitsLsb(68, 168, 64), BitsLsb(84, 232, 33),
};
constexpr RecordKind kAlarmInfoV30 = GetPlain("ConvertAlarmInfoV30", 100, 268, kAlarmInfoV30Fields);

// ---- IP-channel configuration changes ---------------------------------------------------------------------

constexpr Field kIpDevEntryFields[] = {
    U32(0, 0), Copy(4, 4, 48, TO_APP),
    {Op::Ipv4, 52, 52, 1, 0, 0, kIpv4NetworkOrder, BOTH, nullptr},
    Ip6(56, 68), U16(76, 196), Copy(78, 198, 34, TO_APP),
};
constexpr RecordKind kIpDevEntry = GetPlain("IP-device entry", 112, 232, kIpDevEntryFields);

// The 32 entries take 32 * 112 = 3584 device and 32 * 232 = 7424 application bytes. The 32 flags
// behind them take 4 bytes on the wire and 32 in the application record, and the three copied
// blocks end exactly at 8580 and 12448.
constexpr Field kIpAlarmInfoFields[] = {
    SubS(kIpDevEntry, 0, 0, 32, 112, 232), BitsLsb(3584, 7424, 32), Copy(3588, 7456, 1152, TO_APP),
    Copy(4740, 8608, 2560, TO_APP),        Copy(7300, 11168, 1280, TO_APP),
};
constexpr RecordKind kIpAlarmInfo = GetPlain("ConvertIpAlarmInfo", 8580, 12448, kIpAlarmInfoFields);

// Of each 20-byte IP alarm-input and alarm-output entry only the first two bytes.
constexpr Field kIpAlarmIoFields[] = {Copy(0, 0, 2, TO_APP)};
constexpr RecordKind kIpAlarmIo = GetPlain("IP alarm in/out entry", 20, 20, kIpAlarmIoFields);

// Same plan with larger device entries: 32 * 176 = 5632 and 32 * 296 = 9472. After the flags the
// entries have equal sizes on both sides, so the offsets stay 3868 apart up to the ends 10628 and
// 14496.
constexpr Field kIpAlarmInfoV31Fields[] = {
    SubS(kIpcDevInfoKind, 0, 0, 32, 176, 296), BitsLsb(5632, 9472, 32), SubS(kIpcChanInfoKind, 5636, 9504, 32, 36, 36),
    SubS(kIpAlarmIo, 6788, 10656, 128, 20, 20), SubS(kIpAlarmIo, 9348, 13216, 64, 20, 20),
};
constexpr RecordKind kIpAlarmInfoV31 = GetPlain("ConvertIpAlarmInfoV31", 10628, 14496, kIpAlarmInfoV31Fields);

// ---- video platform, alarm panel, sensors -----------------------------------------------------------------

constexpr Field kVideoPlatformFields[] = {
    ApiSize<156>(),        Copy(4, 4, 12, TO_APP),  U32(16, 16),           Copy(20, 20, 4, TO_APP),
    BitsBE32(24, 24, 32),  Copy(28, 56, 100, TO_APP),
};
// The application record is 28 bytes longer because the 4-byte flag word at 24 becomes 32 one-byte
// flags; everything behind it moves from 28 to 56. This is why the size word is the constant 156
// and not the device's value.
constexpr RecordKind kVideoPlatform = GetPlain("ConvertVideoPlatformAlarm", 128, 156, kVideoPlatformFields);

// 512 bits occupy device bytes 4 to 67 and become application bytes 4 to 515; the field list
// covers nothing behind them on either side.
constexpr Field kAlarmHostFields[] = {U32(0, 0), BitsLsb(4, 4, 512)};
constexpr RecordKind kAlarmHost = GetPlain("ConvertAlarmHostAlarm", 132, 676, kAlarmHostFields);

// Serves two alarm types, 131 and 132, which differ only in command and log text; a change here
// alters both messages.
constexpr Field kSensorFields[] = {U32(4, 4), Copy(8, 8, 36, TO_APP), MilliI32(44, 44)};
constexpr RecordKind kSensor = GetSized("ConvertSensorAlarm", 80, 80, kSensorFields);

constexpr Field kSwitchFields[] = {
    Copy(4, 4, 32, TO_APP), U16(36, 36), Copy(38, 38, 2, TO_APP), U32(40, 40), U16(44, 44), Copy(46, 46, 6, TO_APP),
};
constexpr RecordKind kSwitch = GetSized("ConvertSwitchAlarm", 80, 80, kSwitchFields);

constexpr Field kHostExceptionFields[] = {U32(4, 4)};
constexpr RecordKind kHostException = GetSized("ConvertAlarmHostException", 104, 104, kHostExceptionFields);

constexpr Field kHostShortFields[] = {Copy(4, 4, 6, TO_APP)};
constexpr RecordKind kHostShort = GetSized("ConvertAlarmHostShortRecord", 76, 76, kHostShortFields);

// The 33 copied bytes end at 37; byte 37 is skipped so that the u16 stands at the even offset 38.
constexpr Field kHostNamedFields[] = {Copy(4, 4, 33, TO_APP), U16(38, 38), Copy(40, 40, 1, TO_APP)};
constexpr RecordKind kHostNamed = GetSized("ConvertAlarmHostNamedRecord", 76, 76, kHostNamedFields);

// The whole body is copied as bytes, so no byte order is changed in it.
constexpr Field kPlain104Fields[] = {Copy(4, 4, 100, TO_APP)};
constexpr RecordKind kPlain104 = GetSized("ConvertPlainRecord104", 104, 104, kPlain104Fields);

constexpr Field kStatus28Fields[] = {ApiSize<28>(), Copy(4, 4, 4, TO_APP), U16(8, 8, 2), Copy(12, 12, 16, TO_APP)};
constexpr RecordKind kStatus28 = GetPlain("ConvertStatusRecord28", 28, 28, kStatus28Fields);

// ---- mobile devices ---------------------------------------------------------------------------------------

constexpr Field kGpsFields[] = {
    U16(4, 32),     Copy(6, 34, 6, TO_APP), U32(12, 40, 4), U16(28, 56, 2),
    U32(32, 60, 2), U16(40, 68),            Copy(42, 70, 3, TO_APP),
};
// The application fields start at 32 because ConvertMobile puts the device text in front of them,
// at offset 0. Dropping the 4 head bytes and adding 32 text bytes shifts each field by 28, for
// example 12 to 40.
constexpr RecordKind kGps = GetPlain("ConvertGpsAlarm", 48, 76, kGpsFields);

// The 24-byte alarm record follows 4 head bytes, and its 216 application bytes come first; the
// device text goes behind them at 216.
constexpr Field kMobileInfoFields[] = {Sub(kAlarmInfo, 4, 0)};
constexpr RecordKind kMobileInfo = GetPlain("ConvertMobileAlarmInfo", 32, 252, kMobileInfoFields);

// The V30 body without its 3 reserved bytes: the device text follows the flags directly.
constexpr Field kMobileInfoV30Fields[] = {
    U32(4, 0),             GetOnly(HookOf(kAlarmInputNumberV30, 8, 4)), BitsLsb(40, 8, 96), BitsLsb(56, 104, 64),
    BitsLsb(72, 168, 64),  BitsLsb(88, 232, 33),
};
constexpr RecordKind kMobileInfoV30 = GetPlain("ConvertMobileAlarmInfoV30", 108, 304, kMobileInfoV30Fields);
// The datagram form: the whole 268-byte V30 record (with its 3 reserved bytes), then the device text.
constexpr RecordKind kMobileInfoV30Dg = GetPlain("ConvertMobileAlarmInfoV30Dg", 108, 300, kMobileInfoV30Fields);

// Mobile data record: the head's bytes around the device text and the data length.
constexpr Field kMobileDataFields[] = {
    ApiSize<sizeof(ApiMobileDataRecord)>(), Copy(4, 4, 4, TO_APP), Copy(8, 40, 32, TO_APP), U32(40, 72),
    Copy(44, 76, 31, TO_APP),
};
// The fields stop at device byte 74, since byte 75, the last of the head, is the text length that
// ConvertMobile reads. The text itself lands at offset 8, the gap the field list leaves before
// block1.
constexpr RecordKind kMobileData =
    GetPlain("ConvertMobileDataRecord", kMobileDataHead, sizeof(ApiMobileDataRecord), kMobileDataFields);

// Size of the text area in the application records. The GPS record depends on it exactly: its
// first field starts at offset 32, right behind the text.
constexpr uint32_t kMobileTextMax = 32;

// Head test, text and body of a mobile-device record whose fixed head is
// `kind.devSize` bytes (text length in its last byte, text behind it).
// The data record makes no length test on its head (`checkLength` false).
int32_t ConvertMobile(const RecordKind &kind, uint32_t textAt, const uint8_t *payload, size_t payloadLen,
                      uint8_t *api, size_t apiLen, bool checkLength = true) {
    const uint32_t head = kind.devSize;
    // Must come first: the text length is read from the last head byte, and the subtraction
    // further down relies on payloadLen being at least `head`.
    if (payloadLen < head || apiLen < kind.appSize) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    const uint32_t textLen = payload[head - 1];
    // The big-endian length in the first two bytes is compared only when byte 2 is 1. A GPS head
    // of 48 with a 10-byte text must then announce 58.
    if (checkLength && payload[2] == 1 && CfgLoadBE16(payload) != head + textLen) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    // The length byte can reach 255, while the copy below writes into a 32-byte area; in the
    // datagram V30 form 268 + 32 = 300 is already the end of the record.
    if (textLen > kMobileTextMax) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    if (payloadLen - head < textLen) {  // the text runs past the message
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    const int32_t result = ConvertRecord(kind, const_cast<uint8_t *>(payload), payloadLen, api, apiLen, kDirGet);
    if (result != 0) {
        // A positive result is an error code to publish; a negative one is passed on as -1 without
        // setting the last error here.
        if (result > 0) SetConfigLastError(result);
        return -1;
    }
    // Only textLen bytes are copied and no terminator is added. A shorter text ends in the zeros
    // of the zero-filled record, a full 32-byte text does not have to.
    memcpy(api + textAt, payload + head, textLen);
    return 0;
}

int32_t GpsConverter(const uint8_t *p, size_t n, uint8_t *api, size_t apiLen) {
    return ConvertMobile(kGps, 0, p, n, api, apiLen);
}
int32_t MobileInfoConverter(const uint8_t *p, size_t n, uint8_t *api, size_t apiLen) {
    return ConvertMobile(kMobileInfo, 216, p, n, api, apiLen);
}
int32_t MobileInfoV30Converter(const uint8_t *p, size_t n, uint8_t *api, size_t apiLen) {
    return ConvertMobile(kMobileInfoV30, 265, p, n, api, apiLen);
}

// ---- defend devices ---------------------------------------------------------------------------------------

constexpr Field kDefendDevFields[] = {U32(0, 0, 7)};
// Covers only the first seven words, `value` and `values`. The word at device offset 28 needs a
// calculation and is handled in ConvertDefendDevAlarm; the 60 application bytes end just before
// `count`.
constexpr RecordKind kDefendDev = GetPlain("ConvertDefendDevAlarm", 32, 60, kDefendDevFields);

int32_t IpcAuxConverter(const uint8_t *p, size_t n, uint8_t *api, size_t apiLen) {
    // The converter is told 340 bytes whatever `n` is, so a shorter payload has to be refused
    // here. Longer payloads pass and their surplus is not used.
    if (n < 340) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    return ConvertIpcAuxAlarm(const_cast<uint8_t *>(p), 340, api, (uint32_t)apiLen, kDirGet);
}

// ---- the table --------------------------------------------------------------------------------------------

template <const RecordKind &K>
int32_t KindConverter(const uint8_t *payload, size_t payloadLen, uint8_t *api, size_t apiLen) {
    // The AlarmConverter signature has no room for a kind, so each kind is bound as a template
    // argument and gets a function of its own that a row can point to.
    return RunKind(K, payload, payloadLen, api, apiLen);
}

// Values for deliverOnFailure in the rows below.
constexpr bool kDeliver = true;
constexpr bool kSkip = false;

// Takes both sizes from the kind, application size first, so a row cannot disagree with its
// converter. It suits only records without a required size word and without data blocks.
#define ROW(type, text, command, kind, policy) \
    {type, text, command, kind.appSize, kind.devSize, 0, &KindConverter<kind>, policy, nullptr, 0, nullptr}

// The rows written out by hand repeat their sizes as numbers, so they must be changed together
// with their kinds: 76 and 48 for kGps, 252 and 32 for kMobileInfo, 304 and 108 for
// kMobileInfoV30. Type 107 has neither command nor converter; its row supplies a log text and
// delivers nothing.
const AlarmTypeRow kRows[] = {
    ROW(20, "[%d]Alarm info, alarm type[%d]", 0x1100, kAlarmInfo, kDeliver),
    ROW(104, "[%d]Alarm info V30, alarm type[%d]", 0x4000, kAlarmInfoV30, kDeliver),
    ROW(105, "[%d]Ipc config alarm!", 0x4001, kIpAlarmInfo, kDeliver),
    ROW(106, "[%d]Ipc V31 config alarm!", 0x4002, kIpAlarmInfoV31, kDeliver),
    {107, "[%d]Ipc V40 config alarm!", 0, 0, 0, 0, nullptr, kSkip, nullptr, 0, nullptr},
    {108, "[%d]IPC Aux alarm!", 0x2820, 340, 340, 0, &IpcAuxConverter, kSkip, nullptr, 0, nullptr},
    ROW(110, "[%d]videoplatform alarm!", 0x1104, kVideoPlatform, kDeliver),
    ROW(130, "alarm host alarm!", 0x1105, kAlarmHost, kDeliver),
    ROW(131, "[%d]Sensor value upload", 0x1120, kSensor, kDeliver),
    ROW(132, "[%d]Sensor alarm", 0x1121, kSensor, kDeliver),
    ROW(133, "[%d]Switch alarm", 0x1122, kSwitch, kDeliver),
    ROW(134, "[%d] Alarm host exception", 0x1123, kHostException, kDeliver),
    ROW(135, nullptr, 0x1125, kHostShort, kSkip),
    ROW(136, nullptr, 0x1126, kHostNamed, kSkip),
    {140, "[%d]3g gps alarm!", 0x1202, 76, 48, 0, &GpsConverter, kSkip, nullptr, 0, nullptr},
    {142, nullptr, 0x1200, 252, 32, 0, &MobileInfoConverter, kSkip, nullptr, 0, nullptr},
    {143, nullptr, 0x1201, 304, 108, 0, &MobileInfoV30Converter, kSkip, nullptr, 0, nullptr},
    ROW(150, nullptr, 0x5000, kStatus28, kDeliver),
    ROW(151, nullptr, 0x5001, kPlain104, kDeliver),
};

#undef ROW

// ValidateAlarmRecordTables gets the kinds of this file from this list, so a new kind has to be
// entered here as well as in its row. It also holds kinds that no row in kRows uses, such as
// kDefendDev and kMobileData.
const RecordKind *const kPlainKinds[] = {
    &kAlarmInfo, &kAlarmInfoV30, &kIpAlarmInfo, &kIpAlarmInfoV31, &kVideoPlatform, &kAlarmHost, &kSensor,
    &kSwitch,    &kHostException, &kHostShort,  &kHostNamed,      &kPlain104,      &kStatus28,  &kGps,
    &kMobileInfo, &kMobileInfoV30, &kDefendDev, &kMobileInfoV30Dg, &kMobileData,
};

}  // namespace

int32_t RunKind(const RecordKind &kind, const uint8_t *payload, size_t payloadLen, uint8_t *api, size_t apiLen) {
    // A longer payload is accepted, because data blocks may follow the device record.
    if (payloadLen < kind.devSize) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    // A get reads the device record only.
    const int32_t result = ConvertRecord(kind, const_cast<uint8_t *>(payload), payloadLen, api, apiLen, kDirGet);
    // Folds the engine's result into the converter contract: 0, or -1 with a positive code moved
    // to the last error.
    if (result == 0) return 0;
    if (result > 0) SetConfigLastError(result);
    return -1;
}

// The lengths are constants, so the caller must already have made sure of 24 readable bytes at
// `wire` and 216 writable ones at `api`.
int32_t ConvertAlarmInfo(const uint8_t *wire, uint8_t *api) { return RunKind(kAlarmInfo, wire, 24, api, 216); }

int32_t ConvertAlarmInfoV30(const uint8_t *wire, uint8_t *api) {
    return RunKind(kAlarmInfoV30, wire, 100, api, 268);
}

int32_t ConvertDefendDevAlarm(const uint8_t *wire, ApiDefendDevAlarm *api) {
    // The conversion is given only the first 60 bytes of the struct; clearing all of it leaves
    // `count` 0 and `numbers` null if it fails.
    memset(api, 0, sizeof(*api));
    if (RunKind(kDefendDev, wire, 32, reinterpret_cast<uint8_t *>(api), 60) != 0) return -1;
    // The wire word is the byte length of the number list, two bytes per number: 10 gives 5, and
    // an odd 7 gives 3.
    api->count = CfgLoadBE32(wire + 28) / 2;
    return 0;
}

void ConvertDefendDevNumbers(const uint8_t *wire, uint32_t count, uint16_t *numbers) {
    // The list starts right behind the 32-byte head. Nothing is checked here: the caller must have
    // 32 + 2 * count bytes at `wire` and room for `count` numbers, having compared the announced
    // count with the received length.
    for (uint32_t i = 0; i < count; ++i) numbers[i] = CfgLoadBE16(wire + 32 + 2 * i);
}

int32_t ConvertMobileAlarmInfoV30Dg(const uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen) {
    // Uses the same fields as the alarm-channel form, but the text goes to 268 instead of 265.
    return ConvertMobile(kMobileInfoV30Dg, 268, wire, wireLen, api, apiLen);
}

int32_t ConvertMobileDataRecord(const uint8_t *wire, size_t wireLen, ApiMobileDataRecord *api) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // Keeps `data` null on each later error return, including the one where the head has been
    // converted but the data block does not fit.
    memset(api, 0, sizeof(*api));
    uint8_t *out = reinterpret_cast<uint8_t *>(api);
    if (ConvertMobile(kMobileData, offsetof(ApiMobileDataRecord, device), wire, wireLen, out, sizeof(*api), false) !=
        0)
        return -1;
    const size_t dataAt = kMobileDataHead + wire[kMobileDataHead - 1];
    // ConvertMobile has already shown that head and text lie within wireLen, so the subtraction
    // cannot wrap. With 100 bytes and an 8-byte text, dataAt is 84 and up to 16 data bytes are
    // accepted.
    if (api->dataLength > wireLen - dataAt) {  // the data block runs past the message
        SetConfigLastError(kErrPictureData);
        return -1;
    }
    // Points into the message, not at a copy, so it is valid only as long as `wire`. The cast is
    // needed because the member is not const; the block is not written here.
    api->data = api->dataLength > 0 ? const_cast<uint8_t *>(wire) + dataAt : nullptr;
    return 0;
}

const AlarmTypeRow *AlarmTypeRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    // Holds only the plain rows; the smart rows come from SmartAlarmRows, and FindAlarmTypeRow
    // searches both.
    return kRows;
}

const AlarmTypeRow *FindAlarmTypeRow(uint32_t deviceType) {
    // The plain table is searched first, so a type present in both tables would get the plain row.
    // The datagram rows are left out on purpose of numbering: 143 there is a different record form
    // with its own sizes.
    for (const AlarmTypeRow &row : kRows)
        if (row.deviceType == deviceType) return &row;
    size_t n = 0;
    const AlarmTypeRow *smart = SmartAlarmRows(&n);
    for (size_t i = 0; i < n; ++i)
        if (smart[i].deviceType == deviceType) return &smart[i];
    return nullptr;
}

const RecordKind *const *PlainAlarmKinds(size_t *count) {
    *count = sizeof(kPlainKinds) / sizeof(kPlainKinds[0]);
    return kPlainKinds;
}

bool ValidateAlarmRecordTables(std::string *why) {
    size_t n = 0;
    const RecordKind *const *kinds = PlainAlarmKinds(&n);
    // Plain, smart and datagram kinds are checked in turn, `n` being refilled for each list. The
    // first inconsistent kind ends the check, so `why` concerns that one and later kinds remain
    // unchecked.
    for (size_t i = 0; i < n; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    kinds = SmartAlarmKinds(&n);
    for (size_t i = 0; i < n; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    kinds = DatagramAlarmKinds(&n);
    for (size_t i = 0; i < n; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    return true;
}

}  // namespace alarmrec
