// A window of the window layer that keeps what is presented into it (scaled
// nearest-neighbour into an image of its own, black at start) and lets a test
// wait for presents instead of polling.
#ifndef CARD_CAPTURE_WINDOW_H
#define CARD_CAPTURE_WINDOW_H

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "VvWindow.h"

// Registers itself with the window layer as the user pointer of three static callbacks, through
// which the layer asks for the size and delivers pictures. Each present is scaled into the pixel
// buffer, counted and announced under one mutex. The readers take the same mutex, so a test can
// wait for a present count on one thread while pictures arrive on another, then read the result.
class CaptureWindow {
public:
    CaptureWindow(LONG width, LONG height) : m_width(width), m_height(height), m_pixels(size_t(width) * height * 4) {
        // The buffer starts zeroed, so setting every fourth byte makes the black opaque.
        for (size_t i = 3; i < m_pixels.size(); i += 4) m_pixels[i] = 255;
        const VV_WINDOW_CALLBACKS callbacks{&Size, &Present, &Post, nullptr, nullptr};
        m_hwnd = VvWindow_Register(&callbacks, this);
    }
    ~CaptureWindow() { VvWindow_Unregister(m_hwnd); }
    // The window layer holds this object's address, and a copy would unregister the same handle a
    // second time.
    CaptureWindow(const CaptureWindow &) = delete;
    CaptureWindow &operator=(const CaptureWindow &) = delete;

    HWND Handle() const { return m_hwnd; }
    // True once at least `count` presents arrived (false after the time-out).
    bool WaitForPresents(long count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The count runs from construction, so presents that came before the call satisfy it at
        // once; to wait for a new one, pass Presents() + 1.
        return m_changed.wait_for(lock, timeout, [&] { return m_presents >= count; });
    }
    long Presents() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_presents;
    }
    // The window's image (width * height * 4 bytes, BGRA, rows top first).
    std::vector<uint8_t> Image() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pixels;
    }
    RECT LastDestination() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastDestination;
    }
    // Share of the pixels in [x0, x1) x [y0, y1) brighter than black.
    double LitShare(LONG x0, LONG y0, LONG x1, LONG y1) {
        std::lock_guard<std::mutex> lock(m_mutex);
        long lit = 0, all = 0;
        // The rectangle must lie inside the window, as nothing is clipped here.
        for (LONG y = y0; y < y1; ++y)
            for (LONG x = x0; x < x1; ++x, ++all) {
                const uint8_t *p = &m_pixels[(size_t(y) * m_width + x) * 4];
                // The three colour bytes are summed without alpha: 20, 20, 20 gives 60 and is not
                // lit, 21, 20, 20 is.
                lit += p[0] + p[1] + p[2] > 60 ? 1 : 0;
            }
        return all ? double(lit) / double(all) : 0.0;
    }

private:
    static BOOL Size(void *user, LONG *width, LONG *height) {
        auto *self = static_cast<CaptureWindow *>(user);
        *width = self->m_width;
        *height = self->m_height;
        return TRUE;
    }
    static void Present(void *user, const VV_DC *image, const RECT *source, const RECT *destination) {
        auto *self = static_cast<CaptureWindow *>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        const LONG dw = destination->right - destination->left, dh = destination->bottom - destination->top;
        const LONG sw = source->right - source->left, sh = source->bottom - source->top;
        // An empty source or destination copies nothing, which also keeps the divisions below from
        // dividing by zero, but it still counts as a present.
        for (LONG y = 0; y < dh && sw > 0 && sh > 0; ++y) {
            const LONG ty = destination->top + y;
            if (ty < 0 || ty >= self->m_height) continue;
            // Rounds down: 2 source rows over 4 destination rows give 0, 0, 1, 1, so the row stays
            // within the source rectangle.
            const LONG sy = source->top + y * sh / dh;
            for (LONG x = 0; x < dw; ++x) {
                const LONG tx = destination->left + x;
                if (tx < 0 || tx >= self->m_width) continue;
                const LONG sx = source->left + x * sw / dw;
                const uint8_t *from = image->pixels + size_t(sy) * image->pitch + size_t(sx) * 4;
                uint8_t *to = &self->m_pixels[(size_t(ty) * self->m_width + tx) * 4];
                for (int c = 0; c < 4; ++c) to[c] = from[c];
            }
        }
        // Kept as passed in, before any clipping to the window.
        self->m_lastDestination = *destination;
        self->m_presents++;
        self->m_changed.notify_all();
    }
    static BOOL Post(void *, UINT, WPARAM, LPARAM) { return TRUE; }

    LONG m_width, m_height;
    HWND m_hwnd = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint8_t> m_pixels;
    long m_presents = 0;
    RECT m_lastDestination{0, 0, 0, 0};
};

#endif  // CARD_CAPTURE_WINDOW_H
