// The names a shared library exports: every defined symbol of its dynamic
// symbol table, as `nm -D --defined-only` lists them (functions and data,
// strong and weak alike). Empty when nm cannot be run or lists nothing.
#pragma once

#include <stdio.h>

#include <set>
#include <string>

namespace vvtest {

inline std::set<std::string> DefinedDynamicSymbols(const std::string &libraryPath) {
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + libraryPath + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p) return names;
    char line[1024];
    while (fgets(line, sizeof(line), p)) {
        char address[64], type[8], name[512];
        if (sscanf(line, "%63s %7s %511s", address, type, name) == 3) names.insert(name);
    }
    pclose(p);
    return names;
}

}  // namespace vvtest
