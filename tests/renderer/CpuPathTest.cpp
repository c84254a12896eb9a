// The processor's dewarp path against the GPU programs: the same frames and
// views drawn both ways agree within two levels per channel; the path choice;
// table rebuilds after view moves.
#include "CaptureWindow.h"
#include "CpuFrame.h"
#include "CpuSampler.h"
#include "D3D9Renderer.h"
#include "DewarpMap.h"
#include "GpuDevice.h"
#include "GpuInfo.h"
#include "PlaneTiles.h"
#include "RenderTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

using glimra::D3D9Renderer;
using glimra::RenderPath;

struct View {
    const char *name;
    int format;
    LONG kind;
    float ptzX, ptzY;  // negative: no PTZ update
    float range;       // negative: no zoom update
    float angle;
    LONG transform;
};

// Draws one view of the frame on the given path and gives the window's image.
std::vector<uint8_t> Draw(RenderPath path, const View &v, const std::vector<uint8_t> &frame, int fw, int fh,
                          D3D9Renderer *keep = nullptr) {
    D3D9Renderer own;
    D3D9Renderer &r = keep ? *keep : own;
    rtest::MemoryWindow window;
    r.SetRenderPath(path);
    EXPECT_EQ(r.Init(uint32_t(v.format)), 1);
    EXPECT_EQ(r.FEC_UpDateCircyeParam(-0.05f, 1.05f, 0.03f, 0.97f), 1);
    const LONG port = v.kind == 0 ? 0 : 4;
    if (port) {
        EXPECT_EQ(r.AddSubPort(port, v.kind), 1);
    }
    if (v.range >= 0) {
        EXPECT_EQ(r.FEC_UpDateRangeParam(port, v.range), 1);
    }
    if (v.ptzX >= 0) {
        EXPECT_EQ(r.FEC_UpDatePTZPosition(port, v.ptzX, v.ptzY), 1);
    }
    if (v.kind >= 4 && v.kind <= 7) {
        EXPECT_EQ(r.FEC_UpDateWideScanAngle(port, v.angle), 1);
    }
    EXPECT_EQ(r.UpdateFrameData(frame.data(), uint32_t(fw), uint32_t(fh)), 1);
    EXPECT_EQ(r.SetTransform(v.transform), 1);
    EXPECT_EQ(r.UsesCpuPath(), path == RenderPath::Cpu);
    EXPECT_EQ(r.Display(port, window.Handle(), nullptr, nullptr), 1);
    return window.Image();
}

// Pixels whose channels differ by more than two levels. Where a view's edge
// meets the black-out border the two paths may round a coordinate to opposite
// sides, so a few such pixels are allowed.
constexpr int kLevels = 2;
constexpr double kMaxBorderShare = 0.001;

class PathAgreement : public ::testing::TestWithParam<View> {};

TEST_P(PathAgreement, CpuDrawsWhatTheProgramDraws) {
    const View &v = GetParam();
    const int fw = 512, fh = 384;
    const std::vector<uint8_t> frame = rtest::YuvFrame(v.format, fw, fh);
    const auto gpu = Draw(RenderPath::Gpu, v, frame, fw, fh);
    const auto cpu = Draw(RenderPath::Cpu, v, frame, fw, fh);
    const auto d = rtest::Compare(cpu, gpu, kLevels);
    EXPECT_LE(d.fractionOver, kMaxBorderShare) << "max " << d.maxDiff << " mean " << d.meanDiff;
    EXPECT_LT(d.meanDiff, 0.3);
}

const View kViews[] = {
    {"Plain", 1, 0, -1, -1, -1, 0, 1},
    {"PlainYuvTurnedQuarter", 3, 0, -1, -1, -1, 0, 2},
    {"PlainMirrored", 9, 0, -1, -1, -1, 0, 6},
    {"PtzA", 1, 1, 0.63f, 0.42f, 0.25f, 0, 1},
    {"PtzAZoomedIn", 1, 1, 0.4f, 0.35f, 0.9f, 0, 1},
    {"PtzAReversed", 3, 2, 0.36f, 0.62f, 0.1f, 0, 1},
    {"PtzB", 1, 3, 0.6f, 0.44f, 0.3f, 0, 1},
    {"PtzBUpsideDown", 1, 3, 0.45f, 0.55f, 0.5f, 0, 5},
    {"Panorama360EdgeTop", 1, 4, -1, -1, -1, 0.4f, 1},
    {"Panorama180EdgeTop", 1, 5, -1, -1, -1, 0.0f, 1},
    {"Panorama360CentreTop", 3, 6, -1, -1, -1, -0.7f, 1},
    {"Panorama180CentreTop", 1, 7, -1, -1, -1, 1.2f, 1},
    {"Stretch", 1, 8, -1, -1, -1, 0, 1},
};

INSTANTIATE_TEST_SUITE_P(Views, PathAgreement, ::testing::ValuesIn(kViews),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PathAgreement, OddChromaSizeAndTinyFrame) {
    for (const auto &[fw, fh] : {std::pair{38, 26}, std::pair{2, 2}}) {
        const std::vector<uint8_t> frame = rtest::YuvFrame(1, fw, fh);
        const View v{"", 1, 1, 0.55f, 0.45f, 0.2f, 0, 1};
        const auto d = rtest::Compare(Draw(RenderPath::Cpu, v, frame, fw, fh), Draw(RenderPath::Gpu, v, frame, fw, fh),
                                      kLevels);
        EXPECT_LE(d.fractionOver, kMaxBorderShare) << fw << "x" << fh << " max " << d.maxDiff;
    }
}

// A 203 x 37 view (not a multiple of eight wide) of a 300 x 220 frame, with
// black-out pixels for the programs that have them.
glimra::ViewGeometry SmallView(glimra::ProgramId program) {
    glimra::ViewGeometry g;
    g.program = program;
    const float constants[10] = {0.8f, 0.6f, 0.9f, 0.43589f, 1.5f, 0.3f, -0.1f, 1.1f, 0.0f, 1.0f};
    std::copy(std::begin(constants), std::end(constants), g.constants);
    g.frameWidth = 300;
    g.frameHeight = 220;
    g.viewWidth = 203;
    g.viewHeight = 37;
    return g;
}

const glimra::ProgramId kSmallViewPrograms[] = {glimra::ProgramId::PlainPlanar, glimra::ProgramId::PtzA,
                                                glimra::ProgramId::Panorama4, glimra::ProgramId::Panorama5,
                                                glimra::ProgramId::Stretch8};

// The eight-pixel code (rows stored or streamed) and the one-pixel code give
// the same bytes, also for views whose width is not a multiple of eight and
// for black-out pixels.
TEST(CpuSampler, WideAndPlainCodeAgree) {
    const int fw = 300, fh = 220;
    const std::vector<uint8_t> bytes = rtest::YuvFrame(3, fw, fh);
    glimra::CpuFrame frame;
    ASSERT_TRUE(frame.Load(*glimra::FindFrameFormat(3), bytes.data(), fw, fh));
    for (glimra::ProgramId program : kSmallViewPrograms) {
        const auto table = glimra::BuildRemapTable(SmallView(program));
        ASSERT_NE(table, nullptr);
        const size_t pitch = 203 * 4 + 12;
        std::vector<uint8_t> best(pitch * 37), streamed(pitch * 37), plain(pitch * 37);
        glimra::SampleRows(*table, frame, best.data(), pitch, 0, 37, glimra::SampleCode::Best);
        glimra::SampleRows(*table, frame, streamed.data(), pitch, 0, 37, glimra::SampleCode::Best,
                           glimra::ViewStore::Streamed);
        glimra::SampleRows(*table, frame, plain.data(), pitch, 0, 37, glimra::SampleCode::Scalar);
        EXPECT_EQ(best, plain) << "program " << int(program);
        EXPECT_EQ(streamed, plain) << "program " << int(program);
    }
}

// Each row's list of cache lines holds the line of every block its pixels
// read, and a block never runs over the end of its line.
TEST(CpuSampler, RowLinesCoverEveryBlock) {
    for (glimra::ProgramId program : kSmallViewPrograms) {
        const glimra::ViewGeometry g = SmallView(program);
        const auto table = glimra::BuildRemapTable(g);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->lines.size(), g.viewHeight);
        const size_t chromaStart = glimra::ChromaStart(g.frameWidth, g.frameHeight);
        for (uint32_t j = 0; j < g.viewHeight; ++j)
            for (uint32_t i = 0; i < g.viewWidth; ++i) {
                const size_t at = size_t(j) * g.viewWidth + i;
                if (table->luma[at] == glimra::kBlack) continue;
                const struct {
                    size_t offset, bytes;
                } blocks[] = {{table->luma[at], 4}, {chromaStart + table->chroma[at], 8}};
                for (const auto &b : blocks) {
                    const size_t line = b.offset / glimra::kCacheLine * glimra::kCacheLine;
                    EXPECT_LE(b.offset + b.bytes, line + glimra::kCacheLine);
                    ASSERT_NE(std::find(table->lines[j].begin(), table->lines[j].end(), line), table->lines[j].end())
                        << "program " << int(program) << " row " << j << " pixel " << i;
                }
            }
    }
}

// A view drawn straight into a window's own memory, the same view presented
// as a copy to a window that lends none, and a snapshot taken afterwards hold
// the same pixels; a snapshot after a frame of another size stays safe.
TEST(CpuPath, ViewInWindowMemoryEqualsPresentedCopyAndSnapshot) {
    const int fw = 512, fh = 384;
    const std::vector<uint8_t> frame = rtest::YuvFrame(1, fw, fh);
    D3D9Renderer r;
    const auto lent = Draw(RenderPath::Cpu, {"", 1, 1, 0.6f, 0.45f, 0.3f, 0, 1}, frame, fw, fh, &r);
    CaptureWindow copying(rtest::kW, rtest::kH);  // lends no memory: keeps copies of what is presented
    ASSERT_NE(copying.Handle(), nullptr);
    ASSERT_EQ(r.Display(4, copying.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(copying.Image(), lent);
    ASSERT_EQ(r.Display(0, copying.Handle(), nullptr, nullptr), 1);  // the copy now holds another view
    ASSERT_NE(copying.Image(), lent);

    rtest::MemoryWindow window;
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(window.Image(), lent);
    EXPECT_EQ(window.Presents(), 1);
    // The test runs once per path setting, possibly at the same time: a name of its own.
    const std::string bmp = ::testing::TempDir() + "cpu_path_snapshot_" + std::to_string(getpid()) + ".bmp";
    ASSERT_EQ(r.SnapShot(bmp.c_str(), 1), 1);
    std::ifstream in(bmp, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(b.size(), 54u + size_t(rtest::kW) * rtest::kH * 3);
    size_t differing = 0;
    for (int y = 0; y < rtest::kH; ++y)
        for (int x = 0; x < rtest::kW; ++x)
            for (int c = 0; c < 3; ++c)  // rows stored bottom first, BGR
                differing += b[54 + (size_t(rtest::kH - 1 - y) * rtest::kW + x) * 3 + c] !=
                             lent[(size_t(y) * rtest::kW + x) * 4 + c];
    EXPECT_EQ(differing, 0u);

    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    const std::vector<uint8_t> smaller = rtest::YuvFrame(1, 64, 48);
    ASSERT_EQ(r.UpdateFrameData(smaller.data(), 64, 48), 1);
    EXPECT_EQ(r.SnapShot(bmp.c_str(), 1), 1);
    std::remove(bmp.c_str());
}

TEST(RenderPathChoice, SoftwareRasterizerNames) {
    const struct {
        const char *name;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 swrast", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"", false},
        {nullptr, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vvgpu::IsSoftwareRendererName(c.name), c.software) << (c.name ? c.name : "null");
}

TEST(RenderPathChoice, AutomaticFollowsTheDeviceAndOnlyPlanarFormats) {
    // What this machine's device reports decides; the test runs on either kind.
    bool software = false;
    {
        vvgpu::CurrentScope scope;
        const auto device = vvgpu::GpuDevice::Create(scope, 8, 8);
        ASSERT_NE(device, nullptr);
        EXPECT_FALSE(device->RendererName().empty());
        software = device->IsSoftware();
        EXPECT_EQ(software, vvgpu::IsSoftwareRendererName(device->RendererName().c_str()));
    }
    const struct {
        int format;
        bool planar;
    } formats[] = {{1, true}, {3, true}, {9, true}, {2, false}, {12, false}};
    for (const auto &f : formats) {
        D3D9Renderer r;
        r.SetRenderPath(RenderPath::Auto);
        ASSERT_EQ(r.Init(uint32_t(f.format)), 1);
        const std::vector<uint8_t> frame(64 * 64 * 4, 0x80);
        ASSERT_EQ(r.UpdateFrameData(frame.data(), 64, 64), 1);
        rtest::MemoryWindow window;
        ASSERT_EQ(r.Display(0, window.Handle(), nullptr, nullptr), 1);
        EXPECT_EQ(r.UsesCpuPath(), f.planar && software) << "format " << f.format;
        r.SetRenderPath(RenderPath::Cpu);
        EXPECT_EQ(r.UsesCpuPath(), f.planar) << "format " << f.format;
        r.SetRenderPath(RenderPath::Gpu);
        EXPECT_FALSE(r.UsesCpuPath()) << "format " << f.format;
    }
}

TEST(RenderPathChoice, EnvironmentSetting) {
    const char *saved = std::getenv("GLIMRA_RENDER_PATH");
    const std::string keep = saved ? saved : "";
    const struct {
        const char *value;
        RenderPath path;
    } cases[] = {{"cpu", RenderPath::Cpu}, {"gpu", RenderPath::Gpu}, {"auto", RenderPath::Auto},
                 {"CPU", RenderPath::Auto}, {"", RenderPath::Auto}, {nullptr, RenderPath::Auto}};
    for (const auto &c : cases) {
        if (c.value)
            setenv("GLIMRA_RENDER_PATH", c.value, 1);
        else
            unsetenv("GLIMRA_RENDER_PATH");
        EXPECT_EQ(glimra::RenderPathSetting(), c.path) << (c.value ? c.value : "unset");
    }
    if (saved)
        setenv("GLIMRA_RENDER_PATH", keep.c_str(), 1);
    else
        unsetenv("GLIMRA_RENDER_PATH");
}

// A PTZ move while frames keep coming builds the new table in the
// background: the display right after it shows the old view or the new one,
// never anything else, and once the build is taken the new one. A move while
// the same picture is shown again (paused), a transform change and a new
// frame size take effect at the display itself.
TEST(TableRebuild, ViewMovesTransformsAndSizes) {
    const int fw = 256, fh = 192;
    const std::vector<uint8_t> frame = rtest::YuvFrame(1, fw, fh);
    std::vector<uint8_t> other = frame;
    for (size_t i = 0; i < size_t(fw) * fh; ++i) other[i] = uint8_t(255 - other[i]);
    const View before{"", 1, 1, 0.6f, 0.45f, 0.3f, 0, 1};
    const View after{"", 1, 1, 0.4f, 0.6f, 0.5f, 0, 1};
    const View still{"", 1, 1, 0.55f, 0.38f, 0.7f, 0, 1};
    const auto oldView = Draw(RenderPath::Cpu, before, other, fw, fh);
    const auto newView = Draw(RenderPath::Cpu, after, other, fw, fh);
    ASSERT_GT(rtest::Compare(oldView, newView, 2).fractionOver, 0.2);

    D3D9Renderer r;
    rtest::MemoryWindow window;
    Draw(RenderPath::Cpu, before, frame, fw, fh, &r);
    EXPECT_EQ(r.TableBuilds(4), 1);
    ASSERT_EQ(r.FEC_UpDateRangeParam(4, after.range), 1);
    ASSERT_EQ(r.FEC_UpDatePTZPosition(4, after.ptzX, after.ptzY), 1);
    ASSERT_EQ(r.UpdateFrameData(other.data(), fw, fh), 1);  // playing: the next frame
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    const auto during = window.Image();
    EXPECT_TRUE(during == oldView || during == newView);
    r.WaitForTableBuilds();
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(window.Image(), newView);
    EXPECT_EQ(r.TableBuilds(4), 2);

    // Paused: the same picture again; the moved view shows at once.
    ASSERT_EQ(r.FEC_UpDateRangeParam(4, still.range), 1);
    ASSERT_EQ(r.FEC_UpDatePTZPosition(4, still.ptzX, still.ptzY), 1);
    ASSERT_EQ(r.UpdateFrameData(other.data(), fw, fh), 1);
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(window.Image(), Draw(RenderPath::Cpu, still, other, fw, fh));

    // Transform: built before the display.
    ASSERT_EQ(r.SetTransform(3), 1);
    ASSERT_EQ(r.UpdateFrameData(frame.data(), fw, fh), 1);
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    View turned = still;
    turned.transform = 3;
    EXPECT_EQ(window.Image(), Draw(RenderPath::Cpu, turned, frame, fw, fh));

    // A new frame size: built before the display too.
    const std::vector<uint8_t> larger = rtest::YuvFrame(1, 320, 240);
    ASSERT_EQ(r.UpdateFrameData(larger.data(), 320, 240), 1);
    ASSERT_EQ(r.Display(4, window.Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(window.Image(), Draw(RenderPath::Cpu, turned, larger, 320, 240));
}

// The views of one frame in lent windows are drawn together: each window takes
// one picture per frame, the same as the port's view copied to a window that
// lends none. A port whose state changes between the displays of a frame is
// drawn again with its new state; a port whose window was cleared is not drawn
// until it is displayed again.
TEST(CpuPath, ViewsOfAFrameInLentWindowsMatchTheirCopies) {
    const int fw = 512, fh = 384;
    std::vector<uint8_t> frames[4];
    for (int i = 0; i < 4; ++i) {
        frames[i] = rtest::YuvFrame(1, fw, fh);
        for (size_t j = 0; j < size_t(fw) * fh; ++j) frames[i][j] = uint8_t(frames[i][j] + 37 * i);
    }
    D3D9Renderer r;
    r.SetRenderPath(RenderPath::Cpu);
    ASSERT_EQ(r.Init(1), 1);
    ASSERT_EQ(r.FEC_UpDateCircyeParam(-0.05f, 1.05f, 0.03f, 0.97f), 1);
    const LONG ports[3] = {1, 2, 3};
    ASSERT_EQ(r.AddSubPort(1, 1), 1);
    ASSERT_EQ(r.AddSubPort(2, 4), 1);
    ASSERT_EQ(r.AddSubPort(3, 2), 1);
    ASSERT_EQ(r.FEC_UpDatePTZPosition(1, 0.6f, 0.45f), 1);
    ASSERT_EQ(r.FEC_UpDateWideScanAngle(2, 0.7f), 1);
    rtest::MemoryWindow windows[3];
    CaptureWindow copying(rtest::kW, rtest::kH);
    ASSERT_NE(copying.Handle(), nullptr);
    const RECT whole{0, 0, rtest::kW, rtest::kH};
    // The port's view of the frame held now, copied through a present.
    auto copied = [&](LONG port) {
        EXPECT_EQ(r.Display(port, copying.Handle(), &whole, nullptr), 1);
        return copying.Image();
    };
    auto black = [] {
        std::vector<uint8_t> b(size_t(rtest::kW) * rtest::kH * 4, 0);
        for (size_t i = 3; i < b.size(); i += 4) b[i] = 0xFF;
        return b;
    }();

    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(f);
        int before[3];
        for (int i = 0; i < 3; ++i) before[i] = windows[i].Presents();
        ASSERT_EQ(r.UpdateFrameData(frames[f].data(), fw, fh), 1);
        ASSERT_EQ(r.Display(ports[0], windows[0].Handle(), nullptr, nullptr), 1);
        // In the third frame the transform changes after the first display.
        if (f == 2) {
            ASSERT_EQ(r.SetTransform(6), 1);
        }
        ASSERT_EQ(r.Display(ports[1], windows[1].Handle(), nullptr, nullptr), 1);
        ASSERT_EQ(r.Display(ports[2], windows[2].Handle(), nullptr, nullptr), 1);
        for (int i = 0; i < 3; ++i) {
            // The first display of a port clears its window first; after the
            // transform changes, the later ports are drawn once more.
            const int expected = f == 0 ? 2 : (f == 2 && i > 0) ? 2 : 1;
            EXPECT_EQ(windows[i].Presents() - before[i], expected) << i;
        }
        for (int i = 0; i < 3; ++i) {
            // Port 1 was drawn before the turn.
            if (f == 2 && i == 0) continue;
            EXPECT_EQ(windows[i].Image(), copied(ports[i])) << i;
        }
        if (f == 2) {
            ASSERT_EQ(r.SetTransform(1), 1);
            EXPECT_EQ(windows[0].Image(), copied(ports[0]));
        }
    }

    // Port 3's window cleared: the next frame's displays of ports 1 and 2 leave it black.
    ASSERT_EQ(r.Display(3, windows[2].Handle(), nullptr, nullptr), 1);
    const GLM_AREA clear{0, 0, 0, 255};
    ASSERT_EQ(r.SetDisplayRect(3, &clear, nullptr), 1);
    ASSERT_EQ(windows[2].Image(), black);
    ASSERT_EQ(r.UpdateFrameData(frames[3].data(), fw, fh), 1);
    ASSERT_EQ(r.Display(ports[0], windows[0].Handle(), nullptr, nullptr), 1);
    ASSERT_EQ(r.Display(ports[1], windows[1].Handle(), nullptr, nullptr), 1);
    EXPECT_EQ(windows[2].Image(), black);
    EXPECT_EQ(windows[0].Image(), copied(ports[0]));
    EXPECT_EQ(windows[1].Image(), copied(ports[1]));
}

}  // namespace
