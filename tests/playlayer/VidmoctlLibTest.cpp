// Binding the play-control library at run time: a complete library binds, a missing library or one
// that lacks an entry point is refused with the reason.
#include "PlayLayerTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(VidmoctlLibTest, ACompleteLibraryBindsEveryEntryPoint)
{
    std::string error;
    const auto lib = CVidmoctlLib::Load(FAKE_VIDMOCTL_PATH, &error);
    ASSERT_TRUE(lib) << error;
#define VV_EXPECT_BOUND(name) EXPECT_NE(lib->name, nullptr) << #name;
    VV_VIDMOCTL_ENTRY_POINTS(VV_EXPECT_BOUND)
#undef VV_EXPECT_BOUND
    LONG port = -1;
    EXPECT_TRUE(lib->Vidmo_GetPort(&port));
    EXPECT_EQ(port, 5);
}

TEST(VidmoctlLibTest, LibrariesThatCannotBeUsedAreRefusedWithTheReason)
{
    struct Case {
        std::string nameOrPath;
        std::string reasonPart;
    };
    const Case cases[] = {
        {"", "no library name"},
        {"/nonexistent/folder/libvidmoctl.so", "/nonexistent/folder/libvidmoctl.so"},
        {"libvidmoctl-absent-here.so", "libvidmoctl-absent-here.so"},
        {FAKE_VIDMOCTL_NO_PTZ2WINDOW_PATH, "lacks Vidmo_FEC_PTZ2Window"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nameOrPath);
        std::string error;
        EXPECT_FALSE(CVidmoctlLib::Load(c.nameOrPath, &error));
        EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    }
}

} // namespace
