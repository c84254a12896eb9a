// What the controls do to the playback's player, through the scripted
// play-control library: the controls remembered before the player opens (and
// applied once when it does), the player operations of a running playback,
// and reverse play in a window.
#include <gtest/gtest.h>

#include "PlaybackTestUtil.h"
#include "QprLibrary.h"

namespace {

using namespace playbacktest;

// The scripting side of the fake play-control library.
struct FakePlayCtl {
    // Stays null when the library cannot be loaded. The tests assert it before they use the
    // helpers below, which look up their functions through it.
    QPR_HANDLE handle = nullptr;
    // The reset lets a test compare call counts with fixed numbers. The counts cover the session's
    // calls because the fixture gives the library the same path, so both sides use one loaded
    // instance.
    FakePlayCtl() {
        handle = QPR_LoadLibrary(FAKE_PLAYCTL_PATH);
        if (handle) Fn<void (*)()>("FakePlayCtl_Reset")();
    }
    ~FakePlayCtl() {
        if (handle) QPR_FreeLibrary(handle);
    }
    // T must be the exact function pointer type of the named symbol. The cast checks nothing, so a
    // wrong signature still compiles and fails only when called.
    template <typename T>
    T Fn(const char *name) {
        return reinterpret_cast<T>(QPR_GetLibrarySymbol(handle, name));
    }
    int Calls(const char *name) { return Fn<int (*)(const char *)>("FakePlayCtl_CallCount")(name); }
    std::string Args(const char *name) {
        char text[512] = {};
        Fn<void (*)(const char *, char *, size_t)>("FakePlayCtl_LastArgs")(name, text, sizeof(text));
        return text;
    }
};

// An invented value with no window behind it. Passing it instead of nullptr is what makes a
// playback open a player in these tests.
HWND FakeWindow() { return reinterpret_cast<HWND>(0x1234); }

class PlaybackPlayerTest : public PlaybackTest {
protected:
    // The path is set before a test starts a playback, so that the player functions come from the
    // scripted library.
    void SetUp() override {
        PlaybackTest::SetUp();
        ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(FAKE_PLAYCTL_PATH), 0);
    }
    // Logs in with the usual device, then puts another playback device in its place that runs at
    // speed 8 and waits for the start command. Only kFirst is added to it, so kSecond and kOther
    // cannot be played after this login.
    LONG LoginHalted() {
        const LONG u = LoginToPlaybackDevice();
        devsim::PlaybackConfig config;
        config.speed = 8;
        config.startHalted = true;
        // The old device is stopped before the pointer to it is replaced, as TearDown stops only
        // the one that m_playback holds at the end.
        m_playback->Stop();
        m_playback = devsim::PlaybackDevice::Create(config);
        devsim::PlaybackRecording rec;
        rec.name = kFirst;
        rec.channel = 1;
        rec.start = {2026, 1, 2, 3, 0, 0};
        rec.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        EXPECT_TRUE(m_playback->AddRecording(rec));
        // Installed once the recording is there. From here on the simulator passes playback
        // requests to the new device, whose events the tests read through m_playback.
        m_playback->Install(*m_sim);
        return u;
    }
};

// Controls sent before the media header arrives must succeed without touching the player, and be
// applied when it opens. The halted device keeps the header back until PLAYSTART, so the test
// decides when that happens.
TEST_F(PlaybackPlayerTest, ControlsBeforeThePlayerOpensAreAppliedOnceWhenItDoes) {
    FakePlayCtl fake;
    ASSERT_NE(fake.handle, nullptr);
    const LONG u = LoginHalted();
    const NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 5);
    const LONG h = NET_VIG_PlayBackByTime(u, 1, &from, &to, FakeWindow());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 0) << "by time the player waits for the media header";
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYFAST, 0, nullptr));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_THROWBFRAME, 2, nullptr));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYFRAME, 0, nullptr));
    // Only the low 16 bits count as volume: 0x10077 & 0xFFFF = 0x77 = 119, which is looked for in
    // the player call's arguments below.
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYAUDIOVOLUME, 0x10077, nullptr));
    EXPECT_EQ(fake.Calls("Vidmo_Fast"), 0);
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));  // the device begins
    // Type 1 is the header. The counts are read straight after it without another wait, so the
    // player must be open and the remembered controls applied before the header is handed to the
    // callback.
    ASSERT_TRUE(c.WaitForType(1, 10000));
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream"), 1);
    EXPECT_EQ(fake.Calls("Vidmo_Fast"), 4) << "five requests, at most four steps";
    EXPECT_EQ(fake.Calls("Vidmo_ThrowBFrameNum"), 1);
    EXPECT_NE(fake.Args("Vidmo_ThrowBFrameNum").find("2"), std::string::npos);
    EXPECT_EQ(fake.Calls("Vidmo_OneByOne"), 1);
    EXPECT_EQ(fake.Calls("Vidmo_SetVolume"), 1);
    EXPECT_NE(fake.Args("Vidmo_SetVolume").find("119"), std::string::npos) << "the low 16 bits: 0x77";
    ASSERT_TRUE(c.WaitForData(Data(kFirst).size(), 20000));
    // Checked again after the whole recording has played, as a control that stayed remembered
    // could be applied a second time with later data.
    EXPECT_TRUE(WaitForPosition(h, 100, 10000));
    EXPECT_EQ(fake.Calls("Vidmo_ThrowBFrameNum"), 1) << "applied once";
    EXPECT_GT(fake.Calls("Vidmo_InputData"), 1);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
    EXPECT_EQ(fake.Calls("Vidmo_CloseStream"), 1);
}

// After the end of all files the playback ends normally (position 100) once
// the player holds nothing more: its source buffer reports -1 or 0 bytes left.
// While bytes remain, the playback goes on.
TEST_F(PlaybackPlayerTest, TheEndOfAllFilesEndsOnceThePlayerHoldsNothing) {
    FakePlayCtl fake;
    ASSERT_NE(fake.handle, nullptr);
    const auto setValue = fake.Fn<void (*)(const char *, DWORD)>("FakePlayCtl_SetValue");
    const LONG u = LoginToPlaybackDevice(0x040028C1, 16);
    // The two values that mean "nothing left": 0xFFFFFFFF is -1 held in a DWORD, and 0 is an empty
    // buffer.
    for (DWORD end : {0xFFFFFFFFu, 0u}) {
        SCOPED_TRACE(end);
        // Set before the start in each round, because the round before left its end value in the
        // fake and this playback could then end at once.
        setValue("Vidmo_GetSourceBufferRemain", 4096);
        // The count runs on across both rounds, so the wait below measures from here.
        const int polled = fake.Calls("Vidmo_GetSourceBufferRemain");
        const LONG h = NET_VIG_PlayBackByName(u, kFirst, FakeWindow());
        ASSERT_GE(h, 0) << LastError();
        // The end of all files has come when the session asks the player what it holds.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Three further polls show that the session keeps asking while 4096 bytes remain, rather
        // than ending on the first answer. The 20 second limit turns a missing poll into a failed
        // assertion instead of a hang.
        while (fake.Calls("Vidmo_GetSourceBufferRemain") < polled + 3 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_GE(fake.Calls("Vidmo_GetSourceBufferRemain"), polled + 3);
        EXPECT_LT(NET_VIG_GetPlayBackPos(h), 100) << "bytes are left in the player";
        setValue("Vidmo_GetSourceBufferRemain", end);
        EXPECT_TRUE(WaitForPosition(h, 100, 10000));
        EXPECT_TRUE(NET_VIG_StopPlayBack(h));
    }
}

TEST_F(PlaybackPlayerTest, ControlsOfARunningPlaybackReachThePlayer) {
    FakePlayCtl fake;
    ASSERT_NE(fake.handle, nullptr);
    const LONG u = LoginHalted();
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, FakeWindow());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(fake.Calls("Vidmo_Play"), 1) << "by name the player opens at the start";
    EXPECT_GE(NET_VIG_GetPlayBackPlayerIndex(h), 0);
    struct Step {
        const char *name;
        DWORD code;
        const char *call;  // the player call it makes (once)
    };
    // The order matters: slow has to follow pause for the resume check below. Resume has no player
    // function of its own and calls Vidmo_Pause again, just as normal speed calls Vidmo_Play
    // again.
    const Step steps[] = {
        {"pause", NET_VIG_PLAYPAUSE, "Vidmo_Pause"},   {"slow", NET_VIG_PLAYSLOW, "Vidmo_Slow"},
        {"fast", NET_VIG_PLAYFAST, "Vidmo_Fast"},      {"normal", NET_VIG_PLAYNORMAL, "Vidmo_Play"},
        {"frame", NET_VIG_PLAYFRAME, "Vidmo_OneByOne"}, {"resume", NET_VIG_PLAYRESTART, "Vidmo_Pause"},
        {"sound", NET_VIG_PLAYSTARTAUDIO, "Vidmo_PlaySound"},
        {"sound off", NET_VIG_PLAYSTOPAUDIO, "Vidmo_StopSound"},
        {"buffers", 18, "Vidmo_ResetSourceBuffer"},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        // Compared with the count before the step, since Vidmo_Play has already been called once
        // by the start and Vidmo_Pause occurs in two steps.
        const int before = fake.Calls(s.call);
        ASSERT_TRUE(NET_VIG_PlayBackControl(h, s.code, 0, nullptr)) << LastError();
        EXPECT_EQ(fake.Calls(s.call), before + 1);
    }
    // Slow on the paused device first resumes it.
    ASSERT_TRUE(m_playback->WaitForCommand(0x30108, 1, 10000));
    const auto events = m_playback->Events();
    // Leaves out command 0x30109, so that pause (0x30107) and the resume sent by slow (0x30108)
    // stand next to each other at indexes 1 and 2.
    std::vector<uint32_t> commands;
    for (const auto &e : events)
        if (e.command != 0x30109) commands.push_back(e.command);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands[1], 0x30107u);
    EXPECT_EQ(commands[2], 0x30108u);
    fake.Fn<void (*)(const char *, DWORD)>("FakePlayCtl_SetValue")("Vidmo_GetPlayedTime", 42);
    DWORD played = 0;
    // The last argument is untyped and receives the result here, so it must point to a DWORD.
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYGETTIME, 0, &played));
    EXPECT_EQ(played, 42u);
    // A reposition resets the player's buffers once the command thread carried it out.
    const int resets = fake.Calls("Vidmo_ResetBuffer");
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSETPOS, 10, nullptr));
    ASSERT_TRUE(m_playback->WaitForCommand(0x30105, 1, 10000));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));  // the stop waits for the command thread
    // One reposition makes four reset calls. The device seeing the command does not yet mean they
    // have been made, so the count is read only after the stop.
    EXPECT_EQ(fake.Calls("Vidmo_ResetBuffer"), resets + 4);
}

// A reverse playback must start the player with Vidmo_ReversePlay and use it again for normal
// speed, where a forward one uses Vidmo_Play.
TEST_F(PlaybackPlayerTest, ReverseByTimeInAWindowPlaysTheStreamBackwards) {
    FakePlayCtl fake;
    ASSERT_NE(fake.handle, nullptr);
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    NET_VIG_PLAYCOND cond{};
    cond.lChannel = 1;
    cond.struStartTime = Time(3, 0, 0);
    cond.struStopTime = Time(3, 0, 5);
    const LONG h = NET_VIG_PlayBackReverseByTime_V40(u, FakeWindow(), &cond);
    ASSERT_GE(h, 0) << LastError();
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));  // the device begins
    // By time the player opens only with the header, so the count below means something only after
    // this wait.
    ASSERT_TRUE(c.WaitForType(1, 10000));
    EXPECT_EQ(fake.Calls("Vidmo_ReversePlay"), 1);
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYNORMAL, 0, nullptr));
    EXPECT_EQ(fake.Calls("Vidmo_ReversePlay"), 2) << "normal speed keeps the direction";
    const auto starts = Sent(devsim::kCmdPlayBackReverseByTime);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].content.size(), 54u);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

}  // namespace
