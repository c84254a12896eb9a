/*
 * Runs the servers that devices connect to or send datagrams to. Starting one binds a socket,
 * starts a thread and enters the server in a table whose index is the caller's handle. A TCP
 * server's thread accepts connections and passes each as a work item to its own thread pool, where
 * a worker reads a message and gives it to the callback; a UDP server's thread answers address
 * queries itself. Stopping raises a flag, wakes and joins the thread, and only then frees the
 * server. The heap budget and the item pool are shared by all servers.
 */
#include "base/protocol/MonitorServer.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <new>

#include "QprBase.h"
#include "QprThreadPool.h"
#include "QprWait.h"
#include "base/common/MemoryPool.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/MonitorMessage.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The longest a UDP thread goes without looking at the stop flag, should the shutdown not end its
// poll.
constexpr int kUdpWaitMs = 5000;

constexpr uint32_t kServerThreadStack = 256 * 1024;
constexpr int32_t kWorkerStack = 512 * 1024;
constexpr int32_t kPoolMaxWorkers = 512;
constexpr int32_t kPoolIdleMs = 60000;
constexpr int32_t kListenBacklog = 0x7FFFFFF;
// A failing accept (out of descriptors, for example) is retried after a
// wait that doubles up to the maximum, and is reset by the next success.
constexpr int32_t kAcceptBackoffFirstMs = 5;
constexpr int32_t kAcceptBackoffMaxMs = 1000;

constexpr SdkErrorCode kErrCreateSocket = 44;
constexpr SdkErrorCode kErrBind = 72;
constexpr SdkErrorCode kErrListen = 75;

struct MonitorServer;

// One accepted connection on its way to a worker. Queued items are linked to
// their server so that those a closing pool never ran can be cleaned up.
struct WorkItem {
    MonitorServer *server;
    QPR_SOCK_T sock;
    QPR_ADDR_T peer;
    // Both links are changed only under the server's queueLock.
    WorkItem *prev;
    WorkItem *next;
};

// One listening endpoint, built by placement new in a pool block, so it must end through
// FreeServer and not delete. The fields above sock are set before the thread starts and do not
// change afterwards, which is why the threads read them without a lock. The stop flag is atomic
// because other threads read it while the stopping one sets it.
struct MonitorServer {
    int32_t kind;
    QPR_ADDR_T localAddr;
    MonitorMessCallBack callback;
    void *user;
    int32_t lengthBigEndian;
    QPR_SOCK_T sock = QPR_INVALID_SOCKET;
    std::atomic<int32_t> stop{0};
    QPR_THREAD_T thread = nullptr;
    // Wakes the accept thread out of an accept back-off when the server stops.
    QPR_SEM_T stopSem = nullptr;
    CQprMutex queueLock;
    // Head of the list of connections that no worker has taken yet.
    WorkItem *queued = nullptr;
};

// The static is built on the first call, and the language makes sure that this happens once even
// when threads race to it.
CMemoryPool &ServerPool() {
    static CMemoryPool pool(sizeof(MonitorServer), 10, MONITOR_SERVER_MAX);
    return pool;
}

CMemoryPool &ItemPool() {
    static CMemoryPool pool(sizeof(WorkItem), 100, 3000);
    return pool;
}

// The table lock guards the slots, the count and the creation of slot locks, and is held only
// briefly. A slot's own lock makes stops of that slot take turns and is held through the thread's
// join. Where both are held, the slot lock is taken first; the opposite order elsewhere could
// deadlock.
struct ServerTable {
    CQprMutex lock;
    int32_t count = 0;
    MonitorServer *slots[MONITOR_SERVER_TABLE_SIZE] = {};
    // Created on a slot's first use and kept until unload.
    CQprMutex *slotLocks[MONITOR_SERVER_TABLE_SIZE] = {};
    ~ServerTable() {
        for (CQprMutex *m : slotLocks) delete m;
    }
};

ServerTable &Table() {
    static ServerTable table;
    return table;
}

// Bytes held by the large buffers of all connections of all servers together.
std::atomic<uint64_t> g_heapInUse{0};
std::atomic<uint64_t> g_heapBudget{kMonitorHeapBudgetDefault};

// Claims the bytes before they are allocated. When another thread changes the count in between,
// the failed exchange loads the new value into used and the budget is checked again, so two racing
// claims cannot both take the last room. With 90 of 100 in use, a claim of 10 is granted and one
// of 11 refused.
bool ReserveHeap(uint64_t bytes) {
    uint64_t used = g_heapInUse.load();
    do {
        if (used + bytes > g_heapBudget.load()) return false;
    } while (!g_heapInUse.compare_exchange_weak(used, used + bytes));
    return true;
}

void ReleaseHeap(uint64_t bytes) { g_heapInUse.fetch_sub(bytes); }

// A heap buffer of a connection, counted against the shared budget.
class HeapBuffer {
public:
    ~HeapBuffer() { Free(); }
    // A buffer of at least `size` bytes (the current one when large enough).
    uint8_t *Get(uint32_t size) {
        if (m_data && m_size >= size) return m_data;
        // Growing does not keep the content: the old buffer goes first, which also returns its
        // bytes to the budget before the larger claim is made.
        Free();
        if (!ReserveHeap(size)) {
            // The worker logs errno when no buffer can be had, and a refused claim would otherwise
            // leave an unrelated value there.
            errno = ENOMEM;
            return nullptr;
        }
        m_data = static_cast<uint8_t *>(malloc(size));
        if (!m_data) {
            // The claim is returned here because Free does nothing while m_data is null.
            ReleaseHeap(size);
            return nullptr;
        }
        m_size = size;
        return m_data;
    }
    void Free() {
        if (!m_data) return;
        free(m_data);
        // m_size is exactly the size that was claimed, so the budget balances.
        ReleaseHeap(m_size);
        m_data = nullptr;
        m_size = 0;
    }

private:
    uint8_t *m_data = nullptr;
    uint32_t m_size = 0;
};

// Neither joins the thread nor closes the socket: both must be done before. The destructor is
// called by hand because the block goes back to the pool as plain memory.
void FreeServer(MonitorServer *server) {
    if (server->stopSem) QPR_SemDestroy(&server->stopSem);
    server->~MonitorServer();
    ServerPool().Free(server, sizeof(MonitorServer));
}

// Puts the item at the head. The order does not matter, as the list serves to find items for
// clean-up and not to choose the next one to run.
void LinkItem(MonitorServer *server, WorkItem *item) {
    CQprLockGuard guard(&server->queueLock);
    item->prev = nullptr;
    item->next = server->queued;
    if (server->queued) server->queued->prev = item;
    server->queued = item;
}

// The item must be in the list. One without a predecessor is the head, so the head moves on to its
// successor.
void UnlinkItem(MonitorServer *server, WorkItem *item) {
    CQprLockGuard guard(&server->queueLock);
    if (item->prev)
        item->prev->next = item->next;
    else
        server->queued = item->next;
    if (item->next) item->next->prev = item->prev;
}

// Receives exactly `count` bytes; 0, or the receive error 10 (time-out),
// 73 (closed by the peer) or 9 (failure).
int32_t RecvExact(QPR_SOCK_T sock, void *buffer, uint32_t count, int32_t timeoutMs) {
    if (count == 0) return 0;
    int32_t got = QPR_Recvn(sock, buffer, (int32_t)count, timeoutMs);
    if (got == (int32_t)count) return 0;
    // A short count means that the time ran out part way; the bytes that did arrive are consumed
    // and their number is not passed on.
    if (got >= 0) return NET_VIG_NETWORK_RECV_TIMEOUT;
    // Looked at straight after the receive, before another call can change errno.
    return errno == ECONNRESET ? 73 : NET_VIG_NETWORK_RECV_ERROR;
}

// The reading's view of one accepted connection.
struct ConnectionIo {
    QPR_SOCK_T sock;
    int32_t timeoutMs;
    HeapBuffer *heap;

    static int32_t Recv(void *context, uint8_t *buffer, uint32_t count) {
        const ConnectionIo *c = static_cast<const ConnectionIo *>(context);
        return RecvExact(c->sock, buffer, count, c->timeoutMs);
    }
    static uint8_t *Large(void *context, uint32_t size) {
        return static_cast<ConnectionIo *>(context)->heap->Get(size);
    }
};

void Deliver(MonitorServer *server, const QPR_ADDR_T *peer, void *data, uint32_t length, int32_t status,
             QPR_SOCK_T sock) {
    if (server->callback) server->callback(peer, server->user, data, length, status, sock);
}

// One accepted connection: reads one message (two when the first is one to
// skip) and hands it on.
void TCPServerMessProc(void *arg) {
    WorkItem *item = static_cast<WorkItem *>(arg);
    MonitorServer *server = item->server;
    // Once unlinked, the item belongs to this worker alone and the listen thread's final clean-up
    // cannot find it. The socket and peer are copied out before the block returns to the pool,
    // where a new connection may take it.
    UnlinkItem(server, item);
    QPR_SOCK_T sock = item->sock;
    const QPR_ADDR_T peer = item->peer;
    ItemPool().Free(item, sizeof(WorkItem));

    QPR_LingerOn(sock, 0);
    // These 102400 bytes lie on the worker's stack, so kWorkerStack has to stay well above them.
    uint8_t area[MONITOR_AREA_SIZE];
    HeapBuffer heap;
    ConnectionIo connection{sock, (int32_t)GetGlobalCtrl()->GetRecvTimeOut(), &heap};
    const MONITOR_CONNECTION_IO io{&ConnectionIo::Recv, &ConnectionIo::Large, &connection};
    int32_t recvError = 0;
    SdkErrorCode error = 0;

    // Goes round again only after a message to skip, however many of them come in a row; each
    // other outcome leaves the loop.
    while (!server->stop.load()) {
        MONITOR_MESSAGE message;
        const MonitorReadResult read = ReadMonitorMessage(io, server->lengthBigEndian, area, &message);
        switch (read) {
        case MONITOR_READ_PUSH:
        case MONITOR_READ_LENGTH_PREFIXED:
            break;
        case MONITOR_READ_RECV_FAILED:
            recvError = (int32_t)message.detail;
            break;
        case MONITOR_READ_BAD_PUSH_HEAD:
            error = NET_VIG_VERSIONNOMATCH;
            break;
        case MONITOR_READ_BAD_PUSH_CONTENT:
            SDK_ERROR("518-TCPServerMessProc fatal head data error[%d]", (int)message.detail);
            error = NET_VIG_NETWORK_RECV_ERROR;
            break;
        case MONITOR_READ_BAD_LENGTH:
            SDK_ERROR("TCPServerMessProc fatal head data error[%d]", (int)message.detail);
            error = NET_VIG_NETWORK_RECV_ERROR;
            break;
        case MONITOR_READ_NO_PUSH_BUFFER:
            SDK_ERROR("518-TCPServerMessProc alloc memory[%d] failed[syserr: %d]", (int)message.detail, errno);
            error = NET_VIG_ALLOC_RESOURCE_ERROR;
            break;
        case MONITOR_READ_NO_BUFFER:
            SDK_ERROR("TCPServerMessProc alloc memory[%d] failed[syserr: %d]", (int)message.detail, errno);
            error = NET_VIG_ALLOC_RESOURCE_ERROR;
            break;
        }
        // The breaks above leave just the switch. A failed read has to leave the loop here, before
        // message.data is used, because it is null then.
        if (read != MONITOR_READ_PUSH && read != MONITOR_READ_LENGTH_PREFIXED) break;
        if (read == MONITOR_READ_PUSH) {
            // The local handle is cleared before the callback runs, so that the clean-up below
            // cannot close a socket that now has another owner.
            const QPR_SOCK_T handed = sock;
            sock = QPR_INVALID_SOCKET;  // it now belongs to the callback's side
            Deliver(server, &peer, message.data, message.length, 0, handed);
            break;
        }
        const MonitorMessageUse use = ClassifyMonitorMessage(message.data, message.length);
        if (use == MONITOR_USE_SKIP) continue;
        if (use == MONITOR_USE_LEND_SOCKET) {
            // The callback may use the socket only during the call, as it is closed as soon as the
            // call returns.
            Deliver(server, &peer, message.data, message.length, 0, sock);
            QPR_CloseSocket(sock, 0);
            sock = QPR_INVALID_SOCKET;
            break;
        }
        // The device sees the connection end before the callback starts, however long that takes.
        // The message is not affected, as it lies in area or heap.
        QPR_CloseSocket(sock, 0);
        sock = QPR_INVALID_SOCKET;
        Deliver(server, &peer, message.data, message.length, 0, QPR_INVALID_SOCKET);
        break;
    }

    // The deliveries that point into this buffer are over, so its share of the budget is returned
    // before the callback below can take its time.
    heap.Free();
    if (sock != QPR_INVALID_SOCKET) QPR_CloseSocket(sock, 0);
    SetSdkLastError(recvError != 0 ? recvError : error);
    // Only receive failures are reported to the callback, with length 0 and the error as status.
    // Bad headers, bad lengths and missing buffers show up just in the log or the last error.
    if (recvError != 0) {
        uint8_t empty[4] = {};
        Deliver(server, &peer, empty, 0, recvError, QPR_INVALID_SOCKET);
    }
}

// The accept thread of a TCP server. It creates and destroys the worker pool itself, so the pool's
// destruction has been carried out by the time a stop has joined this thread.
uint32_t ListenProc(void *arg) {
    MonitorServer *server = static_cast<MonitorServer *>(arg);
    if (!server) {
        SDK_DEBUG("Invalid thread parameter was passed into ListenProc");
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return 0;
    }
    SDK_INFO("Listen Proc get Addr[%#lx]", (unsigned long)(uintptr_t)server);
    QPR_THREADPOOLFLEX_T pool = QPR_ThreadPoolFlex_Create(kPoolMaxWorkers, kPoolIdleMs, &TCPServerMessProc, kWorkerStack);
    if (!pool) {
        SDK_ERROR("Listen failed, error when creating thread pool in qpr");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return 0;
    }
    int32_t backoffMs = 0;
    auto backOff = [&] {
        // Failures in a row wait 5, 10, 20, 40, 80, 160, 320 and 640 ms, then 1000 each time,
        // since 1280 is cut to the maximum.
        backoffMs = backoffMs == 0 ? kAcceptBackoffFirstMs : backoffMs * 2;
        if (backoffMs > kAcceptBackoffMaxMs) backoffMs = kAcceptBackoffMaxMs;
        QPR_SemTimedWait(&server->stopSem, backoffMs);
    };
    while (!server->stop.load()) {
        QPR_ADDR_T peer{};
        QPR_SOCK_T sock = QPR_Accept(server->sock, &peer, -1);
        if (sock == QPR_INVALID_SOCKET) {
            // A stop also makes the accept fail, by shutting the socket down. The flag was stored
            // before that, so it tells a stop from a real failure.
            if (server->stop.load()) break;
            backOff();
            continue;
        }
        backoffMs = 0;
        WorkItem *item = static_cast<WorkItem *>(ItemPool().Alloc(sizeof(WorkItem)));
        if (!item) {
            // Too many connections waiting: this one is refused, the server
            // goes on once workers have caught up.
            SDK_ERROR("private listen alloc messinfo failed");
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            QPR_CloseSocket(sock, 0);
            backOff();
            continue;
        }
        // The block is raw pool memory with no constructor run, so these fields are assigned here
        // and the links by LinkItem.
        item->server = server;
        item->sock = sock;
        item->peer = peer;
        // Must come before the hand-over: a worker may run, unlink and free the item before
        // QPR_ThreadPoolFlex_Work returns.
        LinkItem(server, item);
        if (QPR_ThreadPoolFlex_Work(pool, item) != 0) {
            SDK_ERROR("Listen Proc QPR_ThreadPoolFlex_Work failed,system error is[%d]", errno);
            // An item that was not taken is still this thread's, so the link, the socket and the
            // block are all undone here.
            UnlinkItem(server, item);
            QPR_CloseSocket(sock, 0);
            ItemPool().Free(item, sizeof(WorkItem));
        }
    }
    QPR_ThreadPoolFlex_Destroy(pool);
    // Connections queued but never run by the closing pool.
    while (WorkItem *item = server->queued) {
        // Only this thread links items and its accept loop is over, so the list can only shrink
        // and the loop ends.
        UnlinkItem(server, item);
        QPR_CloseSocket(item->sock, 0);
        ItemPool().Free(item, sizeof(WorkItem));
    }
    return 0;
}

// Answers the devices' address query with the address and port the datagram
// came from.
uint32_t UDPServerMessProc(void *arg) {
    MonitorServer *server = static_cast<MonitorServer *>(arg);
    uint8_t datagram[MONITOR_DATAGRAM_MAX];
    while (!server->stop.load()) {
        pollfd pfd{server->sock, POLLIN, 0};
        int ready = poll(&pfd, 1, kUdpWaitMs);
        // A time-out, a poll error and a stop all lead back to the loop's condition, which reads
        // the flag.
        if (ready <= 0 || server->stop.load()) continue;
        QPR_ADDR_T sender{};
        int32_t n = QPR_RecvFrom(server->sock, datagram, (int32_t)sizeof(datagram), &sender);
        if (n < 0) continue;
        uint8_t reply[MONITOR_ADDRESS_REPLY_LEN];
        if (!BuildAddressQueryReply(datagram, (uint32_t)n, sender, reply)) continue;
        // Sent from the listening socket, so the reply comes from the port the query went to. A
        // failed send is not reported.
        QPR_SendTo(server->sock, reply, (int32_t)sizeof(reply), &sender);
    }
    return 0;
}

// Ends a server's traffic: the stop flag first, so that the thread reads it
// when its wait or accept returns; then the socket is shut down to wake it;
// the descriptor is closed only after the thread has ended, so it cannot be
// reused under a thread still waiting on it.
void StopServerTraffic(MonitorServer *server) {
    // An invalid socket means that the traffic has already ended, so the thread is not joined nor
    // the socket closed a second time.
    if (server->sock == QPR_INVALID_SOCKET) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return;
    }
    server->stop.store(1);
    QPR_ShutDown(server->sock, QPR_SHUT_RDWR);
    // A UDP server has no semaphore. A post made before the accept thread begins its wait is kept,
    // so the wake-up is not lost.
    if (server->stopSem) QPR_SemPost(&server->stopSem);
    SDK_INFO("Listen stop notice thread to exit");
    if (server->thread) QPR_Thread_Wait(server->thread);
    server->thread = nullptr;
    QPR_CloseSocket(server->sock, 0);
    server->sock = QPR_INVALID_SOCKET;
}

bool SlotInRange(int32_t index) { return index >= 0 && index < MONITOR_SERVER_TABLE_SIZE; }

}  // namespace

// The thread is started before the server gets its slot, so the callback can already run before
// *serverIndex is written. Once a slot is taken, the server belongs to the table until
// StopMonitorServer.
int32_t StartMonitorServer(const QPR_ADDR_T *localAddr, MonitorMessCallBack callback, void *user, int32_t kind,
                           int32_t *serverIndex, int32_t lengthBigEndian) {
    if (!localAddr || !serverIndex || (kind != MONITOR_SERVER_TCP && kind != MONITOR_SERVER_UDP)) {
        SDK_ERROR("StartMonitorServer failed, pMonitorAddr is null");
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    void *block = ServerPool().Alloc(sizeof(MonitorServer));
    if (!block) {
        SDK_ERROR("StartMonitorServer alloc MonitorServer failed");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    MonitorServer *server = new (block) MonitorServer();
    server->kind = kind;
    server->localAddr = *localAddr;
    server->callback = callback;
    server->user = user;
    server->lengthBigEndian = lengthBigEndian;

    // The common way out on failure: closes the socket if it is open and frees the server with its
    // semaphore. It may be used only while no thread of the server runs. A code of 0 leaves the
    // last error as it is.
    auto fail = [&](SdkErrorCode code) {
        if (server->sock != QPR_INVALID_SOCKET) QPR_CloseSocket(server->sock, 0);
        server->sock = QPR_INVALID_SOCKET;
        FreeServer(server);
        SDK_ERROR("StartMonitorServer failed");
        if (code != 0) SetSdkLastError(code);
        return -1;
    };

    server->sock = QPR_CreateSocket(localAddr->family,
                                    kind == MONITOR_SERVER_TCP ? QPR_SOCK_STREAM : QPR_SOCK_DGRAM, 0);
    if (server->sock == QPR_INVALID_SOCKET) {
        SDK_ERROR("QPR_CreateSocket failed, [syserr: %d]", (int)QPR_GetSystemLastError());
        return fail(kErrCreateSocket);
    }
    // Set before the bind, since that is where the address check it relaxes takes place.
    QPR_SetReuseAddr(server->sock, 1);
    if (QPR_Bind(server->sock, localAddr) != 0) {
        SDK_ERROR("QPR_Bind[%d] failed[syserr: %d]", server->sock, (int)QPR_GetSystemLastError());
        return fail(kErrBind);
    }
    if (kind == MONITOR_SERVER_UDP) {
        server->thread = QPR_Thread_Create(&UDPServerMessProc, server, kServerThreadStack, 0, 0, 0);
        if (!server->thread) {
            SDK_ERROR("Create UDPServerMessProc Thread failed[syserr: %d]", (int)QPR_GetSystemLastError());
            return fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
    } else {
        if (QPR_Listen(server->sock, kListenBacklog) != 0) {
            SDK_ERROR("Listen[%d] failed[syserr: %d]", server->sock, (int)QPR_GetSystemLastError());
            return fail(kErrListen);
        }
        // Has to exist before the thread does, because the accept back-off waits on it.
        if (QPR_SemCreate(&server->stopSem, 0) != 0) {
            SDK_ERROR("Create Listen[%d]Proc Thread failed[syserr: %d]", server->sock, (int)QPR_GetSystemLastError());
            return fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
        server->thread = QPR_Thread_Create(&ListenProc, server, kServerThreadStack, 0, 0, 0);
        if (!server->thread) {
            SDK_ERROR("Create Listen[%d]Proc Thread failed[syserr: %d]", server->sock, (int)QPR_GetSystemLastError());
            return fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
    }

    ServerTable &table = Table();
    int32_t slot = -1;
    {
        CQprLockGuard guard(&table.lock);
        for (int32_t i = 0; i < MONITOR_SERVER_TABLE_SIZE; ++i) {
            if (table.slots[i]) continue;
            // The lock is made under the table lock and outlives the server, so a stop still
            // waiting on it never has it deleted underneath. If it cannot be made, the search ends
            // with slot still -1.
            if (!table.slotLocks[i]) {
                table.slotLocks[i] = new (std::nothrow) CQprMutex();
                if (!table.slotLocks[i]) break;
            }
            table.slots[i] = server;
            table.count++;
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        SDK_ERROR("over the max command array!");
        // The thread is already running on this server, so it must be joined before the memory
        // goes. The socket is invalid afterwards, and fail therefore does not close it again.
        StopServerTraffic(server);
        return fail(0);
    }
    *serverIndex = slot;
    return 0;
}

int32_t StopMonitorServer(int32_t serverIndex) {
    ServerTable &table = Table();
    CQprMutex *slotLock = nullptr;
    if (SlotInRange(serverIndex)) {
        CQprLockGuard guard(&table.lock);
        if (table.slots[serverIndex]) slotLock = table.slotLocks[serverIndex];
    }
    if (!slotLock) {
        // An index of -1 fails like any other bad one, but without a log entry.
        if (serverIndex != -1) SDK_ERROR("cmd %x col %d row %d", 0u, serverIndex, 0);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Held through the join while the table lock is free, so a slow stop does not hold up starts
    // or the stops of other slots.
    CQprLockGuard slotGuard(slotLock);
    MonitorServer *server = nullptr;
    {
        CQprLockGuard guard(&table.lock);
        server = table.slots[serverIndex];
    }
    if (!server) {  // stopped by another caller meanwhile
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    StopServerTraffic(server);
    {
        CQprLockGuard guard(&table.lock);
        // Cleared after the thread has ended, so the slot is not reused too early, and before the
        // free, so a lookup under the table lock cannot find a freed server.
        table.slots[serverIndex] = nullptr;
        table.count--;
    }
    FreeServer(server);
    return 0;
}

// The address is asked of the socket and not taken from localAddr, so a server started with port 0
// reports the port the system chose. The table lock is held through the query to keep the server
// from being freed meanwhile.
int32_t GetMonitorServerAddr(int32_t serverIndex, QPR_ADDR_T *boundAddr) {
    ServerTable &table = Table();
    if (!boundAddr || !SlotInRange(serverIndex)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprLockGuard guard(&table.lock);
    MonitorServer *server = table.slots[serverIndex];
    if (!server || server->sock == QPR_INVALID_SOCKET || QPR_GetSocketAddr(server->sock, boundAddr, nullptr) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return 0;
}

void MonitorServerTestSetHeapBudget(uint64_t bytes) {
    // A value of 0 restores the default. Going below what is in use takes no buffer back; new
    // claims are refused until enough has been released.
    g_heapBudget.store(bytes == 0 ? kMonitorHeapBudgetDefault : bytes);
}
