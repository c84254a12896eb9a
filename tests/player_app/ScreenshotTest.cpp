/* A screenshot of the main window in view mode 4 playing the ceiling sample: every pane shows picture. */
#include "AppTestSupport.h"

#include "app/SettingsStore.h"
#include "playlayer/FecViewController.h"
#include "views/ChildViewDlg.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

/* Share of the pixels inside `r` that are not (near) black. */
double LitShare(const QImage &img, const QRect &r)
{
    const QRect area = r.intersected(img.rect());
    if (area.isEmpty())
        return 0.0;
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = img.pixel(x, y);
            lit += (qRed(p) + qGreen(p) + qBlue(p)) > 60 ? 1 : 0;
        }
    return static_cast<double>(lit) / (area.width() * area.height());
}

TEST(ScreenshotTest, NinePanesShowDewarpedPictures)
{
    CSettingsStore store;
    ASSERT_TRUE(store.WriteDword(kSettingCurViewMode, 4));
    ASSERT_TRUE(store.WriteDword(kSettingCurPlacingType, 3));
    auto dlg = MakeMainWindow(SampleMedia("ceiling_512.mp4"));
    ASSERT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
    ASSERT_EQ(dlg->m_nViewMode, 4);

    // Source picture in the centre cell, PTZ views 1 to 8 around it.
    const int panes[] = {11, 2, 3, 4, 5, 6, 7, 8, 9};
    QImage shot;
    auto allLit = [&] {
        shot = dlg->grab().toImage();
        for (int pane : panes) {
            const QRect r = dlg->m_pViewPanes[pane]->geometry().adjusted(2, 2, -2, -2);
            if (r.width() < 50 || LitShare(shot, r) < 0.3)
                return false;
        }
        return true;
    };
    const bool lit = WaitFor(allLit, 20000);
    shot.save(QStringLiteral(VV_BINARY_DIR "/tests/player_app/view-mode-4.png"));
    EXPECT_TRUE(lit);
    for (int pane : panes)
        EXPECT_GE(LitShare(shot, dlg->m_pViewPanes[pane]->geometry().adjusted(2, 2, -2, -2)), 0.3) << pane;
    // The panes hidden in this mode stay empty.
    for (int pane : {0, 1, 10})
        EXPECT_TRUE(dlg->m_pViewPanes[pane]->geometry().isEmpty()) << pane;
}

} // namespace
