// The lookup steps of the configuration exports as rows: every row names the
// step that claims its SDK commands, the conversion id, the device command(s),
// the record sizes (a * n + b for batch rows, n the item count), the channel
// prefix, the condition under which the row applies, and the old-device
// fallback with the condition that sends a request there. The chain asks the
// steps in their fixed order; the first step that claims the command wins,
// and within one step the first row whose condition holds.
#ifndef LOOKUP_CFG_CMD_H
#define LOOKUP_CFG_CMD_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/CfgParam.h"

namespace cfg {

// The lookup steps in chain order (the first claimant wins).
enum class LookupStep : uint8_t {
    LookupBaseCfgCmd1048, LookupBaseCfgCmd130, LookupBaseCfgCmd1020, LookupBaseCfgCmd292, LookupBaseCfgCmd294,
    LookupBaseCfgCmd122, LookupBaseCfgCmd140, LookupBaseCfgCmd120, LookupBaseCfgCmd142, LookupBaseCfgCmd124,
    LookupBaseCfgCmd116, LookupBaseCfgCmd114, LookupBaseCfgCmd126, LookupBaseCfgCmd106, LookupBaseCfgCmd108,
    LookupBaseCfgCmd104, LookupBaseCfgCmd226, LookupBaseCfgCmd110, LookupBaseCfgCmd112, LookupBaseCfgCmd230,
    LookupBaseCfgCmd1058, LookupBaseCfgCmd100, LookupBaseCfgCmd128, LookupBaseCfgCmd1056, LookupBaseCfgCmd1054,
    LookupBaseCfgCmd1052, LookupBaseCfgCmd1050, LookupBaseCfgCmd118, LookupBaseCfgCmd224, LookupBaseCfgCmd102,
    LookupBaseCfgCmd228, LookupBaseCfgCmd222,
    LookupCfgCmd1145, LookupCfgCmd305, LookupBaseCfgCmd3203, LookupBaseCfgCmd3201, LookupMatrixCfgCmd,
    LookupVcaCfgCmd, LookupSnapCfgCmd, LookupAlarmHostCfgCmd, LookupCfgCmd1102,
    LookupBaseCfgCmd1112, LookupBaseCfgCmd1134, LookupBaseCfgCmd1240, LookupBaseCfgCmd1254, LookupBaseCfgCmd6001,
    LookupBaseCfgCmd6005, LookupBaseCfgCmd6008, LookupBaseCfgCmd6009, LookupBaseCfgCmd6012, LookupBaseCfgCmd6013,
    LookupBaseCfgCmd6201, LookupBaseCfgCmd6100, LookupBaseCfgCmd6102, LookupBaseCfgCmd6101, LookupBaseCfgCmd6017,
    LookupBaseCfgCmd6021, LookupBaseCfgCmd6019, LookupBaseCfgCmd3216, LookupVideoWallCfgCmd, LookupBaseCfgCmd3017,
    LookupBaseCfgCmd5072, LookupBaseCfgCmd6105, LookupBaseCfgCmd6401,
    Count
};
const char *LookupStepName(LookupStep step);

enum class CondKind : uint8_t {
    Always,
    VersionBelow,           // version < a
    VersionAbove,           // version > a
    VersionBelowExcept,     // version < a and version != b
    VersionBelowOrEqual,    // version < a or version == b
    VersionBelowOrBitClear, // version < a or (ability byte `byte` & mask) == 0
    BitSet,                 // (ability byte `byte` & mask) != 0
    BitClear,               // (ability byte `byte` & mask) == 0
    DevTypeNotIn,           // the device type is none of the row's type list
};

struct Cond {
    CondKind kind;
    uint32_t a;
    uint32_t b;
    uint8_t byte;  // 55, 56 or 57
    uint8_t mask;
};

// Conversion id column: the command itself.
constexpr uint32_t kIdIsCommand = 0xFFFFFFFF;
// API size column "-": a set leaves the caller's length.
constexpr uint32_t kNoApiSize = 0xFFFFFFFF;

// How a row sets the channel-prefix flag: from `prefix` (Off, On), left as
// the request record holds it (Kept), or on from version 3.0 build
// 2008-02-28 (FromV30).
enum class PrefixRule : uint8_t { Off, On, Kept, FromV30 };

// One row of a single-record step. A pair row claims the get command (sdkGet,
// device command devGet) and the set command (sdkSet, devSet); 0 means none.
struct SingleRow {
    LookupStep step;
    uint32_t sdkGet;
    uint32_t sdkSet;
    uint32_t interComm;
    uint32_t devGet;
    uint32_t devSet;
    uint32_t apiSize;     // kNoApiSize: the caller's length
    uint32_t wireSize;
    bool prefix;
    Cond when;            // the row applies only when this holds
    Cond toFallback;      // the request goes to `fallback` when this holds
    const char *fallback;
    uint32_t exactSize;   // 0, or the exact caller length (get: output buffer; set: record length)
    PrefixRule prefixRule = PrefixRule::Off;  // Off and On: `prefix` says it
};

// a * n + b.
struct Lin {
    uint32_t a;
    uint32_t b;
};

struct BatchRow {
    LookupStep step;
    uint32_t sdk;
    bool get;
    uint32_t interComm;
    uint32_t dev;
    Lin api, wire, send, recv, status;
    bool checkCaller;    // caller size (get: output buffer, set: data) must equal the API size
    Lin cond;            // {0, 0}: no check; else the condition size must equal it
    Cond toFallback;
    const char *fallback;
    bool allItems;       // accepts the item count 0xFFFFFFFF with the sizes below
    uint32_t allApi, allWire, allSend, allRecv, allStatus;
};

// Every row of every step (those of the later families included).
const SingleRow *SingleRows(size_t *count);
const BatchRow *BatchRows(size_t *count);
// The rows of the matrix, snap-camera and alarm-host steps.
const SingleRow *HostSingleRows(size_t *count);
const BatchRow *HostBatchRows(size_t *count);

// Old-device fallbacks: answer the request completely (1), or fail (-1 with
// the last error). A name without a function is not built yet: such a
// request fails with 17.
typedef int32_t (*FallbackFn)(CFG_PARAM *param);
FallbackFn FindFallback(const char *name);

// The lookup chain: -2 no step claims the command; -1 refused (last error
// set); 0 the record is completed; 1 a fallback answered the request.
int32_t LookupCfgCmdChain(CFG_PARAM *param);

// Rows valid: every claimed command belongs to one step only, variants of
// one command in a step end with an unconditional row, sizes are non-zero.
bool ValidateLookupTables(std::string *why);

}  // namespace cfg

#endif  // LOOKUP_CFG_CMD_H
