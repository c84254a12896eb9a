// The circle-fitting dialog over a live stream: the preview logs in to the device a second time and
// opens a second live view of the same channel into the dialog's video area; leaving the dialog ends
// that live view and logs out. Against the device simulator, with the scripted play-control library.
#include "Brevant.h"
#include "DevSim.h"
#include "DevSimLive.h"
#include "DevSimLogin.h"
#include "DialogTestSupport.h"
#include "PlayLayerTestSupport.h"
#include "common/PrivateSecrets.h"
#include "dialogs/CfgDlg.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdlib.h>

namespace {

#if defined(VV_MEDIA_DIR)

// An entry matches only as a whole, arguments included, so "Vidmo_Stop 5" would not match a stop
// of another port. Position in the list is not looked at.
bool Has(const std::vector<std::string> &calls, const std::string &call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// Each test gets its own simulator, login device and live channel, with the network library
// initialised between them. The scripted play-control library takes what the network library
// delivers.
class CfgDlgStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string media = std::string(VV_MEDIA_DIR) + "/ceiling_512.ps";
        // Googletest runs TearDown after a skip or a fatal failure in SetUp too, so at that point
        // any of the later objects may still be null and the network library may not have been
        // initialised.
        if (!std::filesystem::exists(media))
            GTEST_SKIP() << "sample media not generated";
        // The login device below is created from the same path, so both ends of the login are
        // pointed at one secrets file.
        ASSERT_EQ(setenv("BREVANT_SECRETS_FILE", secrets.Path().c_str(), 1), 0);
        ASSERT_TRUE(NET_VIG_Init());
        initialised = true;
        NET_VIG_SetConnectTime(2000, 1);
        NET_VIG_SetRecvTimeOut(2000);
        std::string error;
        sim = std::make_unique<devsim::Simulator>();
        ASSERT_TRUE(sim->Start(&error)) << error;
        devsim::LoginConfig config;
        config.content[58] = 0x0F; // the main stream over the private protocol
        device = devsim::LoginDevice::Create(config, secrets.Path(), &error);
        ASSERT_TRUE(device) << error;
        device->Install(*sim);
        devsim::LiveConfig liveConfig;
        liveConfig.deviceAddress = "127.0.0.1";
        liveConfig.sliceMs = 20;
        live = devsim::LiveDevice::Create(liveConfig);
        devsim::LiveChannel channel;
        channel.file = media;
        // The channel number has to agree with login.lChannel of the opener in the test, which is
        // 1 as well.
        ASSERT_TRUE(live->SetChannel(1, channel, &error)) << error;
        live->Install(*sim);
    }
    void TearDown() override
    {
        // The live device stops first, then the network library is cleaned up while the simulator
        // still exists, and the simulator stops last.
        if (live)
            live->Stop();
        if (initialised)
            NET_VIG_Cleanup();
        if (sim)
            sim->Stop();
        unsetenv("BREVANT_SECRETS_FILE");
    }

    PrivateSecrets secrets;
    bool initialised = false;
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::LoginDevice> device;
    std::shared_ptr<devsim::LiveDevice> live;
    FakeVidmoctl fake;
    TraceCapture trace;
    FakeCfgController controller;
    MessageBoxRecorder boxes;
};

TEST_F(CfgDlgStreamTest, ThePreviewIsASecondLiveViewEndedWithTheDialog)
{
    controller.sourceKind = 1;
    std::unique_ptr<CCfgDlg> dlg;
    {
        // The opener's texts do not need to outlive the dialog's construction.
        std::string user = "admin";
        // The opener's login holds bare pointers into these strings. Overwriting them at the same
        // length after construction, and before Create logs in, means that a dialog which had kept
        // the pointers would log in with rows of x and be refused.
        std::string password = "12345";
        CfgDlgOpener opener;
        opener.controller = &controller;
        opener.deviceIP = "127.0.0.1";
        opener.login.sUserName = user.c_str();
        opener.login.sPassword = password.c_str();
        opener.login.wPort = sim->TcpPort();
        opener.login.lChannel = 1;
        dlg = std::make_unique<CCfgDlg>(nullptr, EnglishStrings(), opener, fake.lib);
        user.assign(user.size(), 'x');
        password.assign(password.size(), 'x');
    }
    dlg->SetMessageBox(boxes.Box());
    ASSERT_TRUE(dlg->Create()) << (boxes.texts.empty() ? "" : boxes.texts[0].toStdString());
    ASSERT_TRUE(dlg->HasPreview());

    // The stream header opened the port and started it in the video area; data follow.
    const std::vector<std::string> calls = fake.Calls();
    // Port 5 is the one the scripted library hands out, and the last argument of Vidmo_Play is the
    // video area's own window.
    EXPECT_TRUE(Has(calls, "Vidmo_OpenStream 5 40 1048576")) << ::testing::PrintToString(calls);
    EXPECT_TRUE(Has(calls, "Vidmo_Play 5 " + PtrText(dlg->VideoArea().GetHwnd())));
    EXPECT_TRUE(Has(calls, "Vidmo_RegisterDrawFun 5 cb " + PtrText(dlg.get())));
    // Stream data arrive on their own time, so the test keeps delivering events for up to 60
    // seconds. The entry is matched by its beginning because the rest of its text is not fixed.
    EXPECT_TRUE(ProcessUntil(
        [&] {
            const std::vector<std::string> now = fake.Calls();
            return std::any_of(now.begin(), now.end(),
                               [](const std::string &c) { return c.rfind("Vidmo_InputData 5 ", 0) == 0; });
        },
        60000));
    EXPECT_EQ(device->LogoutCount(), 0u);

    // Forgetting the opening calls makes sure that the stop, close and free found below come from
    // Cancel.
    fake.Clear();
    QTest::mouseClick(dlg->Button(CCfgDlg::kIdCancel), Qt::LeftButton);
    EXPECT_FALSE(dlg->HasPreview());
    // The count was 0 while the dialog was open, so this one logout belongs to leaving it.
    EXPECT_EQ(device->LogoutCount(), 1u);
    const std::vector<std::string> after = fake.Calls();
    EXPECT_TRUE(Has(after, "Vidmo_Stop 5")) << ::testing::PrintToString(after);
    EXPECT_TRUE(Has(after, "Vidmo_CloseStream 5"));
    EXPECT_TRUE(Has(after, "Vidmo_FreePort 5"));
    EXPECT_TRUE(trace.Has("vtrace::NET_VIG_StopRealPlay\n"));
    EXPECT_TRUE(controller.sets.empty());
    EXPECT_TRUE(boxes.texts.empty());
}

#endif

} // namespace
