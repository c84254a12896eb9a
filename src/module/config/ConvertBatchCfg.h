// The batch configuration records: the condition records that name the items
// of a batch request (application to device only) and the record lists that
// the batch step converts (stream sources, record plans and states, presets,
// cruise routes, multi-stream compression and the default video record).
//
// Every list follows the same rules (ConvertBatchList): item count 0 is one
// record, n is n consecutive records, the size word of each record is checked
// and the first wrong one stops the conversion.
#ifndef CONVERT_BATCH_CFG_H
#define CONVERT_BATCH_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/ConvertBaseParam.h"
#include "module/config/RecordEngine.h"

namespace cfg {

extern const BatchListKind kStreamSourceList;        // ConvertStreamSourceCfg, 6017/6018
extern const BatchListKind kStreamRecordPlanList;    // ConvertStreamRecordPlan, 6019/6020
extern const BatchListKind kStreamRecordStatusList;  // ConvertStreamRecordStatus, 6021/6022
extern const BatchListKind kMutiStreamCompressionList;  // ConvertMutiStreamCompressionParam, 3216/3217
extern const BatchListKind kPresetList;              // ConvertPresetCfg, 3224
extern const BatchListKind kPtzCruiseList;           // ConvertPtzCruiseCfg, 3225
extern const BatchListKind kDefaultVideoList;        // ConvertDefaultVideoCfg, 6105

// One row of the condition converters by SDK command.
struct CondRecordRow {
    uint32_t first;
    uint32_t last;
    const char *converter;
    const RecordKind *kind;  // device side: the wire condition; application side: the caller's
    bool prefix;             // the item count goes first as a big-endian word
    bool single;             // exactly one condition whatever the item count
    bool nullLog;            // a missing buffer is logged as "<converter> buffer is NULL"
};
const CondRecordRow *CondRecordRows(size_t *count);
const CondRecordRow *FindCondRecordRow(uint32_t command);

// Converts the caller's conditions of a command with a condition record into
// the send buffer (`sendLen` bytes): the prefix, then one wire condition per
// item (one for count 0 or a single-condition command). The item count is
// multiplied in 64 bits and the conditions must fit both buffers. -2 when the
// command has no condition record; 0; -1 with the last error set (17 for a
// short buffer; the converter's own error, or none, for a wrong size word).
int32_t ConvertRecordCondHostToNet(uint32_t command, uint32_t count, uint8_t *send, uint32_t sendLen,
                                   const uint8_t *cond, uint32_t condLen);

// Every condition kind and batch kind of this file passes ValidateRecordKind.
bool ValidateBatchCfgTables(std::string *why);

}  // namespace cfg

#endif  // CONVERT_BATCH_CFG_H
