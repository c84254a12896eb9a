// The local-file source over the real play-control library: files that cannot be played fail with the
// library's error code and leave no port behind; a generated recording plays into a memory window and
// loops at its end. Skipped when the library or the sample media are not part of the build.
#include "PlayLayerTestSupport.h"
#include "playlayer/FileVidmoctl.h"

#include "VvWindow.h"
#include "common/WaitDeadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

#if defined(REAL_VIDMOCTL_PATH) && defined(VV_MEDIA_DIR)

// Checks the condition every 5 ms on the calling thread until the deadline. The last check after
// the loop catches a condition that came true during the final sleep, and it means that the
// condition is evaluated at least once even with a timeout of 0.
bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const auto end = WaitDeadline(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Loads the real library and makes a scratch folder for each test. A skip or fatal failure in
// SetUp keeps the test body from running, but TearDown still runs, so it has to cope with a
// half-finished setup.
class RealLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(REAL_VIDMOCTL_PATH)) GTEST_SKIP() << "play-control library not built";
        if (!fs::exists(Media("ceiling_512.mp4"))) GTEST_SKIP() << "sample media not generated";
        std::string error;
        lib = CVidmoctlLib::Load(REAL_VIDMOCTL_PATH, &error);
        ASSERT_TRUE(lib) << error;
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("vv-playlayer-" + std::to_string(getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The folder is still empty when SetUp left early. The error_code overload reports a
        // failed removal through its argument instead of throwing out of TearDown.
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }

    static std::string Media(const char *name) { return std::string(VV_MEDIA_DIR) + "/" + name; }

    std::string Write(const char *name, const std::string &bytes)
    {
        const fs::path path = folder / name;
        // The temporary stream is closed at the end of this statement, so the bytes are flushed
        // before the caller gets the path. Binary mode keeps them unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    std::string Head(const char *mediaName, size_t bytes)
    {
        std::ifstream in(Media(mediaName), std::ios::binary);
        std::string head(bytes, '\0');
        in.read(head.data(), static_cast<std::streamsize>(bytes));
        // Cut to what was really read, so a medium shorter than the request gives a shorter string
        // and not one padded with zeros.
        head.resize(static_cast<size_t>(in.gcount()));
        return head;
    }

    // The lowest free port is 0 again: nothing kept a port.
    void ExpectAllPortsFree()
    {
        LONG port = -1;
        ASSERT_TRUE(lib->Vidmo_GetPort(&port));
        EXPECT_EQ(port, 0);
        // Given back at once, so that the check itself does not hold the port it asks for.
        EXPECT_TRUE(lib->Vidmo_FreePort(port));
    }

    std::shared_ptr<const CVidmoctlLib> lib;
    fs::path folder;
    TraceCapture trace;
};

TEST_F(RealLibraryTest, FilesThatCannotBePlayedFailWithTheLibraryErrorCode)
{
    std::string noise(4096, '\0');
    // Multiplying by a large odd number and dropping the low 13 bits scatters the byte values, yet
    // gives the same noise on every run: index 0 gives 0x00 and index 1 gives 0xBB.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    struct Case {
        const char *what;
        std::string path;
        DWORD code;
        const char *cause;  // told after the file's name
    };
    // The first three rows share one error code but differ in cause, so the text told to the user
    // cannot be derived from the code alone. The truncated row keeps only the first 2000 bytes of
    // a recording that plays when whole.
    const Case cases[] = {
        {"missing", (folder / "absent.mp4").string(), VIDMO_ERR_OPEN_FILE, "not found"},
        {"empty", Write("empty.mp4", ""), VIDMO_ERR_OPEN_FILE, "empty"},
        {"folder", folder.string(), VIDMO_ERR_OPEN_FILE, "not a regular file"},
        {"truncated", Write("truncated.mp4", Head("ceiling_512.mp4", 2000)), VIDMO_ERR_FILE_HEADER,
         "no index (the recording may have been cut short)"},
        {"not video", Write("noise.mp4", noise), VIDMO_ERR_CHECK_FILE, "not a video stream"},
        {"text named .264", Write("notes.264", "Camera 4, lobby: replaced lens on Tuesday.\n"), VIDMO_ERR_CHECK_FILE,
         "not a video stream"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        trace.Clear();
        {
            // The check and the open each get a source of their own in its own scope, so that its
            // destructor has run before the ports are counted.
            CFileVidmoctl source(lib);
            EXPECT_FALSE(source.CheckFile(c.path.c_str()));
            EXPECT_EQ(source.GetPort(), -1);
            EXPECT_TRUE(trace.Has("vtrace::CheckFile Vidmo_OpenFile Fail " + std::to_string(c.code) + "\n"));
            const std::string failure = "File " + c.path + ": " + c.cause + ".";
            EXPECT_EQ(source.GetCheckFailure(), failure);
            EXPECT_TRUE(trace.Has("vtrace::CheckFile " + failure + "\n"));
        }
        ExpectAllPortsFree();
        {
            CFileVidmoctl source(lib);
            EXPECT_FALSE(source.Open(c.path.c_str(), nullptr));
            // Port 0 is certain here because the check just above found it to be the lowest free
            // one.
            EXPECT_TRUE(trace.Has("vtrace::Vidmo_OpenFile Fail Port 0 FileName " + c.path + " Error " +
                                  std::to_string(c.code) + "\n"));
            // After a failed open the source can still be called: playing is refused and the file
            // time reads 0.
            EXPECT_FALSE(source.Play(nullptr));
            EXPECT_EQ(source.GetFileTime(), 0u);
        }
        ExpectAllPortsFree();
    }
}

TEST_F(RealLibraryTest, RecordingsPassTheCheck)
{
    CFileVidmoctl source(lib);
    // Covers a container, a bare video stream and a container with sound. One source checks all
    // three, so a check must leave nothing behind that disturbs the next.
    for (const char *name : {"ceiling_512.mp4", "ceiling_512.264", "wall_512_audio.mp4"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(source.CheckFile(Media(name).c_str()));
        EXPECT_EQ(source.GetPort(), -1);
    }
    ExpectAllPortsFree();
}

TEST_F(RealLibraryTest, ARecordingPlaysIntoAWindowAndLoopsAtItsEnd)
{
    // Pictures go to memory, and the present count tells how many arrived, so no screen is needed.
    const HWND window = VvMemoryWindow_Create(160, 128);
    ASSERT_NE(window, nullptr);
    {
        // The inner scope deletes the source before its window is destroyed and before the ports
        // are counted.
        CFileVidmoctl source(lib);
        ASSERT_TRUE(source.Open(Media("ceiling_512.mp4").c_str(), nullptr));
        EXPECT_EQ(source.GetFileTime(), 3000u);  // 75 frames at 25 per second
        if (!source.Play(window)) {
            const DWORD code = lib->Vidmo_GetLastError(source.GetPort());
            // Only this code, a display that could not be created, counts as a limit of the
            // machine; any other code is a real failure.
            if (code == VIDMO_ERR_CREATE_DDRAW) GTEST_SKIP() << "no GPU device for the display";
            FAIL() << "Play failed with " << code;
        }
        ASSERT_TRUE(WaitFor([&] { return VvMemoryWindow_PresentCount(window) >= 3; }, 10000)) << "pictures shown";

        // Close to the end: the end of the file rewinds and playback goes on from the start.
        ASSERT_TRUE(source.SetPlayedTimeEx(2600));
        ASSERT_TRUE(WaitFor([&] { return trace.Has("vtrace::FileEndCB\n"); }, 10000)) << "end of file reached";
        // Playback was moved to 2600, so a time below 1000 can only be seen after a jump back.
        ASSERT_TRUE(WaitFor([&] { return source.GetPlayedTimeEx() < 1000; }, 5000)) << "rewound";
        const DWORD afterRewind = source.GetPlayedTimeEx();
        const LONG presents = VvMemoryWindow_PresentCount(window);
        // 200 ms are five frames past the sampled time. The present count is compared as well,
        // because a clock that moves on does not prove that pictures are shown.
        EXPECT_TRUE(WaitFor([&] { return source.GetPlayedTimeEx() >= afterRewind + 200; }, 5000)) << "plays on";
        EXPECT_GT(VvMemoryWindow_PresentCount(window), presents);

        EXPECT_TRUE(source.Stop());
        EXPECT_TRUE(source.Close());
        EXPECT_EQ(source.GetPort(), -1);
    }
    EXPECT_TRUE(VvMemoryWindow_Destroy(window));
    ExpectAllPortsFree();
}

#else

// Takes the place of the real tests when the build lacks their paths, so the run reports a skip
// instead of silently having fewer tests.
TEST(RealLibraryTest, NeedsThePlayControlLibraryAndSampleMedia)
{
    GTEST_SKIP() << "the play-control library or the sample media are not part of this build";
}

#endif

} // namespace
