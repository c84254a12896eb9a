// The export list against the shared library: the exported symbols are
// exactly the list, every listed export is declared in the public header, and
// every export that checks initialisation fails with error 3 before Init.
#include <gtest/gtest.h>

#include <ctype.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "Brevant.h"
#include "common/DynamicSymbols.h"

namespace {

enum ResultKind { RESULT_BOOL, RESULT_HANDLE, RESULT_VALUE_M1, RESULT_VALUE_0, RESULT_TEXT, RESULT_CODE };
enum InitCheck { CHECKS_INIT, SKIPS_INIT };

// Calls a function with a value-initialised argument of each parameter type
// (nulls, zeros) and gives its result widened to 64 bits.
template <typename R, typename... A>
int64_t CallWithZeros(R (*fn)(A...)) {
    if constexpr (std::is_void_v<R>) {
        fn(A{}...);
        return 0;
    } else if constexpr (std::is_pointer_v<R>) {
        return fn(A{}...) != nullptr;
    } else {
        return static_cast<int64_t>(fn(A{}...));
    }
}

struct ExportRow {
    ResultKind kind;
    const char *name;
    InitCheck check;
    int64_t (*call)();
    bool resultIsUnsigned;
};

template <typename R, typename... A>
constexpr bool IsUnsignedResult(R (*)(A...)) {
    return std::is_unsigned_v<R>;
}

#define VV_EXPORT_ROW(kind, name, check) \
    {kind, #name, check, [] { return CallWithZeros(&name); }, IsUnsignedResult(&name)},
const ExportRow kExports[] = {
#include "export/ExportList.inc"
};
#undef VV_EXPORT_ROW

TEST(ExportList, SharedLibraryExportsExactlyTheList) {
    std::set<std::string> listed;
    for (const ExportRow &row : kExports) EXPECT_TRUE(listed.insert(row.name).second) << "listed twice: " << row.name;
    std::set<std::string> exported = vvtest::DefinedDynamicSymbols(BREVANT_LIBRARY_PATH);
    ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << BREVANT_LIBRARY_PATH;
    for (const std::string &name : listed) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
    for (const std::string &name : exported) EXPECT_TRUE(listed.count(name)) << "exported but not listed: " << name;
}

// The functions the public header declares: every name behind NET_VIG_API.
std::set<std::string> DeclaredFunctions() {
    std::ifstream in(BREVANT_HEADER_PATH);
    std::stringstream text;
    text << in.rdbuf();
    const std::string header = text.str();
    std::set<std::string> names;
    const std::string marker = "NET_VIG_API";
    for (size_t at = header.find(marker); at != std::string::npos; at = header.find(marker, at + 1)) {
        // The marker's own definition declares nothing.
        if (at >= 8 && header.compare(at - 8, 8, "#define ") == 0) continue;
        // The function name is the word in front of the first parenthesis behind the marker.
        size_t end = header.find('(', at);
        if (end == std::string::npos) break;
        while (end > at && isspace((unsigned char)header[end - 1])) --end;
        size_t begin = end;
        while (begin > at && (isalnum((unsigned char)header[begin - 1]) || header[begin - 1] == '_')) --begin;
        if (begin < end && begin > at + marker.size()) names.insert(header.substr(begin, end - begin));
    }
    return names;
}

TEST(ExportList, HeaderDeclaresExactlyTheList) {
    std::set<std::string> listed;
    for (const ExportRow &row : kExports) listed.insert(row.name);
    const std::set<std::string> declared = DeclaredFunctions();
    ASSERT_FALSE(declared.empty()) << "no declaration found in " << BREVANT_HEADER_PATH;
    for (const std::string &name : listed) EXPECT_TRUE(declared.count(name)) << "listed, not declared: " << name;
    for (const std::string &name : declared) EXPECT_TRUE(listed.count(name)) << "declared, not listed: " << name;
}

// Sets a last error other than 3 before NET_VIG_Init: the video-effect query
// checks its level pointers before the initialisation and fails without them
// with error 17.
void SetParameterError() { NET_VIG_ClientGetVideoEffect(0, nullptr, nullptr, nullptr, nullptr); }

TEST(ExportList, EveryExportFailsWithError3BeforeInit) {
    for (const ExportRow &row : kExports) {
        if (row.check != CHECKS_INIT) continue;
        SCOPED_TRACE(row.name);
        // Each row starts from another error, so an export that skips the check
        // cannot pass on the 3 that the row before it left.
        SetParameterError();
        ASSERT_EQ(NET_VIG_GetLastError(), 17u);
        int64_t result = row.call();
        switch (row.kind) {
            case RESULT_BOOL:
            case RESULT_VALUE_0: EXPECT_EQ(result, 0); break;
            case RESULT_HANDLE:
            case RESULT_VALUE_M1:
                EXPECT_EQ(result, row.resultIsUnsigned ? int64_t(0xFFFFFFFFu) : int64_t(-1));
                break;
            case RESULT_TEXT:
            case RESULT_CODE: break;
        }
        EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    }
}

TEST(ExportList, ErrorFunctionsWorkBeforeInit) {
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    EXPECT_EQ(NET_VIG_Cleanup(), FALSE);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    LONG code = 0;
    EXPECT_STREQ(NET_VIG_GetErrorMsg(&code), "SDK is not initialized.");
    EXPECT_EQ(code, 3);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u) << "reading the text leaves the error";
    EXPECT_STREQ(NET_VIG_GetErrorMsg(nullptr), "SDK is not initialized.");
}

}  // namespace
