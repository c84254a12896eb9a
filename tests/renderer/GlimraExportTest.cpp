// The 22 exports: results for null, unknown and destroyed handles, handles
// without renderer, the constant answers, and the export table of the library.
#include "RenderTestUtil.h"
#include "common/DynamicSymbols.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <string>

namespace {

// Every call that takes a handle, with harmless arguments; each must give 0
// for a handle that cannot be used.
LONG CallEveryHandleExport(void *h, int which, HWND window) {
    // A 4 x 4 frame of format 1 reads 16 + 4 + 4 = 24 bytes, so the buffer is large enough even if
    // a call gets through.
    static const uint8_t frame[64] = {};
    const GLM_POINT a{1, 1}, b{5, 5};
    const GLM_AREA area{0, 0, 10, 10};
    switch (which) {
        case 0: return GLM_Init(h, 1, GLM_RENDERER_GPU);
        case 1: return GLM_UpdateFrameData(h, frame, 4, 4);
        case 2: return GLM_Display(h, 0, window, nullptr, nullptr);
        // Reset gives 0 for a working handle too, so this case cannot tell a refused handle from
        // an accepted one.
        case 3: return GLM_Reset(h);
        case 4: return GLM_SetDisplayRect(h, 0, &area, &area);
        case 5: return GLM_SetCallBack(h, 0, nullptr, nullptr, nullptr);
        case 6: return GLM_SetTransform(h, 2);
        case 7: return GLM_DrawLine(h, &a, &b, nullptr, 0);
        case 8: return GLM_DrawRect(h, &area, nullptr, 0);
        case 9: return GLM_DrawCircle(h, &a, 3, 3, nullptr, 0);
        case 10: return GLM_AddSubPort(h, 1, 1);
        case 11: return GLM_DelSubPort(h, 0);
        case 12: return GLM_FEC_UpDatePTZPosition(h, 1, 0.5f, 0.5f);
        case 13: return GLM_FEC_UpDateRangeParam(h, 1, 0.5f);
        case 14: return GLM_FEC_UpDateWideScanAngle(h, 1, 0.5f);
        case 15: return GLM_FEC_UpDateCircyeParam(h, 0, 1, 0, 1);
        case 16: return GLM_DestroyHandle(h);
    }
    // A number without a case gives -1, which fails the callers' comparison with 0 if the count
    // below grows past the switch.
    return -1;
}
// Must stay one above the last case number. GLM_GetLastError also takes a handle but answers 1
// even for null, so it is checked in ConstantAnswers instead.
constexpr int kHandleExports = 17;

TEST(GlimraExports, NullUnknownAndDestroyedHandlesAreRefused) {
    rtest::MemoryWindow window;
    void *destroyed = GLM_CreateHandle();
    ASSERT_NE(destroyed, nullptr);
    // The handle gets a renderer first, so the test covers one that was fully in use before it was
    // destroyed. No handle is created afterwards, as a new one might receive the same address and
    // make the old pointer valid again.
    ASSERT_EQ(GLM_Init(destroyed, 1, GLM_RENDERER_GPU), 1);
    ASSERT_EQ(GLM_DestroyHandle(destroyed), 1);
    int local = 0;
    // The address of local was never given out as a handle and has only an int behind it, so a
    // call must refuse it without using it as an object.
    void *const handles[] = {nullptr, destroyed, &local};
    for (void *h : handles)
        for (int which = 0; which < kHandleExports; ++which)
            EXPECT_EQ(CallEveryHandleExport(h, which, window.Handle()), 0) << "export " << which << " handle " << h;
}

TEST(GlimraExports, HandleWithoutRendererRefusesLockedCalls) {
    rtest::MemoryWindow window;
    void *h = GLM_CreateHandle();
    ASSERT_NE(h, nullptr);
    // Renderer kind 2 makes nothing.
    EXPECT_EQ(GLM_Init(h, 1, 2), 0);
    // Runs from 1 to 15. Init (0) would make a renderer and DestroyHandle (16) would end the
    // handle that is still needed below.
    for (int which = 1; which < kHandleExports - 1; ++which)
        EXPECT_EQ(CallEveryHandleExport(h, which, window.Handle()), 0) << "export " << which;
    // Kind 1 then works, and the handle is destroyed normally.
    EXPECT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    EXPECT_EQ(GLM_DestroyHandle(h), 1);
    EXPECT_EQ(GLM_DestroyHandle(h), 0);
}

TEST(GlimraExports, DestroyWithoutInitGivesOne) {
    void *h = GLM_CreateHandle();
    ASSERT_NE(h, nullptr);
    // The result concerns the handle alone: it is 1 although no renderer was ever made.
    EXPECT_EQ(GLM_DestroyHandle(h), 1);
    EXPECT_EQ(GLM_DestroyHandle(nullptr), 0);
}

TEST(GlimraExports, ConstantAnswers) {
    // The text pointer is optional; with null only the number comes back.
    EXPECT_EQ(GLM_GetSDKVersion(nullptr), 20120718);
    const char *text = nullptr;
    EXPECT_EQ(GLM_GetSDKVersion(&text), 20120718);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "20120718 svn 2755");
    EXPECT_EQ(GLM_GetCapability(), 1);
    EXPECT_EQ(GLM_GetLastError(nullptr), 1);
    EXPECT_EQ(GLM_DrawPixels(0, 1, 2, 3, 4, 5), 1);
    EXPECT_EQ(GLM_DrawPixels(0xFFFFFFFFu, 0, 0, 0, 0, 0), 1);
    rtest::Handle h;
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    EXPECT_EQ(GLM_Reset(h), 0);
    // Still 1 straight after a call that returned 0, so this value does not tell a caller why a
    // call failed.
    EXPECT_EQ(GLM_GetLastError(h), 1);
}

// Ports 1 to 31 can be added; port 0 cannot, as Init makes it. The order matters: the second add
// of 5 fails because it exists, the second delete because it is gone. At the end 31 is the only
// added port left, so SetCallBack works there but not on 5, and port 6 never existed.
TEST(GlimraExports, SubPortsRange) {
    rtest::Handle h;
    ASSERT_EQ(GLM_Init(h, 1, GLM_RENDERER_GPU), 1);
    EXPECT_EQ(GLM_AddSubPort(h, 0, 1), 0);
    EXPECT_EQ(GLM_AddSubPort(h, 32, 1), 0);
    EXPECT_EQ(GLM_AddSubPort(h, -3, 1), 0);
    EXPECT_EQ(GLM_AddSubPort(h, 5, 1), 1);
    EXPECT_EQ(GLM_AddSubPort(h, 5, 1), 0);
    EXPECT_EQ(GLM_AddSubPort(h, 31, 4), 1);
    EXPECT_EQ(GLM_DelSubPort(h, 5), 1);
    EXPECT_EQ(GLM_DelSubPort(h, 5), 0);
    EXPECT_EQ(GLM_DelSubPort(h, 32), 0);
    EXPECT_EQ(GLM_SetCallBack(h, 5, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GLM_SetCallBack(h, 31, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(GLM_SetDisplayRect(h, 6, nullptr, nullptr), 0);
}

// The 22 exported functions of the library, by name.
const char *const kGlmExports[] = {
    "GLM_CreateHandle",          "GLM_Init",
    "GLM_DestroyHandle",         "GLM_UpdateFrameData",
    "GLM_Display",               "GLM_Reset",
    "GLM_SetDisplayRect",        "GLM_SetCallBack",
    "GLM_SetTransform",          "GLM_DrawLine",
    "GLM_DrawRect",              "GLM_DrawCircle",
    "GLM_DrawPixels",            "GLM_AddSubPort",
    "GLM_DelSubPort",            "GLM_FEC_UpDatePTZPosition",
    "GLM_FEC_UpDateRangeParam",  "GLM_FEC_UpDateWideScanAngle",
    "GLM_FEC_UpDateCircyeParam", "GLM_GetCapability",
    "GLM_GetLastError",          "GLM_GetSDKVersion",
};

TEST(GlimraExports, LibraryExportsExactlyTheGlmFunctions) {
    const std::string path = std::string(VV_BINARY_DIR) + "/lib/libglimra.so";
    // The dynamic symbol table holds these names and nothing else.
    const std::set<std::string> expected(std::begin(kGlmExports), std::end(kGlmExports));
    // The set drops duplicates, so 22 also shows that no name is listed twice.
    ASSERT_EQ(expected.size(), 22u);
    const std::set<std::string> exported = vvtest::DefinedDynamicSymbols(path);
    ASSERT_FALSE(exported.empty()) << "nm found no symbols in " << path;
    // The two loops check both directions, so a missing name and an extra one are each reported by
    // name.
    for (const std::string &name : expected) EXPECT_TRUE(exported.count(name)) << "not exported: " << name;
    for (const std::string &name : exported) EXPECT_TRUE(expected.count(name)) << "exported but not listed: " << name;
    // Each is reachable by name in the loaded library.
    void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW binds the library's functions at load, so an unresolved one fails here with its
    // reason rather than at a later call.
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char *name : kGlmExports) EXPECT_NE(dlsym(lib, name), nullptr) << name;
    // Internal functions stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN6glimra16RendererOfHandleEPv"), nullptr);
    // dlsym also gives null for a name that does not exist, so these mangled names must follow any
    // rename or change of parameters; otherwise the check passes without testing anything.
    EXPECT_EQ(dlsym(lib, "_ZN6glimra15FindFrameFormatEj"), nullptr);
    // The library's own handle works end to end.
    auto create = reinterpret_cast<void *(*)()>(dlsym(lib, "GLM_CreateHandle"));
    // dlsym carries no type, so the casts must match the declared signatures exactly.
    auto destroy = reinterpret_cast<BOOL (*)(void *)>(dlsym(lib, "GLM_DestroyHandle"));
    ASSERT_TRUE(create && destroy);
    void *h = create();
    EXPECT_NE(h, nullptr);
    EXPECT_EQ(destroy(h), 1);
    // Comes last because create and destroy point into the library and must not be called once it
    // is unloaded.
    dlclose(lib);
}

}  // namespace
