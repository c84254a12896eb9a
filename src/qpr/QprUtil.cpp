#include "QprUtil.h"

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

struct DebugSink {
    std::atomic<QPR_DEBUG_SINK> sink{nullptr};
    std::atomic<void *> user{nullptr};
};
DebugSink g_debugSink;

}  // namespace

void QPR_SetDebugSink(QPR_DEBUG_SINK sink, void *user) {
    g_debugSink.user.store(user);
    g_debugSink.sink.store(sink);
}

void QPR_OutputDebugString(const char *text) {
    if (!text) return;
    QPR_DEBUG_SINK sink = g_debugSink.sink.load();
    if (sink) {
        sink(text, g_debugSink.user.load());
        return;
    }
    fputs(text, stderr);
}

void QPR_OutputDebug(const char *format, ...) {
    if (!format) return;
    char buffer[5120];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, 5119, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = strnlen(buffer, 5118);
    buffer[len] = '\n';
    buffer[len + 1] = '\0';
    QPR_OutputDebugString(buffer);
}

void QPR_Sleep(uint32_t milliseconds) {
    struct timespec ts;
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = (long)(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
    }
}

uint32_t QPR_GetTimeTick() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}

QPR_TIME_T QPR_TimeNow() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (QPR_TIME_T)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int64_t QPR_GetHighResTime() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

QPR_HANDLE QPR_LoadLibrary(const char *path) {
    if (!path || strlen(path) >= 260) {
        errno = EINVAL;
        return nullptr;
    }
    std::string p(path);
    for (char &c : p)
        if (c == '\\') c = '/';
    void *handle = dlopen(p.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) errno = ENOENT;
    return handle;
}

int32_t QPR_FreeLibrary(QPR_HANDLE handle) {
    if (!handle) return QPR_ERROR;
    return dlclose(handle) == 0 ? 0 : QPR_ERROR;
}

void *QPR_GetLibrarySymbol(QPR_HANDLE handle, const char *name) {
    if (!handle || !name) return nullptr;
    return dlsym(handle, name);
}

int32_t QPR_GetCurExePath(char *buffer, uint32_t capacity) {
    if (!buffer) return QPR_ERROR;
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n < 0) return QPR_ERROR;
    path[n] = '\0';
    if ((uint32_t)n + 1 > capacity) return QPR_ERROR;
    memcpy(buffer, path, (size_t)n + 1);
    return 0;
}
