#include "QprUtil.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>

namespace {

// Where debug output goes: a capturing sink, or stderr when none is set.
class DebugSink {
public:
    void Set(QPR_DEBUG_SINK sink, void *user) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sink = sink;
        m_user = user;
    }
    void Write(const char *text) {
        QPR_DEBUG_SINK sink;
        void *user;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            sink = m_sink;
            user = m_user;
        }
        if (sink)
            sink(text, user);
        else
            fputs(text, stderr);
    }

private:
    std::mutex m_mutex;
    QPR_DEBUG_SINK m_sink = nullptr;
    void *m_user = nullptr;
};

DebugSink &Sink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void QPR_SetDebugSink(QPR_DEBUG_SINK sink, void *user) { Sink().Set(sink, user); }

void QPR_OutputDebugString(const char *text) {
    if (!text) return;
    Sink().Write(text);
}

void QPR_OutputDebug(const char *format, ...) {
    if (!format) return;
    // At most 5118 characters, then the newline and the terminator.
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

void QPR_USleep(uint32_t microseconds) { QPR_Sleep(microseconds / 1000); }

int32_t QPR_Rand() {
    // The tick alone would give the same number to every call within one
    // millisecond; a per-thread step keeps successive calls apart.
    thread_local uint32_t step = 0;
    step += 0x9E3779B9u;
    unsigned int seed = QPR_GetTimeTick() ^ step;
    return rand_r(&seed);
}

int32_t QPR_ZeroMemory(void *buffer, size_t length) {
    if (!buffer) {
        errno = EINVAL;
        return -1;
    }
    memset(buffer, 0, length);
    return 0;
}
