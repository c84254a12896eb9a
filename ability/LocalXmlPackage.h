// Reads one member of the template package (a zip file).
#ifndef LOCAL_XML_PACKAGE_H
#define LOCAL_XML_PACKAGE_H

#include <stddef.h>

#include <string>

// Reads member `member` of the zip file `zipPath` into `out`; false when the
// package or the member is missing, unreadable, or larger than `maxSize`.
bool ReadLocalXmlMember(const std::string &zipPath, const char *member, std::string *out,
                        size_t maxSize = 16u << 20);

#endif  // LOCAL_XML_PACKAGE_H
