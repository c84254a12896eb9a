// Steps every ability builder shares: finding and reading the device's
// template, and the origin mark of an answer taken from the template alone.
#ifndef ABILITY_BUILD_H
#define ABILITY_BUILD_H

#include <stdint.h>

#include <string>

#include "ability/AbilityAnalyze.h"
#include "ability/DeviceConfigRecord.h"
#include "ability/XmlDoc.h"

// Looks up and reads the device's template into `doc` (logging
// "<logWord>--local xml path <path>"); 0, 1002 without a template, 1003 when
// it cannot be read. `*path` receives the member path.
int32_t LoadDeviceTemplate(const DeviceConfigRecord &record, const char *logWord, CXmlDoc &doc, std::string *path);

// "default" for the package's generic templates (path containing "DEFAULT"),
// else "local".
const char *TemplateXmlType(const std::string &path);

// Ability type 1: the soft- and hardware capability chapter.
int32_t BuildSoftHardwareAbility(const DeviceConfigRecord &record, int32_t reason, const char *deviceText,
                                 char *output, uint32_t outputSize);

// True for the template members whose channel counts stand as the template gives them.
bool IsChannelCountExempt(const std::string &member);

#endif  // ABILITY_BUILD_H
