#include "module/player/SoftPlayerDLinker.h"

#include <cstddef>
#include <cstring>

#include "QprLibrary.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

static_assert(sizeof(void *) == sizeof(void (*)()), "symbols are stored as function pointers");

constexpr SoftPlayerBinding kBindings[] = {
#define SOFT_PLAYER_BINDING_ROW(name, need) {#name, offsetof(SoftPlayerFunctionTable, name), SoftPlayerNeed::need},
    SOFT_PLAYER_FUNCTIONS(SOFT_PLAYER_BINDING_ROW)
#undef SOFT_PLAYER_BINDING_ROW
};

// The load state of the play-control library, one for the process.
struct SoftPlayerLibState {
    CQprMutex lock;
    volatile int32_t refCount = 0;
    QPR_HANDLE module = nullptr;
    SoftPlayerFunctionTable table = {};
};

SoftPlayerLibState &State() {
    // Kept until the process ends: players may outlive static destruction order.
    static SoftPlayerLibState *state = new SoftPlayerLibState;
    return *state;
}

}  // namespace

const SoftPlayerBinding *SoftPlayerBindings(size_t *count) {
    if (count) *count = sizeof(kBindings) / sizeof(kBindings[0]);
    return kBindings;
}

int32_t BindSoftPlayerFunctions(QPR_HANDLE module) {
    if (!module) return -1;
    SoftPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    for (const SoftPlayerBinding &row : kBindings) {
        void *symbol = QPR_GetLibrarySymbol(module, row.name);
        std::memcpy(reinterpret_cast<char *>(&state.table) + row.offset, &symbol, sizeof symbol);
    }
    return 0;
}

int32_t LoadSoftPlayerLib() {
    SoftPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    if (state.refCount == 0) {
        state.module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_VIDMOCTL);
        if (state.module) {
            BindSoftPlayerFunctions(state.module);
        } else {
            SDK_ERROR("Load Vidmoctl failed[syserr: %d]", (int)QPR_GetSystemLastError());
        }
    }
    if (!state.module) return -1;
    QPR_AtomicInc(&state.refCount);
    return 0;
}

int32_t UnloadSoftPlayerLib() {
    SoftPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    if (state.refCount > 0 && QPR_AtomicDec(&state.refCount) == 0) {
        state.table = {};
        if (state.module) QPR_FreeLibrary(state.module);
        state.module = nullptr;
    }
    return 0;
}

SoftPlayerFunctionTable *GetSoftPlayerFunctions() { return &State().table; }

int32_t GetSoftPlayerLibRefCount() {
    SoftPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    return state.refCount;
}

SoftPlayerLibLock::SoftPlayerLibLock() { State().lock.Lock(); }

SoftPlayerLibLock::~SoftPlayerLibLock() { State().lock.Unlock(); }
