// Records of the storage-array functions: the array configuration reached
// through the configuration exports (conversion id 0x10A3) and the list
// entries and requests the array exports build. Each converter takes (wire
// record, API record, direction): 1 device to API, 0 API to device. Words are
// big-endian on the wire; entries and requests have the same layout on both
// sides.
#ifndef CONVERT_RAID_RECORDS_H
#define CONVERT_RAID_RECORDS_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kRaidCfgKind;          // 48
extern const RecordKind kArrayAttrKind;        // 4
extern const RecordKind kPDInfoKind;           // 172
extern const RecordKind kArrayInfoKind;        // 192
extern const RecordKind kVDInfoKind;           // 144
extern const RecordKind kArraySpaceAllocKind;  // 16
extern const RecordKind kArrayParamKind;       // 72
extern const RecordKind kVDParamKind;          // 44
extern const RecordKind kSpareDiskKind;        // 12, API to device only

// The converter step of the array configuration: conversion id 0x10A3 goes to
// ConvertRaidCfg; any other id returns -2 (not this step's). 0, or -1 with
// the last error set (6 for a wire record whose size word is not 48, 17 for
// records shorter than 48 bytes).
int32_t ConvertRaidCfgParam(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction);

// One record or entry each; 0, or -1 with the last error set.
int32_t ConvertRaidCfg(void *wire, void *api, int32_t direction);
int32_t ConvertArrayAttr(void *wire, void *api, int32_t direction);
int32_t ConvertPDInfo(void *wire, void *api, int32_t direction);
int32_t ConvertArrayInfo(void *wire, void *api, int32_t direction);
int32_t ConvertVDInfo(void *wire, void *api, int32_t direction);
int32_t ConvertArraySpaceAlloc(void *wire, void *api, int32_t direction);
int32_t ConvertArrayParam(void *wire, void *api, int32_t direction);
int32_t ConvertVDParam(void *wire, void *api, int32_t direction);
// Direction 1 is refused: last error 17, -1.
int32_t ConvertSpareDiskHostToNet(void *wire, void *api, int32_t direction);

}  // namespace cfg

#endif  // CONVERT_RAID_RECORDS_H
