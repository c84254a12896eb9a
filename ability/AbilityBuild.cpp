/*
 * Turns a device record into its parsed template document, and tells a generic template from a
 * specific one by its path.
 */
#include "ability/AbilityBuild.h"

#include "ability/AbilityPackage.h"

int32_t LoadDeviceTemplate(const DeviceConfigRecord &record, const char *logWord, CXmlDoc &doc, std::string *path) {
    *path = LookupDeviceTemplate(record, AbilityDeviceList(), AbilityLibraryPath());
    AbilityLog(3, "%s--local xml path %s", logWord, path->c_str());
    // An empty path means the lookup named no file, so nothing is opened.
    if (path->empty()) return kAbilityNoTemplate;
    if (!ReadZipMember(doc, *path)) return kAbilityTemplateUnread;
    return kAbilityOk;
}

const char *TemplateXmlType(const std::string &path) {
    return path.find("DEFAULT") != std::string::npos ? "default" : "local";
}
