// The PTZ exports by live-view handle over a running live view (a recording
// session whose link is a real command link to the simulated device): the
// live-link forms send their bodies on that link, the plain forms send theirs
// on short exchanges for the live view's user and channel; a live view
// without a link gives 12 and one that cannot carry PTZ commands 23.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "FakePreviewSession.h"
#include "LoginTestUtil.h"
#include "base/protocol/CommandArray.h"
#include "module/preview/NetPreviewEngine.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Hex;
using logintest::LastError;
using previewtest::FakePreviewSession;

// No call by handle passes a channel, so the 00000002 in the expected bodies can only have come
// from the live view started with this value.
constexpr LONG kChannel = 2;

// Sets up a logged-in user and a live view whose session is a FakePreviewSession. The view starts
// without a command link, and a test that needs one calls GiveTheLiveViewALink.
class PtzLiveViewTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        // The maker must be in place before the live view starts, since the engine builds its
        // session through it. The cast to FakePreviewSession below relies on this.
        ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(FakePreviewSession), &previewtest::MakeFake), 0);
        // This is a global shared between tests, so it is set here and not assumed to hold a value
        // that lets the start succeed.
        previewtest::g_startResult = 0;
        StartDevice(LoginConfig());
        m_user = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        ASSERT_GE(m_user, 0) << LastError();
        NET_VIG_PREVIEW_CLIENT_INFO info = {kChannel, 0, nullptr, nullptr};
        m_handle = NET_VIG_RealPlay_V30(m_user, &info, nullptr, nullptr, TRUE);
        ASSERT_GE(m_handle, 0) << LastError();
        // The engine made this session with the maker registered above, so the downcast is valid.
        // The pointer is borrowed; the fixture never deletes it.
        m_session = static_cast<FakePreviewSession *>(GetNetPreviewEngine()->GetSessionUnchecked(m_handle));
        ASSERT_NE(m_session, nullptr);
    }
    // The live view stops first, because its session still refers to the link by number; then the
    // link is closed, and the base fixture goes last. SetUp may have stopped early at an
    // assertion, hence the checks for -1.
    void TearDown() override {
        if (m_handle >= 0) {
            EXPECT_TRUE(NET_VIG_StopRealPlay(m_handle));
        }
        if (m_link >= 0) {
            EXPECT_EQ(DestroyCommandConnection(m_link), 0);
        }
        logintest::LoginTest::TearDown();
    }
    // A command link to the simulated device becomes the live view's link.
    void GiveTheLiveViewALink() {
        // Value initialisation zeroes the fields that are not set below.
        COMMAND_LINK_PARAM p{};
        p.nLinkMode = COMMAND_LINK_TCP;
        // The link is opened with this one command, yet the tests also send 0x30203 and 0x30601
        // over it.
        p.nCommand = 0x30200;
        p.nDevVersion = 0x0300209C;
        p.struDevAddr = DeviceAddress();
        p.nConnectTimeOut = 2000;
        ASSERT_EQ(OpenCommandConnection(&p, nullptr, nullptr, &m_link), 0) << LastError();
        // The session only receives the number. The fixture keeps its own copy in m_link and
        // remains the one that closes the link.
        m_session->m_link = m_link;
    }
    // Keeps the order in which the device recorded the requests, so back() is the latest one of
    // that command.
    std::vector<Request> Sent(uint32_t command) const {
        std::vector<Request> out;
        for (const Request &r : Requests())
            if (r.command == command) out.push_back(r);
        return out;
    }

    // The value -1 means not opened yet; TearDown relies on it for the handle and the link.
    LONG m_user = -1;
    LONG m_handle = -1;
    int32_t m_link = -1;
    FakePreviewSession *m_session = nullptr;
};

struct WireCase {
    const char *name;
    // Takes only the handle, so further arguments are written into the lambda or reached through a
    // variable with static storage.
    BOOL (*call)(LONG handle);
    uint32_t command;
    const char *body;
};

// It stands at namespace scope so that lambdas without a capture can use it.
char g_trans[3] = {(char)0xA0, 0x01, 0x02};

// The table is used twice: with a working link to check the bodies, and with a missing or
// unsuitable link to check the errors. In the raw-bytes body the second word is the channel; the
// first is a constant 2.
const WireCase kLiveLinkCases[] = {
    {"PTZControl_EX, stop", [](LONG h) { return NET_VIG_PTZControl_EX(h, 21, 1); }, 0x30200, "00000002 FFFFFFEA"},
    {"PTZControl_EX, start", [](LONG h) { return NET_VIG_PTZControl_EX(h, 21, 0); }, 0x30200, "00000002 00000015"},
    {"PTZControlWithSpeed_EX", [](LONG h) { return NET_VIG_PTZControlWithSpeed_EX(h, 21, 0, 7); }, 0x30203,
     "00000002 00000015 00000007"},
    {"PTZPreset_EX", [](LONG h) { return NET_VIG_PTZPreset_EX(h, 8, 17); }, 0x30200, "00000002 00000008 00000011"},
    {"PTZCruise_EX", [](LONG h) { return NET_VIG_PTZCruise_EX(h, 30, 1, 1, 5); }, 0x30200,
     "00000002 0000001E 01010005"},
    {"PTZTrack_EX", [](LONG h) { return NET_VIG_PTZTrack_EX(h, 35); }, 0x30200, "00000002 00000023"},
    {"TransPTZ_EX", [](LONG h) { return NET_VIG_TransPTZ_EX(h, g_trans, 3); }, 0x30601,
     "00000002 00000002 A00102"},
};

TEST_F(PtzLiveViewTest, LiveLinkFormsSendOnTheLiveViewsLink) {
    GiveTheLiveViewALink();
    for (const WireCase &c : kLiveLinkCases) {
        SCOPED_TRACE(c.name);
        // Requests of every command are counted here, including those of the login, so that index
        // `before` points at the first request this call causes.
        const size_t before = Requests().size();
        NET_VIG_GetPTZProtocol(m_user, nullptr);  // error 17: the success must clear it
        ASSERT_EQ(c.call(m_handle), TRUE) << LastError();
        EXPECT_EQ(LastError(), 0);
        // The return of the call does not prove that the device has recorded the request yet, so
        // the test waits for it, at most 2 seconds, before reading the list.
        ASSERT_TRUE(m_sim->WaitForRequests(before + 1, 2000));
        const Request last = Requests().back();
        EXPECT_EQ(last.command, c.command);
        // Should a call cause more than one request, the first and the last of them have to share
        // a connection.
        EXPECT_EQ(last.connection, Requests()[before].connection);
        EXPECT_EQ(last.content, Hex(c.body));
    }
    std::vector<Request> all = Requests();
    ASSERT_FALSE(all.empty());
    // The last request came from the last case, so its connection is the live view's link. The
    // login's requests came over other connections and are not counted.
    const uint64_t linkConnection = all.back().connection;
    size_t onLink = 0;
    for (const Request &r : all) onLink += r.connection == linkConnection ? 1 : 0;
    // Seven cases must give exactly seven requests on the link. A form that opened a connection of
    // its own would lower the count, and a request sent by opening the link would raise it.
    EXPECT_EQ(onLink, sizeof(kLiveLinkCases) / sizeof(kLiveLinkCases[0])) << "all on the one link";
}

TEST_F(PtzLiveViewTest, LiveLinkFormsFailWithoutALinkOrOnALinkThatCannotCarryThem) {
    // The live view runs in this first round but has no link, and the error is the same 12 that an
    // unknown handle gives.
    for (const WireCase &c : kLiveLinkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(m_handle), FALSE);
        EXPECT_EQ(LastError(), 12) << "no link";
    }
    GiveTheLiveViewALink();
    // The link stays open and valid; only this flag changes, and it alone turns the result into
    // 23.
    m_session->m_rtsp = 1;
    for (const WireCase &c : kLiveLinkCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(m_handle), FALSE);
        EXPECT_EQ(LastError(), 23) << "the link cannot carry PTZ commands";
    }
    // The three commands checked are the ones the table uses, so neither round let a request
    // through.
    EXPECT_TRUE(Sent(0x30200).empty());
    EXPECT_TRUE(Sent(0x30203).empty());
    EXPECT_TRUE(Sent(0x30601).empty());
}

// The live view gets no link here, yet these forms succeed, because they go through the user's
// login and take only user and channel from the live view.
TEST_F(PtzLiveViewTest, PlainFormsUseTheLiveViewsUserAndChannel) {
    // Static, so that the capture-less call below can name it.
    static NET_VIG_PTZ_ZOOM_RECT s_rect = {1, 2, 3, 4, 5};
    const WireCase cases[] = {
        {"PTZControl", [](LONG h) { return NET_VIG_PTZControl(h, 21, 1); }, 0x30200, "00000002 FFFFFFEA"},
        {"PTZControlWithSpeed", [](LONG h) { return NET_VIG_PTZControlWithSpeed(h, 21, 0, 7); }, 0x30203,
         "00000002 00000015 00000007"},
        {"PTZPreset", [](LONG h) { return NET_VIG_PTZPreset(h, 8, 17); }, 0x30200, "00000002 00000008 00000011"},
        {"PTZCruise", [](LONG h) { return NET_VIG_PTZCruise(h, 30, 1, 1, 5); }, 0x30200,
         "00000002 0000001E 01010005"},
        {"PTZTrack", [](LONG h) { return NET_VIG_PTZTrack(h, 35); }, 0x30200, "00000002 00000023"},
        {"TransPTZ", [](LONG h) { return NET_VIG_TransPTZ(h, g_trans, 3); }, 0x30601, "00000002 00000002 A00102"},
        {"GetPTZCtrl", [](LONG h) { return NET_VIG_GetPTZCtrl(h); }, 0x30201, "00000002"},
        {"PTZSelZoomIn", [](LONG h) { return NET_VIG_PTZSelZoomIn(h, &s_rect); }, 0x30290,
         "00000002 00000001 00000002 00000003 00000004 00000005"},
    };
    for (const WireCase &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = Sent(c.command).size();
        ASSERT_EQ(c.call(m_handle), TRUE) << LastError();
        EXPECT_EQ(LastError(), 0);
        std::vector<Request> sent = Sent(c.command);
        // No wait is needed, unlike on the live link: the request is already recorded when the
        // call returns.
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().content, Hex(c.body));
    }
}

}  // namespace
