/*
 * Holds one completion queue handle in an atomic that create fills, destroy empties and the getter
 * reads without a lock; a second create fails and leaves the existing queue in place.
 */
#include "base/protocol/AsyncIOQueue.h"

#include <atomic>

#include "QprAsyncIO.h"
#include "base/sdklog/SdkLog.h"

namespace {
std::atomic<QPR_HANDLE> g_queue{nullptr};
}

int32_t CreateSdkAsyncIOQueue() {
    if (g_queue.load()) {
        SDK_ERROR("s_hAsyncIOQueue is valid!");
        return -1;
    }
    // Twice the processor count plus two workers.
    QPR_ASYNCIO_QUEUE_T queue = QPR_AsyncIO_CreateQueue();
    if (!queue) {
        SDK_ERROR("Create asyncio queue failed!");
        return -1;
    }
    g_queue.store(queue);
    SDK_DEBUG("Create asyncio queue succ!");
    return 0;
}

void DestroySdkAsyncIOQueue() {
    // Swapping in null before the queue is destroyed means later getters see no queue, and of two
    // destroy calls only one gets the handle.
    QPR_HANDLE queue = g_queue.exchange(nullptr);
    if (!queue) {
        SDK_ERROR("s_hAsyncIOQueue is unvalid!");
        return;
    }
    QPR_AsyncIO_DestroyQueue(queue);
    SDK_DEBUG("Destroy asyncio queue succ!");
}

QPR_HANDLE GetSdkAsyncIOQueue() { return g_queue.load(); }
