// Portable runtime: asynchronous I/O over a completion queue.
//
// A queue is a proactor: sockets bound to it are switched to non-blocking
// mode; overlapped operations started on them are carried out by the engine
// (at once when the socket is ready, otherwise by the queue's poller thread
// when it becomes ready), and every completion, also one that finished at
// once, is put on the queue's completion FIFO and delivered to its callback
// on one of the queue's worker threads.
//
// Closing a bound socket with QPR_CloseSocket, unbinding it and destroying
// its queue fail the pending operations of the socket: their callbacks
// receive QPR_ASYNCIO_ABORTED. Buffers, addresses and contexts handed to an
// operation must stay valid until its callback has run.
#ifndef QPR_ASYNCIO_H
#define QPR_ASYNCIO_H

#include <stdint.h>

#include "QprBase.h"
#include "QprSocket.h"

// Opaque queue handle; null means none.
typedef QPR_HANDLE QPR_ASYNCIO_QUEUE_T;

// Called on a worker as (error code, bytes transferred, user context): error
// 0 on success, the system error code when the operation failed, the posted
// value for a posted completion.
typedef void (*QPR_ASYNCIO_CALLBACK)(uint32_t errorCode, uint32_t bytes, void *context);

// Error code of operations failed by a close, an unbind or a queue destruction.
#define QPR_ASYNCIO_ABORTED 125u  // ECANCELED

// Operation types.
enum {
    QPR_ASYNCIO_OP_SEND = 1,
    QPR_ASYNCIO_OP_RECV = 2,
    QPR_ASYNCIO_OP_SENDTO = 3,
    QPR_ASYNCIO_OP_RECVFROM = 4,
    QPR_ASYNCIO_OP_WRITEFILE = 5,
    QPR_ASYNCIO_OP_READFILE = 6,
    QPR_ASYNCIO_OP_POSTED = 7,
    QPR_ASYNCIO_OP_EXIT = 8,
};

// 2 x processor count + 2 workers.
QPR_ASYNCIO_QUEUE_T QPR_AsyncIO_CreateQueue();
// `workers` below 0 is taken as 0 (a queue without workers).
QPR_ASYNCIO_QUEUE_T QPR_AsyncIO_CreateQueueEx(int32_t workers);
// Stops the workers (each gets at most 3000 ms to leave, a worker still in a
// callback after that is left to finish on its own) and releases the queue.
// 0, or -1 for a null or unregistered queue.
int32_t QPR_AsyncIO_DestroyQueue(QPR_ASYNCIO_QUEUE_T queue);

// Binds a socket (or an open file) to a queue: 0, or -1 when the handle is
// invalid, already bound, or the queue is not registered.
int32_t QPR_AsyncIO_BindIOHandleToQueue(int32_t handle, QPR_ASYNCIO_QUEUE_T queue);
// Removes the binding and fails the handle's pending operations; 0.
int32_t QPR_AsyncIO_UnBindIOHandleFromQueue(int32_t handle, QPR_ASYNCIO_QUEUE_T queue);

// Each starts one operation on a bound handle: 0 when it completed or is
// pending (the callback follows), -1 with nothing started otherwise.
// A send completes when the whole buffer is sent (or with the error that
// stopped it and the bytes sent until then); a receive completes with what
// arrived, 0 bytes and error 0 when the peer closed.
int32_t QPR_AsyncIO_Send(QPR_SOCK_T sock, const void *buffer, uint32_t length, void *context,
                         QPR_ASYNCIO_CALLBACK callback);
int32_t QPR_AsyncIO_Recv(QPR_SOCK_T sock, void *buffer, uint32_t length, void *context, QPR_ASYNCIO_CALLBACK callback);
int32_t QPR_AsyncIO_SendTo(QPR_SOCK_T sock, const void *buffer, uint32_t length, void *context, const QPR_ADDR_T *dest,
                           QPR_ASYNCIO_CALLBACK callback);
int32_t QPR_AsyncIO_RecvFrom(QPR_SOCK_T sock, void *buffer, uint32_t length, void *context, QPR_ADDR_T *sender,
                             QPR_ASYNCIO_CALLBACK callback);
// File operations at the file's current position.
int32_t QPR_AsyncIO_WriteFile(int32_t file, const void *buffer, uint32_t length, void *context,
                              QPR_ASYNCIO_CALLBACK callback);
int32_t QPR_AsyncIO_ReadFile(int32_t file, void *buffer, uint32_t length, void *context, QPR_ASYNCIO_CALLBACK callback);

// Posts a user completion: the callback later receives (value, bytes,
// context). -1 when the flag is 0, the callback is null or the queue unknown.
int32_t QPR_AsyncIO_PostQueuedCompleteStatus(QPR_ASYNCIO_QUEUE_T queue, int32_t flag, uint32_t value, uint32_t bytes,
                                             void *context, QPR_ASYNCIO_CALLBACK callback);

// ---- internal ------------------------------------------------------------------
// Called by QPR_CloseSocket before the descriptor is closed: unbinds it and
// fails its pending operations, so that no operation outlives the descriptor.
void QprAsyncIODetachHandle(int32_t handle);
// Test hook: number of queue states still alive (a destroyed queue's state
// lives until its last worker has left).
int32_t QprAsyncIOLiveQueues();

#endif  // QPR_ASYNCIO_H
