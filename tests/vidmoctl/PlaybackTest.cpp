// Files: playing each generated recording headless, frame counts and times,
// seeking, stepping, looping from the end-of-file callback, capture, sound,
// callbacks into the library, and bad input.
#include "Scene.h"
#include "VidmoTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace vidmotest;

namespace {

// Frame number stamped into the corner of the last decoded picture, per port.
std::atomic<int> gLastStamp{-1};
// Counts decoded pictures, not sound blocks. The counters are atomic because the callbacks write
// them while the test thread polls them in WaitFor.
std::atomic<int> gDecoded{0};
std::atomic<int> gEnds{0};
// When frames 0 and 10 were last decoded (steady clock, ns; 0 = not yet). Taken in the
// callback so that a test thread starved by a busy machine still sees the pacing.
std::atomic<int64_t> gFrameZeroAt{0};
std::atomic<int64_t> gFrameTenAt{0};

// Steady clock rather than wall clock, so a change of the system time cannot distort the interval
// between two frames.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sound blocks come through this callback too, so anything that is not YV12 is dropped before the
// size check. A YV12 picture holds a full Y plane and two quarter-size chroma planes, so 512 by
// 512 needs 393216 bytes. The stamp is read from the Y plane at the start of the buffer, with the
// width as its stride.
void CALLBACK OnDecoded(LONG, char *buf, LONG size, VIDMO_FRAME_INFO *info, LONG, LONG) {
    if (info->nType != VIDMO_T_YV12) return;
    ASSERT_GE(size, info->nWidth * info->nHeight * 3 / 2);
    const int stamp = mediagen::ReadFrameNumber(reinterpret_cast<uint8_t *>(buf), info->nWidth, info->nWidth);
    // The times are overwritten each time frame 0 or 10 is decoded, so they describe the latest
    // run only.
    if (stamp == 0) gFrameZeroAt = NowNs();
    if (stamp == 10) gFrameTenAt = NowNs();
    // The stamp is stored before the count goes up, so a test that has seen the count reach n
    // reads the stamp of frame n or a later one.
    gLastStamp = stamp;
    ++gDecoded;
}

void CALLBACK OnEnd(LONG, void *) { ++gEnds; }

// The counters are globals shared by the tests in this process, so this has to be constructed
// before a callback can fire. It leaves gFrameZeroAt and gFrameTenAt alone; the test that measures
// pacing clears those itself.
struct Reset {
    Reset() {
        gLastStamp = -1;
        gDecoded = 0;
        gEnds = 0;
    }
};

class FilePlayback : public ::testing::TestWithParam<const char *> {};

// Both callbacks are installed before the file is opened, so no early frame can be missed in the
// exact count at the end.
TEST_P(FilePlayback, PlaysEveryFrameToTheEndIntoAMemoryWindow) {
    Reset reset;
    PortGuard p;
    ASSERT_GE(p.port, 0);
    MemoryWindow window(256, 205);
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(p.port, OnEnd, nullptr));
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media(GetParam()).c_str())) << Vidmo_GetLastError(p.port);
    EXPECT_EQ(Vidmo_GetFileTotalFrames(p.port), 75u);  // 3 s at 25 frames per second
    EXPECT_EQ(Vidmo_GetFileTime(p.port), 3u);
    LONG w = 0, h = 0;
    ASSERT_TRUE(Vidmo_GetPictureSize(p.port, &w, &h));
    EXPECT_EQ(w, 512);
    EXPECT_EQ(h, 512);
    ASSERT_TRUE(Vidmo_Fast(p.port));  // 2x, 4x: keeps the test short
    // Without a renderer the file plays with no window. The decode counts below must come out the
    // same either way; only the check on presented pictures is skipped.
    const HWND target = Renderable() ? window.hwnd : nullptr;
    ASSERT_TRUE(Vidmo_Play(p.port, target));
    ASSERT_TRUE(Vidmo_Fast(p.port));
    ASSERT_TRUE(Vidmo_Fast(p.port));
    // Waits for exactly one end callback; the generous limit covers slow machines.
    ASSERT_TRUE(WaitFor([] { return gEnds.load() == 1; }, 20000));
    // Fast playback may shorten the time between frames but must not skip any: all 75 are decoded,
    // and the last one carries stamp 74 because stamps start at 0.
    EXPECT_EQ(gDecoded.load(), 75);
    EXPECT_EQ(gLastStamp.load(), 74);
    EXPECT_EQ(Vidmo_GetPlayedFrames(p.port), 75u);
    EXPECT_EQ(Vidmo_GetPlayedTimeEx(p.port), 2960u);  // frame 74 at 40 ms per frame
    // The position follows the start time of the last frame, so a file played to its end reports
    // 2960 / 3000, about 0.9867, and not 1.0.
    EXPECT_NEAR(Vidmo_GetPlayPos(p.port), 2960.0 / 3000.0, 1e-4);
    if (target) {
        EXPECT_GE(window.Presents(), 75);
    }
    EXPECT_TRUE(Vidmo_CloseFile(p.port));
}

INSTANTIATE_TEST_SUITE_P(Media, FilePlayback,
                         ::testing::Values("ceiling_512.mp4", "ceiling_512.264", "wall_512_audio.mp4",
                                           "wall_512_audio.264"));

class FileSeek : public ::testing::TestWithParam<const char *> {};

// Play is never called here: each seek or step on the stopped file has to decode and show its one
// target frame by itself.
TEST_P(FileSeek, SeeksAndStepsToExactFrames) {
    Reset reset;
    PortGuard p;
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media(GetParam()).c_str()));
    // Seeks finish later on another thread, so the result is polled. The stamp proves which
    // picture was decoded, and the played count must agree with it: at frame 50 it is 51, since it
    // counts frames shown and not an index.
    auto at = [&](int frame) {
        return WaitFor([&] { return gLastStamp.load() == frame && Vidmo_GetPlayedFrames(p.port) == DWORD(frame + 1); });
    };
    // the first step from a stopped file shows frame 0
    ASSERT_TRUE(Vidmo_OneByOne(p.port));
    EXPECT_TRUE(at(0));
    // There is nothing before frame 0, so stepping back is an error and leaves the position as it
    // was.
    EXPECT_FALSE(Vidmo_OneByOneBack(p.port));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));

    // Each row starts where the row before it ended, so their order matters. A time maps to the
    // frame that contains it: 2000 / 40 is 50, 1019 / 40 is 25.475 and gives 25, and position 0.5
    // is 1500 ms, 37.5 frames, giving 37. Position 1.0 is 3000 ms, which would be frame 75, so it
    // is held at the last frame, 74. Stepping from 50 back to 49 crosses a key frame, so the
    // picture cannot be decoded from the nearest key frame at 50.
    const struct {
        const char *what;
        std::function<BOOL()> call;
        int frame;
    } steps[] = {
        {"time 2000 ms", [&] { return Vidmo_SetPlayedTimeEx(p.port, 2000); }, 50},
        {"step on", [&] { return Vidmo_OneByOne(p.port); }, 51},
        {"step back", [&] { return Vidmo_OneByOneBack(p.port); }, 50},
        {"step back over a key frame", [&] { return Vidmo_OneByOneBack(p.port); }, 49},
        {"position 0.5", [&] { return Vidmo_SetPlayPos(p.port, 0.5f); }, 37},
        {"time 1019 ms (inside frame 25)", [&] { return Vidmo_SetPlayedTimeEx(p.port, 1019); }, 25},
        {"position 1.0", [&] { return Vidmo_SetPlayPos(p.port, 1.0f); }, 74},
        {"position 0.0", [&] { return Vidmo_SetPlayPos(p.port, 0.0f); }, 0},
    };
    // A refused call stops the test, because the rows after it would start from the wrong frame.
    for (const auto &s : steps) {
        ASSERT_TRUE(s.call()) << s.what;
        EXPECT_TRUE(at(s.frame)) << s.what << ": at " << gLastStamp.load();
        // The time reported after a seek is the start of the frame shown and not the time asked
        // for: seeking to 1019 ms reads back 25 * 40 = 1000.
        EXPECT_EQ(Vidmo_GetPlayedTimeEx(p.port), DWORD(s.frame * 40)) << s.what;
    }
    // Out-of-range targets are refused, not clamped. The file lasts 3000 ms, so 3001 is the first
    // millisecond past the end.
    EXPECT_FALSE(Vidmo_SetPlayPos(p.port, 1.5f));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    EXPECT_FALSE(Vidmo_SetPlayedTimeEx(p.port, 3001));
}

INSTANTIATE_TEST_SUITE_P(Media, FileSeek, ::testing::Values("ceiling_512.mp4", "ceiling_512.264"));

// The player's loop: the end-of-file callback rewinds from inside the callback.
void CALLBACK Rewind(LONG port, void *) {
    // Counting comes first, so the first end sees 1 and rewinds, while the second sees 2 and lets
    // playback finish. Without this bound the file would loop for ever.
    ++gEnds;
    if (gEnds < 2) Vidmo_SetPlayPos(port, 0.0f);
}

TEST(FileLoop, EndCallbackRewindsAndPlaybackGoesOn) {
    Reset reset;
    PortGuard p;
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(p.port, Rewind, nullptr));
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.264").c_str()));
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    // Four calls reach the highest speed, which keeps two full passes short.
    for (int i = 0; i < 4; ++i) Vidmo_Fast(p.port);
    ASSERT_TRUE(WaitFor([] { return gEnds.load() == 2; }, 20000));
    // 75 frames in each of two passes. A lower number would mean that the rewind lost frames at
    // the seam, a higher one that some were decoded again.
    EXPECT_EQ(gDecoded.load(), 150);  // every frame twice
    EXPECT_EQ(gLastStamp.load(), 74);
}

TEST(FilePlayControl, PauseHoldsFastAndSlowHaveLimitsStopRewinds) {
    Reset reset;
    PortGuard p;
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    EXPECT_FALSE(Vidmo_Pause(p.port, 1));  // nothing plays yet
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    // Makes sure that playback is really running before the pause, or the check that no frames
    // arrive would prove nothing.
    ASSERT_TRUE(WaitFor([] { return gDecoded.load() >= 3; }));
    ASSERT_TRUE(Vidmo_Pause(p.port, 1));
    // A frame being decoded when the pause came may still arrive; nothing
    // after it does (at normal speed 260 ms would bring six more frames).
    const int atPause = gDecoded.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(260));
    EXPECT_LE(gDecoded.load(), atPause + 1);
    // From normal speed there are four steps up, and the fifth is refused. Eight steps down then
    // lead from four above normal to four below it, and the ninth is refused.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(Vidmo_Fast(p.port));
    EXPECT_FALSE(Vidmo_Fast(p.port));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(Vidmo_Slow(p.port));
    EXPECT_FALSE(Vidmo_Slow(p.port));
    ASSERT_TRUE(Vidmo_Stop(p.port));
    // Cleared only after Stop, so that a time left from an earlier run cannot satisfy the wait
    // below.
    gFrameZeroAt = 0;
    gFrameTenAt = 0;
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));  // from frame 0 again, at normal speed
    // Frame 0 is decoded before frame 10, so once the second time is set the first must be set as
    // well.
    ASSERT_TRUE(WaitFor([] { return gFrameTenAt.load() != 0; }));
    ASSERT_NE(gFrameZeroAt.load(), 0);
    // Nanoseconds to milliseconds. Ten intervals of 40 ms make 400, so a run still at a raised
    // speed would fall below the bound of 300.
    const double ms = double(gFrameTenAt.load() - gFrameZeroAt.load()) / 1e6;
    EXPECT_GT(ms, 300);  // ten frame intervals of 40 ms, with slack for slow machines
    EXPECT_TRUE(Vidmo_ReversePlay(p.port));
    // Playback has just passed frame 10, which leaves room to run backwards. The wait needs a drop
    // of more than two frames; adding 2 on the left avoids the unsigned wrap that subtracting from
    // a small count would cause.
    const DWORD before = Vidmo_GetPlayedFrames(p.port);
    EXPECT_TRUE(WaitFor([&] { return Vidmo_GetPlayedFrames(p.port) + 2 < before; }));
}

TEST(FileCapture, BmpAndJpegShowTheSceneColours) {
    PortGuard p;
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    DWORD size = 0;
    // Room for a 24-bit picture behind 54 bytes of BMP headers. A row takes 512 * 3 = 1536 bytes,
    // a multiple of four, so the rows need no padding.
    std::vector<BYTE> buffer(512 * 512 * 3 + 54);
    EXPECT_FALSE(Vidmo_GetBMP(p.port, buffer.data(), DWORD(buffer.size()), &size));  // nothing decoded yet
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_EXTRACT_DATA));
    ASSERT_TRUE(Vidmo_OneByOne(p.port));
    ASSERT_TRUE(WaitFor([&] { return Vidmo_GetPlayedFrames(p.port) == 1; }));
    // When the buffer is too small the call still reports the size it needs, so a caller can
    // allocate that much and ask again.
    EXPECT_FALSE(Vidmo_GetBMP(p.port, buffer.data(), 100, &size));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_BUF_OVER));
    EXPECT_EQ(size, 512u * 512u * 3u + 54u);
    ASSERT_TRUE(Vidmo_GetBMP(p.port, buffer.data(), DWORD(buffer.size()), &size));
    ASSERT_EQ(buffer[0], 'B');
    ASSERT_EQ(buffer[1], 'M');
    // The middle of floor cells, where the scene says they are (rows of the BMP are bottom first).
    for (const mediagen::Cell cell : {mediagen::Cell{0, 3, 3}, mediagen::Cell{0, 5, 2}, mediagen::Cell{0, 1, 6}}) {
        double fx, fy;
        ASSERT_TRUE(mediagen::CellCentreInPicture(mediagen::Mount::Ceiling, cell, &fx, &fy));
        // The centre comes as fractions of the picture, which are scaled to pixels with y counted
        // from the top.
        const int x = int(fx * 512), y = int(fy * 512);
        // Skips the headers and flips the row: the top line, y = 0, is stored last as row 511, and
        // y = 511 comes directly after the headers.
        const BYTE *px = buffer.data() + 54 + (size_t(511 - y) * 512 + x) * 3;
        const mediagen::Rgb want = mediagen::CellColour(cell);
        // BMP pixels are stored blue, green, red, hence the reversed indices. The tolerance allows
        // for the loss from video compression and colour conversion.
        EXPECT_NEAR(px[2], want.r, 24) << cell.col << "," << cell.row;
        EXPECT_NEAR(px[1], want.g, 24);
        EXPECT_NEAR(px[0], want.b, 24);
    }
    std::vector<BYTE> jpeg(1 << 20);
    ASSERT_TRUE(Vidmo_GetJPEG(p.port, jpeg.data(), DWORD(jpeg.size()), &size));
    EXPECT_GT(size, 1000u);
    // FF D8 is the marker that starts every JPEG file.
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);

    // ConvertTo*File with a YV12 picture of the decode callback's layout
    std::vector<char> yv12(64 * 32 * 3 / 2, char(128));
    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("vidmo_capture_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string bmp = (dir / "a.bmp").string(), jpg = (dir / "a.jpg").string();
    EXPECT_TRUE(Vidmo_ConvertToBmpFile(yv12.data(), LONG(yv12.size()), 64, 32, VIDMO_T_YV12, bmp.c_str()));
    // 54 + 64 * 32 * 3 = 6198 bytes; rows of 192 bytes need no padding either.
    EXPECT_EQ(std::filesystem::file_size(bmp), 54u + 64u * 32u * 3u);
    EXPECT_TRUE(Vidmo_ConvertToJpegFile(yv12.data(), LONG(yv12.size()), 64, 32, VIDMO_T_YV12, jpg.c_str()));
    EXPECT_GT(std::filesystem::file_size(jpg), 100u);
    // One byte short of the 3072 that a 64 by 32 YV12 picture needs. The converters take no port,
    // so their errors are read through VIDMO_NO_PORT.
    EXPECT_FALSE(Vidmo_ConvertToBmpFile(yv12.data(), LONG(yv12.size()) - 1, 64, 32, VIDMO_T_YV12, bmp.c_str()));
    EXPECT_EQ(Vidmo_GetLastError(VIDMO_NO_PORT), DWORD(VIDMO_ERR_PARA_OVER));
    // The parent directory does not exist, so the output file cannot be created; the call does not
    // make directories.
    EXPECT_FALSE(Vidmo_ConvertToBmpFile(yv12.data(), LONG(yv12.size()), 64, 32, VIDMO_T_YV12,
                                        (dir / "missing" / "a.bmp").c_str()));
    EXPECT_EQ(Vidmo_GetLastError(VIDMO_NO_PORT), DWORD(VIDMO_ERR_OPEN_FILE));
    std::filesystem::remove_all(dir);
}

TEST(FileSound, NullDeviceWorksAMissingDeviceFailsCleanly) {
    PortGuard a, b;
    ASSERT_TRUE(Vidmo_OpenFile(a.port, Media("wall_512_audio.mp4").c_str()));
    ASSERT_TRUE(Vidmo_OpenFile(b.port, Media("ceiling_512.mp4").c_str()));
    // The same port fails with this device and works after the next setenv, so the variable has to
    // be read when sound is started, not once per process.
    setenv("VIDMO_SOUND_DEVICE", "vidmo_no_such_device", 1);
    EXPECT_FALSE(Vidmo_PlaySound(a.port));
    EXPECT_EQ(Vidmo_GetLastError(a.port), DWORD(VIDMO_ERR_CREATE_SOUND));
    EXPECT_FALSE(Vidmo_PlaySoundShare(a.port));
    setenv("VIDMO_SOUND_DEVICE", "null", 1);
    EXPECT_TRUE(Vidmo_PlaySound(a.port));
    EXPECT_TRUE(Vidmo_SetVolume(a.port, 0x8000));
    EXPECT_EQ(Vidmo_GetVolume(a.port), 0x8000);
    ASSERT_TRUE(Vidmo_Play(a.port, nullptr));
    // Playback must go on while sound is being sent to the null device.
    for (int i = 0; i < 4; ++i) Vidmo_Fast(a.port);
    EXPECT_TRUE(WaitFor([&] { return Vidmo_GetPlayedFrames(a.port) >= 10; }));
    EXPECT_TRUE(Vidmo_PlaySound(b.port));  // takes the exclusive sound over
    EXPECT_TRUE(Vidmo_PlaySoundShare(a.port));
    // StopSound takes no port, because only one port at a time holds the exclusive sound; shared
    // sound is stopped port by port.
    EXPECT_TRUE(Vidmo_StopSound());
    EXPECT_TRUE(Vidmo_StopSoundShare(a.port));
    // The environment belongs to the whole process, so the setting must not leak into later tests.
    unsetenv("VIDMO_SOUND_DEVICE");
}

// Callbacks may call back into the library, including closing their own port.
std::atomic<int> gDisplayed{0};
// Testing for exactly 5 makes the close happen once. It runs inside the display callback, so
// CloseFile must not wait for that callback to return, which would be a deadlock.
void CALLBACK CloseFromDisplay(LONG port, char *, LONG, LONG, LONG, LONG, LONG, LONG) {
    if (++gDisplayed == 5) {
        EXPECT_NE(Vidmo_GetPlayedFrames(port), DWORD(-1));
        EXPECT_TRUE(Vidmo_CloseFile(port));
    }
}

TEST(FileCallbacks, CloseFromInsideACallbackAndNoCallbackAfterClose) {
    gDisplayed = 0;
    PortGuard p;
    ASSERT_TRUE(Vidmo_SetDisplayCallBack(p.port, CloseFromDisplay));
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.264").c_str()));
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    for (int i = 0; i < 4; ++i) Vidmo_Fast(p.port);
    ASSERT_TRUE(WaitFor([] { return gDisplayed.load() >= 5; }));
    // Gives a stray callback time to show up; the counter must still be at 5 afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(gDisplayed.load(), 5);
    EXPECT_FALSE(Vidmo_Play(p.port, nullptr));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));

    // from another thread: once CloseFile has returned, the counter stands still
    gDisplayed = 100;
    // The display callback was set once and has to survive the close, since it is not installed
    // again here. Counting on from 100 keeps CloseFromDisplay from meeting 5 and closing the file
    // a second time.
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.264").c_str()));
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    for (int i = 0; i < 4; ++i) Vidmo_Fast(p.port);
    ASSERT_TRUE(WaitFor([] { return gDisplayed.load() >= 110; }));
    ASSERT_TRUE(Vidmo_CloseFile(p.port));
    // Read only after CloseFile has returned. A callback running during the close may still count,
    // but none may come later.
    const int after = gDisplayed.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(gDisplayed.load(), after);
}

class BadFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("vidmo_bad_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // The temporary stream is destroyed at the end of its statement, so the file is flushed and
    // closed before its path is handed out.
    std::string Write(const std::string &name, const std::string &content) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(BadFiles, RefusedWithAClearErrorAndThePortStaysUsable) {
    std::ifstream in(Media("ceiling_512.mp4"), std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration; the empty
    // braces make the end iterator.
    const std::string mp4((std::istreambuf_iterator<char>(in)), {});
    std::vector<char> grey(64 * 64 * 3 / 2, 100);
    // A valid BMP under an mp4 name: the content has to decide the error, not the extension.
    const std::string bmp = (dir_ / "picture.mp4").string();
    ASSERT_TRUE(Vidmo_ConvertToBmpFile(grey.data(), LONG(grey.size()), 64, 64, VIDMO_T_YV12, bmp.c_str()));
    // The files are written while the table is being built. The expected codes separate three
    // stages: the file cannot be opened or is empty, its type is not recognised, or its type is
    // known but the index is unusable.
    const struct {
        std::string path;
        DWORD error;
    } cases[] = {
        {(dir_ / "missing.mp4").string(), VIDMO_ERR_OPEN_FILE},
        {Write("empty.mp4", ""), VIDMO_ERR_OPEN_FILE},
        // the index (moov box) comes last: cut before it or inside it, the frames cannot be found
        {Write("truncated.mp4", mp4.substr(0, mp4.size() / 2)), VIDMO_ERR_FILE_HEADER},
        {Write("index_cut.mp4", mp4.substr(0, mp4.rfind("moov") + 200)), VIDMO_ERR_FILE_HEADER},
        {Write("text.264", "this is not a video stream\nat all, only some text\n"), VIDMO_ERR_CHECK_FILE},
        {bmp, VIDMO_ERR_CHECK_FILE},
        {dir_.string(), VIDMO_ERR_OPEN_FILE},
    };
    // One port takes all the failures in turn, so anything left behind by a refused open would
    // show in the next case or in the good open at the end.
    PortGuard p;
    for (const auto &c : cases) {
        EXPECT_FALSE(Vidmo_OpenFile(p.port, c.path.c_str())) << c.path;
        EXPECT_EQ(Vidmo_GetLastError(p.port), c.error) << c.path;
    }
    EXPECT_FALSE(Vidmo_OpenFile(p.port, nullptr));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    EXPECT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    EXPECT_FALSE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));  // already open
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));
    EXPECT_FALSE(Vidmo_CloseStream(p.port));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_SUPPORT_STREAM_ONLY));
}

TEST(Ports, OutOfRangeAndFreedPortsAreRefused) {
    // Port numbers start at 0, so VIDMO_MAX_PORTS itself is the first one past the range.
    for (LONG bad : {-5, VIDMO_MAX_PORTS, 100000}) {
        EXPECT_FALSE(Vidmo_Play(bad, nullptr));
        EXPECT_FALSE(Vidmo_OpenFile(bad, Media("ceiling_512.mp4").c_str()));
        EXPECT_FALSE(Vidmo_FreePort(bad));
        EXPECT_EQ(Vidmo_GetLastError(bad), DWORD(VIDMO_ERR_PARA_OVER));
        EXPECT_EQ(Vidmo_GetFileTime(bad), DWORD(-1));
    }
    LONG port = -1;
    ASSERT_TRUE(Vidmo_GetPort(&port));
    ASSERT_TRUE(Vidmo_FreePort(port));
    // Freeing twice gives the order error, unlike a number out of range: the port exists but is
    // not taken.
    EXPECT_FALSE(Vidmo_FreePort(port));
    EXPECT_EQ(Vidmo_GetLastError(port), DWORD(VIDMO_ERR_ORDER));
    EXPECT_FALSE(Vidmo_OpenFile(port, Media("ceiling_512.mp4").c_str()));
    EXPECT_FALSE(Vidmo_GetPort(nullptr));
    // every port can be taken once, then none is left
    std::vector<LONG> taken;
    // The count below is exact only if no other port is held, so the guards of earlier tests must
    // have given theirs back.
    LONG p;
    while (Vidmo_GetPort(&p)) taken.push_back(p);
    EXPECT_EQ(taken.size(), size_t(VIDMO_MAX_PORTS));
    EXPECT_EQ(Vidmo_GetLastError(VIDMO_NO_PORT), DWORD(VIDMO_ERR_ALLOC_MEMORY));
    // The checks above do not end the test when they fail, so the ports are returned either way
    // and later tests can get one.
    for (LONG t : taken) Vidmo_FreePort(t);
    EXPECT_EQ(Vidmo_GetSdkVersion(), VIDMO_SDK_VERSION);
    EXPECT_TRUE(Vidmo_GetCaps() & VIDMO_CAP_H264_DECODE);
}

TEST(FileTime, SpecialDataPacksTheRecordingsCreationTime) {
    PortGuard p;
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    ASSERT_TRUE(Vidmo_SetPlayedTimeEx(p.port, 2000));
    ASSERT_TRUE(WaitFor([&] { return Vidmo_GetPlayedTimeEx(p.port) == 2000; }));
    // 2021-06-15 10:20:30 plus 2 s
    const DWORD packed = DWORD(21) << 26 | 6u << 22 | 15u << 17 | 10u << 12 | 20u << 6 | 32u;
    // From the top the fields are the year since 2000, then four bits of month, five of day, five
    // of hour, six of minute and six of second. The seek to 2000 ms turns second 30 into 32.
    EXPECT_EQ(Vidmo_GetSpecialData(p.port), packed);
    VIDMO_SYSTEM_TIME t{};
    ASSERT_TRUE(Vidmo_GetSystemTime(p.port, &t));
    EXPECT_EQ(t.dwYear, 2021u);
    EXPECT_EQ(t.dwSecond, 32u);
    PortGuard raw;
    ASSERT_TRUE(Vidmo_OpenFile(raw.port, Media("ceiling_512.264").c_str()));
    // Zero alone could be taken for a value, so the error code has to be checked with it.
    EXPECT_EQ(Vidmo_GetSpecialData(raw.port), 0u);  // a raw stream carries no time
    EXPECT_EQ(Vidmo_GetLastError(raw.port), DWORD(VIDMO_ERR_SYS_NOT_SUPPORT));
}

}  // namespace
