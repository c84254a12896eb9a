// Playback and download through the exports against the simulated device:
// by name and by time to a data callback and into a file (byte for byte the
// device's recording), in a window through the play-control library, reverse
// play, and the session's end (normal and by faults).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "PlaybackTestUtil.h"
#include "VvWindow.h"
#include "common/WaitDeadline.h"
#include "base/common/TimeScale.h"
#include "module/vod/NetVODEngine.h"

namespace {

using namespace playbacktest;

// The process id in the name keeps test processes that run at the same time from writing to each
// other's files.
std::string TempPath(const char *leaf) {
    return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + leaf)).string();
}

// Covers the plain course of a session: open, set the callback, start, receive everything, reach
// the end, query the totals, stop.
TEST_F(PlaybackTest, PlayByNameToACallbackDeliversTheRecordingAndEnds) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    Collector c;
    // Set before the start control: the data is compared with the whole recording below, so the
    // first packet must not be missed.
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    const Bytes data = Data(kFirst);
    ASSERT_TRUE(c.WaitForData(data.size(), 20000));
    EXPECT_EQ(c.header, HeaderBytes()) << "the header of the start reply, given at once";
    // Type 1 is the header and has to come before any data.
    EXPECT_EQ(c.types.front(), 1u);
    EXPECT_EQ(c.data, data);
    // No player: the end of all files ends the playback normally.
    EXPECT_TRUE(WaitForPosition(h, 100, 10000));
    const NET_VIG_TIME at = Time(3, 0, 1);
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_REVERSE, (void *)&at, 24, nullptr, nullptr), FALSE);
    EXPECT_EQ(LastError(), 73) << "no direction change after the end of all files";

    const auto starts = Sent(devsim::kCmdPlayBackByName);
    ASSERT_EQ(starts.size(), 1u);
    // The name is sent as bare characters, without a length in front or a zero behind; the form
    // with a length is tested separately.
    EXPECT_EQ(std::string(starts[0].content.begin(), starts[0].content.end()), kFirst);
    DWORD size = 0;
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_GETTOTALSIZE, 0, &size));
    // The reported size is 40 bytes larger than the data the callback collected.
    EXPECT_EQ(size, data.size() + 40);
    DWORD seconds = 0;
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_GETTOTALTIME, 0, &seconds));
    EXPECT_EQ(seconds, m_playback->PlayTime(kFirst));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
    // The first stop released the handle, so a second one finds nothing running and gives 12.
    EXPECT_EQ(NET_VIG_StopPlayBack(h), FALSE);
    EXPECT_EQ(LastError(), 12);
}

TEST_F(PlaybackTest, TheLengthPrefixedNameFormWhenTheDeviceAnnouncesIt) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0x02);
    const LONG h = NET_VIG_GetFileByName(u, kSecond, TempPath("ex.bin").c_str());
    ASSERT_GE(h, 0) << LastError();
    const auto starts = Sent(devsim::kCmdPlayBackByNameEx);
    ASSERT_EQ(starts.size(), 1u);
    // The expected request is built from three parts: a big-endian prefix of 0x16 (22), the name
    // without a closing zero, and one byte for the kind of transfer.
    Bytes expected = Hex("00000016");
    expected.insert(expected.end(), kSecond, kSecond + strlen(kSecond));
    expected.push_back(1);  // a download
    EXPECT_EQ(starts[0].content, expected);
    EXPECT_TRUE(NET_VIG_StopGetFile(h));
    std::filesystem::remove(TempPath("ex.bin"));
}

// Each download ends with a file equal, byte for byte, to the device's recordings.
TEST_F(PlaybackTest, DownloadsAreByteIdenticalToTheDevicesRecordings) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 8);
    const NET_VIG_TIME from = Time(3, 0, 0), firstOnly = Time(3, 0, 5), both = Time(3, 0, 30);
    // Value-initialized, so the fields that are not set below are zero in the request.
    NET_VIG_PLAYCOND cond{};
    cond.lChannel = 1;
    cond.struStartTime = from;
    cond.struStopTime = both;
    // A download over two recordings is one continuous file: the complete bytes of the first, then
    // just the data of the second.
    Bytes firstThenSecond = m_playback->RecordingBytes(kFirst);
    const Bytes second = Data(kSecond);
    firstThenSecond.insert(firstThenSecond.end(), second.begin(), second.end());

    struct Case {
        const char *name;
        // Each row starts its download through a different export but writes to the path it is
        // given, so the loop can treat all handles alike.
        std::function<LONG(const char *)> start;
        Bytes expected;
    };
    const Case cases[] = {
        {"by name", [&](const char *f) { return NET_VIG_GetFileByName(u, kFirst, f); },
         m_playback->RecordingBytes(kFirst)},
        {"by time, one recording", [&](const char *f) { return NET_VIG_GetFileByTime(u, 1, &from, &firstOnly, f); },
         m_playback->RecordingBytes(kFirst)},
        {"by time V40, two recordings", [&](const char *f) { return NET_VIG_GetFileByTime_V40(u, f, &cond); },
         firstThenSecond},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath("download.bin");
        const LONG h = c.start(path.c_str());
        ASSERT_GE(h, 0) << LastError();
        // Position 100 means that everything has arrived. Stopping earlier would cut the file
        // short and the comparison would fail.
        EXPECT_TRUE(WaitForPosition(h, 100, 30000));
        ASSERT_TRUE(NET_VIG_StopPlayBackSave(h));
        // A download without its file: the stop of the save fails, but not with 12.
        EXPECT_EQ(NET_VIG_StopPlayBackSave(h), FALSE);
        EXPECT_NE(LastError(), 12);
        EXPECT_TRUE(NET_VIG_StopGetFile(h));
        // Read only after the save and the download have been stopped, so that nothing is still
        // being written.
        EXPECT_EQ(ReadFile(path), c.expected);
        std::filesystem::remove(path);
    }
    const auto byTime = Sent(devsim::kCmdPlayBackByTime);
    // Two of the three rows go by time, one through each export; the row by name uses another
    // command.
    ASSERT_EQ(byTime.size(), 2u);
    // The channel, then start and stop as 24-byte times that differ only in the seconds (0 and 5),
    // then two single bytes: 54 bytes in all.
    EXPECT_EQ(byTime[0].content, Hex("00000001 000007EA 00000001 00000002 00000003 00000000 00000000"
                                     "000007EA 00000001 00000002 00000003 00000000 00000005 00 01"));
}

TEST_F(PlaybackTest, PlayByTimeToACallbackGetsTheHeaderPacketAndTheTotalLength) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    // The range reaches past the end of the first recording, so the data of both is expected in
    // one stream.
    const NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 30);
    const LONG h = NET_VIG_PlayBackByTime(u, 1, &from, &to, nullptr);
    ASSERT_GE(h, 0) << LastError();
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack_V40(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    const size_t total = Data(kFirst).size() + Data(kSecond).size();
    ASSERT_TRUE(c.WaitForData(total, 20000));
    EXPECT_EQ(c.header, HeaderBytes());
    // Two recordings follow each other, but the header is delivered only once.
    EXPECT_EQ(c.Count(1), 1u);
    // The total length takes two DWORDs. This one fits into the first, so the second must be
    // written as 0.
    DWORD length[2] = {0, 0};
    ASSERT_TRUE(NET_VIG_PlayBackControl_V40(h, NET_VIG_GETTOTALLEN, nullptr, 0, length, nullptr));
    EXPECT_EQ(length[0], total);
    EXPECT_EQ(length[1], 0u);
    EXPECT_TRUE(WaitForPosition(h, 100, 10000));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

// The soft player of the play-control library shows the recording in the window.
TEST_F(PlaybackTest, PlayInAWindowPresentsPictures) {
    // Must be set before the first playback with a window, since that is when the player library
    // is needed.
    ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(VV_BINARY_DIR "/lib/libvidmoctl.so"), 0);
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    HWND window = VvMemoryWindow_Create(256, 256);
    ASSERT_NE(window, nullptr);
    struct Case {
        const char *name;
        std::function<LONG()> start;
        // True for the start by name, where a player must exist as soon as the call returns. By
        // time that is not expected; there the player is only checked once pictures have appeared.
        bool playerAtOnce;
    };
    const NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 5);
    const Case cases[] = {
        {"by name", [&] { return NET_VIG_PlayBackByName(u, kFirst, window); }, true},
        {"by time", [&] { return NET_VIG_PlayBackByTime(u, 1, &from, &to, window); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows draw into the same window, so the count continues from one to the next and has
        // to be measured from here.
        const LONG before = VvMemoryWindow_PresentCount(window);
        const LONG h = c.start();
        ASSERT_GE(h, 0) << LastError();
        if (c.playerAtOnce) {
            EXPECT_GE(NET_VIG_GetPlayBackPlayerIndex(h), 0) << "attached before any packet";
        }
        const auto giveUp = WaitDeadline(20000);
        // Polls until ten new pictures were shown or the time is up. The check after the loop
        // decides, so a time-out shows as a failure and not as a hang.
        while (VvMemoryWindow_PresentCount(window) < before + 10 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_GE(VvMemoryWindow_PresentCount(window), before + 10);
        EXPECT_GE(NET_VIG_GetPlayBackPlayerIndex(h), 0);
        DWORD frames = 0;
        // The query that fails with 12 when no player is attached must work here.
        EXPECT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYGETFRAME, 0, &frames)) << LastError();
        EXPECT_GT(frames, 0u);
        EXPECT_TRUE(NET_VIG_StopPlayBack(h));
        // Taken after the stop has returned. Any picture shown during the 200 ms that follow would
        // come from a player still drawing into the caller's window.
        const LONG presents = VvMemoryWindow_PresentCount(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(VvMemoryWindow_PresentCount(window), presents) << "nothing after the stop";
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // Destroyed last, after the playbacks that drew into it and the login they ran on.
    VvMemoryWindow_Destroy(window);
}

TEST_F(PlaybackTest, ReversePlaybackStartsInReverseAndReportsPositionsFromTheEnd) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    const LONG h = NET_VIG_PlayBackReverseByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_EQ(Sent(devsim::kCmdPlayBackReverseByName).size(), 1u);
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    // One byte of data is enough to know that the device is sending; only then is it told to stop.
    ASSERT_TRUE(c.WaitForData(1, 10000));
    // The device stops sending: the recording does not end while the cases run.
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTOP, 0, nullptr));
    const int pos = NET_VIG_GetPlayBackPos(h);
    // In reverse the position counts down from 100, so a playback that has just begun is well
    // above 0.
    EXPECT_GT(pos, 0);
    EXPECT_LE(pos, 100);
    // Reverse: 50 percent is sent as 50 and read back as 100 - (base + progress).
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSETPOS, 50, nullptr));
    ASSERT_TRUE(m_playback->WaitForCommand(0x30105, 1, 10000));
    // 0x32 is 50: the percentage goes out unchanged although the position is read back mirrored.
    EXPECT_EQ(Sent(0x30105).back().content, Hex("00000032"));
    // Set to 50, the formula gives 100 - (50 + progress), so any progress can only take it below
    // 50.
    EXPECT_LE(NET_VIG_GetPlayBackPos(h), 50);
    // Already in reverse: 12. Forward from a time (no player): 0x30125 and type 10.
    const NET_VIG_TIME at = Time(3, 0, 1);
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_REVERSE, (void *)&at, 24, nullptr, nullptr), FALSE);
    EXPECT_EQ(LastError(), 12);
    ASSERT_TRUE(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_FORWARD, (void *)&at, 24, nullptr, nullptr))
        << LastError();
    // The callback is told of the change to forward by type 10, before data in the new direction
    // can be taken for the old. The change to reverse has type 11.
    ASSERT_TRUE(c.WaitForType(10, 5000));
    ASSERT_TRUE(m_playback->WaitForCommand(0x30125, 1, 5000));
    EXPECT_EQ(Sent(0x30125).back().content,
              Hex("000007EA 00000001 00000002 00000003 00000000 00000001"));
    // The same call as the one that just succeeded now fails with 12, because the direction has
    // already changed.
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_FORWARD, (void *)&at, 24, nullptr, nullptr), FALSE);
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

TEST_F(PlaybackTest, StopFromInsideTheDataCallbackEndsTheDeliveries) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    // Shared between the thread that delivers data and the test; `lock` guards the fields and `cv`
    // reports the stop.
    struct State {
        std::mutex lock;
        std::condition_variable cv;
        LONG handle = -1;
        int calls = 0;
        bool stopped = false;
        int afterStop = 0;
    } state;
    // Has no capture, so that it converts to the plain function pointer the export takes; the
    // state comes in through the user pointer.
    auto onData = [](LONG handle, DWORD type, BYTE *, DWORD, void *user) {
        State *s = static_cast<State *>(user);
        std::lock_guard<std::mutex> guard(s->lock);
        // Checked first, so that any delivery after a successful stop is counted and not taken for
        // normal data.
        if (s->stopped) {
            ++s->afterStop;
            return;
        }
        // Only packets of type 2 are counted, so the stop falls on the third data packet whether
        // or not a header came before.
        if (type == 2 && ++s->calls == 3) {
            // Runs while the lock is held: the stop has to return without calling this callback
            // again on the same thread, which would wait for itself.
            s->stopped = NET_VIG_StopPlayBack(handle) == TRUE;
            s->cv.notify_all();
        }
    };
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0);
    state.handle = h;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, onData, &state));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    std::unique_lock<std::mutex> guard(state.lock);
    // The predicate also covers a stop that happened before the test began to wait, so the
    // notification cannot be lost.
    ASSERT_TRUE(state.cv.wait_for(guard, std::chrono::seconds(20), [&] { return state.stopped; }));
    // Released before the checks, so that a late delivery could still enter the callback and be
    // counted.
    guard.unlock();
    EXPECT_EQ(NET_VIG_GetPlayBackPos(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
    EXPECT_EQ(state.afterStop, 0);
}

TEST_F(PlaybackTest, StopFromInsideTheDirectionChangeCallback) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // Static because the callback has no capture and gets no user pointer. It is cleared on the
    // next line since it keeps its value when the test is repeated in one process.
    static BOOL stopped = FALSE;
    stopped = FALSE;
    auto onData = [](LONG handle, DWORD type, BYTE *, DWORD, void *) {
        if (type == 11) stopped = NET_VIG_StopPlayBack(handle);
    };
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack_V40(h, onData, nullptr));
    const NET_VIG_TIME at = Time(3, 0, 1);
    // The control must still return TRUE although its own callback ended the session on the way.
    // The flag is checked right afterwards without waiting, so the callback has to run inside this
    // call.
    EXPECT_TRUE(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_REVERSE, (void *)&at, 24, nullptr, nullptr));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(NET_VIG_GetPlayBackPos(h), -1);
    // The session must be gone at once, not only after the control call has unwound somewhere
    // else.
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
}

// ---- faults ----------------------------------------------------------------------------

class PlaybackFaultTest : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        // The link's 10 s receive time-out becomes 500 ms: silence is noticed after 1.5 s.
        SetLongPeriodDivisorForTest(20);
    }
    // The divisor is global, so it goes back to 1 here; otherwise the tests that follow would run
    // with shortened time-outs.
    void TearDown() override {
        SetLongPeriodDivisorForTest(1);
        PlaybackTest::TearDown();
    }
};

TEST_F(PlaybackFaultTest, ABrokenPlaybackEndsWithTheExceptionAndPosition200) {
    struct Case {
        const char *name;
        devsim::PlaybackFault fault;
    };
    const Case cases[] = {
        {"silence", devsim::PlaybackFault::Silence},
        {"stall in the middle of a packet", devsim::PlaybackFault::StallMidPacket},
        {"connection closed", devsim::PlaybackFault::Close},
        {"media header of 36 bytes", devsim::PlaybackFault::BadHeaderLength},
        {"packet shorter than its fields", devsim::PlaybackFault::ShortPacket},
    };
    // One login serves all rows: a fault breaks the playback it hits, while the login stays usable
    // for the next start.
    const LONG u = LoginToPlaybackDevice();
    Exceptions exceptions;
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &Exceptions::OnException, &exceptions));
    const NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the start so that it strikes the playback opened next. No start control is
        // needed here; the data flows to no callback and the link is still watched.
        m_playback->SetFault({c.fault, 20000, 1});
        const LONG h = NET_VIG_PlayBackByTime(u, 1, &from, &to, nullptr);
        ASSERT_GE(h, 0) << LastError();
        // The exception has to name this handle, so one from an earlier row cannot satisfy the
        // wait.
        EXPECT_TRUE(exceptions.WaitFor(0x8010, h, 20000));
        // 200 lies outside the range of percentages and tells a broken playback from one that
        // ended normally at 100.
        EXPECT_EQ(NET_VIG_GetPlayBackPos(h), 200);
        // A broken playback keeps its handle until the caller stops it, so the stop still
        // succeeds.
        EXPECT_TRUE(NET_VIG_StopPlayBack(h));
    }
}

TEST_F(PlaybackTest, AnUnknownStatusIsSkipped) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    m_playback->SetFault({devsim::PlaybackFault::UnknownStatus, 10000, 1});
    const LONG h = NET_VIG_PlayBackByName(u, kSecond, nullptr);
    ASSERT_GE(h, 0) << LastError();
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    ASSERT_TRUE(c.WaitForData(Data(kSecond).size(), 20000));
    // Equality shows both that nothing of the unknown message reached the callback and that the
    // packets after it were still read correctly.
    EXPECT_EQ(c.data, Data(kSecond));
    EXPECT_TRUE(WaitForPosition(h, 100, 10000));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

TEST_F(PlaybackTest, RefusedStartsLeaveNoSessionAndStatus30LogsInAgain) {
    const LONG u = LoginToPlaybackDevice();
    m_playback->SetFault({devsim::PlaybackFault::Refuse, 0, 1});
    // The first start fails by the fault set above, the second by a name the device does not have.
    // Both must give -1 and clean up the session they had begun.
    EXPECT_EQ(NET_VIG_PlayBackByName(u, kFirst, nullptr), -1);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(NET_VIG_PlayBackByName(u, "no-such-recording", nullptr), -1);
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);

    m_playback->SetFault({devsim::PlaybackFault::Status30, 0, 1});
    // Counted from here because the refused starts above are already in the device's total.
    const size_t before = m_playback->StartCount();
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(m_playback->StartCount(), before + 2) << "refused once, then started after the new login";
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

}  // namespace
