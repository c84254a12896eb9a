// Window layer: a registry of live window handles with their callbacks, and
// the memory window that the tests present into.
#include "VvWindow.h"

#include <algorithm>
#include <cstdint>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

// One registered window. The callbacks and user pointer are set before the entry is published and
// then only read; the mutex guards the running count.
struct WindowEntry {
    VV_WINDOW_CALLBACKS callbacks{};
    void *user = nullptr;
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;  // callbacks currently running
};

// Maps handles to entries and counts the callbacks in progress, so that removal can wait for them.
// Where both locks are needed, the registry's is taken before the entry's.
class WindowRegistry {
public:
    // Never destroyed: play threads that end at process exit may still present into a window
    // after the other globals are gone.
    static WindowRegistry &Instance() {
        static WindowRegistry *const registry = new WindowRegistry;
        return *registry;
    }

    HWND Add(const VV_WINDOW_CALLBACKS &callbacks, void *user) {
        auto entry = std::make_shared<WindowEntry>();
        entry->callbacks = callbacks;
        entry->user = user;
        std::lock_guard<std::mutex> guard(mutex_);
        // Handles are tokens, never reused, so a stale handle cannot reach a newer window.
        uintptr_t token = nextToken_;
        // Handles run 0x1000, 0x1010, 0x1020 and so on, so none is null.
        nextToken_ += 16;
        entries_[token] = entry;
        return reinterpret_cast<HWND>(token);
    }

    // Once this returns true, no callback of the window is running or can start, and its user data
    // may be freed. Calling it from one of the window's own callbacks, or while holding its
    // drawing surface, would wait forever.
    bool Remove(HWND window) {
        std::shared_ptr<WindowEntry> entry;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            auto it = entries_.find(reinterpret_cast<uintptr_t>(window));
            if (it == entries_.end()) return false;
            entry = it->second;
            // Erased before waiting, so Enter can find no new work for this window; the local
            // pointer keeps the entry alive meanwhile.
            entries_.erase(it);
        }
        // The registry lock is already released here, so a slow callback holds up only the removal
        // of its own window.
        std::unique_lock<std::mutex> lock(entry->mutex);
        entry->idle.wait(lock, [&] { return entry->running == 0; });
        return true;
    }

    // Marks a callback as running; the returned entry is null for an unknown handle.
    std::shared_ptr<WindowEntry> Enter(HWND window) {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = entries_.find(reinterpret_cast<uintptr_t>(window));
        if (it == entries_.end()) return nullptr;
        // Counted while the registry lock is still held; otherwise Remove could see zero between
        // the lookup and the increment.
        std::lock_guard<std::mutex> entryGuard(it->second->mutex);
        ++it->second->running;
        return it->second;
    }

    static void Leave(WindowEntry &entry) {
        std::lock_guard<std::mutex> guard(entry.mutex);
        // Notified under the lock, so a waiting Remove cannot go on and drop the entry while
        // notify_all is still using it.
        if (--entry.running == 0) entry.idle.notify_all();
    }

private:
    std::mutex mutex_;
    std::unordered_map<uintptr_t, std::shared_ptr<WindowEntry>> entries_;
    uintptr_t nextToken_ = 0x1000;
};

// Runs one callback of a live window; false for an unknown handle.
template <typename Fn>
bool WithWindow(HWND window, Fn &&fn) {
    auto entry = WindowRegistry::Instance().Enter(window);
    if (!entry) return false;
    // The destructor takes back the running mark on every way out of the callback, exceptions
    // included.
    struct Leaver {
        WindowEntry &e;
        ~Leaver() { WindowRegistry::Leave(e); }
    } leaver{*entry};
    return fn(*entry);
}

bool EmptyRect(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// ---- memory window ----

struct MemoryWindow {
    std::mutex mutex;
    LONG width = 0;
    LONG height = 0;
    std::vector<BYTE> pixels;  // BGRA, rows top first
    std::vector<uint32_t> columns;  // byte offset in a source row of each destination column
    LONG presents = 0;
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::deque<Message> messages;
};

// Guards only the map below; each window's content has its own mutex.
std::mutex g_memoryMutex;
std::unordered_map<HWND, std::shared_ptr<MemoryWindow>> g_memoryWindows;

BOOL MemoryGetSize(void *user, LONG *width, LONG *height) {
    auto *w = static_cast<MemoryWindow *>(user);
    *width = w->width;
    *height = w->height;
    return TRUE;
}

// Copies with nearest-neighbour scaling; the destination is clipped to the client
// area. Equal widths copy whole rows; otherwise the source column of each
// destination column is computed once per present, and a destination row that
// shows the same source row as the one above it is copied from that row.
void MemoryPresent(void *user, const VV_DC *image, const RECT *src, const RECT *dst) {
    auto *w = static_cast<MemoryWindow *>(user);
    std::lock_guard<std::mutex> guard(w->mutex);
    // Counted before the checks, so a present that ends up wholly outside the client area still
    // counts.
    ++w->presents;
    const int64_t srcW = src->right - src->left, srcH = src->bottom - src->top;
    const int64_t dstW = dst->right - dst->left, dstH = dst->bottom - dst->top;
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    // A destination from -10 to 90 in a client area 80 wide gives x0 = 0 and x1 = 80.
    const int64_t y0 = std::max<int64_t>(dst->top, 0), y1 = std::min<int64_t>(dst->bottom, w->height);
    const int64_t x0 = std::max<int64_t>(dst->left, 0), x1 = std::min<int64_t>(dst->right, w->width);
    if (x1 <= x0 || y1 <= y0) return;
    const size_t span = size_t(x1 - x0) * 4;
    const bool sameWidth = srcW == dstW;
    if (!sameWidth) {
        w->columns.resize(size_t(x1 - x0));
        // Columns are measured from the unclipped left edge, so clipping does not shift the
        // picture. Stretching 4 source columns to 8, destination column 5 takes 5 * 4 / 8 = 2,
        // byte offset 8.
        for (int64_t x = x0; x < x1; ++x)
            w->columns[size_t(x - x0)] = uint32_t(src->left + (x - dst->left) * srcW / dstW) * 4;
    }
    const BYTE *lastRow = nullptr;
    // No source row is negative, because VvWindow_Present clips the rectangle first; the first row
    // is therefore always copied from the image.
    int64_t lastSy = -1;
    for (int64_t y = y0; y < y1; ++y) {
        // Doubling 2 rows to 4 gives source rows 0, 0, 1, 1, so the second and fourth are copied
        // from the row above.
        const int64_t sy = srcH == dstH ? src->top + (y - dst->top) : src->top + (y - dst->top) * srcH / dstH;
        BYTE *out = w->pixels.data() + (y * int64_t(w->width) + x0) * 4;
        if (sy == lastSy) {
            std::memcpy(out, lastRow, span);
            continue;
        }
        const BYTE *srcRow = image->pixels + sy * image->pitch;
        if (sameWidth) {
            // The source start moves by as many columns as were clipped off the destination's left
            // edge.
            std::memcpy(out, srcRow + (src->left + (x0 - dst->left)) * 4, span);
        } else {
            const uint32_t *col = w->columns.data();
            for (size_t i = 0, n = w->columns.size(); i < n; ++i) std::memcpy(out + i * 4, srcRow + col[i], 4);
        }
        lastRow = out;
        lastSy = sy;
    }
}

// Lends the window's pixels while holding its lock: readers of the image wait
// until the picture is complete.
BOOL MemoryBeginDraw(void *user, LONG width, LONG height, VV_DC *surface) {
    auto *w = static_cast<MemoryWindow *>(user);
    // Drawing is lent only at the exact client size, without scaling; a refusal leaves the mutex
    // untaken.
    if (width != w->width || height != w->height) return FALSE;
    // Stays locked after the return; MemoryEndDraw unlocks it and must run on the same thread, as
    // std::mutex requires.
    w->mutex.lock();
    *surface = VV_DC{w->pixels.data(), int32_t(width * 4), int32_t(width), int32_t(height)};
    return TRUE;
}

void MemoryEndDraw(void *user) {
    auto *w = static_cast<MemoryWindow *>(user);
    // Still under the lock taken in MemoryBeginDraw; a finished drawing counts as one present.
    ++w->presents;
    w->mutex.unlock();
}

BOOL MemoryPost(void *user, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *w = static_cast<MemoryWindow *>(user);
    std::lock_guard<std::mutex> guard(w->mutex);
    w->messages.push_back({message, wParam, lParam});
    return TRUE;
}

// The shared pointer returned keeps the window's data alive even if another thread destroys the
// window during use.
std::shared_ptr<MemoryWindow> FindMemoryWindow(HWND window) {
    std::lock_guard<std::mutex> guard(g_memoryMutex);
    auto it = g_memoryWindows.find(window);
    return it == g_memoryWindows.end() ? nullptr : it->second;
}

}  // namespace

extern "C" {

HWND VvWindow_Register(const VV_WINDOW_CALLBACKS *callbacks, void *user) {
    // beginDraw and endDraw must be given together or both left out; the negations compare only
    // whether each is null.
    if (!callbacks || !callbacks->getClientSize || !callbacks->present || !callbacks->postMessage ||
        !callbacks->beginDraw != !callbacks->endDraw)
        return nullptr;
    // Running out of memory becomes a null handle, since exceptions must not cross the C
    // interface.
    try {
        return WindowRegistry::Instance().Add(*callbacks, user);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

BOOL VvWindow_Unregister(HWND window) { return WindowRegistry::Instance().Remove(window) ? TRUE : FALSE; }

BOOL VvWindow_IsWindow(HWND window) {
    return WithWindow(window, [](WindowEntry &) { return true; }) ? TRUE : FALSE;
}

BOOL VvWindow_GetClientSize(HWND window, LONG *width, LONG *height) {
    if (!width || !height) return FALSE;
    return WithWindow(window, [&](WindowEntry &e) {
               // Collected in locals, so the caller's values stay untouched when the callback
               // fails or reports a negative size.
               LONG w = 0, h = 0;
               if (!e.callbacks.getClientSize(e.user, &w, &h) || w < 0 || h < 0) return false;
               *width = w;
               *height = h;
               return true;
           })
               ? TRUE
               : FALSE;
}

BOOL VvWindow_Present(HWND window, const VV_DC *image, const RECT *source, const RECT *destination) {
    if (!image || !image->pixels || image->width <= 0 || image->height <= 0 ||
        image->pitch < image->width * 4)
        return FALSE;
    return WithWindow(window, [&](WindowEntry &e) {
               // Clipping the source to the image means the callback gets a rectangle lying wholly
               // inside the pixels it may read.
               RECT src = source ? *source : RECT{0, 0, image->width, image->height};
               src.left = std::max<LONG>(src.left, 0);
               src.top = std::max<LONG>(src.top, 0);
               src.right = std::min<LONG>(src.right, image->width);
               src.bottom = std::min<LONG>(src.bottom, image->height);
               RECT dst{};
               if (destination) {
                   dst = *destination;
               } else {
                   // Without a destination the picture fills the client area, whose size is asked
                   // for anew at each present.
                   LONG w = 0, h = 0;
                   if (!e.callbacks.getClientSize(e.user, &w, &h)) return false;
                   dst = RECT{0, 0, w, h};
               }
               // Nothing is left to show, for instance in a client area of zero height, so the
               // callback is not called and the result is FALSE.
               if (EmptyRect(src) || EmptyRect(dst)) return false;
               e.callbacks.present(e.user, image, &src, &dst);
               return true;
           })
               ? TRUE
               : FALSE;
}

// Borrows the window's own pixels for drawing. Each success must be matched by one
// VvWindow_EndDraw; until then VvWindow_Unregister waits for this window.
BOOL VvWindow_BeginDraw(HWND window, LONG width, LONG height, VV_DRAW_SURFACE *surface) {
    if (!surface || width <= 0 || height <= 0) return FALSE;
    // The window stays marked as running a callback until VvWindow_EndDraw.
    std::shared_ptr<WindowEntry> entry = WindowRegistry::Instance().Enter(window);
    if (!entry) return FALSE;
    VV_DC image{};
    // Windows registered without beginDraw are refused here, and a lent image must match the
    // requested size exactly.
    if (!entry->callbacks.beginDraw || !entry->callbacks.beginDraw(entry->user, width, height, &image) ||
        !image.pixels || image.width != width || image.height != height || image.pitch < width * 4) {
        // On failure the running mark is given back at once, as no EndDraw will follow.
        WindowRegistry::Leave(*entry);
        return FALSE;
    }
    surface->image = image;
    surface->lender = entry.get();  // kept alive by the running mark
    return TRUE;
}

void VvWindow_EndDraw(VV_DRAW_SURFACE *surface) {
    if (!surface || !surface->lender) return;
    auto *entry = static_cast<WindowEntry *>(surface->lender);
    // Cleared first, so a second call with the same surface does nothing.
    surface->lender = nullptr;
    // Present whenever a lender was set, because registration demands both drawing callbacks. It
    // must finish before Leave, after which a waiting removal may free the user data.
    entry->callbacks.endDraw(entry->user);
    WindowRegistry::Leave(*entry);
}

BOOL VvWindow_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return WithWindow(window,
                      [&](WindowEntry &e) { return e.callbacks.postMessage(e.user, message, wParam, lParam) != 0; })
               ? TRUE
               : FALSE;
}

HWND VvMemoryWindow_Create(LONG width, LONG height) {
    // The area limit is 2^26 pixels: 8192 x 8192 is just accepted. The product is taken in 64 bits
    // so that it cannot wrap.
    if (width <= 0 || height <= 0 || int64_t(width) * height > (int64_t(1) << 26)) return nullptr;
    try {
        auto w = std::make_shared<MemoryWindow>();
        w->width = width;
        w->height = height;
        w->pixels.resize(size_t(width) * size_t(height) * 4);
        // Starts as opaque black: the resize zeroed the colours and only the alpha bytes are set.
        for (size_t i = 3; i < w->pixels.size(); i += 4) w->pixels[i] = 0xFF;
        VV_WINDOW_CALLBACKS callbacks{MemoryGetSize, MemoryPresent, MemoryPost, MemoryBeginDraw, MemoryEndDraw};
        // The registry receives a bare pointer; the map entry made below owns the object until
        // VvMemoryWindow_Destroy.
        HWND window = VvWindow_Register(&callbacks, w.get());
        if (!window) return nullptr;
        std::lock_guard<std::mutex> guard(g_memoryMutex);
        g_memoryWindows[window] = std::move(w);
        return window;
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

BOOL VvMemoryWindow_Destroy(HWND window) {
    if (!FindMemoryWindow(window)) return FALSE;
    // Unregistering comes first and waits for running callbacks, which use the bare pointer; only
    // then may the map let go of the object.
    VvWindow_Unregister(window);
    std::lock_guard<std::mutex> guard(g_memoryMutex);
    g_memoryWindows.erase(window);
    return TRUE;
}

BOOL VvMemoryWindow_CopyImage(HWND window, BYTE *buffer, size_t bufferSize) {
    auto w = FindMemoryWindow(window);
    if (!w || !buffer) return FALSE;
    std::lock_guard<std::mutex> guard(w->mutex);
    // The buffer must hold width * height * 4 bytes; a larger one is filled only that far.
    if (bufferSize < w->pixels.size()) return FALSE;
    std::memcpy(buffer, w->pixels.data(), w->pixels.size());
    return TRUE;
}

LONG VvMemoryWindow_PresentCount(HWND window) {
    auto w = FindMemoryWindow(window);
    // Tells an unknown window from one that has had no presents yet, which gives 0.
    if (!w) return -1;
    std::lock_guard<std::mutex> guard(w->mutex);
    return w->presents;
}

BOOL VvMemoryWindow_TakeMessage(HWND window, UINT *message, WPARAM *wParam, LPARAM *lParam) {
    auto w = FindMemoryWindow(window);
    if (!w) return FALSE;
    std::lock_guard<std::mutex> guard(w->mutex);
    // Does not wait for a message; with an empty queue the outputs stay as they were.
    if (w->messages.empty()) return FALSE;
    const auto m = w->messages.front();
    // Messages leave in the order they were posted, and one is removed even if the caller passes
    // null for some outputs.
    w->messages.pop_front();
    if (message) *message = m.message;
    if (wParam) *wParam = m.wParam;
    if (lParam) *lParam = m.lParam;
    return TRUE;
}

}  // extern "C"
