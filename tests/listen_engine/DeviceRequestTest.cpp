// The device-request exports against a logged-in simulated device: the
// request each sends (big-endian numbers, the client address as four bytes,
// the session id), the query form's reply, and the argument checks.
#include "LoginTestUtil.h"

namespace {

using logintest::Bytes;
using logintest::LastError;

// Each byte is widened to unsigned before the shift, as a byte of 0x80 or more moved up by 24
// would not fit a signed int. The four bytes must exist, so tests check the size first.
uint32_t BE32(const Bytes &b, size_t at) {
    return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}
// 20 08 gives 0x2008, which is 8200.
uint16_t BE16(const Bytes &b, size_t at) { return (uint16_t)(b[at] << 8 | b[at + 1]); }

// Every test starts with a fresh simulated device and an admin login. The requests are checked as
// the device received them, not as the library built them.
class DeviceRequestTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        ASSERT_TRUE(NET_VIG_Init());
        devsim::LoginConfig config;
        config.deviceVersion = 0x0300209B;  // below the version of the newer voice and alarm commands
        StartDevice(config);
        m_user = LoginAdmin();
        ASSERT_GE(m_user, 0);
    }
    void TearDown() override {
        // Logout comes first, while both the library and the simulated device are still up to
        // handle it.
        NET_VIG_Logout(m_user);
        NET_VIG_Cleanup();
        LoginTest::TearDown();
    }
    Bytes LastContent(uint32_t command) {
        const std::vector<devsim::Request> sent = Sent(command);
        // Takes the newest request with this command. If there was none the result is empty, so
        // the size check fails before any offset is read.
        return sent.empty() ? Bytes() : Bytes(sent.back().content.begin(), sent.back().content.end());
    }
    // TearDown runs even when SetUp stops early, and then passes this -1 to the logout.
    LONG m_user = -1;
};

TEST_F(DeviceRequestTest, PreviewLinkAndQueryForms) {
    // Zeroed, so byQuery is 0 and the first call takes the link form.
    NET_VIG_PREVIEW_REQUEST request{};
    request.byLinkType = 1;
    request.byStreamType = 1;
    strcpy(request.sClientIP, "192.168.7.21");
    request.wClientPort = 8200;
    request.wSecondPort = 8201;
    request.byExtra = 5;
    NET_VIG_PREVIEW_REQUEST_RESULT result{};
    ASSERT_TRUE(NET_VIG_PreviewRequest(m_user, 3, &request, &result)) << LastError();
    EXPECT_EQ(LastError(), 0u);
    const Bytes link = LastContent(0x30001);
    ASSERT_EQ(link.size(), 48u);
    // The record starts with its own length, 48, in two bytes.
    EXPECT_EQ(BE16(link, 0), 48);
    EXPECT_EQ(link[2], 1);
    // The channel passed as 3 arrives at offset 4.
    EXPECT_EQ(BE16(link, 4), 3);
    EXPECT_EQ(link[6], 1);
    EXPECT_EQ(Bytes(link.begin() + 12, link.begin() + 16), (Bytes{192, 168, 7, 21}));
    // The port lies 24 bytes after the start of the client address, here 12 + 24 = 36. The other
    // requests keep the same distance: 100 and 124, 52 and 76, 4 and 28, 0 and 24.
    EXPECT_EQ(BE16(link, 36), 8200);
    EXPECT_EQ(BE16(link, 38), 8201);
    EXPECT_EQ(link[40], 5);
    // The caller gets back the same session id that the device was sent.
    EXPECT_EQ(BE32(link, 44), result.dwSessionID);

    // The query form: where the device would send the stream.
    devsim::Reply answer;
    answer.content.assign(36, 0);
    // The address is one byte per part, which the library turns into the text 10.1.2.3.
    answer.content[0] = 10, answer.content[1] = 1, answer.content[2] = 2, answer.content[3] = 3;
    answer.content[24] = 0x1F, answer.content[25] = 0x90;  // 8080
    answer.content[28] = 0x1F, answer.content[29] = 0x91;
    // The reply has to be in place before the request that asks for it.
    m_sim->SetReply(0x111421, answer);
    // The rest of the request is left as it was; this flag alone switches to the other command and
    // its 12-byte record.
    request.byQuery = 1;
    NET_VIG_PREVIEW_REQUEST_RESULT where{};
    ASSERT_TRUE(NET_VIG_PreviewRequest(m_user, 4, &request, &where)) << LastError();
    const Bytes query = LastContent(0x111421);
    ASSERT_EQ(query.size(), 12u);
    EXPECT_EQ(BE16(query, 0), 4);
    EXPECT_EQ(query[2], 1);
    EXPECT_EQ(BE32(query, 4), where.dwSessionID);
    EXPECT_STREQ(where.sAddress, "10.1.2.3");
    EXPECT_EQ(where.wPort, 8080);
    EXPECT_EQ(where.wSecondPort, 8081);
}

TEST_F(DeviceRequestTest, PlaybackVoiceAndAlarmRequests) {
    NET_VIG_PLAYBACK_REQUEST byName{};
    // Kind 1 selects the recording by file name and kind 2, below, by channel and time.
    byName.byKind = 1;
    strcpy(byName.uSelection.sFileName, "ch02_0007.mp4");
    strcpy(byName.sClientIP, "300.1.1.1");  // not an address: four zero bytes
    byName.wClientPort = 9000;
    ASSERT_TRUE(NET_VIG_PlaybackRequest(m_user, &byName)) << LastError();
    const Bytes name = LastContent(0x30101);
    ASSERT_EQ(name.size(), 152u);
    EXPECT_STREQ(reinterpret_cast<const char *>(name.data()), "ch02_0007.mp4");
    EXPECT_EQ(Bytes(name.begin() + 100, name.begin() + 104), (Bytes{0, 0, 0, 0}));
    EXPECT_EQ(BE16(name, 124), 9000);
    // There is no result record here: the session id is written back into the caller's request.
    EXPECT_EQ(BE32(name, 128), byName.dwSessionID);

    NET_VIG_PLAYBACK_REQUEST byTime{};
    byTime.byKind = 2;
    byTime.uSelection.struByTime.wChannel = 2;
    byTime.uSelection.struByTime.struStartTime = {2026, 12, 1, 8, 0, 0};
    byTime.uSelection.struByTime.struStopTime = {2026, 12, 1, 9, 15, 30};
    strcpy(byTime.sClientIP, "10.0.0.2");
    byTime.wClientPort = 9001;
    ASSERT_TRUE(NET_VIG_PlaybackRequest(m_user, &byTime)) << LastError();
    const Bytes time = LastContent(0x30102);
    ASSERT_EQ(time.size(), 104u);
    EXPECT_EQ(BE16(time, 0), 2);
    // Each time takes six 4-byte numbers, year to second. The start fills offsets 4 to 27 and the
    // stop 28 to 51, so the stop minute, the fifth number, is at 28 + 16 = 44.
    EXPECT_EQ(BE32(time, 4), 2026u);
    EXPECT_EQ(BE32(time, 28 + 16), 15u) << "stop minute";
    EXPECT_EQ(BE32(time, 28 + 20), 30u);
    EXPECT_EQ(Bytes(time.begin() + 52, time.begin() + 56), (Bytes{10, 0, 0, 2}));
    EXPECT_EQ(BE16(time, 76), 9001);
    EXPECT_EQ(BE32(time, 80), byTime.dwSessionID);

    NET_VIG_VOICE_REQUEST voice{};
    voice.byVoiceChannel = 2;
    strcpy(voice.sClientIP, "10.0.0.3");
    voice.wClientPort = 9002;
    ASSERT_TRUE(NET_VIG_VoiceRequest(m_user, &voice)) << LastError();
    const Bytes v = LastContent(0x30500);
    ASSERT_EQ(v.size(), 32u) << "an older device gets the older command";
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(Bytes(v.begin() + 4, v.begin() + 8), (Bytes{10, 0, 0, 3}));
    EXPECT_EQ(BE16(v, 28), 9002);

    NET_VIG_ALARMSETUP_REQUEST alarm{};
    strcpy(alarm.sClientIP, "10.0.0.4");
    alarm.wClientPort = 9003;
    ASSERT_TRUE(NET_VIG_AlarmSetupRequest(m_user, &alarm)) << LastError();
    const Bytes a = LastContent(0x30400);
    ASSERT_EQ(a.size(), 32u);
    // This record begins with the client address; no channel comes before it.
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 4), (Bytes{10, 0, 0, 4}));
    EXPECT_EQ(BE16(a, 24), 9003);
}

TEST_F(DeviceRequestTest, ArgumentChecks) {
    NET_VIG_PREVIEW_REQUEST preview{};
    NET_VIG_PLAYBACK_REQUEST playback{};
    struct Case {
        const char *what;
        std::function<BOOL()> call;
        DWORD error;
    };
    // The calls run later, in this order, and share preview and playback by reference. The second
    // row therefore sets byLinkType back to 0, so that the missing result is its only error.
    const Case cases[] = {
        {"preview link type 2", [&] { preview.byLinkType = 2; return NET_VIG_PreviewRequest(m_user, 1, &preview, nullptr); }, 17},
        {"preview query without result", [&] { preview.byLinkType = 0; preview.byQuery = 1; return NET_VIG_PreviewRequest(m_user, 1, &preview, nullptr); }, 17},
        {"preview without request", [&] { return NET_VIG_PreviewRequest(m_user, 1, nullptr, nullptr); }, 17},
        {"playback kind 3", [&] { playback.byKind = 3; return NET_VIG_PlaybackRequest(m_user, &playback); }, 17},
        {"voice without record", [&] { return NET_VIG_VoiceRequest(m_user, nullptr); }, 17},
        {"alarm without record", [&] { return NET_VIG_AlarmSetupRequest(m_user, nullptr); }, 17},
    };
    // The login has already sent requests, so the count is compared with this value and not with
    // zero.
    const size_t before = Requests().size();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(Requests().size(), before) << "nothing was sent";
}

}  // namespace
