// Message queues: a table of 100 slots, each a priority-ordered list of
// message copies with a receive that waits on a condition variable.
#include "QprMsgQueue.h"

#include <errno.h>
#include <string.h>

#include <atomic>
#include <new>

#include "QprStartup.h"
#include "QprUtil.h"

namespace {

struct MsgNode {
    uint32_t type;
    int32_t priority;
    uint32_t length;
    uint8_t data[QPR_MSGQ_MAX_DATA];
    MsgNode *next;
};

// Remaining milliseconds until a deadline in microseconds, rounded up.
int64_t RemainingMs(int64_t deadlineUs) {
    int64_t left = deadlineUs - QPR_GetHighResTime();
    return left <= 0 ? 0 : (left + 999) / 1000;
}

}  // namespace

struct QprMsgQSlot {
    int32_t inUse;  // table lock
    QPR_MUTEX_T queueLock;
    int32_t count;
    QPR_MUTEX_T notFullLock;
    QPR_MUTEX_T notEmptyLock;
    QPR_COND_T notFull;
    QPR_COND_T notEmpty;
    MsgNode *first;
    // Destruction: set under the table lock; senders and receivers that see
    // it give -1, and the destroyer waits until `users` (threads inside a
    // send or receive, table lock) is 0 before it frees anything.
    std::atomic<bool> closing;
    int32_t users;
};

namespace {

struct MsgQTable {
    QPR_MUTEX_T lock;
    QPR_COND_T drained = nullptr;  // the last user of a closing queue left
    std::atomic<bool> ready{false};
    QprMsgQSlot slots[QPR_MSGQ_MAX_COUNT];
};
MsgQTable g_msgq;

bool InTable(QPR_MSGQ_T queue) {
    for (auto &s : g_msgq.slots)
        if (&s == queue) return true;
    return false;
}

// Registers the calling thread as a user of an open queue.
bool EnterQueue(QPR_MSGQ_T queue) {
    if (!queue || !g_msgq.ready.load() || !InTable(queue)) {
        errno = EINVAL;
        return false;
    }
    CQprMutexGuard guard(&g_msgq.lock);
    if (!queue->inUse || queue->closing.load()) {
        errno = EBADF;
        return false;
    }
    queue->users++;
    return true;
}

void LeaveQueue(QPR_MSGQ_T queue) {
    int saved = errno;
    QPR_MutexLock(&g_msgq.lock);
    if (--queue->users == 0 && queue->closing.load()) QPR_CondBroadcast(g_msgq.drained);
    QPR_MutexUnlock(&g_msgq.lock);
    errno = saved;
}

// Creates the slot's locks and conditions in order, undoing on failure.
int32_t SetUpSlot(QprMsgQSlot *s) {
    int step = 0;
    if (QPR_MutexCreate(&s->queueLock, -1) == 0) {
        step = 1;
        if (QPR_MutexCreate(&s->notEmptyLock, -1) == 0) {
            step = 2;
            if (QPR_MutexCreate(&s->notFullLock, -1) == 0) {
                step = 3;
                if (QPR_CondCreate(&s->notEmpty) == 0) {
                    step = 4;
                    if (QPR_CondCreate(&s->notFull) == 0) return 0;
                }
            }
        }
    }
    int saved = errno;
    if (step >= 4) QPR_CondDestroy(s->notEmpty);
    if (step >= 3) QPR_MutexDestroy(&s->notFullLock);
    if (step >= 2) QPR_MutexDestroy(&s->notEmptyLock);
    if (step >= 1) QPR_MutexDestroy(&s->queueLock);
    errno = saved;
    return QPR_ERROR;
}

// Table lock held on entry and exit; released while users drain.
void DestroySlot(QprMsgQSlot *s) {
    s->closing.store(true);
    QPR_MutexUnlock(&g_msgq.lock);

    // Wake receivers: the same lock order as a send, so none is between its
    // check of the flag and its wait.
    QPR_MutexLock(&s->queueLock);
    QPR_MutexLock(&s->notEmptyLock);
    QPR_CondBroadcast(s->notEmpty);
    QPR_MutexUnlock(&s->notEmptyLock);
    QPR_MutexUnlock(&s->queueLock);

    QPR_MutexLock(&g_msgq.lock);
    while (s->users > 0) QPR_CondWait(g_msgq.drained, &g_msgq.lock);

    while (MsgNode *node = s->first) {
        s->first = node->next;
        delete node;
    }
    s->count = 0;
    QPR_CondDestroy(s->notFull);
    QPR_CondDestroy(s->notEmpty);
    QPR_MutexDestroy(&s->notFullLock);
    QPR_MutexDestroy(&s->notEmptyLock);
    QPR_MutexDestroy(&s->queueLock);
    s->notFull = s->notEmpty = nullptr;
    s->inUse = 0;
    s->closing.store(false);
}

}  // namespace

int32_t QPR_InitMsgQTable_Local() {
    if (QPR_MutexCreate(&g_msgq.lock, -1) != 0) return QPR_ERROR;
    if (QPR_CondCreate(&g_msgq.drained) != 0) {
        int saved = errno;
        QPR_MutexDestroy(&g_msgq.lock);
        errno = saved;
        return QPR_ERROR;
    }
    for (auto &s : g_msgq.slots) {
        s.inUse = 0;
        s.count = 0;
        s.first = nullptr;
        s.users = 0;
        s.closing.store(false);
    }
    g_msgq.ready.store(true);
    return 0;
}

void QPR_FiniMsgQTable_Local() {
    // New queues and new senders or receivers are refused from here on.
    if (!g_msgq.ready.exchange(false)) return;
    QPR_MutexLock(&g_msgq.lock);
    for (auto &s : g_msgq.slots)
        if (s.inUse && !s.closing.load()) DestroySlot(&s);
    QPR_MutexUnlock(&g_msgq.lock);
    QPR_CondDestroy(g_msgq.drained);
    g_msgq.drained = nullptr;
    QPR_MutexDestroy(&g_msgq.lock);
}

int32_t QPR_MsgQCreate(QPR_MSGQ_T *queue) {
    if (!queue || !g_msgq.ready.load()) {
        errno = queue ? EPERM : EINVAL;
        return QPR_ERROR;
    }
    CQprMutexGuard guard(&g_msgq.lock);
    for (auto &s : g_msgq.slots) {
        if (s.inUse) continue;
        if (SetUpSlot(&s) != 0) return QPR_ERROR;
        s.count = 0;
        s.first = nullptr;
        s.users = 0;
        s.closing.store(false);
        s.inUse = 1;
        *queue = &s;
        return 0;
    }
    errno = EMFILE;
    return QPR_ERROR;
}

int32_t QPR_MsgQDestroy(QPR_MSGQ_T queue) {
    if (!queue || !g_msgq.ready.load() || !InTable(queue)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    CQprMutexGuard guard(&g_msgq.lock);
    if (!queue->inUse || queue->closing.load()) {
        errno = EBADF;
        return QPR_ERROR;
    }
    DestroySlot(queue);
    return 0;
}

int32_t QPR_MsgQSend(QPR_MSGQ_T queue, const QPR_MSG_T *msg, int32_t /*reserved*/) {
    if (!msg) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (msg->length > QPR_MSGQ_MAX_DATA) {
        errno = EMSGSIZE;
        return QPR_ERROR;
    }
    if (!EnterQueue(queue)) return QPR_ERROR;
    MsgNode *node = new (std::nothrow) MsgNode;
    if (!node) {
        LeaveQueue(queue);
        errno = ENOMEM;
        return QPR_ERROR;
    }
    node->type = msg->type;
    node->priority = msg->priority;
    node->length = msg->length;
    memcpy(node->data, msg->data, msg->length);
    node->next = nullptr;

    QPR_MutexLock(&queue->queueLock);
    if (queue->closing.load()) {
        QPR_MutexUnlock(&queue->queueLock);
        delete node;
        LeaveQueue(queue);
        errno = EBADF;
        return QPR_ERROR;
    }
    // After the last message of the same or a higher priority.
    if (!queue->first || queue->first->priority < node->priority) {
        node->next = queue->first;
        queue->first = node;
    } else {
        MsgNode *p = queue->first;
        while (p->next && p->next->priority >= node->priority) p = p->next;
        node->next = p->next;
        p->next = node;
    }
    queue->count++;
    QPR_MutexLock(&queue->notEmptyLock);
    QPR_CondBroadcast(queue->notEmpty);
    QPR_MutexUnlock(&queue->notEmptyLock);
    QPR_MutexUnlock(&queue->queueLock);
    LeaveQueue(queue);
    return 0;
}

int32_t QPR_MsgQReceive(QPR_MSGQ_T queue, QPR_MSG_T *msg, int32_t timeoutMs) {
    if (!msg || (timeoutMs < 0 && timeoutMs != QPR_WAIT_INFINITE)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (!EnterQueue(queue)) return QPR_ERROR;
    const bool unlimited = timeoutMs == QPR_WAIT_INFINITE;
    const int64_t deadlineUs = unlimited ? 0 : QPR_GetHighResTime() + (int64_t)timeoutMs * 1000;

    int32_t result = QPR_ERROR;
    int err = 0;
    MsgNode *taken = nullptr;
    QPR_MutexLock(&queue->queueLock);
    for (;;) {
        if (queue->closing.load()) {
            err = EBADF;
            break;
        }
        if (MsgNode *head = queue->first) {
            msg->type = head->type;
            msg->priority = head->priority;
            if (msg->length < head->length) {
                err = EMSGSIZE;  // the message stays queued
                break;
            }
            msg->length = head->length;
            memcpy(msg->data, head->data, head->length);
            queue->first = head->next;
            queue->count--;
            taken = head;
            QPR_MutexLock(&queue->notFullLock);
            QPR_CondBroadcast(queue->notFull);
            QPR_MutexUnlock(&queue->notFullLock);
            result = 0;
            break;
        }
        int64_t remaining = unlimited ? QPR_WAIT_INFINITE : RemainingMs(deadlineUs);
        if (remaining == 0) {
            err = ETIMEDOUT;
            break;
        }
        // The not-empty lock is taken before the queue lock is let go, and a
        // sender broadcasts under it, so no wake-up is lost.
        QPR_MutexLock(&queue->notEmptyLock);
        QPR_MutexUnlock(&queue->queueLock);
        QPR_CondTimedWait(queue->notEmpty, &queue->notEmptyLock, (int32_t)remaining);
        QPR_MutexUnlock(&queue->notEmptyLock);
        QPR_MutexLock(&queue->queueLock);
    }
    QPR_MutexUnlock(&queue->queueLock);
    delete taken;
    LeaveQueue(queue);
    if (result != 0) errno = err;
    return result;
}

// ============================================================================
// CQprQueue
// ============================================================================
int32_t CQprQueue::Push(uint32_t value) {
    if (value == 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    m_mutex.Lock();
    m_values.push_back(value);
    m_mutex.Unlock();
    m_count.Post();
    return 0;
}

int32_t CQprQueue::Pop(uint32_t *value, int32_t timeoutMs) {
    if (!value) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    const bool unlimited = timeoutMs < 0;
    const int64_t deadlineUs = unlimited ? 0 : QPR_GetHighResTime() + (int64_t)timeoutMs * 1000;
    int32_t wait = unlimited ? -1 : timeoutMs;
    for (;;) {
        if (m_count.Wait(wait) != 0) return QPR_ERROR;
        m_mutex.Lock();
        if (!m_values.empty()) {
            *value = m_values.front();
            m_values.pop_front();
            m_mutex.Unlock();
            return 0;
        }
        m_mutex.Unlock();
        // A count left over from a cleared value: wait on for the rest.
        if (!unlimited) {
            wait = (int32_t)RemainingMs(deadlineUs);
            if (wait == 0) {
                errno = ETIMEDOUT;
                return QPR_ERROR;
            }
        }
    }
}

void CQprQueue::Clear() {
    m_mutex.Lock();
    std::deque<uint32_t>().swap(m_values);
    m_mutex.Unlock();
}
