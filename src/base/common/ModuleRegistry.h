// The module registry: every session module registers, at static
// initialisation, the function that force-closes its links for one login,
// and counts its open links here. Logout and library shut-down use it to close
// everything of a login, or everything.
#ifndef MODULE_REGISTRY_H
#define MODULE_REGISTRY_H

#include <stdint.h>

enum { MODULE_ID_COUNT = 26 };

typedef int32_t (*ModuleCloseUserFunc)(int32_t userId);  // -1: every login
typedef int32_t (*ModuleCloseFunc)();

void RegisterFuncCloseUIDLink(int32_t moduleId, ModuleCloseUserFunc func);
void RegisterFuncCloseGlobalLink(int32_t index, ModuleCloseFunc func);
void RegisterFuncCloseAllUser(ModuleCloseFunc func);

// Calls each registered module's close function (ids 0..25 in order) whose
// link counter is nonzero.
int32_t CallRigisteredFuncCloseUIDLink(int32_t userId);
// Calls the no-login close function when its counter is nonzero.
int32_t CallRegisteredFuncCloseGlobalLink();
// Library shut-down: no-login links, then every login, then every module.
int32_t CloseAllRegisteredLinks();

int32_t IncModuleLinkCount(int32_t moduleId);
int32_t DecModuleLinkCount(int32_t moduleId);
int32_t GetModuleLinkCount(int32_t moduleId);
int32_t IncGlobalLinkCount(int32_t index);
int32_t DecGlobalLinkCount(int32_t index);
int32_t GetGlobalLinkCount(int32_t index);

#endif  // MODULE_REGISTRY_H
