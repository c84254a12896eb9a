// Remote-control records of the video-wall and recorder control commands
// (SDK commands 1617, 6015, 6016, 6106, 6107, 6144) with their lookup and
// converter steps, the stream-information record, and the records of SDK
// commands 1102/1103 (conversion id 4217) and 1106/1107 (4218).
#ifndef CONVERT_REMOTE_CTRL_CFG_H
#define CONVERT_REMOTE_CTRL_CFG_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/CfgParam.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kCtrlRecord76Kind;      // ConvertCtrlRecord76 (1617)
extern const RecordKind kXvrCtrl40Kind;         // ConvertXvrCtrl40 (6015, 6016)
extern const RecordKind kXvrCtrl40ExKind;       // ConvertXvrCtrl40Ex (6107)
extern const RecordKind kXvrCtrl24Kind;         // ConvertXvrCtrl24 (6106)
extern const RecordKind kXvrCtrl272Kind;        // ConvertXvrCtrl272HostToNet (6144)
extern const RecordKind kStreamInfoKind;        // ConvertStreamInfo
extern const RecordKind kCfg4217Kind;           // ConvertCfg4217
extern const RecordKind kCfg4218Kind;           // ConvertCfg4218

// The rows of the two remote-control lookups: the video-wall control
// (LookupVideoWallCtrlCmd) and the recorder controls (LookupXvrCtrlCmd).
const CtrlRow *VideoWallCtrlRows(size_t *count);
const CtrlRow *XvrCtrlRows(size_t *count);

// Lookups: device command and the two record sizes into `param` (0), or -2
// for a command that is not theirs.
int32_t LookupVideoWallCtrlCmd(CFG_PARAM *param);
int32_t LookupXvrCtrlCmd(CFG_PARAM *param);
// Converters chosen by the SDK command: the record converter's result (0, or
// -1 with the last error set), or -1 without an error for another command.
int32_t ConvertVideoWallCtrlParam(CFG_PARAM *param);
int32_t ConvertXvrCtrlParam(uint32_t command, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction, uint32_t devVersion);

// The stream-information record (72 bytes both sides): 0, or -1 with 17 for a
// null record (logged at debug level).
int32_t ConvertStreamInfo(uint8_t *wire, uint8_t *api, int32_t direction);

// The records of conversion ids 4217 and 4218: 0, or -1 with the last error.
int32_t ConvertCfg4217(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);
int32_t ConvertCfg4218(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction);

// Every kind of this file, for the validation and the device-input fuzzing.
const RecordKind *const *RemoteCtrlKinds(size_t *count);
bool ValidateRemoteCtrlKinds(std::string *why);

}  // namespace cfg

#endif  // CONVERT_REMOTE_CTRL_CFG_H
