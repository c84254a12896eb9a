/*
 * Interprets the strings a graphics driver reports about itself, matching renderer names without
 * regard to case and extension names as whole words.
 */
#include "GpuInfo.h"

#include <cctype>
#include <cstring>
#include <string>

namespace vvgpu {

bool IsSoftwareRendererName(const char *name) {
    if (!name) return false;
    std::string lower(name);
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const char *word : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

bool ListHasExtension(const char *list, const char *name) {
    if (!list || !name || !*name) return false;
    const size_t n = std::strlen(name);
    // A hit inside a longer word is skipped: seeking "ab" in "abc ab" passes over the first.
    for (const char *p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    }
    return false;
}

}  // namespace vvgpu
