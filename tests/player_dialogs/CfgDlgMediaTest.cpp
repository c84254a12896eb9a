// The circle-fitting dialog over the real play-control library: a generated recording plays in the
// dialog's video area with the circle drawn over its pictures, and closing the dialog gives the
// preview's port back. Skipped when the library or the sample media are not part of the build.
#include "DialogTestSupport.h"
#include "PlayLayerTestSupport.h"
#include "dialogs/CfgDlg.h"

#include <QTest>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>

namespace {

#if defined(REAL_VIDMOCTL_PATH) && defined(VV_MEDIA_DIR)

bool AnyNear(const QImage &picture, int x, int y, int radius, QRgb colour)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
            if (picture.valid(x + dx, y + dy) && (picture.pixel(x + dx, y + dy) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

TEST(CfgDlgMediaTest, TheRecordingPlaysInTheVideoAreaWithTheCircleOverIt)
{
    const std::string media = std::string(VV_MEDIA_DIR) + "/ceiling_512.mp4";
    if (!std::filesystem::exists(REAL_VIDMOCTL_PATH))
        GTEST_SKIP() << "play-control library not built";
    if (!std::filesystem::exists(media))
        GTEST_SKIP() << "sample media not generated";
    std::string error;
    const std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Load(REAL_VIDMOCTL_PATH, &error);
    ASSERT_TRUE(lib) << error;
    void *handle = dlopen(REAL_VIDMOCTL_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    const auto caps = reinterpret_cast<decltype(&Vidmo_GetCaps)>(dlsym(handle, "Vidmo_GetCaps"));
    const bool display = caps && (caps() & VIDMO_CAP_DISPLAY) != 0;
    dlclose(handle);
    if (!display)
        GTEST_SKIP() << "no GPU device for the display";

    FakeCfgController controller; // playing a file; circle (160, 60, 480, 420) in the 640 x 480 area
    MessageBoxRecorder boxes;
    CfgDlgOpener opener;
    opener.controller = &controller;
    opener.filePath = media;
    {
        CCfgDlg dlg(nullptr, EnglishStrings(), opener, lib);
        dlg.SetMessageBox(boxes.Box());
        ASSERT_TRUE(dlg.Create()) << (boxes.texts.empty() ? "" : boxes.texts[0].toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

        // The red circle at 45 degrees and the green box's top edge, in every picture from the first on.
        const QRgb red = qRgb(255, 0, 0);
        const QRgb green = qRgb(0x54, 0xD1, 0x57);
        EXPECT_TRUE(ProcessUntil(
            [&] {
                const QImage picture = dlg.VideoArea().FrameCopy();
                return !picture.isNull() && AnyNear(picture, 433, 113, 3, red) && AnyNear(picture, 250, 60, 3, green);
            },
            60000))
            << "pictures shown: " << dlg.VideoArea().PresentCount();
        QTest::mouseClick(dlg.Button(CCfgDlg::kIdOK), Qt::LeftButton);
        EXPECT_FALSE(dlg.HasPreview());
        ASSERT_EQ(controller.sets.size(), 1u);
        EXPECT_EQ(controller.sets[0], (std::vector<float>{0.25f, 0.75f, 0.125f, 0.875f}));
    }
    // Nothing kept a port: the lowest one is free again.
    LONG port = -1;
    ASSERT_TRUE(lib->Vidmo_GetPort(&port));
    EXPECT_EQ(port, 0);
    EXPECT_TRUE(lib->Vidmo_FreePort(port));
}

#endif

} // namespace
