#include "module/player/HardPlayerDLinker.h"

#include <cstddef>
#include <cstring>

#include "QprLibrary.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace {

static_assert(sizeof(void *) == sizeof(void (*)()), "symbols are stored as function pointers");

constexpr HardPlayerBinding kBindings[] = {
#define HARD_PLAYER_BINDING_ROW(name) {#name, offsetof(HardPlayerFunctionTable, name)},
    HARD_PLAYER_FUNCTIONS(HARD_PLAYER_BINDING_ROW)
#undef HARD_PLAYER_BINDING_ROW
};

// The load state of the decode-card library, one for the process.
struct HardPlayerLibState {
    CQprMutex lock;
    volatile int32_t refCount = 0;
    QPR_HANDLE module = nullptr;
    HardPlayerFunctionTable table = {};
};

HardPlayerLibState &State() {
    // Kept until the process ends: players may outlive static destruction order.
    static HardPlayerLibState *state = new HardPlayerLibState;
    return *state;
}

}  // namespace

const HardPlayerBinding *HardPlayerBindings(size_t *count) {
    if (count) *count = sizeof(kBindings) / sizeof(kBindings[0]);
    return kBindings;
}

int32_t BindHardPlayerFunctions(QPR_HANDLE module) {
    if (!module) return -1;
    HardPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    for (const HardPlayerBinding &row : kBindings) {
        void *symbol = QPR_GetLibrarySymbol(module, row.name);
        std::memcpy(reinterpret_cast<char *>(&state.table) + row.offset, &symbol, sizeof symbol);
    }
    return 0;
}

int32_t LoadHardPlayerLib() {
    HardPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    if (state.refCount == 0) {
        state.module = GetGlobalCtrl()->LoadOutsideLib(OUTSIDE_LIB_DECARO);
        if (state.module) {
            BindHardPlayerFunctions(state.module);
        } else {
            SDK_ERROR("Load Decaro failed[syserr: %d]", (int)QPR_GetSystemLastError());
        }
    }
    if (!state.module) return -1;
    QPR_AtomicInc(&state.refCount);
    return 0;
}

int32_t UnloadHardPlayerLib() {
    HardPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    if (state.refCount > 0 && QPR_AtomicDec(&state.refCount) == 0) {
        state.table = {};
        if (state.module) QPR_FreeLibrary(state.module);
        state.module = nullptr;
    }
    return 0;
}

HardPlayerFunctionTable *GetHardPlayerFunctions() { return &State().table; }

int32_t GetHardPlayerLibRefCount() {
    HardPlayerLibState &state = State();
    CQprLockGuard guard(&state.lock);
    return state.refCount;
}

HardPlayerLibLock::HardPlayerLibLock() { State().lock.Lock(); }

HardPlayerLibLock::~HardPlayerLibLock() { State().lock.Unlock(); }
