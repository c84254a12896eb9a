// The live-view exports: checks before initialisation, the start record each
// start export builds (over a recording session), argument and user errors,
// the engine operations' handle checks and forwarding, the player-wide sound
// and the decode-card functions of a process without a card library, and the
// one-command requests against a simulated device.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "FakePreviewSession.h"
#include "LoginTestUtil.h"
#include "module/preview/NetPreviewEngine.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using previewtest::FakePreviewSession;

// A session that keeps the start record it was given.
std::mutex g_startMutex;
// The records stand in the order of the starts and are guarded by g_startMutex. The vector
// outlives a test, so SetUp empties it; without that, the size checks and indexes below would
// count starts of earlier tests.
std::vector<PreviewStartParam> g_starts;

class RecordingSession : public FakePreviewSession {
public:
    int32_t PreviewStart(int32_t handle, const PreviewStartParam *param) override {
        {
            // The copy is made before the base class runs, so a start that then fails through
            // g_startResult is recorded too. The inner block drops the lock before PreviewStart is
            // forwarded. The callback and user members are copied as pointers, which lets a test
            // compare them by address.
            std::lock_guard<std::mutex> lock(g_startMutex);
            g_starts.push_back(*param);
        }
        return FakePreviewSession::PreviewStart(handle, param);
    }
};

// Constructs the session in place in memory that the caller provides; nothing is allocated here.
// The block must hold a whole RecordingSession, which is why SetUp passes that size together with
// this function.
INetPreviewSession *MakeRecording(void *block) { return new (block) RecordingSession(); }

// Returns a copy taken under the lock, so a test can inspect the records without holding
// g_startMutex.
std::vector<PreviewStartParam> Starts() {
    std::lock_guard<std::mutex> lock(g_startMutex);
    return g_starts;
}

// Does nothing when called. The start record test compares its address with the one stored in the
// record.
void RecordedCall(LONG, DWORD, BYTE *, DWORD, void *) {}

// A plain TEST, so the fixture's SetUp does not run for it. The two ClientGetVideoEffect calls
// show the order of the checks: with one null level pointer the error is 17, and with four valid
// pointers the same call gets as far as error 3. One variable serves for all four levels because
// only null or not null matters here.
TEST(PreviewExportBeforeInit, FrameChecks) {
    DWORD level = 0;
    EXPECT_EQ(NET_VIG_ClientGetVideoEffect(0, &level, &level, nullptr, &level), FALSE);
    EXPECT_EQ(NET_VIG_GetLastError(), 17u) << "the level pointers are checked before the initialisation";
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 17u) << "the card's last result leaves the error alone";
    EXPECT_EQ(NET_VIG_ClientGetVideoEffect(0, &level, &level, &level, &level), FALSE);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    EXPECT_EQ(NET_VIG_StartRealStream(0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
}

// Puts the recording session under the engine for each test, so that starts made through the
// exports end in g_starts and a test can look into the running session.
class PreviewExportTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        // The size must be that of the derived class, because MakeRecording constructs into the
        // block it is handed; a smaller block would be overrun by the constructor.
        ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(RecordingSession), &MakeRecording), 0);
        // These switches are globals of the fake and keep their value between tests. One test
        // leaves g_startResult at 1 and another leaves g_hasPlayer at 1, so both go back to 0
        // here.
        previewtest::g_startResult = 0;
        previewtest::g_hasPlayer = 0;
        std::lock_guard<std::mutex> lock(g_startMutex);
        g_starts.clear();
    }
    // The device has to be started before the login that connects to it. Gives the user id;
    // callers assert that it is not negative before they use it.
    LONG LoginTo() {
        StartDevice(LoginConfig());
        return LoginAdmin();
    }
    // The static_cast does no checking at run time and holds because SetUp installed a maker that
    // builds a class derived from FakePreviewSession. The caller tests the result for null.
    FakePreviewSession *Session(LONG handle) {
        return static_cast<FakePreviewSession *>(GetNetPreviewEngine()->GetSessionUnchecked(handle));
    }
};

TEST_F(PreviewExportTest, StartExportsFillTheStartRecord) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    char ipv4[] = "239.1.2.3";
    // Twenty characters against a 16-byte address field, so the record can keep just
    // "1234567890123456" and has no room for a terminator.
    char longText[] = "12345678901234567890";
    // The request has one address member for both kinds. This text must land in multicastIPv6 and
    // leave multicastIPv4 empty, the reverse of the first request.
    char ipv6[] = "ff15::1";
    int user = 0;
    NET_VIG_PREVIEW_CLIENT_INFO udpSub = {2, 0x80000001u, reinterpret_cast<HWND>(0x1234), ipv4};
    NET_VIG_PREVIEW_CLIENT_INFO cut = {0, 2, nullptr, longText};
    NET_VIG_PREVIEW_CLIENT_INFO six = {1, 0, nullptr, ipv6};

    std::vector<LONG> handles;
    // The three exports differ in what they can pass on. V30 hands over callback, user pointer and
    // the blocking flag, here TRUE for 1. RealPlay has no such arguments, so its record must hold
    // null, null and 0. ZeroStartPlay is the one that must set zeroChannel to 1.
    handles.push_back(NET_VIG_RealPlay_V30(u, &udpSub, &RecordedCall, &user, TRUE));
    handles.push_back(NET_VIG_RealPlay(u, &cut));
    handles.push_back(NET_VIG_ZeroStartPlay(u, &six, &RecordedCall, nullptr, FALSE));
    for (LONG h : handles) EXPECT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    std::vector<PreviewStartParam> starts = Starts();
    ASSERT_EQ(starts.size(), 3u);

    const PreviewStartParam &a = starts[0];
    EXPECT_EQ(a.userId, u);
    EXPECT_EQ(a.channel, 2);
    EXPECT_EQ(a.blocking, 1);
    EXPECT_EQ(a.cardMode, 0);
    EXPECT_EQ(a.linkMode, 1) << "bits 0-30: UDP";
    EXPECT_EQ(a.streamType, 1) << "bit 31: sub stream";
    EXPECT_EQ(a.window[0], 0x1234u);
    // The OR of the three words is 0 only if each of them is 0, so the handle value sits in the
    // first word alone.
    EXPECT_EQ(a.window[1] | a.window[2] | a.window[3], 0u);
    // strnlen stops at 16 because the field has no terminator when the address fills it.
    EXPECT_EQ(std::string(a.multicastIPv4, strnlen(a.multicastIPv4, 16)), "239.1.2.3");
    EXPECT_EQ(a.multicastIPv6[0], 0);
    EXPECT_EQ(a.dataCallBack, &RecordedCall);
    EXPECT_EQ(a.user, &user);
    EXPECT_EQ(a.zeroChannel, 0);

    const PreviewStartParam &b = starts[1];
    EXPECT_EQ(b.channel, 0);
    EXPECT_EQ(b.blocking, 0);
    EXPECT_EQ(b.linkMode, 2);
    EXPECT_EQ(b.streamType, 0);
    // The length is given explicitly: reading the full field as a C string would run on into
    // whatever follows it. The next check shows that the four characters cut off did not end up in
    // the IPv6 field.
    EXPECT_EQ(std::string(b.multicastIPv4, 16), "1234567890123456") << "cut to 16 characters, no terminator";
    EXPECT_EQ(b.multicastIPv6[0], 0);
    EXPECT_EQ(b.dataCallBack, nullptr);
    EXPECT_EQ(b.user, nullptr);

    const PreviewStartParam &c = starts[2];
    EXPECT_EQ(c.multicastIPv4[0], 0);
    EXPECT_STREQ(c.multicastIPv6, "ff15::1");
    EXPECT_EQ(c.zeroChannel, 1);
    // A start without a decode card must leave the card members at zero.
    EXPECT_EQ(c.cardDisplayChannel, 0);
    EXPECT_EQ(c.cardWords[0] | c.cardWords[1], 0u);

    NET_VIG_GetPTZProtocol(u, nullptr);  // error 17: the stops below must clear it
    EXPECT_TRUE(NET_VIG_StopRealPlay(handles[0]));
    EXPECT_EQ(LastError(), 0);
    EXPECT_TRUE(NET_VIG_ZeroStopPlay(handles[2]));
    EXPECT_TRUE(NET_VIG_StopRealPlay(handles[1]));
    EXPECT_EQ(NET_VIG_StopRealPlay(handles[1]), FALSE) << "stopped already";
    EXPECT_EQ(LastError(), 12);
}

TEST_F(PreviewExportTest, AFailingStartGivesTheStartsError) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    previewtest::g_startResult = 1;  // the session fails with error 7
    NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
    // The caller sees -1, and the error set inside the session has to survive the export's return
    // rather than be replaced by a general one.
    EXPECT_EQ(NET_VIG_RealPlay_V30(u, &info, nullptr, nullptr, TRUE), -1);
    EXPECT_EQ(LastError(), 7);
}

TEST_F(PreviewExportTest, StartArgumentAndUserErrorsDoNotTouchTheEngine) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_PREVIEW_CLIENT_INFO good = {1, 0, nullptr, nullptr};
    NET_VIG_PREVIEW_CLIENT_INFO negative = {-1, 0, nullptr, nullptr};
    struct Case {
        const char *name;
        LONG user;
        NET_VIG_PREVIEW_CLIENT_INFO *info;
        int expected;
    };
    // The ids -1 and 2048 are refused as arguments with 17. The id u + 1 passes that check but
    // belongs to no login, since the test logs in once, and so gives 47.
    const Case cases[] = {
        {"user id -1", -1, &good, 17},
        {"user id 2048", 2048, &good, 17},
        {"user not logged in", u + 1, &good, 47},
        {"null request", u, nullptr, 17},
        {"channel -1", u, &negative, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NET_VIG_RealPlay_V30(c.user, c.info, nullptr, nullptr, TRUE), -1);
        EXPECT_EQ(LastError(), c.expected);
        EXPECT_EQ(NET_VIG_RealPlay(c.user, c.info), -1);
        EXPECT_EQ(LastError(), c.expected);
        EXPECT_EQ(NET_VIG_ZeroStartPlay(c.user, c.info, nullptr, nullptr, TRUE), -1);
        EXPECT_EQ(LastError(), c.expected);
    }
    // An empty list proves that the refusals above came before a session was asked to start.
    EXPECT_TRUE(Starts().empty());
}

TEST_F(PreviewExportTest, StopOfAHandleNotRunningFailsWith12AndIsLogged) {
    const std::string dir = std::filesystem::path(m_secrets.Path()).parent_path().string() + "/log/";
    ASSERT_TRUE(NET_VIG_SetLogToFile(3, dir.c_str(), TRUE));
    // No live view was started in this test, so handle 7 is in range but not running, which gives
    // 12 rather than 17.
    EXPECT_EQ(NET_VIG_StopRealPlay(7), FALSE);
    EXPECT_EQ(LastError(), 12);
    // The writer thread empties the log buffer on its own time.
    const std::string line = "[7]NET_VIG_StopRealPlay failed, error[12]";
    std::string text;
    // Polls up to 100 times with 20 ms between, about 2 seconds at most, and ends as soon as the
    // line is found. The text is cleared on each pass because the files are read again from their
    // beginning.
    for (int tries = 0; tries < 100 && text.find(line) == std::string::npos; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        text.clear();
        // Joins the content of whatever files the folder holds, so the test does not depend on how
        // the log file is named.
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            text += s.str();
        }
    }
    ASSERT_TRUE(NET_VIG_SetLogToFile(0, nullptr, FALSE));
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

// One row per operation on a running live view: the call and the session
// operation it must reach (empty: checked through its result only).
struct Operation {
    const char *name;
    BOOL (*call)(LONG handle);
    // The key in the fake's call counter, which may differ from the export's name: OpenSound must
    // arrive as PlaySound, and so must OpenSound_Card.
    const char *sessionCall;
    // When true, the call must fail with 12 while the session has no player. When false, it must
    // succeed with and without one.
    bool needsPlayer;
    // Set through NET_VIG_SetAudioMode before the call. Rows that leave it out get 1; the two
    // sound-share rows ask for 2.
    DWORD audioMode = 1;  // 1 exclusive sound, 2 shared sound
};

char g_file[] = "/tmp/not-written.bin";
NET_VIG_OSD_TIME g_time;
NET_VIG_DISPLAY_PARA g_display;

// The calls are plain function pointers, so the lambdas cannot capture anything. That is why the
// file name, time and display arguments are variables at namespace scope.
const Operation kOperations[] = {
    {"SetRealDataCallBack", [](LONG h) { return NET_VIG_SetRealDataCallBack(h, &RecordedCall, nullptr); },
     "SetRealDataCallBack", false},
    {"SetStandardDataCallBack", [](LONG h) { return NET_VIG_SetStandardDataCallBack(h, &RecordedCall, nullptr); },
     "SetStandardDataCallBack", false},
    {"SaveRealData_V30", [](LONG h) { return NET_VIG_SaveRealData_V30(h, 1, g_file); }, "SaveRealData", false},
    {"SaveRealData", [](LONG h) { return NET_VIG_SaveRealData(h, g_file); }, "SaveRealData", false},
    {"StopSaveRealData", [](LONG h) { return NET_VIG_StopSaveRealData(h); }, "StopSaveRealData", false},
    {"GetRealPlayOsdTime", [](LONG h) { return NET_VIG_GetRealPlayOsdTime(h, &g_time); }, "", true},
    {"RealPlayPause", [](LONG h) { return NET_VIG_RealPlayPause(h); }, "RealPlayPause", true},
    {"RealPlayRestart", [](LONG h) { return NET_VIG_RealPlayRestart(h, nullptr); }, "RealPlayRestart", false},
    {"RigisterDrawFun", [](LONG h) { return NET_VIG_RigisterDrawFun(h, nullptr, nullptr); }, "RigisterDrawFun", true},
    {"SetPlayerBufNumber", [](LONG h) { return NET_VIG_SetPlayerBufNumber(h, 4); }, "SetPlayerBufNumber", false},
    {"ThrowBFrame", [](LONG h) { return NET_VIG_ThrowBFrame(h, 2); }, "ThrowBFrame", false},
    {"OpenSound", [](LONG h) { return NET_VIG_OpenSound(h); }, "PlaySound", true},
    {"OpenSoundShare", [](LONG h) { return NET_VIG_OpenSoundShare(h); }, "PlaySoundShare", true, 2},
    {"CloseSoundShare", [](LONG h) { return NET_VIG_CloseSoundShare(h); }, "StopSoundShare", true, 2},
    {"Volume", [](LONG h) { return NET_VIG_Volume(h, 100); }, "SetVolume", true},
    {"CapturePicture", [](LONG h) { return NET_VIG_CapturePicture(h, g_file); }, "CapturePicture", false},
    {"CapturePictureBlock", [](LONG h) { return NET_VIG_CapturePictureBlock(h, g_file, 5); },
     "CapturePictureBlock", false},
    {"ResetPara_Card", [](LONG h) { return NET_VIG_ResetPara_Card(h, &g_display); }, "ResetParaCard", true},
    {"OpenSound_Card", [](LONG h) { return NET_VIG_OpenSound_Card(h); }, "PlaySound", true},
    {"CloseSound_Card", [](LONG h) { return NET_VIG_CloseSound_Card(h); }, "StopSound", true},
    {"SetVolume_Card", [](LONG h) { return NET_VIG_SetVolume_Card(h, 100); }, "SetVolume", true},
    {"AudioPreview_Card", [](LONG h) { return NET_VIG_AudioPreview_Card(h, TRUE); }, "AudioPreviewCard", true},
    {"CapturePicture_Card", [](LONG h) { return NET_VIG_CapturePicture_Card(h, g_file); }, "CapturePictureCard",
     true},
    {"GetRealPlayerIndex", [](LONG h) { return (BOOL)(NET_VIG_GetRealPlayerIndex(h) != -1); }, "", true},
    {"GetChanHandle_Card",
     [](LONG h) {
         // A return of 0 can be a failure or simply the value, so the last error decides: 0 with
         // error 0 counts as TRUE, 0 with error 12 as FALSE.
         const LONG value = NET_VIG_GetChanHandle_Card(h);
         return (BOOL)(value != 0 || NET_VIG_GetLastError() == 0);
     },
     "GetChanHandleCard", true},
};

TEST_F(PreviewExportTest, OperationsOnAHandleWithoutALiveView) {
    // Engine idle: 12 for every handle.
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(op.call(5), FALSE);
        EXPECT_EQ(LastError(), 12);
    }
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
    const LONG h = NET_VIG_RealPlay_V30(u, &info, nullptr, nullptr, TRUE);
    ASSERT_GE(h, 0) << LastError();
    for (const Operation &op : kOperations) {
        SCOPED_TRACE(op.name);
        // The modulo keeps the neighbouring handle inside 0..511. With h at 511 it gives 0, where
        // a plain h + 1 would be 512 and fail with 17 instead of 12.
        EXPECT_EQ(op.call((h + 1) % 512), FALSE);
        EXPECT_EQ(LastError(), 12) << "no live view with this handle";
        EXPECT_EQ(op.call(512), FALSE);
        EXPECT_EQ(LastError(), 17) << "outside 0..511";
        EXPECT_EQ(op.call(-1), FALSE);
        EXPECT_EQ(LastError(), 17);
    }
    EXPECT_TRUE(NET_VIG_StopRealPlay(h));
}

TEST_F(PreviewExportTest, OperationsReachTheLiveViewsSession) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_PREVIEW_CLIENT_INFO info = {1, 0, nullptr, nullptr};
    const LONG h = NET_VIG_RealPlay_V30(u, &info, nullptr, nullptr, TRUE);
    ASSERT_GE(h, 0) << LastError();
    FakePreviewSession *session = Session(h);
    ASSERT_NE(session, nullptr);
    // Both rounds use the same live view; the player flag is switched while it runs.
    for (bool player : {false, true}) {
        previewtest::g_hasPlayer = player ? 1 : 0;
        for (const Operation &op : kOperations) {
            SCOPED_TRACE(std::string(op.name) + (player ? " with a player" : " without a player"));
            // The counters add up over rows and rounds, and some rows share a key, such as
            // SaveRealData and SaveRealData_V30. The test therefore compares with the count just
            // before the call. Rows with an empty key are skipped.
            const int before = op.sessionCall[0] ? session->m_calls[op.sessionCall] : 0;
            ASSERT_TRUE(NET_VIG_SetAudioMode(op.audioMode));
            // Must stay the last call before the operation. Placed before SetAudioMode, it could
            // not show that the operation itself cleared the error.
            NET_VIG_GetPTZProtocol(u, nullptr);  // error 17: a success must clear it
            const BOOL result = op.call(h);
            if (op.needsPlayer && !player) {
                EXPECT_EQ(result, FALSE);
                EXPECT_EQ(LastError(), 12) << "no player";
                continue;
            }
            EXPECT_EQ(result, TRUE) << LastError();
            EXPECT_EQ(LastError(), 0);
            if (op.sessionCall[0]) {
                EXPECT_EQ(session->m_calls[op.sessionCall], before + 1);
            }
        }
    }
    previewtest::g_hasPlayer = 1;
    EXPECT_EQ(NET_VIG_GetRealPlayerIndex(h), 33) << "the fake's player port";
    // With a player present the null parameter is the remaining reason to fail, so 17 here is
    // distinct from the 12 for a missing player.
    EXPECT_EQ(NET_VIG_ResetPara_Card(h, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(NET_VIG_StopRealPlay(h));
}

TEST_F(PreviewExportTest, CloseSoundInSharedModeFailsWith42) {
    // The mode is checked before the library: mode 2 gives 42 although no library is bound, and
    // mode 1 gets past that check and fails with 12.
    ASSERT_TRUE(NET_VIG_SetAudioMode(2));
    EXPECT_EQ(NET_VIG_CloseSound(), FALSE);
    EXPECT_EQ(LastError(), 42);
    ASSERT_TRUE(NET_VIG_SetAudioMode(1));
    EXPECT_EQ(NET_VIG_CloseSound(), FALSE) << "no play-control library is bound";
    EXPECT_EQ(LastError(), 12);
}

TEST_F(PreviewExportTest, StartRealStreamIsNotProvided) {
    NET_VIG_GetPTZProtocol(0, nullptr);  // error 17
    // Before initialisation this export sets error 3. Once initialised it returns -1 and sets no
    // error, so the 17 from the line above must still be there.
    EXPECT_EQ(NET_VIG_StartRealStream(0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17) << "the previous error stays";
}

TEST_F(PreviewExportTest, DecodeCardWithoutItsLibrary) {
    // The card library is looked for in the test's private folder, which holds none (a build may have put
    // one beside the test program).
    ASSERT_TRUE(NET_VIG_LoadAdditionalLib(1 /* the decode-card library */, (m_secrets.Dir() + "/libdecaro.so").c_str()));
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_CARD_CLIENT_INFO info = {1, 0, nullptr, {0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(NET_VIG_RealPlay_Card_V30(u, &info, 0, 0, TRUE, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17) << "display channel 0 equals the card channel count 0";
    EXPECT_EQ(NET_VIG_RealPlay_Card(u, &info, 0), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_RealPlay_Card_V30(u, nullptr, 0, 0, TRUE, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // Display channel 0 is just as invalid here as in the calls above, yet the error is 47, so the
    // login is checked before the display channel.
    EXPECT_EQ(NET_VIG_RealPlay_Card_V30(u + 1, &info, 0, 0, TRUE, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_TRUE(Starts().empty());

    // An arbitrary start value that shows a failed initialisation does not write to the output.
    LONG channels = 77;
    EXPECT_EQ(NET_VIG_InitDevice_Card(&channels), FALSE);
    EXPECT_EQ(LastError(), 66) << "the decode-card library cannot be loaded";
    EXPECT_EQ(channels, 77);
    EXPECT_TRUE(NET_VIG_InitDDraw_Card(nullptr, 0x10)) << "a closed card keeps the values";
    EXPECT_EQ(LastError(), 0);
    struct Case {
        const char *name;
        BOOL (*call)();
    };
    // These calls need a bound library and do not report a failed load: they give 12, whereas
    // InitDevice_Card above tries to load it and gives 66.
    const Case notBound[] = {
        {"ReleaseDevice_Card", [] { return NET_VIG_ReleaseDevice_Card(); }},
        {"ReleaseDDraw_Card", [] { return NET_VIG_ReleaseDDraw_Card(); }},
        {"RefreshSurface_Card", [] { return NET_VIG_RefreshSurface_Card(); }},
        {"ClearSurface_Card", [] { return NET_VIG_ClearSurface_Card(); }},
        {"RestoreSurface_Card", [] { return NET_VIG_RestoreSurface_Card(); }},
        {"SetDspErrMsg_Card", [] { return NET_VIG_SetDspErrMsg_Card(0x401, nullptr); }},
        {"ResetDSP_Card", [] { return NET_VIG_ResetDSP_Card(0); }},
        {"GetSerialNum_Card", [] {
             BYTE serial[16];
             return NET_VIG_GetSerialNum_Card(0, serial);
         }},
    };
    for (const Case &c : notBound) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), FALSE);
        EXPECT_EQ(LastError(), 12);
    }
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), -1);
    EXPECT_EQ(LastError(), 12) << "left as it was";
}

TEST_F(PreviewExportTest, OneCommandRequestsSendTheirBodies) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    struct Case {
        const char *name;
        BOOL (*call)(LONG u);
        uint32_t command;
        const char *body;
    };
    // Channel and page numbers go out as 4 bytes, highest byte first. Video levels go out as one
    // converted byte each: 1 becomes 00, 2 becomes 19 (25), 5 becomes 64 (100), 6 becomes 80
    // (128), 9 becomes E0 (224) and 10 becomes FF. Outside that range, 0 is sent as 00 and 11 as
    // FF.
    const Case cases[] = {
        {"key frame", [](LONG id) { return NET_VIG_MakeKeyFrame(id, 3); }, 0x90100, "00000003"},
        {"key frame, sub stream", [](LONG id) { return NET_VIG_MakeKeyFrameSub(id, 3); }, 0x90101, "00000003"},
        {"zero-channel key frame", [](LONG id) { return NET_VIG_ZeroMakeKeyFrame(id, 1); }, 0x1110CA, "00000001"},
        {"zero-channel page", [](LONG id) { return NET_VIG_ZeroTurnOver(id, 1, 2); }, 0x1110C6,
         "00000001 00000002"},
        {"video levels 1, 5, 11, 0", [](LONG id) { return NET_VIG_SetVideoEffect(id, 2, 1, 5, 11, 0); }, 0x30008,
         "00000002 00 64 FF 00"},
        {"video levels 2, 6, 9, 10", [](LONG id) { return NET_VIG_SetVideoEffect(id, 2, 2, 6, 9, 10); }, 0x30008,
         "00000002 19 80 E0 FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows send command 0x30008, so the second one starts from a count of 1. The test
        // expects one more request and looks at the last.
        const size_t before = Sent(c.command).size();
        NET_VIG_GetPTZProtocol(u, nullptr);  // error 17: the success must clear it
        EXPECT_EQ(c.call(u), TRUE) << LastError();
        EXPECT_EQ(LastError(), 0);
        std::vector<Request> sent = Sent(c.command);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().content, Hex(c.body));
    }
    EXPECT_EQ(NET_VIG_MakeKeyFrame(-1, 1), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_ZeroTurnOver(u + 1, 1, 1), FALSE);
    EXPECT_EQ(LastError(), 47);
}

TEST_F(PreviewExportTest, VideoLevelsFromTheDevice) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // The way back from byte to level. Byte 100 is level 5 and byte 99 already falls to level 4,
    // so a byte just under a level's value counts as the lower level.
    reply.content = Hex("64 63 00 FF");
    m_sim->SetReply(0x30007, reply);
    DWORD b = 0, c = 0, s = 0, h = 0;
    ASSERT_TRUE(NET_VIG_GetVideoEffect(u, 2, &b, &c, &s, &h)) << LastError();
    EXPECT_EQ(b, 5u) << "byte 100";
    EXPECT_EQ(c, 4u) << "byte 99";
    EXPECT_EQ(s, 1u) << "byte 0";
    EXPECT_EQ(h, 10u) << "byte 255";
    std::vector<Request> sent = Sent(0x30007);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].content, Hex("00000002"));

    // The value must still come from the second reply byte, 99 for level 4; skipping the null
    // first pointer must not shift the position.
    DWORD only = 0;
    EXPECT_TRUE(NET_VIG_GetVideoEffect(u, 2, nullptr, &only, nullptr, nullptr)) << "null pointers are skipped";
    EXPECT_EQ(only, 4u);

    reply.content = Hex("64 63 00");
    m_sim->SetReply(0x30007, reply);
    EXPECT_EQ(NET_VIG_GetVideoEffect(u, 2, &b, &c, &s, &h), FALSE);
    EXPECT_EQ(LastError(), 6);
}

// Replies longer or shorter than a one-command request expects. The video
// levels are read from a reply of exactly 4 bytes, any other length is error 6
// (through the user id or through a live view's channel); the other requests
// have no reply to read, so whatever content comes with the device's
// acceptance is dropped and the request succeeds.
TEST_F(PreviewExportTest, OneCommandRepliesOfTheWrongLength) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_PREVIEW_CLIENT_INFO info = {2, 0, nullptr, nullptr};
    const LONG view = NET_VIG_RealPlay_V30(u, &info, nullptr, nullptr, TRUE);
    ASSERT_GE(view, 0) << LastError();
    // Two hexadecimal digits make one byte, so 600 letters A are 300 bytes of AA.
    const std::string longContent(2 * 300, 'A');  // 300 bytes
    struct Answer {
        const char *name;
        std::string content;  // hexadecimal digits of the reply content
    };
    // The 5- and 8-byte replies begin with the same four bytes as the accepted one. A reader that
    // ignored the length would take level 5 from them, which the check on the level below would
    // notice.
    const Answer none = {"no content", ""}, three = {"3 bytes", "646300"}, four = {"4 bytes", "64630000"},
                five = {"5 bytes", "6463000001"}, eight = {"8 bytes", "6463000064630000"},
                many = {"300 bytes", longContent};
    struct Row {
        const char *name;
        uint32_t command;
        // A std::function because these lambdas capture the user id and the view handle, which a
        // plain function pointer cannot do.
        std::function<BOOL(DWORD *)> call;  // the level read first, when there is one
        std::vector<Answer> wrong;           // each fails with 6
        std::vector<Answer> accepted;
    };
    const std::vector<Row> rows = {
        {"device video levels", 0x30007,
         [&](DWORD *level) { return NET_VIG_GetVideoEffect(u, 2, level, nullptr, nullptr, nullptr); },
         {none, three, five, eight, many},
         {four}},
        {"live view's video levels", 0x30007,
         [&](DWORD *level) {
             // This export refuses null level pointers with 17, so the three levels the test does
             // not look at need a real variable.
             DWORD other = 0;
             return NET_VIG_ClientGetVideoEffect(view, level, &other, &other, &other);
         },
         {none, three, five, eight, many},
         {four}},
        {"key frame", 0x90100, [&](DWORD *) { return NET_VIG_MakeKeyFrame(u, 1); }, {}, {none, four, many}},
        {"key frame, sub stream", 0x90101, [&](DWORD *) { return NET_VIG_MakeKeyFrameSub(u, 1); }, {},
         {none, four, many}},
        {"zero-channel key frame", 0x1110CA, [&](DWORD *) { return NET_VIG_ZeroMakeKeyFrame(u, 1); }, {},
         {none, four, many}},
        {"zero-channel page", 0x1110C6, [&](DWORD *) { return NET_VIG_ZeroTurnOver(u, 1, 2); }, {},
         {none, four, many}},
        {"set video levels", 0x30008, [&](DWORD *) { return NET_VIG_SetVideoEffect(u, 2, 5, 5, 5, 5); }, {},
         {none, four, many}},
    };
    for (const Row &r : rows) {
        for (bool accepted : {false, true}) {
            for (const Answer &reply : accepted ? r.accepted : r.wrong) {
                SCOPED_TRACE(std::string(r.name) + ", " + reply.name);
                std::string error;
                // The script takes the command in decimal: 0x30007 with three bytes becomes "cmd
                // 196615 content 646300". For an empty reply the content word is left out
                // altogether.
                const std::string row = "cmd " + std::to_string(r.command) +
                                        (reply.content.empty() ? "" : " content " + reply.content);
                ASSERT_TRUE(devsim::LoadScript(*m_sim, row, &error)) << error;
                NET_VIG_GetPTZProtocol(u, nullptr);  // error 17: a success must clear it
                const size_t before = Sent(r.command).size();
                // 77 is not a level the device bytes can give, so finding it afterwards proves
                // that a failed read left the output alone.
                DWORD level = 77;
                EXPECT_EQ(r.call(&level), accepted ? TRUE : FALSE);
                EXPECT_EQ(LastError(), accepted ? 0 : 6);
                EXPECT_EQ(Sent(r.command).size(), before + 1) << "one request, no repeat";
                // The other commands read no level and their calls ignore the pointer, so there is
                // nothing to compare for them.
                if (r.command == 0x30007) {
                    EXPECT_EQ(level, accepted ? 5u : 77u) << "byte 100 is level 5";
                }
            }
        }
    }
    EXPECT_TRUE(NET_VIG_StopRealPlay(view));
}

}  // namespace
