// The record converters of the picture, compression, alarm-input, schedule,
// user, IP-channel, channel-flag, address, server-list, text and entry-list
// records, and the frame-format records that their own exports convert.
//
// A converter is a record kind (RecordEngine.h), or a function where a kind
// cannot say everything: a form chosen by the device version, a check that
// comes before the size check, credential scrambling, a log line on a wrong
// size. The converter steps of ConvertBaseParam.h reach them by the step and
// key of their converter row.
#ifndef CONVERT_BASE_FAMILY_H
#define CONVERT_BASE_FAMILY_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/ConvertBaseParam.h"
#include "module/config/RecordEngine.h"

namespace cfg {

// Converts one record: 0, or an error code as ConvertRecord gives (the
// caller sets the last error from it).
typedef int32_t (*RecordConverterFn)(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                                     const ConvertContext &context);

struct FamilyConverter {
    ConvertStep step;
    uint32_t key;            // conversion id
    const RecordKind *kind;  // the record kind, when one says everything
    RecordConverterFn fn;    // else the converter function
};

// The converter of a key in one step, or null.
const FamilyConverter *FindFamilyConverter(ConvertStep step, uint32_t key);
// Runs it: 0 or an error code.
int32_t RunFamilyConverter(const FamilyConverter &converter, uint8_t *wire, size_t wireLen, uint8_t *api,
                           size_t apiLen, int32_t direction, const ConvertContext &context);
// Every kind these converters use passes ValidateRecordKind; false with `*why`.
bool ValidateFamilyConverters(std::string *why);
// Every kind of the family (those of the functions too), for the validation
// and the device-input fuzzing.
const RecordKind *const *FamilyKinds(size_t *count);

// Error of a user record that names one user twice.
constexpr int32_t kErrUserNameExists = 79;

// ---- converters of the family, by name (the registry and the tests use them) ----

// Alarm-input and schedule records.
extern const RecordKind kAlarmInCfgKind;       // 0x1007
extern const RecordKind kAlarmInCfgV30Kind;    // 0x105A
int32_t ConvertAlarmInCfgV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                             const ConvertContext &context);
extern const RecordKind kBaseCfgCmd116Kind;    // 0x1008
extern const RecordKind kBaseCfgCmd1026Kind;   // 0x105B

// User records: duplicate names refused on a set; the V30 record scrambles
// names and passwords on the device side.
extern const RecordKind kUserCfgKind;          // 0x100C
extern const RecordKind kUserCfgExKind;        // 0x1018
extern const RecordKind kUserCfgV30Kind;       // 0x1051
int32_t ConvertUserCfg(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                       const ConvertContext &context);
int32_t ConvertUserCfgEx(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                         const ConvertContext &context);
int32_t ConvertUserCfgV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                          const ConvertContext &context);

// Picture and compression records.
extern const RecordKind kPicCfgV30Kind;        // 0x104F
extern const RecordKind kPicCfgExKind;         // 0x100F
extern const RecordKind kPicCfgKind;           // 0x1002, 532-byte device form
extern const RecordKind kPicCfgShortKind;      // 0x1002, 196-byte device form
int32_t ConvertPicCfg(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                      const ConvertContext &context);
extern const RecordKind kStreamCompressionKind;   // 0x1067
extern const RecordKind kCompressionCfgKind;      // 0x1003
extern const RecordKind kCompressionCfgExKind;    // 0x101B

// IP-channel records.
extern const RecordKind kIpcCfgKind;             // 0x1069
extern const RecordKind kIpcCfgExKind;           // 0x1078
int32_t ConvertIpcCfgEx(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                        const ConvertContext &context);
extern const RecordKind kIpcStreamSourceCfgKind; // 0x107D
extern const RecordKind kStreamSourceEntryKind;  // one stream-source entry (256 / 496)
extern const RecordKind kStreamSourceForm1Kind;  // form 1 block (252 / 492)

// Record schedules.
extern const RecordKind kRecordCfgKind;          // 0x1004
extern const RecordKind kRecordCfgV30Kind;       // 0x1050

// Channel-flag and address records.
extern const RecordKind kBaseCfgCmd110Kind;      // 0x1005, devices from 1.4 build 2005-05-30
extern const RecordKind kBaseCfgCmd110OldKind;   // 0x1005, older devices
int32_t ConvertBaseCfgCmd110(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                             const ConvertContext &context);
extern const RecordKind kBaseCfgCmd1042Kind;     // 0x1068
extern const RecordKind kBaseCfgCmd112Kind;      // 0x1006
extern const RecordKind kBaseCfgCmd1036Kind;     // 0x1065

// Server lists, texts and copied records.
extern const RecordKind kBaseCfgCmd230Kind;      // 0x1028
extern const RecordKind kBaseCfgCmd1038Kind;     // 0x1066
extern const RecordKind kBaseCfgCmd1010Kind;     // 0x1070
extern const RecordKind kBaseCfgCmd274Kind;      // 0x102C
extern const RecordKind kBaseCfgCmd1012Kind;     // 0x1054
extern const RecordKind kBaseCfgCmd1020Kind;     // 0x1058
extern const RecordKind kBaseCfgCmd1050Kind;     // 0x1071
extern const RecordKind kBaseCfgCmd1052Kind;     // 0x1072
extern const RecordKind kBaseCfgCmd250Kind;      // 0x1042
extern const RecordKind kBaseCfgCmd226Kind;      // 0x1025
extern const RecordKind kBaseCfgCmd228Kind;      // 0x1026

// Entry lists and small records.
extern const RecordKind kBaseCfgCmd130Kind;      // 0x1015
extern const RecordKind kBaseCfgCmd238Kind;      // 0x1039
extern const RecordKind kBaseCfgCmd1030Kind;     // 0x105F
extern const RecordKind kBaseCfgCmd140Kind;      // 0x101A
extern const RecordKind kBaseCfgCmd1032Kind;     // 0x1060
extern const RecordKind kBaseCfgCmd1054Kind;     // 0x1073
extern const RecordKind kEntry33Kind;            // one of its entries, converted by a hook
extern const RecordKind kBaseCfgCmd1056Kind;     // 0x1074
extern const RecordKind kBaseCfgCmd100Kind;      // 0x1000
extern const RecordKind kBaseCfgCmd1058Kind;     // 0x1077
extern const RecordKind kBaseCfgCmd3201Kind;     // 0x3025
extern const RecordKind kBaseCfgCmd3203Kind;     // 0x302A

// Frame-format records (converted by their own exports, not by a step).
extern const RecordKind kClientFrameFormatKind;     // 180 / 192
extern const RecordKind kClientFrameFormatV30Kind;  // 228 / 348
extern const RecordKind kAtmFrameFormatV30Kind;     // 1908 / 2084
extern const RecordKind kAtmProtocolKind;           // 36920 / 36920

// ---- older application records as their newer forms (old-device answers) ----
// Direction 1 converts the older record into the newer one, 0 back; the
// "device" side of these kinds is the older application record. 0 or an
// error code.
extern const RecordKind kRecordCfgToV30Kind;        // 268 -> 508
extern const RecordKind kBaseCfgCmd110ToV30Kind;    // 400 -> 784
extern const RecordKind kBaseCfgCmd112ToV30Kind;    // 152 -> 492
extern const RecordKind kBaseCfgCmd140ToV30Kind;    // 92 -> 356
extern const RecordKind kBaseCfgCmd126ToV30Kind;    // 132 -> 3204
extern const RecordKind kBaseCfgCmd230ToV30Kind;    // 1156 -> 5508 (use the function: it checks entry types)
extern const RecordKind kPicCfgExToV30Kind;         // 892 -> 7752
extern const RecordKind kPicCfgToV30Kind;           // 868 -> 7752
extern const RecordKind kUserCfgToV30Kind;          // 5252 -> 25348 (use the function)
extern const RecordKind kUserCfgExToV30Kind;        // 5444 -> 25348 (use the function)
extern const RecordKind kIpcDevInfoToExKind;        // one IP-device entry, 232 -> 296
extern const RecordKind kIpcCfgToExKind;            // 8612 -> 10660
extern const RecordKind kClientFrameFormatCompatKind;  // 192 -> 348
int32_t ConvertUserCfgToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction);
int32_t ConvertUserCfgExToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction);
int32_t ConvertBaseCfgCmd230ToV30(uint8_t *older, size_t olderLen, uint8_t *v30, size_t v30Len, int32_t direction);
// The single text entry (196) as the entry set (1900); the index must be below 10.
int32_t ConvertBaseCfgCmd274ToV30(uint8_t *single, size_t singleLen, uint8_t *set, size_t setLen, int32_t direction);
// The older client frame format (192) as the ATM frame format V30 (2084); no
// size checks.
int32_t ConvertAtmFrameFormatCompat(uint8_t *older, size_t olderLen, uint8_t *atm, size_t atmLen,
                                    int32_t direction);
// The extended IP channel record (10660) as the stream-source record (50792);
// the counts come from the login of `userId` (0 when it is not logged in).
int32_t ConvertIpcCfgExToStreamSource(uint8_t *ex, size_t exLen, uint8_t *source, size_t sourceLen,
                                      int32_t direction, int32_t userId);
int32_t ConvertBaseCfgCmd1112To1114(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen,
                                    int32_t direction);

}  // namespace cfg

#endif  // CONVERT_BASE_FAMILY_H
