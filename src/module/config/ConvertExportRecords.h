// Records that exports and sessions convert themselves, outside the
// configuration chains: record labels, the dead-pixel request, file locks by
// time range, the inputs of long configuration sessions, the ability answer
// of type 0x271, the inquest upload parameter, two remote-control records and
// the entries of the device-discovery protocol. Each converter takes (wire
// record, API record, direction), 1 device to API and 0 API to device, and
// returns 0 or -1 (with the last error where the record names one); the
// buffers are the caller's and hold the record sizes given here.
#ifndef CONVERT_EXPORT_RECORDS_H
#define CONVERT_EXPORT_RECORDS_H

#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// Wire / API sizes in the comments.
extern const RecordKind kRecordLabelKind;            // 112 / 132
extern const RecordKind kDelRecordLabelKind;         // 1608 / 1448, API to device only
extern const RecordKind kCorrectDeadPixelKind;       // 28
extern const RecordKind kLockFileByTimeCondKind;     // 76
extern const RecordKind kLockStreamFileByTimeCondKind;  // 144
extern const RecordKind kLockFileByTimeResultKind;   // 72
extern const RecordKind kAccessCameraInfoKind;       // 72 / 68, API to device only
extern const RecordKind kVehicleGpsInfoKind;         // 68
extern const RecordKind kAbilityType0271Kind;        // 5352
extern const RecordKind kInquestUploadParamKind;     // 44
extern const RecordKind kControlRecord76Kind;        // 76
extern const RecordKind kControlRecord6144Kind;      // 272 / 144, API to device only
extern const RecordKind kMirnInfoKind;               // 256 / 956
extern const RecordKind kMirnUpdateKind;             // 104 / 162, API to device only

int32_t ConvertRecordLabelId(void *wire, void *api, int32_t direction);
int32_t ConvertRecordLabel(void *wire, void *api, int32_t direction);
// Direction 1 is refused: -1 without a last error.
int32_t ConvertDelRecordLabelHostToNet(void *wire, void *api, int32_t direction);
int32_t ConvertCorrectDeadPixel(void *wire, void *api, int32_t direction);
int32_t ConvertLockFileByTimeCond(void *wire, void *api, int32_t direction);
int32_t ConvertLockStreamFileByTimeCond(void *wire, void *api, int32_t direction);
int32_t ConvertLockFileByTimeResult(void *wire, void *api, int32_t direction);
int32_t ConvertAccessCameraInfo(void *wire, void *api, int32_t direction);
// The mode word chooses the layout; mode 0 needs a valid time range, mode 1 a
// valid time (else 17); another mode fails without a last error.
int32_t ConvertVehicleGpsInfoCond(void *wire, void *api, int32_t direction);
int32_t ConvertVehicleGpsInfo(void *wire, void *api, int32_t direction);
int32_t ConvertAbilityType0271(void *wire, void *api, int32_t direction);
int32_t ConvertInquestUploadParam(void *wire, void *api, int32_t direction);
int32_t ConvertControlRecord76(void *wire, void *api, int32_t direction);
// Direction 1 does nothing and returns 0.
int32_t ConvertControlRecord6144(void *wire, void *api, int32_t direction);
int32_t ConvertMirnInfo(void *wire, void *api, int32_t direction);
// The first 104 bytes of the discovery update request from the caller's
// update record (162); direction 1 is refused (-1 without a last error).
int32_t ConvertMirnUpdateHostToNet(void *wire, void *api, int32_t direction);

}  // namespace cfg

#endif  // CONVERT_EXPORT_RECORDS_H
