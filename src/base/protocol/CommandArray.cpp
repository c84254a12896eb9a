#include "base/protocol/CommandArray.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "QprBase.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandFactory.h"
#include "base/sdklog/SdkLog.h"

namespace {

struct CommandSlot {
    std::atomic<ICommandInterface *> link{nullptr};
    std::atomic<CQprMutex *> lock{nullptr};  // created on the slot's first use, kept until unload
};

struct CommandRow {
    CQprMutex lock;
    uint32_t count = 0;      // used slots, under `lock`
    uint32_t firstFree = 0;  // no slot below it is empty, under `lock`
    CommandSlot slots[COMMAND_ARRAY_COLUMNS];
};

class CommandArray {
public:
    CommandArray() = default;
    ~CommandArray() {
        for (CommandRow &row : m_rows)
            for (CommandSlot &slot : row.slots) delete slot.lock.load();
    }
    CommandArray(const CommandArray &) = delete;
    CommandArray &operator=(const CommandArray &) = delete;

    // Stores the link; its id, or -1 when every row is full.
    int32_t Store(ICommandInterface *link) {
        for (int32_t tries = 0; tries < COMMAND_ARRAY_ROWS; ++tries) {
            // The cursor moves before use, so the first link goes to row 1.
            const uint32_t r = (m_cursor.fetch_add(1, std::memory_order_relaxed) + 1) % COMMAND_ARRAY_ROWS;
            CommandRow &row = m_rows[r];
            CQprLockGuard guard(&row.lock);
            if (row.count >= COMMAND_ARRAY_COLUMNS) continue;
            for (uint32_t c = row.firstFree; c < COMMAND_ARRAY_COLUMNS; ++c) {
                CommandSlot &slot = row.slots[c];
                if (slot.link.load(std::memory_order_relaxed)) continue;
                if (!slot.lock.load(std::memory_order_relaxed)) {
                    CQprMutex *lock = new (std::nothrow) CQprMutex();
                    if (!lock) return -1;
                    slot.lock.store(lock, std::memory_order_release);
                }
                slot.link.store(link, std::memory_order_release);
                ++row.count;
                row.firstFree = c + 1;
                return (int32_t)(r * COMMAND_ARRAY_COLUMNS + c);
            }
        }
        return -1;
    }

    // The slot of a valid id, else null.
    CommandSlot *Slot(int32_t index) {
        if (index < 0 || index / COMMAND_ARRAY_COLUMNS >= COMMAND_ARRAY_ROWS) return nullptr;
        return &m_rows[index / COMMAND_ARRAY_COLUMNS].slots[index % COMMAND_ARRAY_COLUMNS];
    }

    void Release(int32_t index) {
        CommandRow &row = m_rows[index / COMMAND_ARRAY_COLUMNS];
        CQprLockGuard guard(&row.lock);
        const uint32_t c = (uint32_t)(index % COMMAND_ARRAY_COLUMNS);
        row.slots[c].link.store(nullptr, std::memory_order_release);
        --row.count;
        if (c < row.firstFree) row.firstFree = c;
    }

private:
    std::atomic<uint32_t> m_cursor{0};
    CommandRow m_rows[COMMAND_ARRAY_ROWS];
};

CommandArray &Table() {
    static CommandArray table;
    return table;
}

// The link of an id for the forwarders: no lock, two index operations.
ICommandInterface *LookUp(int32_t index) {
    CommandSlot *slot = Table().Slot(index);
    ICommandInterface *link = slot ? slot->link.load(std::memory_order_acquire) : nullptr;
    if (!link) {
        if (index != -1)
            SDK_ERROR("cmd %x col %d row %d", (unsigned)index, index % COMMAND_ARRAY_COLUMNS,
                      index / COMMAND_ARRAY_COLUMNS);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    }
    return link;
}

SdkErrorCode CurrentError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Stops traffic and delivery of a link; the caller holds its slot lock.
void StopLink(ICommandInterface *link) {
    link->EnableCallBack(0);
    link->DestroySocket();
    link->SetRecvDataCallBack(nullptr, nullptr);
}

// Takes the slot lock of a valid, used id and gives its link, else null (error 17).
ICommandInterface *LockLink(int32_t index, CQprMutex **lockOut) {
    CommandSlot *slot = Table().Slot(index);
    CQprMutex *lock = slot ? slot->lock.load(std::memory_order_acquire) : nullptr;
    if (lock) {
        lock->Lock();
        ICommandInterface *link = slot->link.load(std::memory_order_acquire);
        if (link) {
            *lockOut = lock;
            return link;
        }
        lock->Unlock();
    }
    if (index != -1)
        SDK_ERROR("cmd %x col %d row %d", (unsigned)index, index % COMMAND_ARRAY_COLUMNS,
                  index / COMMAND_ARRAY_COLUMNS);
    SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return nullptr;
}

}  // namespace

int32_t OpenCommandConnection(const COMMAND_LINK_PARAM *pParam, CommandDataCallBack fnCallBack, void *pUser,
                              int32_t *pIndex) {
    if (!pParam || !pIndex) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    ICommandInterface *link = CreateCommandInstance(pParam);
    if (!link) {
        SDK_ERROR("[OpenCommandConnection] CreateCommandInstance failed! cmd=%#x, sys_err=%d", pParam->nCommand,
                  (int)QPR_GetSystemLastError());
        // A kind that is not available keeps its "not supported" code.
        if (CurrentError() != NET_VIG_NOSUPPORT) SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    const bool bySocket = (pParam->nPushFlag & 0xFF) != 0 && pParam->nLinkMode != COMMAND_LINK_UDP;
    int32_t result;
    if (bySocket) {
        result = link->OpenConnectionBySocket(pParam, (QPR_SOCK_T)pParam->nPushSocket, fnCallBack, pUser);
    } else {
        result = link->OpenConnection(pParam);
        if (result == 0) {
            result = link->SetRecvDataCallBack(fnCallBack, pUser);
            if (result != 0) {
                SdkErrorCode cause = CurrentError();
                link->CloseConnection();
                SetSdkLastError(cause);
            }
        }
    }
    if (result != 0) {
        SdkErrorCode cause = CurrentError();
        DestroyCommandInstance(link);
        SetSdkLastError(cause);
        return -1;
    }
    int32_t index = Table().Store(link);
    if (index < 0) {
        SDK_ERROR("over the max command array!");
        StopLink(link);
        link->CloseConnection();
        DestroyCommandInstance(link);
        SetSdkLastError(NET_VIG_MAX_NUM);
        return -1;
    }
    if (!bySocket)
        SDK_INFO("[OpenCommandConnection] OpenConnection OK, this=%#x, cmd_id=%#x", (unsigned)(uintptr_t)link,
                 (unsigned)index);
    *pIndex = index;
    return 0;
}

int32_t CloseCommandConnection(int32_t nIndex) {
    CQprMutex *lock = nullptr;
    ICommandInterface *link = LockLink(nIndex, &lock);
    if (!link) return -1;
    StopLink(link);
    lock->Unlock();
    return 0;
}

int32_t DestroyCommandConnection(int32_t nIndex) {
    CQprMutex *lock = nullptr;
    ICommandInterface *link = LockLink(nIndex, &lock);
    if (!link) return -1;
    // From inside the link's own receive callback the stop below only tells
    // the receive thread to end: the thread is still in the callback and goes
    // on in the link once it returns.
    const bool ownThread = link->OnOwnReceiveThread();
    StopLink(link);
    link->CloseConnection();
    // The slot empties while its lock is still held, so a second destroy of
    // the same id finds it empty instead of releasing the link twice.
    Table().Release(nIndex);
    lock->Unlock();
    if (ownThread) {
        // The release (whose stop joins the receive thread) runs on a thread
        // of its own once the callback has returned. Without such a thread
        // the link is kept: freeing it here would pull it from under the loop.
        RunLater([link] { DestroyCommandInstance(link); });
        return 0;
    }
    return DestroyCommandInstance(link);
}

void DestroyCommandConnectionsLater(int32_t first, int32_t second, std::function<void()> then) {
    RunLater([first, second, then = std::move(then)] {
        if (first >= 0) DestroyCommandConnection(first);
        if (second >= 0) DestroyCommandConnection(second);
        if (then) then();
    });
}

int32_t CommandCallBackContrl(int32_t nIndex, int32_t nFlag) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->CallBackContrl(nFlag) : -1;
}

int32_t CommandSetLinkParam(int32_t nIndex, const COMMAND_LINK_PARAM *pParam) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SetLinkParam(pParam) : -1;
}

int32_t CommandEnableCallBack(int32_t nIndex, int32_t nFlag) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->EnableCallBack(nFlag) : -1;
}

int32_t SendCommandWithRecv(int32_t nIndex, uint32_t dwCommand, const COMMAND_SEND_BUF *pSend,
                            COMMAND_RECV_BUF *pRecv) {
    ICommandInterface *link = LookUp(nIndex);
    if (!link) return -1;
    SDK_INFO("[SendCommandWithRecv] this=%#x, cmd_id=%#x, cmd=%#x", (unsigned)(uintptr_t)link, (unsigned)nIndex,
             dwCommand);
    return link->SendHeaderWithRecv(dwCommand, pSend, pRecv);
}

int32_t SendCommandWithoutRecv(int32_t nIndex, uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SendHeaderWithoutRecv(dwCommand, pSend) : -1;
}

int32_t SendCommandContentWithRecv(int32_t nIndex, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SendContentWithRecv(pSend, pRecv) : -1;
}

int32_t SendCommandContentWithoutRecv(int32_t nIndex, const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SendContentWithoutRecv(pSend, nTimeOutMs) : -1;
}

int32_t SendCommandContentCounted(int32_t nIndex, const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs, uint32_t *pSent) {
    *pSent = 0;
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SendContentCounted(pSend, nTimeOutMs, pSent) : -1;
}

int32_t CommandEnlargeSocketBuffer(int32_t nIndex, uint32_t nSendFactor, uint32_t nRecvFactor) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->EnlargeSocketBuffer(nSendFactor, nRecvFactor) : -1;
}

int32_t CommandReduceSocketBuffer(int32_t nIndex, uint32_t nSendDivisor, uint32_t nRecvDivisor) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->ReduceSocketBuffer(nSendDivisor, nRecvDivisor) : -1;
}

int32_t CommandSetRecvTimeOut(int32_t nIndex, uint32_t nTimeOutMs) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->SetRecvTimeOut(nTimeOutMs) : -1;
}

int32_t CommandAbandonDataInSocketBuffer(int32_t nIndex) {
    ICommandInterface *link = LookUp(nIndex);
    return link ? link->AbandonDataInSocketBuffer() : -1;
}
