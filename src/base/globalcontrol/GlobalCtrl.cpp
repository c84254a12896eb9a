/*
 * Holds the library's process-wide settings in one static object, counts its initialisations,
 * keeps a last error per thread, lists the local addresses, loads the outside libraries and looks
 * up error and device texts. The first Init builds the shared components under the init lock and
 * later ones add to the count; the Fini that brings the count to 0 waits for deferred work, takes
 * the components down and restores defaults. GetLocalIP fills the two address tables under the
 * address lock, and SelectEntry picks a row from them and passes its address on to the stream
 * transport.
 */
#include "base/globalcontrol/GlobalCtrl.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>

#include "QprSocket.h"
#include "QprUtil.h"
#include "ability/AbilityAnalyze.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/DeviceTypeNames.h"
#include "base/globalcontrol/SdkErrorText.h"
#include "base/protocol/AsyncIOQueue.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/rtsp/TransUnitMgr.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

// Default file names of the outside libraries, in OutsideLibIndex order.
const char *const kOutsideLibDefaults[OUTSIDE_LIB_COUNT] = {
    "libvidmoctl.so", "libdecaro.so", "libconvexo.so", "libferrocast.so", "libqualtide.so",
};

// GetLocalIP does not scan the adapters again within this time of the last scan.
constexpr int64_t kAddressRefreshMicros = 4000000;

// Defaults restored by ResetDefaults.
constexpr int32_t kDefaultReconnectEnable = 1;
constexpr int32_t kDefaultReconnectInterval = 5000;
constexpr uint32_t kDefaultConnectWait = 3000;
// Longest wait of the clean-up for links being destroyed on threads of their own.
constexpr uint32_t kLaterDestroysGuardMs = 30000;
constexpr int32_t kDefaultConnectTries = 3;
constexpr uint32_t kDefaultRecvTimeOut = 5000;
constexpr uint32_t kMinConnectWait = 300;
constexpr uint32_t kMaxConnectWait = 75000;
constexpr uint32_t kMinRecvTimeOut = 1000;

std::atomic<int64_t> g_lastAddressRefresh{0};
std::atomic<int64_t (*)()> g_testClock{nullptr};
std::atomic<bool> g_versionLogged{false};
std::atomic<int32_t (*)(QPR_ADAPTER_INFO_T **)> g_testGetAdapters{nullptr};
std::atomic<int32_t (*)(QPR_ADAPTER_INFO_T *)> g_testFreeAdapters{nullptr};

int32_t GetAdapters(QPR_ADAPTER_INFO_T **list) {
    // Loaded once into a local, so the pointer that is tested is the pointer that is called even
    // if a test swaps it meanwhile.
    auto get = g_testGetAdapters.load();
    return get ? get(list) : QPR_GetAdapterList(list);
}

void FreeAdapters(QPR_ADAPTER_INFO_T *list) {
    // The release must match the source of the list, so a test that replaces one of the two
    // functions replaces both.
    auto release = g_testFreeAdapters.load();
    if (release)
        release(list);
    else
        QPR_FreeAdapterList(list);
}

int64_t RefreshClock() {
    int64_t (*clock)() = g_testClock.load();
    return clock ? clock() : QPR_TimeNow();
}

// The ability component's lines go into our log as plain text.
void AbilityLogOutput(int32_t level, const char *text) {
    // The text goes in as an argument, not as the format, so percent signs in it are printed as
    // they are.
    if (text) WriteSdkLog(level, "ability/AbilityAnalyze", 0, "%s", text);
}

// Getters that fill output pointers skip a null one and still return 0, so a caller may ask for
// just the values it wants.
class GlobalCtrlInstance final : public GlobalCtrl {
public:
    GlobalCtrlInstance();
    ~GlobalCtrlInstance() override;

    int32_t Init() override;
    int32_t Fini() override;
    int32_t SetLastError(SdkErrorCode code) override;
    int32_t GetLastError(SdkErrorCode *code) override;
    const char *GetErrorMsg(SdkErrorCode *code) override;
    int32_t GetLocalIP() override;
    int32_t RefreshLocalIPv6() override { return 0; }
    int32_t GetValidIPv4(uint32_t *address) override;
    int32_t GetValidIPv4Text(char text[16]) override;
    int32_t GetValidMac(uint8_t mac[6]) override;
    int32_t GetValidIPv6(uint8_t address[16]) override;
    // The yes/no queries answer 0 for yes and -1 for no, so their result must not be used as a
    // truth value.
    int32_t IsBindEnabled() override { return m_bind ? 0 : -1; }
    int32_t GetLocalIPList(char list[16][16], uint32_t *count, int32_t *bind) override;
    int32_t SetValidIP(uint32_t index, int32_t bind) override;
    int32_t GetLocalIPv6List(uint8_t list[16][16], uint32_t *count, int32_t *bind) override;
    int32_t SetValidIPv6(uint32_t index, int32_t bind) override;
    int32_t SetReconnect(int32_t enable, int32_t interval) override {
        m_reconnectEnable = enable;
        m_reconnectInterval = interval;
        return 0;
    }
    int32_t GetReconnect(int32_t *enable, int32_t *interval) override {
        if (enable) *enable = m_reconnectEnable;
        if (interval) *interval = m_reconnectInterval;
        return 0;
    }
    int32_t SetSDKLocalConfig(const void *record) override {
        // Copies the full size of m_localConfig, so the caller's record must be at least
        // GLOBAL_LOCAL_CONFIG_LEN bytes long. A null record changes nothing and still gives 0.
        if (record) memcpy(m_localConfig, record, sizeof(m_localConfig));
        return 0;
    }
    int32_t GetSDKLocalConfig(void *record) override {
        if (record) memcpy(record, m_localConfig, sizeof(m_localConfig));
        return 0;
    }
    int32_t SetConnectTime(uint32_t waitMs, int32_t tries) override {
        // The wait is pulled into its range rather than refused: 100 is stored as 300 and 100000
        // as 75000. The number of tries is stored as given.
        m_connectWait = std::clamp(waitMs, kMinConnectWait, kMaxConnectWait);
        m_connectTries = tries;
        return 0;
    }
    int32_t GetConnectTime(uint32_t *waitMs, int32_t *tries) override {
        if (waitMs) *waitMs = m_connectWait;
        if (tries) *tries = m_connectTries;
        return 0;
    }
    int32_t SetPushModeParam(const uint8_t record[GLOBAL_PUSH_PARAM_LEN]) override {
        // Takes over the first two bytes and ignores the rest of the record, while
        // GetPushModeParam copies out all GLOBAL_PUSH_PARAM_LEN bytes.
        if (record) {
            m_pushParam[0] = record[0];
            m_pushParam[1] = record[1];
        }
        return 0;
    }
    int32_t GetPushModeParam(uint8_t record[GLOBAL_PUSH_PARAM_LEN]) override {
        if (record) memcpy(record, m_pushParam, sizeof(m_pushParam));
        return 0;
    }
    uint32_t GetCurrentTick() override { return QPR_GetTimeTick(); }
    int32_t SetRecvTimeOut(uint32_t ms) override {
        // A shorter time is raised, not refused: 200 is stored as 1000.
        m_recvTimeOut = std::max(ms, kMinRecvTimeOut);
        return 0;
    }
    uint32_t GetRecvTimeOut() override { return m_recvTimeOut; }
    int32_t SetCapturePictureMode(int32_t mode) override {
        m_captureMode = mode;
        return 0;
    }
    int32_t GetCapturePictureMode(int32_t *mode) override {
        if (mode) *mode = m_captureMode;
        return 0;
    }
    int32_t SetNetworkEnvironment(int32_t value) override {
        m_networkEnvironment = value;
        return 0;
    }
    int32_t GetNetworkEnvironment(int32_t *value) override {
        if (value) *value = m_networkEnvironment;
        return 0;
    }
    // The default of 5000 becomes 30000 in environment 0 and 90000 in every other one.
    uint32_t GetScaledRecvTimeOut() override { return m_recvTimeOut * (m_networkEnvironment == 0 ? 6u : 18u); }
    int32_t EnableRelogon(int32_t flag) override {
        m_relogin = flag;
        return 0;
    }
    int32_t IsRelogonEnabled() override { return m_relogin ? 0 : -1; }
    int32_t SetShowMode(int32_t mode, uint32_t colourKey) override {
        m_showMode = mode;
        m_colourKey = colourKey;
        return 0;
    }
    int32_t GetShowMode(int32_t *mode, uint32_t *colourKey) override {
        if (mode) *mode = m_showMode;
        if (colourKey) *colourKey = m_colourKey;
        return 0;
    }
    int32_t SetAudioMode(int32_t flag) override {
        m_soundMode = flag;
        return 0;
    }
    int32_t IsAudioShared() override { return m_soundMode ? 0 : -1; }
    int32_t SetVidmoctlPath(const char *path) override { return SetPath(OUTSIDE_LIB_VIDMOCTL, path); }
    const char *GetVidmoctlPath() override { return m_paths[OUTSIDE_LIB_VIDMOCTL]; }
    int32_t SetDecaroPath(const char *path) override { return SetPath(OUTSIDE_LIB_DECARO, path); }
    const char *GetDecaroPath() override { return m_paths[OUTSIDE_LIB_DECARO]; }
    int32_t SetConvexoPath(const char *path) override { return SetPath(OUTSIDE_LIB_CONVEXO, path); }
    const char *GetConvexoPath() override { return m_paths[OUTSIDE_LIB_CONVEXO]; }
    int32_t SetFerrocastPath(const char *path) override { return SetPath(OUTSIDE_LIB_FERROCAST, path); }
    const char *GetFerrocastPath() override { return m_paths[OUTSIDE_LIB_FERROCAST]; }
    int32_t SetQualtidePath(const char *path) override { return SetPath(OUTSIDE_LIB_QUALTIDE, path); }
    const char *GetQualtidePath() override { return m_paths[OUTSIDE_LIB_QUALTIDE]; }
    QPR_HANDLE LoadOutsideLib(int32_t index) override;
    uint32_t GetSDKVersion() override;
    int32_t CheckInit() override {
        // Callers do not hold the init lock, so the count is read with an atomic load.
        if (__atomic_load_n(&m_initCount, __ATOMIC_SEQ_CST) == 0) {
            SetLastError(NET_VIG_NOINIT);
            return -1;
        }
        return 0;
    }
    const char *GetDeviceTypeName(uint32_t deviceType) override { return LookupDeviceTypeName(deviceType); }
    uint32_t GetInitCount() override { return __atomic_load_n(&m_initCount, __ATOMIC_SEQ_CST); }
    int32_t SetUpgradeType(uint8_t type) override {
        // Accepts 0 and 1. Any other value leaves the stored type and the last error as they were.
        if (type > 1) return -1;
        m_upgradeType = type;
        return 0;
    }
    uint8_t GetUpgradeType() override { return m_upgradeType; }
    int32_t ResetDefaults() override;

private:
    int32_t SetPath(int32_t index, const char *path);
    template <typename Entry, typename Payload>
    int32_t SelectEntry(const Entry (&table)[GLOBAL_LOCAL_ADDR_COUNT], uint32_t index, int32_t bind, int32_t ipv6,
                        int32_t *selected, int32_t family, Payload payload);

    // Changed under m_initLock but read without it, which is why each access goes through the
    // atomic built-ins.
    volatile uint32_t m_initCount = 0;
    // One field for the whole process while no slot is held: any thread may
    // set it and read it at once.
    std::atomic<SdkErrorCode> m_fallbackError{0};
    // Row numbers into the two tables below. They are written after SelectEntry's range check or
    // reset to 0, so the getters index with them unchecked. They name a position, not an address:
    // after a rescan they stand for whatever the row then holds.
    int32_t m_selectedIPv4 = 0;
    int32_t m_selectedIPv6 = 0;
    int32_t m_bind = 0;
    // Set by the latest selection; GetValidMac uses it to decide which table the hardware address
    // comes from.
    int32_t m_ipv6Selected = 0;
    // Filled rows come first in both tables, and the first row that is not valid ends the list.
    LocalIPv4Entry m_ipv4[GLOBAL_LOCAL_ADDR_COUNT];
    LocalIPv6Entry m_ipv6[GLOBAL_LOCAL_ADDR_COUNT];
    int32_t m_reconnectEnable = kDefaultReconnectEnable;
    int32_t m_reconnectInterval = kDefaultReconnectInterval;
    uint32_t m_connectWait = kDefaultConnectWait;
    int32_t m_connectTries = kDefaultConnectTries;
    uint32_t m_recvTimeOut = kDefaultRecvTimeOut;
    int32_t m_captureMode = 0;
    int32_t m_networkEnvironment = 0;
    int32_t m_relogin = 1;
    int32_t m_showMode = 0;
    uint32_t m_colourKey = 0;
    int32_t m_soundMode = 0;
    char m_paths[OUTSIDE_LIB_COUNT][GLOBAL_PATH_LEN];
    QPR_MUTEX_T m_initLock;
    // Guards the address tables, the selected rows and m_bind. Init and Fini take it while they
    // hold m_initLock, so code holding this lock must not go on to take the init lock.
    QPR_MUTEX_T m_addressLock;
    uint8_t m_pushParam[GLOBAL_PUSH_PARAM_LEN];
    uint8_t m_upgradeType = 0;
    // Written under the init lock, read by every thread that sets or reads its last error.
    std::atomic<int32_t> m_tlsSlot{-1};
    uint8_t m_localConfig[GLOBAL_LOCAL_CONFIG_LEN];
};

GlobalCtrlInstance::GlobalCtrlInstance() {
    memset(m_ipv4, 0, sizeof(m_ipv4));
    memset(m_ipv6, 0, sizeof(m_ipv6));
    memset(m_paths, 0, sizeof(m_paths));
    memset(m_pushParam, 0, sizeof(m_pushParam));
    // The first byte of the push record starts as 2 and the others as 0 until SetPushModeParam is
    // called.
    m_pushParam[0] = 2;
    memset(m_localConfig, 0, sizeof(m_localConfig));
    // Both locks are made with the static object, before any Init, because Init itself needs
    // m_initLock to decide whether it is the first.
    QPR_MutexCreate(&m_initLock, -1);
    QPR_MutexCreate(&m_addressLock, -1);
}

GlobalCtrlInstance::~GlobalCtrlInstance() {
    // The last Fini has already set the slot to -1; this releases it when the process ends without
    // that Fini.
    if (m_tlsSlot != -1) {
        QPR_ThreadTls_Destroy(m_tlsSlot);
        m_tlsSlot = -1;
    }
    QPR_MutexDestroy(&m_addressLock);
    QPR_MutexDestroy(&m_initLock);
}

int32_t GlobalCtrlInstance::Init() {
    // The runtime switches the log outputs off when it shuts down.
    RegisterSdkLogOutputSwitch();
    // Runs on every Init, not just the first, and is paired with the QPR_Fini in each successful
    // Fini. The failure paths below that have passed this call therefore undo it too.
    if (QPR_Init() != 0) {
        SetLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    CQprMutexGuard guard(&m_initLock);
    // A repeated Init adds to the count and leaves settings and components alone; it needs a Fini
    // of its own.
    if (GetInitCount() != 0) {
        __atomic_add_fetch(&m_initCount, 1, __ATOMIC_SEQ_CST);
        return 0;
    }
    // The first Init writes the default names over whatever the path fields hold, so paths have to
    // be set after it, and again after a complete clean-up.
    for (int32_t i = 0; i < OUTSIDE_LIB_COUNT; ++i) snprintf(m_paths[i], GLOBAL_PATH_LEN, "%s", kOutsideLibDefaults[i]);

    if (CreateMsgCallBackInstance() != 0) {
        QPR_Fini();
        SetLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    // The result is not checked: a machine without a usable address still initialises, and its
    // tables stay empty.
    GetLocalIP();
    CreateSdkAsyncIOQueue();
    AbilityAnalyze_SetLogCallBack(AbilityLogOutput);
    AbilityAnalyze_Init();
    if (m_tlsSlot == -1) m_tlsSlot = QPR_ThreadTls_Create();
    // Without a slot everything built so far is taken down again and the count stays 0, so the
    // next Init starts from the beginning. The error code then goes to m_fallbackError, because
    // m_tlsSlot is -1.
    if (m_tlsSlot == -1) {
        DestroySdkAsyncIOQueue();
        AbilityAnalyze_Fini();
        DestroyMsgCallBackInstance();
        QPR_Fini();
        SetLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    InitSdkLog();
    // Raised last, so CheckInit keeps failing until every component is in place.
    __atomic_add_fetch(&m_initCount, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int32_t GlobalCtrlInstance::Fini() {
    CQprMutexGuard guard(&m_initLock);
    if (GetInitCount() == 0) {
        SetLastError(NET_VIG_NOINIT);
        return -1;
    }
    // Lowered before the clean-up starts, so CheckInit already turns calls away while the links
    // are being closed.
    uint32_t count = __atomic_sub_fetch(&m_initCount, 1, __ATOMIC_SEQ_CST);
    if (count == 0) {
        // The order matters: links are closed first, then the wait covers the work their stops
        // deferred, and only then do the log, the transport library, the message callbacks and the
        // queue go, which that work may find still in place.
        CloseAllRegisteredLinks();
        // Joins and frees of sessions stopped from inside their own callbacks
        // run on threads of their own: none may outlive the clean-up.
        WaitForLaterWork(kLaterDestroysGuardMs);
        FiniSdkLog(true);
        GetTransUnitMgr()->UnloadTransUnitLib();
        DestroyMsgCallBackInstance();
        DestroySdkAsyncIOQueue();
        AbilityAnalyze_Fini();
        int32_t slotIndex = m_tlsSlot;
        // The field is emptied before the slot is destroyed, so a thread that loads it from here
        // on uses the fallback field instead of a slot that is gone.
        m_tlsSlot = -1;
        QPR_ThreadTls_Destroy(slotIndex);
        ResetDefaults();
    }
    // Runs for every counted Fini, as the counterpart of the QPR_Init that each Init made.
    QPR_Fini();
    SDK_DEBUG("SDK fini[%d]", (int)count);
    return 0;
}

}  // namespace

namespace {

// The slot holds the calling thread's code itself as its pointer-sized value,
// so a thread that never set one reads 0 and nothing is allocated per thread.
int32_t GlobalCtrlInstance::SetLastError(SdkErrorCode code) {
    // Read once, so that the test and the call below see the same slot even while Fini clears the
    // field.
    int32_t slot = m_tlsSlot;
    if (slot == -1) {
        m_fallbackError.store(code, std::memory_order_relaxed);
        return 0;
    }
    // Widening through intptr_t keeps the sign of the code, and the cast back in GetLastError
    // restores the same value.
    QPR_ThreadTls_SetValue(slot, reinterpret_cast<void *>(static_cast<intptr_t>(code)));
    return 0;
}

int32_t GlobalCtrlInstance::GetLastError(SdkErrorCode *code) {
    if (!code) return 0;
    int32_t slot = m_tlsSlot;
    if (slot == -1) {
        *code = m_fallbackError.load(std::memory_order_relaxed);
        return 0;
    }
    *code = static_cast<SdkErrorCode>(reinterpret_cast<intptr_t>(QPR_ThreadTls_GetValue(slot)));
    return 0;
}

// `code` is output only: the text belongs to the calling thread's last error, whatever value the
// caller had stored there.
const char *GlobalCtrlInstance::GetErrorMsg(SdkErrorCode *code) {
    SdkErrorCode value = 0;
    GetLastError(&value);
    if (code) *code = value;
    return GetErrorMsgByCode(value);
}

int32_t GlobalCtrlInstance::GetValidIPv4(uint32_t *address) {
    CQprMutexGuard guard(&m_addressLock);
    if (address) *address = m_ipv4[m_selectedIPv4].address;
    return 0;
}

int32_t GlobalCtrlInstance::GetValidIPv4Text(char text[16]) {
    CQprMutexGuard guard(&m_addressLock);
    // All 16 bytes are copied, and that includes the terminator, since GetLocalIP always sets the
    // last byte of a stored text to zero.
    if (text) memcpy(text, m_ipv4[m_selectedIPv4].text, 16);
    return 0;
}

int32_t GlobalCtrlInstance::GetValidMac(uint8_t mac[6]) {
    CQprMutexGuard guard(&m_addressLock);
    // Follows the latest selection: after SetValidIPv6 the hardware address is that of the IPv6
    // row, after SetValidIP that of the IPv4 row.
    if (mac) memcpy(mac, m_ipv6Selected ? m_ipv6[m_selectedIPv6].mac : m_ipv4[m_selectedIPv4].mac, 6);
    return 0;
}

int32_t GlobalCtrlInstance::GetValidIPv6(uint8_t address[16]) {
    CQprMutexGuard guard(&m_addressLock);
    if (address) memcpy(address, m_ipv6[m_selectedIPv6].address, 16);
    return 0;
}

// Copies the 16-byte payloads of the leading valid entries of an address
// table into a zeroed 16 x 16 output; gives their count.
template <typename Entry, typename Payload>
uint32_t CopyLeadingEntries(const Entry (&table)[GLOBAL_LOCAL_ADDR_COUNT], void *out, Payload payload) {
    uint32_t n = 0;
    // With no output buffer the rows are not looked at, so the count given back is 0 as well.
    if (out) {
        auto *rows = static_cast<uint8_t(*)[16]>(out);
        memset(rows, 0, 16 * 16);
        for (; n < GLOBAL_LOCAL_ADDR_COUNT && table[n].valid; ++n) memcpy(rows[n], payload(table[n]), 16);
    }
    return n;
}

// These two let the table templates serve both families: an IPv4 row hands out its 16-byte text,
// an IPv6 row its 16 raw address bytes.
const void *TextOf(const LocalIPv4Entry &e) { return e.text; }
const void *AddressOf(const LocalIPv6Entry &e) { return e.address; }

int32_t GlobalCtrlInstance::GetLocalIPList(char list[16][16], uint32_t *count, int32_t *bind) {
    CQprMutexGuard guard(&m_addressLock);
    uint32_t n = CopyLeadingEntries(m_ipv4, list, TextOf);
    if (count) *count = n;
    if (bind) *bind = m_bind;
    return 0;
}

int32_t GlobalCtrlInstance::GetLocalIPv6List(uint8_t list[16][16], uint32_t *count, int32_t *bind) {
    CQprMutexGuard guard(&m_addressLock);
    uint32_t n = CopyLeadingEntries(m_ipv6, list, AddressOf);
    if (count) *count = n;
    if (bind) *bind = m_bind;
    return 0;
}

// Selects entry `index` of an address table under the address lock and hands
// its 16-byte payload to the stream-transport library with the family.
template <typename Entry, typename Payload>
int32_t GlobalCtrlInstance::SelectEntry(const Entry (&table)[GLOBAL_LOCAL_ADDR_COUNT], uint32_t index, int32_t bind,
                                        int32_t ipv6, int32_t *selected, int32_t family, Payload payload) {
    // A copy taken under the lock, so that the transport library is called after the lock is given
    // back and a rescan cannot change the bytes meanwhile.
    uint8_t chosen[16];
    {
        CQprMutexGuard guard(&m_addressLock);
        // Refuses an index past the table or a row not marked valid before anything is changed, so
        // a failed call keeps the earlier selection and binding.
        if (index >= GLOBAL_LOCAL_ADDR_COUNT || !table[index].valid) {
            SetLastError(NET_VIG_PARAMETER_ERROR);
            return -1;
        }
        m_ipv6Selected = ipv6;
        *selected = (int32_t)index;
        m_bind = bind;
        memcpy(chosen, payload(table[index]), 16);
    }
    GetTransUnitMgr()->SetLocalIP(chosen, family);
    return 0;
}

int32_t GlobalCtrlInstance::SetValidIP(uint32_t index, int32_t bind) {
    // IPv4 goes to the transport as text, unlike IPv6 below, which goes as raw bytes; the family
    // argument has to agree with the form.
    return SelectEntry(m_ipv4, index, bind, 0, &m_selectedIPv4, 2, TextOf);
}

int32_t GlobalCtrlInstance::SetValidIPv6(uint32_t index, int32_t bind) {
    return SelectEntry(m_ipv6, index, bind, 1, &m_selectedIPv6, 23, AddressOf);
}

// Rebuilds both address tables from the adapter list. A call too soon after the last scan returns
// 0 and leaves the tables alone: with the last scan at 10000000 and the clock at 13000000, the
// difference of 3000000 is below the limit of 4000000.
int32_t GlobalCtrlInstance::GetLocalIP() {
    int64_t now = RefreshClock();
    int64_t last = g_lastAddressRefresh.load();
    if (now - last < kAddressRefreshMicros) return 0;  // also when the clock went back
    // Stored before the scan, so calls that arrive while it runs do not start another, and a
    // failed scan is not repeated until the period has passed.
    g_lastAddressRefresh.store(now);

    CQprMutexGuard guard(&m_addressLock);
    QPR_ADAPTER_INFO_T *adapters = nullptr;
    // On failure the function leaves before touching the tables, so the rows of the previous scan
    // stay in use.
    if (GetAdapters(&adapters) != 0) {
        SetLastError(NET_VIG_GETLOCALIPANDMACFAIL);
        SDK_ERROR("GetLocalIP failed in op[GetAdapterInfo]");
        return -1;
    }

    int v4 = 0;
    for (QPR_ADAPTER_INFO_T *a = adapters; a && v4 < GLOBAL_LOCAL_ADDR_COUNT; a = a->next) {
        for (QPR_IPADDR_NODE_T *n = a->ipv4List; n && v4 < GLOBAL_LOCAL_ADDR_COUNT; n = n->next) {
            // The row number moves on only when an address is accepted, so a skipped one leaves
            // its cleared row to the next address and no gaps arise.
            LocalIPv4Entry &e = m_ipv4[v4];
            memset(&e, 0, sizeof(e));
            if (strcmp(n->v4.addr, "127.0.0.1") == 0 || strcmp(n->v4.addr, "0.0.0.0") == 0) continue;
            memcpy(e.text, n->v4.addr, sizeof(e.text));
            // Ends the text even when the source field has no terminator within the copied bytes.
            e.text[15] = '\0';
            int b[4];
            // Four numbers from 0 to 255 are required before the numeric form is built. Otherwise
            // it stays 0 from the memset, while the row still counts as valid with its text.
            if (sscanf(e.text, "%d.%d.%d.%d", &b[0], &b[1], &b[2], &b[3]) == 4 && b[0] >= 0 && b[0] < 256 &&
                b[1] >= 0 && b[1] < 256 && b[2] >= 0 && b[2] < 256 && b[3] >= 0 && b[3] < 256) {
                e.address = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | (uint32_t)b[3];
            }
            // Copies at most 6 bytes, the size of the field; a shorter hardware address leaves the
            // remaining bytes zero.
            memcpy(e.mac, a->hwAddr, std::min<uint32_t>(6, std::min<uint32_t>(a->hwAddrLen, 8)));
            e.reserved = 0;
            e.valid = 1;
            SDK_INFO("GetLocalIP get IPv4 No.%d [%#08x:%s]", v4, e.address, e.text);
            ++v4;
        }
    }
    // The cleared row ends the list, because CopyLeadingEntries stops at the first row that is not
    // valid. A full table needs no such mark.
    if (v4 < GLOBAL_LOCAL_ADDR_COUNT) memset(&m_ipv4[v4], 0, sizeof(m_ipv4[v4]));
    if (v4 == 0) SDK_ERROR("GetLocalIP failed to retrieve valid ip address");

    static const uint8_t kLoopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    int v6 = 0;
    for (QPR_ADAPTER_INFO_T *a = adapters; a && v6 < GLOBAL_LOCAL_ADDR_COUNT; a = a->next) {
        for (QPR_IPADDR_NODE_T *n = a->ipv6List; n && v6 < GLOBAL_LOCAL_ADDR_COUNT; n = n->next) {
            LocalIPv6Entry &e = m_ipv6[v6];
            memset(&e, 0, sizeof(e));
            // Of the IPv6 addresses just the loopback ::1 is left out; link-local ones are listed
            // like the rest.
            if (memcmp(n->addr6, kLoopback6, 16) == 0) continue;
            memcpy(e.address, n->addr6, 16);
            memcpy(e.mac, a->hwAddr, std::min<uint32_t>(6, std::min<uint32_t>(a->hwAddrLen, 8)));
            e.valid = 1;
            const uint8_t *x = e.address;
            SDK_INFO("GetLocalIP get IPv6 No.%d [%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x:%02x%02x]",
                     v6, x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8], x[9], x[10], x[11], x[12], x[13],
                     x[14], x[15]);
            ++v6;
        }
    }
    if (v6 < GLOBAL_LOCAL_ADDR_COUNT) memset(&m_ipv6[v6], 0, sizeof(m_ipv6[v6]));

    // Freed after the second loop, which still walks the same list; the tables hold copies and
    // keep no pointer into it.
    FreeAdapters(adapters);
    // One address of either family is enough for success.
    if (v4 == 0 && v6 == 0) {
        SetLastError(NET_VIG_GETLOCALIPANDMACFAIL);
        return -1;
    }
    return 0;
}

int32_t GlobalCtrlInstance::SetPath(int32_t index, const char *path) {
    // Checked before the field is written, so a null or overlong path leaves the earlier one in
    // force.
    if (!path || strlen(path) > GLOBAL_PATH_MAX_SET) {
        SetLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    char *field = m_paths[index];
    snprintf(field, GLOBAL_PATH_LEN, "%s", path);
    // With the slashes turned, a path given as libs\a.so is stored as libs/a.so and passes the
    // test for a slash in LoadOutsideLib.
    for (char *c = field; *c; ++c)
        if (*c == '\\') *c = '/';
    return 0;
}

QPR_HANDLE GlobalCtrlInstance::LoadOutsideLib(int32_t index) {
    if (index < 0 || index >= OUTSIDE_LIB_COUNT) return nullptr;
    const char *defaultName = kOutsideLibDefaults[index];
    const char *path = m_paths[index];
    // A set path is used only if it differs from the default and contains a slash; a bare name
    // leads to the default search below. Once such a path is tried its result is final, and a
    // failed load does not fall back to the default name.
    if (strcmp(path, defaultName) != 0 && strchr(path, '/')) {
        SDK_INFO("GlobalCtrl need to load [%s] by the set path [%s]", defaultName, path);
        return QPR_LoadLibrary(path);
    }
    // Beside this library first, then by the standard search.
    Dl_info info;
    // Asks the dynamic loader which file contains GetGlobalCtrl, which is the file this code was
    // loaded from. A name without a slash gives no directory to look in.
    if (dladdr(reinterpret_cast<void *>(&GetGlobalCtrl), &info) != 0 && info.dli_fname &&
        strchr(info.dli_fname, '/')) {
        char full[GLOBAL_PATH_LEN];
        const char *slash = strrchr(info.dli_fname, '/');
        // Keeps the part before the last slash and adds the default name: /opt/app/libbrevant.so
        // leads to /opt/app/libdecaro.so.
        int n = snprintf(full, sizeof(full), "%.*s/%s", (int)(slash - info.dli_fname), info.dli_fname, defaultName);
        // snprintf returns the length it needed, so a path that was cut short is recognised here
        // and not tried.
        if (n > 0 && n < (int)sizeof(full)) {
            QPR_HANDLE handle = QPR_LoadLibrary(full);
            if (handle) {
                SDK_INFO("GlobalCtrl load [%s] with sdk path success and get handle[%p]", full, handle);
                return handle;
            }
            SDK_INFO("GlobalCtrl load [%s] with sdk path failed and get handle[%#x]", full, 0u);
        }
    }
    return QPR_LoadLibrary(defaultName);
}

uint32_t GlobalCtrlInstance::GetSDKVersion() {
    // The exchange lets one caller through to write the line. If the log call returns non-zero the
    // flag is taken back, and a later call tries again.
    if (!g_versionLogged.exchange(true)) {
        if (SDK_INFO("version:%s", "This brevant version is 4.2.0.4 2012_10_24.") != 0) g_versionLogged.store(false);
    }
    return kSdkVersionWord;
}

// Called by the last Fini as well. The selection goes back to row 0 of the IPv4 table under the
// address lock; the address tables themselves are not cleared.
int32_t GlobalCtrlInstance::ResetDefaults() {
    {
        CQprMutexGuard guard(&m_addressLock);
        m_selectedIPv4 = 0;
        m_selectedIPv6 = 0;
        m_bind = 0;
        m_ipv6Selected = 0;
    }
    m_reconnectEnable = kDefaultReconnectEnable;
    m_reconnectInterval = kDefaultReconnectInterval;
    m_connectWait = kDefaultConnectWait;
    m_connectTries = kDefaultConnectTries;
    m_recvTimeOut = kDefaultRecvTimeOut;
    m_captureMode = 0;
    m_networkEnvironment = 0;
    m_relogin = 1;
    m_showMode = 0;
    m_soundMode = 0;
    return 0;
}

GlobalCtrlInstance g_globalCtrlInstance;

}  // namespace

GlobalCtrl *GetGlobalCtrl() { return &g_globalCtrlInstance; }

// Searches by halves, so kSdkErrorTexts must stay sorted by ascending code. The search gives the
// first row whose code is not smaller, hence the test for equality: with rows 1 and 3, looking for
// 2 stops at 3 and yields the unknown text.
const char *GetErrorMsgByCode(int32_t code) {
    const SdkErrorTextRow *end = kSdkErrorTexts + kSdkErrorTextCount;
    const SdkErrorTextRow *row =
        std::lower_bound(kSdkErrorTexts, end, code, [](const SdkErrorTextRow &r, int32_t c) { return r.code < c; });
    return (row != end && row->code == code) ? row->text : "Unknown Error";
}

// Scans from the start, so the table needs no order, and the first of two rows with the same id
// wins. The result points to static text and must not be freed.
const char *LookupDeviceTypeName(uint32_t deviceType) {
    for (size_t i = 0; i < kDeviceTypeNameCount; ++i)
        if (DeviceTypeNameTable[i].id == deviceType) return DeviceTypeNameTable[i].name;
    return "UNKNOWN TYPE";
}

const char *OutsideLibDefaultName(int32_t index) {
    return (index >= 0 && index < OUTSIDE_LIB_COUNT) ? kOutsideLibDefaults[index] : nullptr;
}

const char kSdkLibraryFileName[] = "libbrevant.so";

void GlobalCtrlTestSetClock(int64_t (*clock)()) { g_testClock.store(clock); }

// Far enough back that the next GetLocalIP scans at once. Half the minimum is used because
// subtracting INT64_MIN itself from a non-negative clock value would overflow.
void GlobalCtrlTestResetRefreshTime() { g_lastAddressRefresh.store(INT64_MIN / 2); }

void GlobalCtrlTestSetAdapterSource(int32_t (*get)(QPR_ADAPTER_INFO_T **), int32_t (*release)(QPR_ADAPTER_INFO_T *)) {
    // The release goes in before the source, so a list from the new source already finds its
    // matching release.
    g_testFreeAdapters.store(release);
    g_testGetAdapters.store(get);
}
