// Firmware upgrades through the exports against the simulated device, which
// checks byte for byte what it receives: plain files and language packages,
// the four upload kinds, the device's answers (finished, failed, language
// mismatch, dropped link), relogins on the start, bad files, two upgrades on
// one login, and a stop from another thread while the upload is stuck.
#include <future>

#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"

#include "UpgradeTestUtil.h"
#include "common/LongPeriodScale.h"
#include "common/SdkLogCapture.h"

namespace {

using namespace upgradetest;
using devsim::UpgradeConfig;
using devsim::UpgradeOutcome;
using logintest::LastError;

class FirmwareUpgradeTest : public UpgradeTest {};

TEST_F(FirmwareUpgradeTest, PlainFileIsSentWholeAndFollowedToTheEnd) {
    // Several local-network packets (36864 bytes each) and a short last one.
    const Bytes file = Pattern(3 * 36864 + 1000, 1);
    UpgradeConfig config;
    config.expected = file;
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(file);
    const LONG h = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(FinalUpgradeState(h), 1);
    ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
    const devsim::UpgradeUpload up = m_upgrade->Uploads()[0];
    EXPECT_EQ(up.command, devsim::kCmdUpgradeFirmware);
    EXPECT_TRUE(up.startContent.empty());
    EXPECT_EQ(up.announced, file.size() + 4);
    EXPECT_TRUE(up.matched);
    EXPECT_EQ(NET_VIG_GetUpgradeProgress(h), 100);
    LONG sub = -1;
    EXPECT_EQ(NET_VIG_GetUpgradeStep(h, &sub), 3);  // the device's last step
    EXPECT_EQ(sub, 100);
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
    EXPECT_EQ(NET_VIG_GetUpgradeState(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_CloseUpgradeHandle(h));
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
}

// The package header key is a setting of the secrets file: without it an
// upload from a file does not start, and the device receives nothing.
TEST_F(FirmwareUpgradeTest, WithoutThePackageKeySettingNothingIsSent) {
    UpgradeConfig config;
    config.expected = Pattern(1000, 3);
    const LONG u = StartUpgradeDevice(config);
    std::ifstream in(m_secrets.Path());
    std::string line, text;
    while (std::getline(in, line))
        if (line.rfind("package_key", 0) != 0) text += line + "\n";
    const std::string noKey = m_secrets.Dir() + "/no_package_key.conf";
    {
        std::ofstream out(noKey);
        out << text;
    }
    chmod(noKey.c_str(), 0600);
    ASSERT_EQ(SetLoginSecretsFile(noKey.c_str()), 0);
    TempFile temp(config.expected);
    EXPECT_EQ(NET_VIG_Upgrade(u, temp.Path()), -1);
    EXPECT_EQ(LastError(), 39) << "a needed value missing from the secrets file";
    EXPECT_TRUE(Sent(devsim::kCmdUpgradeFirmware).empty());
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
    ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
}

TEST_F(FirmwareUpgradeTest, PackageSendsOnlyTheImageOfTheDeviceLanguage) {
    std::vector<devsim::PackageImage> images(3);
    for (uint32_t i = 0; i < 3; ++i) {
        images[i].language = i + 1;
        images[i].image = Pattern(20000 + 5000 * i, 10 + i);
    }
    const Bytes package = TestPackage(images);
    struct Case {
        const char *name;
        bool answer;
        uint32_t language;
        size_t first, length;  // what the device must receive
    };
    const auto second = devsim::PackageImageRange(images, 1);
    const std::vector<Case> cases = {
        {"second image", true, 2, second.first, second.second},
        {"no image of the language: the whole file", true, 9, 0, package.size()},
        {"language unknown: the whole file", false, 0, 0, package.size()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeConfig config;
        config.answerLanguage = c.answer;
        config.language = c.language;
        config.expected.assign(package.begin() + (ptrdiff_t)c.first, package.begin() + (ptrdiff_t)(c.first + c.length));
        const LONG u = StartUpgradeDevice(config);
        TempFile temp(package);
        const LONG h = NET_VIG_Upgrade(u, temp.Path());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalUpgradeState(h), 1);
        ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
        EXPECT_EQ(m_upgrade->Uploads()[0].announced, c.length + 4);
        EXPECT_TRUE(m_upgrade->Uploads()[0].matched);
        EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(FirmwareUpgradeTest, UploadKindsSendTheirCommandAndStartContent) {
    uint8_t optical[24];
    for (int i = 0; i < 24; ++i) optical[i] = (uint8_t)(0xA0 + i);
    const uint32_t size = 24;
    memcpy(optical, &size, 4);  // the record's size field, host order
    struct Case {
        const char *name;
        std::function<LONG(LONG, char *)> start;
        uint32_t command;
        Bytes content;
    };
    Bytes opticalWire(optical, optical + 24);
    opticalWire[0] = 0, opticalWire[1] = 0, opticalWire[2] = 0, opticalWire[3] = 24;
    const std::vector<Case> cases = {
        {"adapter", [](LONG u, char *f) { return NET_VIG_AdapterUpgrade(u, f); }, 0x30B01, {}},
        {"calibration", [](LONG u, char *f) { return NET_VIG_VcalibUpgrade(u, 0x01020304, f); }, 0x30B02,
         {1, 2, 3, 4}},
        {"optical", [&](LONG u, char *f) { return NET_VIG_OpticalUpgrade(u, f, optical); }, 0x210022, opticalWire},
    };
    const Bytes file = Pattern(5000, 3);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeConfig config;
        config.expected = file;
        const LONG u = StartUpgradeDevice(config);
        TempFile temp(file);
        const LONG h = c.start(u, temp.Path());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalUpgradeState(h), 1);
        ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
        EXPECT_EQ(m_upgrade->Uploads()[0].command, c.command);
        EXPECT_EQ(m_upgrade->Uploads()[0].startContent, c.content);
        EXPECT_TRUE(m_upgrade->Uploads()[0].matched);
        EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(FirmwareUpgradeTest, DeviceAnswersGiveTheirStates) {
    struct Case {
        const char *name;
        UpgradeOutcome outcome;
        LONG state;
        uint32_t stallAt;  // the device's packet it stops inside, the link left open (0: none)
    };
    const std::vector<Case> cases = {
        {"failed", UpgradeOutcome::Fail, 3, 0},
        {"language mismatch", UpgradeOutcome::LanguageMismatch, 5, 0},
        {"link dropped mid-upload", UpgradeOutcome::Drop, 4, 0},
        // Six receive time-outs would be allowed; the link's receive thread ends at the first.
        {"device stalls inside a progress report", UpgradeOutcome::Finish, 4, 2},
    };
    const LongPeriodScale scale(10);  // the link's receive time-out of 5 s becomes 500 ms
    const Bytes file = Pattern(200000, 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeConfig config;
        config.expected = file;
        config.outcome = c.outcome;
        config.dropAfter = 50000;
        const LONG u = StartUpgradeDevice(config);
        m_sim->SetStallMidFrame(devsim::kCmdUpgradeFirmware, c.stallAt);
        TempFile temp(file);
        const LONG h = NET_VIG_Upgrade(u, temp.Path());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalUpgradeState(h), c.state);
        EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
        EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(FirmwareUpgradeTest, StartRefusedWithStatus30LogsInAgainAFewTimes) {
    struct Case {
        uint32_t refusals;
        bool started;
        size_t starts;  // start commands the device saw
    };
    const Bytes file = Pattern(1000, 5);
    for (const Case &c : {Case{1, true, 2}, Case{10, false, 4}}) {
        SCOPED_TRACE(c.refusals);
        UpgradeConfig config;
        config.expected = file;
        config.relogins = c.refusals;
        const LONG u = StartUpgradeDevice(config);
        TempFile temp(file);
        const LONG h = NET_VIG_Upgrade(u, temp.Path());
        EXPECT_EQ(h >= 0, c.started) << LastError();
        EXPECT_EQ(RequestsOf(devsim::kCmdUpgradeFirmware).size(), c.starts);
        if (h >= 0) {
            EXPECT_EQ(FinalUpgradeState(h), 1);
            EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
        }
        EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(FirmwareUpgradeTest, BadFilesAndArgumentsAreRefusedBeforeAnyLink) {
    const LONG u = StartUpgradeDevice(UpgradeConfig());
    TempFile empty(Bytes{});
    char missing[] = "/nonexistent/vv-upgrade/firmware.bin";
    std::string longPath(400, 'a');
    std::string directory = std::filesystem::temp_directory_path().string();
    struct Case {
        const char *name;
        std::function<LONG()> start;
        SdkErrorCode error;
    };
    const std::vector<Case> cases = {
        {"missing file", [&] { return NET_VIG_Upgrade(u, missing); }, 35},
        {"empty file", [&] { return NET_VIG_Upgrade(u, empty.Path()); }, 35},
        {"a directory", [&] { return NET_VIG_Upgrade(u, directory.data()); }, 35},
        {"path too long", [&] { return NET_VIG_AdapterUpgrade(u, longPath.data()); }, 35},
        {"no file name", [&] { return NET_VIG_Upgrade(u, nullptr); }, 17},
        {"no optical record", [&] { return NET_VIG_OpticalUpgrade(u, empty.Path(), nullptr); }, 17},
        {"optical record of another size", [&] {
             uint8_t record[24] = {23};
             TempFile f(Bytes(10, 1));
             return NET_VIG_OpticalUpgrade(u, f.Path(), record);
         }, 17},
        {"user not logged in", [&] { return NET_VIG_Upgrade(u + 1, empty.Path()); }, 47},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(CNetUpgradeEngine::GetSessionCount(), 0);
    EXPECT_TRUE(RequestsOf(devsim::kCmdUpgradeFirmware).empty());
}

TEST_F(FirmwareUpgradeTest, TwoUpgradesOnOneLoginKeepTheirOwnState) {
    const Bytes file = Pattern(120000, 6);
    UpgradeConfig config;
    config.expected = file;
    const LONG u = StartUpgradeDevice(config);
    TempFile a(file);
    TempFile b(file);
    const LONG h1 = NET_VIG_Upgrade(u, a.Path());
    const LONG h2 = NET_VIG_AdapterUpgrade(u, b.Path());
    ASSERT_GE(h1, 0) << LastError();
    ASSERT_GE(h2, 0) << LastError();
    EXPECT_NE(h1, h2);
    EXPECT_EQ(FinalUpgradeState(h1), 1);
    EXPECT_EQ(FinalUpgradeState(h2), 1);
    ASSERT_TRUE(m_upgrade->WaitForUploads(2, 20000));
    for (const devsim::UpgradeUpload &up : m_upgrade->Uploads()) EXPECT_TRUE(up.matched);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h1));
    EXPECT_EQ(NET_VIG_GetUpgradeState(h2), 1);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h2));
}

TEST_F(FirmwareUpgradeTest, StopFromAnotherThreadWhileTheDeviceStopsReading) {
    // Far more than the socket buffers hold, so the sender blocks on the link.
    const Bytes file = Pattern(24u << 20, 7);
    UpgradeConfig config;
    config.expected = file;
    config.outcome = UpgradeOutcome::Stall;
    config.dropAfter = 100000;
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(file);
    const LONG h = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));  // the device stopped reading
    EXPECT_EQ(NET_VIG_GetUpgradeState(h), 2);
    std::future<BOOL> closed = std::async(std::launch::async, [h] { return NET_VIG_CloseUpgradeHandle(h); });
    ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(closed.get());
    EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
    EXPECT_EQ(NET_VIG_GetUpgradeState(h), -1);
}

// A device that stops reading does not hold the upload: each send is bounded
// and tried again, so when the device then answers (here: failed) the send
// thread leaves its tries and closes the file and the link, without the
// application closing the handle.
TEST_F(FirmwareUpgradeTest, ADeviceThatStopsReadingDoesNotHoldTheSender) {
    const Bytes file = Pattern(24u << 20, 9);  // far more than the socket buffers hold
    UpgradeConfig config;
    config.outcome = UpgradeOutcome::Stall;
    config.dropAfter = 100000;
    const LONG u = StartUpgradeDevice(config);
    SdkLogCapture log;
    TempFile temp(file);
    const LONG h = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));  // the device stopped reading
    // The sender is stuck: a try ran out of time (a send without a limit never would).
    ASSERT_TRUE(WaitUntil([&] { return log.Contains("[IVeyProtocolInstance::SendContentWithoutRecv]"); }));
    EXPECT_EQ(NET_VIG_GetUpgradeState(h), 2);
    ASSERT_TRUE(m_upgrade->AnswerStalled(22));
    EXPECT_EQ(FinalUpgradeState(h), 3);
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptorsOf(temp.Path()) == 0; })) << "the sender still holds the file";
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
}

TEST_F(FirmwareUpgradeTest, StopWhileTheUploadFlowsIsCleanAtAnyPoint) {
    const Bytes file = Pattern(2u << 20, 8);
    UpgradeConfig config;
    config.expected = file;
    config.pieceBytes = 4096;  // many progress reports while the bytes flow
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(file);
    // Each round stops a little later into the upload; whatever point the
    // stop meets, it returns, and the file is closed.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const LONG h = NET_VIG_Upgrade(u, temp.Path());
        ASSERT_GE(h, 0) << LastError();
        const LONG reached = NET_VIG_GetUpgradeProgress(h);
        EXPECT_GE(reached, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10 * round));
        std::future<BOOL> closed = std::async(std::launch::async, [h] { return NET_VIG_CloseUpgradeHandle(h); });
        ASSERT_EQ(closed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        EXPECT_TRUE(closed.get());
        EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
    }
    EXPECT_EQ(CNetUpgradeEngine::GetSessionCount(), 0);
}

TEST_F(FirmwareUpgradeTest, WideAreaPacketsCarryTheSameBytes) {
    const Bytes file = Pattern(60000, 9);
    UpgradeConfig config;
    config.expected = file;
    config.pieceBytes = 1000;  // the device acknowledges often, so the pauses end early
    const LONG u = StartUpgradeDevice(config);
    ASSERT_TRUE(NET_VIG_SetNetworkEnvironment(1));
    TempFile temp(file);
    const LONG h = NET_VIG_Upgrade(u, temp.Path());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(FinalUpgradeState(h), 1);
    ASSERT_TRUE(m_upgrade->WaitForUploads(1, 20000));
    EXPECT_TRUE(m_upgrade->Uploads()[0].matched);
    EXPECT_TRUE(NET_VIG_CloseUpgradeHandle(h));
}

// The device-initiated start of a session: refused for another user or for a
// session that has its link already; the session is then gone.
TEST_F(FirmwareUpgradeTest, DeviceInitiatedStartThatFailsFreesTheSession) {
    UpgradeConfig config;
    config.outcome = UpgradeOutcome::Silent;
    config.formatReports = {{1, 1}};
    config.formatEnd = 0;
    const LONG u = StartUpgradeDevice(config);
    TempFile temp(Pattern(3000, 10));
    CNetUpgradeEngine *upgrades = GetNetUpgradeEngine();
    CNetFormatEngine *formats = GetNetFormatEngine();
    uint32_t offset = 77;
    EXPECT_EQ(upgrades->Upgrade3GStart(u, 0, 5, &offset), -1);
    EXPECT_EQ(LastError(), 12);  // the engine is idle
    ASSERT_EQ(upgrades->Init(), 0);
    EXPECT_EQ(upgrades->Upgrade3GStart(u, 600, 5, &offset), -1);
    EXPECT_EQ(LastError(), 17);
    struct Case {
        const char *name;
        LONG user;
    };
    for (const Case &c : {Case{"another user", u + 1}, Case{"link already open", u}}) {
        SCOPED_TRACE(c.name);
        const LONG h = NET_VIG_Upgrade(u, temp.Path());
        ASSERT_GE(h, 0) << LastError();
        const LONG f = NET_VIG_FormatDisk(u, 1);
        ASSERT_GE(f, 0) << LastError();
        EXPECT_EQ(upgrades->Upgrade3GStart(c.user, h, 5, &offset), -1);
        EXPECT_EQ(formats->FormatStart3G(c.user, f, 5), -1);
        EXPECT_EQ(NET_VIG_GetUpgradeState(h), -1);
        EXPECT_EQ(LastError(), 12);
        LONG a, b, d;
        EXPECT_FALSE(NET_VIG_GetFormatProgress(f, &a, &b, &d));
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(OpenDescriptorsOf(temp.Path()), 0);
    }
    EXPECT_EQ(upgrades->Upgrade3GStart(u, 0, 5, &offset), -1);
    EXPECT_EQ(LastError(), 12);
}

}  // namespace
