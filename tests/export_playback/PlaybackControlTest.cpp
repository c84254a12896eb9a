// The control codes of a running playback against the simulated device: the
// device command each sends (bytes as the device logs them), the answers of
// the queries, what waits for the player, and the refusals of bad input.
#include <gtest/gtest.h>

#include "PlaybackTestUtil.h"

namespace {

using namespace playbacktest;

// Each control and the device command(s) it must send, in order.
TEST_F(PlaybackTest, EachControlCodeSendsItsDeviceCommand) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    // No window, hence no player: the controls have to act through the device, which is what the
    // steps observe.
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    const NET_VIG_TIME at = Time(3, 0, 2);
    struct Step {
        const char *name;
        DWORD code;
        // Chooses the export: a time can only be passed as a buffer through the V40 call, a plain
        // number goes through the older one.
        bool timeInput;
        DWORD value;
        std::vector<std::pair<uint32_t, std::string>> sent;  // command, content
    };
    // A time goes out as six big-endian 32-bit numbers with the year first (0x7EA is 2026), 24
    // bytes in all. These are the values of `at`.
    const std::string atHex = "000007EA 00000001 00000002 00000003 00000000 00000002";
    // The device stops sending first, so that the recording cannot end while
    // the steps run; the start from an offset at the end lets it go on.
    const Step steps[] = {
        {"stop sending", NET_VIG_PLAYSTOP, false, 0, {{0x30104, "00000000"}}},
        {"pause", NET_VIG_PLAYPAUSE, false, 0, {{0x30107, "00000000"}}},
        {"fast while paused resumes first", NET_VIG_PLAYFAST, false, 0, {{0x30108, "00000000"}}},
        {"pause again", NET_VIG_PLAYPAUSE, false, 0, {{0x30107, "00000000"}}},
        {"resume", NET_VIG_PLAYRESTART, false, 0, {{0x30108, "00000000"}}},
        {"position 25 percent", NET_VIG_PLAYSETPOS, false, 25,
         {{0x30107, "00000000"}, {0x30105, "00000019"}, {0x30108, "00000000"}}},
        {"play from a time", NET_VIG_PLAYSETTIME, true, 0,
         {{0x30107, "00000000"}, {0x30120, atHex}, {0x30108, "00000000"}}},
        {"control 24", 24, false, 0x01020304, {{0x30122, "01020304"}}},
        {"reverse from a time", NET_VIG_PLAY_REVERSE, true, 0,
         {{0x30107, "00000000"}, {0x30126, atHex}, {0x30108, "00000000"}}},
        {"start from an offset", NET_VIG_PLAYSTART, false, 40, {{0x30103, "00000028"}}},
    };
    // The order of the steps matters, as each relies on the state left by the one before. Fast
    // sends a resume only because the playback is paused, and the seeks are wrapped in pause and
    // resume because it is running again.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Marks where this step's events begin in the device's log.
        const size_t before = m_playback->Events().size();
        const BOOL ok = s.timeInput
                            ? NET_VIG_PlayBackControl_V40(h, s.code, (void *)&at, sizeof(at), nullptr, nullptr)
                            : NET_VIG_PlayBackControl(h, s.code, s.value, nullptr);
        ASSERT_TRUE(ok) << LastError();
        EXPECT_EQ(LastError(), 0);
        // Wait until the device logged the last expected command of this step.
        const uint32_t last = s.sent.back().first;
        // The same command occurs in several steps, so waiting for its first appearance would
        // return too early. For the second pause one 0x30107 is already logged, and the wait is
        // for the second.
        size_t already = 0;
        for (size_t i = 0; i < before; ++i) already += m_playback->Events()[i].command == last ? 1 : 0;
        ASSERT_TRUE(m_playback->WaitForCommand(last, already + 1, 10000));
        // The step's commands in order (keep-alives between them aside).
        std::vector<std::pair<uint32_t, Bytes>> got;
        // A copy taken once, so that the loop below works on a fixed list while the device may go
        // on logging.
        const auto events = m_playback->Events();
        for (size_t i = before; i < events.size(); ++i)
            if (events[i].command != 0x30109) got.emplace_back(events[i].command, events[i].content);
        // Fatal because the loop below indexes `got` by the expected commands. More commands than
        // expected are accepted, fewer are not.
        ASSERT_GE(got.size(), s.sent.size());
        for (size_t i = 0; i < s.sent.size(); ++i) {
            EXPECT_EQ(got[i].first, s.sent[i].first) << i;
            EXPECT_EQ(got[i].second, Hex(s.sent[i].second)) << i;
        }
    }
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

// Without a player the controls fall into three groups: answered from what the session knows,
// accepted and kept for later, or refused with 12.
TEST_F(PlaybackTest, QueriesAndPendingPlayerControlsWithoutAPlayer) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // The device stops sending: the recording does not end while the cases run.
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTOP, 0, nullptr));
    DWORD value = 0;
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_GETTOTALFRAMES, 0, &value));
    EXPECT_EQ(value, 75u) << "3 s at 25 frames per second";
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYGETPOS, 0, &value));
    // The device was stopped before the end of the recording, so the position must not have
    // reached 100.
    EXPECT_LT(value, 100u);
    // Speed, frame step, sound, volume and B-frames wait for a player: accepted now.
    for (DWORD code : {NET_VIG_PLAYFAST, NET_VIG_PLAYSLOW, NET_VIG_PLAYNORMAL, NET_VIG_PLAYFRAME,
                       NET_VIG_PLAYSTARTAUDIO, NET_VIG_PLAYSTOPAUDIO}) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(NET_VIG_PlayBackControl(h, code, 0, nullptr)) << LastError();
    }
    EXPECT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYAUDIOVOLUME, 0x12345, nullptr));
    // 2 is accepted here; 3 is refused with 17 in the test of bad input.
    EXPECT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_THROWBFRAME, 2, nullptr));
    EXPECT_TRUE(NET_VIG_PlayBackControl(h, 18, 0, nullptr));
    // What needs the player itself: 12.
    for (DWORD code : {NET_VIG_PLAYGETTIME, NET_VIG_PLAYGETFRAME}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(NET_VIG_PlayBackControl(h, code, 0, &value), FALSE);
        EXPECT_EQ(LastError(), 12);
    }
    // This export returns an index, so its failure is -1 and not FALSE.
    EXPECT_EQ(NET_VIG_GetPlayBackPlayerIndex(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_RefreshPlay(h), FALSE);
    EXPECT_EQ(LastError(), 12);
    NET_VIG_TIME osd;
    EXPECT_EQ(NET_VIG_GetPlayBackOsdTime(h, &osd), FALSE);
    EXPECT_EQ(LastError(), 12);
    // A direction change without a player needs a time.
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_REVERSE, nullptr, 0, nullptr, nullptr), FALSE);
    // For the reverse direction the missing time is the error. The forward call below also lacks a
    // time but gives 12, so the current direction is checked before the input.
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_FORWARD, nullptr, 0, nullptr, nullptr), FALSE);
    EXPECT_EQ(LastError(), 12) << "already forward";
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

TEST_F(PlaybackTest, BadControlInputIsRefused) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    struct Case {
        const char *name;
        DWORD code;
        // Whether the call gets an input pointer; `output` does the same for the result pointer. A
        // row drops at most one of them, so the error can be traced to a single cause.
        bool input;
        DWORD value;
        bool output;
        int error;
    };
    // The first five codes get both pointers and still fail with 23, so it is the code that is
    // refused and not its arguments. The other rows use known codes and expect 17.
    const Case cases[] = {
        {"code 19", 19, true, 0, true, 23},
        {"code 21", 21, true, 0, true, 23},
        {"code 22", 22, true, 0, true, 23},
        {"code 28", 28, true, 0, true, 23},
        {"code 31", 31, true, 0, true, 23},
        {"volume without input", NET_VIG_PLAYAUDIOVOLUME, false, 0, true, 17},
        {"position without input", NET_VIG_PLAYSETPOS, false, 0, true, 17},
        {"control 18 without input", 18, false, 0, true, 17},
        {"B-frames without input", NET_VIG_THROWBFRAME, false, 0, true, 17},
        {"control 24 without input", 24, false, 0, true, 17},
        {"time without input", NET_VIG_PLAYSETTIME, false, 0, true, 17},
        {"position 101", NET_VIG_PLAYSETPOS, true, 101, true, 17},
        {"3 B-frames", NET_VIG_THROWBFRAME, true, 3, true, 17},
        {"position without output", NET_VIG_PLAYGETPOS, true, 0, false, 17},
        {"total frames without output", NET_VIG_GETTOTALFRAMES, true, 0, false, 17},
        {"total time without output", NET_VIG_GETTOTALTIME, true, 0, false, 17},
        {"total size without output", NET_VIG_GETTOTALSIZE, true, 0, false, 17},
        {"total length without output", NET_VIG_GETTOTALLEN, true, 0, false, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two DWORDs of output, because the total length fills two when asked through the V40
        // call.
        DWORD in = c.value, out[2] = {0, 0};
        EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, c.code, c.input ? &in : nullptr, 4, c.output ? out : nullptr,
                                              nullptr),
                  FALSE);
        EXPECT_EQ(LastError(), c.error);
    }
    // Looks at the whole log after all rows, so it covers both position 101 and the position
    // without input.
    EXPECT_EQ(Sent(0x30105).size(), 0u) << "a refused position sends nothing";
    // Handles that are not running: 12 (17 outside the table while the engine is in use).
    DWORD out = 0;
    EXPECT_EQ(NET_VIG_PlayBackControl(512, NET_VIG_PLAYPAUSE, 0, &out), FALSE);
    EXPECT_EQ(LastError(), 17);
    // Picks a slot inside the table that is certainly not the running one, whatever handle the
    // playback got.
    EXPECT_EQ(NET_VIG_PlayBackControl(h == 0 ? 1 : 0, NET_VIG_PLAYPAUSE, 0, &out), FALSE);
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));

    // Code 25 succeeds for any handle.
    EXPECT_EQ(NET_VIG_PlayBackControl(h, NET_VIG_PLAYPAUSE, 0, &out), FALSE);
    EXPECT_EQ(LastError(), 12);
    // Handle 300 was never opened, yet the call succeeds and also resets the error 12 left by the
    // call above.
    EXPECT_TRUE(NET_VIG_PlayBackControl(300, 25, 0, &out));
    EXPECT_EQ(LastError(), 0);
    // The handle was stopped, so the position is -1 instead of a percentage.
    EXPECT_EQ(NET_VIG_GetPlayBackPos(h), -1);
    EXPECT_EQ(NET_VIG_StopPlayBackSave(h), FALSE);
    EXPECT_EQ(LastError(), 12);
}

TEST_F(PlaybackTest, OlderDevicesRefuseTimeSeeksAndStartOffsets) {
    const LONG u = LoginToPlaybackDevice(0x0300209C, 1);  // 3.0 build 2008-02-28
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    const NET_VIG_TIME at = Time(3, 0, 1);
    // 24 is the size of the time: six DWORDs.
    EXPECT_EQ(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAYSETTIME, (void *)&at, 24, nullptr, nullptr), FALSE);
    EXPECT_EQ(LastError(), 23);
    // A start offset is fine from this version on.
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 40, nullptr));
    // The start is sent after the refused seek. Once it is in the log, a seek that had gone out
    // would be there too, so the checks for absence below do not come too early.
    ASSERT_TRUE(m_playback->WaitForCommand(0x30103, 1, 5000));
    EXPECT_TRUE(Sent(0x30120).empty());
    EXPECT_TRUE(Sent(0x30107).empty()) << "a refused seek sends nothing";
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));

    // One below the version used above. The pair fixes the exact limit: 0x0300209C accepts a start
    // offset, 0x0300209B refuses it with 23.
    const LONG older = LoginToPlaybackDevice(0x0300209B, 1);
    const LONG h2 = NET_VIG_PlayBackByName(older, kFirst, nullptr);
    ASSERT_GE(h2, 0) << LastError();
    EXPECT_EQ(NET_VIG_PlayBackControl(h2, NET_VIG_PLAYSTART, 40, nullptr), FALSE);
    EXPECT_EQ(LastError(), 23);
    // Only an offset other than 0 depends on the version; the same control with 0 still works on
    // the older device.
    EXPECT_TRUE(NET_VIG_PlayBackControl(h2, NET_VIG_PLAYSTART, 0, nullptr)) << "from the beginning is fine";
    EXPECT_TRUE(NET_VIG_StopPlayBack(h2));
}

}  // namespace
