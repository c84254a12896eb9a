// The library's log: levelled lines formatted on the caller's thread, queued in
// a ring buffer and written by one writer thread to the enabled targets.
#ifndef SDK_LOG_H
#define SDK_LOG_H

#include <stdint.h>

enum SdkLogLevel { SDK_LOG_OFF = 0, SDK_LOG_ERROR = 1, SDK_LOG_DEBUG = 2, SDK_LOG_INFO = 3 };
enum SdkLogTarget { SDK_LOG_TARGET_CONSOLE = 0, SDK_LOG_TARGET_DEBUGGER = 1, SDK_LOG_TARGET_FILE = 2 };

int32_t WriteSdkLog(int32_t level, const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
int32_t SetSdkLogLevel(int32_t level);
int32_t GetSdkLogLevel();
int32_t EnableSdkLogTarget(int32_t target, const char *directory, uint32_t sizeLimit, int32_t numberedFiles);
int32_t DisableSdkLogTarget(int32_t target);
int32_t InitSdkLog();
int32_t FiniSdkLog(bool stopped);

#define SDK_LOG(level, ...) WriteSdkLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define SDK_ERROR(...) SDK_LOG(SDK_LOG_ERROR, __VA_ARGS__)
#define SDK_DEBUG(...) SDK_LOG(SDK_LOG_DEBUG, __VA_ARGS__)
#define SDK_INFO(...) SDK_LOG(SDK_LOG_INFO, __VA_ARGS__)

#endif  // SDK_LOG_H
