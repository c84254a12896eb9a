/*
 * Loads a small probe library through the QPR loader functions and through the CQprLibrary class,
 * and calls its one function to show that the symbol found is usable. The tests reach the library
 * by bare name or by a full path built from the test program's own directory, so program and probe
 * must lie together. Each successful plain load is matched by a free, while the class objects are
 * left to their destructors.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "QprUtil.h"

namespace {

const char kProbeName[] = "libqprutilprobe.so";
// Must match the probe's signature, since the symbol arrives untyped and is cast to this.
typedef int (*ProbeFunc)();

// Directory of the test program, where the probe library is built.
std::string ProgramDir() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    // An empty result stands for failure. The length is used below because readlink adds no
    // terminator.
    if (n <= 0) return {};
    std::string p(path, (size_t)n);
    // Cuts at the last slash: "/opt/t/prog" gives "/opt/t".
    return p.substr(0, p.rfind('/'));
}

TEST(QprLibrary, BareNameIsFoundBesideTheRuntime) {
    // The probe is not on the standard search path: only the search in the
    // runtime's own directory finds it.
    QPR_HANDLE h = QPR_LoadLibrary(kProbeName);
    ASSERT_NE(nullptr, h);
    auto func = reinterpret_cast<ProbeFunc>(QPR_GetLibrarySymbol(h, "qpr_util_probe_value"));
    ASSERT_NE(nullptr, func);
    EXPECT_EQ(4242, func());
    EXPECT_EQ(nullptr, QPR_GetLibrarySymbol(h, "no_such_symbol"));
    EXPECT_EQ(nullptr, QPR_GetLibrarySymbol(h, nullptr));
    EXPECT_EQ(0, QPR_FreeLibrary(h));
}

TEST(QprLibrary, BothSeparatorsNameTheSameLibrary) {
    std::string dir = ProgramDir();
    std::string slashed = dir + "/" + kProbeName;
    std::string backslashed = slashed;
    for (char &c : backslashed)
        if (c == '/') c = '\\';
    QPR_HANDLE a = QPR_LoadLibrary(slashed.c_str());
    QPR_HANDLE b = QPR_LoadLibrary(backslashed.c_str());
    ASSERT_NE(nullptr, a);
    // Equal handles mean one library loaded twice; each load took a reference, hence two frees.
    EXPECT_EQ(a, b);
    EXPECT_EQ(0, QPR_FreeLibrary(b));
    EXPECT_EQ(0, QPR_FreeLibrary(a));
}

TEST(QprLibrary, RefusedArguments) {
    EXPECT_EQ(nullptr, QPR_LoadLibrary(nullptr));
    EXPECT_EQ(nullptr, QPR_LoadLibrary("libqpr_no_such_library.so"));
    // Together with the added "b" the path has 260 characters, the shortest length refused here
    // for size.
    std::string longPath(259, 'a');
    longPath[0] = '/';
    EXPECT_EQ(nullptr, QPR_LoadLibrary((longPath + "b").c_str()));  // 260 characters
    EXPECT_EQ(-1, QPR_FreeLibrary(nullptr));
    EXPECT_EQ(nullptr, QPR_GetLibrarySymbol(nullptr, "x"));
}

TEST(QprLibrary, LoaderClassOwnsItsReference) {
    CQprLibrary empty;
    EXPECT_EQ(nullptr, empty.GetHandle());
    CQprLibrary tooLong(std::string(260, 'a').c_str());
    EXPECT_EQ(nullptr, tooLong.GetHandle());

    std::string backslashed = ProgramDir() + "\\" + kProbeName;
    CQprLibrary *original = new CQprLibrary(backslashed.c_str());
    ASSERT_NE(nullptr, original->GetHandle());
    // The stored path is the converted one, with forward slashes.
    EXPECT_EQ(ProgramDir() + "/" + kProbeName, original->GetPath());
    CQprLibrary copy(*original);
    EXPECT_EQ(original->GetHandle(), copy.GetHandle());
    delete original;
    // The copy's own reference keeps the library loaded.
    auto func = reinterpret_cast<ProbeFunc>(copy.GetSymbol("qpr_util_probe_value"));
    ASSERT_NE(nullptr, func);
    EXPECT_EQ(4242, func());

    CQprLibrary adopted(QPR_LoadLibrary(kProbeName));
    // A bare name and a full path lead to the same loaded library, so the handles agree.
    EXPECT_EQ(copy.GetHandle(), adopted.GetHandle());
}

}  // namespace
