// Global control: start-up counting, per-thread last error, error texts,
// settings, local addresses, outside-library paths and loading.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "QprSocket.h"
#include "QprStartup.h"
#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/globalcontrol/SdkErrorText.h"
#include "base/protocol/AsyncIOQueue.h"
#include "base/sdklog/SdkLog.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

// Drives the process-wide GlobalCtrl object through counted Init and Fini calls and checks the
// state that hangs on them: last errors, settings, library paths and local addresses. All tests
// share that object, so the fixture's TearDown has to bring it back to the stopped state and take
// out the test hooks. LocalAddressTest extends the fixture with a scripted adapter list and a
// clock that moves only when a test moves it, so scans can be triggered or held back exactly. The
// error text tests need no fixture, since they look up texts by code alone.
class GlobalCtrlTest : public ::testing::Test {
protected:
    GlobalCtrl *g = GetGlobalCtrl();
    // The loop releases however many Inits are still open, so a test that stops at a failed ASSERT
    // does not pass its count on to the next one.
    void TearDown() override {
        while (g->GetInitCount() > 0) g->Fini();
        GlobalCtrlTestSetAdapterSource(nullptr, nullptr);
        GlobalCtrlTestSetClock(nullptr);
        GlobalCtrlTestResetRefreshTime();
    }
};

TEST_F(GlobalCtrlTest, InitAndFiniAreCountedWithTheRuntime) {
    ASSERT_EQ(g->Init(), 0);
    ASSERT_EQ(g->Init(), 0);
    EXPECT_EQ(g->GetInitCount(), 2u);
    EXPECT_EQ(QprTestStartupCount(), 2) << "each Init holds one runtime reference";
    EXPECT_NE(GetMsgCallBackInstance(), nullptr);
    EXPECT_NE(GetSdkAsyncIOQueue(), nullptr);

    // The count drops from 2 to 1, so the message callback object has to stay alive; only the Fini
    // that reaches zero removes it and the I/O queue.
    EXPECT_EQ(g->Fini(), 0);
    EXPECT_EQ(g->CheckInit(), 0) << "one reference left";
    EXPECT_NE(GetMsgCallBackInstance(), nullptr);
    EXPECT_EQ(QprTestStartupCount(), 1);

    EXPECT_EQ(g->Fini(), 0);
    EXPECT_EQ(g->GetInitCount(), 0u);
    EXPECT_EQ(QprTestStartupCount(), 0);
    EXPECT_EQ(GetMsgCallBackInstance(), nullptr);
    EXPECT_EQ(GetSdkAsyncIOQueue(), nullptr);

    // A Fini without a matching Init is refused and leaves error 3, which can be read even though
    // nothing is started.
    EXPECT_EQ(g->Fini(), -1);
    SdkErrorCode code = -1;
    g->GetLastError(&code);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(g->CheckInit(), -1);
}

TEST_F(GlobalCtrlTest, FailedStartupLeavesNothingStarted) {
    MsgCallBackTestFailNextCreate();
    EXPECT_EQ(g->Init(), -1);
    SdkErrorCode code = 0;
    g->GetLastError(&code);
    EXPECT_EQ(code, 41);
    // A failed Init must not count, or its caller would owe a Fini for a start that never
    // happened.
    EXPECT_EQ(g->GetInitCount(), 0u);
    EXPECT_EQ(QprTestStartupCount(), 0) << "the runtime reference is released";

    QprTestFailStartupStep(3);
    EXPECT_EQ(g->Init(), -1);
    // Set back to 0 before the next Init, because TearDown does not reset this hook.
    QprTestFailStartupStep(0);
    g->GetLastError(&code);
    EXPECT_EQ(code, 41);
    EXPECT_EQ(g->GetInitCount(), 0u);

    EXPECT_EQ(g->Init(), 0) << "a later Init starts normally";
}

void DiscardDebugOutput(const char *, void *) {}

// The library's shut-down of its log (which keeps the debugger target) is
// followed by the runtime's, which switches the outputs off.
TEST_F(GlobalCtrlTest, LastFiniSwitchesTheLogOutputsOff) {
    // The sink swallows what the debugger target prints while the test runs. It is taken out again
    // at the end because TearDown knows nothing of it.
    QPR_SetDebugSink(&DiscardDebugOutput, nullptr);
    ASSERT_EQ(g->Init(), 0);
    ASSERT_EQ(g->Init(), 0);
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 0), 0);
    ASSERT_EQ(g->Fini(), 0);
    EXPECT_EQ(SDK_INFO("one reference left"), 0);
    ASSERT_EQ(g->Fini(), 0);
    // Starts the log on its own, without g->Init, so the -5 below comes from the missing target
    // and not from a log that was never started.
    InitSdkLog();
    EXPECT_EQ(SDK_INFO("after the last Fini"), -5) << "no target is left";
    QPR_SetDebugSink(nullptr, nullptr);
}

TEST_F(GlobalCtrlTest, LastErrorIsSharedBeforeInitAndPerThreadAfter) {
    g->SetLastError(17);
    SdkErrorCode seen = 0;
    // The join makes the other thread's write to seen complete before it is read here.
    std::thread([&] { GetGlobalCtrl()->GetLastError(&seen); }).join();
    EXPECT_EQ(seen, 17) << "one fallback field before Init";

    ASSERT_EQ(g->Init(), 0);
    g->SetLastError(23);
    // This thread first reads its own slot, which must be 0 and not the 23 set by the main thread.
    // It then stores 99, which must not replace that 23.
    std::thread([&] {
        GetGlobalCtrl()->GetLastError(&seen);
        GetGlobalCtrl()->SetLastError(99);
    }).join();
    EXPECT_EQ(seen, 0) << "a new thread reads 0";
    SdkErrorCode mine = 0;
    g->GetLastError(&mine);
    EXPECT_EQ(mine, 23) << "another thread's error does not leak in";
    g->GetLastError(nullptr);  // ignored

    SdkErrorCode viaMsg = 0;
    EXPECT_STREQ(g->GetErrorMsg(&viaMsg), "Device does not support this function.");
    EXPECT_EQ(viaMsg, 23);

    ASSERT_EQ(g->Fini(), 0);
    // With the count back at zero the value is shared again, so a different thread reads the same
    // 5.
    g->SetLastError(5);
    std::thread([&] { GetGlobalCtrl()->GetLastError(&seen); }).join();
    EXPECT_EQ(seen, 5) << "after the last Fini the fallback field is used again";
}

// The error table is checked against the list of codes and texts kept as a
// fixture beside the tests.
TEST(SdkErrorText, EveryListedCodeHasItsText) {
    std::ifstream in(std::string(VV_TEST_DATA_DIR) + "/error_texts.txt");
    ASSERT_TRUE(in.good());
    // Lines read: - <code> "<text>"
    std::map<int, std::string> expected;
    // Each line has to start with "- ", contain a space followed by a quote, and end in a quote;
    // any other line stops the test and is printed.
    for (std::string line; std::getline(in, line);) {
        size_t open = line.find(" \"");
        ASSERT_TRUE(line.rfind("- ", 0) == 0 && open != std::string::npos && line.back() == '"') << line;
        // For the line - 7 "abc" the length is 9 and open is 3: the code is the 1 character from
        // position 2, and the text is the 9 - 3 - 3 = 3 characters from position 5.
        expected[std::stoi(line.substr(2, open - 2))] = line.substr(open + 2, line.size() - open - 3);
    }
    // A code listed twice would overwrite its first entry in the map and show up here as a smaller
    // count.
    ASSERT_EQ(expected.size(), 280u);
    for (const auto &[code, text] : expected) EXPECT_EQ(GetErrorMsgByCode(code), text) << code;
    // Probes the gaps between the listed codes as well as a margin below zero, so an extra entry
    // in that range is noticed too.
    for (int code = -5; code <= 1100; ++code) {
        if (!expected.count(code)) {
            EXPECT_STREQ(GetErrorMsgByCode(code), "Unknown Error") << code;
        }
    }
}

TEST(SdkErrorText, NotableCodes) {
    const std::pair<int, const char *> cases[] = {
        {408, "RTSP no defined."},   {700, "no error"},        {100, "Unknown Error"}, {447, "Unknown Error"},
        {529, "Unknown Error"},      {677, "Unknown Error"},   {701, "Unknown Error"}, {950, "Unknown Error"},
        {1007, "Unknown Error"},     {0, "No error"},          {-1, "Unknown Error"},
    };
    for (const auto &[code, text] : cases) EXPECT_STREQ(GetErrorMsgByCode(code), text) << code;
}

TEST_F(GlobalCtrlTest, SettingsClampAndResetToDefaultsAtLastFini) {
    ASSERT_EQ(g->Init(), 0);
    uint32_t wait = 0;
    int32_t tries = 0;
    // The wait time is held within 300 to 75000: 100 is stored as 300 and 100000 as 75000, while
    // both limits pass unchanged. The number of tries is stored as given, even 0.
    struct {
        uint32_t wait;
        int32_t tries;
        uint32_t storedWait;
    } connect[] = {{100, 5, 300}, {100000, 0, 75000}, {300, 1, 300}, {75000, 2, 75000}, {2000, 1, 2000}};
    for (auto c : connect) {
        g->SetConnectTime(c.wait, c.tries);
        g->GetConnectTime(&wait, &tries);
        EXPECT_EQ(wait, c.storedWait);
        EXPECT_EQ(tries, c.tries);
    }

    // 10 is raised to the minimum of 1000. The scaled value then reads 6000, and network
    // environment 1 triples it to 18000.
    g->SetRecvTimeOut(10);
    EXPECT_EQ(g->GetRecvTimeOut(), 1000u);
    EXPECT_EQ(g->GetScaledRecvTimeOut(), 6000u);
    g->SetNetworkEnvironment(1);
    EXPECT_EQ(g->GetScaledRecvTimeOut(), 18000u);

    g->SetReconnect(0, 777);
    g->SetShowMode(1, 0x123456);
    g->SetAudioMode(1);
    g->EnableRelogon(0);
    g->SetCapturePictureMode(1);
    ASSERT_EQ(g->SetVidmoctlPath("/opt/custom/libvidmoctl.so"), 0);
    uint8_t push[20];
    memset(push, 0xAA, sizeof(push));
    g->SetPushModeParam(push);
    // These two queries answer 0 for yes and -1 for no, so relogon switched off with 0 reads as
    // -1. After the reset below both answers are reversed.
    EXPECT_EQ(g->IsAudioShared(), 0);
    EXPECT_EQ(g->IsRelogonEnabled(), -1);

    ASSERT_EQ(g->Fini(), 0);
    // The start values differ from the expected defaults, so a getter that wrote nothing would
    // fail the checks.
    int32_t enable = 0, interval = 0, mode = -1, env = -1;
    uint32_t key = 0;
    g->GetReconnect(&enable, &interval);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(interval, 5000);
    g->GetConnectTime(&wait, &tries);
    EXPECT_EQ(wait, 3000u);
    EXPECT_EQ(tries, 3);
    EXPECT_EQ(g->GetRecvTimeOut(), 5000u);
    g->GetNetworkEnvironment(&env);
    EXPECT_EQ(env, 0);
    g->GetShowMode(&mode, &key);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(key, 0x123456u) << "the colour key survives the reset";
    g->GetCapturePictureMode(&mode);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(g->IsAudioShared(), -1);
    EXPECT_EQ(g->IsRelogonEnabled(), 0);
    EXPECT_STREQ(g->GetVidmoctlPath(), "/opt/custom/libvidmoctl.so") << "paths survive the reset";
    uint8_t out[20];
    // The array is not initialised, so the 0 expected in out[2] has to be written by the getter.
    g->GetPushModeParam(out);
    EXPECT_EQ(out[0], 0xAA);
    EXPECT_EQ(out[1], 0xAA);
    EXPECT_EQ(out[2], 0) << "only bytes 0 and 1 are kept";

    // The library name is reset by the first Init and not by the last Fini. A path set before that
    // Init is lost, so callers have to set it afterwards.
    ASSERT_EQ(g->Init(), 0);
    EXPECT_STREQ(g->GetVidmoctlPath(), "libvidmoctl.so") << "the next first Init restores the default name";
}

TEST_F(GlobalCtrlTest, PathSettersBoundAndNormalise) {
    // 256 characters is the longest path accepted; 257 is refused with error 17 and is not cut to
    // fit.
    std::string ok(256, 'a'), tooLong(257, 'a');
    EXPECT_EQ(g->SetDecaroPath(ok.c_str()), 0);
    EXPECT_EQ(g->GetDecaroPath(), ok);
    EXPECT_EQ(g->SetDecaroPath(tooLong.c_str()), -1);
    SdkErrorCode code = 0;
    g->GetLastError(&code);
    EXPECT_EQ(code, 17);
    EXPECT_EQ(g->GetDecaroPath(), ok) << "a refused path changes nothing";
    EXPECT_EQ(g->SetConvexoPath(nullptr), -1);
    // Backslashes are stored as forward slashes, so the getter does not return the text exactly as
    // it was passed in.
    EXPECT_EQ(g->SetQualtidePath("C:\\libs\\q\\libqualtide.so"), 0);
    EXPECT_STREQ(g->GetQualtidePath(), "C:/libs/q/libqualtide.so");
}

TEST_F(GlobalCtrlTest, LoadOutsideLibWithADirectoryDoesNotFallBack) {
    ASSERT_EQ(g->Init(), 0);
    // The path mixes both separators and names a directory that does not exist. Since a directory
    // was given, the load has to fail and must not go on to search for the bare library name.
    ASSERT_EQ(g->SetFerrocastPath("/nonexistent\\dir\\libferrocast.so"), 0);
    EXPECT_EQ(g->LoadOutsideLib(OUTSIDE_LIB_FERROCAST), nullptr);
    // A set path naming a real library by its full path loads it.
    ASSERT_EQ(g->SetConvexoPath("/lib/x86_64-linux-gnu/libz.so.1"), 0);
    QPR_HANDLE h = g->LoadOutsideLib(OUTSIDE_LIB_CONVEXO);
    EXPECT_NE(h, nullptr);
    // The handle belongs to the caller, who has to release it.
    if (h) QPR_FreeLibrary(h);
    EXPECT_EQ(g->LoadOutsideLib(7), nullptr);
}

TEST_F(GlobalCtrlTest, VersionAndSmallSettings) {
    EXPECT_EQ(g->GetSDKVersion(), 0x04020004u);
    EXPECT_EQ(g->SetUpgradeType(1), 0);
    EXPECT_EQ(g->GetUpgradeType(), 1);
    EXPECT_EQ(g->SetUpgradeType(2), -1);
    EXPECT_EQ(g->GetUpgradeType(), 1);
    // Put back by hand: this test never calls Init, so TearDown has no Fini to run.
    g->SetUpgradeType(0);
    EXPECT_STREQ(g->GetDeviceTypeName(999999), "UNKNOWN TYPE");
    EXPECT_STRNE(g->GetDeviceTypeName(1), "UNKNOWN TYPE");
    EXPECT_STRNE(g->GetDeviceTypeName(211), "UNKNOWN TYPE");

    // The local configuration is a block of 512 bytes in both directions, so both buffers must be
    // at least that large.
    uint8_t config[512], back[512];
    for (int i = 0; i < 512; ++i) config[i] = (uint8_t)i;
    g->SetSDKLocalConfig(config);
    g->GetSDKLocalConfig(back);
    EXPECT_EQ(memcmp(config, back, 512), 0);
    g->SetSDKLocalConfig(nullptr);  // ignored
    g->GetSDKLocalConfig(nullptr);
}

// ---- local addresses through a scripted adapter list -------------------------

struct FakeAdapter {
    uint8_t mac[6];
    std::vector<std::string> v4;
    std::vector<std::string> v6;
};
// Read afresh on each scan, so a test can swap the adapters between two scans.
std::vector<FakeAdapter> g_fakeAdapters;
int g_fakeScans = 0;

// Turns g_fakeAdapters into the linked list the scan expects and counts the call, which lets a
// test tell a real scan from one that was skipped.
int32_t FakeGetAdapters(QPR_ADAPTER_INFO_T **list) {
    ++g_fakeScans;
    // tail points at the link to fill next: first head itself, later the next field of the newest
    // node. Nodes therefore keep the order of the vector, and an empty vector gives a null list.
    // The address lists below are built the same way.
    QPR_ADAPTER_INFO_T *head = nullptr, **tail = &head;
    for (const FakeAdapter &f : g_fakeAdapters) {
        // calloc zeroes the node, so its next pointer and both address lists end correctly even
        // when nothing is added.
        auto *a = static_cast<QPR_ADAPTER_INFO_T *>(calloc(1, sizeof(QPR_ADAPTER_INFO_T)));
        memcpy(a->hwAddr, f.mac, 6);
        a->hwAddrLen = 6;
        QPR_IPADDR_NODE_T **t4 = &a->ipv4List;
        for (const std::string &s : f.v4) {
            auto *n = static_cast<QPR_IPADDR_NODE_T *>(calloc(1, sizeof(QPR_IPADDR_NODE_T)));
            snprintf(n->v4.addr, sizeof(n->v4.addr), "%s", s.c_str());
            *t4 = n;
            t4 = &n->next;
        }
        QPR_IPADDR_NODE_T **t6 = &a->ipv6List;
        for (const std::string &s : f.v6) {
            auto *n = static_cast<QPR_IPADDR_NODE_T *>(calloc(1, sizeof(QPR_IPADDR_NODE_T)));
            // IPv6 addresses are handed over as 16 binary bytes, whereas the IPv4 ones above stay
            // text.
            inet_pton(AF_INET6, s.c_str(), n->addr6);
            *t6 = n;
            t6 = &n->next;
        }
        *tail = a;
        tail = &a->next;
    }
    *list = head;
    return 0;
}

// Counterpart of FakeGetAdapters: frees both address lists of a node before the node itself, and
// reads each next pointer before the memory holding it is released.
int32_t FakeFreeAdapters(QPR_ADAPTER_INFO_T *list) {
    while (list) {
        for (QPR_IPADDR_NODE_T *n = list->ipv4List; n;) {
            QPR_IPADDR_NODE_T *next = n->next;
            free(n);
            n = next;
        }
        for (QPR_IPADDR_NODE_T *n = list->ipv6List; n;) {
            QPR_IPADDR_NODE_T *next = n->next;
            free(n);
            n = next;
        }
        QPR_ADAPTER_INFO_T *next = list->next;
        free(list);
        list = next;
    }
    return 0;
}

// In microseconds: the four-second limit on scans is tested with a step of 3999999.
int64_t g_fakeNow = 0;
int64_t FakeClock() { return g_fakeNow; }

// No test of this fixture calls Init, which would scan before the test has set up its adapters.
// The fake source and clock are installed here and removed by the inherited TearDown.
class LocalAddressTest : public GlobalCtrlTest {
protected:
    void SetUp() override {
        g_fakeScans = 0;
        g_fakeNow = 100000000;
        GlobalCtrlTestSetAdapterSource(FakeGetAdapters, FakeFreeAdapters);
        GlobalCtrlTestSetClock(FakeClock);
        GlobalCtrlTestResetRefreshTime();
    }
    void Rescan() {
        // Five seconds forward is past the four-second limit, so the GetLocalIP call that follows
        // does scan.
        g_fakeNow += 5000000;
        g->GetLocalIP();
    }
};

TEST_F(LocalAddressTest, SkipsLoopbackAndClearsTheEntryAfterTheLast) {
    g_fakeAdapters = {{{1, 2, 3, 4, 5, 6}, {"127.0.0.1", "192.168.7.20", "0.0.0.0", "10.1.2.3"}, {"::1", "fe80::1"}},
                      {{9, 9, 9, 9, 9, 9}, {"172.16.0.9"}, {}}};
    ASSERT_EQ(g->GetLocalIP(), 0);
    char list[16][16];
    uint32_t count = 0;
    int32_t bind = -1;
    g->GetLocalIPList(list, &count, &bind);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(list[0], "192.168.7.20");
    EXPECT_STREQ(list[1], "10.1.2.3");
    EXPECT_STREQ(list[2], "172.16.0.9");
    // Here 0 means that binding is off, while IsBindEnabled below returns 0 when it is on.
    EXPECT_EQ(bind, 0);

    ASSERT_EQ(g->SetValidIP(1, 1), 0);
    uint32_t addr = 0;
    g->GetValidIPv4(&addr);
    EXPECT_EQ(addr, 0x0A010203u) << "host byte order";
    uint8_t mac[6];
    g->GetValidMac(mac);
    EXPECT_EQ(mac[0], 1);
    EXPECT_EQ(g->IsBindEnabled(), 0);

    uint8_t list6[16][16];
    g->GetLocalIPv6List(list6, &count, &bind);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(list6[0][0], 0xfe);
    EXPECT_EQ(list6[0][15], 1);

    // A smaller list on the next scan leaves no stale entry behind.
    g_fakeAdapters = {{{1, 2, 3, 4, 5, 6}, {"192.168.7.21"}, {}}};
    Rescan();
    g->GetLocalIPList(list, &count, &bind);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(list[0], "192.168.7.21");
    g->GetLocalIPv6List(list6, &count, &bind);
    EXPECT_EQ(count, 0u);
}

TEST_F(LocalAddressTest, ScansAtMostOnceInFourSeconds) {
    g_fakeAdapters = {{{1, 1, 1, 1, 1, 1}, {"192.168.1.2"}, {}}};
    ASSERT_EQ(g->GetLocalIP(), 0);
    g_fakeAdapters = {{{1, 1, 1, 1, 1, 1}, {"192.168.1.3"}, {}}};
    // One microsecond short of four seconds: the call still succeeds but leaves the old tables in
    // place.
    g_fakeNow += 3999999;
    EXPECT_EQ(g->GetLocalIP(), 0);
    EXPECT_EQ(g_fakeScans, 1);
    char list[16][16];
    uint32_t count = 0;
    g->GetLocalIPList(list, &count, nullptr);
    EXPECT_STREQ(list[0], "192.168.1.2") << "tables unchanged within four seconds";
    g_fakeNow -= 10000000;  // clock went back
    // The clock now reads 93999999, earlier than the scan at 100000000. A negative interval counts
    // as too soon and does not start a scan.
    EXPECT_EQ(g->GetLocalIP(), 0);
    EXPECT_EQ(g_fakeScans, 1);
}

TEST_F(LocalAddressTest, OnlyLoopbackIPv4ButGlobalIPv6Succeeds) {
    g_fakeAdapters = {{{1, 1, 1, 1, 1, 1}, {"127.0.0.1"}, {"2001:db8::5"}}};
    ASSERT_EQ(g->GetLocalIP(), 0);
    char list[16][16];
    // Starts at 9 so that the 0 expected below has to come from the call.
    uint32_t count = 9;
    g->GetLocalIPList(list, &count, nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(g->SetValidIP(0, 0), -1) << "an empty entry cannot be selected";
    // One usable address of either family is enough for the scan to succeed, and IPv6 is selected
    // separately from IPv4.
    ASSERT_EQ(g->SetValidIPv6(0, 0), 0);
    uint8_t addr[16];
    g->GetValidIPv6(addr);
    EXPECT_EQ(addr[0], 0x20);
    EXPECT_EQ(addr[15], 5);
}

TEST_F(LocalAddressTest, NoUsableAddressIsError53) {
    g_fakeAdapters = {{{1, 1, 1, 1, 1, 1}, {"127.0.0.1", "0.0.0.0"}, {"::1"}}};
    EXPECT_EQ(g->GetLocalIP(), -1);
    SdkErrorCode code = 0;
    g->GetLastError(&code);
    EXPECT_EQ(code, 53);
}

TEST_F(LocalAddressTest, SelectionIndexIsChecked) {
    g_fakeAdapters = {{{1, 1, 1, 1, 1, 1}, {"192.168.1.2"}, {}}};
    ASSERT_EQ(g->GetLocalIP(), 0);
    // 1 is the first empty entry after the only address, 16 is the first index past the 16-entry
    // table, and 0xFFFFFFFF would turn into -1 if it were treated as signed.
    for (uint32_t index : {1u, 16u, 0xFFFFFFFFu}) {
        EXPECT_EQ(g->SetValidIP(index, 1), -1) << index;
        EXPECT_EQ(g->SetValidIPv6(index, 1), -1) << index;
    }
    EXPECT_EQ(g->IsBindEnabled(), -1) << "a refused selection changes nothing";
}

TEST_F(GlobalCtrlTest, RealAdapterScanDoesNotCrash) {
    ASSERT_EQ(g->Init(), 0);  // Init scans the real adapters
    char list[16][16];
    uint32_t count = 99;
    g->GetLocalIPList(list, &count, nullptr);
    // The addresses of the host are not known in advance, so only the table size can be checked.
    EXPECT_LE(count, 16u);
}

}  // namespace
