// Shared helpers of the string-source tests.
#ifndef LEXVANE_STRING_TEST_SUPPORT_H
#define LEXVANE_STRING_TEST_SUPPORT_H

#include "VeyStrSrc.h"

#include <string>
#include <vector>

namespace lexvane_test {

constexpr WORD kLangIds[] = {2052, 1028, 1033, 1036};

// Every string number a table holds: 1-47, 50-96 and 120-128.
inline std::vector<DWORD> AllNumbers()
{
    std::vector<DWORD> numbers;
    for (auto [first, last] : {std::pair<DWORD, DWORD>{1, 47}, {50, 96}, {120, 128}})
        for (DWORD n = first; n <= last; ++n)
            numbers.push_back(n);
    return numbers;
}

// All texts of the current language, one per line, in number order.
inline std::string Signature(CVeyStrSrc &source)
{
    std::string all;
    for (DWORD n : AllNumbers())
        all.append(source.fGetString(n)).push_back('\n');
    return all;
}

} // namespace lexvane_test

#endif
