// Error codes of the library. The named codes are in the public header; the
// full list of codes and texts is the table in SdkErrorText.cpp.
#ifndef SDK_ERROR_CODE_H
#define SDK_ERROR_CODE_H

#include <stdint.h>

#include "Brevant.h"

typedef int32_t SdkErrorCode;

#endif  // SDK_ERROR_CODE_H
