// Matrix-system records: transparent (serial) channels in the old and the
// V30 layout, the camera list, united matrices and encode joints; the
// subsystem and display configuration records of a matrix chassis and the
// display-resolution codes; the resource tables (trunks, cameras, monitors,
// matrices, users, user groups, resource groups, serial ports).
//
// Each converter takes (device record, application record, direction) as the
// record engine does (direction 1: device to application) and returns 0 or
// an error code (6 device size, 17 application size or short span); the
// records that lift one application layout into another take the older
// record on the device side.
#ifndef CONVERT_MATRIX_H
#define CONVERT_MATRIX_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

// ---- transparent channels, camera list, united matrices, encode joints ----
extern const RecordKind kMatrixTranInfoKind;        // 1288 / 2056, no size checks, sizes stamped
extern const RecordKind kMatrixTranInfoV30Kind;     // 6664 / 14344, no size checks, sizes stamped
extern const RecordKind kMatrixTranInfoToV30Kind;   // old device 1288 -> V30 application 14344 (get only; the
                                                    // application record is not cleared)
extern const RecordKind kMatrixTranInfoV30ToOldKind;  // V30 application 14344 -> old application 2056 (get only)
extern const RecordKind kCameraListInfoKind;        // 252 / 492, get only
extern const RecordKind kUnitedMatrixBlockKind;     // one block, 44 / 164, get only
extern const RecordKind kUnitedMatrixInfoKind;      // the 608-byte reply / 2168-byte record, get only
extern const RecordKind kMatrixEncodeJointKind;     // 56 / 176, get only

// ---- subsystems and display configuration ----
extern const RecordKind kMatrixSubSystemInfoKind;     // 24972 / 53772
extern const RecordKind kMatrixSubSystemInfoV40Kind;  // 44652 / 87852
extern const RecordKind kMatrixSubSystemToV40Kind;    // old application 53772 <-> V40 application 87852
extern const RecordKind kMatrixDisplayCfgOldKind;     // 48 / 48
extern const RecordKind kMatrixDisplayCfgV40Kind;     // 212 / 312
extern const RecordKind kMatrixDisplayOldToV40Kind;   // old application 48 <-> V40 application 312
extern const RecordKind kMatrixDisplayCfgV41Kind;     // 296 / 296

// V40 application display record (312) <-> V41 application record (296);
// direction 1 builds the V41 record. The resolution code and word translate
// through ConvertDisplayResolution with `tableType`. 0, or kNoError for a
// word the table does not know, or 17 for short spans.
int32_t ConvertMatrixDisplayCfgV40ToV41(uint8_t *v40, size_t v40Len, uint8_t *v41, size_t v41Len,
                                        int32_t direction, uint32_t tableType);

// Display-resolution code byte <-> packed resolution word
// ((width << 16) + (height << 7) + rate, plus 0x10000000 for the marked
// modes). Direction 1: code to word (codes 0-38); 0: word to code by table
// type 1-4 (another type writes nothing and succeeds). 0 or -1.
int32_t ConvertDisplayResolution(uint8_t *code, uint32_t *word, int32_t direction, uint32_t tableType);

// ---- resource tables ----
extern const RecordKind kMatrixTrunkInfoKind;       // 72 / 72 (a wrong device size fails with 17)
extern const RecordKind kMatrixCameraInfoKind;      // 108 / 128, no size words
extern const RecordKind kMatrixMonitorInfoKind;     // 104 / 124, no size words
extern const RecordKind kMatrixInfoKind;            // 256 / 396, credentials scrambled on the device
extern const RecordKind kMatrixUserGroupInfoKind;   // 1080 / 1108
extern const RecordKind kMatrixResourceInfoKind;    // 2108 / 2108
extern const RecordKind kMatrixUserInfoKind;        // 72 / 72, credentials scrambled on the device
extern const RecordKind kMatrixUartParamKind;       // 68 / 68

// Every kind of the matrix records (validation and fuzzing).
const RecordKind *const *MatrixRecordKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_MATRIX_H
