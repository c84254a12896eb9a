/*
 * Keeps one process-wide hook in an atomic, so it may be set while starts run on other threads.
 */
#include "module/transfer/TaskStartGate.h"

#include <atomic>

namespace {
std::atomic<TaskStartedHook> g_startedHook{nullptr};
}  // namespace

void SetTaskStartedHookForTest(TaskStartedHook hook) { g_startedHook.store(hook); }

void RunTaskStartedHook(int32_t moduleId, int32_t handle) {
    // Loaded once, so the pointer tested is the pointer called.
    TaskStartedHook hook = g_startedHook.load();
    if (hook) hook(moduleId, handle);
}
