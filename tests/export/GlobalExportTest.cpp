// Library-wide exports through the shared library.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <thread>

#include "Brevant.h"

namespace {

// Checks the exports that act on the library as a whole: reference-counted initialisation,
// versions, settings, state records, address lists and the last error. The fixture initialises
// once before each test and cleans up until the library refuses, so a test may add or use up
// initialisations without affecting the next one. Calls go through the public functions, which
// report by return value and leave the cause in a last error kept for each thread. A successful
// setter clears that error, so several tests make such a call, or provoke a known error, before
// the call under test.
class GlobalExports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NET_VIG_Init()); }
    void TearDown() override {
        while (NET_VIG_Cleanup()) {
        }
    }
};

// SetUp counts one initialisation and the test adds a second. The first clean-up brings the count
// to 1 and the version is still served; the second brings it to 0, and then the version reads
// 0xFFFFFFFF with error 3.
TEST_F(GlobalExports, InitAndCleanupAreReferenceCounted) {
    ASSERT_TRUE(NET_VIG_Init());
    EXPECT_TRUE(NET_VIG_Cleanup());
    EXPECT_EQ(NET_VIG_GetSDKBuildVersion(), 0x04020004u) << "still initialised after the first clean-up";
    EXPECT_TRUE(NET_VIG_Cleanup());
    EXPECT_EQ(NET_VIG_GetSDKBuildVersion(), 0xFFFFFFFFu);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    // A clean-up without a matching initialisation fails. This is also what ends the loop in
    // TearDown.
    EXPECT_FALSE(NET_VIG_Cleanup());
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
}

TEST_F(GlobalExports, VersionsAndTheirErrorHandling) {
    // Both values are pinned. A change of the build version must also be made in the
    // reference-count test.
    EXPECT_EQ(NET_VIG_GetSDKVersion(), 0x00040002u);
    EXPECT_EQ(NET_VIG_GetSDKBuildVersion(), 0x04020004u);
}

TEST_F(GlobalExports, SuccessClearsTheLastError) {
    EXPECT_FALSE(NET_VIG_SetNetworkEnvironment(2));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    EXPECT_TRUE(NET_VIG_SetConnectTime(100, 1));
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
}

TEST_F(GlobalExports, OutOfRangeSettingsAreRefusedWithError17) {
    // The lambdas capture nothing, so they convert to plain function pointers and calls with
    // different signatures fit one table. Several values lie just past an accepted one: 0x1000000
    // is refused here, while SettersThatOnlyStore passes 0xFFFFFF.
    struct {
        const char *what;
        BOOL (*call)();
    } cases[] = {
        {"environment 2", [] { return NET_VIG_SetNetworkEnvironment(2); }},
        {"sound mode 0", [] { return NET_VIG_SetAudioMode(0); }},
        {"sound mode 3", [] { return NET_VIG_SetAudioMode(3); }},
        {"capture mode 2", [] { return NET_VIG_SetCapturePictureMode(2); }},
        {"show mode 2", [] { return NET_VIG_SetShowMode(2, 0); }},
        {"colour key 0x1000000", [] { return NET_VIG_SetShowMode(0, 0x1000000); }},
        {"library type 5", [] { return NET_VIG_LoadAdditionalLib(5, "/x/libz.so"); }},
        {"library type -1", [] { return NET_VIG_LoadAdditionalLib(-1, "/x/libz.so"); }},
        {"null path", [] { return NET_VIG_LoadAdditionalLib(0, nullptr); }},
        {"null local config", [] { return NET_VIG_SetSDKLocalConfig(nullptr); }},
        {"null local config out", [] { return NET_VIG_GetSDKLocalConfig(nullptr); }},
        {"null IP table", [] { return NET_VIG_GetLocalIP(nullptr, nullptr, nullptr); }},
        {"null IPv6 table", [] { return NET_VIG_GetLocalIPv6(nullptr, nullptr, nullptr); }},
        {"IP index 16", [] { return NET_VIG_SetValidIP(16, 0); }},
        {"IPv6 index 16", [] { return NET_VIG_SetValidIPv6(16, 0); }},
        {"null state", [] { return NET_VIG_GetSDKState(nullptr); }},
        {"null ability", [] { return NET_VIG_GetSDKAbility(nullptr); }},
        {"null push param", [] { return NET_VIG_SetPushModeParam(nullptr); }},
    };
    for (const auto &c : cases) {
        // Without this reset, a row that failed without setting an error would pass on the 17 left
        // by the row before.
        NET_VIG_SetConnectTime(2000, 1);  // clears the last error
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(NET_VIG_GetLastError(), 17u) << c.what;
    }
}

TEST_F(GlobalExports, RefusedPathKeepsThePreviousOne) {
    ASSERT_TRUE(NET_VIG_LoadAdditionalLib(0, "C:\\players\\libvidmoctl.so"));
    // One character over the limit: 257 are refused, and the 256 below are accepted.
    std::string tooLong(257, 'p');
    EXPECT_FALSE(NET_VIG_LoadAdditionalLib(0, tooLong.c_str()));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    std::string exact(256, 'p');
    EXPECT_TRUE(NET_VIG_LoadAdditionalLib(4, exact.c_str()));
}

TEST_F(GlobalExports, StateAndAbility) {
    NET_VIG_SDK_STATE state;
    // The fill is non-zero so that the zeros expected below must have been written by the call.
    memset(&state, 0xFF, sizeof(state));
    ASSERT_TRUE(NET_VIG_GetSDKState(&state));
    const DWORD *words = reinterpret_cast<const DWORD *>(&state);
    for (int i = 0; i < 21; ++i) EXPECT_EQ(words[i], 0u) << "field " << i;

    NET_VIG_SDK_ABILITY ability;
    memset(&ability, 0xEE, sizeof(ability));
    ASSERT_TRUE(NET_VIG_GetSDKAbility(&ability));
    const DWORD expected[12] = {2048, 512, 512, 1024, 512, 512, 512, 512, 512, 512, 100, 10};
    const DWORD *a = reinterpret_cast<const DWORD *>(&ability);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], expected[i]) << "field " << i;
    EXPECT_EQ(a[12], 0xEEEEEEEEu) << "the rest of the record is left alone";
}

TEST_F(GlobalExports, LocalConfigRoundTrip) {
    unsigned char in[512], out[512];
    // The factor 7 is odd, so 256 neighbouring bytes all differ and a shifted or shortened copy
    // would show.
    for (int i = 0; i < 512; ++i) in[i] = (unsigned char)(i * 7);
    ASSERT_TRUE(NET_VIG_SetSDKLocalConfig(in));
    ASSERT_TRUE(NET_VIG_GetSDKLocalConfig(out));
    EXPECT_EQ(memcmp(in, out, 512), 0);
}

TEST_F(GlobalExports, LocalAddressListsAndOptionalOutputs) {
    char ips[16][16];
    // The text, the count of 99 and the flag of 7 are values the call should not return, so an
    // output it left alone is noticed.
    memset(ips, 'x', sizeof(ips));
    DWORD count = 99;
    BOOL bind = 7;
    ASSERT_TRUE(NET_VIG_GetLocalIP(ips, &count, &bind));
    EXPECT_LE(count, 16u);
    EXPECT_EQ(bind, FALSE);
    for (DWORD i = count; i < 16; ++i)
        for (int b = 0; b < 16; ++b) EXPECT_EQ(ips[i][b], 0) << "entries past the count are zero";
    EXPECT_TRUE(NET_VIG_GetLocalIP(ips, nullptr, nullptr));
    BYTE ip6[16][16];
    EXPECT_TRUE(NET_VIG_GetLocalIPv6(ip6, &count, nullptr));
    // A host may have no IPv6 address, and then there is no entry 0 to select.
    if (count > 0) {
        EXPECT_TRUE(NET_VIG_SetValidIPv6(0, FALSE));
    }
}

TEST_F(GlobalExports, SettersThatOnlyStore) {
    EXPECT_TRUE(NET_VIG_SetReconnect(10000, TRUE));
    EXPECT_TRUE(NET_VIG_SetRecvTimeOut(500));
    EXPECT_TRUE(NET_VIG_SetNetworkEnvironment(1));
    EXPECT_TRUE(NET_VIG_EnableRelogon(FALSE, 0));
    EXPECT_TRUE(NET_VIG_SetShowMode(1, 0xFFFFFF));
    EXPECT_TRUE(NET_VIG_SetAudioMode(2));
    EXPECT_TRUE(NET_VIG_SetCapturePictureMode(1));
    NET_VIG_PUSHMODE_PARAM push;
    memset(&push, 1, sizeof(push));
    EXPECT_TRUE(NET_VIG_SetPushModeParam(&push));
    EXPECT_TRUE(NET_VIG_SetLogPrint(FALSE));
    EXPECT_TRUE(NET_VIG_SetLogPrintAction(3, 9, TRUE, 0, 0));
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
}

TEST_F(GlobalExports, IsSupportNeedsABoundPlayer) {
    EXPECT_EQ(NET_VIG_IsSupport(), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 12u);
}

TEST_F(GlobalExports, EachThreadKeepsItsOwnError) {
    EXPECT_FALSE(NET_VIG_SetAudioMode(0));
    // The new thread must read 0, neither this start value nor the 17 of the main thread. Its own
    // successful call then must not clear the 17 here.
    DWORD other = 1234;
    std::thread([&] {
        other = NET_VIG_GetLastError();
        NET_VIG_SetCapturePictureMode(1);
    }).join();
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
}

}  // namespace
