// Completion queue: a proactor over epoll.
//
// Each queue has one poller thread, a completion FIFO and n worker threads
// that drain the FIFO and run the callbacks. An operation is tried at once in
// the caller's thread; what cannot finish at once waits in its handle's send
// or receive list and is driven by the poller when epoll reports the socket
// ready (one-shot registration, re-armed only while operations are pending).
// Every completion goes through the FIFO, so callbacks always run on workers
// and never under an engine lock.
//
// The state of a queue is shared by its poller, its workers and its bound
// handles; it lives until the last of them lets go, so a worker that is still
// in a callback when the queue is destroyed finishes safely.
#include "QprAsyncIO.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "QprStartup.h"

namespace {

constexpr uint64_t kWakeKey = ~0ull;
constexpr auto kWorkerExitWait = std::chrono::milliseconds(3000);

std::atomic<int32_t> g_liveQueues{0};

struct QPR_ASYNCIO_OP {
    QPR_ASYNCIO_OP *next = nullptr;
    int32_t type = 0;
    void *context = nullptr;
    QPR_ASYNCIO_CALLBACK callback = nullptr;
    char *buffer = nullptr;
    uint32_t length = 0;
    uint32_t done = 0;       // bytes transferred so far
    uint32_t error = 0;      // completion error code
    uint32_t value = 0;      // posted value
    QPR_ADDR_T dest{};       // send-to destination
    QPR_ADDR_T *sender = nullptr;  // receive-from sender out
};

// Intrusive FIFO of operations.
struct OpList {
    QPR_ASYNCIO_OP *head = nullptr;
    QPR_ASYNCIO_OP *tail = nullptr;
    bool Empty() const { return head == nullptr; }
    void Push(QPR_ASYNCIO_OP *op) {
        op->next = nullptr;
        if (tail)
            tail->next = op;
        else
            head = op;
        tail = op;
    }
    void Append(OpList &other) {
        if (other.Empty()) return;
        if (tail)
            tail->next = other.head;
        else
            head = other.head;
        tail = other.tail;
        other.head = other.tail = nullptr;
    }
    QPR_ASYNCIO_OP *Pop() {
        QPR_ASYNCIO_OP *op = head;
        if (op) {
            head = op->next;
            if (!head) tail = nullptr;
            op->next = nullptr;
        }
        return op;
    }
    void FreeAll() {
        while (QPR_ASYNCIO_OP *op = Pop()) delete op;
    }
};

struct Queue {
    uintptr_t id = 0;
    int ep = -1;
    int wake = -1;
    std::atomic<bool> stopping{false};
    std::thread poller;

    std::mutex fifoLock;
    std::condition_variable fifoCv;
    OpList fifo;

    std::vector<std::thread> workers;
    std::mutex exitLock;
    std::condition_variable exitCv;
    std::vector<char> exited;

    Queue() { g_liveQueues.fetch_add(1); }
    ~Queue() {
        fifo.FreeAll();  // completions nobody was left to deliver
        if (ep >= 0) close(ep);
        if (wake >= 0) close(wake);
        g_liveQueues.fetch_sub(1);
    }

    void Complete(OpList &done) {
        if (done.Empty()) return;
        bool single = done.head == done.tail;
        {
            std::lock_guard<std::mutex> lk(fifoLock);
            fifo.Append(done);
        }
        if (single)
            fifoCv.notify_one();
        else
            fifoCv.notify_all();
    }
    void Complete(QPR_ASYNCIO_OP *op) {
        OpList one;
        one.Push(op);
        Complete(one);
    }
    QPR_ASYNCIO_OP *Next() {
        std::unique_lock<std::mutex> lk(fifoLock);
        fifoCv.wait(lk, [this] { return !fifo.Empty(); });
        return fifo.Pop();
    }
};

struct Handle {
    int fd = -1;
    uint32_t gen = 0;
    bool isFile = false;
    std::shared_ptr<Queue> queue;
    std::mutex lock;
    bool closed = false;
    uint32_t armed = 0;  // epoll events currently armed
    OpList recvs;
    OpList sends;
};

struct Globals {
    std::mutex registryLock;
    std::map<uintptr_t, std::shared_ptr<Queue>> queues;
    uintptr_t nextId = 0;

    std::shared_mutex handleLock;
    std::unordered_map<int, std::shared_ptr<Handle>> handles;
    uint32_t nextGen = 0;
};

Globals &G() {
    static Globals *g = new Globals;  // lives to process exit: workers may outlive static destruction
    return *g;
}

std::shared_ptr<Queue> FindQueue(QPR_ASYNCIO_QUEUE_T handle) {
    Globals &g = G();
    std::lock_guard<std::mutex> lk(g.registryLock);
    auto it = g.queues.find(reinterpret_cast<uintptr_t>(handle));
    return it == g.queues.end() ? nullptr : it->second;
}

std::shared_ptr<Handle> FindHandle(int fd) {
    Globals &g = G();
    std::shared_lock<std::shared_mutex> lk(g.handleLock);
    auto it = g.handles.find(fd);
    return it == g.handles.end() ? nullptr : it->second;
}

bool IsReceive(int32_t type) {
    return type == QPR_ASYNCIO_OP_RECV || type == QPR_ASYNCIO_OP_RECVFROM || type == QPR_ASYNCIO_OP_READFILE;
}

// One system call for `op`. Gives false when the socket is not ready (the
// operation stays pending), true when the operation is finished.
bool Attempt(Handle &h, QPR_ASYNCIO_OP *op) {
    for (;;) {
        ssize_t n;
        switch (op->type) {
            case QPR_ASYNCIO_OP_RECV:
                n = recv(h.fd, op->buffer, op->length, MSG_DONTWAIT);
                break;
            case QPR_ASYNCIO_OP_RECVFROM: {
                sockaddr_storage ss{};
                socklen_t len = sizeof(ss);
                n = recvfrom(h.fd, op->buffer, op->length, MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&ss), &len);
                if (n >= 0 && op->sender) QprAddrFromSys(&ss, op->sender);
                break;
            }
            case QPR_ASYNCIO_OP_SEND:
                n = send(h.fd, op->buffer + op->done, op->length - op->done, MSG_NOSIGNAL | MSG_DONTWAIT);
                break;
            case QPR_ASYNCIO_OP_SENDTO: {
                sockaddr_storage ss{};
                uint32_t len = 0;
                QprAddrToSys(&op->dest, &ss, &len);
                n = sendto(h.fd, op->buffer, op->length, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&ss),
                           len);
                break;
            }
            case QPR_ASYNCIO_OP_READFILE:
                n = h.isFile ? read(h.fd, op->buffer, op->length) : recv(h.fd, op->buffer, op->length, MSG_DONTWAIT);
                break;
            case QPR_ASYNCIO_OP_WRITEFILE:
                n = h.isFile ? write(h.fd, op->buffer + op->done, op->length - op->done)
                             : send(h.fd, op->buffer + op->done, op->length - op->done, MSG_NOSIGNAL | MSG_DONTWAIT);
                break;
            default:
                op->error = EINVAL;
                return true;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            op->error = (uint32_t)errno;
            return true;
        }
        op->done += (uint32_t)n;
        // Stream sends go on until the whole buffer is out.
        bool whole = op->type == QPR_ASYNCIO_OP_SEND || op->type == QPR_ASYNCIO_OP_WRITEFILE;
        if (whole && n > 0 && op->done < op->length) continue;
        return true;
    }
}

// Drives the pending operations of a handle as far as the socket allows;
// finished operations are moved to `done`. Called under the handle lock.
void Drive(Handle &h, OpList &done) {
    while (!h.recvs.Empty() && Attempt(h, h.recvs.head)) done.Push(h.recvs.Pop());
    while (!h.sends.Empty() && Attempt(h, h.sends.head)) done.Push(h.sends.Pop());
}

// Arms the one-shot registration for the pending operations. Under the lock.
void Rearm(Handle &h) {
    if (h.isFile) return;
    uint32_t want = (h.recvs.Empty() ? 0u : (uint32_t)EPOLLIN) | (h.sends.Empty() ? 0u : (uint32_t)EPOLLOUT);
    if (want == 0 || want == h.armed) return;
    epoll_event ev{};
    ev.events = want | EPOLLONESHOT;
    ev.data.u64 = (uint64_t)h.gen << 32 | (uint32_t)h.fd;
    if (epoll_ctl(h.queue->ep, EPOLL_CTL_MOD, h.fd, &ev) == 0) h.armed = want;
}

// Fails every pending operation of a detached handle with the abort code.
void AbortPending(Handle &h) {
    OpList done;
    {
        std::lock_guard<std::mutex> lk(h.lock);
        h.closed = true;
        if (!h.isFile) epoll_ctl(h.queue->ep, EPOLL_CTL_DEL, h.fd, nullptr);
        done.Append(h.recvs);
        done.Append(h.sends);
    }
    for (QPR_ASYNCIO_OP *op = done.head; op; op = op->next) op->error = QPR_ASYNCIO_ABORTED;
    h.queue->Complete(done);
}

void PollerProc(Queue *q) {
    epoll_event events[64];
    for (;;) {
        int n = epoll_wait(q->ep, events, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < n; ++i) {
            uint64_t key = events[i].data.u64;
            if (key == kWakeKey) {
                if (q->stopping.load()) return;
                continue;
            }
            std::shared_ptr<Handle> h = FindHandle((int)(uint32_t)key);
            if (!h || h->gen != (uint32_t)(key >> 32) || h->queue.get() != q) continue;  // a stale event
            OpList done;
            {
                std::lock_guard<std::mutex> lk(h->lock);
                h->armed = 0;
                if (h->closed) continue;
                Drive(*h, done);
                Rearm(*h);
            }
            q->Complete(done);
        }
    }
}

void QPR_AsyncIO_WorkerProc_Local(std::shared_ptr<Queue> q, int index) {
    for (;;) {
        QPR_ASYNCIO_OP *op = q->Next();
        if (op->type == QPR_ASYNCIO_OP_EXIT) {
            delete op;
            {
                std::lock_guard<std::mutex> lk(q->exitLock);
                q->exited[(size_t)index] = 1;
            }
            q->exitCv.notify_all();
            return;
        }
        uint32_t code = op->type == QPR_ASYNCIO_OP_POSTED ? op->value : op->error;
        op->callback(code, op->done, op->context);
        delete op;
    }
}

// Stops the poller and the workers of a queue that is no longer registered.
void StopQueue(Queue &q, size_t started) {
    q.stopping.store(true);
    if (q.poller.joinable()) {
        uint64_t one = 1;
        ssize_t w = write(q.wake, &one, sizeof(one));
        (void)w;
        q.poller.join();
    }
    OpList exits;
    for (size_t i = 0; i < started; ++i) {
        QPR_ASYNCIO_OP *op = new QPR_ASYNCIO_OP;
        op->type = QPR_ASYNCIO_OP_EXIT;
        exits.Push(op);
    }
    q.Complete(exits);
    // Each worker gets up to 3000 ms; after the first that does not leave in
    // time the rest are left to finish on their own (they keep the state).
    bool waiting = true;
    for (size_t i = 0; i < started; ++i) {
        std::thread &t = q.workers[i];
        if (!t.joinable()) continue;
        if (waiting && t.get_id() != std::this_thread::get_id()) {
            std::unique_lock<std::mutex> lk(q.exitLock);
            if (q.exitCv.wait_for(lk, kWorkerExitWait, [&] { return q.exited[i] != 0; })) {
                lk.unlock();
                t.join();
                continue;
            }
            waiting = false;
        }
        t.detach();
    }
}

int32_t StartOp(int32_t fd, QPR_ASYNCIO_OP *op) {
    std::unique_ptr<QPR_ASYNCIO_OP> owned(op);
    std::shared_ptr<Handle> h = FindHandle(fd);
    if (!h) {
        errno = EBADF;
        return QPR_ERROR;
    }
    bool finished = false;
    {
        std::lock_guard<std::mutex> lk(h->lock);
        if (h->closed) {
            errno = EBADF;
            return QPR_ERROR;
        }
        OpList &list = IsReceive(op->type) ? h->recvs : h->sends;
        // Later operations of a kind wait behind earlier ones, keeping order.
        if (list.Empty() && (op->length == 0 || Attempt(*h, op))) {
            finished = true;
        } else if (h->isFile) {
            op->error = EAGAIN;  // regular files are always ready; nothing to wait for
            finished = true;
        } else {
            list.Push(owned.release());
            Rearm(*h);
        }
    }
    if (finished) h->queue->Complete(owned.release());
    return 0;
}

QPR_ASYNCIO_OP *NewIoOp(int32_t type, const void *buffer, uint32_t length, void *context,
                        QPR_ASYNCIO_CALLBACK callback) {
    QPR_ASYNCIO_OP *op = new QPR_ASYNCIO_OP;
    op->type = type;
    op->buffer = static_cast<char *>(const_cast<void *>(buffer));
    op->length = length;
    op->context = context;
    op->callback = callback;
    return op;
}

bool CheckIo(int32_t fd, const void *buffer, uint32_t length, QPR_ASYNCIO_CALLBACK callback, bool receive) {
    if (fd < 0 || !callback || (length > 0 && !buffer) || (receive && length == 0)) {
        errno = fd < 0 ? EBADF : EINVAL;
        return false;
    }
    return true;
}

}  // namespace

// ---- module start and stop ----------------------------------------------------------

// The registry and its lock are process-wide and exist from first use on;
// start-up and shut-down have nothing further to do.
int32_t QPR_AsyncIO_Init_Local() {
    G();
    return 0;
}
void QPR_AsyncIO_Fini_Local() {}

// The second engine has no user in this system and is not built; its start-up
// steps succeed without doing anything.
int32_t QPR_AsyncIO2_Init_Local() { return 0; }
void QPR_AsyncIO2_Fini_Local() {}

// ---- queues ----------------------------------------------------------------------------

QPR_ASYNCIO_QUEUE_T QPR_AsyncIO_CreateQueue() {
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    if (cpus < 1) cpus = 1;
    return QPR_AsyncIO_CreateQueueEx((int32_t)(2 * cpus + 2));
}

QPR_ASYNCIO_QUEUE_T QPR_AsyncIO_CreateQueueEx(int32_t workers) {
    if (workers < 0) workers = 0;
    auto q = std::make_shared<Queue>();
    q->ep = epoll_create1(EPOLL_CLOEXEC);
    q->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (q->ep < 0 || q->wake < 0) return nullptr;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    if (epoll_ctl(q->ep, EPOLL_CTL_ADD, q->wake, &ev) != 0) return nullptr;
    q->exited.assign((size_t)workers, 0);
    q->workers.resize((size_t)workers);
    size_t started = 0;
    try {
        q->poller = std::thread(PollerProc, q.get());
        for (; started < (size_t)workers; ++started)
            q->workers[started] = std::thread(QPR_AsyncIO_WorkerProc_Local, q, (int)started);
    } catch (const std::exception &) {
        StopQueue(*q, started);
        errno = EAGAIN;
        return nullptr;
    }
    Globals &g = G();
    std::lock_guard<std::mutex> lk(g.registryLock);
    q->id = ++g.nextId;
    g.queues[q->id] = q;
    return reinterpret_cast<QPR_ASYNCIO_QUEUE_T>(q->id);
}

int32_t QPR_AsyncIO_DestroyQueue(QPR_ASYNCIO_QUEUE_T queue) {
    if (!queue) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    Globals &g = G();
    std::shared_ptr<Queue> q;
    {
        std::lock_guard<std::mutex> lk(g.registryLock);
        auto it = g.queues.find(reinterpret_cast<uintptr_t>(queue));
        if (it == g.queues.end()) {
            errno = EINVAL;
            return QPR_ERROR;
        }
        q = it->second;
        g.queues.erase(it);
    }
    // Handles still bound are unbound; their pending operations fail and
    // reach their callbacks ahead of the workers' exit.
    std::vector<std::shared_ptr<Handle>> bound;
    {
        std::unique_lock<std::shared_mutex> lk(g.handleLock);
        q->stopping.store(true);  // no new binding from here on
        for (auto it = g.handles.begin(); it != g.handles.end();) {
            if (it->second->queue == q) {
                bound.push_back(it->second);
                it = g.handles.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto &h : bound) AbortPending(*h);
    StopQueue(*q, q->workers.size());
    return 0;
}

// ---- binding ------------------------------------------------------------------------------

int32_t QPR_AsyncIO_BindIOHandleToQueue(int32_t handle, QPR_ASYNCIO_QUEUE_T queue) {
    if (handle < 0) {
        errno = EBADF;
        return QPR_ERROR;
    }
    std::shared_ptr<Queue> q = FindQueue(queue);
    if (!q) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    struct stat st;
    if (fstat(handle, &st) != 0) return QPR_ERROR;
    auto h = std::make_shared<Handle>();
    h->fd = handle;
    h->queue = q;
    h->isFile = S_ISREG(st.st_mode);
    Globals &g = G();
    std::unique_lock<std::shared_mutex> lk(g.handleLock);
    if (q->stopping.load()) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (g.handles.count(handle)) {
        errno = EEXIST;
        return QPR_ERROR;
    }
    h->gen = ++g.nextGen;
    if (!h->isFile) {
        if (QPR_SetNonBlock(handle, 1) != 0) return QPR_ERROR;
        epoll_event ev{};
        ev.events = EPOLLONESHOT;  // armed when an operation waits
        ev.data.u64 = (uint64_t)h->gen << 32 | (uint32_t)handle;
        if (epoll_ctl(q->ep, EPOLL_CTL_ADD, handle, &ev) != 0) return QPR_ERROR;
    }
    g.handles[handle] = h;
    return 0;
}

int32_t QPR_AsyncIO_UnBindIOHandleFromQueue(int32_t handle, QPR_ASYNCIO_QUEUE_T queue) {
    if (handle < 0) {
        errno = EBADF;
        return QPR_ERROR;
    }
    Globals &g = G();
    std::shared_ptr<Handle> h;
    {
        std::unique_lock<std::shared_mutex> lk(g.handleLock);
        auto it = g.handles.find(handle);
        if (it == g.handles.end() || reinterpret_cast<QPR_ASYNCIO_QUEUE_T>(it->second->queue->id) != queue) return 0;
        h = it->second;
        g.handles.erase(it);
    }
    AbortPending(*h);
    return 0;
}

void QprAsyncIODetachHandle(int32_t handle) {
    if (handle < 0) return;
    Globals &g = G();
    std::shared_ptr<Handle> h;
    {
        std::unique_lock<std::shared_mutex> lk(g.handleLock);
        auto it = g.handles.find(handle);
        if (it == g.handles.end()) return;
        h = it->second;
        g.handles.erase(it);
    }
    AbortPending(*h);
}

int32_t QprAsyncIOLiveQueues() { return g_liveQueues.load(); }

// ---- operations --------------------------------------------------------------------------

int32_t QPR_AsyncIO_Send(QPR_SOCK_T sock, const void *buffer, uint32_t length, void *context,
                         QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(sock, buffer, length, callback, false)) return QPR_ERROR;
    return StartOp(sock, NewIoOp(QPR_ASYNCIO_OP_SEND, buffer, length, context, callback));
}

int32_t QPR_AsyncIO_Recv(QPR_SOCK_T sock, void *buffer, uint32_t length, void *context, QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(sock, buffer, length, callback, true)) return QPR_ERROR;
    return StartOp(sock, NewIoOp(QPR_ASYNCIO_OP_RECV, buffer, length, context, callback));
}

int32_t QPR_AsyncIO_SendTo(QPR_SOCK_T sock, const void *buffer, uint32_t length, void *context, const QPR_ADDR_T *dest,
                           QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(sock, buffer, length, callback, false)) return QPR_ERROR;
    if (!dest || (dest->family != QPR_AF_INET && dest->family != QPR_AF_INET6)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QPR_ASYNCIO_OP *op = NewIoOp(QPR_ASYNCIO_OP_SENDTO, buffer, length, context, callback);
    op->dest = *dest;
    return StartOp(sock, op);
}

int32_t QPR_AsyncIO_RecvFrom(QPR_SOCK_T sock, void *buffer, uint32_t length, void *context, QPR_ADDR_T *sender,
                             QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(sock, buffer, length, callback, true)) return QPR_ERROR;
    QPR_ASYNCIO_OP *op = NewIoOp(QPR_ASYNCIO_OP_RECVFROM, buffer, length, context, callback);
    op->sender = sender;
    return StartOp(sock, op);
}

int32_t QPR_AsyncIO_WriteFile(int32_t file, const void *buffer, uint32_t length, void *context,
                              QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(file, buffer, length, callback, false)) return QPR_ERROR;
    return StartOp(file, NewIoOp(QPR_ASYNCIO_OP_WRITEFILE, buffer, length, context, callback));
}

int32_t QPR_AsyncIO_ReadFile(int32_t file, void *buffer, uint32_t length, void *context, QPR_ASYNCIO_CALLBACK callback) {
    if (!CheckIo(file, buffer, length, callback, true)) return QPR_ERROR;
    return StartOp(file, NewIoOp(QPR_ASYNCIO_OP_READFILE, buffer, length, context, callback));
}

int32_t QPR_AsyncIO_PostQueuedCompleteStatus(QPR_ASYNCIO_QUEUE_T queue, int32_t flag, uint32_t value, uint32_t bytes,
                                             void *context, QPR_ASYNCIO_CALLBACK callback) {
    if (flag == 0 || !callback) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    std::shared_ptr<Queue> q = FindQueue(queue);
    if (!q) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    QPR_ASYNCIO_OP *op = new QPR_ASYNCIO_OP;
    op->type = QPR_ASYNCIO_OP_POSTED;
    op->value = value;
    op->done = bytes;
    op->context = context;
    op->callback = callback;
    q->Complete(op);
    return 0;
}
