/*
 * Starts, tracks and stops listen servers, each tied to a CListenSession whose pointer goes to the
 * protocol layer together with ListenMessCallBack. Start and StartListenLegacy hold m_lock from
 * the address check until the server runs, so two starts cannot claim the same address and port.
 * Stops work the other way round: they detach the session under the lock and wait for the server
 * without it. Init and Fini keep a use count that must be above zero for Start and StopListen; the
 * older listener and StopAll do not look at it.
 */
#include "module/monitor/ListenEngine.h"

#include <string.h>

#include <new>

#include "Brevant.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/MonitorServer.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenSession.h"

namespace {

constexpr SdkErrorCode kErrTooMany = 46;
constexpr SdkErrorCode kErrServerStart = 75;
constexpr size_t kAddressCompareLen = 16;
constexpr const char *kAnyAddress = "0.0.0.0";

const char *OrAny(const char *address) { return address ? address : kAnyAddress; }

void StopAndFree(CListenSession *session) {
    session->StopServer();
    delete session;
}

// Stops a listener that no table holds any more. From inside one of its
// callbacks the calling thread is a worker of the server: the stop, which
// waits for every worker, and the free run later, once this worker is done.
void StopTaken(CListenSession *session) {
    // Set before the server is stopped, so that a datagram walk still running on a worker delivers
    // no further record while the stop waits.
    session->stopping.store(true);
    if (CCallbackScope::StopInside(session)) {
        if (!RunLaterAfterCaller([session] { StopAndFree(session); }))
            SDK_ERROR("listener[%p] left running: no thread to stop it", (void *)session);
        return;
    }
    StopAndFree(session);
}

}  // namespace

// ---- one listen server ---------------------------------------------------------------------

int32_t CListenSession::StartServer() {
    QPR_ADDR_T local{};
    const int32_t family = strchr(address, ':') ? 23 : 2;
    if (QPR_MakeAddrByString(family, address, (uint16_t)port, &local) != 0) {
        SDK_ERROR("Listen ip or port error!");
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    int32_t index = -1;
    if (StartMonitorServer(&local, &ListenMessCallBack, this, transport, &index, lengthBigEndian) != 0) {
        SDK_ERROR("Start Monitor Server failed!");
        SetSdkLastError(kErrServerStart);
        return -1;
    }
    serverIndex = index;
    // Counted only once the server runs; StopServer takes it back after a stop that succeeded, so
    // a failed start or a repeated stop does not shift the count.
    GetUserCtrl()->IncGlobalLinkNum(0);
    return 0;
}

int32_t CListenSession::StopServer() {
    if (serverIndex == -1) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // A failed stop keeps the index and the link count, so the session still counts as running and
    // can be stopped again.
    if (StopMonitorServer(serverIndex) != 0) return -1;
    serverIndex = -1;
    GetUserCtrl()->DecGlobalLinkNum(0);
    return 0;
}

// ---- the engine ------------------------------------------------------------------------------

CListenEngine::CListenEngine() = default;

CListenEngine::~CListenEngine() = default;

int32_t CListenEngine::Init() {
    QPR_AtomicInc(&m_useCount);
    return 0;
}

int32_t CListenEngine::Fini() {
    int32_t count = __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST);
    // The swap returns the value it found, so anything other than count means another thread was
    // faster and the count is read again. With 2 the swap stores 1 and ends the loop; at 0 the
    // loop is not entered.
    while (count > 0 && QPR_AtomicCas(&m_useCount, count - 1, count) != count) {
        count = __atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST);
    }
    return 0;
}

bool CListenEngine::AddressInUse(const char *address, uint16_t port) const {
    auto same = [&](const CListenSession *s) {
        return s && (uint16_t)s->port == port && strncmp(s->address, address, kAddressCompareLen) == 0;
    };
    if (same(m_legacy)) return true;
    for (const CListenSession *s : m_sessions)
        if (same(s)) return true;
    return false;
}

CListenSession *CListenEngine::TakeEntry(int32_t index) {
    CListenSession *session = m_sessions[index];
    if (!session) return nullptr;
    SDK_INFO("BaseEngine[%s / %d / %d / %d]::DestroySessionByIndex[%d] instance[%p]", "CListenEngine", -1,
             kMaxServers, m_count, index, (void *)session);
    m_sessions[index] = nullptr;
    --m_count;
    return session;
}

int32_t CListenEngine::Start(const char *address, uint16_t port, void *callback, void *user, int32_t transport,
                             int32_t startForm, int32_t lengthBigEndian, int32_t *handle) {
    if (!handle) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *handle = -1;
    if (__atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST) == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    address = OrAny(address);
    CQprLockGuard guard(&m_lock);
    if (AddressInUse(address, port)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (m_count >= kMaxServers) {
        SetSdkLastError(kErrTooMany);
        return -1;
    }
    int32_t index = -1;
    for (int32_t i = 0; i < kMaxServers && index < 0; ++i) {
        // The search begins after the last handle given out, so a freed handle is not reused while
        // later slots are free. With m_last 3 and slot 4 taken it picks 5, after 9 it wraps to 0,
        // and the initial -1 gives 0.
        const int32_t candidate = (m_last + 1 + i) % kMaxServers;
        if (!m_sessions[candidate]) index = candidate;
    }
    if (index < 0) {
        SetSdkLastError(kErrTooMany);
        return -1;
    }
    CListenSession *session = new (std::nothrow) CListenSession;
    if (!session) {
        SDK_ERROR("AllocSession alloc _M_KerSession_[%d] failed", index);
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    m_sessions[index] = session;
    m_last = index;
    ++m_count;

    memcpy(session->address, address, strnlen(address, CListenSession::kAddressLen - 1));
    session->port = port;
    session->messageCallback = callback;
    session->user = user;
    session->transport = transport;
    session->startForm = startForm;
    session->lengthBigEndian = lengthBigEndian;
    session->serverIndex = -1;
    if (session->StartServer() != 0) {
        // No server runs after a failed start, so the session is only unlinked and deleted,
        // without StopServer. m_last keeps its new value, so the next start looks first at the
        // following slot.
        delete TakeEntry(index);
        return -1;
    }
    *handle = index;
    return 0;
}

int32_t CListenEngine::StartListen(const char *address, uint16_t port, void *callback, void *user, int32_t *handle,
                                   int32_t transport) {
    return Start(address, port, callback, user, transport, 0, 0, handle);
}

int32_t CListenEngine::StartServer(const char *address, uint16_t port, uint8_t transport, int32_t *handle,
                                   int32_t lengthBigEndian) {
    // With no callback of its own, this form's alarm records reach the library's message callback.
    return Start(address, port, nullptr, nullptr, transport, 1, lengthBigEndian, handle);
}

int32_t CListenEngine::StopListen(int32_t handle) {
    if (__atomic_load_n(&m_useCount, __ATOMIC_SEQ_CST) == 0) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (handle < 0 || handle >= kMaxServers) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CListenSession *session = nullptr;
    {
        // The lock ends with this block: the stop waits for the workers, and a worker whose
        // callback calls the engine would otherwise wait for the lock while the stop waits for it.
        CQprLockGuard guard(&m_lock);
        session = TakeEntry(handle);  // taken: a concurrent stop finds none
    }
    if (!session) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    StopTaken(session);
    return 0;
}

int32_t CListenEngine::StartListenLegacy(const char *address, uint16_t port) {
    address = OrAny(address);
    CQprLockGuard guard(&m_lock);
    if (m_legacy) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    if (AddressInUse(address, port)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CListenSession *session = new (std::nothrow) CListenSession;
    if (!session) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    memcpy(session->address, address, strnlen(address, CListenSession::kAddressLen - 1));
    session->port = port;
    session->transport = 0;
    session->startForm = 1;
    session->lengthBigEndian = 0;
    if (session->StartServer() != 0) {
        delete session;
        return -1;
    }
    // Stored only after the server runs, so a failed start has nothing to undo in the engine.
    m_legacy = session;
    return 0;
}

int32_t CListenEngine::StopListenLegacy() {
    CListenSession *session = nullptr;
    {
        CQprLockGuard guard(&m_lock);
        session = m_legacy;
        m_legacy = nullptr;  // taken: a concurrent stop finds none
    }
    if (!session) {
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // Inside its own callback the stop cannot wait for the workers, so it is deferred and 0 is
    // returned before the server has stopped. Elsewhere the result of the stop is known here, and
    // a failure puts the listener back.
    if (CCallbackScope::Inside(session)) {
        StopTaken(session);
        return 0;
    }
    if (session->StopServer() != 0) {
        CQprLockGuard guard(&m_lock);
        m_legacy = session;  // the listener stays
        return -1;
    }
    delete session;
    return 0;
}

int32_t CListenEngine::StopAll() {
    bool legacy = false;
    {
        CQprLockGuard guard(&m_lock);
        // Looked at first so that StopListenLegacy does not set an order error when no older
        // listener runs.
        legacy = m_legacy != nullptr;
    }
    if (legacy) StopListenLegacy();
    for (int32_t i = 0; i < kMaxServers; ++i) {
        CListenSession *session = nullptr;
        {
            CQprLockGuard guard(&m_lock);
            session = TakeEntry(i);
        }
        if (session) StopTaken(session);
    }
    return 0;
}

int32_t CListenEngine::GetBoundAddress(int32_t handle, QPR_ADDR_T *address) {
    // The lock keeps the session from being taken and freed while its server index is in use.
    CQprLockGuard guard(&m_lock);
    const CListenSession *session = handle == -1 ? m_legacy
                                    : handle >= 0 && handle < kMaxServers ? m_sessions[handle]
                                                                         : nullptr;
    if (!session || session->serverIndex < 0 || !address) return -1;
    return GetMonitorServerAddr(session->serverIndex, address);
}

namespace {

int32_t CloseAllListeners() { return GetListenEngine()->StopAll(); }

}  // namespace

CListenEngine *GetListenEngine() {
    static CListenEngine *engine = [] {
        static CListenEngine instance;
        // The static's initialiser runs once, even when first calls coincide, so the cleanup is
        // registered once.
        RegisterFuncCloseGlobalLink(0, &CloseAllListeners);
        return &instance;
    }();
    return engine;
}

namespace {
// The cleanup of still running listeners is registered when the library loads.
CListenEngine *const g_listenEngineAtLoad = GetListenEngine();
}  // namespace
