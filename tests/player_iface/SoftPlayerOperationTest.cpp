// The soft player's operations over the scripted library: the call each one
// makes (port first), success, failure with 500 plus the library's code and
// its log line, a missing function (65), the value queries and the
// operations this kind of player does not offer.
#include <cstdio>
#include <functional>

#include "PlayerTestSupport.h"

using namespace playertest;

namespace {

// Checks the soft player against one table, Operations, whose rows give a player call, the library
// function behind it, the arguments expected there and the log line expected on failure. Three
// tests walk that table: with the library succeeding, with it refusing, and with the function
// pointer removed. The fixture fixes the port at 7 before it creates the player, which is why the
// expected texts can spell it out. The last error outlives a call, so tests put a known value
// there when they need to show that a call set it or left it alone. Value queries and unsupported
// operations have tests of their own.
constexpr LONG kPort = 7;

// These buffers sit at file scope because their addresses appear in the expected log texts: the
// table and the calls must see the same address however often Operations is rebuilt.
uint8_t g_header[40];
uint8_t g_audio[16];
char g_picture[64];
uint8_t g_capture[128];
// This and the next variables receive results through pointers; the success test reads them after
// its loop.
uint32_t g_written;
int32_t g_width, g_height;
VIDMO_SYSTEM_TIME g_time;
// A made-up handle that stands for no window. The fake records it as 0x1234, while the player's
// log pads it to 0x001234.
HWND g_window = reinterpret_cast<HWND>(uintptr_t(0x1234));

// Has nothing to do when called; the table needs its address for the registration row.
void CALLBACK Draw(LONG, HDC, void *) {}

// Formats a pointer the way the player's log lines do. The width of 8 includes the prefix, so
// 0x1234 becomes 0x001234, and the cast keeps the low 32 bits, so 0x7f12345678 becomes 0x12345678.
// Zero gets no prefix and prints as 00000000.
std::string Hex(const void *p) {
    char text[32];
    std::snprintf(text, sizeof text, "%#08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// One row of the table. A new operation added as a row is covered by the success, failure and
// missing-function tests at once.
struct Operation {
    const char *label;
    // Also the key for the fake's call counter, its scripted result and the table entry to remove.
    // Two rows may share it: Pause and Resume both go through Vidmo_Pause with 1 or 0.
    const char *function;  // the play-control function it calls
    std::function<int32_t(IPlayerInterface *)> invoke;
    std::string arguments;  // as the fake records them
    std::string failureLog; // empty: the operation writes no line
};

// The failure texts end in failed[1] because the failure test scripts the library code to 1;
// another code there would break every non-empty text. The texts contain buffer addresses, so they
// are built at run time.
std::vector<Operation> Operations() {
    // Some expected values are added or converted by the player. The open calls pass a header and
    // 40, and the player appends 0x200000. Volume 0x8000 shows as 32768, and user pointer 0x55 is
    // logged as 85. The two Convert functions take no port, so their arguments begin with the
    // buffer size 64, although their log lines still carry [7]. Output pointers and the key text
    // do not appear in the recorded arguments.
    return {
        {"SetOverlayModeOn", "Vidmo_SetOverlayMode", [](IPlayerInterface *p) { return p->SetOverlayModeOn(0, 0xff00ff); },
         "7 1 0xff00ff", "[7]Vidmo_SetOverlayMode 1 key[0xff00ff] failed[1]"},
        {"SetOverlayModeOff", "Vidmo_SetOverlayMode", [](IPlayerInterface *p) { return p->SetOverlayModeOff(); },
         "7 0 0", "[7]Vidmo_SetOverlayMode 0 failed[1]"},
        {"OpenFile", "Vidmo_OpenFile", [](IPlayerInterface *p) { return p->OpenFile("/tmp/a.mp4"); }, "7 /tmp/a.mp4",
         "[7]Vidmo_OpenFile[/tmp/a.mp4] failed[1]"},
        {"CloseFile", "Vidmo_CloseFile", [](IPlayerInterface *p) { return p->CloseFile(); }, "7",
         "[7]Vidmo_CloseFile failed[1]"},
        {"SetStreamOpenMode", "Vidmo_SetStreamOpenMode", [](IPlayerInterface *p) { return p->SetStreamOpenMode(1); },
         "7 1", "[7]Vidmo_SetStreamOpenMode[1] failed[1]"},
        {"OpenStream", "Vidmo_OpenStream", [](IPlayerInterface *p) { return p->OpenStream(g_header, 40); },
         "7 buf 40 0x200000", "[7]Vidmo_OpenStream[" + Hex(g_header) + "-40] failed[1]"},
        {"CloseStream", "Vidmo_CloseStream", [](IPlayerInterface *p) { return p->CloseStream(); }, "7",
         "[7]Vidmo_CloseStream failed[1]"},
        {"SetSecretKey", "Vidmo_SetSecretKey", [](IPlayerInterface *p) { return p->SetSecretKey(1, "k", 128); },
         "7 1 128", "[7]SetSecretKey failed[1]"},
        {"OpenStreamEx", "Vidmo_OpenStreamEx", [](IPlayerInterface *p) { return p->OpenStreamEx(g_header, 40); },
         "7 buf 40 0x200000", "[7]Vidmo_OpenStreamEx[" + Hex(g_header) + "-40] failed[1]"},
        {"CloseStreamEx", "Vidmo_CloseStreamEx", [](IPlayerInterface *p) { return p->CloseStreamEx(); }, "7",
         "[7]Vidmo_CloseStreamEx failed[1]"},
        {"Play", "Vidmo_Play", [](IPlayerInterface *p) { return p->Play(&g_window); }, "7 0x1234",
         "[7]Vidmo_Play[0x001234] failed[1]"},
        {"ReversePlay", "Vidmo_ReversePlay", [](IPlayerInterface *p) { return p->ReversePlay(); }, "7", ""},
        {"Stop", "Vidmo_Stop", [](IPlayerInterface *p) { return p->Stop(); }, "7", "[7]Vidmo_Stop failed[1]"},
        {"InputData", "Vidmo_InputData", [](IPlayerInterface *p) { return p->InputData(g_header, 10); }, "7 buf 10",
         ""},
        {"InputAudioData", "Vidmo_InputAudioData", [](IPlayerInterface *p) { return p->InputAudioData(g_audio, 16); },
         "7 buf 16", "[7]Vidmo_InputAudioData[" + Hex(g_audio) + "-16] failed[1]"},
        {"GetSystemTime", "Vidmo_GetSystemTime", [](IPlayerInterface *p) { return p->GetSystemTime(&g_time); }, "7",
         ""},
        {"SetPlayedTimeEx", "Vidmo_SetPlayedTimeEx", [](IPlayerInterface *p) { return p->SetPlayedTimeEx(1500); },
         "7 1500", ""},
        {"GetPictureSize", "Vidmo_GetPictureSize",
         [](IPlayerInterface *p) { return p->GetPictureSize(&g_width, &g_height); }, "7",
         "[7]Vidmo_GetPictureSize failed[1]"},
        {"RefreshPlay", "Vidmo_RefreshPlay", [](IPlayerInterface *p) { return p->RefreshPlay(); }, "7",
         "[7]Vidmo_RefreshPlay failed[1]"},
        {"SetDisplayBuf", "Vidmo_SetDisplayBuf", [](IPlayerInterface *p) { return p->SetDisplayBuf(6); }, "7 6",
         "[7]Vidmo_SetDisplayBuf[6] failed[1]"},
        {"ThrowBFrameNum", "Vidmo_ThrowBFrameNum", [](IPlayerInterface *p) { return p->ThrowBFrameNum(2); }, "7 2",
         "[7]Vidmo_ThrowBFrameNum[2] failed[1]"},
        {"PlaySound", "Vidmo_PlaySound", [](IPlayerInterface *p) { return p->PlaySound(); }, "7",
         "[7]Vidmo_PlaySound failed[1]"},
        {"PlaySoundShare", "Vidmo_PlaySoundShare", [](IPlayerInterface *p) { return p->PlaySoundShare(); }, "7",
         "[7]Vidmo_PlaySoundShare failed[1]"},
        {"StopSoundShare", "Vidmo_StopSoundShare", [](IPlayerInterface *p) { return p->StopSoundShare(); }, "7",
         "[7]Vidmo_StopSoundShare failed[1]"},
        {"SetVolume", "Vidmo_SetVolume", [](IPlayerInterface *p) { return p->SetVolume(0x8000); }, "7 32768",
         "[7]Vidmo_SetVolume[32768] failed[1]"},
        {"CheckDiscontinuousFrameNum", "Vidmo_CheckDiscontinuousFrameNum",
         [](IPlayerInterface *p) { return p->CheckDiscontinuousFrameNum(1); }, "7 1",
         "[7]Vidmo_CheckDiscontinuousFrameNum failed[1]"},
        {"RigisterDrawFun", "Vidmo_RigisterDrawFun",
         [](IPlayerInterface *p) { return p->RigisterDrawFun(&Draw, reinterpret_cast<void *>(uintptr_t(0x55))); },
         "7 fn 0x55", "[7]Vidmo_RigisterDrawFun[" + Hex(reinterpret_cast<void *>(&Draw)) + "-85] failed[1]"},
        {"ResetSourceBuffer", "Vidmo_ResetSourceBuffer", [](IPlayerInterface *p) { return p->ResetSourceBuffer(); },
         "7", "[7]Vidmo_ResetSourceBuffer failed[1]"},
        {"ResetBuffer", "Vidmo_ResetBuffer", [](IPlayerInterface *p) { return p->ResetBuffer(1); }, "7 1",
         "[7]Vidmo_ResetBuffer[1] failed[1]"},
        {"Pause", "Vidmo_Pause", [](IPlayerInterface *p) { return p->Pause(); }, "7 1", "[7]Vidmo_Pause 1 failed[1]"},
        {"Resume", "Vidmo_Pause", [](IPlayerInterface *p) { return p->Resume(); }, "7 0", "[7]Vidmo_Pause 0 failed[1]"},
        {"Fast", "Vidmo_Fast", [](IPlayerInterface *p) { return p->Fast(); }, "7", "[7]Vidmo_Fast failed[1]"},
        {"Slow", "Vidmo_Slow", [](IPlayerInterface *p) { return p->Slow(); }, "7", "[7]Vidmo_Slow failed[1]"},
        {"OneByOne", "Vidmo_OneByOne", [](IPlayerInterface *p) { return p->OneByOne(); }, "7",
         "[7]Vidmo_OneByOne failed[1]"},
        {"SetPlayPos", "Vidmo_SetPlayPos", [](IPlayerInterface *p) { return p->SetPlayPos(0.25f); }, "7 0.250",
         "[7]Vidmo_SetPlayPos[0.250] failed[1]"},
        {"OneByOneBack", "Vidmo_OneByOneBack", [](IPlayerInterface *p) { return p->OneByOneBack(); }, "7",
         "[7]Vidmo_OneByOneBack failed[1]"},
        {"ConvertToBmpFile", "Vidmo_ConvertToBmpFile",
         [](IPlayerInterface *p) { return p->ConvertToBmpFile(g_picture, 64, 10, 20, 3, "/tmp/x.bmp"); },
         "64 10 20 3 /tmp/x.bmp", "[7]Vidmo_ConvertToBmpFile[" + Hex(g_picture) + "-64-10-20-3-/tmp/x.bmp] failed[1]"},
        {"ConvertToJpegFile", "Vidmo_ConvertToJpegFile",
         [](IPlayerInterface *p) { return p->ConvertToJpegFile(g_picture, 64, 10, 20, 3, "/tmp/x.jpg"); },
         "64 10 20 3 /tmp/x.jpg",
         "[7]Vidmo_ConvertToJpegFile[" + Hex(g_picture) + "-64-10-20-3-/tmp/x.jpg] failed[1]"},
        {"GetBMP", "Vidmo_GetBMP", [](IPlayerInterface *p) { return p->GetBMP(g_capture, 128, &g_written); },
         "7 128", "[7]Vidmo_GetBMP[" + Hex(g_capture) + " - 128] failed[1]"},
        {"GetJPEG", "Vidmo_GetJPEG", [](IPlayerInterface *p) { return p->GetJPEG(g_capture, 128, &g_written); },
         "7 128", "[7]Vidmo_GetJPEG[" + Hex(g_capture) + " - 128] failed[1]"},
    };
}

class SoftPlayerOperationTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        UseFake();
        // Has to come before the create, since the player asks for its port while it is being
        // made.
        m_fake.SetValue("Vidmo_GetPort", kPort);
        m_player = CreateSoftDecodePlayer();
        ASSERT_NE(m_player, nullptr);
    }
    void TearDown() override {
        // Null when SetUp stopped early or a test destroyed the player itself. The destroy runs
        // before the base teardown, which drops the remaining library references and closes the
        // fake.
        if (m_player) {
            EXPECT_EQ(DestroySoftDecodePlayer(m_player), 0);
        }
        PlayerTest::TearDown();
    }
    IPlayerInterface *m_player = nullptr;
};

TEST_F(SoftPlayerOperationTest, EachOperationCallsItsFunctionWithThePortFirst) {
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.label);
        // Compared as a difference, because rows that share a function, such as SetOverlayModeOn
        // and SetOverlayModeOff, add to the same counter.
        const int before = m_fake.Calls(op.function);
        // An arbitrary marker: if it is still there after the call, success did not touch the last
        // error.
        SetSdkLastError(41);
        EXPECT_EQ(op.invoke(m_player), 0);
        EXPECT_EQ(LastError(), 41) << "success leaves the last error alone";
        EXPECT_EQ(m_fake.Calls(op.function), before + 1);
        EXPECT_EQ(m_fake.LastArgs(op.function), op.arguments);
    }
    // The fake wrote these through the output pointers, which shows that the player passed the
    // caller's own pointers on.
    EXPECT_EQ(g_width, 640);
    EXPECT_EQ(g_height, 480);
    EXPECT_EQ(g_time.dwYear, 2012u);
    EXPECT_EQ(g_written, 99u);
}

TEST_F(SoftPlayerOperationTest, AFailedCallSetsFiveHundredPlusTheLibraryCodeAndLogs) {
    LogCapture log;
    // The player adds 500 to this code, so each refused call below must leave 501.
    m_fake.SetValue("Vidmo_GetLastError", 1);
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.label);
        // The refusal stays in force for later rows, which does no harm here as every row is meant
        // to fail.
        m_fake.SetResult(op.function, FALSE);
        SetSdkLastError(0);
        EXPECT_EQ(op.invoke(m_player), -1);
        EXPECT_EQ(LastError(), 501);
        // The library's error code is asked for with the player's port, not as a global value.
        EXPECT_EQ(m_fake.LastArgs("Vidmo_GetLastError"), "7");
    }
    // Taken once after all the calls, so the second loop searches one complete list.
    const std::vector<std::string> lines = log.Lines();
    auto logged = [&](const std::string &text) {
        for (const std::string &line : lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.label);
        // For a silent operation the search covers the function name followed by a bracket or by
        // the word failed, the usual shapes of a failure line.
        if (op.failureLog.empty()) {
            EXPECT_FALSE(logged(std::string(op.function) + "[") || logged(std::string(op.function) + " failed"));
        } else {
            EXPECT_TRUE(logged(op.failureLog)) << op.failureLog;
        }
    }
}

// Swaps the library halfway through the test. The first player must go before that: as long as it
// holds a reference the old library stays bound, and the new path would not be used.
TEST_F(SoftPlayerOperationTest, ALibraryWithoutGetLastErrorGivesCodeZero) {
    m_player->Stop();
    EXPECT_EQ(DestroySoftDecodePlayer(m_player), 0);
    // Cleared at once, so that TearDown does not destroy the same player twice if a later
    // assertion ends the test.
    m_player = nullptr;
    // Frees the handle on the first fake before UseFake stores the new one over it.
    m_fake.Close();
    UseFake(FAKE_PLAYCTL_NO_GETLASTERROR_PATH);
    m_player = CreateSoftDecodePlayer();
    ASSERT_NE(m_player, nullptr);
    m_fake.SetResult("Vidmo_Stop", FALSE);
    EXPECT_EQ(m_player->Stop(), -1);
    // With no function to ask, the code counts as 0 and the sum is 500 + 0, so the failure is
    // still told apart from the missing-function error 65.
    EXPECT_EQ(LastError(), 500);
    EXPECT_EQ(m_player->GetLastError(), 0u);
}

TEST_F(SoftPlayerOperationTest, AMissingFunctionSetsSixtyFive) {
    for (const Operation &op : Operations()) {
        SCOPED_TRACE(op.label);
        // Clears the table entry for this pass and restores it at the end of the loop body, so the
        // next row finds the library whole again.
        MissingFunction missing(op.function);
        const int before = m_fake.Calls(op.function);
        EXPECT_EQ(op.invoke(m_player), -1);
        EXPECT_EQ(LastError(), 65);
        // The fake still has the function and would have counted a call, so an unchanged counter
        // proves the player stopped at the null entry.
        EXPECT_EQ(m_fake.Calls(op.function), before);
    }
    // The value queries answer their failure value.
    const struct {
        const char *function;
        // Failure values differ by query: 0 for times and counts, -1 for status results,
        // 0xFFFFFFFF for the version. The two queries with an output pointer start from 5 to show
        // that a failure leaves the caller's variable alone.
        std::function<bool(IPlayerInterface *)> failedAsSpecified;
    } queries[] = {
        {"Vidmo_GetPlayedTime", [](IPlayerInterface *p) { return p->GetPlayedTime() == 0; }},
        {"Vidmo_GetPlayedFrames", [](IPlayerInterface *p) { return p->GetPlayedFrames() == 0; }},
        {"Vidmo_GetSourceBufferRemain", [](IPlayerInterface *p) { return p->GetSourceBufferRemain() == 0; }},
        {"Vidmo_GetFileTime", [](IPlayerInterface *p) { return p->GetFileTime() == 0; }},
        {"Vidmo_GetFileTotalFrames", [](IPlayerInterface *p) { return p->GetFileTotalFrames() == 0; }},
        {"Vidmo_GetPlayPos", [](IPlayerInterface *p) { return p->GetPlayPos() == 0.0f; }},
        {"Vidmo_GetSpecialData", [](IPlayerInterface *p) { return p->GetSpecialData() == -1; }},
        {"Vidmo_GetDisplayBuf", [](IPlayerInterface *p) { uint32_t n = 5; return p->GetDisplayBuf(&n) == -1 && n == 5; }},
        {"Vidmo_GetVolume", [](IPlayerInterface *p) { uint16_t v = 5; return p->GetVolume(&v) == -1 && v == 5; }},
        {"Vidmo_GetSdkVersion", [](IPlayerInterface *p) { return p->GetSdkVersion() == 0xFFFFFFFFu; }},
    };
    for (const auto &q : queries) {
        SCOPED_TRACE(q.function);
        MissingFunction missing(q.function);
        SetSdkLastError(0);
        // Should the call get through after all, the fake would answer 9, which matches none of
        // the failure values.
        m_fake.SetValue(q.function, 9);
        EXPECT_TRUE(q.failedAsSpecified(m_player));
        EXPECT_EQ(LastError(), 65);
    }
    // Unlike the queries above, a missing Vidmo_GetLastError answers 0 and leaves the last error
    // at 41 instead of setting 65. The entry is restored when the test body ends, before TearDown
    // destroys the player.
    MissingFunction noGetLastError("Vidmo_GetLastError");
    SetSdkLastError(41);
    EXPECT_EQ(m_player->GetLastError(), 0u);
    EXPECT_EQ(LastError(), 41);
}

// The scripted values all differ, so a query wired to the wrong function would return a number
// that belongs to another.
TEST_F(SoftPlayerOperationTest, ValueQueriesPassTheLibraryValuesThrough) {
    m_fake.SetValue("Vidmo_GetPlayedTime", 61);
    m_fake.SetValue("Vidmo_GetPlayedFrames", 1500);
    m_fake.SetValue("Vidmo_GetSourceBufferRemain", 4096);
    m_fake.SetValue("Vidmo_GetFileTime", 3600);
    m_fake.SetValue("Vidmo_GetFileTotalFrames", 90000);
    m_fake.SetValue("Vidmo_GetDisplayBuf", 15);
    m_fake.SetValue("Vidmo_GetVolume", 0x1234);
    m_fake.SetValue("Vidmo_GetSdkVersion", 0x01000001);
    m_fake.SetValue("Vidmo_GetLastError", 23);
    m_fake.SetPlayPos(0.5f);
    EXPECT_EQ(m_player->GetPlayedTime(), 61u);
    EXPECT_EQ(m_player->GetPlayedFrames(), 1500u);
    EXPECT_EQ(m_player->GetSourceBufferRemain(), 4096u);
    EXPECT_EQ(m_player->GetFileTime(), 3600u);
    EXPECT_EQ(m_player->GetFileTotalFrames(), 90000u);
    EXPECT_EQ(m_player->GetPlayPos(), 0.5f);
    EXPECT_EQ(m_player->GetSdkVersion(), 0x01000001u);
    // The raw library code comes back here; the 500 is added only when a failed operation sets the
    // last error.
    EXPECT_EQ(m_player->GetLastError(), 23u);
    EXPECT_EQ(m_fake.LastArgs("Vidmo_GetLastError"), "7");
    uint32_t count = 0;
    EXPECT_EQ(m_player->GetDisplayBuf(&count), 0);
    EXPECT_EQ(count, 15u);
    EXPECT_EQ(m_player->GetDisplayBuf(nullptr), 0) << "a null pointer is not written";
    uint16_t volume = 0;
    EXPECT_EQ(m_player->GetVolume(&volume), 0);
    EXPECT_EQ(volume, 0x1234);
    int32_t port = -1;
    EXPECT_EQ(m_player->GetPort(&port), 0);
    // The port the fixture scripted as the fake's answer to Vidmo_GetPort.
    EXPECT_EQ(port, kPort);
}

TEST_F(SoftPlayerOperationTest, ThePackedTimeWordFailsOnZeroAndAllOnesWithoutALogLine) {
    LogCapture log;
    // 2012-10-24 13:45:30
    const DWORD word = (12u << 26) | (10u << 22) | (24u << 17) | (13u << 12) | (45u << 6) | 30u;
    // The word packs year minus 2000, month, day, hour, minute and second from bit 26 down to bit
    // 0. For the date above that gives 850451294, which fits a signed 32-bit result and so comes
    // back unchanged.
    m_fake.SetValue("Vidmo_GetSpecialData", word);
    EXPECT_EQ(m_player->GetSpecialData(), static_cast<int32_t>(word));
    m_fake.SetValue("Vidmo_GetLastError", 16);
    // Both values mean failure to the player and both come back as -1. All ones would read as -1
    // anyway, so the last error is what shows that the failure was handled: 500 + 16 = 516.
    for (DWORD failure : {DWORD(0), DWORD(0xFFFFFFFF)}) {
        m_fake.SetValue("Vidmo_GetSpecialData", failure);
        SetSdkLastError(0);
        EXPECT_EQ(m_player->GetSpecialData(), -1);
        EXPECT_EQ(LastError(), 516);
    }
    EXPECT_FALSE(log.Contains("GetSpecialData"));
}

TEST_F(SoftPlayerOperationTest, OperationsOfTheCardPlayerAnswerMinusTwoAndSetNoError) {
    SetSdkLastError(41);
    uint8_t buffer[8];
    // A starting value that must survive: an operation that is not offered may not write to its
    // output.
    int32_t handle = 3;
    // -2 means this kind of player lacks the operation, as opposed to -1 for a call that failed;
    // no error is recorded, so the marker 41 is still there at the end.
    EXPECT_EQ(m_player->SetAudioPreview(1), -2);
    EXPECT_EQ(m_player->GetYV12Image(buffer, sizeof buffer), -2);
    EXPECT_EQ(m_player->SetDisplayPara(buffer), -2);
    EXPECT_EQ(m_player->GetChannelHandle(&handle), -2);
    EXPECT_EQ(handle, 3);
    EXPECT_EQ(LastError(), 41);
}

}  // namespace
