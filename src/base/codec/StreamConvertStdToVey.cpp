/*
 * Drives the stream conversion library, which is loaded once per process and shared by reference
 * count. A caller takes a reference with LoadConvertLib, sets its output callback, opens a
 * conversion with GreateHead, feeds it through Convert and ends it with CONVX_Stop before giving
 * the reference back. Output goes either to a target file or, through OutputDataCallBack, to the
 * object's callback. A registry of objects links the two: the library holds a slot number, and the
 * slot leads to the object while it is registered.
 */
#include "base/codec/StreamConvertStdToVey.h"

#include <new>
#include <vector>

#include "QprBase.h"
#include "QprLibrary.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

typedef int32_t (*PFN_CONVX_Create)(void **, const CONVX_CREATE_PARAM *);
typedef int32_t (*PFN_CONVX_Start)(void *, int32_t, const char *);
typedef int32_t (*PFN_CONVX_RegisterOutputDataCallBack)(void *, CONVX_OUTPUT_CALLBACK, void *);
typedef int32_t (*PFN_CONVX_InputData)(void *, int32_t, const uint8_t *, uint32_t);
typedef int32_t (*PFN_CONVX_Stop)(void *);
typedef int32_t (*PFN_CONVX_Release)(void *);

struct ConvexoEntries {
    PFN_CONVX_Create create;
    PFN_CONVX_Start start;
    PFN_CONVX_RegisterOutputDataCallBack registerOutput;
    PFN_CONVX_InputData input;
    PFN_CONVX_Stop stop;
    PFN_CONVX_Release release;
};

// The process-wide load: module, reference count and entry points, guarded
// by the class lock.
struct ConvexoLibrary {
    CQprMutex lock;
    QPR_HANDLE module = nullptr;
    int32_t initCount = 0;
    ConvexoEntries entries = {};
};

ConvexoLibrary &Lib() {
    static ConvexoLibrary library;
    return library;
}

// The output-callback registry: the library gets an index into it as its
// callback's user value, so a callback never carries a pointer to an object
// that may be gone.
struct CallbackRegistry {
    // Guards the slots and also the callback pair inside each object, which SetOutputCallBack
    // writes and OutputDataCallBack reads.
    CQprMutex lock;
    std::vector<CStreamConvert *> entries;
};

CallbackRegistry &Registry() {
    static CallbackRegistry registry;
    return registry;
}

template <typename T>
T Lookup(QPR_HANDLE module, const char *name) {
    return reinterpret_cast<T>(QPR_GetLibrarySymbol(module, name));
}

// Entry points are read once per load; the wrappers read them without the
// class lock, as their users hold a reference on the load.
bool Loaded() { return Lib().module != nullptr; }
const ConvexoEntries &Entries() { return Lib().entries; }

}  // namespace

CStreamConvert::CStreamConvert() = default;
// Does not stop the conversion or clear the registry slot, so CONVX_Stop has to succeed before the
// object goes away.
CStreamConvert::~CStreamConvert() = default;

bool CStreamConvert::LoadConvertLib() {
    ConvexoLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    if (lib.initCount > 0) {
        lib.initCount++;
        SDK_INFO("CStreamConvert::LoadConvertLib Lib Already Load, m_iInitCount = %d", lib.initCount);
        return true;
    }
    if (!lib.module) {
        QPR_HANDLE module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_CONVEXO);
        if (!module) {
            SDK_ERROR("Load Convexo failed[syserr: %d]", (int)QPR_GetSystemLastError());
            SetSdkLastError(85);
            return false;
        }
        lib.entries.create = Lookup<PFN_CONVX_Create>(module, "CONVX_Create");
        lib.entries.start = Lookup<PFN_CONVX_Start>(module, "CONVX_Start");
        lib.entries.registerOutput =
            Lookup<PFN_CONVX_RegisterOutputDataCallBack>(module, "CONVX_RegisterOutputDataCallBack");
        lib.entries.input = Lookup<PFN_CONVX_InputData>(module, "CONVX_InputData");
        lib.entries.stop = Lookup<PFN_CONVX_Stop>(module, "CONVX_Stop");
        lib.entries.release = Lookup<PFN_CONVX_Release>(module, "CONVX_Release");
        // Loaded() tests only the module, so it is set after the entries have been filled.
        lib.module = module;
    }
    lib.initCount++;
    SDK_INFO("CStreamConvert::LoadConvertLib Load Succ, m_iInitCount = %d", lib.initCount);
    return true;
}

bool CStreamConvert::UnloadConvertLib() {
    ConvexoLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    if (lib.initCount == 0) {
        SDK_DEBUG("CStreamConvert::UnloadConvertLib, Lib Not Load");
    } else if (lib.initCount == 1) {
        // The entries are reset along with the module, since they point into the code being freed.
        if (lib.module) QPR_FreeLibrary(lib.module);
        lib.module = nullptr;
        lib.entries = {};
        lib.initCount = 0;
        SDK_DEBUG("CStreamConvert::UnloadConvertLib, m_iInitCount = %d", lib.initCount);
    } else {
        lib.initCount--;
        SDK_INFO("CStreamConvert::UnloadConvertLib, m_iInitCount = %d", lib.initCount);
    }
    return true;
}

int32_t CStreamConvert::GetInitCount() {
    ConvexoLibrary &lib = Lib();
    CQprLockGuard guard(&lib.lock);
    return lib.initCount;
}

void CStreamConvert::SetOutputCallBack(StreamConvertOutputCallBack callback, void *user) {
    // The registry lock keeps the library's thread from reading a half-set pair.
    CQprLockGuard guard(&Registry().lock);
    m_fnOutput = callback;
    m_pUser = user;
}

// Takes the first free slot, or adds one at the end. With slots {A, null, C} the new index is 1;
// with {A, B, C} it is 3. The vector never shrinks, so the index of a registered object stays the
// same.
int32_t CStreamConvert::RegisterToRegistry() {
    CallbackRegistry &registry = Registry();
    CQprLockGuard guard(&registry.lock);
    for (size_t i = 0; i < registry.entries.size(); ++i) {
        if (!registry.entries[i]) {
            registry.entries[i] = this;
            m_iCallbackIndex = (int32_t)i;
            return 0;
        }
    }
    try {
        registry.entries.push_back(this);
    } catch (const std::bad_alloc &) {
        SDK_ERROR("push_back allo exception");
        return -1;
    }
    m_iCallbackIndex = (int32_t)(registry.entries.size() - 1);
    return 0;
}

// Empties the slot instead of erasing it, which would shift the indexes the library holds for
// other objects. The check for this object and the reset to -1 make a repeated call harmless.
void CStreamConvert::UnregisterFromRegistry() {
    CallbackRegistry &registry = Registry();
    CQprLockGuard guard(&registry.lock);
    if (m_iCallbackIndex >= 0 && (size_t)m_iCallbackIndex < registry.entries.size() &&
        registry.entries[m_iCallbackIndex] == this)
        registry.entries[m_iCallbackIndex] = nullptr;
    m_iCallbackIndex = -1;
}

void CStreamConvert::OutputDataCallBack(CONVX_OUTPUT_DATA *output, void *user) {
    // The user value is the slot number cast to a pointer, not an address, so it must be converted
    // back and never dereferenced.
    const intptr_t index = reinterpret_cast<intptr_t>(user);
    StreamConvertOutputCallBack callback = nullptr;
    void *callbackUser = nullptr;
    {
        CallbackRegistry &registry = Registry();
        CQprLockGuard guard(&registry.lock);
        // Output for an index out of range or for an emptied slot is dropped silently.
        if (index < 0 || (size_t)index >= registry.entries.size() || !registry.entries[index]) return;
        callback = registry.entries[index]->m_fnOutput;
        callbackUser = registry.entries[index]->m_pUser;
    }
    // Called outside the lock: the library calls no output callback after
    // its stop has returned, and the object is unregistered only after that.
    if (callback) callback(output, callbackUser);
}

// Opens a conversion in a fixed order: stop the previous one, create, start, take a registry slot,
// then register the output callback. Each failure after create undoes the steps already done. With
// writeToTarget set, the library writes to the target and no output callback is registered.
int32_t CStreamConvert::GreateHead(const char *target, const uint8_t *header, uint32_t targetFormat,
                                   int32_t writeToTarget) {
    if (!Loaded()) {
        SDK_DEBUG("CStreamConvert::GetHead Not Load");
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    // The target matters only when output goes to it; in callback mode it may be null.
    if (!header || (writeToTarget && !target)) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The header length is a constant, so the caller's buffer must hold at least
    // CONVX_STREAM_HEADER_LEN bytes.
    const CONVX_CREATE_PARAM param{header, CONVX_STREAM_HEADER_LEN, targetFormat, 0};
    // A conversion that cannot be stopped keeps its handle; a new one would
    // leak it, so the call fails instead.
    if (m_hConvert && CONVX_Stop() != 0) return -1;

    const ConvexoEntries &entries = Entries();
    if (!entries.create) {
        SDK_DEBUG("CStreamConvert::GreateHead GetAddress CONVX_Create fail");
        return -1;
    }
    void *handle = nullptr;
    int32_t code = entries.create(&handle, &param);
    if (code != 0) {
        SDK_DEBUG("CStreamConvert::GreateHead CONVX_Create fail[%#x]", (unsigned)code);
        return -1;
    }
    // Stored before the start, because CONVX_Release works on m_hConvert and is what cleans up
    // when a later step fails.
    m_hConvert = handle;
    if (!entries.start) {
        SDK_DEBUG("CStreamConvert::GreateHead GetAddress CONVX_Start fail");
        CONVX_Release();
        return -1;
    }
    code = entries.start(m_hConvert, 0, writeToTarget ? target : nullptr);
    if (code != 0) {
        SDK_DEBUG("CStreamConvert::GreateHead CONVX_Start fail[%#x]", (unsigned)code);
        CONVX_Release();
        return -1;
    }
    // The slot has to exist before the output callback is registered, since its index is the
    // callback's user value.
    if (RegisterToRegistry() != 0) {
        if (entries.stop) entries.stop(m_hConvert);
        CONVX_Release();
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    // The object keeps its slot in this mode too, although no callback uses it; CONVX_Stop frees
    // it as usual.
    if (writeToTarget) return 0;

    if (!entries.registerOutput) {
        SDK_ERROR("CStreamConvert::Convert GetAddress CONVX_RegisterOutputDataCallBack fail");
    } else {
        code = entries.registerOutput(m_hConvert, &CStreamConvert::OutputDataCallBack,
                                      reinterpret_cast<void *>((intptr_t)m_iCallbackIndex));
        if (code == 0) return 0;
        SDK_ERROR("CStreamConvert::Convert CONVX_RegisterOutputDataCallBack fail[%#x]", (unsigned)code);
    }
    // Stop comes first so that no output callback is still running when the slot is emptied; the
    // handle is released last, as stop needs it.
    if (entries.stop) entries.stop(m_hConvert);
    UnregisterFromRegistry();
    CONVX_Release();
    return -1;
}

// Feeds one piece of input to the open conversion; the result arrives through the callback or in
// the target file, not from this call. It returns -1 before a successful GreateHead. A failed
// input leaves the handle open, so CONVX_Stop is still needed.
int32_t CStreamConvert::Convert(const uint8_t *data, uint32_t length) {
    if (!Loaded()) {
        SDK_DEBUG("CStreamConvert::DLL Not Load");
        return -1;
    }
    const ConvexoEntries &entries = Entries();
    if (!entries.input || !m_hConvert) {
        SDK_DEBUG("CStreamConvert::Convert GetAddress StreamConvert_InputData fail");
        return -1;
    }
    int32_t code = entries.input(m_hConvert, 0, data, length);
    if (code != 0) {
        SDK_DEBUG("CStreamConvert::Convert CONVX_InputData fail %d [%#x]", (int)(intptr_t)m_hConvert,
                  (unsigned)code);
        return -1;
    }
    return 0;
}

// Ends the conversion: stop, unregister, release. Without an open conversion it still returns 0,
// provided the library is loaded and has its stop function.
int32_t CStreamConvert::CONVX_Stop() {
    if (!Loaded()) {
        SDK_DEBUG("CStreamConvert::DLL Not Load");
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    const ConvexoEntries &entries = Entries();
    if (!entries.stop) {
        SDK_DEBUG("CStreamConvert::GreateHead GetAddress CONVX_Stop fail");
        return -1;
    }
    if (m_hConvert) {
        int32_t code = entries.stop(m_hConvert);
        if (code != 0) {
            SDK_DEBUG("CStreamConvert::CONVX_Stop fail[%#x]", (unsigned)code);
            // Handle and slot are both kept when the stop fails, since the library may still be
            // delivering output and a later call can try again.
            return -1;
        }
        UnregisterFromRegistry();
    }
    CONVX_Release();
    return 0;
}

int32_t CStreamConvert::CONVX_Release() {
    if (!Loaded()) {
        SDK_DEBUG("CStreamConvert::DLL Not Load");
        SetSdkLastError(NET_VIG_ORDER_ERROR);
        return -1;
    }
    const ConvexoEntries &entries = Entries();
    if (!entries.release) {
        SDK_DEBUG("CStreamConvert::GreateHead GetAddress CONVX_Release fail");
        return -1;
    }
    // Nothing to release counts as success, so a second call does no harm while the library is
    // loaded.
    if (!m_hConvert) return 0;
    int32_t code = entries.release(m_hConvert);
    if (code != 0) {
        SDK_DEBUG("CStreamConvert::CONVX_Release fail[%#x]", (unsigned)code);
        return -1;
    }
    // Cleared only after a successful release; until then the handle stays available for another
    // attempt.
    m_hConvert = nullptr;
    return 0;
}
