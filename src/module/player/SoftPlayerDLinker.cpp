/*
 * Ties the play-control function list to one process-wide OutsideLibLink, to which the load,
 * unload, bind and lock calls are forwarded. The first call of Link() builds it from the rows
 * below.
 */
#include "module/player/SoftPlayerDLinker.h"

#include <cstddef>

#include "module/player/OutsideLibLink.h"

namespace {

// Rows and table members expand from the same SOFT_PLAYER_FUNCTIONS list, so a name added there
// gets both its pointer and its row.
constexpr SoftPlayerBinding kBindings[] = {
#define SOFT_PLAYER_BINDING_ROW(name, need) {#name, offsetof(SoftPlayerFunctionTable, name), SoftPlayerNeed::need},
    SOFT_PLAYER_FUNCTIONS(SOFT_PLAYER_BINDING_ROW)
#undef SOFT_PLAYER_BINDING_ROW
};

using SoftPlayerLibState = OutsideLibLink<SoftPlayerFunctionTable, SoftPlayerBinding>;

// The play-control library's binding, one for the process.
SoftPlayerLibState &Link() {
    // Kept until the process ends: players may outlive static destruction order.
    static SoftPlayerLibState *link =
        new SoftPlayerLibState(OUTSIDE_LIB_VIDMOCTL, "Vidmoctl", kBindings, sizeof(kBindings) / sizeof(kBindings[0]));
    return *link;
}

}  // namespace

// The rows have static storage, so the pointer stays valid; count may be null.
const SoftPlayerBinding *SoftPlayerBindings(size_t *count) {
    if (count) *count = sizeof(kBindings) / sizeof(kBindings[0]);
    return kBindings;
}

int32_t BindSoftPlayerFunctions(QPR_HANDLE module) { return Link().Bind(module); }

int32_t LoadSoftPlayerLib() { return Link().Load(); }

int32_t UnloadSoftPlayerLib() { return Link().Unload(); }

SoftPlayerFunctionTable *GetSoftPlayerFunctions() { return Link().Functions(); }

int32_t GetSoftPlayerLibRefCount() { return Link().RefCount(); }

SoftPlayerLibLock::SoftPlayerLibLock() { Link().Lock(); }

SoftPlayerLibLock::~SoftPlayerLibLock() { Link().Unlock(); }
