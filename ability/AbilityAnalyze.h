// Device ability documents: the component that answers capability queries
// with XML built from local templates. Library start-up gives it a log output
// and starts it; shut-down stops it.
#ifndef ABILITY_ANALYZE_H
#define ABILITY_ANALYZE_H

#include <stdint.h>

typedef void (*AbilityLogFunc)(int32_t level, const char *text);

// Stores the component's log output; 0, or -1 for a null function.
int32_t AbilityAnalyze_SetLogCallBack(AbilityLogFunc func);
// Reads the device list of the template package "LocalXml.zip"; true when it
// was read. The package is looked for beside the library, then beside the
// running program.
bool AbilityAnalyze_Init();
bool AbilityAnalyze_Fini();

// True while a device-list document is loaded.
bool AbilityAnalyzeHasDeviceList();

// Test hook: a directory searched before the default ones (null clears).
void AbilityAnalyzeTestSetDirectory(const char *dir);

#endif  // ABILITY_ANALYZE_H
