/*
 * Formats one trace line into a fixed stack buffer and hands it, under one process-wide lock, to
 * the installed sink or to standard error.
 */
#include "playlayer/DebugTrace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

struct TraceTarget {
    std::mutex lock;
    DebugTraceSink sink = nullptr;
    void *user = nullptr;
};

// The trace is process-wide, as the debugger output it stands for.
TraceTarget &Target()
{
    static TraceTarget target;
    return target;
}

} // namespace

void DebugTrace(const char *format, ...)
{
    if (!format) return;
    char text[kDebugTraceMaxText + 1];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (written < 0) return;

    TraceTarget &target = Target();
    // The lock is held while the sink runs, so lines arrive one at a time, and a sink must not
    // call back into this trace.
    std::lock_guard<std::mutex> guard(target.lock);
    if (target.sink) {
        target.sink(target.user, text);
    } else {
        std::fputs(text, stderr);
    }
}

void SetDebugTraceSink(DebugTraceSink sink, void *user)
{
    TraceTarget &target = Target();
    std::lock_guard<std::mutex> guard(target.lock);
    target.sink = sink;
    target.user = user;
}
