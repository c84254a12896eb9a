#include "base/protocol/AsyncIOQueue.h"

#include <atomic>

namespace {
std::atomic<QPR_HANDLE> g_queue{nullptr};
}

int32_t CreateSdkAsyncIOQueue() { return g_queue.load() ? 0 : -1; }

void DestroySdkAsyncIOQueue() { g_queue.store(nullptr); }

QPR_HANDLE GetSdkAsyncIOQueue() { return g_queue.load(); }
