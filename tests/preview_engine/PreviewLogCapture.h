// Lines that the log writer hands to the debugger output.
#ifndef PREVIEW_LOG_CAPTURE_H
#define PREVIEW_LOG_CAPTURE_H

#include "common/SdkLogCapture.h"

namespace previewtest {
using LogCapture = SdkLogCapture;
}  // namespace previewtest

#endif  // PREVIEW_LOG_CAPTURE_H
