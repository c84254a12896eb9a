// Device ability documents: the component that answers capability queries
// with XML built from local templates, merged with what the device says.
// Library start-up gives it a log output and starts it; shut-down stops it.
#ifndef ABILITY_ANALYZE_H
#define ABILITY_ANALYZE_H

#include <stdint.h>

#include <string>

#include "ability/DeviceConfigRecord.h"

class CXmlDoc;

typedef void (*AbilityLogFunc)(int32_t level, const char *text);

// Result codes of the component.
constexpr int32_t kAbilityOk = 0;
constexpr int32_t kAbilityNoBuffer = 1001;        // "no enough buf"
constexpr int32_t kAbilityNoTemplate = 1002;      // "can not find local xml"
constexpr int32_t kAbilityTemplateUnread = 1003;  // "load local xml error"
constexpr int32_t kAbilityBadDeviceData = 1004;   // "device ability data format error"
constexpr int32_t kAbilityUnknownType = 1005;     // "ability type error,analyze library not support this type"
constexpr int32_t kAbilityBadNode = 1006;         // "xml ability node format error"
constexpr int32_t kAbilityNotSupported = 23;      // the reason that says the device does not support a query

// The request the exported ability query fills (all zero first) and hands to
// the dispatcher.
struct AbilityQueryParam {
    uint32_t dwAbilityType;
    int32_t nReason;               // 23: the device does not support the query
    const char *pDeviceAnswer;     // the device's own answer (merge input)
    char *pOutput;                 // receives the answer text
    const char *pCondition;        // the caller's condition text, or null
    uint8_t byStructFormat;        // 1: the device answer is a list of binary ability records
    uint32_t dwDeviceAnswerLen;
    uint32_t dwOutputSize;
    uint32_t dwConditionLen;
};
typedef AbilityQueryParam ABILITY_REQUEST;

// Stores the component's log output; 0, or -1 for a null function.
int32_t AbilityAnalyze_SetLogCallBack(AbilityLogFunc func);
// Reads the device list of the template package "LocalXml.zip" beside the
// library (or beside the running program); true when it was read.
bool AbilityAnalyze_Init();
bool AbilityAnalyze_Fini();
// Answers one ability query: a result code above.
int32_t AbilityAnalyze_GetAbility(const DeviceConfigRecord &record, const AbilityQueryParam &param);

// The component log: "AbilityAnalyze---" and the text, at most 1023
// characters, to the log output (dropped while none is set). Levels: 1 error,
// 3 information.
void AbilityLog(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));

// The device-list document and the library path recorded by the start-up.
const CXmlDoc &AbilityDeviceList();
std::string AbilityLibraryPath();

// True while a device-list document is loaded.
bool AbilityAnalyzeHasDeviceList();

// Test hook: a directory searched before the default ones (null clears).
void AbilityAnalyzeTestSetDirectory(const char *dir);

#endif  // ABILITY_ANALYZE_H
