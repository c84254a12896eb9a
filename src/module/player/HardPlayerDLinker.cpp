/*
 * Binds the decode-card library through a single OutsideLibLink that the load, unload, count and
 * lock calls all reach by way of Link(). The first load looks up the names in kBindings and writes
 * each symbol at its row's offset in the function table. HardPlayerLibLock takes the same mutex as
 * load and unload, so it must not be held longer than the table read needs.
 */
#include "module/player/HardPlayerDLinker.h"

#include <cstddef>

#include "module/player/OutsideLibLink.h"

namespace {

// The list that declares the table's fields also expands here, so names and offsets stay in step.
constexpr HardPlayerBinding kBindings[] = {
#define HARD_PLAYER_BINDING_ROW(name) {#name, offsetof(HardPlayerFunctionTable, name)},
    HARD_PLAYER_FUNCTIONS(HARD_PLAYER_BINDING_ROW)
#undef HARD_PLAYER_BINDING_ROW
};

using HardPlayerLibState = OutsideLibLink<HardPlayerFunctionTable, HardPlayerBinding>;

// The decode-card library's binding, one for the process.
HardPlayerLibState &Link() {
    // Kept until the process ends: players may outlive static destruction order.
    static HardPlayerLibState *link =
        new HardPlayerLibState(OUTSIDE_LIB_DECARO, "Decaro", kBindings, sizeof(kBindings) / sizeof(kBindings[0]));
    return *link;
}

}  // namespace

const HardPlayerBinding *HardPlayerBindings(size_t *count) {
    if (count) *count = sizeof(kBindings) / sizeof(kBindings[0]);
    return kBindings;
}

int32_t BindHardPlayerFunctions(QPR_HANDLE module) { return Link().Bind(module); }

int32_t LoadHardPlayerLib() { return Link().Load(); }

int32_t UnloadHardPlayerLib() { return Link().Unload(); }

HardPlayerFunctionTable *GetHardPlayerFunctions() { return Link().Functions(); }

int32_t GetHardPlayerLibRefCount() { return Link().RefCount(); }

HardPlayerLibLock::HardPlayerLibLock() { Link().Lock(); }

HardPlayerLibLock::~HardPlayerLibLock() { Link().Unlock(); }
