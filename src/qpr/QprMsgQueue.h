// Portable runtime: inter-thread message queues (a process-wide table of 100
// queues holding copies of messages in priority order) and a small queue of
// non-zero 32-bit values.
#ifndef QPR_MSGQUEUE_H
#define QPR_MSGQUEUE_H

#include <stdint.h>

#include <deque>

#include "QprBase.h"
#include "QprWait.h"

#define QPR_MSGQ_MAX_COUNT 100
#define QPR_MSGQ_MAX_DATA 8096

struct QprMsgQSlot;
typedef QprMsgQSlot *QPR_MSGQ_T;

// The caller's message record. For a send, length is the number of data
// bytes; for a receive it is the capacity of the data area on the way in and
// the message length on the way out. A caller may pass a shorter record whose
// data area holds exactly the length it gives.
struct QPR_MSG_T {
    uint32_t type;
    int32_t priority;  // larger values are received first
    uint32_t length;
    uint8_t data[QPR_MSGQ_MAX_DATA];
};

int32_t QPR_MsgQCreate(QPR_MSGQ_T *queue);
// Frees every queued message. Receivers still waiting give -1 (EBADF).
int32_t QPR_MsgQDestroy(QPR_MSGQ_T queue);
// Never blocks; the third argument is not used.
int32_t QPR_MsgQSend(QPR_MSGQ_T queue, const QPR_MSG_T *msg, int32_t reserved);
// Waits up to timeoutMs (-1: no limit) for a message. A message longer than
// the capacity gives -1 (EMSGSIZE) with its type and priority filled in, and
// stays at the head of the queue.
int32_t QPR_MsgQReceive(QPR_MSGQ_T queue, QPR_MSG_T *msg, int32_t timeoutMs);

// A queue of non-zero 32-bit values.
class CQprQueue {
public:
    CQprQueue() = default;
    virtual ~CQprQueue() = default;
    CQprQueue(const CQprQueue &) = delete;
    CQprQueue &operator=(const CQprQueue &) = delete;

    // -1 for the value 0.
    int32_t Push(uint32_t value);
    // Waits up to timeoutMs (negative: no limit) for a value.
    int32_t Pop(uint32_t *value, int32_t timeoutMs);
    void Clear();

private:
    CQprVirtualMutex m_mutex;
    CQprCountingSemaphore m_count;
    std::deque<uint32_t> m_values;
};

#endif  // QPR_MSGQUEUE_H
