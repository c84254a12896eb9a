// Shared frame of the decode-card tests: the library started, the decode-card
// library pointed at a scripted fake (or the emulated card), and a handle of
// the test's own on the fake to script it and read what it got.
#ifndef CARD_TEST_SUPPORT_H
#define CARD_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "Brevant.h"
#include "QprLibrary.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "common/SdkLogCapture.h"
#include "module/player/HardDecodeCard.h"
#include "module/player/HardPlayerDLinker.h"
#include "module/player/PlayerInterface.h"
#include "module/player/SoftPlayerDLinker.h"

namespace cardtest {

inline std::string FakePath(const std::string &name) {
    return std::string(VV_BINARY_DIR) + "/outside-fakes/lib" + name + ".so";
}
inline std::string EmulatorPath() { return std::string(VV_BINARY_DIR) + "/lib/libdecaro.so"; }

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// The scripting functions of the fake decode-card library.
struct FakeCard {
    QPR_HANDLE handle = nullptr;
    void (*setResult)(const char *, int32_t) = nullptr;
    int32_t (*callCount)(const char *) = nullptr;
    void (*reset)() = nullptr;
    void (*setValue)(const char *, int64_t) = nullptr;
    int64_t (*lastArg)(const char *, int32_t) = nullptr;
    void (*failChannelOpenAt)(int32_t) = nullptr;

    template <typename T>
    void Bind(T *target, const char *name) {
        *target = reinterpret_cast<T>(QPR_GetLibrarySymbol(handle, name));
    }
    void Open(const std::string &path) {
        handle = QPR_LoadLibrary(path.c_str());
        ASSERT_NE(handle, nullptr) << path;
        Bind(&setResult, "FakeOutside_SetResult");
        Bind(&callCount, "FakeOutside_CallCount");
        Bind(&reset, "FakeOutside_Reset");
        Bind(&setValue, "FakeDecaro_SetValue");
        Bind(&lastArg, "FakeDecaro_LastArg");
        Bind(&failChannelOpenAt, "FakeDecaro_FailChannelOpenAt");
        ASSERT_TRUE(setResult && callCount && reset && setValue && lastArg && failChannelOpenAt);
        reset();
    }
    void Close() {
        if (handle) QPR_FreeLibrary(handle);
        handle = nullptr;
    }
    int32_t Calls(const char *entry) const { return callCount(entry); }
    int64_t Arg(const char *entry, int32_t n) const { return lastArg(entry, n); }
};

class CardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override {
        // Whatever a test left open: the card's reference and the players' go.
        if (GetHardPlayerLibRefCount() > 0) CardReleaseDecDevice();
        while (GetHardPlayerLibRefCount() > 0) UnloadHardPlayerLib();
        m_fake.Close();
        GetGlobalCtrl()->Fini();
    }
    void UseFake(const std::string &name = "fakedecaro") {
        const std::string path = FakePath(name);
        ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(path.c_str()), 0);
        m_fake.Open(path);
    }
    void UseEmulator() { ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(EmulatorPath().c_str()), 0); }
    // Opens the card through the export; the channel count.
    LONG OpenCard() {
        LONG channels = -1;
        EXPECT_TRUE(NET_VIG_InitDevice_Card(&channels)) << LastError();
        return channels;
    }

    FakeCard m_fake;
};

using LogCapture = SdkLogCapture;

}  // namespace cardtest

#endif  // CARD_TEST_SUPPORT_H
