/*
 * Loads the QoS library once per process, looks up its entry points and passes calls through to
 * them. LoadQosLib and UnloadQosLib count references under one lock; the first load also
 * initialises the library and the last unload finalises and frees it. Each wrapper fetches its
 * function through Entry, calls it, and turns a failure into a log line, an SDK error and -1. A
 * caller takes a reference with LoadQosLib before using the client wrappers and gives it back
 * after its last call. The library state is shared by all CQosOperate objects, while each object
 * remembers one client index.
 */
#include "base/codec/QosInterface.h"

#include "QprBase.h"
#include "QprLibrary.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

// The library's codes become the error 700 + code; a failed client creation
// is 699.
constexpr SdkErrorCode kQosErrorBase = 700;
// Creation fails with a negative value instead of a positive code, so adding it to the base would
// land below 700 (-3 would give 697); one fixed error is used instead.
constexpr SdkErrorCode kQosCreateError = 699;
constexpr SdkErrorCode kLoadOutsideLibError = 85;

typedef int32_t (*PFN_vey_qos_lib_init)();
typedef int32_t (*PFN_vey_qos_lib_fini)();
typedef int32_t (*PFN_vey_qos_client_create)(const VEY_QOS_CLIENT_PARAM *);
typedef int32_t (*PFN_vey_qos_client_destroy)(int32_t);
typedef int32_t (*PFN_vey_qos_client_add_pacekt)(int32_t, const uint8_t *, uint32_t);
typedef int32_t (*PFN_vey_qos_client_set_cb_for_raw_data)(int32_t, VEY_QOS_RAW_DATA_CALLBACK, void *);
typedef int32_t (*PFN_vey_qos_client_set_mode)(int32_t, int32_t);
typedef int32_t (*PFN_vey_qos_get_qos_info)(int32_t, VEY_QOS_INFO *);
typedef const char *(*PFN_vey_qos_get_err_string)(int32_t);
typedef const char *(*PFN_vey_qos_lib_get_version)();

struct QualtideEntries {
    PFN_vey_qos_lib_init init;
    PFN_vey_qos_lib_fini fini;
    PFN_vey_qos_client_create create;
    PFN_vey_qos_client_destroy destroy;
    PFN_vey_qos_client_add_pacekt addPacket;
    PFN_vey_qos_client_set_cb_for_raw_data setRawCallback;
    PFN_vey_qos_client_set_mode setMode;
    PFN_vey_qos_get_qos_info getInfo;
    PFN_vey_qos_get_err_string getErrString;
    PFN_vey_qos_lib_get_version getVersion;
};

// The lock guards the load and unload sequences and the count. The module is non-null while
// references are held, and the entries point into it, so they are valid only as long as it stays
// loaded.
struct QualtideLibrary {
    CQprMutex lock;
    QPR_HANDLE module = nullptr;
    int32_t initCount = 0;
    QualtideEntries entries = {};
};

// A function-local static is built on first use, so the state is ready whichever caller comes
// first.
QualtideLibrary &Lib() {
    static QualtideLibrary library;
    return library;
}

template <typename T>
T Lookup(QPR_HANDLE module, const char *name) {
    return reinterpret_cast<T>(QPR_GetLibrarySymbol(module, name));
}

// The common frame of a wrapper: the library must be loaded and the entry
// point present, each with its own log line.
template <typename T>
T Entry(T QualtideEntries::*member, const char *notLoaded, const char *missing) {
    // Reads the state without taking the lock: LoadQosLib and UnloadQosLib get here with it
    // already held, and other callers rely on their own reference to keep the module in place.
    QualtideLibrary &lib = Lib();
    if (!lib.module) {
        SDK_DEBUG("%s", notLoaded);
        return nullptr;
    }
    // The member pointer selects the table slot and also fixes T, so the returned function has the
    // right signature without a cast. A null result is only logged here; the SDK's last error is
    // left as it was.
    T entry = lib.entries.*member;
    if (!entry) SDK_DEBUG("%s", missing);
    return entry;
}

// The caller must hold the lock. The entries are cleared together with the module because their
// addresses mean nothing once it is freed.
void FreeModuleLocked(QualtideLibrary &lib) {
    if (lib.module) QPR_FreeLibrary(lib.module);
    lib.module = nullptr;
    lib.entries = {};
}

}  // namespace

bool CQosOperate::LoadQosLib() {
    QualtideLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    // Later loads only count: with two users the count goes from 1 to 2, and the library's own
    // initialisation is not run again.
    if (lib.initCount > 0) {
        lib.initCount++;
        SDK_INFO("CQosOperate::LoadQosLib Lib Already Load, m_iInitCount = %d", lib.initCount);
        return true;
    }
    if (!lib.module) {
        QPR_HANDLE module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_QUALTIDE);
        if (!module) {
            SDK_ERROR("Load Qos failed[syserr: %d]", (int)QPR_GetSystemLastError());
            SetSdkLastError(kLoadOutsideLibError);
            return false;
        }
        // A null entry does not stop the load at this point. Entry reports it when the function is
        // first wanted, which for init is a few lines below, where it makes the load fail.
        QualtideEntries &e = lib.entries;
        e.init = Lookup<PFN_vey_qos_lib_init>(module, "vey_qos_lib_init");
        e.fini = Lookup<PFN_vey_qos_lib_fini>(module, "vey_qos_lib_fini");
        e.create = Lookup<PFN_vey_qos_client_create>(module, "vey_qos_client_create");
        e.destroy = Lookup<PFN_vey_qos_client_destroy>(module, "vey_qos_client_destroy");
        // The symbol is looked up with this exact spelling; changing it in the string would ask
        // the library for a different name.
        e.addPacket = Lookup<PFN_vey_qos_client_add_pacekt>(module, "vey_qos_client_add_pacekt");
        e.setRawCallback = Lookup<PFN_vey_qos_client_set_cb_for_raw_data>(module, "vey_qos_client_set_cb_for_raw_data");
        e.setMode = Lookup<PFN_vey_qos_client_set_mode>(module, "vey_qos_client_set_mode");
        e.getInfo = Lookup<PFN_vey_qos_get_qos_info>(module, "vey_qos_get_qos_info");
        e.getErrString = Lookup<PFN_vey_qos_get_err_string>(module, "vey_qos_get_err_string");
        e.getVersion = Lookup<PFN_vey_qos_lib_get_version>(module, "vey_qos_lib_get_version");
        // Must be set before private_qos_lib_init runs, because Entry treats a null module as not
        // loaded.
        lib.module = module;
    }
    lib.initCount++;
    SDK_INFO("CQosOperate::LoadQosLib Load Succ, m_iInitCount = %d", lib.initCount);
    if (private_qos_lib_init() != 0) {
        // A library that did not initialise is not kept: the reference is
        // given back, and a later load starts again from the file.
        if (--lib.initCount == 0) FreeModuleLocked(lib);
        return false;
    }
    return true;
}

// Returns true in all three cases, including an unload without a load, which changes nothing but
// the log.
bool CQosOperate::UnloadQosLib() {
    QualtideLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    if (lib.initCount == 0) {
        SDK_DEBUG("CQosOperate::UnloadQosLib, Lib Not Load");
    } else if (lib.initCount > 1) {
        lib.initCount--;
        SDK_INFO("CQosOperate::UnloadQosLib, m_iInitCount = %d", lib.initCount);
    } else {
        // Finalising comes before the free because the function lies in the module. Its result is
        // not checked: the module is freed and the count returns to 0 even when it fails.
        private_qos_lib_fini();
        FreeModuleLocked(lib);
        lib.initCount = 0;
        SDK_DEBUG("CQosOperate::UnloadQosLib, m_iInitCount = %d", lib.initCount);
    }
    return true;
}

// Takes the lock so that the count is not read in the middle of a load or unload.
int32_t CQosOperate::GetInitCount() {
    QualtideLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    return lib.initCount;
}

// Called by LoadQosLib with the lock held, once the module and entries are in place. The library
// reports success as 0; a code of 5, for example, is stored as error 705.
int32_t CQosOperate::private_qos_lib_init() {
    auto fn = Entry(&QualtideEntries::init, "CQosOperate::DLL Not Load(Init)",
                    "CQosOperate::GetAddress private_qos_lib_init fail");
    if (!fn) return -1;
    int32_t r = fn();
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_lib_init fail [%#x]", (unsigned)r);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

// Called by UnloadQosLib for the last reference, while the module is still loaded.
int32_t CQosOperate::private_qos_lib_fini() {
    auto fn = Entry(&QualtideEntries::fini, "CQosOperate::DLL Not Load(Fini)",
                    "CQosOperate::GetAddress private_qos_lib_fini fail");
    if (!fn) return -1;
    int32_t r = fn();
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_lib_fini fail [%#x]", (unsigned)r);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

int32_t CQosOperate::private_qos_client_create(const VEY_QOS_CLIENT_PARAM *param) {
    auto fn = Entry(&QualtideEntries::create, "CQosOperate::DLL Not Load(Create)",
                    "CQosOperate::GetAddress private_qos_client_create fail");
    if (!fn) return -1;
    int32_t index = fn(param);
    // Zero is a valid client index; only negative values mean failure. On failure the index kept
    // from an earlier create is left alone.
    if (index < 0) {
        SDK_DEBUG("CQosOperate::private_qos_client_create fail [%#x]", (unsigned)index);
        SetSdkLastError(kQosCreateError);
        return -1;
    }
    // Only the latest client is remembered here, so a caller with several clients must keep the
    // returned indexes itself.
    m_iIndex = index;
    return index;
}

int32_t CQosOperate::private_qos_client_destroy(int32_t index) {
    auto fn = Entry(&QualtideEntries::destroy, "CQosOperate::DLL Not Load(Destroy)",
                    "CQosOperate::GetAddress private_qos_client_destroy fail");
    if (!fn) return -1;
    int32_t r = fn(index);
    if (r != 0) {
        SDK_DEBUG("CQosOperate::private_qos_client_destroy fail [%#x], index = %d", (unsigned)r, index);
        SetSdkLastError(kQosErrorBase + r);
        return -1;
    }
    // Another client's index may be passed, and then this object's own client stays remembered. A
    // failed destroy returns earlier and keeps the index, so the call can be repeated.
    if (index == m_iIndex) m_iIndex = -1;
    return 0;
}

// Like the other client wrappers below, this acts on the index it is given and does not consult
// m_iIndex.
int32_t CQosOperate::private_qos_client_set_mode(int32_t index, int32_t mode) {
    auto fn = Entry(&QualtideEntries::setMode, "CQosOperate::DLL Not Load(SetQosMode)",
                    "CQosOperate::GetAddress private_qos_client_set_mode fail");
    if (!fn) return -1;
    int32_t r = fn(index, mode);
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_client_set_mode fail [%#x], index = %d", (unsigned)r, index);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

// The packet pointer and length go to the library unchanged, with no check here for null or zero.
int32_t CQosOperate::private_qos_client_add_pacekt(int32_t index, const uint8_t *packet, uint32_t length) {
    auto fn = Entry(&QualtideEntries::addPacket, "CQosOperate::DLL Not Load(AddPacket)",
                    "CQosOperate::GetAddress private_qos_client_add_pacekt fail");
    if (!fn) return -1;
    int32_t r = fn(index, packet, length);
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_client_add_pacekt fail[%#x], index = %d", (unsigned)r, index);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

// The callback and its user value are handed straight to the library, which calls back without
// passing through this class.
int32_t CQosOperate::private_qos_client_set_cb_for_raw_data(int32_t index, VEY_QOS_RAW_DATA_CALLBACK callback,
                                                            void *user) {
    auto fn = Entry(&QualtideEntries::setRawCallback, "CQosOperate::DLL Not Load(SetCbForRawData)",
                    "CQosOperate::GetAddress private_qos_client_set_cb_for_raw_data fail");
    if (!fn) return -1;
    int32_t r = fn(index, callback, user);
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_client_set_cb_for_raw_data fail [%#x], index = %d", (unsigned)r, index);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

int32_t CQosOperate::private_qos_get_qos_info(int32_t index, VEY_QOS_INFO *info) {
    auto fn = Entry(&QualtideEntries::getInfo, "CQosOperate::DLL Not Load(GetQosInfo)",
                    "CQosOperate::GetAddress private_qos_get_qos_info fail");
    if (!fn) return -1;
    int32_t r = fn(index, info);
    if (r == 0) return 0;
    SDK_DEBUG("CQosOperate::private_qos_get_qos_info fail [%#x], index = %d", (unsigned)r, index);
    SetSdkLastError(kQosErrorBase + r);
    return -1;
}

// With a null text the library is not called at all, yet the result is 0, so such a call only
// tests that the entry point is available.
int32_t CQosOperate::private_qos_get_err_string(int32_t code, const char **text) {
    auto fn = Entry(&QualtideEntries::getErrString, "CQosOperate::DLL Not Load(GetErrorString)",
                    "CQosOperate::GetAddress private_qos_get_err_string fail");
    if (!fn) return -1;
    if (text) *text = fn(code);
    return 0;
}

// Follows the same rule as the error text: 0 means the entry point exists, and *text is written
// only when text is given.
int32_t CQosOperate::private_qos_lib_get_version(const char **text) {
    auto fn = Entry(&QualtideEntries::getVersion, "CQosOperate::DLL Not Load(GetVersion)",
                    "CQosOperate::GetAddress private_qos_get_err_string fail");
    if (!fn) return -1;
    if (text) *text = fn();
    return 0;
}
