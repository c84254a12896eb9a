/*
 * Keeps one table of close functions and link counters, through which shut-down code reaches the
 * session modules without knowing them. Modules register their function and count links up and
 * down; the closing calls then run the functions whose counter is not zero, except the all-users
 * function, which has no counter. The counters are atomic, but the function pointers are plain, so
 * registration must be over before other threads use them.
 */
#include "base/common/ModuleRegistry.h"

#include "QprBase.h"

namespace {

// Zero at load; filled during static initialisation and read afterwards.
struct Registry {
    ModuleCloseUserFunc closeUser[MODULE_ID_COUNT];
    ModuleCloseFunc closeGlobal;
    ModuleCloseFunc closeAllUsers;
    volatile int32_t moduleLinks[MODULE_ID_COUNT];
    volatile int32_t globalLinks;
};
Registry g_registry;

bool ValidModule(int32_t id) { return id >= 0 && id < MODULE_ID_COUNT; }

}  // namespace

void RegisterFuncCloseUIDLink(int32_t moduleId, ModuleCloseUserFunc func) {
    // A later registration for the same id replaces the earlier one; an id out of range is
    // ignored.
    if (ValidModule(moduleId)) g_registry.closeUser[moduleId] = func;
}

void RegisterFuncCloseGlobalLink(int32_t index, ModuleCloseFunc func) {
    if (index == 0) g_registry.closeGlobal = func;
}

void RegisterFuncCloseAllUser(ModuleCloseFunc func) { g_registry.closeAllUsers = func; }

int32_t CallRigisteredFuncCloseUIDLink(int32_t userId) {
    for (int32_t id = 0; id < MODULE_ID_COUNT; ++id) {
        ModuleCloseUserFunc func = g_registry.closeUser[id];
        // The counter is read just before each call, so links closed by an earlier function are
        // already taken into account.
        if (func && GetModuleLinkCount(id) != 0) func(userId);
    }
    return 0;
}

int32_t CallRegisteredFuncCloseGlobalLink() {
    if (g_registry.closeGlobal && GetGlobalLinkCount(0) != 0) g_registry.closeGlobal();
    return 0;
}

int32_t CloseAllRegisteredLinks() {
    CallRegisteredFuncCloseGlobalLink();
    if (g_registry.closeAllUsers) g_registry.closeAllUsers();
    // Catches module links that the all-users function left open.
    CallRigisteredFuncCloseUIDLink(-1);
    return 0;
}

int32_t IncModuleLinkCount(int32_t moduleId) {
    return ValidModule(moduleId) ? QPR_AtomicInc(&g_registry.moduleLinks[moduleId]) : 0;
}

int32_t DecModuleLinkCount(int32_t moduleId) {
    return ValidModule(moduleId) ? QPR_AtomicDec(&g_registry.moduleLinks[moduleId]) : 0;
}

int32_t GetModuleLinkCount(int32_t moduleId) {
    // Adding 0 reads the counter atomically without changing it.
    return ValidModule(moduleId) ? QPR_AtomicAdd(&g_registry.moduleLinks[moduleId], 0) : 0;
}

int32_t IncGlobalLinkCount(int32_t index) { return index == 0 ? QPR_AtomicInc(&g_registry.globalLinks) : 0; }

int32_t DecGlobalLinkCount(int32_t index) { return index == 0 ? QPR_AtomicDec(&g_registry.globalLinks) : 0; }

int32_t GetGlobalLinkCount(int32_t index) { return index == 0 ? QPR_AtomicAdd(&g_registry.globalLinks, 0) : 0; }
