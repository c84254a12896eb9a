/*
 * Formats log lines and hands them to the hook, if one is set.
 */
#include "Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace ferrocast {

namespace {
std::atomic<FerrocastLogCallback> g_hook{nullptr};
}

void SetLogHook(FerrocastLogCallback hook) { g_hook.store(hook); }

void Log(int level, const char *format, ...) {
    // Loaded once, so a hook cleared by another thread cannot become null between test and call.
    FerrocastLogCallback hook = g_hook.load();
    if (!hook) return;
    // Longer text is cut to 1023 characters.
    char line[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    hook(level, line);
}

} // namespace ferrocast
