// The listen server: accepts connections (TCP) or datagrams (UDP) that devices
// open towards the library on a local address. A TCP connection carries one
// framed message (a push packet or a length-prefixed message), which is handed
// with the peer's address, and for push packets the connected socket, to the
// owner's message callback. A UDP server answers the devices' address query
// (command 0x111420) with the address it sees them at, and hands nothing on.
//
// Servers live in a table of 4096 slots (at most 20 servers at a time); the
// owner keeps the slot number as the server index.
#ifndef MONITOR_SERVER_H
#define MONITOR_SERVER_H

#include <stdint.h>

#include "QprSocket.h"

enum MonitorServerKind : int32_t {
    MONITOR_SERVER_TCP = 0,
    MONITOR_SERVER_UDP = 1,
};

enum {
    MONITOR_SERVER_TABLE_SIZE = 4096,
    MONITOR_SERVER_MAX = 20,
};

// Called on a connection worker of the server.
// status 0: data/length is one message. sock is the connection's socket when
//   the message comes with it: a push packet (the socket then belongs to the
//   callee), or a length-prefixed message whose byte 4 is 30 (the socket is
//   lent for the call and closed when it returns). sock -1: the connection is
//   already closed.
// status 9, 10 or 73: a receive on the connection failed; data is an empty
//   area, length 0, sock -1.
// The result is ignored. Calls run concurrently on several workers.
typedef int32_t (*MonitorMessCallBack)(const QPR_ADDR_T *peer, void *user, void *data, uint32_t length,
                                       int32_t status, QPR_SOCK_T sock);

// Starts a server on `localAddr` (kind 0 TCP, 1 UDP). lengthBigEndian: the
// 4-byte length prefix of length-prefixed messages is big-endian, else
// little-endian. 0 with the server index in *serverIndex, or -1 with error 17
// (no address or index place), 41 (no server or thread), 44 (socket),
// 72 (bind), 75 (listen).
int32_t StartMonitorServer(const QPR_ADDR_T *localAddr, MonitorMessCallBack callback, void *user, int32_t kind,
                           int32_t *serverIndex, int32_t lengthBigEndian);
// Stops a server: its socket is shut down, its thread and connection workers
// are waited for, and its slot is freed. -1 with error 17 for an index out of
// range or an empty slot.
int32_t StopMonitorServer(int32_t serverIndex);

// Internal (not exported): the address a running server's socket is bound
// to, for owners that asked for port 0. 0, or -1 with error 17.
int32_t GetMonitorServerAddr(int32_t serverIndex, QPR_ADDR_T *boundAddr);

// Limit of the heap buffers that connection workers of all servers hold at
// once for messages above 100 KiB; a message that would pass it ends its
// connection like an allocation failure (error 41).
constexpr uint64_t kMonitorHeapBudgetDefault = 64ull * 1024 * 1024;
// Test hook (not exported): replaces the limit; 0 restores the default.
void MonitorServerTestSetHeapBudget(uint64_t bytes);

#endif  // MONITOR_SERVER_H
