/*
 * Converts fixed-layout records between their device and API forms, driven by constant field
 * tables that give each piece a device offset, an API offset and a count. A converter hands its
 * record kind and the direction to Run, which passes both buffers to ConvertRecord with the sizes
 * held in the kind and turns the outcome into 0 or -1 plus a last error. The vehicle GPS condition
 * first picks one of two tables from a mode word and checks its times around the conversion. The
 * tables are constants, so the last error is the state that calls have in common.
 */
#include "module/config/ConvertExportRecords.h"

#include <string.h>

#include "base/codec/Base64.h"
#include "base/common/SdkHelpers.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// Device u32 seconds <-> six-word date-time, broken down in UTC on a get.
constexpr Field TimeUtc(uint32_t dev, uint32_t app) { return {Op::Time, dev, app, 1, 0, 0, 1, BOTH, nullptr}; }
// The device size word written at `at` on a set.
template <uint32_t Size>
constexpr Field DevSizeAt(uint32_t at) {
    // The stock size field is copied and only its device offset moves. The access-camera record
    // needs this: its size word sits at byte 4 because byte 0 carries a data word.
    Field f = DevSize<Size>();
    f.dev = at;
    return f;
}
// Only the fields: no size words checked, the target zero-filled or not.
template <size_t N>
constexpr RecordKind Loose(const char *name, uint32_t wire, uint32_t api, bool zeroFill, uint8_t dirs,
                           const Field (&fields)[N], int32_t refusedError = kNoError) {
    // With both size words None, a kind that still wants its size written lists ApiSize or DevSize
    // among its fields, as the lock records do.
    return KindE(name, wire, api, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter, zeroFill, dirs,
                 fields, refusedError);
}

// A positive result is an error code and becomes the last error; a negative one returns -1 and
// leaves the last error alone, which is how a refused direction stays silent.
int32_t Run(const RecordKind &kind, void *wire, void *api, int32_t direction) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    // The lengths come from the kind and not from the caller, so both buffers must really hold
    // devSize and appSize bytes.
    const int32_t r = ConvertRecord(kind, static_cast<uint8_t *>(wire), kind.devSize, static_cast<uint8_t *>(api),
                                    kind.appSize, direction);
    if (r == 0) return 0;
    if (r > 0) SetConfigLastError(r);
    return -1;
}

constexpr Field kLabelIdFields[] = {Copy(0, 0, 64)};
constexpr RecordKind kLabelIdKind = Loose("ConvertRecordLabelId", 64, 64, false, BOTH, kLabelIdFields);
constexpr Field kLabelIdSlotFields[] = {Copy(0, 0, 64)};
constexpr RecordKind kLabelIdSlot = Plain("label identifier slot", 64, 64, kLabelIdSlotFields);

// A device time of 0 leaves the caller's date-time: no zero fill.
constexpr Field kRecordLabelFields[] = {Copy(0, 0, 64), TimeUtc(64, 64), U32(68, 88), Copy(72, 92, 40)};
// Twenty slots of 72 bytes fill bytes 8 to 1447, the end of the API record. Each slot carries 64
// bytes; its last 8, and the device bytes from 1448 on, keep the zero fill.
constexpr Field kDelRecordLabelFields[] = {DevSize<1608>(), Copy(4, 4, 1), U16(6, 6),
                                           Sub(kLabelIdSlot, 8, 8, 20, 72, 72)};
constexpr Field kDeadPixelFields[] = {ApiSize<28>(), U32(4, 4, 3)};
constexpr Field kLockCondFields[] = {ApiSize<76>(), DevSize<76>(), U32(4, 4, 15)};
// The words from 4 end at 52 and the text from 56 ends at 88. No field covers bytes 92 to 123, so
// they stay zero in the target.
constexpr Field kLockStreamCondFields[] = {ApiSize<144>(), DevSize<144>(), U32(4, 4, 12), U32(52, 52),
                                           Copy(56, 56, 32), U32(88, 88),  U32(124, 124, 2)};
constexpr Field kLockResultFields[] = {ApiSize<72>(), DevSize<72>(), U32(4, 4, 12)};
// The two sides order their members differently: the API word at 40 comes first on the device,
// which moves the text from 4 to 8 and the single byte from 36 to 40.
constexpr Field kAccessCameraFields[] = {U32(0, 40), DevSizeAt<72>(4), Text(8, 4, 32), Copy(40, 36, 1)};

// Two six-word times at 4 and 28 are converted word by word, matching the range that
// ConvertVehicleGpsInfoCond checks at the same offsets.
constexpr Field kGpsCondMode0Fields[] = {U32(0, 0), U32(4, 4, 6), U32(28, 28, 6), U32(52, 52), Copy(56, 56, 76)};
// Only the time at 4 is converted by words; the 104 bytes from 28 to the end pass unchanged, so
// this table must not be used for mode 0, whose second time lies there.
constexpr Field kGpsCondMode1Fields[] = {U32(0, 0), U32(4, 4, 6), Copy(28, 28, 104)};
constexpr RecordKind kGpsCondMode0 = Plain("ConvertVehicleGpsInfoCond mode 0", 132, 132, kGpsCondMode0Fields);
constexpr RecordKind kGpsCondMode1 = Plain("ConvertVehicleGpsInfoCond mode 1", 132, 132, kGpsCondMode1Fields);
constexpr Field kGpsFields[] = {Copy(0, 0, 4), U16(4, 4, 2), U32(8, 8, 4), Copy(24, 24, 8), U32(32, 32, 6),
                                Copy(56, 56, 12)};

// One block of the ability answer: four lists of 32 words, 148 bytes as they are.
constexpr Field kAbilityBlockFields[] = {U32(0, 0, 32), U32(128, 128, 32), U32(256, 256, 32), U32(384, 384, 32),
                                         Copy(512, 512, 148)};
constexpr RecordKind kAbilityBlock = Plain("ability 0x271 block", 660, 660, kAbilityBlockFields);
// On a set the first four bytes pass unswapped; on a get ApiSize supplies them. Eight blocks of
// 660 bytes from 16 end at 5296, where the last 56 bytes begin.
constexpr Field kAbility0271Fields[] = {ApiSize<5352>(), Copy(0, 0, 4, TO_DEV), Copy(4, 4, 12),
                                        Sub(kAbilityBlock, 16, 16, 8, 660, 660), Copy(5296, 5296, 56)};

constexpr Field kInquestFields[] = {U16(4, 4, 2), Copy(8, 8, 1)};
constexpr Field kControl76Fields[] = {Copy(4, 4, 32), U16(36, 36), Copy(38, 38, 1), U32(40, 40)};
constexpr Field kControl6144Fields[] = {U32(0, 0), U32(36, 36), U32(72, 72, 2), Copy(4, 4, 32), Copy(80, 80, 64)};

// A PairRev entry spans 24 device bytes and 144 API bytes. Four more from 100 and 220 therefore
// end at 196 and 796, the offsets of the closing two bytes.
constexpr Field kMirnFields[] = {
    PairRev(0, 0), U16(24, 144, 2), Copy(28, 148, 48), Copy(76, 196, 16), U16(92, 212), Copy(94, 214, 6),
    PairRev(100, 220, 4, 24, 144), Copy(196, 796, 2),
};

// The discovery update head: the caller's text (at most its first 16
// characters) base64-encoded into device bytes 0-15; an encoding longer than
// 16 characters keeps its first 16, as the address record follows at byte 16.
int32_t MirnUpdateText(uint8_t *dev, uint8_t *app, int32_t, const ConvertContext &) {
    constexpr uint32_t kTextMax = 16, kEncodedMax = 24;
    // The text may fill all 16 bytes without a terminator, so the scan is bounded.
    const uint32_t n = (uint32_t)strnlen(reinterpret_cast<const char *>(app), kTextMax);
    // An empty text is no error: the device bytes keep their zero fill.
    if (n == 0) return 0;
    char encoded[kEncodedMax];
    const int32_t len = Base64EncodeWithLineBreaks(app, n, encoded);
    // Twelve characters encode to exactly 16 and fit; thirteen encode to 20, of which the last
    // four are dropped. A length of 0 or less copies nothing and still counts as success.
    if (len > 0) memcpy(dev, encoded, len < (int32_t)kTextMax ? (size_t)len : kTextMax);
    return 0;
}
constexpr HookDesc kMirnUpdateTextHook = {"discovery update text", 16, 16, MirnUpdateText};
constexpr Field kMirnUpdateFields[] = {HookOf(kMirnUpdateTextHook, 0, 0), PairRev(16, 16), U16(40, 160)};

// Reads in host order through memcpy, so the record needs no particular alignment.
uint32_t LoadWord(const void *record) {
    uint32_t v;
    memcpy(&v, record, 4);
    return v;
}
const SDK_TIME *TimeAt(const uint8_t *record, uint32_t at) { return reinterpret_cast<const SDK_TIME *>(record + at); }

}  // namespace

// The time takes 4 bytes on the device and 24 in the API record, so later fields sit 20 bytes
// further on there: 68 becomes 88 and 112 becomes 132.
constexpr RecordKind kRecordLabelKind = Loose("ConvertRecordLabel", 112, 132, false, BOTH, kRecordLabelFields);
constexpr RecordKind kDelRecordLabelKind =
    Loose("ConvertDelRecordLabelHostToNet", 1608, 1448, true, TO_DEV, kDelRecordLabelFields);
constexpr RecordKind kCorrectDeadPixelKind = Rec("ConvertCorrectDeadPixel", 28, 28, false, true, kDeadPixelFields);
constexpr RecordKind kLockFileByTimeCondKind =
    Loose("ConvertLockFileByTimeCond", 76, 76, true, BOTH, kLockCondFields);
constexpr RecordKind kLockStreamFileByTimeCondKind =
    Loose("ConvertLockStreamFileByTimeCond", 144, 144, true, BOTH, kLockStreamCondFields);
constexpr RecordKind kLockFileByTimeResultKind =
    Loose("ConvertLockFileByTimeResult", 72, 72, true, BOTH, kLockResultFields);
constexpr RecordKind kAccessCameraInfoKind =
    Loose("ConvertAccessCameraInfo", 72, 68, true, TO_DEV, kAccessCameraFields);
constexpr RecordKind kVehicleGpsInfoKind = Plain("ConvertVehicleGpsInfo", 68, 68, kGpsFields);
constexpr RecordKind kAbilityType0271Kind = Plain("ConvertAbilityType0271", 5352, 5352, kAbility0271Fields);
constexpr RecordKind kInquestUploadParamKind = Sized("ConvertInquestUploadParam", 44, 44, kInquestFields);
// Spelled out with KindE because a wrong size reports kErrDeviceSize in both directions.
constexpr RecordKind kControlRecord76Kind = KindE("ConvertControlRecord76", 76, 76, SizeWord::U32BE,
                                                  SizeWord::U32Host, kErrDeviceSize, kErrDeviceSize, true, BOTH,
                                                  kControl76Fields);
constexpr RecordKind kControlRecord6144Kind =
    Loose("ConvertControlRecord6144", 272, 144, true, TO_DEV, kControl6144Fields);
constexpr RecordKind kMirnInfoKind = Plain("ConvertMirnInfo", 256, 956, kMirnFields);
constexpr RecordKind kMirnUpdateKind = Loose("ConvertMirnUpdateHostToNet", 104, 162, true, TO_DEV, kMirnUpdateFields);

int32_t ConvertRecordLabelId(void *wire, void *api, int32_t direction) {
    return Run(kLabelIdKind, wire, api, direction);
}
int32_t ConvertRecordLabel(void *wire, void *api, int32_t direction) {
    return Run(kRecordLabelKind, wire, api, direction);
}
int32_t ConvertDelRecordLabelHostToNet(void *wire, void *api, int32_t direction) {
    return Run(kDelRecordLabelKind, wire, api, direction);
}
int32_t ConvertCorrectDeadPixel(void *wire, void *api, int32_t direction) {
    return Run(kCorrectDeadPixelKind, wire, api, direction);
}
int32_t ConvertLockFileByTimeCond(void *wire, void *api, int32_t direction) {
    return Run(kLockFileByTimeCondKind, wire, api, direction);
}
int32_t ConvertLockStreamFileByTimeCond(void *wire, void *api, int32_t direction) {
    return Run(kLockStreamFileByTimeCondKind, wire, api, direction);
}
int32_t ConvertLockFileByTimeResult(void *wire, void *api, int32_t direction) {
    return Run(kLockFileByTimeResultKind, wire, api, direction);
}
int32_t ConvertAccessCameraInfo(void *wire, void *api, int32_t direction) {
    return Run(kAccessCameraInfoKind, wire, api, direction);
}

int32_t ConvertVehicleGpsInfoCond(void *wire, void *api, int32_t direction) {
    if (!wire || !api) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    const bool get = direction == kDirGet;
    // The mode must come from the source record, big-endian on the wire and host order in the API
    // record; the target may hold nothing useful yet.
    const uint32_t mode = get ? CfgLoadBE32(static_cast<const uint8_t *>(wire)) : LoadWord(api);
    if (mode > 1) return -1;
    const uint8_t *a = static_cast<const uint8_t *>(api);
    // Mode 0 holds a time range, mode 1 one time: checked on the API record.
    auto timesOk = [&] {
        return mode == 0 ? CheckTimeRange(TimeAt(a, 4), TimeAt(a, 28)) == 0 : CheckTimeValid(TimeAt(a, 4)) == 0;
    };
    // On a set the times are checked first, so a bad one leaves the device buffer untouched.
    if (!get && !timesOk()) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    const int32_t r = Run(mode == 0 ? kGpsCondMode0 : kGpsCondMode1, wire, api, direction);
    if (r != 0) return r;
    // On a get the API times exist only after the conversion. A failure here returns -1 with the
    // API record already filled.
    if (get && !timesOk()) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    return 0;
}

int32_t ConvertVehicleGpsInfo(void *wire, void *api, int32_t direction) {
    return Run(kVehicleGpsInfoKind, wire, api, direction);
}
int32_t ConvertAbilityType0271(void *wire, void *api, int32_t direction) {
    return Run(kAbilityType0271Kind, wire, api, direction);
}
int32_t ConvertInquestUploadParam(void *wire, void *api, int32_t direction) {
    return Run(kInquestUploadParamKind, wire, api, direction);
}
int32_t ConvertControlRecord76(void *wire, void *api, int32_t direction) {
    return Run(kControlRecord76Kind, wire, api, direction);
}
int32_t ConvertControlRecord6144(void *wire, void *api, int32_t direction) {
    // The kind goes only to the device, so Run would answer -1 to a get. This return comes before
    // the pointer checks.
    if (direction == kDirGet) return 0;
    return Run(kControlRecord6144Kind, wire, api, direction);
}
int32_t ConvertMirnInfo(void *wire, void *api, int32_t direction) { return Run(kMirnInfoKind, wire, api, direction); }

int32_t ConvertMirnUpdateHostToNet(void *wire, void *api, int32_t direction) {
    return Run(kMirnUpdateKind, wire, api, direction);
}

}  // namespace cfg
