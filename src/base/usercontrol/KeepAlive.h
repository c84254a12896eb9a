// The keep-alive of the logins in the user table: a thread (UserExchange)
// that, every two minutes, queues every login that the library started itself
// on a pool of at most 128 workers; each worker sends the keep-alive command
// to its device. A failed test posts EXCEPTION_KEEPALIVE_LOST (0x8000) and
// marks the login; the next successful test clears the mark and posts
// EXCEPTION_KEEPALIVE_RESUMED (0x8017). A device that no longer knows the
// session is logged in again (when relogin is on) and tested again at once.
//
// The user table starts the keep-alive with its first keep-alive login and
// stops it when the last one is deleted (UserKeepAliveHooks). This module
// registers the hooks at static initialisation; RegisterUserKeepAlive does
// the same for a program that links the library statically and references
// nothing else of this module.
#ifndef KEEP_ALIVE_H
#define KEEP_ALIVE_H

#include <stdint.h>

enum : uint32_t {
    KEEPALIVE_PERIOD_MS = 120000,  // passes through ScaleLongPeriodMs
    KEEPALIVE_MAX_WORKERS = 128,
    KEEPALIVE_WORKER_IDLE_MS = 30000,
    KEEPALIVE_WORKER_STACK = 0x20000,
    KEEPALIVE_THREAD_STACK = 0x40000,
};

void RegisterUserKeepAlive();

// Keep-alive threads running now (0 or 1, briefly 2 while a stopping one
// ends and a new login has started the next).
int32_t GetUserKeepAliveThreadCount();

#endif  // KEEP_ALIVE_H
