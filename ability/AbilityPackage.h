// The template package "LocalXml.zip" beside the library: reading one member
// into a document, finding the member that serves a device in the device
// list, and the version text used for that.
#ifndef ABILITY_PACKAGE_H
#define ABILITY_PACKAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "ability/DeviceConfigRecord.h"
#include "ability/XmlDoc.h"

// Size of the read buffer: members larger than this are refused.
constexpr size_t kPackageMemberMax = 1048576;

// Reads the member named by the part of `path` after its last '/' from the
// "LocalXml.zip" in the directory part of `path` (the current directory when
// there is no '/'). Members are matched by base name. True when the member was
// read and parsed and the document has a root element (the cursor is on it).
bool ReadZipMember(CXmlDoc &doc, const std::string &path);

// Writes "v<major><minor>" of a software version word into `buffer` (16 bytes).
void FormatVersionText(uint32_t version, char *buffer);

// The directory of `libraryPath` (backslashes turned into '/') followed by
// the member the device list names for the device; "" when it names none.
std::string LookupDeviceTemplate(const DeviceConfigRecord &record, const CXmlDoc &deviceList,
                                 const std::string &libraryPath);

#endif  // ABILITY_PACKAGE_H
