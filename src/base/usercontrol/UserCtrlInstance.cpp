// The user table. Allocation, deletion, the login counters and searches run
// under the table lock; the per-login getters and setters take no lock and rely
// on the caller holding the login. Every slot's user lock is created with the
// table and lives as long as it, so a thread that still holds a user id after
// a logout locks a valid mutex and is told (47) that the login is gone.
#include <stddef.h>
#include <string.h>

#include "QprBase.h"
#include "base/common/ModuleRegistry.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

// A slot serves many logins in turn. The record and the link counters are reset when it is filled
// and again when it is freed, while userLock and generation carry on from one login to the next.
struct USER_TABLE_ENTRY {
    volatile int32_t ownIndex;  // the slot's user id while in use, -1 when free
    USER_LOGIN_RECORD record;
    QPR_MUTEX_T userLock;
    // Moves together with moduleLinks, but as a separate atomic step, so a reader can briefly see
    // the total and the per-module counts disagree.
    volatile int32_t totalLinks;
    volatile int32_t moduleLinks[MODULE_ID_COUNT];
    // Goes up by one on filling and by one on freeing: an untouched slot has 0, its first login 1,
    // the freed slot 2, the next login 3.
    volatile uint32_t generation;
};

// Relaxed order keeps a single field from being read half written but orders nothing around it.
// That the rest of the record is visible comes from InUse or from a lock.
template <typename T>
T LoadRelaxed(const volatile T &field) {
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <typename T>
void StoreRelaxed(volatile T &field, T value) {
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

bool InRange(int32_t u) { return u >= 0 && u < USER_TABLE_SIZE; }
bool ValidModule(int32_t moduleId) { return moduleId >= 0 && moduleId < MODULE_ID_COUNT; }

// The keep-alive hooks, registered before any login exists.
UserKeepAliveHooks g_keepAliveHooks;
// A function-local static is built at its first use, so hooks can be registered from another
// source file's static initialisation, whatever order the files are initialised in.
QPR_MUTEX_T *KeepAliveHooksLock() {
    static CQprMutex lock;
    return lock.Get();
}

class UserCtrlInstance final : public UserCtrl {
public:
    UserCtrlInstance();
    ~UserCtrlInstance() override;
    UserCtrlInstance(const UserCtrlInstance &) = delete;
    UserCtrlInstance &operator=(const UserCtrlInstance &) = delete;

    int32_t CheckUserIndex(int32_t u) override;
    int32_t AddUser(const USER_LOGIN_RECORD *record, int32_t *userId) override;
    int32_t DelUser(int32_t u) override;
    int32_t LockUserByIndex(int32_t u) override;
    int32_t TryLockUserByIndex(int32_t u) override;
    int32_t UnlockUserByIndex(int32_t u) override;
    int32_t SetDevUserID(int32_t u, uint32_t id) override;
    int32_t SetDevVersion(int32_t u, uint32_t version) override;
    int32_t SetDevProtocol(int32_t u, uint32_t value) override;
    int32_t SetHeartLinkIndex(int32_t u, int32_t index) override;
    int32_t GetHeartLinkIndex(int32_t u) override;
    int32_t SetDeviceInfo(int32_t u, const USER_DEVICE_SUMMARY *summary) override;
    int32_t FindUserByAddress(const char *text, int32_t *userId) override;
    uint32_t GetDevUserID(int32_t u) override;
    int32_t GetUserAddress(int32_t u, QPR_ADDR_T *address) override;
    int32_t RefreshUserAddress(int32_t u) override;
    const char *GetUserName(int32_t u) override;
    const char *GetPassword(int32_t u) override;
    uint32_t GetDevVersion(int32_t u) override;
    uint32_t GetDevProtocol(int32_t u) override;
    const uint8_t *GetStreamKey(int32_t u) override;
    int32_t SetStreamKey(int32_t u, const uint8_t key[USER_STREAM_KEY_LEN]) override;
    uint8_t GetDevInfoByte55(int32_t u) override;
    uint8_t GetDevInfoByte56(int32_t u) override;
    uint8_t GetDevInfoByte57(int32_t u) override;
    uint8_t GetDevInfoByte58(int32_t u) override;
    int32_t GetLoginRecord(int32_t u, USER_LOGIN_RECORD *record) override;
    USER_DEVICE_SUMMARY *GetDeviceInfo(int32_t u) override;
    int32_t GetUserNum(uint32_t *count) override;
    int32_t IncLinkNum(int32_t moduleId, int32_t u) override;
    int32_t DecLinkNum(int32_t moduleId, int32_t u) override;
    int32_t IncGlobalLinkNum(int32_t index) override;
    int32_t DecGlobalLinkNum(int32_t index) override;
    int32_t GetModuleLinkNum(int32_t moduleId, int32_t *count) override;
    int32_t GetGlobalLinkNum(int32_t index, int32_t *count) override;
    uint32_t GetUserGeneration(int32_t u) override;
    int32_t IsSameLogin(int32_t u, uint32_t generation) override;
    int32_t GetUserLinkNum(int32_t u) override;
    int32_t ForEachUser(bool (*visit)(int32_t u, const USER_LOGIN_RECORD *record, void *context),
                        void *context) override;

    // Library shut-down: closes the links of every login and deletes it.
    int32_t CloseAllLogins();

private:
    // The acquire load pairs with the release store in AddUser: a thread that sees the slot in use
    // also sees the record written before it. The range test comes first because it guards the
    // array index.
    bool InUse(int32_t u) const { return InRange(u) && __atomic_load_n(&m_table[u].ownIndex, __ATOMIC_ACQUIRE) == u; }
    // Counts a new login and starts the keep-alive for the first keep-alive
    // login; under the table lock.
    int32_t IncUserNumWorker(uint8_t pushLogin);
    uint8_t SummaryByte(int32_t u, size_t offset);

    QPR_MUTEX_T m_tableLock;
    // Outside the table lock this equals m_keepAliveLogins plus m_pushLogins. DelUser picks the
    // counter to lower by the stored pushLogin flag, so that flag must keep its value for the
    // whole login.
    uint32_t m_totalLogins = 0;
    int32_t m_keepAliveLogins = 0;
    int32_t m_pushLogins = 0;
    void *m_keepAlive = nullptr;  // what the keep-alive start hook returned
    USER_TABLE_ENTRY m_table[USER_TABLE_SIZE];
    // With -1 the next search starts at slot 0, since (-1 + 1) % 2048 is 0.
    int32_t m_lastId = -1;
    // Guards the device addresses and device summaries against the copies of
    // whole records: a refresh or a relogin rewrites one while others copy it.
    QPR_MUTEX_T m_addressLock;
};

// Plain writes are enough here: the function-local static in Instance() makes other threads wait
// until construction has finished.
UserCtrlInstance::UserCtrlInstance() {
    QPR_MutexCreate(&m_tableLock, -1);
    QPR_MutexCreate(&m_addressLock, -1);
    for (int32_t u = 0; u < USER_TABLE_SIZE; ++u) {
        USER_TABLE_ENTRY &e = m_table[u];
        e.ownIndex = -1;
        memset(&e.record, 0, sizeof(e.record));
        QPR_MutexCreate(&e.userLock, -1);
        e.totalLinks = 0;
        for (volatile int32_t &count : e.moduleLinks) count = 0;
        e.generation = 0;
    }
}

UserCtrlInstance::~UserCtrlInstance() {
    for (USER_TABLE_ENTRY &e : m_table) QPR_MutexDestroy(&e.userLock);
    QPR_MutexDestroy(&m_addressLock);
    QPR_MutexDestroy(&m_tableLock);
}

// Takes no lock itself. A success stays true only while the caller holds the user lock or the
// table lock, because DelUser needs both to free a slot.
int32_t UserCtrlInstance::CheckUserIndex(int32_t u) {
    if (!InRange(u)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (!InUse(u)) {
        SetSdkLastError(NET_VIG_USERNOTEXIST);
        return -1;
    }
    return 0;
}

// The keep-alive is started before anything is counted, so a failed start leaves the counters as
// they were. With no start hook registered the login is still counted, just without a keep-alive.
int32_t UserCtrlInstance::IncUserNumWorker(uint8_t pushLogin) {
    if (m_keepAliveLogins == 0 && pushLogin == 0) {
        void *(*start)() = nullptr;
        {
            // Only the pointer is copied under the hook lock; the hook itself runs after that lock
            // is released, though still under the table lock.
            CQprMutexGuard guard(KeepAliveHooksLock());
            start = g_keepAliveHooks.start;
        }
        if (start) {
            void *keepAlive = start();
            if (!keepAlive) {
                SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
                return -1;
            }
            m_keepAlive = keepAlive;
        }
    }
    ++m_totalLogins;
    return 0;
}

// Works under the table lock throughout: pick a free slot, count the login, write the record, and
// only then publish the slot through ownIndex. A null userId is accepted and simply gets no id.
int32_t UserCtrlInstance::AddUser(const USER_LOGIN_RECORD *record, int32_t *userId) {
    if (!record) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_tableLock);
    if (m_totalLogins >= USER_TABLE_SIZE) {
        SetSdkLastError(NET_VIG_MAX_NUM);
        return -1;
    }
    int32_t id = -1;
    int32_t skipped = 0;
    // Starts just after the last id and wraps: with m_lastId at 2047 the first candidate is 2048 %
    // 2048 = 0, and step 2048 comes back to 2047 itself. Going round delays the reuse of a freed
    // id, so a stale id is less likely to meet a new login soon.
    for (int32_t step = 1; step <= USER_TABLE_SIZE; ++step) {
        int32_t candidate = (m_lastId + step) % USER_TABLE_SIZE;
        if (m_table[candidate].ownIndex == -1) {
            id = candidate;
            break;
        }
        ++skipped;
    }
    if (id < 0) {  // the counters say otherwise; never hand out a used slot
        SetSdkLastError(NET_VIG_MAX_NUM);
        return -1;
    }
    // Moved on before the keep-alive starts, so if that start fails the slot stays free but the
    // next search begins after it.
    m_lastId = id;
    uint8_t pushLogin = record->summary.pushLogin;
    if (IncUserNumWorker(pushLogin) != 0) return -1;

    USER_TABLE_ENTRY &e = m_table[id];
    {
        // GetUserAddress and SetDeviceInfo do not look at ownIndex, so even a slot that is not yet
        // published has to be written under the address lock.
        CQprMutexGuard addressGuard(&m_addressLock);
        e.record = *record;
    }
    // A new login begins with no lost-device report pending, whatever the caller's record
    // contained.
    e.record.summary.exceptionPosted = 0;
    StoreRelaxed(e.totalLinks, 0);
    for (volatile int32_t &count : e.moduleLinks) StoreRelaxed(count, 0);
    // Raised before ownIndex is published: whoever sees the slot in use again also sees the new
    // generation, so IsSameLogin rejects a value kept from the previous login.
    __atomic_add_fetch(&e.generation, 1, __ATOMIC_SEQ_CST);
    __atomic_store_n(&e.ownIndex, id, __ATOMIC_RELEASE);
    // Must be the same test as in DelUser, or the two counters drift and the keep-alive stops too
    // early or not at all.
    if (pushLogin == 1)
        ++m_pushLogins;
    else
        ++m_keepAliveLogins;
    SDK_DEBUG("[UserCtrlInstance::AddUser] m_nCurrentUserIndex=%d, i=%d, m_nTotalUserNum=%d", (int)id, (int)skipped,
              (int)m_totalLogins);
    if (userId) *userId = id;
    return 0;
}

// The lock order is user lock, table lock, address lock. Code that already holds the table lock
// must not wait for a user lock, or it can deadlock with this method.
int32_t UserCtrlInstance::DelUser(int32_t u) {
    if (!InRange(u)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // User lock first: a relogin of this login finishes before the slot is wiped.
    USER_TABLE_ENTRY &e = m_table[u];
    void *stopKeepAlive = nullptr;
    QPR_MutexLock(&e.userLock);
    {
        CQprMutexGuard guard(&m_tableLock);
        // Checked under both locks: when two threads delete the same login, the second one fails
        // here and lowers no counter twice.
        if (CheckUserIndex(u) != 0) {
            QPR_MutexUnlock(&e.userLock);
            return -1;
        }
        --m_totalLogins;
        if (e.record.summary.pushLogin == 1)
            --m_pushLogins;
        else
            --m_keepAliveLogins;
        if (m_keepAliveLogins == 0 && m_keepAlive) {
            // The handle moves to a local while the table lock is held. A login added right after
            // the unlock can then start a new keep-alive in m_keepAlive, and this thread still
            // stops only the old one.
            stopKeepAlive = m_keepAlive;
            m_keepAlive = nullptr;
        }
        if (m_totalLogins == 0) m_lastId = -1;

        // Marked free before the record is cleared, so new lookups are turned away first. The
        // pushLogin flag has to be read above, since the wipe erases it.
        __atomic_store_n(&e.ownIndex, -1, __ATOMIC_RELEASE);
        {
            CQprMutexGuard addressGuard(&m_addressLock);
            // Unlike a plain memset, explicit_bzero is not dropped by the optimiser, so the user
            // name, password and stream key really leave memory.
            explicit_bzero(&e.record, sizeof(e.record));
        }
        StoreRelaxed(e.totalLinks, 0);
        for (volatile int32_t &count : e.moduleLinks) StoreRelaxed(count, 0);
        __atomic_add_fetch(&e.generation, 1, __ATOMIC_SEQ_CST);
        SDK_DEBUG("[%d] DelUser CurrentUserIndex %d total[%d]", (int)u, (int)m_lastId, (int)m_totalLogins);
    }
    QPR_MutexUnlock(&e.userLock);

    // The keep-alive round takes the table lock: stop it only once that is free.
    if (stopKeepAlive) {
        void (*stop)(void *) = nullptr;
        {
            CQprMutexGuard guard(KeepAliveHooksLock());
            stop = g_keepAliveHooks.stop;
        }
        if (stop) stop(stopKeepAlive);
    }
    return 0;
}

// The in-use test comes after the wait, because DelUser may have freed the slot while this thread
// was blocked. Once it succeeds, no other thread can delete the login until the unlock.
int32_t UserCtrlInstance::LockUserByIndex(int32_t u) {
    if (!InRange(u)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    QPR_MutexLock(&m_table[u].userLock);
    if (!InUse(u)) {
        QPR_MutexUnlock(&m_table[u].userLock);
        SetSdkLastError(NET_VIG_USERNOTEXIST);
        return -1;
    }
    return 0;
}

int32_t UserCtrlInstance::TryLockUserByIndex(int32_t u) {
    if (!InRange(u)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // No error code is set here when the lock is held elsewhere. ReLogonDevice tells that case
    // from a deleted login by calling CheckUserIndex afterwards.
    if (QPR_MutexTryLock(&m_table[u].userLock) != 0) return -1;
    if (!InUse(u)) {
        QPR_MutexUnlock(&m_table[u].userLock);
        SetSdkLastError(NET_VIG_USERNOTEXIST);
        return -1;
    }
    return 0;
}

// Does not ask whether the slot is in use: a thread that deletes a login while holding its
// recursive lock must still be able to release that lock.
int32_t UserCtrlInstance::UnlockUserByIndex(int32_t u) {
    if (!InRange(u)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    return QPR_MutexUnlock(&m_table[u].userLock) == 0 ? 0 : -1;
}

// An id outside the table is ignored and still gives 0, as in the three setters that follow, so
// the result does not show whether anything was stored.
int32_t UserCtrlInstance::SetDevUserID(int32_t u, uint32_t id) {
    if (InRange(u)) StoreRelaxed(m_table[u].record.devUserId, id);
    return 0;
}

int32_t UserCtrlInstance::SetDevVersion(int32_t u, uint32_t version) {
    if (InRange(u)) StoreRelaxed(m_table[u].record.devVersion, version);
    return 0;
}

int32_t UserCtrlInstance::SetDevProtocol(int32_t u, uint32_t value) {
    if (InRange(u)) StoreRelaxed(m_table[u].record.devProtocol, value);
    return 0;
}

int32_t UserCtrlInstance::SetHeartLinkIndex(int32_t u, int32_t index) {
    if (InRange(u)) StoreRelaxed(m_table[u].record.summary.heartLinkIndex, index);
    return 0;
}

// An id outside the table gives -1, while a slot just wiped by DelUser reads 0.
int32_t UserCtrlInstance::GetHeartLinkIndex(int32_t u) {
    return InRange(u) ? LoadRelaxed(m_table[u].record.summary.heartLinkIndex) : -1;
}

int32_t UserCtrlInstance::SetDeviceInfo(int32_t u, const USER_DEVICE_SUMMARY *summary) {
    if (!InRange(u) || !summary) return 0;
    // The push and keep-alive fields (push socket to heart-link index) are
    // left alone: the keep-alive round reads the push-login flag under the
    // table lock while a relogin stores the rebuilt summary.
    constexpr size_t kPushFirst = offsetof(USER_DEVICE_SUMMARY, pushSocket);
    constexpr size_t kPushEnd = offsetof(USER_DEVICE_SUMMARY, byte76);
    const uint8_t *from = reinterpret_cast<const uint8_t *>(summary);
    uint8_t *to = reinterpret_cast<uint8_t *>(&m_table[u].record.summary);
    CQprMutexGuard guard(&m_addressLock);
    // The two copies cover bytes 0 to 63 and 76 to 79 of the summary and skip the 12 bytes from 64
    // to 75.
    memcpy(to, from, kPushFirst);
    memcpy(to + kPushEnd, from + kPushEnd, sizeof(USER_DEVICE_SUMMARY) - kPushEnd);
    return 0;
}

// Compares text exactly, so an IPv6 address must be spelled the way QPR_GetAddrStringEx writes it.
// When nothing matches, the result is -1 with *userId at -1, and no error code is set here. If
// slots 3 and 9 share an address, 3 is returned.
int32_t UserCtrlInstance::FindUserByAddress(const char *text, int32_t *userId) {
    if (userId) *userId = -1;
    if (!text) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_tableLock);
    for (int32_t u = 0; u < USER_TABLE_SIZE; ++u) {
        if (!InUse(u)) continue;
        QPR_ADDR_T address;
        // Takes the address lock inside the table lock, the same order as in AddUser and DelUser.
        GetUserAddress(u, &address);
        char addressText[64];
        if (!QPR_GetAddrStringEx(&address, addressText, sizeof(addressText))) continue;
        if (strcmp(addressText, text) == 0) {
            if (userId) *userId = u;
            return 0;
        }
    }
    return -1;
}

uint32_t UserCtrlInstance::GetDevUserID(int32_t u) {
    return InRange(u) ? LoadRelaxed(m_table[u].record.devUserId) : 0;
}

// Checks only the range, so a wiped slot gives an all-zero address with result 0. The lock keeps
// RefreshUserAddress from replacing the address halfway through the copy.
int32_t UserCtrlInstance::GetUserAddress(int32_t u, QPR_ADDR_T *address) {
    if (!InRange(u) || !address) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_addressLock);
    *address = m_table[u].record.devAddress;
    return 0;
}

// The name lookup can block for long, so it runs on a local copy of the host text without the
// address lock, which is taken only for the final swap. On every failure the stored address stays
// as it was.
int32_t UserCtrlInstance::RefreshUserAddress(int32_t u) {
    if (CheckUserIndex(u) != 0) return -1;
    char host[USER_HOST_TEXT_LEN];
    memcpy(host, m_table[u].record.hostText, sizeof(host));
    // Forces an end on the copy: a host text that fills all 128 bytes is cut to 127 characters.
    host[sizeof(host) - 1] = '\0';

    QPR_ADDRINFO_T hints{};
    hints.sockType = QPR_SOCK_STREAM;
    QPR_ADDRINFO_T *list = nullptr;
    if (QPR_GetAddrInfo(host, nullptr, &hints, &list) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    char text[64] = {0};
    // Needed besides text, because text keeps the last candidate even when that one was skipped,
    // such as "::1".
    bool found = false;
    for (QPR_ADDRINFO_T *node = list; node; node = node->next) {
        if (node->family != QPR_AF_INET && node->family != QPR_AF_INET6) continue;
        if (!QPR_GetAddrStringEx(&node->addr, text, sizeof(text))) continue;
        if (strcmp(text, "::1") == 0) continue;
        found = true;
        break;
    }
    if (QPR_FreeAddrInfo(list) != 0) SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
    if (!found || text[0] == '0') {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }

    CQprMutexGuard guard(&m_addressLock);
    QPR_ADDR_T &current = m_table[u].record.devAddress;
    // The lookup is given no service name, so the port has to come from the stored address, read
    // before that is overwritten.
    uint16_t port = QPR_GetAddrPort(&current);
    QPR_ADDR_T fresh{};
    int32_t rc = -1;
    // Dotted IPv4 text has no colon, so a colon means IPv6. A text without a colon and longer than
    // 16 characters leaves rc at -1 and fails below.
    if (strchr(text, ':'))
        rc = QPR_MakeAddrByString(QPR_AF_INET6, text, port, &fresh);
    else if (strlen(text) <= 16)
        rc = QPR_MakeAddrByString(QPR_AF_INET, text, port, &fresh);
    if (rc != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    current = fresh;
    return 0;
}

// Points into the slot itself, and DelUser wipes it in place, so use or copy it while holding the
// login. An id outside the table gives an empty string, not null.
const char *UserCtrlInstance::GetUserName(int32_t u) { return InRange(u) ? m_table[u].record.userName : ""; }

const char *UserCtrlInstance::GetPassword(int32_t u) { return InRange(u) ? m_table[u].record.password : ""; }

uint32_t UserCtrlInstance::GetDevVersion(int32_t u) {
    return InRange(u) ? LoadRelaxed(m_table[u].record.devVersion) : 0;
}

uint32_t UserCtrlInstance::GetDevProtocol(int32_t u) {
    return InRange(u) ? LoadRelaxed(m_table[u].record.devProtocol) : 0;
}

// Gives 16 raw bytes inside the slot, with no terminator. Unlike the name and password getters, it
// returns null for an id outside the table.
const uint8_t *UserCtrlInstance::GetStreamKey(int32_t u) {
    return InRange(u) ? m_table[u].record.streamKey : nullptr;
}

int32_t UserCtrlInstance::SetStreamKey(int32_t u, const uint8_t key[USER_STREAM_KEY_LEN]) {
    if (!InRange(u) || !key) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    memcpy(m_table[u].record.streamKey, key, USER_STREAM_KEY_LEN);
    return 0;
}

// The offset counts within the summary, not within NET_VIG_DEVICE_INFO: offset 55 reads byte55,
// which holds D[59]. It is not checked, so it must stay below 80.
uint8_t UserCtrlInstance::SummaryByte(int32_t u, size_t offset) {
    if (!InRange(u)) return 0;
    return reinterpret_cast<const uint8_t *>(&m_table[u].record.summary)[offset];
}

uint8_t UserCtrlInstance::GetDevInfoByte55(int32_t u) { return SummaryByte(u, 55); }
uint8_t UserCtrlInstance::GetDevInfoByte56(int32_t u) { return SummaryByte(u, 56); }
uint8_t UserCtrlInstance::GetDevInfoByte57(int32_t u) { return SummaryByte(u, 57); }
uint8_t UserCtrlInstance::GetDevInfoByte58(int32_t u) { return SummaryByte(u, 58); }

// The caller should hold the login, since a deletion between the check and the copy would hand
// back a zeroed record. The copy includes the password, so wipe it after use as ReLogonDevice
// does.
int32_t UserCtrlInstance::GetLoginRecord(int32_t u, USER_LOGIN_RECORD *record) {
    if (CheckUserIndex(u) != 0) return -1;
    if (!record) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_addressLock);
    *record = m_table[u].record;
    return 0;
}

// Returns the live summary, so what is written through the pointer changes the login and bypasses
// the address lock.
USER_DEVICE_SUMMARY *UserCtrlInstance::GetDeviceInfo(int32_t u) {
    return InRange(u) ? &m_table[u].record.summary : nullptr;
}

int32_t UserCtrlInstance::GetUserNum(uint32_t *count) {
    CQprMutexGuard guard(&m_tableLock);
    if (count) *count = m_totalLogins;
    return 0;
}

int32_t UserCtrlInstance::IncLinkNum(int32_t moduleId, int32_t u) {
    if (!ValidModule(moduleId)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Both arguments are checked before any counter moves, so a failed call leaves nothing to
    // undo.
    if (CheckUserIndex(u) != 0) return -1;
    IncModuleLinkCount(moduleId);
    QPR_AtomicInc(&m_table[u].moduleLinks[moduleId]);
    QPR_AtomicInc(&m_table[u].totalLinks);
    return 0;
}

int32_t UserCtrlInstance::DecLinkNum(int32_t moduleId, int32_t u) {
    if (!ValidModule(moduleId)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Lowered even when the login is gone: DelUser zeroes only the slot's own counters, so
    // skipping this would leave the module's count too high for good.
    DecModuleLinkCount(moduleId);
    // A login deleted meanwhile has no counters left to lower.
    if (InUse(u)) {
        QPR_AtomicDec(&m_table[u].moduleLinks[moduleId]);
        QPR_AtomicDec(&m_table[u].totalLinks);
    }
    return 0;
}

int32_t UserCtrlInstance::IncGlobalLinkNum(int32_t index) {
    if (index != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    IncGlobalLinkCount(index);
    return 0;
}

int32_t UserCtrlInstance::DecGlobalLinkNum(int32_t index) {
    if (index != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    DecGlobalLinkCount(index);
    return 0;
}

int32_t UserCtrlInstance::GetModuleLinkNum(int32_t moduleId, int32_t *count) {
    if (!ValidModule(moduleId) || !count) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *count = GetModuleLinkCount(moduleId);
    return 0;
}

int32_t UserCtrlInstance::GetGlobalLinkNum(int32_t index, int32_t *count) {
    if (index != 0 || !count) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    *count = GetGlobalLinkCount(index);
    return 0;
}

// An id outside the table gives 0, which is also the value of a slot never used.
uint32_t UserCtrlInstance::GetUserGeneration(int32_t u) {
    return InRange(u) ? __atomic_load_n(&m_table[u].generation, __ATOMIC_SEQ_CST) : 0;
}

// For example, a holder read 5; the logout makes it 6 and the next login 7, so the answer is -1
// although the slot is in use.
int32_t UserCtrlInstance::IsSameLogin(int32_t u, uint32_t generation) {
    return InUse(u) && __atomic_load_n(&m_table[u].generation, __ATOMIC_SEQ_CST) == generation ? 0 : -1;
}

int32_t UserCtrlInstance::GetUserLinkNum(int32_t u) {
    // Adding 0 is an atomic read of the counter.
    return InRange(u) ? QPR_AtomicAdd(&m_table[u].totalLinks, 0) : 0;
}

// The record pointer is meant for use during the visit only. A visitor that blocks on a user lock
// can deadlock with DelUser, which takes the user lock first and then wants the table lock held
// here.
int32_t UserCtrlInstance::ForEachUser(bool (*visit)(int32_t u, const USER_LOGIN_RECORD *record, void *context),
                                      void *context) {
    if (!visit) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_tableLock);
    uint32_t seen = 0;
    // Stops once every login has been seen: with three logins in slots 0, 1 and 7 the scan ends
    // after slot 7 instead of running to 2047.
    for (int32_t u = 0; u < USER_TABLE_SIZE && seen < m_totalLogins; ++u) {
        if (!InUse(u)) continue;
        ++seen;
        if (!visit(u, &m_table[u].record, context)) break;
    }
    return 0;
}

int32_t UserCtrlInstance::CloseAllLogins() {
    // Module close functions may wait for threads that use the table: no lock
    // is held while they run.
    for (int32_t u = 0; u < USER_TABLE_SIZE; ++u) {
        if (!InUse(u)) continue;
        int32_t links = GetUserLinkNum(u);
        if (links != 0) {
            SDK_DEBUG("force close all links of user[%d][link number: %d]", (int)u, (int)links);
            CallRigisteredFuncCloseUIDLink(u);
        }
        // Comes after the links are closed, as DelUser requires of its callers. The result is
        // ignored because another thread may have deleted the login meanwhile; removing the last
        // keep-alive login also stops the keep-alive.
        DelUser(u);
    }
    return 0;
}

// Built at the first call, and thread-safe under the C++ rules for local statics, so static
// initialisers elsewhere may already use the table.
UserCtrlInstance &Instance() {
    static UserCtrlInstance instance;
    return instance;
}

int32_t CloseAllUsers() { return Instance().CloseAllLogins(); }

// The comma expression makes the registration run during static initialisation; the bool exists
// only to carry it. Registering does not build the table yet.
[[maybe_unused]] const bool g_closeAllRegistered = (RegisterFuncCloseAllUser(CloseAllUsers), true);

}  // namespace

UserCtrl *GetUserCtrl() { return &Instance(); }

// The pair is taken whole or not at all: with only start or only stop given, both are cleared, so
// nothing is started that could not be stopped. DelUser reads stop afresh, so changing the hooks
// while a keep-alive runs would pass its handle to a different stop.
void SetUserKeepAliveHooks(const UserKeepAliveHooks *hooks) {
    CQprMutexGuard guard(KeepAliveHooksLock());
    if (hooks && hooks->start && hooks->stop)
        g_keepAliveHooks = *hooks;
    else
        g_keepAliveHooks = UserKeepAliveHooks{};
}
