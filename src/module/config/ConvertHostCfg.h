// Records of matrix switches and video-wall controllers, alarm hosts, snap
// (traffic capture) cameras and their trigger modes, with the converter
// steps that pick one by conversion id, the video-wall and video-trigger
// batch lists, and the CCD-parameter answer for older snap cameras.
//
// Record kinds take (device record, application record, direction) as the
// record engine does (direction 1: device to application).
#ifndef CONVERT_HOST_CFG_H
#define CONVERT_HOST_CFG_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/CfgParam.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/RecordEngine.h"

namespace cfg {

// One conversion id of a family step and its record kind (or function).
typedef int32_t (*HostConverterFn)(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                                   const ConvertContext &context);
struct HostIdRow {
    uint32_t id;
    const char *converter;
    const RecordKind *kind;  // the record kind, when one says everything
    HostConverterFn fn;      // else the converter function
};

// ---- matrix and wall records ----
extern const RecordKind kMatrixNetCfgKind;          // 405: 1052 / 3980
extern const RecordKind kMatrixRouteCfgKind;        // 406: 924 / 2364
extern const RecordKind kMatrixRecord1232Kind;      // 411
extern const RecordKind kMatrixEntry40Kind;         // 501
extern const RecordKind kMatrixEntryListKind;       // 502, device to application
extern const RecordKind kMatrixRecord36AKind;       // 550
extern const RecordKind kMatrixWordKind;            // 551: one u32
extern const RecordKind kMatrixRecord36BKind;       // 552
extern const RecordKind kMatrixRecord44Kind;        // 553
extern const RecordKind kMatrixAddrRecordSetKind;   // 554: 56 / 176
extern const RecordKind kMatrixAddrRecordGetKind;   // 555: 56 / 176
extern const RecordKind kCopyMatrixRecord36Kind;    // 507
extern const RecordKind kCopyMatrixRecord28Kind;    // 418
extern const RecordKind kOpticalUpgradeParamKind;   // 24 / 24
extern const BatchListKind kWallSceneCfgList;       // 9007 / 9008: 116-byte records
extern const BatchListKind kWallOutputParamList;    // 9011 / 9012: 80-byte records

// ---- alarm-host records ----
extern const RecordKind kAlarmHostCfg4000Kind, kAlarmHostCfg4002Kind, kAlarmHostCfg4003Kind, kAlarmHostCfg4004Kind,
    kAlarmHostCfg4005Kind, kAlarmHostCfg4006Kind, kAlarmHostCfg4007Kind, kAlarmHostCfg4008Kind,
    kAlarmHostCfg4021Kind, kAlarmHostCfg4023Kind, kAlarmHostCfg4026Kind, kAlarmHostCfg2005Kind,
    kAlarmHostCfg2007Kind, kAlarmHostCfg2009Kind, kAlarmHostCfg2011Kind, kAlarmHostCfg2015Kind,
    kAlarmHostCfg2018Kind, kAlarmHostCfg2020Kind, kAlarmHostCfg2021Kind, kAlarmHostCfg2023Kind;

// The alarm-host ability record (type 0x500), device to application only.
extern const RecordKind kAbilityType0500Kind;  // 132 / 220

// ---- snap-camera records ----
extern const RecordKind kSnapCfg1016Kind, kSnapCfg3003Kind, kSnapCfg3010Kind, kSnapCfg3011Kind, kSnapCfg3012Kind,
    kSnapCfg3013Kind, kSnapCfg3014Kind, kSnapCfg3015Kind, kContinuousShootParamKind, kSnapCfg3017Kind,
    kSnapCfg3018Kind, kSnapCfg3019Kind, kSnapCfg3020Kind, kSnapCfg3021Kind, kSnapCfg3022Kind, kSnapCfg3024Kind,
    kSnapCfg3028Kind, kSnapCfg3029Kind, kSnapCfg3030Kind, kCcdParamKind, kShutterParamKind,
    kAbilityType0300Kind, kAbilityType0301Kind;

// ---- trigger-mode records ----
extern const RecordKind kTriggerModeCfgKind;    // 0x3026: 3188 / 4388, size word tested
extern const RecordKind kTriggerModeBodyKind;   // 0x3027: 3152 / 4352, no size word
extern const RecordKind kVideoTriggerItemKind;  // one video-trigger item, 3496 / 4640
extern const BatchListKind kVideoTriggerList;   // 3017 / 3018

// The video-trigger batch (3017 get, 3018 set): 0, or an error code (17), or
// kNoError (-1) for a wrong size word (logged, no error).
int32_t ConvertVideoTriggerParam(uint32_t itemCount, uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen,
                                 int32_t direction);

// ---- converter steps ----
// 0; -1 with the last error set when the conversion failed (none for a
// refusal without one); -2 for a conversion id that is not the family's.
int32_t ConvertMatrixCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                              int32_t direction);
int32_t ConvertSnapCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction);
int32_t ConvertAlarmHostCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                                 int32_t direction);

const HostIdRow *MatrixIdRows(size_t *count);
const HostIdRow *SnapIdRows(size_t *count);
const HostIdRow *AlarmHostIdRows(size_t *count);
// The row of an id in one of the three steps, or null.
const HostIdRow *FindHostIdRow(uint32_t id);

// ---- remote-control pairs ----
// The matrix's optical-transmitter upgrade target (control command 1320) and
// the alarm host's control commands (2013, 2014, 2017).
const CtrlRow *MatrixCtrlRows(size_t *count);
const CtrlRow *AlarmHostCtrlRows(size_t *count);
// Lookups: device command and both record sizes into `param` (0), or -2 for
// a command that is not theirs.
int32_t LookupMatrixCtrlCmd(CFG_PARAM *param);
int32_t LookupAlarmHostCtrlCmd(CFG_PARAM *param);
// The record of the request's control command: 0, or -1 (the record's error
// as the last error; none for a command that is not theirs).
int32_t ConvertMatrixCtrlParam(CFG_PARAM *param);
int32_t ConvertAlarmHostCtrlParam(CFG_PARAM *param);

// The CCD-parameter answer for snap cameras older than version 2.2 build
// 2011-05-18: built from the image-parameter record (1067/1068), the
// snap-camera ability and the VTP record (1084/1085). 1 answered, -1 failed.
int32_t ConvertCcdFallback(CFG_PARAM *param);
// The CCD record (320) from / into the image record (152); direction 1 builds
// the CCD record. `ability` is the 40-byte snap-camera ability record (its
// byte 10 picks the form), `vtp` the 204-byte VTP record (read on a get,
// written on a set). 0, or an error code (17).
int32_t ConvertCcdFromImageRecords(uint8_t *image, uint8_t *ccd, const uint8_t *ability, uint8_t *vtp,
                                   int32_t direction);

// Every kind of the four families (validation and device-input fuzzing).
const RecordKind *const *HostFamilyKinds(size_t *count);
bool ValidateHostFamilies(std::string *why);

}  // namespace cfg

#endif  // CONVERT_HOST_CFG_H
