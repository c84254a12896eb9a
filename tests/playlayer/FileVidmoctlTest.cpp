// The local-file source over the scripted library: opening, closing, the plain operations, looping at
// the end of a file, Stop with correction, CheckFile and the release on destruction.
#include "PlayLayerTestSupport.h"
#include "playlayer/FileVidmoctl.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

constexpr const char *kPath = "/media/ceiling.mp4";

// The sources are locals of the tests, so they are destroyed before the fake and the trace. A
// source that holds a port makes release calls when it is deleted, so tests that look at those
// calls clear the record first and then end the source's life explicitly.
class FileVidmoctlTest : public ::testing::Test {
protected:
    // A source with a file open on port 5; the record starts after the open.
    std::unique_ptr<CFileVidmoctl> OpenSource()
    {
        auto source = std::make_unique<CFileVidmoctl>(fake.lib);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(source->Open(kPath, nullptr));
        fake.Clear();
        trace.Clear();
        return source;
    }

    FakeVidmoctl fake;
    TraceCapture trace;
};

TEST_F(FileVidmoctlTest, NewSourceHoldsNothingAndItsDeletionCallsNothing)
{
    {
        // The inner scope ends the source's life before the record is read, so calls made by its
        // destructor would show up.
        CFileVidmoctl source(fake.lib);
        EXPECT_EQ(source.GetPort(), -1);
        EXPECT_FALSE(source.HasFECCell());
    }
    EXPECT_THAT(fake.Calls(true), IsEmpty());
}

TEST_F(FileVidmoctlTest, OpenTakesAPortSetsBothCallbacksAndOpensTheFile)
{
    CFileVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open(kPath, nullptr));
    EXPECT_EQ(source.GetPort(), 5);
    // The library gets the address of the source as the user pointer of both callbacks. The source
    // must therefore stay at that address for as long as the callbacks can come.
    const std::string self = PtrText(&source);
    // The order matters as well as the calls: both callbacks are in place before the file is
    // opened.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_GetPort", "Vidmo_SetFileRefCallBack 5 cb " + self,
                                          "Vidmo_SetFileEndCallback 5 cb " + self,
                                          std::string("Vidmo_OpenFile 5 ") + kPath));
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_OpenFile Succ Port 5 FileName /media/ceiling.mp4 \n"));
}

// Each row lets one step of the open fail. With Vidmo_SetFileRefCallBack failing, for example, two
// calls are made, the open returns false and port 5 stays with the source until it is deleted.
TEST_F(FileVidmoctlTest, OpenStopsAtTheFirstFailingStepAndDeletionGivesThePortBack)
{
    struct Case {
        const char *failing;
        size_t callsMade;  // of GetPort, SetFileRefCallBack, SetFileEndCallback, OpenFile
        // -1 only when taking the port itself failed; a later failure does not give the port back
        // at once.
        LONG portAfter;
    };
    const Case cases[] = {
        {"Vidmo_GetPort", 1, -1},
        {"Vidmo_SetFileRefCallBack", 2, 5},
        {"Vidmo_SetFileEndCallback", 3, 5},
        {"Vidmo_OpenFile", 4, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        fake.Clear();
        fake.SetResult(c.failing, false);
        fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_OPEN_FILE);
        auto source = std::make_unique<CFileVidmoctl>(fake.lib);
        EXPECT_FALSE(source->Open(kPath, nullptr));
        EXPECT_EQ(source->GetPort(), c.portAfter);
        EXPECT_EQ(fake.Calls().size(), c.callsMade);
        // rfind with start position 0 matches only at the beginning, so this compares the entry
        // name and ignores the arguments after it.
        EXPECT_EQ(fake.Calls().back().rfind(c.failing, 0), 0u) << "the failing call is the last one";

        fake.Clear();
        source.reset();
        const auto released = fake.Calls();
        if (c.portAfter == -1) {
            EXPECT_THAT(released, IsEmpty());
        } else {
            // The full release runs whenever a port is held, even if the file was never opened on
            // it.
            EXPECT_THAT(released, ElementsAre("Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"));
        }
        fake.SetResult(c.failing, true);
    }
}

TEST_F(FileVidmoctlTest, OpenFailureTracesTheLibraryErrorCode)
{
    fake.SetResult("Vidmo_OpenFile", false);
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_CHECK_FILE);
    CFileVidmoctl source(fake.lib);
    EXPECT_FALSE(source.Open("/media/notes.264", nullptr));
    // The 20 is the scripted VIDMO_ERR_CHECK_FILE.
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_OpenFile Fail Port 5 FileName /media/notes.264 Error 20\n"));
    // The error code belongs to a port, so it has to be asked for on port 5, where the open
    // failed.
    EXPECT_THAT(fake.Calls(true), ::testing::Contains("Vidmo_GetLastError 5"));
}

TEST_F(FileVidmoctlTest, OpeningAgainGivesBackThePortHeldBefore)
{
    CFileVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open(kPath, nullptr));
    fake.Clear();
    // The next port handed out differs from the held one, so the record shows which calls belong
    // to the old file and which to the new.
    fake.SetValue("Vidmo_GetPort", 6);
    ASSERT_TRUE(source.Open("/media/wall.mp4", nullptr));
    const auto calls = fake.Calls();
    // Guards the begin() + 4 below, which would run past the end of a shorter record.
    ASSERT_GE(calls.size(), 4u);
    // The old port is given back completely, with a stop first, before a new one is requested.
    EXPECT_THAT(std::vector<std::string>(calls.begin(), calls.begin() + 4),
                ElementsAre("Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5", "Vidmo_GetPort"));
    EXPECT_EQ(calls.back(), "Vidmo_OpenFile 6 /media/wall.mp4");
    EXPECT_EQ(source.GetPort(), 6);
}

TEST_F(FileVidmoctlTest, CloseClosesTheFileThenFreesThePort)
{
    struct Case {
        const char *failing;  // null: both succeed
        bool result;
        std::vector<std::string> calls;
        LONG portAfter;
    };
    // A file that does not close ends the sequence, because its port is still in use. In both
    // failing rows the source keeps port 5, so the close can be tried again.
    const Case cases[] = {
        {nullptr, true, {"Vidmo_CloseFile 5", "Vidmo_FreePort 5"}, -1},
        {"Vidmo_CloseFile", false, {"Vidmo_CloseFile 5"}, 5},
        {"Vidmo_FreePort", false, {"Vidmo_CloseFile 5", "Vidmo_FreePort 5"}, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "none fails");
        auto source = OpenSource();
        if (c.failing) fake.SetResult(c.failing, false);
        EXPECT_EQ(source->Close(), c.result);
        EXPECT_THAT(fake.Calls(), ElementsAreArray(c.calls));
        EXPECT_EQ(source->GetPort(), c.portAfter);
        // Restored before the source is deleted, so that its release succeeds. The calls of that
        // release are cleared by the next OpenSource.
        if (c.failing) fake.SetResult(c.failing, true);
        source.reset();
    }
}

TEST_F(FileVidmoctlTest, PlainOperationsCallTheLibraryOnThePortAndReportItsResult)
{
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));
    int drawUser = 0;
    // A lambda without captures converts to the plain function pointer that the library expects.
    const VIDMO_DRAW_CALLBACK draw = [](LONG, HDC, void *) {};
    struct Case {
        const char *entry;
        std::function<bool(CFileVidmoctl &)> run;
        std::string call;
    };
    // The expected texts show arguments as the fake writes them: the volume 0x7FFF as decimal
    // 32767, and the window and the user pointer as addresses.
    const Case cases[] = {
        {"Vidmo_Play", [&](CFileVidmoctl &s) { return s.Play(window); }, "Vidmo_Play 5 " + PtrText(window)},
        {"Vidmo_Pause", [](CFileVidmoctl &s) { return s.Pause(1); }, "Vidmo_Pause 5 1"},
        {"Vidmo_Pause", [](CFileVidmoctl &s) { return s.Pause(0); }, "Vidmo_Pause 5 0"},
        {"Vidmo_OneByOne", [](CFileVidmoctl &s) { return s.OneByOne(); }, "Vidmo_OneByOne 5"},
        {"Vidmo_OneByOneBack", [](CFileVidmoctl &s) { return s.OneByOneBack(); }, "Vidmo_OneByOneBack 5"},
        {"Vidmo_RefreshPlay", [](CFileVidmoctl &s) { return s.RefreshPlay(); }, "Vidmo_RefreshPlay 5"},
        {"Vidmo_PlaySound", [](CFileVidmoctl &s) { return s.PlaySound(); }, "Vidmo_PlaySound 5"},
        {"Vidmo_SetVolume", [](CFileVidmoctl &s) { return s.SetVolume(0x7FFF); }, "Vidmo_SetVolume 5 32767"},
        {"Vidmo_SetPlayedTimeEx", [](CFileVidmoctl &s) { return s.SetPlayedTimeEx(61500); },
         "Vidmo_SetPlayedTimeEx 5 61500"},
        {"Vidmo_RegisterDrawFun", [&](CFileVidmoctl &s) { return s.RegisterDrawFun(draw, &drawUser); },
         "Vidmo_RegisterDrawFun 5 cb " + PtrText(&drawUser)},
    };
    auto source = OpenSource();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        // The same call is run with the library agreeing and refusing. The source must pass either
        // answer on unchanged and make no further call apart from an error query, which Calls()
        // leaves out.
        for (const bool result : {true, false}) {
            fake.Clear();
            fake.SetResult(c.entry, result);
            EXPECT_EQ(c.run(*source), result);
            EXPECT_THAT(fake.Calls(), ElementsAre(c.call));
        }
        fake.SetResult(c.entry, true);
    }
}

TEST_F(FileVidmoctlTest, TimesAreMillisecondsAndZeroWhenTheLibraryCannotTell)
{
    struct Case {
        DWORD libraryFileTime;  // seconds
        DWORD fileTime;
        DWORD libraryPlayed;  // milliseconds
        DWORD played;
    };
    // The library gives the file time in seconds, so 3 becomes 3000 and 3600 becomes 3600000,
    // while the played time is already in milliseconds and stays 2960. The value 0xFFFFFFFF means
    // that the time is unknown and must be caught before the multiplication, or it would turn into
    // a large false time.
    const Case cases[] = {
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0},
        {0, 0, 0, 0},
        {3, 3000, 2960, 2960},
        {3600, 3600000, 1, 1},
    };
    auto source = OpenSource();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.libraryFileTime);
        fake.SetValue("Vidmo_GetFileTime", c.libraryFileTime);
        fake.SetValue("Vidmo_GetPlayedTimeEx", c.libraryPlayed);
        EXPECT_EQ(source->GetFileTime(), c.fileTime);
        EXPECT_EQ(source->GetPlayedTimeEx(), c.played);
    }
    EXPECT_EQ(fake.Calls().front(), "Vidmo_GetFileTime 5");
}

TEST_F(FileVidmoctlTest, EndOfFileRewindsToTheStart)
{
    auto source = OpenSource();
    // Plays the library's part: it runs the end-of-file callback that the open registered, with
    // the source as its user pointer.
    ASSERT_TRUE(fake.FireFileEnd());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_SetPlayPos 5 0"));
    EXPECT_TRUE(trace.Has("vtrace::FileEndCB\n"));

    // A failed rewind is only traced; the next end of file tries again.
    fake.Clear();
    fake.SetResult("Vidmo_SetPlayPos", false);
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_ORDER);
    ASSERT_TRUE(fake.FireFileEnd());
    // Only the library's answer changes; the source is not reopened, so the callback must still be
    // registered after the failed rewind.
    fake.SetResult("Vidmo_SetPlayPos", true);
    ASSERT_TRUE(fake.FireFileEnd());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_SetPlayPos 5 0", "Vidmo_SetPlayPos 5 0"));
    // The 2 is VIDMO_ERR_ORDER from the first, failed rewind.
    EXPECT_TRUE(trace.Has("vtrace::FileEndCB Vidmo_SetPlayPos Fail 2\n"));
}

TEST_F(FileVidmoctlTest, StopWithoutCorrectionOnlyStops)
{
    auto source = OpenSource();
    EXPECT_TRUE(source->Stop());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_Stop 5"));

    fake.Clear();
    fake.SetResult("Vidmo_Stop", false);
    // The result is the library's own, and a refused stop is not repeated.
    EXPECT_FALSE(source->Stop());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_Stop 5"));
}

TEST_F(FileVidmoctlTest, StopTurnsCorrectionOffAndFreesTheCell)
{
    auto source = OpenSource();
    ASSERT_TRUE(source->FEC_Enable());
    fake.Clear();
    EXPECT_TRUE(source->Stop());
    // Playback is stopped before correction is turned off.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_Stop 5", "Vidmo_FEC_Disable 5"));
    // Stop goes further than FEC_Disable, which leaves an empty cell with port -1 behind.
    EXPECT_FALSE(source->HasFECCell());

    // Correction can be enabled again after a stop.
    fake.Clear();
    EXPECT_TRUE(source->FEC_Enable());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_FEC_Enable 5"));
}

TEST_F(FileVidmoctlTest, StopKeepsTheCellWhenCorrectionCannotBeTurnedOff)
{
    auto source = OpenSource();
    ASSERT_TRUE(source->FEC_Enable());
    fake.SetResult("Vidmo_FEC_Disable", false);
    // Vidmo_Stop succeeded here, yet the result is false: Stop reports success only when
    // correction is off as well.
    EXPECT_FALSE(source->Stop());
    EXPECT_TRUE(source->HasFECCell());
    // The port stays in the cell so that the next Stop knows there is still something to turn off.
    EXPECT_EQ(source->GetFECPort(), 5);

    fake.SetResult("Vidmo_FEC_Disable", true);
    fake.Clear();
    EXPECT_TRUE(source->Stop());
    // The second attempt makes both calls again, although playback was already stopped by the
    // first.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_Stop 5", "Vidmo_FEC_Disable 5"));
    EXPECT_FALSE(source->HasFECCell());
}

TEST_F(FileVidmoctlTest, StopAfterCorrectionWasTurnedOffHasNothingToDisable)
{
    auto source = OpenSource();
    ASSERT_TRUE(source->FEC_Enable());
    // Leaves the cell in place with port -1, the state that Stop has to recognise.
    ASSERT_TRUE(source->FEC_Disable());
    fake.Clear();
    EXPECT_TRUE(source->Stop());
    // A disable is sent only for a cell with a port, but the empty cell is freed all the same.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_Stop 5"));
    EXPECT_FALSE(source->HasFECCell());
}

TEST_F(FileVidmoctlTest, CheckFileOpensAndClosesOnATemporaryPort)
{
    CFileVidmoctl source(fake.lib);
    EXPECT_TRUE(source.CheckFile(kPath));
    // Compared with Open there are no callbacks, and the port is given back before the check
    // returns.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_GetPort", std::string("Vidmo_OpenFile 5 ") + kPath,
                                          "Vidmo_CloseFile 5", "Vidmo_FreePort 5"));
    EXPECT_EQ(source.GetPort(), -1);
}

TEST_F(FileVidmoctlTest, CheckFileOfAFileThatDoesNotOpenFreesThePort)
{
    fake.SetResult("Vidmo_OpenFile", false);
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_CHECK_FILE);
    {
        CFileVidmoctl source(fake.lib);
        EXPECT_FALSE(source.CheckFile("/media/notes.264"));
        EXPECT_EQ(source.GetPort(), -1);
        // No Vidmo_CloseFile, because no file was opened on the port; the port itself still has to
        // be freed.
        EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_GetPort", "Vidmo_OpenFile 5 /media/notes.264",
                                              "Vidmo_FreePort 5"));
        EXPECT_TRUE(trace.Has("vtrace::CheckFile Vidmo_OpenFile Fail 20\n"));
        EXPECT_EQ(source.GetCheckFailure(), "File /media/notes.264: not a video stream.");
        EXPECT_TRUE(trace.Has("vtrace::CheckFile File /media/notes.264: not a video stream.\n"));
        // Cleared as the last step in the scope, so that the check after it sees only what the
        // destructor does.
        fake.Clear();
    }
    EXPECT_THAT(fake.Calls(true), IsEmpty()) << "nothing is left to release";
}

TEST_F(FileVidmoctlTest, CheckFileRefusesMissingPathsWithoutTakingAPort)
{
    CFileVidmoctl source(fake.lib);
    EXPECT_FALSE(source.CheckFile(nullptr));
    // An empty path is treated like a null one: it is refused before a port is taken.
    EXPECT_FALSE(source.CheckFile(""));
    EXPECT_THAT(fake.Calls(true), IsEmpty());
}

TEST_F(FileVidmoctlTest, CheckFileFailuresAfterTheOpenAreOnlyTraced)
{
    struct Case {
        const char *failing;
        bool result;
        const char *line;
        std::vector<std::string> calls;
        const char *failure;  // what the user is told; a file that opened has nothing to tell
    };
    // Failing to get a port means the file was never tried, so the check fails and the text falls
    // back to the bare error number. Once the file has opened, the check has its answer: a failing
    // close or free is traced, but the result stays true and there is no failure text. The port is
    // freed even when the close failed.
    const Case cases[] = {
        {"Vidmo_GetPort", false, "vtrace::CheckFile Vidmo_GetPort Fail 6\n", {"Vidmo_GetPort"},
         "File /m.264: cannot be played (play-control error 6)."},
        {"Vidmo_CloseFile", true, "vtrace::CheckFile Vidmo_CloseFile Fail 6\n",
         {"Vidmo_GetPort", "Vidmo_OpenFile 5 /m.264", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}, ""},
        {"Vidmo_FreePort", true, "vtrace::CheckFile Vidmo_FreePort Fail 6\n",
         {"Vidmo_GetPort", "Vidmo_OpenFile 5 /m.264", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}, ""},
    };
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_ALLOC_MEMORY);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        fake.Clear();
        trace.Clear();
        fake.SetResult(c.failing, false);
        CFileVidmoctl source(fake.lib);
        EXPECT_EQ(source.CheckFile("/m.264"), c.result);
        EXPECT_THAT(fake.Calls(), ElementsAreArray(c.calls));
        EXPECT_TRUE(trace.Has(c.line));
        // Even when Vidmo_FreePort fails, the temporary port is not kept in the source, so its
        // destructor does not try to release it again.
        EXPECT_EQ(source.GetPort(), -1);
        EXPECT_EQ(source.GetCheckFailure(), c.failure);
        fake.SetResult(c.failing, true);
    }
}

TEST_F(FileVidmoctlTest, CheckFileLeavesTheOpenFileOfItsSourceAlone)
{
    auto source = OpenSource();
    // A source that holds a file refuses the check without calling the library, so the running
    // file and its port are not disturbed.
    EXPECT_FALSE(source->CheckFile("/media/other.mp4"));
    EXPECT_THAT(fake.Calls(true), IsEmpty());
    EXPECT_EQ(source->GetPort(), 5);
}

TEST_F(FileVidmoctlTest, DeletionReleasesInOrderAndGoesOnPastFailures)
{
    struct Case {
        const char *failing;  // null: all succeed
        bool withCorrection;
        std::vector<std::string> calls;
    };
    // Unlike Close, deletion does not end at the first failure: every row without correction makes
    // the same three calls, and every row with it the same four. Correction is turned off on the
    // play port, so that has to come before the port is freed.
    const Case cases[] = {
        {nullptr, false, {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}},
        {nullptr, true, {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FEC_Disable 5", "Vidmo_FreePort 5"}},
        {"Vidmo_Stop", true, {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FEC_Disable 5", "Vidmo_FreePort 5"}},
        {"Vidmo_CloseFile", false, {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}},
        {"Vidmo_FEC_Disable", true,
         {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FEC_Disable 5", "Vidmo_FreePort 5"}},
        {"Vidmo_FreePort", false, {"Vidmo_Stop 5", "Vidmo_CloseFile 5", "Vidmo_FreePort 5"}},
    };
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_ORDER);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing ? c.failing : "none fails");
        auto source = OpenSource();
        if (c.withCorrection) {
            ASSERT_TRUE(source->FEC_Enable());
        }
        fake.Clear();
        if (c.failing) fake.SetResult(c.failing, false);
        source.reset();
        EXPECT_THAT(fake.Calls(), ElementsAreArray(c.calls));
        if (c.failing) {
            // OpenSource cleared the trace, so the single line comes from the scripted failure.
            // The steps after it must not add lines of their own.
            EXPECT_EQ(trace.Lines().size(), 1u) << "one trace line for the one failure";
            fake.SetResult(c.failing, true);
        }
    }
}

TEST_F(FileVidmoctlTest, WithoutALibraryEveryOperationFails)
{
    // A source can be built without a library. Its operations then report failure and its times
    // read 0, so callers need no separate check before using it.
    CFileVidmoctl source(nullptr);
    EXPECT_FALSE(source.Open(kPath, nullptr));
    EXPECT_FALSE(source.CheckFile(kPath));
    EXPECT_FALSE(source.Play(nullptr));
    EXPECT_FALSE(source.Stop());
    EXPECT_FALSE(source.Close());
    EXPECT_FALSE(source.RefreshPlay());
    EXPECT_FALSE(source.FEC_Enable());
    EXPECT_EQ(source.GetFileTime(), 0u);
    EXPECT_EQ(source.GetPlayedTimeEx(), 0u);
    EXPECT_EQ(source.GetPort(), -1);
}

} // namespace
