// The analysis (VCA) and traffic (ITS) records: rule sets of both
// generations and their pieces (polygon, line, filter, event union, handling
// block), the region, scene, parameter and calibration records, the traffic
// records, the PTZ position, patrol, limit-angle, track-mode, draw-mode and
// version records of their own exports, the position rules, and the
// configuration group of SDK commands 1145-1176 / 8000-8015.
//
// Every converter is a record kind (RecordEngine.h). The configuration
// chains reach them by conversion id through ConvertVcaCfgParam and
// ConvertCfgParam1145; the one-command exports through their rows.
#ifndef CONVERT_VCA_CFG_H
#define CONVERT_VCA_CFG_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/CfgParam.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/RecordEngine.h"
#include "module/config/RecordRowsVcaEvent.h"

namespace cfg {

// ---- pieces shared by the analysis records ----
extern const RecordKind kVcaFilterKind;        // 20 / 36, conversion id 0x2018
extern const RecordKind kHandlingFlagsKind;    // 16 / 100
extern const UnionDesc kVcaEventUnion;         // 60 / 92, chosen by the event type at rule offset 40
extern const RecordKind kVcaRuleKind;          // 216 / 392
extern const RecordKind kVcaRuleV2Kind;        // 444 / 620
extern const RecordKind kVcaRuleCfgKind;       // 0x2001: 1740 / 3148
extern const RecordKind kVcaRuleCfgV2Kind;     // 0x2030: 3596 / 5004
// The two application rule sets as each other (application to application;
// the "device" side is the first generation's 3148-byte record).
extern const RecordKind kVcaRuleCfgToV2Kind;
extern const RecordKind kPtzPositionInfoKind;  // 84 / 84
extern const RecordKind kPositionRuleKind;     // 1908 / 3316
extern const RecordKind kPositionRuleV41Kind;  // 3764 / 5172
extern const RecordKind kPositionRuleToV41Kind;  // application 3316 -> 5172

// ---- records of the exports of their own ----
extern const RecordKind kPatrolTrackKind;      // 100 / 100
extern const RecordKind kLimitAngleKind;       // 56 / 56 (content in the first 36 bytes)
extern const RecordKind kTrackModeKind;        // 20 / 24
extern const RecordKind kVcaDrawModeKind;      // 12 / 12, get
extern const RecordKind kVcaVersionKind;       // 20 / 12, get
extern const RecordKind kCalibPointKind;       // 16 / 24
// Binary ability answers: type 0x110 (condition byte 7 has its own form) and 0x100.
extern const RecordKind kAbilityType0110Kind;       // 20 / 20
extern const RecordKind kAbilityType0110Mode7Kind;  // 20 / 20
extern const RecordKind kAbilityType0100Kind;       // 44 / 44
extern const RecordKind kCalibrationCfgKind;   // 0x2010: 260 / 260

// ---- traffic records ----
extern const RecordKind kItsOverlapKind;       // 0x5067: 1560 / 1560
extern const BatchListKind kItsOverlapList;    // SDK commands 5072 / 5073
extern const RecordKind kIpAddrWithPortKind;   // 28 / 148

// A conversion id and its record kind.
struct VcaIdRow {
    uint32_t id;
    const RecordKind *kind;
};
// The rows of each file of the family (the dispatch joins them).
const VcaIdRow *VcaRegionRows(size_t *count);  // 0x2006-0x2029 and the calibration 0x2010
const VcaIdRow *ItsRows(size_t *count);        // 0x5060-0x5069
const VcaIdRow *Cfg1145Rows(size_t *count);    // 0x400A-0x400E, 0x5000-0x5009

// The converter of an analysis or traffic conversion id, or null.
const RecordKind *FindVcaConverter(uint32_t interComm);
// The converter of a conversion id of the 1145 group, or null.
const RecordKind *FindCfg1145Converter(uint32_t interComm);

// Converter steps of the chain: 0 converted; -1 the id is not the step's
// (ConvertVcaCfgParam) or the conversion failed (last error set, except for
// refusals that record none); ConvertCfgParam1145 answers -2 for an id that
// is not its own. A filter or calibration rectangle out of range on a set
// records error 17 while the record converts.
int32_t ConvertVcaCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction);
int32_t ConvertCfgParam1145(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction);

// Serves SDK commands 5011 (get) and 5012 (set) for devices without the
// second-generation rule commands through 153 and 152: 1 done, -1 failed
// (the nested call set the error; 17 for a short caller buffer).
int32_t LookupVcaRuleCfgV2Fallback(CFG_PARAM *param);

// Every kind of the family (validation and device-input fuzzing).
const RecordKind *const *VcaFamilyKinds(size_t *count);
bool ValidateVcaFamily(std::string *why);

}  // namespace cfg

#endif  // CONVERT_VCA_CFG_H
