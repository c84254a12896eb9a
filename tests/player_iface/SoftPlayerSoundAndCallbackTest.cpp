// Exclusive and shared sound across players, the callback adapters, and the
// process-wide functions (capabilities, display devices) with their
// library references.
#include "PlayerTestSupport.h"

using namespace playertest;

namespace {

// The tests run soft decode players against a fake library, then compare return values, last error
// codes and the calls the fake recorded. SoftPlayerPairTest gives its tests two live players, so
// that one player's action can be checked for its effect on the other. The Received records
// collect what the callbacks deliver, reached through the user pointer given at registration.
// SoftPlayerDeviceTest starts without a player, because its tests watch the library being bound
// and released, by players as well as by the display device. The fake has to be chosen before the
// first player or display device is started.
class SoftPlayerPairTest : public PlayerTest {
protected:
    // UseFake comes before the two creations so that both players work on the fake the tests
    // script and query. A failed assertion here skips the test body but not TearDown.
    void SetUp() override {
        PlayerTest::SetUp();
        UseFake();
        m_first = CreateSoftDecodePlayer();
        m_second = CreateSoftDecodePlayer();
        ASSERT_NE(m_first, nullptr);
        ASSERT_NE(m_second, nullptr);
    }
    // The null checks cover a creation that failed in SetUp and a test that destroyed a player
    // itself and cleared the pointer.
    void TearDown() override {
        if (m_first) {
            EXPECT_EQ(DestroySoftDecodePlayer(m_first), 0);
        }
        if (m_second) {
            EXPECT_EQ(DestroySoftDecodePlayer(m_second), 0);
        }
        PlayerTest::TearDown();
    }
    // The result of GetPort is not checked; if it writes nothing, the caller sees -1.
    int32_t PortOf(IPlayerInterface *player) {
        int32_t port = -1;
        player->GetPort(&port);
        return port;
    }

public:
    // These are public because the step lambdas reach them through a SoftPlayerPairTest pointer. A
    // test body belongs to a derived class, and C++ does not let it use protected members through
    // a pointer to the base.
    IPlayerInterface *m_first = nullptr;
    IPlayerInterface *m_second = nullptr;
};

TEST_F(SoftPlayerPairTest, ExclusiveSoundIsOneFlagForThePlayersAndSharedSoundIsPerPlayer) {
    struct Step {
        const char *label;
        std::function<int32_t(SoftPlayerPairTest *)> action;
        int32_t firstMode, secondMode;
    };
    // Each step starts from the state the previous one left, so the order matters. Mode 1 is the
    // common exclusive flag and shows on both players, 2 is a player's own sharing, 0 is neither.
    // Exclusive sound hides sharing without ending it: the second player reports 2, then 1 while
    // the first plays exclusively, then 2 again after the exported stop.
    const Step steps[] = {
        {"first plays exclusive", [](SoftPlayerPairTest *t) { return t->m_first->PlaySound(); }, 1, 1},
        {"second stops it", [](SoftPlayerPairTest *t) { return t->m_second->StopSound(); }, 0, 0},
        {"second shares", [](SoftPlayerPairTest *t) { return t->m_second->PlaySoundShare(); }, 0, 2},
        {"first plays exclusive", [](SoftPlayerPairTest *t) { return t->m_first->PlaySound(); }, 1, 1},
        {"the exported stop ends it", [](SoftPlayerPairTest *) { return SoftPlayerStopSound(); }, 0, 2},
        {"second stops sharing", [](SoftPlayerPairTest *t) { return t->m_second->StopSoundShare(); }, 0, 0},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.label);
        EXPECT_EQ(step.action(this), 0);
        EXPECT_EQ(m_first->GetSoundMode(), step.firstMode);
        EXPECT_EQ(m_second->GetSoundMode(), step.secondMode);
    }
    EXPECT_EQ(m_fake.LastArgs("Vidmo_PlaySound"), std::to_string(PortOf(m_first)));
    EXPECT_EQ(m_fake.LastArgs("Vidmo_StopSoundShare"), std::to_string(PortOf(m_second)));
    // One stop came from the second player and one from the exported function; both reach the same
    // library call.
    EXPECT_EQ(m_fake.Calls("Vidmo_StopSound"), 2);
}

TEST_F(SoftPlayerPairTest, FailedSoundSwitchesLeaveTheFlagsAsTheyWere) {
    LogCapture log;
    m_fake.SetResult("Vidmo_PlaySound", FALSE);
    m_fake.SetResult("Vidmo_PlaySoundShare", FALSE);
    EXPECT_EQ(m_first->PlaySound(), -1);
    EXPECT_EQ(m_second->PlaySoundShare(), -1);
    EXPECT_EQ(m_first->GetSoundMode(), 0);
    EXPECT_EQ(m_second->GetSoundMode(), 0);

    m_fake.SetResult("Vidmo_PlaySound", TRUE);
    ASSERT_EQ(m_first->PlaySound(), 0);
    m_fake.SetResult("Vidmo_StopSound", FALSE);
    // The stop is asked of the player that did not start the sound, and its failure must leave the
    // common flag at 1.
    EXPECT_EQ(m_second->StopSound(), -1);
    EXPECT_EQ(LastError(), 51) << "the exclusive stop reports 51, not 500 + code";
    EXPECT_EQ(m_second->GetSoundMode(), 1);
    EXPECT_TRUE(log.Contains("Vidmo_StopSound failed"));

    // The flag outlives the player that set it.
    EXPECT_EQ(DestroySoftDecodePlayer(m_first), 0);
    // Cleared so that TearDown does not destroy the player a second time.
    m_first = nullptr;
    EXPECT_EQ(m_second->GetSoundMode(), 1);
    m_fake.SetResult("Vidmo_StopSound", TRUE);
    // The second player still holds the library here, so the exported stop can reach it and clear
    // the flag left behind.
    EXPECT_EQ(SoftPlayerStopSound(), 0);
    EXPECT_EQ(m_second->GetSoundMode(), 0);
}

// One record serves one registration. A call count of 0 proves that the callback was never
// reached.
struct Received {
    int calls = 0;
    char *buffer = nullptr;
    int32_t values[6] = {};
    VIDMO_FRAME_INFO *info = nullptr;
};

// Only the first slot of values is used, for the size; the rest keep their zeros.
void OnDecoded(char *buffer, int32_t size, VIDMO_FRAME_INFO *info, void *user) {
    Received *r = static_cast<Received *>(user);
    r->calls++;
    r->buffer = buffer;
    r->values[0] = size;
    r->info = info;
}

void OnDisplay(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp, int32_t type, void *user) {
    Received *r = static_cast<Received *>(user);
    r->calls++;
    r->buffer = buffer;
    // The order of the slots is what the expected array in the adapter test relies on. The sixth
    // is a constant 0 that fills the array.
    const int32_t values[6] = {size, width, height, stamp, type, 0};
    std::copy(values, values + 6, r->values);
}

void OnFileEnd(void *user) { static_cast<Received *>(user)->calls++; }

TEST_F(SoftPlayerPairTest, AdaptersReachTheCallbackOfThePlayerThatOwnsThePort) {
    // Each registration gets its own record, so a misrouted call shows up as a wrong count in one
    // of them.
    Received decoded, display, ended, other;
    char buffer[4];
    VIDMO_FRAME_INFO info{};
    const int32_t port = PortOf(m_first);
    ASSERT_EQ(m_first->SetDecCallBack(&OnDecoded, &decoded), 0);
    ASSERT_EQ(m_first->SetDisplayCallBack(&OnDisplay, &display), 0);
    ASSERT_EQ(m_first->SetFileEndCallback(&OnFileEnd, &ended), 0);
    ASSERT_EQ(m_second->SetFileEndCallback(&OnFileEnd, &other), 0);
    // The fake notes the port, then "fn" and "ctx" for a function and context that are not null.
    // The second player registered last, so its port is the one seen.
    EXPECT_EQ(m_fake.LastArgs("Vidmo_SetFileEndCallback"), std::to_string(PortOf(m_second)) + " fn ctx");

    // A true result says only that the fake had a callback to run for this port. Whether it
    // reached a player is decided by the counts that follow.
    ASSERT_TRUE(m_fake.FireDecoded(port, buffer, &info));
    EXPECT_EQ(decoded.calls, 1);
    EXPECT_EQ(decoded.buffer, buffer);
    // The test passes no size, so 11 is the value the fake supplies itself.
    EXPECT_EQ(decoded.values[0], 11);
    EXPECT_EQ(decoded.info, &info);

    ASSERT_TRUE(m_fake.FireDisplay(port, buffer));
    EXPECT_EQ(display.calls, 1);
    EXPECT_EQ(display.buffer, buffer);
    const int32_t expected[6] = {21, 22, 23, 24, 25, 0};  // the eighth value is not passed on
    for (int i = 0; i < 6; ++i) EXPECT_EQ(display.values[i], expected[i]) << i;

    ASSERT_TRUE(m_fake.FireFileEnd(port));
    EXPECT_EQ(ended.calls, 1);
    // Both players registered the same function, so only the user pointer tells whose callback
    // ran.
    EXPECT_EQ(other.calls, 0);
    // A port whose player is another one, or none, reaches nobody.
    ASSERT_TRUE(m_fake.FireFileEndAs(port, PortOf(m_second)));
    ASSERT_TRUE(m_fake.FireFileEndAs(port, 511));
    EXPECT_EQ(ended.calls, 1);
    // The second player has a callback of its own and still gets nothing: naming its port is not
    // enough when the registration belongs to the first player.
    EXPECT_EQ(other.calls, 0);
}

TEST_F(SoftPlayerPairTest, ClearedCallbacksReachNobody) {
    Received display, ended;
    char buffer[4];
    const int32_t port = PortOf(m_first);
    ASSERT_EQ(m_first->SetDisplayCallBack(&OnDisplay, &display), 0);
    ASSERT_EQ(m_first->SetFileEndCallback(&OnFileEnd, &ended), 0);
    // The null function alone clears the callback, even with a user pointer beside it.
    ASSERT_EQ(m_first->SetDisplayCallBack(nullptr, &display), 0);
    EXPECT_EQ(m_fake.LastArgs("Vidmo_SetDisplayCallBack"), std::to_string(port) + " null");
    // The user pointer is given but not forwarded: the fake sees null for both function and
    // context.
    ASSERT_EQ(m_first->SetFileEndCallback(nullptr, &ended), 0);
    EXPECT_EQ(m_fake.LastArgs("Vidmo_SetFileEndCallback"), std::to_string(port) + " null null");
    // Clearing a callback that was never set succeeds as well.
    ASSERT_EQ(m_first->SetDecCallBack(nullptr, nullptr), 0);
    EXPECT_EQ(m_fake.LastArgs("Vidmo_SetDecCallBack"), std::to_string(port) + " null");
    // False means that the fake holds no callback for the port any more, so the removal reached
    // the library and was not just remembered in the player.
    EXPECT_FALSE(m_fake.FireDisplay(port, buffer));
    EXPECT_FALSE(m_fake.FireFileEnd(port));
    EXPECT_EQ(display.calls, 0);
    EXPECT_EQ(ended.calls, 0);
}

// It adds no setup, so each test decides for itself when the library becomes bound.
class SoftPlayerDeviceTest : public PlayerTest {};

TEST_F(SoftPlayerDeviceTest, PlainFunctionsAnswerTwelveWhileTheLibraryIsNotBound) {
    // The 5 is a marker: a failing GetCaps must not write to its output.
    int32_t value = 5;
    // The total is asked for with a null pointer on purpose. Without the library the answer is 12,
    // while the next test gets 17 for the same call with the library bound, so the binding is
    // checked first.
    const struct {
        const char *label;
        std::function<int32_t()> call;
    } calls[] = {
        {"GetCaps", [&] { return SoftPlayerGetCaps(&value); }},
        {"ReleaseDDrawDevice", [] { return SoftPlayerReleaseDDrawDevice(); }},
        {"GetDDrawDeviceTotalNums", [] { return SoftPlayerGetDDrawDeviceTotalNums(nullptr); }},
        {"SetDDrawDevice", [] { return SoftPlayerSetDDrawDevice(0, 0); }},
        {"StopSound", [] { return SoftPlayerStopSound(); }},
    };
    // Choosing the fake does not bind it; that takes a player or a display device start.
    UseFake();
    for (const auto &c : calls) {
        SCOPED_TRACE(c.label);
        // Reset before each call, so that a 12 left by the previous function cannot pass for this
        // one's.
        SetSdkLastError(0);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(LastError(), 12);
    }
    EXPECT_EQ(value, 5);
    EXPECT_EQ(m_fake.Calls("Vidmo_GetCaps"), 0);
}

TEST_F(SoftPlayerDeviceTest, PlainFunctionsUseTheLibraryWhileAPlayerHoldsIt) {
    LogCapture log;
    UseFake();
    m_fake.SetValue("Vidmo_GetCaps", 0x7);
    m_fake.SetValue("Vidmo_GetDDrawDeviceTotalNums", 2);
    // This creation binds the library for all the plain functions below.
    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    int32_t value = 0;
    EXPECT_EQ(SoftPlayerGetCaps(&value), 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(SoftPlayerGetDDrawDeviceTotalNums(nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(SoftPlayerGetDDrawDeviceTotalNums(&value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(SoftPlayerSetDDrawDevice(3, 1), 0);
    EXPECT_EQ(m_fake.LastArgs("Vidmo_SetDDrawDevice"), "3 1");
    m_fake.SetResult("Vidmo_SetDDrawDevice", FALSE);
    EXPECT_EQ(SoftPlayerSetDDrawDevice(3, 2), -1);
    EXPECT_EQ(LastError(), 51);
    // The first argument stands in brackets before the function name and the second after it.
    EXPECT_TRUE(log.Contains("[3] Vidmo_SetDDrawDevice[2] failed"));

    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
    EXPECT_EQ(SoftPlayerGetCaps(&value), -1) << "the last player unbound the library";
    EXPECT_EQ(LastError(), 12);
}

TEST_F(SoftPlayerDeviceTest, DisplayDeviceReferencesAreCountedApartFromThePlayers) {
    LogCapture log;
    UseFake();
    // The display device alone loads and holds the library.
    EXPECT_EQ(SoftPlayerInitDDrawDevice(), 0);
    // The count is followed through the whole test: 1 for the display device, 2 with the player, 1
    // after the first release.
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1);
    int32_t caps = 0;
    EXPECT_EQ(SoftPlayerGetCaps(&caps), 0);

    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 2);
    EXPECT_EQ(SoftPlayerReleaseDDrawDevice(), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1);
    // A release without a display-device reference leaves the player's alone.
    EXPECT_EQ(SoftPlayerReleaseDDrawDevice(), 0);
    // The surplus release is still passed to the library, hence two calls, but it takes nothing
    // off the count.
    EXPECT_EQ(m_fake.Calls("Vidmo_ReleaseDDrawDevice"), 2);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1);
    // A working player call shows that the library is still bound after the surplus release.
    EXPECT_EQ(player->Stop(), 0);

    // A failed start keeps its reference until the release.
    m_fake.SetResult("Vidmo_InitDDrawDevice", FALSE);
    EXPECT_EQ(SoftPlayerInitDDrawDevice(), -1);
    EXPECT_EQ(LastError(), 51);
    EXPECT_TRUE(log.Contains("Vidmo_InitDDrawDevice failed"));
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 2);
    {
        // The function is missing only inside this block. The start fails with 65 instead of 51,
        // yet it takes a reference too, raising the count from 2 to 3.
        MissingFunction missing("Vidmo_InitDDrawDevice");
        EXPECT_EQ(SoftPlayerInitDDrawDevice(), -1);
        EXPECT_EQ(LastError(), 65);
        EXPECT_EQ(GetSoftPlayerLibRefCount(), 3);
    }
    // Two releases pair with the two failed starts and bring the count from 3 back to the player's
    // 1.
    EXPECT_EQ(SoftPlayerReleaseDDrawDevice(), 0);
    EXPECT_EQ(SoftPlayerReleaseDDrawDevice(), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1);
    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
    EXPECT_EQ(SoftPlayerGetCaps(&caps), -1);
}

TEST_F(SoftPlayerDeviceTest, TheDisplayDeviceCannotStartWithoutTheLibrary) {
    UseLibrary(std::string(VV_BINARY_DIR) + "/no-such-dir/libvidmoctl.so");
    // A value set beforehand makes it visible that the failing start leaves the last error
    // untouched.
    SetSdkLastError(41);
    EXPECT_EQ(SoftPlayerInitDDrawDevice(), -1);
    EXPECT_EQ(LastError(), 41) << "no error code of its own";
    // No reference is kept when the library itself cannot be loaded, unlike a start that fails
    // after loading.
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
}

}  // namespace
