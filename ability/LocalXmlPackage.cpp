/*
 * Copies one zip member whole into a string through minizip, ending in either the complete text or
 * an empty string.
 */
#include "ability/LocalXmlPackage.h"

#include <unzip.h>

bool ReadLocalXmlMember(const std::string &zipPath, const char *member, std::string *out, size_t maxSize) {
    if (!member || !out) return false;
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) return false;
    bool ok = false;
    if (unzLocateFile(zip, member, 0) == UNZ_OK) {
        unz_file_info64 info;
        // The declared size is checked before the buffer is allocated, so an oversized member
        // costs no memory.
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK &&
            info.uncompressed_size <= maxSize && unzOpenCurrentFile(zip) == UNZ_OK) {
            out->assign((size_t)info.uncompressed_size, '\0');
            size_t done = 0;
            ok = true;
            while (done < out->size()) {
                int n = unzReadCurrentFile(zip, &(*out)[done], (unsigned)(out->size() - done));
                // Zero here means the data ended before the declared size.
                if (n <= 0) {
                    ok = false;
                    break;
                }
                done += (size_t)n;
            }
            if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // CRC mismatch
        }
    }
    unzClose(zip);
    // A partly read text is not left for the caller.
    if (!ok) out->clear();
    return ok;
}
