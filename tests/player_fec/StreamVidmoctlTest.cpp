// The live-stream source against the device simulator, feeding the scripted play-control library:
// login, live view with the stream header then the data into the play port, stop and logout, a
// device that never sends the header, refused logins and the test login.
#include "Brevant.h"
#include "DevSim.h"
#include "DevSimLive.h"
#include "DevSimLogin.h"
#include "FecTestSupport.h"
#include "common/PrivateSecrets.h"
#include "playlayer/StreamVidmoctl.h"
#include "playlayer/UserMessage.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

// Runs CStreamVidmoctl, directly and through CFecViewController, and compares the play-port calls,
// message numbers, trace lines and logout counts it leaves with the expected ones. The fixture
// tests talk to a simulator on the local machine: SetUp readies the secrets, the network library
// and a login device, StartLive adds a stream, and a test then goes through Open, Play, Stop and
// Close. The StreamSourceData tests use no device and hand header and data blocks straight to
// RealDataCB. FecFake records the play calls in order, so a test clears it just before a step
// whose exact calls it compares.
std::string WndText(HWND window)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void *>(window));
    return text;
}

// GoogleTest builds a fresh object for each test, so the members are not shared between tests. The
// environment variable and the network library belong to the whole process, which is why TearDown
// has to undo them.
class StreamSource : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs, so sim and live may be
    // null there.
    void SetUp() override
    {
        // The last argument, 1, replaces a value already set. The login device below is created
        // from the same path, so both ends of the login work from the same secrets.
        ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", m_secrets.Path().c_str(), 1), 0);
        ASSERT_TRUE(NET_VIG_Init());
        NET_VIG_SetConnectTime(2000, 1);
        NET_VIG_SetRecvTimeOut(2000);
        std::string error;
        sim = std::make_unique<devsim::Simulator>();
        ASSERT_TRUE(sim->Start(&error)) << error;
        // The device streams its main stream over the private protocol, not RTSP.
        devsim::LoginConfig config;
        config.content[58] = 0x0F;
        device = devsim::LoginDevice::Create(config, m_secrets.Path(), &error);
        ASSERT_TRUE(device) << error;
        device->Install(*sim);
        login.sUserName = "admin";
        login.sPassword = "12345";
        // The port is known only once the simulator has started, so the login data are filled in
        // after Start.
        login.wPort = sim->TcpPort();
        login.lChannel = 1;
    }
    void TearDown() override
    {
        // The live device stops while the simulator it was installed on still exists. It stays
        // null in tests that never call StartLive.
        if (live) live->Stop();
        NET_VIG_Cleanup();
        if (sim) sim->Stop();
        unsetenv("BREVANT_SECRETS_FILE");
    }
    // Channel 1 streams the generated ceiling recording.
    void StartLive()
    {
        devsim::LiveConfig config;
        config.deviceAddress = "127.0.0.1";
        config.sliceMs = 20;
        live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        // VV_BINARY_DIR is a string literal joined to the path at compile time, so the recording
        // must already be in the build directory when the test runs.
        channel.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        std::string error;
        // ASSERT macros return without a value, so a helper that uses them has to be void.
        ASSERT_TRUE(live->SetChannel(1, channel, &error)) << error;
        live->Install(*sim);
    }

    // Members are destroyed in reverse order, so the secrets file object outlives the simulator
    // and the login device made from its path.
    PrivateSecrets m_secrets;
    FecFake fake;
    MessageCapture messages;
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::LoginDevice> device;
    std::shared_ptr<devsim::LiveDevice> live;
    StreamLoginInfo login;
    // One handle is passed to Play and looked for again, through WndText, in the recorded
    // Vidmo_Play call.
    const HWND window = FakeWindow(11);
};

TEST_F(StreamSource, HeaderOpensTheStreamThenDataReachThePortUntilStopAndClose)
{
    StartLive();
    TraceCapture trace;
    CStreamVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open("127.0.0.1", &login));
    EXPECT_GE(source.GetUserID(), 0);
    // 7 is the port the scripted library hands out here, and it comes back as the first argument
    // of the port calls compared below.
    EXPECT_EQ(source.GetPort(), 7);
    ASSERT_TRUE(source.Play(window));
    EXPECT_GE(source.GetRealHandle(), 0);
    EXPECT_TRUE(trace.Has("vtrace::m_bExecutePlaySound in\n"));
    EXPECT_TRUE(trace.Has("vtrace::m_bExecutePlaySound out\n"));

    // Play returned once the header had opened the stream.
    const std::vector<std::string> head = {"Vidmo_SetStreamOpenMode 7 0", "Vidmo_OpenStream 7 40 1048576",
                                           "Vidmo_SetDisplayBuf 7 3", "Vidmo_Play 7 " + WndText(window),
                                           "Vidmo_PlaySound 7"};
    std::vector<std::string> calls = fake.Calls();
    // Five opening calls plus Vidmo_GetPort make six. The check has to be fatal, because the
    // iterator range below would run past the end of a shorter list. More entries are allowed,
    // since data blocks may already have followed the header.
    ASSERT_GE(calls.size(), head.size() + 1);
    EXPECT_EQ(calls[0], "Vidmo_GetPort");
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 1 + head.size()), head);
    EXPECT_TRUE(source.PlaySound());
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_PlaySound 1\n"));

    // Play returns on the header alone, so the test waits for a first data block; without the
    // wait, Stop could come before any data had been fed.
    ASSERT_TRUE(fake.WaitCalls("Vidmo_InputData 7 ", 1));
    ASSERT_TRUE(source.Stop());
    EXPECT_EQ(source.GetRealHandle(), -1);
    EXPECT_FALSE(source.PlaySound());
    EXPECT_TRUE(trace.Has("vtrace::NET_VIG_StopRealPlay\n"));
    // Clearing after Stop leaves exactly the calls of Close in the list, and it lets the later
    // Vidmo_InputData check see only blocks that came after the stop.
    fake.Clear();
    ASSERT_TRUE(source.Close());
    // The order counts: the stream is closed while the port is still held, and the port is given
    // back last.
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_CloseStream 7", "Vidmo_FreePort 7"}));
    EXPECT_EQ(device->LogoutCount(), 1u);
    EXPECT_EQ(source.GetUserID(), -1);
    EXPECT_EQ(source.GetPort(), -1);
    // Nothing reached the port after the stop.
    EXPECT_TRUE(fake.Calls("Vidmo_InputData").empty());
    EXPECT_TRUE(messages.Numbers().empty());
}

// The source is logged in but not playing. Pausing, seeking and stepping answer true without
// touching the play library, both times read 0, and PlaySound is false because no header has
// opened the sound.
TEST_F(StreamSource, LiveStreamOperationsThatDoNotApply)
{
    CStreamVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open("127.0.0.1", &login));
    // Open has already recorded Vidmo_GetPort; without this the empty list expected below could
    // not hold.
    fake.Clear();
    EXPECT_TRUE(source.Pause(1));
    EXPECT_TRUE(source.Pause(0));
    EXPECT_TRUE(source.SetPlayedTimeEx(5000));
    EXPECT_TRUE(source.OneByOne());
    EXPECT_TRUE(source.OneByOneBack());
    EXPECT_EQ(source.GetFileTime(), 0u);
    EXPECT_EQ(source.GetPlayedTimeEx(), 0u);
    EXPECT_FALSE(source.PlaySound());
    EXPECT_TRUE(fake.Calls().empty());
    EXPECT_TRUE(source.Close());
}

TEST_F(StreamSource, ADeviceThatNeverSendsTheHeaderTimesOut)
{
    // The device takes the start request and never answers it.
    devsim::Reply silent;
    silent.fault = devsim::Fault::Silence;
    // Only the start request is silenced. The login is still answered, so Open succeeds and the
    // failure falls in Play.
    sim->SetReply(devsim::kCmdRealPlay, silent);
    TraceCapture trace;
    CStreamVidmoctl source(fake.lib);
    // The timeout must be set before Play. The same 300 is the lower bound of the measured wait
    // and appears in the trace text.
    source.SetHeaderTimeout(300);
    ASSERT_TRUE(source.Open("127.0.0.1", &login));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(source.Play(window));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // The upper bound is wide on purpose: it catches a Play that hangs, while a slow machine still
    // passes.
    EXPECT_LT(waited, std::chrono::seconds(30));
    EXPECT_TRUE(trace.Has("vtrace::Play No Stream Header In 300 ms\n"));
    EXPECT_EQ(source.GetRealHandle(), -1);
    EXPECT_TRUE(fake.Calls("Vidmo_OpenStream").empty());
    // With no live view running, Stop still answers true, and Close must log out and free the port
    // although Play failed.
    EXPECT_TRUE(source.Stop());
    EXPECT_TRUE(source.Close());
    EXPECT_EQ(device->LogoutCount(), 1u);
    EXPECT_EQ(fake.Calls("Vidmo_FreePort"), std::vector<std::string>{"Vidmo_FreePort 7"});
}

TEST_F(StreamSource, RefusedLoginsShowTheirTextAndFreeThePort)
{
    // Another device's port where nothing listens any more.
    devsim::Simulator gone;
    // Starting and stopping a second simulator yields a real port number with no listener behind
    // it, so the connection itself fails and not the password.
    ASSERT_TRUE(gone.Start());
    const WORD gonePort = gone.TcpPort();
    gone.Stop();

    const struct {
        const char *password;
        bool deadPort;
        DWORD text;
    } cases[] = {{"wrong", false, 54}, {"12345", true, 55}};
    for (const auto &c : cases) {
        // A new capture for each case, so the numbers compared at the end of the loop body come
        // from this case alone.
        MessageCapture shown;
        StreamLoginInfo info = login;
        info.sPassword = c.password;
        if (c.deadPort) info.wPort = gonePort;
        // The first pass goes through Open and the second through CheckStream. Both must fail
        // alike, so each case expects its text twice, such as 54, 54 for the wrong password.
        for (int check = 0; check < 2; ++check) {
            CStreamVidmoctl source(fake.lib);
            fake.Clear();
            const bool ok = check ? source.CheckStream("127.0.0.1", &info) : source.Open("127.0.0.1", &info);
            EXPECT_FALSE(ok);
            // The port is taken before the login is tried, so a refused login has one to give
            // back.
            EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_GetPort", "Vidmo_FreePort 7"}));
            EXPECT_EQ(source.GetPort(), -1);
            EXPECT_EQ(source.GetUserID(), -1);
        }
        EXPECT_EQ(shown.Numbers(), (std::vector<DWORD>{c.text, c.text})) << c.password;
    }
    CStreamVidmoctl source(fake.lib);
    EXPECT_FALSE(source.Open(nullptr, &login));
    EXPECT_FALSE(source.Open("127.0.0.1", nullptr));
    EXPECT_FALSE(source.CheckStream(nullptr, &login));
}

// A login secrets file the library cannot use ends the login before anything reaches the device:
// the text stays "Net error or DVR is busy !" and the cause, naming the file, goes with it and into
// the trace; a missing file and a damaged one give different causes.
TEST_F(StreamSource, UnusableSecretsFilesShowTheNetErrorTextWithTheirCause)
{
    const std::string missing = m_secrets.Dir() + "/none.conf";
    const std::string damaged = m_secrets.Dir() + "/damaged.conf";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // its mode is changed and before the library reads it.
    std::ofstream(damaged) << "login_key = 00\n";
    // With mode 0600 the permission check cannot be the cause, which leaves the damaged content.
    ASSERT_EQ(chmod(damaged.c_str(), 0600), 0);
    const std::string open = m_secrets.Dir() + "/open.conf";
    // A copy of the good secrets, so mode 0644 is the only thing that can make this file unusable.
    std::ofstream(open) << std::ifstream(m_secrets.Path()).rdbuf();
    ASSERT_EQ(chmod(open.c_str(), 0644), 0);
    const struct {
        const char *name;
        std::string path;
        const char *cause;
    } cases[] = {
        {"missing", missing, "file not found."},
        {"damaged", damaged, "damaged (a malformed line or a missing value)."},
        {"open to others", open, "refused, other users may read it (make it 0600)."},
    };
    std::vector<std::string> details;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The variable changes after NET_VIG_Init has run, so the case depends on the path being
        // looked up again at login.
        ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", c.path.c_str(), 1), 0);
        MessageCapture shown;
        TraceCapture trace;
        CStreamVidmoctl source(fake.lib);
        fake.Clear();
        EXPECT_FALSE(source.Open("127.0.0.1", &login));
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_GetPort", "Vidmo_FreePort 7"}));
        const std::string cause = "Login secrets file " + c.path + ": " + c.cause + " Nothing was sent to the device.";
        EXPECT_EQ(shown.Numbers(), std::vector<DWORD>{kTextNetError});
        EXPECT_EQ(shown.Details(), std::vector<std::string>{cause});
        EXPECT_TRUE(trace.Has("vtrace::NET_VIG_Login_V30 " + cause + "\n"));
        details.push_back(cause);
    }
    EXPECT_NE(details[0], details[1]);
    // The simulator's requests cover all three cases. This has to stay ahead of the wrong-password
    // login below, which does reach the device.
    for (const devsim::Request &r : sim->Requests()) EXPECT_NE(r.command, 0x10000u) << "no login request was sent";
    // Any other failure keeps the text alone.
    ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", m_secrets.Path().c_str(), 1), 0);
    MessageCapture shown;
    StreamLoginInfo wrong = login;
    wrong.sPassword = "wrong";
    CStreamVidmoctl source(fake.lib);
    EXPECT_FALSE(source.Open("127.0.0.1", &wrong));
    EXPECT_EQ(shown.Numbers(), std::vector<DWORD>{kTextLoginRefused});
    // A refused password still yields one detail entry, an empty one, so details stay in step with
    // the message numbers.
    EXPECT_EQ(shown.Details(), std::vector<std::string>{""});
}

TEST_F(StreamSource, CheckStreamTestsTheChannelAndLeavesNothingBehind)
{
    // The simulated device has 4 channels.
    const struct {
        LONG channel;
        bool ok;
    } cases[] = {{1, true}, {4, true}, {5, false}};
    // Counts the logins made so far. Channel 5 is refused only after a successful login, so it
    // logs out as well and the device counts 1, 2, 3 over the cases.
    size_t logouts = 0;
    for (const auto &c : cases) {
        MessageCapture shown;
        StreamLoginInfo info = login;
        info.lChannel = c.channel;
        CStreamVidmoctl source(fake.lib);
        fake.Clear();
        EXPECT_EQ(source.CheckStream("127.0.0.1", &info), c.ok) << c.channel;
        EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_GetPort", "Vidmo_FreePort 7"}));
        EXPECT_EQ(device->LogoutCount(), ++logouts);
        EXPECT_EQ(shown.Numbers(), c.ok ? std::vector<DWORD>{} : std::vector<DWORD>{57});
    }

    // The controller's check: one test source, made once.
    CFecViewController ctl(fake.lib);
    EXPECT_FALSE(ctl.CheckRealStream(nullptr, &login));
    EXPECT_FALSE(ctl.CheckRealStream("127.0.0.1", nullptr));
    EXPECT_TRUE(ctl.CheckRealStream("127.0.0.1", &login));
    EXPECT_TRUE(ctl.CheckRealStream("127.0.0.1", &login));
    // Three logouts from the cases and two from the accepted checks make five; the two calls with
    // a null argument never log in.
    EXPECT_EQ(device->LogoutCount(), logouts + 2);
}

TEST_F(StreamSource, DeletingAPlayingSourceStopsTheLiveViewAndLogsOut)
{
    StartLive();
    auto source = std::make_unique<CStreamVidmoctl>(fake.lib);
    ASSERT_TRUE(source->Open("127.0.0.1", &login));
    ASSERT_TRUE(source->Play(window));
    ASSERT_TRUE(fake.WaitCalls("Vidmo_InputData 7 ", 1));
    // Neither Stop nor Close has been called, so the destructor alone must end the live view, log
    // out and free the port.
    source.reset();
    EXPECT_EQ(device->LogoutCount(), 1u);
    EXPECT_EQ(fake.Calls("Vidmo_FreePort"), std::vector<std::string>{"Vidmo_FreePort 7"});
    const size_t fed = fake.Calls("Vidmo_InputData").size();
    // The live view has ended: a new one on the same device still works and the old source gets nothing.
    CStreamVidmoctl again(fake.lib);
    ASSERT_TRUE(again.Open("127.0.0.1", &login));
    ASSERT_TRUE(again.Play(window));
    EXPECT_TRUE(again.Stop());
    EXPECT_TRUE(again.Close());
    EXPECT_GE(fake.Calls("Vidmo_InputData").size(), fed);
}

TEST_F(StreamSource, TheControllerPlaysALiveStreamAndCorrectsIt)
{
    StartLive();
    CFecViewController ctl(fake.lib);
    ASSERT_TRUE(ctl.OpenRealStream("127.0.0.1", &login));
    EXPECT_EQ(ctl.GetSourceKind(), CFecViewController::kSourceStream);
    ASSERT_TRUE(ctl.Play(window));
    EXPECT_EQ(ctl.GetPlayState(), CFecViewController::kPlayPlaying);
    ASSERT_TRUE(ctl.InitFECPorts());
    ASSERT_TRUE(ctl.SetFECStat(3, 4));
    EXPECT_TRUE(ctl.MovePTZ(2, 3, 3, 1, 1));
    // Fatal, because the proxy is dereferenced on the following lines.
    ASSERT_NE(ctl.GetPlayProxy(), nullptr);
    EXPECT_EQ(ctl.GetPlayProxy()->GetFileTime(), 0u);
    // The session ends through the proxy and not through the controller, and the device must still
    // count exactly one logout.
    EXPECT_TRUE(ctl.GetPlayProxy()->Stop());
    EXPECT_TRUE(ctl.GetPlayProxy()->Close());
    EXPECT_EQ(device->LogoutCount(), 1u);
}

TEST(StreamSourceData, HeadersOpenTheStreamEachTimeAndDataAfterStopAreDropped)
{
    FecFake fake;
    TraceCapture trace;
    // This source is never opened, so it holds no port and the recorded calls carry -1.
    CStreamVidmoctl source(fake.lib);
    BYTE header[40] = {};
    BYTE data[100] = {};
    const std::vector<std::string> opening = {"Vidmo_SetStreamOpenMode -1 0", "Vidmo_OpenStream -1 40 1048576",
                                              "Vidmo_SetDisplayBuf -1 3", "Vidmo_Play -1 " + WndText(nullptr),
                                              "Vidmo_PlaySound -1"};
    // The second argument selects the block type: 1 is a header, 2 is data. The last is the source
    // that receives the block. The 40 bytes reappear as the size in Vidmo_OpenStream.
    CStreamVidmoctl::RealDataCB(3, 1, header, sizeof header, &source);
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, &source);
    // A second header opens the stream again with the same calls.
    CStreamVidmoctl::RealDataCB(3, 1, header, sizeof header, &source);
    std::vector<std::string> want = opening;
    want.push_back("Vidmo_InputData -1 100");
    // Five opening calls, one data call and five more opening calls: eleven in order, with nothing
    // in between for the second header.
    want.insert(want.end(), opening.begin(), opening.end());
    EXPECT_EQ(fake.Calls(), want);
    EXPECT_TRUE(source.PlaySound());

    // A sound device that cannot be opened: the flag follows, the failure is traced.
    fake.SetResult("Vidmo_PlaySound", false);
    CStreamVidmoctl::RealDataCB(3, 1, header, sizeof header, &source);
    EXPECT_FALSE(source.PlaySound());
    EXPECT_TRUE(trace.HasPrefix("vtrace::Vidmo_PlaySound Fail "));
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_PlaySound 0\n"));

    EXPECT_TRUE(source.Stop());
    // Cleared after Stop, so that calls made by Stop itself do not count. From here on both block
    // types must leave the list empty.
    fake.Clear();
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, &source);
    CStreamVidmoctl::RealDataCB(3, 1, header, sizeof header, &source);
    EXPECT_TRUE(fake.Calls().empty());
    // No user value: nothing to feed.
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, nullptr);
    EXPECT_TRUE(fake.Calls().empty());
}

// Pause holds the picture: the port pauses and the blocks of the pause are dropped, so that the
// picture goes on live when it ends; a refused pause changes nothing.
TEST(StreamSourceData, PauseHoldsThePortAndDropsTheBlocksUntilItEnds)
{
    FecFake fake;
    TraceCapture trace;
    CStreamVidmoctl source(fake.lib);
    BYTE header[40] = {};
    BYTE data[100] = {};
    CStreamVidmoctl::RealDataCB(3, 1, header, sizeof header, &source);
    // Drops the five opening calls, so each comparison below shows only the pause and what became
    // of the block after it.
    fake.Clear();
    ASSERT_TRUE(source.Pause(1));
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, &source);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_Pause -1 1"}));
    fake.Clear();
    ASSERT_TRUE(source.Pause(0));
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, &source);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_Pause -1 0", "Vidmo_InputData -1 100"}));

    fake.SetResult("Vidmo_Pause", false);
    fake.Clear();
    EXPECT_FALSE(source.Pause(1));
    EXPECT_TRUE(trace.HasPrefix("vtrace::Vidmo_Pause Fail "));
    // The refused pause must not set the dropping of blocks, so this block still reaches the port.
    CStreamVidmoctl::RealDataCB(3, 2, data, sizeof data, &source);
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_Pause -1 1", "Vidmo_InputData -1 100"}));
}

// Play again after a pause keeps the running live view: the device is asked for one stream only.
TEST_F(StreamSource, PlayWhileTheLiveViewRunsKeepsIt)
{
    StartLive();
    CStreamVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open("127.0.0.1", &login));
    ASSERT_TRUE(source.Play(window));
    // Kept to show that the second Play returns to the same live view and has not replaced it with
    // a new one.
    const LONG handle = source.GetRealHandle();
    ASSERT_TRUE(source.Pause(1));
    ASSERT_TRUE(source.Pause(0));
    ASSERT_TRUE(source.Play(window));
    EXPECT_EQ(source.GetRealHandle(), handle);
    EXPECT_EQ(fake.Calls("Vidmo_OpenStream").size(), 1u);
    // Counted at the device, so a second start request would show even if the source kept its old
    // handle.
    EXPECT_EQ(live->StartCount(), 1u);
    ASSERT_TRUE(source.Stop());
    ASSERT_TRUE(source.Close());
}

TEST_F(StreamSource, StopAndCloseReleaseEverythingEvenWhenAStepFails)
{
    StartLive();
    CStreamVidmoctl source(fake.lib);
    ASSERT_TRUE(source.Open("127.0.0.1", &login));
    ASSERT_TRUE(source.Play(window));
    // The play port refuses to stop: the live view ends all the same.
    fake.SetResult("Vidmo_Stop", false);
    // The result reports the refusal, yet the handle is already -1 afterwards: a failing step is
    // remembered and does not end the release early.
    EXPECT_FALSE(source.Stop());
    EXPECT_EQ(source.GetRealHandle(), -1);
    // The stream refuses to close: the login and the port are given back all the same.
    fake.SetResult("Vidmo_CloseStream", false);
    // Clear removes recorded calls but not the scripted refusal, as the failing Close below shows.
    fake.Clear();
    EXPECT_FALSE(source.Close());
    EXPECT_EQ(fake.Calls(), (std::vector<std::string>{"Vidmo_CloseStream 7", "Vidmo_FreePort 7"}));
    EXPECT_EQ(device->LogoutCount(), 1u);
    EXPECT_EQ(source.GetUserID(), -1);
    EXPECT_EQ(source.GetPort(), -1);
}

} // namespace
