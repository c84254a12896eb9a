// Log module. (The writer thread and targets are added with this module.)
#include "SdkLog.h"

int32_t WriteSdkLog(int32_t, const char *file, int32_t, const char *format, ...) {
    if (!file || !format) return -6;
    return -5;
}
int32_t SetSdkLogLevel(int32_t) { return 0; }
int32_t GetSdkLogLevel() { return 3; }
int32_t EnableSdkLogTarget(int32_t target, const char *, uint32_t, int32_t) { return target >= 0 && target <= 2 ? 0 : -6; }
int32_t DisableSdkLogTarget(int32_t target) { return target >= 0 && target <= 2 ? 0 : -6; }
int32_t InitSdkLog() { return 0; }
int32_t FiniSdkLog(bool) { return 0; }
