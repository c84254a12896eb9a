/*
 * The picture static of a view pane lends its memory for a whole picture of
 * its size: the renderer draws a view straight into it, and the pane shows the
 * same pixels as when the renderer copies the view in through a present. Both
 * paths draw the same frame and view into one pane; a resize between frames
 * makes the pane refuse the old size until it has that size again. Skipped
 * without a GPU device.
 */
#include "views/PictureStatic.h"

#include "Glimra.h"
#include "VvWindow.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kViewW = GLM_BACKBUFFER_WIDTH, kViewH = GLM_BACKBUFFER_HEIGHT;
constexpr int kFrameSide = 512;
constexpr LONG kPlanarYuv = 3;  // planar 4:2:0 Y, U, V
constexpr LONG kPtzPort = 1, kPtzKind = 1;

// A fisheye-like 4:2:0 frame: a disc of varied colours on black, varied by phase.
std::vector<BYTE> FisheyeFrame(int phase)
{
    const size_t luma = size_t(kFrameSide) * kFrameSide, chroma = luma / 4;
    std::vector<BYTE> f(luma + chroma * 2, 128);
    const double c = kFrameSide / 2.0;
    for (int y = 0; y < kFrameSide; ++y)
        for (int x = 0; x < kFrameSide; ++x) {
            const bool outside = std::hypot(x - c, y - c) > c;
            f[size_t(y) * kFrameSide + x] = outside ? 16 : BYTE((x * 3 + y * 5 + phase * 40) & 0xFF);
        }
    const int h = kFrameSide / 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < h; ++x) {
            f[luma + size_t(y) * h + x] = BYTE(64 + ((x + phase * 17) & 0x7F));
            f[luma + chroma + size_t(y) * h + x] = BYTE(64 + ((y * 2 + phase * 29) & 0x7F));
        }
    return f;
}

// The pane's picture as painted (its paintEvent), bytes of a 32-bit image with the alpha ignored.
QImage Painted(CPictureStatic &pane)
{
    QImage painted(pane.size(), QImage::Format_RGB32);
    painted.fill(Qt::white);
    pane.render(&painted);
    return painted;
}

QImage Black(const QSize &size)
{
    QImage black(size, QImage::Format_RGB32);
    black.fill(Qt::black);
    return black;
}

// Pixels whose colour differs between the two pictures of one size.
int Differences(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.format() != QImage::Format_RGB32 || b.format() != QImage::Format_RGB32) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *ra = reinterpret_cast<const uint32_t *>(a.constScanLine(y));
        const auto *rb = reinterpret_cast<const uint32_t *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) n += ((ra[x] ^ rb[x]) & 0xFFFFFFu) != 0;
    }
    return n;
}

class PaneMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Views of planar frames go into lent memory only on the processor's path.
        setenv("GLIMRA_RENDER_PATH", "cpu", 1);
        m_glm = GLM_CreateHandle();
        ASSERT_NE(m_glm, nullptr);
        if (GLM_Init(m_glm, kPlanarYuv, GLM_RENDERER_GPU) != 1) GTEST_SKIP() << "no GPU device";
        ASSERT_TRUE(GLM_AddSubPort(m_glm, kPtzPort, kPtzKind));
        ASSERT_TRUE(GLM_FEC_UpDateRangeParam(m_glm, kPtzPort, 0.3f));
        ASSERT_TRUE(GLM_FEC_UpDatePTZPosition(m_glm, kPtzPort, 0.3f, 0.4f));
        m_pane = new CPictureStatic(&m_parent);
        m_parent.resize(kViewW + 20, kViewH + 20);
        m_parent.show();
        Resize(kViewW, kViewH);
    }
    void TearDown() override
    {
        if (m_glm) GLM_DestroyHandle(m_glm);
        unsetenv("GLIMRA_RENDER_PATH");
    }

    void Resize(int w, int h)
    {
        m_pane->resize(w, h);
        LONG cw = 0, ch = 0;
        ASSERT_TRUE(VvWindow_GetClientSize(m_pane->GetHwnd(), &cw, &ch));
        ASSERT_EQ(cw, w);
        ASSERT_EQ(ch, h);
    }

    // Displays the PTZ view of the current frame: lent when the pane has the
    // view's size, else (and always with a whole-view source rectangle) copied
    // in through a present.
    void Display(bool copied)
    {
        const long before = m_pane->PresentCount(), lentBefore = m_pane->LentCount();
        const bool lends = !copied && m_pane->size() == QSize(kViewW, kViewH);
        const RECT whole{0, 0, kViewW, kViewH};
        ASSERT_TRUE(GLM_Display(m_glm, kPtzPort, m_pane->GetHwnd(), copied ? &whole : nullptr, nullptr));
        // The first display of the port clears the window first.
        ASSERT_EQ(m_pane->PresentCount() - before, m_cleared ? 1 : 2);
        ASSERT_EQ(m_pane->LentCount() - lentBefore, lends ? 1 : 0);
        m_cleared = true;
    }

    // True when the pane lends its memory for a w x h picture now (and takes it back).
    bool Lends(LONG w, LONG h)
    {
        VV_DRAW_SURFACE surface{};
        if (!VvWindow_BeginDraw(m_pane->GetHwnd(), w, h, &surface)) return false;
        VvWindow_EndDraw(&surface);
        return true;
    }

    void *m_glm = nullptr;
    bool m_cleared = false;
    QWidget m_parent;
    CPictureStatic *m_pane = nullptr;
};

TEST_F(PaneMemory, LentAndCopiedViewsShowTheSamePixelsAcrossAResize)
{
    EXPECT_TRUE(Lends(kViewW, kViewH));
    EXPECT_FALSE(Lends(kViewW / 2, kViewH / 2));

    // Frame 1 at the view's size: drawn into the pane's memory, then copied in.
    const std::vector<BYTE> first = FisheyeFrame(1);
    ASSERT_TRUE(GLM_UpdateFrameData(m_glm, first.data(), kFrameSide, kFrameSide));
    Display(false);
    const QImage lent = m_pane->FrameCopy();
    const QImage lentPainted = Painted(*m_pane);
    Display(true);
    const QImage copied = m_pane->FrameCopy();
    ASSERT_EQ(lent.size(), QSize(kViewW, kViewH));
    EXPECT_EQ(Differences(lent, copied), 0);
    EXPECT_EQ(Differences(lentPainted, Painted(*m_pane)), 0);
    // Not a blank picture: the view shows the frame's colours.
    EXPECT_GT(Differences(lent, Black(lent.size())), kViewW * kViewH / 2);

    // Frame 2 at half the size: the pane lends nothing of the view's size and takes a scaled present.
    Resize(kViewW / 2, kViewH / 2);
    EXPECT_FALSE(Lends(kViewW, kViewH));
    EXPECT_TRUE(Lends(kViewW / 2, kViewH / 2));
    const std::vector<BYTE> second = FisheyeFrame(2);
    ASSERT_TRUE(GLM_UpdateFrameData(m_glm, second.data(), kFrameSide, kFrameSide));
    Display(false);
    EXPECT_EQ(m_pane->FrameCopy().size(), QSize(kViewW / 2, kViewH / 2));
    EXPECT_EQ(Painted(*m_pane).size(), QSize(kViewW / 2, kViewH / 2));

    // Back at the view's size, frame 2 both ways: the same again, and another picture than frame 1's.
    Resize(kViewW, kViewH);
    Display(false);
    const QImage lent2 = m_pane->FrameCopy();
    const QImage lent2Painted = Painted(*m_pane);
    Display(true);
    EXPECT_EQ(Differences(lent2, m_pane->FrameCopy()), 0);
    EXPECT_EQ(Differences(lent2Painted, Painted(*m_pane)), 0);
    EXPECT_GT(Differences(lent, lent2), 0);
}

// Blanked, the pane drops lent pictures as it drops presents, and shows them again once unblanked.
TEST_F(PaneMemory, ABlankPaneDropsLentPictures)
{
    const std::vector<BYTE> frame = FisheyeFrame(3);
    ASSERT_TRUE(GLM_UpdateFrameData(m_glm, frame.data(), kFrameSide, kFrameSide));
    m_pane->SetBlank(true);
    ASSERT_TRUE(GLM_Display(m_glm, kPtzPort, m_pane->GetHwnd(), nullptr, nullptr));
    EXPECT_EQ(m_pane->PresentCount(), 0);
    m_cleared = true;
    EXPECT_TRUE(m_pane->FrameCopy().isNull());
    EXPECT_EQ(Differences(Painted(*m_pane), Black(m_pane->size())), 0);

    m_pane->SetBlank(false);
    Display(false);
    EXPECT_EQ(m_pane->FrameCopy().size(), QSize(kViewW, kViewH));
}

}  // namespace
