// Start-up and shut-down steps that QPR_Init / QPR_Fini run in the runtime's
// other modules, and the adapter-query functions that QPR_Init looks up.
#ifndef QPR_STARTUP_H
#define QPR_STARTUP_H

#include <stdint.h>

struct ifaddrs;

// Socket layer (QprSocket.cpp).
int32_t QPR_InitNetwork();
int32_t QPR_FiniNetwork();

// Message-queue table (QprMsgQueue.cpp).
int32_t QPR_InitMsgQTable_Local();
void QPR_FiniMsgQTable_Local();

// Thread-pool table (QprThreadPool.cpp).
int32_t QPR_InitThreadPoolTable_Local();
void QPR_FiniThreadPoolTable_Local();

// The two asynchronous I/O engines (QprAsyncIO.cpp, QprAsyncIO2.cpp).
int32_t QPR_AsyncIO_Init_Local();
void QPR_AsyncIO_Fini_Local();
int32_t QPR_AsyncIO2_Init_Local();
void QPR_AsyncIO2_Fini_Local();

// Adapter-query functions, looked up by name at start-up. Both pointers are
// null while the runtime is not started or when the library lacks them; the
// adapter functions of the socket layer then fail.
struct QprAdapterApi {
    int (*getIfAddrs)(struct ifaddrs **list);
    void (*freeIfAddrs)(struct ifaddrs *list);
};
const QprAdapterApi *QprGetAdapterApi();

// Test hooks (not exported from the shared library).
// Name of the library searched for the adapter functions ("libc.so.6").
void QprTestSetAdapterLibrary(const char *name);
// Makes the start-up step with this number fail once it is reached:
// 2 socket layer, 3 message-queue table, 4 thread-pool table; 0 clears.
void QprTestFailStartupStep(int step);
// The runtime's start-up count.
int32_t QprTestStartupCount();

#endif  // QPR_STARTUP_H
