// The library's one completion queue, shared by every asynchronous command
// link; created by library start-up and destroyed by its shut-down.
#ifndef ASYNC_IO_QUEUE_H
#define ASYNC_IO_QUEUE_H

#include <stdint.h>

#include "QprBase.h"

// 0, or -1 when the queue cannot be created (start-up goes on without it).
int32_t CreateSdkAsyncIOQueue();
void DestroySdkAsyncIOQueue();
// The queue handle, or null when none exists.
QPR_HANDLE GetSdkAsyncIOQueue();

#endif  // ASYNC_IO_QUEUE_H
