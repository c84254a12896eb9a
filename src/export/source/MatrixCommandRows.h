// Records of the matrix exports that a row does not convert by itself.
#ifndef MATRIX_COMMAND_ROWS_H
#define MATRIX_COMMAND_ROWS_H

#include "module/config/RecordEngine.h"

namespace cfgcmd {

// The 5316-byte device status in the device's layout into the caller's
// record; a size word other than 5316 is refused with 17.
const cfg::RecordKind &MatrixStatusV41Kind();

}  // namespace cfgcmd

#endif  // MATRIX_COMMAND_ROWS_H
