// The soft player over the real play-control library: the generated MPEG-PS
// sample streamed through the player into a memory window, a local file,
// capabilities through the export, and the library's own error codes.
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "Brevant.h"
#include "PlayerTestSupport.h"
#include "VvWindow.h"
#include "common/WaitDeadline.h"

using namespace playertest;

namespace {

// Plays generated media through the real library, with the test thread feeding data and the
// callbacks reporting back through Counters. The fixture pins the library in memory and then sets
// its path, so that creating a player binds it. In the stream test the order is callbacks, open,
// play, feed, end marker, and the totals are read after the end callback has been counted. The
// file test opens a local file, closes it, and then provokes errors on the same idle player.
std::string Media(const char *name) { return std::string(VV_MEDIA_DIR) + "/" + name; }

// A file that cannot be opened yields an empty string and no error, so the caller has to check for
// emptiness.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Checks every 5 ms and once more after the deadline, so a condition that turns true during the
// last sleep still counts, and a timeout of 0 still gets one check.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 20000) {
    const auto end = WaitDeadline(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

VIDMO_STREAM_HEADER PsHeader() {
    VIDMO_STREAM_HEADER h{};
    h.dwMagic = VIDMO_STREAM_MAGIC;
    h.wVersion = VIDMO_STREAM_VERSION;
    h.wHeaderSize = VIDMO_STREAM_HEADER_SIZE;
    h.wSystemFormat = VIDMO_SYSTEM_MPEG_PS;
    h.wVideoCodec = VIDMO_VIDEO_H264;
    h.wWidth = 512;
    h.wHeight = 512;
    // Thousandths of a frame per second: 25000 is 25 frames a second, at which the 75 expected
    // frames last 3 seconds.
    h.dwFrameRateMilli = 25000;
    return h;
}

// Atomic, so callbacks may count on another thread while the test polls. The object must outlive
// the player's use of it, as the callbacks receive its bare address.
struct Counters {
    std::atomic<int> decoded{0};
    std::atomic<int> displayed{0};
    std::atomic<int> ended{0};
    std::atomic<int> width{0};
};

// Counts YV12 pictures and ignores frames of other types, which would otherwise upset the expected
// total of 75.
void OnDecoded(char *, int32_t, VIDMO_FRAME_INFO *info, void *user) {
    if (info->nType == VIDMO_T_YV12) static_cast<Counters *>(user)->decoded++;
}
void OnDisplay(char *, int32_t, int32_t width, int32_t, int32_t, int32_t, void *user) {
    Counters *c = static_cast<Counters *>(user);
    // Stored before the count goes up, so a reader who sees the new count also sees a width.
    c->width = width;
    c->displayed++;
}
void OnEnd(void *user) { static_cast<Counters *>(user)->ended++; }

class RealPlayCtlTest : public PlayerTest {
protected:
    void SetUp() override {
        // The base must run first: it initialises the library whose path is set below.
        PlayerTest::SetUp();
        // The library and the renderer it loads keep process-wide state that
        // the leak check would report once they are unmapped: keep them mapped
        // for the life of the process (the binder still loads and unloads).
        static void *const kept = dlopen(REAL_VIDMOCTL_PATH, RTLD_NOW | RTLD_NODELETE);
        ASSERT_NE(kept, nullptr) << dlerror();
        // UseLibrary rather than UseFake, so m_fake stays closed and its scripting calls cannot be
        // used in these tests.
        UseLibrary(REAL_VIDMOCTL_PATH);
    }
};

TEST_F(RealPlayCtlTest, AnMpegPsStreamPlaysThroughThePlayerIntoAMemoryWindow) {
    EXPECT_EQ(NET_VIG_IsSupport(), -1) << "no player yet";
    EXPECT_EQ(NET_VIG_GetLastError(), 12u);
    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    int32_t caps = 0;
    ASSERT_EQ(SoftPlayerGetCaps(&caps), 0);
    EXPECT_NE(caps & VIDMO_CAP_H264_DECODE, 0);
    // A capability mask of 0 is reported as 511; any other mask passes through unchanged.
    EXPECT_EQ(NET_VIG_IsSupport(), caps == 0 ? 511 : caps);
    const bool renderable = (caps & VIDMO_CAP_DISPLAY) != 0;

    HWND window = VvMemoryWindow_Create(256, 256);
    ASSERT_NE(window, nullptr);
    Counters counters;
    const VIDMO_STREAM_HEADER header = PsHeader();
    ASSERT_EQ(player->SetStreamOpenMode(0), 0);
    // The callbacks are set before the stream opens and plays, so that no early frame escapes the
    // totals.
    ASSERT_EQ(player->SetDecCallBack(&OnDecoded, &counters), 0);
    ASSERT_EQ(player->SetDisplayCallBack(&OnDisplay, &counters), 0);
    ASSERT_EQ(player->SetFileEndCallback(&OnEnd, &counters), 0);
    ASSERT_EQ(player->OpenStream(reinterpret_cast<const uint8_t *>(&header), sizeof header), 0);
    ASSERT_EQ(player->Play(&window), 0);

    // Feed as a live view does: a refused block (buffer full) is offered again.
    const std::string data = ReadAll(Media("ceiling_512.ps"));
    ASSERT_FALSE(data.empty());
    int refusals = 0;
    // The position moves on only when a block is accepted, so a refused block is sent again whole.
    // The last block may be shorter than 65536 bytes.
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min<size_t>(65536, data.size() - at);
        if (player->InputData(reinterpret_cast<const uint8_t *>(data.data()) + at, uint32_t(n)) == 0) {
            at += n;
            continue;
        }
        // Buffer-full is the one refusal worth retrying; any other code ends the test here instead
        // of looping forever.
        ASSERT_EQ(LastError(), 500 + VIDMO_ERR_BUF_OVER);
        ++refusals;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(player->InputData(nullptr, 0), 0);  // end of the stream
    // Waiting for the end callback makes the totals below final; reading them straight after the
    // last block could catch frames still in the queue.
    ASSERT_TRUE(WaitFor([&] { return counters.ended.load() == 1; }));
    EXPECT_EQ(counters.decoded.load(), 75);
    EXPECT_EQ(counters.displayed.load(), 75);
    EXPECT_EQ(counters.width.load(), 512);
    EXPECT_EQ(player->GetPlayedFrames(), 75u);
    EXPECT_EQ(player->GetSourceBufferRemain(), 0u);
    int32_t width = 0, height = 0;
    EXPECT_EQ(player->GetPictureSize(&width, &height), 0);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    if (renderable) {
        EXPECT_GT(VvMemoryWindow_PresentCount(window), 0);
    }
    // Three bytes per pixel make 786432, and the extra 1024 leave room for the headers.
    std::vector<uint8_t> bmp(512 * 512 * 3 + 1024);
    uint32_t written = 0;
    EXPECT_EQ(player->GetBMP(bmp.data(), uint32_t(bmp.size()), &written), 0);
    // A BMP file header of 14 bytes and an info header of 40 make 54, so a larger count means
    // pixel data was written as well.
    EXPECT_GT(written, 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');

    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(player->CloseStream(), 0);
    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
    EXPECT_EQ(NET_VIG_IsSupport(), -1) << "the last player unbound the library";
    // The window goes last, after the player that was given it for drawing.
    VvMemoryWindow_Destroy(window);
}

TEST_F(RealPlayCtlTest, ALocalFileOpensWithItsLengthAndFailedCallsCarryTheLibraryCode) {
    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->OpenFile(Media("ceiling_512.mp4").c_str()), 0);
    EXPECT_EQ(player->GetFileTotalFrames(), 75u);
    EXPECT_EQ(player->GetFileTime(), 3u);
    EXPECT_EQ(player->OneByOne(), 0);
    // Closing matters for the cases below: "nothing open" expects an order error from Pause, which
    // needs the file gone and both failed opens to leave nothing behind.
    EXPECT_EQ(player->CloseFile(), 0);

    const struct {
        const char *label;
        std::function<int32_t()> call;
        SdkErrorCode error;
    } failures[] = {
        {"missing file", [&] { return player->OpenFile((std::string(VV_BINARY_DIR) + "/no-such.mp4").c_str()); },
         500 + VIDMO_ERR_OPEN_FILE},
        {"bad stream header",
         [&] {
             VIDMO_STREAM_HEADER h = PsHeader();
             // A zero magic spoils an otherwise valid header, so the header error can be traced to
             // that field.
             h.dwMagic = 0;
             return player->OpenStream(reinterpret_cast<const uint8_t *>(&h), sizeof h);
         },
         500 + VIDMO_ERR_FILE_HEADER},
        {"nothing open", [&] { return player->Pause(); }, 500 + VIDMO_ERR_ORDER},
        {"encrypted streams", [&] { return player->SetSecretKey(1, "k", 128); }, 500 + VIDMO_ERR_SYS_NOT_SUPPORT},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.label);
        EXPECT_EQ(f.call(), -1);
        EXPECT_EQ(LastError(), f.error);
    }
    EXPECT_EQ(player->GetSdkVersion(), VIDMO_SDK_VERSION);
    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
}

}  // namespace
