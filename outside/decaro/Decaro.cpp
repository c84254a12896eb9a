// libdecaro.so: an emulated decode card. There is no card hardware here: each
// emulated channel decodes on a port of the play-control library
// (libvidmoctl.so, loaded at run time) without a window of its own, takes the
// decoded YV12 pictures through the port's display callback, converts them to
// BGRA and presents them into its region of the display window given to
// HW_InitDirectDraw. Serial numbers and DSP state are the emulator's own.
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "Decaro.h"
#include "Vidmoctl.h"
#include "VvWindow.h"

namespace {

constexpr int32_t kChannels = DECARO_EMU_CHANNELS;
// Handles are this base plus the channel index, so channel 3 has handle 0x103. A plain index
// passed where a handle is expected falls below the base and is refused.
constexpr int32_t kHandleBase = 0x100;
constexpr DWORD kSourceBuffer = 2 * 1024 * 1024;
// Smallest piece HW_InputData offers the decoder when the whole block does not fit.
constexpr uint32_t kSmallestPiece = 4096;

// The play-control functions the emulator uses, bound by name.
#define DECARO_VIDMO_FUNCTIONS(X)                                                                                  \
    X(Vidmo_GetPort) X(Vidmo_FreePort) X(Vidmo_GetLastError) X(Vidmo_OpenFile) X(Vidmo_CloseFile)                 \
    X(Vidmo_GetFileTime) X(Vidmo_GetFileTotalFrames) X(Vidmo_SetStreamOpenMode) X(Vidmo_OpenStream)               \
    X(Vidmo_CloseStream) X(Vidmo_OpenStreamEx) X(Vidmo_CloseStreamEx) X(Vidmo_InputData) X(Vidmo_InputVideoData)   \
    X(Vidmo_InputAudioData) X(Vidmo_Play) X(Vidmo_Stop) X(Vidmo_Pause) X(Vidmo_SetPlayPos) X(Vidmo_GetPlayPos)     \
    X(Vidmo_GetPlayedTime) X(Vidmo_GetPlayedFrames) X(Vidmo_SetDisplayCallBack) X(Vidmo_PlaySound)                \
    X(Vidmo_StopSound) X(Vidmo_PlaySoundShare) X(Vidmo_StopSoundShare) X(Vidmo_SetVolume)                         \
    X(Vidmo_ConvertToBmpFile)

struct VidmoFunctions {
// The :: makes decltype look up the global function instead of the member of the same name being
// declared. The member thus has the exact type of the library's function, and a changed
// declaration there carries over by itself.
#define DECARO_VIDMO_ENTRY(name) decltype(&::name) name = nullptr;
    DECARO_VIDMO_FUNCTIONS(DECARO_VIDMO_ENTRY)
#undef DECARO_VIDMO_ENTRY
};

// One emulated channel. Its fields fall under two locks because the decoder's thread delivers
// pictures while other threads open, close and configure. Where both locks are needed, the card
// lock is taken first and the picture lock second; keep that order, or two threads can block each
// other.
struct Channel {
    // Guarded by the card lock.
    bool open = false;
    LONG port = -1;
    // Kept here until the next stream is opened, when OpenStreamCommon hands it to the port.
    // Closing the channel puts it back to realtime.
    uint32_t openMode = DECARO_STREAM_REALTIME;
    bool streamOpen = false;
    // Which of the two open calls opened the stream. The close call must be of the same kind.
    bool streamEx = false;
    bool fileOpen = false;
    uint32_t dspResets = 0;
    int32_t audioOutput = 0;
    // Guarded by the picture lock (the decoder's thread reads them).
    std::mutex pictureLock;
    // Left, top, width and height in the client area. A width or height of 0 means the whole
    // client area, which is also the state of a channel that was not given a region.
    int32_t region[4] = {0, 0, 0, 0};
    DECARO_DRAW_CALLBACK draw = nullptr;
    void *drawUser = nullptr;
    // The last picture as decoded, for HW_GetYV12Image. It is kept beside the BGRA copy because a
    // draw callback may paint into that one.
    std::vector<uint8_t> yv12;
    std::vector<uint8_t> bgra;
    // A width of 0 marks that there is no picture yet. Closing a channel resets the size and
    // leaves the buffers allocated, so test the size and not the vectors.
    int32_t width = 0;
    int32_t height = 0;
};

struct Card {
    std::mutex lock;
    bool open = false;
    void *vidmoModule = nullptr;
    VidmoFunctions vidmo;
    Channel channels[kChannels];
    // Atomic because PresentLocked reads it on the decoder's thread without the card lock.
    std::atomic<HWND> display{nullptr};
    uint32_t colourKey = 0;
    uintptr_t deadlockWindow = 0;
    uint32_t deadlockMessage = 0;
    // Channel of each play-control port, for the display callback.
    std::atomic<int32_t> channelOfPort[VIDMO_MAX_PORTS];
    Card() {
        // -1 means that no channel uses the port. It has to be stored explicitly, since 0 is a
        // valid channel index.
        for (auto &c : channelOfPort) c.store(-1);
    }
};

Card &C() {
    // Kept for the life of the process: decoder threads may still be ending.
    static Card *card = new Card;
    return *card;
}

// Directory of the shared object that holds HW_InitDecDevice, with the trailing slash, or an empty
// string when it cannot be told. For /opt/x/libdecaro.so it gives /opt/x/.
std::string OwnDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&HW_InitDecDevice), &info) == 0 || !info.dli_fname) return std::string();
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Called with the card lock held. Once loaded, the library stays loaded, even over
// HW_ReleaseDecDevice, so function pointers taken from the table remain valid.
bool LoadVidmo(Card &card) {
    if (card.vidmoModule) return true;
    // The copy beside this library is preferred, and the loader's normal search comes second.
    // RTLD_LOCAL keeps the library's symbols out of the global scope, and RTLD_NOW makes
    // unresolved functions fail here and not in the middle of playing.
    void *module = dlopen((OwnDirectory() + "libvidmoctl.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) module = dlopen("libvidmoctl.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) return false;
    // Bound into a local table first: if one name is missing, the card keeps its old state and a
    // later HW_InitDecDevice tries again from the start.
    VidmoFunctions fns;
    bool complete = true;
#define DECARO_VIDMO_BIND(name)                                                            \
    fns.name = reinterpret_cast<decltype(&::name)>(dlsym(module, #name));                  \
    complete = complete && fns.name != nullptr;
    DECARO_VIDMO_FUNCTIONS(DECARO_VIDMO_BIND)
#undef DECARO_VIDMO_BIND
    if (!complete) {
        dlclose(module);
        return false;
    }
    card.vidmoModule = module;
    card.vidmo = fns;
    return true;
}

uint8_t Clamp(int value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

// YV12 (Y, then V, then U at half resolution) to BGRA with the limited-range
// BT.601 matrix in 8.8 fixed point.
void Yv12ToBgra(const uint8_t *yv12, int32_t width, int32_t height, uint8_t *bgra) {
    // Chroma planes are half size, rounded down. With an odd width of 5 there are 2 chroma
    // columns, and column 4 would ask for index 2, so the index is held at 1, the last one. Rows
    // are treated alike.
    const int32_t cw = width / 2, ch = height / 2;
    const uint8_t *yPlane = yv12;
    const uint8_t *vPlane = yv12 + static_cast<size_t>(width) * height;
    const uint8_t *uPlane = vPlane + static_cast<size_t>(cw) * ch;
    for (int32_t row = 0; row < height; ++row) {
        const int32_t crow = ch > 0 ? (row / 2 < ch ? row / 2 : ch - 1) : 0;
        for (int32_t col = 0; col < width; ++col) {
            const int32_t ccol = cw > 0 ? (col / 2 < cw ? col / 2 : cw - 1) : 0;
            const int y = yPlane[static_cast<size_t>(row) * width + col] - 16;
            // A picture one pixel wide has no chroma columns; it is shown as grey.
            const int u = cw > 0 ? uPlane[static_cast<size_t>(crow) * cw + ccol] - 128 : 0;
            const int v = cw > 0 ? vPlane[static_cast<size_t>(crow) * cw + ccol] - 128 : 0;
            uint8_t *out = bgra + (static_cast<size_t>(row) * width + col) * 4;
            // The factors are scaled by 256, and adding 128 before the shift rounds to nearest. Y
            // 81, U 90, V 240 gives y 65, u -38, v 112: red is (19370 + 45808 + 128) >> 8 = 255,
            // green 2 >> 8 = 0, and blue -110 >> 8 = -1, which Clamp lifts to 0. Video black, Y
            // 16, gives 0 and video white, Y 235, gives 255.
            out[0] = Clamp((298 * y + 516 * u + 128) >> 8);
            out[1] = Clamp((298 * y - 100 * u - 208 * v + 128) >> 8);
            out[2] = Clamp((298 * y + 409 * v + 128) >> 8);
            out[3] = 255;
        }
    }
}

// Shows the channel's current BGRA picture (or black when there is none and
// black is asked for) in its region. Called with the picture lock held.
void PresentLocked(int32_t index, Channel &channel, bool black) {
    // Read once, so that the whole present uses the same window even when the display is released
    // meanwhile. HW_ReleaseDirectDraw clears the pointer first and then takes each picture lock,
    // which is why this must run under that lock.
    HWND window = C().display.load();
    if (!window) return;
    // The region holds a size, while RECT wants right and bottom edges: region 10, 20, 300, 200
    // becomes 10, 20, 310, 220.
    RECT destination{channel.region[0], channel.region[1], channel.region[0] + channel.region[2],
                     channel.region[1] + channel.region[3]};
    const bool whole = channel.region[2] <= 0 || channel.region[3] <= 0;
    if (black) {
        LONG w = whole ? 0 : channel.region[2], h = whole ? 0 : channel.region[3];
        // Without a region the black image is made at the client area's size, which has to be
        // asked from the window. If the window is gone, the query fails and nothing is shown.
        if (whole && !VvWindow_GetClientSize(window, &w, &h)) return;
        if (w <= 0 || h <= 0) return;
        std::vector<uint8_t> dark(static_cast<size_t>(w) * h * 4, 0);
        // The zeroed buffer is already black; setting every fourth byte, the alpha, makes it
        // opaque.
        for (size_t i = 3; i < dark.size(); i += 4) dark[i] = 255;
        VV_DC dc{dark.data(), w * 4, w, h};
        VvWindow_Present(window, &dc, nullptr, whole ? nullptr : &destination);
        return;
    }
    if (channel.width <= 0 || channel.height <= 0) return;
    VV_DC dc{channel.bgra.data(), channel.width * 4, channel.width, channel.height};
    // The callback draws into the stored BGRA picture itself, so its drawing stays there until the
    // next picture and is seen again by a refresh. It runs with the picture lock held and must not
    // call functions that take this channel's picture lock, such as HW_GetPictureSize.
    if (channel.draw) channel.draw(index, &dc, channel.drawUser);
    // The result is ignored: a window unregistered since HW_InitDirectDraw makes the present fail
    // without effect, and decoding goes on.
    VvWindow_Present(window, &dc, nullptr, whole ? nullptr : &destination);
}

// The play-control library's display callback: one decoded picture of a port.
void CALLBACK OnPicture(LONG port, char *buffer, LONG size, LONG width, LONG height, LONG, LONG type, LONG) {
    // Runs on the decoder's thread. It finds its channel through the atomic table and does not
    // take the card lock, because CloseChannelLocked holds that lock while it frees the port.
    if (port < 0 || port >= VIDMO_MAX_PORTS || type != VIDMO_T_YV12 || width <= 0 || height <= 0) return;
    const int32_t index = C().channelOfPort[port].load();
    if (index < 0) return;
    // One byte of Y per pixel plus two quarter-size chroma planes: 352 x 288 needs 101376 * 3 / 2
    // = 152064 bytes.
    const size_t need = static_cast<size_t>(width) * height * 3 / 2;
    // The sign is tested before the cast, since a negative size would turn into a huge size_t and
    // pass the comparison.
    if (size < 0 || static_cast<size_t>(size) < need) return;
    Channel &channel = C().channels[index];
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    // The buffers grow only when the picture size changes.
    channel.yv12.resize(need);
    channel.bgra.resize(static_cast<size_t>(width) * height * 4);
    // Copied because the picture has to outlive this call: refreshes and HW_GetYV12Image use it
    // later.
    memcpy(channel.yv12.data(), buffer, need);
    channel.width = width;
    channel.height = height;
    Yv12ToBgra(channel.yv12.data(), width, height, channel.bgra.data());
    PresentLocked(index, channel, false);
}

// Index of an open channel by handle, and its port; -1 when the card is
// closed or the handle is unknown.
int32_t Resolve(int32_t handle, LONG *port, int32_t *error) {
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) {
        *error = static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
        return -1;
    }
    const int32_t index = handle - kHandleBase;
    if (index < 0 || index >= kChannels || !card.channels[index].open) {
        *error = static_cast<int32_t>(DECARO_ERR_HANDLE);
        return -1;
    }
    *port = card.channels[index].port;
    return index;
}

// Opening lines of a function that works on a handle. It declares port, error, index, card and
// channel, and returns from the enclosing function with the error code when the handle is not
// usable, so it fits functions that return int32_t. The card lock is free again afterwards; code
// that reads or changes guarded fields has to take it anew.
#define DECARO_CHANNEL(handle)                          \
    LONG port = -1;                                     \
    int32_t error = DECARO_OK;                          \
    const int32_t index = Resolve(handle, &port, &error); \
    if (index < 0) return error;                        \
    Card &card = C();                                   \
    Channel &channel = card.channels[index];            \
    (void)channel

int32_t Decoder(BOOL ok) { return ok ? DECARO_OK : static_cast<int32_t>(DECARO_ERR_DECODER); }

void CloseChannelLocked(Card &card, int32_t index) {
    Channel &channel = card.channels[index];
    if (!channel.open) return;
    // Freeing the port closes what is open and ends its callbacks.
    card.vidmo.Vidmo_FreePort(channel.port);
    // Uses channel.port as an index, so it must stand before the port is set to -1.
    card.channelOfPort[channel.port].store(-1);
    channel.open = false;
    channel.port = -1;
    channel.streamOpen = channel.fileOpen = channel.streamEx = false;
    channel.openMode = DECARO_STREAM_REALTIME;
    // Clearing the draw callback, the size and the region keeps the next user of this channel from
    // inheriting them.
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    channel.draw = nullptr;
    channel.drawUser = nullptr;
    channel.width = channel.height = 0;
    for (int32_t &r : channel.region) r = 0;
}

int32_t OpenStreamCommon(int32_t handle, const uint8_t *header, uint32_t length, bool ex) {
    DECARO_CHANNEL(handle);
    if (!header || length == 0) return static_cast<int32_t>(DECARO_ERR_PARAM);
    // Held from the check to the setting of streamOpen, so that two threads cannot both open a
    // source on the channel. A stream and a file exclude each other.
    std::lock_guard<std::mutex> guard(card.lock);
    if (channel.streamOpen || channel.fileOpen) return static_cast<int32_t>(DECARO_ERR_ORDER);
    const DWORD mode = channel.openMode == DECARO_STREAM_FILE ? VIDMO_STREAM_FILE : VIDMO_STREAM_REALTIME;
    // The stored mode reaches the port here, ahead of the open. HW_SetStreamOpenMode therefore has
    // no effect on a stream that is already open.
    card.vidmo.Vidmo_SetStreamOpenMode(port, mode);
    const BOOL ok = ex ? card.vidmo.Vidmo_OpenStreamEx(port, header, length, kSourceBuffer)
                       : card.vidmo.Vidmo_OpenStream(port, header, length, kSourceBuffer);
    if (!ok) return static_cast<int32_t>(DECARO_ERR_DECODER);
    channel.streamOpen = true;
    channel.streamEx = ex;
    return DECARO_OK;
}

int32_t CloseStreamCommon(int32_t handle, bool ex) {
    DECARO_CHANNEL(handle);
    {
        std::lock_guard<std::mutex> guard(card.lock);
        if (!channel.streamOpen || channel.streamEx != ex) return static_cast<int32_t>(DECARO_ERR_ORDER);
        // Cleared before the real close, so a second close arriving meanwhile gets
        // DECARO_ERR_ORDER. It stays cleared even when the decoder reports a failure.
        channel.streamOpen = false;
    }
    // Outside the card lock: closing waits for the decoder's thread.
    return Decoder(ex ? card.vidmo.Vidmo_CloseStreamEx(port) : card.vidmo.Vidmo_CloseStream(port));
}

}  // namespace

#define DECARO_EXPORT extern "C" __attribute__((visibility("default")))

// ---- card -----------------------------------------------------------------------------------------

DECARO_EXPORT int32_t HW_InitDecDevice(int32_t *count) {
    if (!count) return static_cast<int32_t>(DECARO_ERR_PARAM);
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    // Calling this again on an open card changes nothing and gives the channel count again.
    if (!card.open) {
        if (!LoadVidmo(card)) return static_cast<int32_t>(DECARO_ERR_DECODER);
        card.open = true;
    }
    *count = kChannels;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_ReleaseDecDevice(void) {
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) return DECARO_OK;
    // Channels are closed while the card still counts as open. The display window is not touched;
    // HW_ReleaseDirectDraw gives that back and works on a closed card too.
    for (int32_t i = 0; i < kChannels; ++i) CloseChannelLocked(card, i);
    card.open = false;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_InitDirectDraw(uintptr_t displayWindow, uint32_t colourKey) {
    Card &card = C();
    HWND window = reinterpret_cast<HWND>(displayWindow);
    if (!window || !VvWindow_IsWindow(window)) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) return static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
    card.display.store(window);
    card.colourKey = colourKey;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_ReleaseDirectDraw(void) {
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.display.load()) return static_cast<int32_t>(DECARO_ERR_ORDER);
    card.display.store(nullptr);
    // A picture being presented now finishes with the old window: wait for it.
    for (Channel &channel : card.channels) std::lock_guard<std::mutex> picture(channel.pictureLock);
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_ChannelOpen(int32_t index, int32_t *handle) {
    if (!handle || index < 0 || index >= kChannels) return static_cast<int32_t>(DECARO_ERR_PARAM);
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) return static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
    Channel &channel = card.channels[index];
    if (channel.open) return static_cast<int32_t>(DECARO_ERR_ORDER);
    LONG port = -1;
    // The range check protects channelOfPort, which is indexed by the port.
    if (!card.vidmo.Vidmo_GetPort(&port) || port < 0 || port >= VIDMO_MAX_PORTS)
        return static_cast<int32_t>(DECARO_ERR_DECODER);
    channel.open = true;
    channel.port = port;
    // From here on OnPicture accepts pictures of this port; until then it drops them.
    card.channelOfPort[port].store(index);
    *handle = kHandleBase + index;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_ChannelClose(int32_t handle) {
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    // The handle is worked out here and not through Resolve, which would lock the card a second
    // time. Closing a channel that is not open succeeds and does nothing.
    const int32_t index = handle - kHandleBase;
    if (!card.open || index < 0 || index >= kChannels) return static_cast<int32_t>(DECARO_ERR_HANDLE);
    CloseChannelLocked(card, index);
    return DECARO_OK;
}

namespace {
// Goes over all channels, open or not. Those without a picture are skipped on a refresh. For black
// there is no such test, and a channel without a region covers the whole client area. The card
// lock is not taken, and PresentLocked reads the window again in case it is released during the
// loop.
int32_t ForEachRegion(bool black) {
    Card &card = C();
    if (!card.display.load()) return static_cast<int32_t>(DECARO_ERR_ORDER);
    for (int32_t i = 0; i < kChannels; ++i) {
        Channel &channel = card.channels[i];
        std::lock_guard<std::mutex> guard(channel.pictureLock);
        PresentLocked(i, channel, black);
    }
    return DECARO_OK;
}
}  // namespace

DECARO_EXPORT int32_t HW_RefreshSurface(void) { return ForEachRegion(false); }
DECARO_EXPORT int32_t HW_RestoreSurface(void) { return ForEachRegion(false); }
DECARO_EXPORT int32_t HW_ClearSurface(void) { return ForEachRegion(true); }

// Takes the channel index, not a handle. An open channel is closed by it, so its handle is refused
// until HW_ChannelOpen is called again.
DECARO_EXPORT int32_t HW_ResetDsp(int32_t index) {
    if (index < 0 || index >= kChannels) return static_cast<int32_t>(DECARO_ERR_PARAM);
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) return static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
    CloseChannelLocked(card, index);
    card.channels[index].dspResets++;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_SetDspDeadlockMsg(uintptr_t window, uint32_t message) {
    Card &card = C();
    std::lock_guard<std::mutex> guard(card.lock);
    if (!card.open) return static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
    card.deadlockWindow = window;
    card.deadlockMessage = message;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_GetDeviceSerialNo(int32_t handle, uint8_t *serial) {
    DECARO_CHANNEL(handle);
    if (!serial) return static_cast<int32_t>(DECARO_ERR_PARAM);
    // The extra byte is for the terminator that snprintf writes. Channel 3 gives EMUDECARO-CH03,
    // and any room left in the serial is filled with zero bytes. The copy leaves the extra byte
    // out, so the caller must not count on a terminator.
    char text[DECARO_SERIAL_LEN + 1] = {};
    snprintf(text, sizeof text, "EMUDECARO-CH%02d", static_cast<int>(index % 100));
    memcpy(serial, text, DECARO_SERIAL_LEN);
    return DECARO_OK;
}

// ---- streams and files ----------------------------------------------------------------------------

DECARO_EXPORT int32_t HW_OpenStream(int32_t handle, const uint8_t *header, uint32_t length) {
    return OpenStreamCommon(handle, header, length, false);
}
DECARO_EXPORT int32_t HW_CloseStream(int32_t handle) { return CloseStreamCommon(handle, false); }
DECARO_EXPORT int32_t HW_OpenStreamEx(int32_t handle, const uint8_t *header, uint32_t length) {
    return OpenStreamCommon(handle, header, length, true);
}
DECARO_EXPORT int32_t HW_CloseStreamEx(int32_t handle) { return CloseStreamCommon(handle, true); }

// Gives the number of bytes taken, which can be less than length, and 0 for any failure, a bad
// handle included. That is why it calls Resolve itself instead of using DECARO_CHANNEL, which
// would return an error code.
DECARO_EXPORT int32_t HW_InputData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    LONG port = -1;
    int32_t error = DECARO_OK;
    if (Resolve(handle, &port, &error) < 0 || !buffer || length == 0) return 0;
    const VidmoFunctions &vidmo = C().vidmo;
    // A block that does not fit now is offered in smaller pieces; the caller
    // feeds the rest again.
    for (uint32_t piece = length;; piece /= 2) {
        if (vidmo.Vidmo_InputData(port, buffer, piece)) return static_cast<int32_t>(piece);
        // Halving goes on only while the decoder's buffer is full; another error ends it at once.
        // A block of 20000 is tried as 20000, 10000 and 5000, then given up since 2500 is below
        // 4096. A block under 8192 gets one try at its full length.
        if (vidmo.Vidmo_GetLastError(port) != VIDMO_ERR_BUF_OVER || piece / 2 < kSmallestPiece) return 0;
    }
}

DECARO_EXPORT int32_t HW_InputVideoData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    DECARO_CHANNEL(handle);
    if (!buffer || length == 0) return 0;
    // Taken whole or not at all; unlike HW_InputData, there are no smaller tries.
    return card.vidmo.Vidmo_InputVideoData(port, buffer, length) ? static_cast<int32_t>(length) : 0;
}

DECARO_EXPORT int32_t HW_InputAudioData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    DECARO_CHANNEL(handle);
    if (!buffer || length == 0) return static_cast<int32_t>(DECARO_ERR_PARAM);
    return Decoder(card.vidmo.Vidmo_InputAudioData(port, buffer, length));
}

DECARO_EXPORT int32_t HW_OpenFile(int32_t handle, const char *path) {
    DECARO_CHANNEL(handle);
    if (!path) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(card.lock);
    if (channel.streamOpen || channel.fileOpen) return static_cast<int32_t>(DECARO_ERR_ORDER);
    if (!card.vidmo.Vidmo_OpenFile(port, path)) return static_cast<int32_t>(DECARO_ERR_DECODER);
    channel.fileOpen = true;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_CloseFile(int32_t handle) {
    DECARO_CHANNEL(handle);
    {
        std::lock_guard<std::mutex> guard(card.lock);
        if (!channel.fileOpen) return static_cast<int32_t>(DECARO_ERR_ORDER);
        // Same order as in CloseStreamCommon: mark it closed under the lock, then close outside
        // it.
        channel.fileOpen = false;
    }
    return Decoder(card.vidmo.Vidmo_CloseFile(port));
}

DECARO_EXPORT int32_t HW_SetStreamOpenMode(int32_t handle, uint32_t mode) {
    DECARO_CHANNEL(handle);
    if (mode != DECARO_STREAM_FILE && mode != DECARO_STREAM_REALTIME) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(card.lock);
    channel.openMode = mode;
    return DECARO_OK;
}

// ---- play -----------------------------------------------------------------------------------------

DECARO_EXPORT int32_t HW_SetDisplayPara(int32_t handle, const DECARO_DISPLAY_PARA *para) {
    DECARO_CHANNEL(handle);
    // Zero is allowed for the size and selects the whole client area; negative values are refused
    // before anything is stored.
    if (!para || para->nRegion[0] < 0 || para->nRegion[1] < 0 || para->nRegion[2] < 0 || para->nRegion[3] < 0)
        return static_cast<int32_t>(DECARO_ERR_PARAM);
    // The picture lock keeps a picture from being shown with a half-changed region. The new region
    // is used from the next present on; nothing is redrawn here.
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    for (int i = 0; i < 4; ++i) channel.region[i] = para->nRegion[i];
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_Play(int32_t handle) {
    DECARO_CHANNEL(handle);
    // Set before playing starts, so that the first picture already has somewhere to go.
    card.vidmo.Vidmo_SetDisplayCallBack(port, &OnPicture);
    // No window of the decoder's own: the pictures come back through the display callback.
    return Decoder(card.vidmo.Vidmo_Play(port, nullptr));
}

DECARO_EXPORT int32_t HW_Stop(int32_t handle) {
    DECARO_CHANNEL(handle);
    return Decoder(card.vidmo.Vidmo_Stop(port));
}

DECARO_EXPORT int32_t HW_Pause(int32_t handle, uint32_t pause) {
    DECARO_CHANNEL(handle);
    return Decoder(card.vidmo.Vidmo_Pause(port, pause ? 1 : 0));
}

DECARO_EXPORT int32_t HW_SetPlayPos(int32_t handle, uint32_t percent) {
    DECARO_CHANNEL(handle);
    if (percent > 100) return static_cast<int32_t>(DECARO_ERR_PARAM);
    // The port wants a fraction of the whole: 45 percent becomes 0.45.
    return Decoder(card.vidmo.Vidmo_SetPlayPos(port, static_cast<float>(percent) / 100.0f));
}

DECARO_EXPORT int32_t HW_GetPlayPos(int32_t handle, uint32_t *percent) {
    DECARO_CHANNEL(handle);
    if (!percent) return static_cast<int32_t>(DECARO_ERR_PARAM);
    const float position = card.vidmo.Vidmo_GetPlayPos(port);
    // A negative position is the failure sign. Otherwise the fraction is rounded to the nearest
    // percent, so 0.456 gives 46.
    if (position < 0.0f) return static_cast<int32_t>(DECARO_ERR_DECODER);
    *percent = static_cast<uint32_t>(std::lround(position * 100.0f));
    return DECARO_OK;
}

namespace {
// The play-control value queries give (DWORD)-1 on failure.
int32_t Query(DWORD value, int32_t *out) {
    if (!out) return static_cast<int32_t>(DECARO_ERR_PARAM);
    if (value == static_cast<DWORD>(-1)) return static_cast<int32_t>(DECARO_ERR_DECODER);
    *out = static_cast<int32_t>(value);
    return DECARO_OK;
}
}  // namespace

DECARO_EXPORT int32_t HW_GetFileTotalFrames(int32_t handle, int32_t *frames) {
    DECARO_CHANNEL(handle);
    return Query(card.vidmo.Vidmo_GetFileTotalFrames(port), frames);
}

DECARO_EXPORT int32_t HW_GetFileTime(int32_t handle, int32_t *seconds) {
    DECARO_CHANNEL(handle);
    return Query(card.vidmo.Vidmo_GetFileTime(port), seconds);
}

DECARO_EXPORT int32_t HW_GetCurrentFrameTime(int32_t handle, int32_t *seconds) {
    DECARO_CHANNEL(handle);
    return Query(card.vidmo.Vidmo_GetPlayedTime(port), seconds);
}

DECARO_EXPORT int32_t HW_GetPlayedFrames(int32_t handle, int32_t *frames) {
    DECARO_CHANNEL(handle);
    return Query(card.vidmo.Vidmo_GetPlayedFrames(port), frames);
}

DECARO_EXPORT int32_t HW_GetSpeed(int32_t, int32_t *) { return static_cast<int32_t>(DECARO_ERR_NOT_SUPPORTED); }
DECARO_EXPORT int32_t HW_SetSpeed(int32_t, int32_t) { return static_cast<int32_t>(DECARO_ERR_NOT_SUPPORTED); }

// ---- sound ----------------------------------------------------------------------------------------

DECARO_EXPORT int32_t HW_PlaySound(int32_t handle) {
    DECARO_CHANNEL(handle);
    return Decoder(card.vidmo.Vidmo_PlaySound(port));
}

DECARO_EXPORT int32_t HW_StopSound(int32_t handle) {
    DECARO_CHANNEL(handle);
    // The library's call takes no port, so the handle is checked but does not select whose sound
    // stops.
    return Decoder(card.vidmo.Vidmo_StopSound());
}

DECARO_EXPORT int32_t HW_SetVolume(int32_t handle, uint16_t volume) {
    DECARO_CHANNEL(handle);
    return Decoder(card.vidmo.Vidmo_SetVolume(port, volume));
}

DECARO_EXPORT int32_t SetDecoderAudioOutput(int32_t handle, int32_t output, int32_t pair) {
    DECARO_CHANNEL(handle);
    // The pair is derived from the handle, not from the channel index: handles 0x102 and 0x103
    // both belong to pair 0x81.
    if (output != 1 || pair != (handle >> 1)) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(card.lock);
    channel.audioOutput = output;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_SetAudioPreview(int32_t handle, int32_t enable) {
    DECARO_CHANNEL(handle);
    return Decoder(enable ? card.vidmo.Vidmo_PlaySoundShare(port) : card.vidmo.Vidmo_StopSoundShare(port));
}

// ---- pictures -------------------------------------------------------------------------------------

DECARO_EXPORT int32_t HW_GetPictureSize(int32_t handle, int32_t *width, int32_t *height) {
    DECARO_CHANNEL(handle);
    if (!width || !height) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    // No picture has arrived since the channel was opened. Width and height are read under one
    // lock, so they belong to the same picture.
    if (channel.width <= 0) return static_cast<int32_t>(DECARO_ERR_NO_PICTURE);
    *width = channel.width;
    *height = channel.height;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_GetYV12Image(int32_t handle, uint8_t *buffer, uint32_t size) {
    DECARO_CHANNEL(handle);
    if (!buffer) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    if (channel.width <= 0) return static_cast<int32_t>(DECARO_ERR_NO_PICTURE);
    const size_t need = static_cast<size_t>(channel.width) * channel.height * 3 / 2;
    // A buffer that is too small gets nothing, not a part of the picture. HW_GetPictureSize tells
    // the size to allocate for, but a later picture may be larger, so the check is made again
    // here.
    if (size < need) return static_cast<int32_t>(DECARO_ERR_PARAM);
    memcpy(buffer, channel.yv12.data(), need);
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_ConvertToBmpFile(char *buffer, int32_t size, int32_t width, int32_t height,
                                          const char *path, int32_t) {
    Card &card = C();
    decltype(&Vidmo_ConvertToBmpFile) convert = nullptr;
    {
        std::lock_guard<std::mutex> guard(card.lock);
        if (!card.open) return static_cast<int32_t>(DECARO_ERR_NOT_OPEN);
        // The pointer is copied under the lock and called after it, so that writing the file does
        // not hold up other calls on the card. No channel is involved; the card merely has to be
        // open.
        convert = card.vidmo.Vidmo_ConvertToBmpFile;
    }
    if (!buffer || !path || width <= 0 || height <= 0) return static_cast<int32_t>(DECARO_ERR_PARAM);
    return Decoder(convert(buffer, size, width, height, VIDMO_T_YV12, path));
}

DECARO_EXPORT int32_t GetJpegImage(int32_t, uint8_t *, uint32_t, uint32_t *) {
    return static_cast<int32_t>(DECARO_ERR_NOT_SUPPORTED);
}

DECARO_EXPORT int32_t HW_RegisterDrawFun(int32_t handle, DECARO_DRAW_CALLBACK draw, void *user) {
    DECARO_CHANNEL(handle);
    // Null is refused here; HW_StopRegisterDrawFun is the way to remove a callback.
    if (!draw) return static_cast<int32_t>(DECARO_ERR_PARAM);
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    channel.draw = draw;
    channel.drawUser = user;
    return DECARO_OK;
}

DECARO_EXPORT int32_t HW_StopRegisterDrawFun(int32_t handle) {
    DECARO_CHANNEL(handle);
    // Waits for a draw callback that is running. After this returns, the old callback is not
    // called again unless it is registered anew, and its user data can be freed.
    std::lock_guard<std::mutex> guard(channel.pictureLock);
    channel.draw = nullptr;
    channel.drawUser = nullptr;
    return DECARO_OK;
}
