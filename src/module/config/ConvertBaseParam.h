// Record kinds of the base configuration family and the converter steps that
// reach them: by SDK command (ConvertBaseCfgParamByCmd), by conversion id for
// the IP-channel records (ConvertIpcCfgParam) and for the base records
// (ConvertBaseCfgParam), and the batch step (ConvertBatchCfgParam).
//
// Each step is one table of rows (key -> converter); a row whose converter is
// not built yet names it and has no kind, and its key then fails with 17.
// Adding a record family is adding record kinds and rows.
#ifndef CONVERT_BASE_PARAM_H
#define CONVERT_BASE_PARAM_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// A converter step of the chain and the key it reads.
enum class ConvertStep : uint8_t {
    Batch,      // ConvertBatchCfgParam: SDK command, item count
    BaseByCmd,  // ConvertBaseCfgParamByCmd: SDK command
    Ipc,        // ConvertIpcCfgParam: conversion id
    Base,       // ConvertBaseCfgParam: conversion id
};

// A list of batch records: n records of `kind` one after the other. The
// device list of a get may begin with a big-endian count word that must equal
// the item count (error 17 otherwise); with `zeroCountGetNone` a get of item
// count 0 converts nothing, else count 0 converts one record.
struct BatchListKind {
    const char *name;
    const RecordKind *kind;
    bool getCountWord;
    bool zeroCountGetNone;
    // A record whose size word is wrong is logged (debug level) as
    // "<sizeLog> IDCount[<item count>] size[<the word>] is wrong". Null: no line.
    const char *sizeLog = nullptr;
    // A list whose records need more than one kind can say (a result per
    // item, items that go on after a failure) converts with this function;
    // `kind` then names its item for the validation. Null: the kind alone.
    int32_t (*convert)(uint32_t count, uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen,
                       int32_t direction) = nullptr;
};

struct ConverterRow {
    ConvertStep step;
    uint32_t key;                 // conversion id, or the SDK command for BaseByCmd and Batch
    const char *converter;        // the converter's name
    const RecordKind *kind;       // single-record converters; null with `batch` or when not built
    const BatchListKind *batch;   // batch converters
    uint32_t minVersion;          // devices below it are refused (-1, no error); 0: any
};

const ConverterRow *ConverterRows(size_t *count);
// The row of a key in one step, or null.
const ConverterRow *FindConverter(ConvertStep step, uint32_t key);

// The record kinds that fallbacks use to turn one application record into
// another (application to application).
const RecordKind *const *ApiToApiKinds(size_t *count);

// Kinds reachable from nothing else that later families nest (entries).
extern const RecordKind kIpcDevInfoKind;   // ConvertIpcDevInfo
extern const RecordKind kIpcChanInfoKind;  // ConvertIpcChanInfo
extern const RecordKind kNetCfgV30ToMultiKind;

// Converter steps: 0 when the step converted the record; -1 when the key is
// not the step's or the conversion failed (the last error is then set, to 17
// for a converter not built yet).
int32_t ConvertBaseCfgParamByCmd(uint32_t command, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                                 int32_t direction, uint32_t devVersion);
int32_t ConvertIpcCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction, uint32_t devVersion);
int32_t ConvertBaseCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction, uint32_t devVersion);
int32_t ConvertBatchCfgParam(uint32_t command, uint32_t itemCount, uint8_t *wire, uint32_t wireLen, uint8_t *api,
                             uint32_t apiLen, int32_t direction);

// Converts a batch list: `count` records (see BatchListKind). 0 or an error
// code as ConvertRecord gives.
int32_t ConvertBatchList(const BatchListKind &list, uint32_t count, uint8_t *wire, size_t wireLen, uint8_t *api,
                         size_t apiLen, int32_t direction);

// Every kind of the tables above passes ValidateRecordKind; false with `*why`.
bool ValidateConverterTables(std::string *why);

}  // namespace cfg

#endif  // CONVERT_BASE_PARAM_H
