// The window layer: registered windows with their callbacks, stale handles,
// presentation rectangles and the memory window.
#include "VvWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

struct Recorder {
    LONG width = 320, height = 200;
    int presents = 0;
    RECT lastSource{}, lastDestination{};
    std::vector<UINT> messages;
    std::atomic<bool> slow{false};
    std::atomic<bool> inPresent{false};
};

BOOL RecGetSize(void *user, LONG *w, LONG *h) {
    auto *r = static_cast<Recorder *>(user);
    *w = r->width;
    *h = r->height;
    return TRUE;
}
void RecPresent(void *user, const VV_DC *, const RECT *src, const RECT *dst) {
    auto *r = static_cast<Recorder *>(user);
    r->inPresent = true;
    if (r->slow) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++r->presents;
    r->lastSource = *src;
    r->lastDestination = *dst;
    r->inPresent = false;
}
BOOL RecPost(void *user, UINT msg, WPARAM, LPARAM) {
    static_cast<Recorder *>(user)->messages.push_back(msg);
    return TRUE;
}

const VV_WINDOW_CALLBACKS kCallbacks{RecGetSize, RecPresent, RecPost, nullptr, nullptr};

struct Image {
    std::vector<uint8_t> pixels;
    VV_DC dc;
    Image(int w, int h) : pixels(size_t(w) * h * 4), dc{pixels.data(), w * 4, w, h} {}
};

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WindowLayer, RegisteredWindowReachesItsCallbacks) {
    Recorder rec;
    HWND w = VvWindow_Register(&kCallbacks, &rec);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(VvWindow_IsWindow(w));
    LONG width = 0, height = 0;
    EXPECT_TRUE(VvWindow_GetClientSize(w, &width, &height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(VvWindow_PostMessage(w, 0x401, 1, 2));
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0], 0x401u);

    Image img(100, 80);
    // Null rectangles: the whole image into the whole client area.
    EXPECT_TRUE(VvWindow_Present(w, &img.dc, nullptr, nullptr));
    EXPECT_TRUE(SameRect(rec.lastSource, RECT{0, 0, 100, 80}));
    EXPECT_TRUE(SameRect(rec.lastDestination, RECT{0, 0, 320, 200}));
    // A source beyond the image is clipped; an empty one presents nothing.
    const RECT wide{-10, 20, 500, 90}, dst{5, 5, 50, 50}, empty{10, 10, 10, 40};
    EXPECT_TRUE(VvWindow_Present(w, &img.dc, &wide, &dst));
    EXPECT_TRUE(SameRect(rec.lastSource, RECT{0, 20, 100, 80}));
    EXPECT_TRUE(SameRect(rec.lastDestination, dst));
    EXPECT_FALSE(VvWindow_Present(w, &img.dc, &empty, &dst));
    EXPECT_EQ(rec.presents, 2);

    EXPECT_TRUE(VvWindow_Unregister(w));
    EXPECT_FALSE(VvWindow_IsWindow(w));
    EXPECT_FALSE(VvWindow_GetClientSize(w, &width, &height));
    EXPECT_FALSE(VvWindow_PostMessage(w, 1, 0, 0));
    EXPECT_FALSE(VvWindow_Present(w, &img.dc, nullptr, nullptr));
    EXPECT_FALSE(VvWindow_Unregister(w));
    EXPECT_EQ(rec.presents, 2);
}

TEST(WindowLayer, BadArgumentsAreRefused) {
    Recorder rec;
    VV_WINDOW_CALLBACKS missing = kCallbacks;
    missing.present = nullptr;
    EXPECT_EQ(VvWindow_Register(nullptr, &rec), nullptr);
    EXPECT_EQ(VvWindow_Register(&missing, &rec), nullptr);
    HWND w = VvWindow_Register(&kCallbacks, &rec);
    ASSERT_NE(w, nullptr);
    Image img(4, 4);
    VV_DC bad = img.dc;
    bad.pitch = 4;  // shorter than a row
    EXPECT_FALSE(VvWindow_Present(w, &bad, nullptr, nullptr));
    EXPECT_FALSE(VvWindow_Present(w, nullptr, nullptr, nullptr));
    EXPECT_FALSE(VvWindow_GetClientSize(w, nullptr, nullptr));
    EXPECT_FALSE(VvWindow_IsWindow(nullptr));
    EXPECT_TRUE(VvWindow_Unregister(w));
}

TEST(WindowLayer, UnregisterWaitsForRunningCallback) {
    Recorder rec;
    rec.slow = true;
    HWND w = VvWindow_Register(&kCallbacks, &rec);
    ASSERT_NE(w, nullptr);
    Image img(8, 8);
    std::thread presenter([&] { VvWindow_Present(w, &img.dc, nullptr, nullptr); });
    while (!rec.inPresent) std::this_thread::yield();
    EXPECT_TRUE(VvWindow_Unregister(w));
    // Once unregistered, no callback is running any more.
    EXPECT_FALSE(rec.inPresent);
    EXPECT_EQ(rec.presents, 1);
    presenter.join();
}

TEST(MemoryWindow, KeepsPresentedPixelsScaledAndClipped) {
    HWND w = VvMemoryWindow_Create(8, 6);
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> out(8 * 6 * 4);
    ASSERT_TRUE(VvMemoryWindow_CopyImage(w, out.data(), out.size()));
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[3], 255);  // opaque black at start
    EXPECT_FALSE(VvMemoryWindow_CopyImage(w, out.data(), out.size() - 1));

    // A 2 x 2 image, one colour per pixel, stretched into the 4 x 4 area at (4, 2):
    // the area runs past the client's right edge and is clipped there.
    Image img(2, 2);
    for (int i = 0; i < 4; ++i) img.pixels[size_t(i) * 4] = uint8_t(10 + i);
    const RECT dst{4, 2, 10, 6};
    ASSERT_TRUE(VvWindow_Present(w, &img.dc, nullptr, &dst));
    ASSERT_TRUE(VvMemoryWindow_CopyImage(w, out.data(), out.size()));
    auto at = [&](int x, int y) { return out[(size_t(y) * 8 + x) * 4]; };
    EXPECT_EQ(at(4, 2), 10);  // area x 0..2 -> source column 0, rows 0..1 -> source row 0
    EXPECT_EQ(at(7, 2), 11);  // area x 3 -> source column 1
    EXPECT_EQ(at(4, 5), 12);  // area y 3 -> source row 1
    EXPECT_EQ(at(3, 2), 0);   // left of the area: untouched
    EXPECT_EQ(VvMemoryWindow_PresentCount(w), 1);

    EXPECT_TRUE(VvWindow_PostMessage(w, 7, 8, 9));
    UINT msg = 0;
    WPARAM wp = 0;
    LPARAM lp = 0;
    ASSERT_TRUE(VvMemoryWindow_TakeMessage(w, &msg, &wp, &lp));
    EXPECT_EQ(msg, 7u);
    EXPECT_EQ(wp, 8u);
    EXPECT_EQ(lp, 9);
    EXPECT_FALSE(VvMemoryWindow_TakeMessage(w, &msg, &wp, &lp));

    EXPECT_TRUE(VvMemoryWindow_Destroy(w));
    EXPECT_FALSE(VvMemoryWindow_Destroy(w));
    EXPECT_FALSE(VvWindow_IsWindow(w));
    EXPECT_EQ(VvMemoryWindow_PresentCount(w), -1);
    EXPECT_EQ(VvMemoryWindow_Create(0, 10), nullptr);
}

// A picture drawn straight into the memory window's own pixels: lent only for
// the window's exact size, shown (and counted) at the end of the draw, and the
// window cannot go while its memory is lent.
TEST(MemoryWindow, LendsItsMemoryForAPictureOfItsSize) {
    Recorder rec;
    HWND plain = VvWindow_Register(&kCallbacks, &rec);
    ASSERT_NE(plain, nullptr);
    VV_DRAW_SURFACE surface{};
    EXPECT_FALSE(VvWindow_BeginDraw(plain, 320, 200, &surface));  // nothing to lend
    VV_WINDOW_CALLBACKS half = kCallbacks;
    half.endDraw = [](void *) {};
    EXPECT_EQ(VvWindow_Register(&half, &rec), nullptr);
    EXPECT_TRUE(VvWindow_Unregister(plain));

    HWND w = VvMemoryWindow_Create(8, 6);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(VvWindow_BeginDraw(w, 7, 6, &surface));
    EXPECT_FALSE(VvWindow_BeginDraw(w, 8, 5, &surface));
    EXPECT_FALSE(VvWindow_BeginDraw(w, 8, 6, nullptr));
    EXPECT_FALSE(VvWindow_BeginDraw(nullptr, 8, 6, &surface));
    ASSERT_TRUE(VvWindow_BeginDraw(w, 8, 6, &surface));
    EXPECT_EQ(surface.image.width, 8);
    EXPECT_EQ(surface.image.height, 6);
    ASSERT_GE(surface.image.pitch, 32);
    surface.image.pixels[size_t(5) * surface.image.pitch + 7 * 4] = 99;  // last pixel's blue

    std::atomic<bool> gone{false};
    std::thread destroyer([&] {
        VvMemoryWindow_Destroy(w);
        gone = true;
    });
    while (VvWindow_IsWindow(w)) std::this_thread::yield();  // unregistering has begun
    EXPECT_FALSE(gone);
    VvWindow_EndDraw(&surface);
    destroyer.join();
    EXPECT_TRUE(gone);

    HWND again = VvMemoryWindow_Create(8, 6);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(VvMemoryWindow_PresentCount(again), 0);
    ASSERT_TRUE(VvWindow_BeginDraw(again, 8, 6, &surface));
    surface.image.pixels[size_t(5) * surface.image.pitch + 7 * 4] = 99;
    VvWindow_EndDraw(&surface);
    VvWindow_EndDraw(&surface);  // a second end does nothing
    EXPECT_EQ(VvMemoryWindow_PresentCount(again), 1);
    std::vector<uint8_t> out(8 * 6 * 4);
    ASSERT_TRUE(VvMemoryWindow_CopyImage(again, out.data(), out.size()));
    EXPECT_EQ(out[(5 * 8 + 7) * 4], 99);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(VvMemoryWindow_Destroy(again));
}

}  // namespace
