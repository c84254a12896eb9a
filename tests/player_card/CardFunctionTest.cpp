// The decode-card binding and the card exports against the scripted fake
// library: binding by name, opening and release with their reference, the
// display values that wait for the opening, the surface, DSP and serial
// functions, missing functions and a missing library, and card calls that fail.
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "CardTestSupport.h"
#include "PlatformTypes.h"

namespace {

using namespace cardtest;

// Runs the card exports against a scripted library and checks three things after a call: what the
// export returned, the last error, and the calls and arguments the fake recorded. UseFake sets the
// library path and opens the test's own handle on the same file, so values scripted before
// OpenCard are what the opening sees. The error tells where a call stopped: 66 the library did not
// load, 12 or 67 a function is not bound, 17 a bad index or buffer, 68 the card refused. Card
// state and reference count are shared by all callers, so the fixture's teardown releases what a
// test leaves open.
constexpr int32_t kCardError = static_cast<int32_t>(0x80000005u);

TEST_F(CardTest, BindsEveryFunctionByNameAndCountsItsReferencesApart) {
    UseFake();
    size_t rows = 0;
    const HardPlayerBinding *bindings = HardPlayerBindings(&rows);
    ASSERT_EQ(rows, 45u);
    EXPECT_STREQ(bindings[0].name, "HW_InitDecDevice");
    EXPECT_STREQ(bindings[44].name, "HW_GetDeviceSerialNo");

    // The second load must succeed too and only raise the count, so two unloads are needed before
    // the library goes.
    ASSERT_EQ(LoadHardPlayerLib(), 0);
    ASSERT_EQ(LoadHardPlayerLib(), 0);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 2);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0) << "the play-control library's count is its own";
    const char *table = reinterpret_cast<const char *>(GetHardPlayerFunctions());
    // Each row holds a byte offset into the function structure. Copying the pointer out by offset
    // tests all 45 slots without naming a member, and a null slot means that row's name was not
    // resolved.
    for (size_t i = 0; i < rows; ++i) {
        void *fn = nullptr;
        memcpy(&fn, table + bindings[i].offset, sizeof fn);
        EXPECT_NE(fn, nullptr) << bindings[i].name;
    }
    UnloadHardPlayerLib();
    EXPECT_NE(GetHardPlayerFunctions()->HW_Play, nullptr) << "one reference is left";
    UnloadHardPlayerLib();
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);
    EXPECT_EQ(GetHardPlayerFunctions()->HW_Play, nullptr) << "the last unload clears the table";
}

TEST_F(CardTest, MissingLibrary) {
    // The setter accepts a path that does not exist; the failure appears only when an export tries
    // to load the library.
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath("/nonexistent/libdecaro.so"), 0);
    LogCapture log;
    // 77 is a marker: a failed opening must leave the caller's count as it was, not write 0 or -1
    // into it.
    LONG channels = 77;
    EXPECT_EQ(NET_VIG_InitDevice_Card(&channels), FALSE);
    EXPECT_EQ(LastError(), 66);
    EXPECT_EQ(channels, 77);
    EXPECT_TRUE(log.Contains("Load Decaro failed[syserr: "));
    EXPECT_EQ(CreateHardDecodePlayer(-1), nullptr);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);
    // With no library loaded there is no card result to read, and the export answers -1.
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), -1);
}

TEST_F(CardTest, OpenOnceReportTheCountAndReleaseEveryChannel) {
    UseFake();
    m_fake.setValue("HW_InitDecDevice", 3);
    // Channel handles count up from this base, so the three channels get 0x300, 0x301 and 0x302.
    // The last close below must therefore receive 0x302.
    m_fake.setValue("HW_ChannelOpen", 0x300);
    EXPECT_EQ(OpenCard(), 3);
    EXPECT_EQ(CardChannelCount(), 3u);
    EXPECT_EQ(m_fake.Calls("HW_ChannelOpen"), 3);
    EXPECT_EQ(m_fake.Arg("HW_ChannelOpen", 0), 2) << "channels are opened by index in order";
    EXPECT_EQ(GetHardPlayerLibRefCount(), 1) << "the open card holds one reference";

    LONG again = -1;
    EXPECT_TRUE(NET_VIG_InitDevice_Card(&again));
    EXPECT_EQ(again, 3);
    EXPECT_EQ(m_fake.Calls("HW_InitDecDevice"), 1) << "an open card only reports its count";
    // The count is optional: a null pointer is accepted and the call still succeeds.
    EXPECT_TRUE(NET_VIG_InitDevice_Card(nullptr));
    EXPECT_EQ(GetHardPlayerLibRefCount(), 1);

    // The refusal is scripted before the release to show that the channels are closed and the
    // reference dropped all the same.
    m_fake.setResult("HW_ReleaseDecDevice", kCardError);
    EXPECT_TRUE(NET_VIG_ReleaseDevice_Card()) << "the release's own result is not used";
    EXPECT_EQ(m_fake.Calls("HW_ChannelClose"), 3);
    EXPECT_EQ(m_fake.Arg("HW_ChannelClose", 0), 0x302);
    EXPECT_EQ(m_fake.Calls("HW_ReleaseDecDevice"), 1);
    EXPECT_EQ(CardChannelCount(), 0u);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);

    // The library is gone: releasing again finds nothing bound.
    EXPECT_EQ(NET_VIG_ReleaseDevice_Card(), FALSE);
    // Error 12 and not 68, because the last unload cleared the function table and the call never
    // reaches a card.
    EXPECT_EQ(LastError(), 12);
}

TEST_F(CardTest, DisplayValuesWaitForTheOpening) {
    UseFake();
    int token = 0;
    // The fake only records the window value and draws nothing, so the address of a local serves
    // as a recognisable handle.
    HWND window = reinterpret_cast<HWND>(&token);
    EXPECT_TRUE(NET_VIG_InitDDraw_Card(window, 0x00FF00FF));
    EXPECT_EQ(m_fake.Calls("HW_InitDirectDraw"), 0) << "a closed card only keeps the values";
    OpenCard();
    EXPECT_EQ(m_fake.Calls("HW_InitDirectDraw"), 1);
    // The fake records arguments as 64-bit integers, so the pointer takes the same route through
    // uintptr_t before it is compared.
    EXPECT_EQ(m_fake.Arg("HW_InitDirectDraw", 0), static_cast<int64_t>(reinterpret_cast<uintptr_t>(window)));
    EXPECT_EQ(m_fake.Arg("HW_InitDirectDraw", 1), 0x00FF00FF);
    // Closing and opening again shows that the kept values are dropped once applied; otherwise the
    // count would reach 2.
    ASSERT_TRUE(NET_VIG_ReleaseDevice_Card());
    OpenCard();
    EXPECT_EQ(m_fake.Calls("HW_InitDirectDraw"), 1) << "the waiting values were used once";

    // On an open card the set-up runs at once; a refusal is error 68.
    m_fake.setResult("HW_InitDirectDraw", kCardError);
    EXPECT_EQ(NET_VIG_InitDDraw_Card(window, 7), FALSE);
    EXPECT_EQ(LastError(), 68);
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), kCardError);
    EXPECT_EQ(LastError(), 68) << "reading the card's result leaves the error";
    m_fake.setResult("HW_InitDirectDraw", 0);
    EXPECT_TRUE(NET_VIG_InitDDraw_Card(window, 7));
    // Three calls in all: one made by the first opening, the refused one and this accepted one.
    EXPECT_EQ(m_fake.Calls("HW_InitDirectDraw"), 3);
    // A later success replaces the stored refusal, so the card's result describes the latest
    // recorded call and not the latest failure.
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), 0);

    EXPECT_TRUE(NET_VIG_ReleaseDDraw_Card());
    m_fake.setResult("HW_ReleaseDirectDraw", kCardError);
    EXPECT_EQ(NET_VIG_ReleaseDDraw_Card(), FALSE);
    EXPECT_EQ(LastError(), 68);
}

TEST_F(CardTest, OpeningThatFails) {
    // The number of closes follows from the failing index: when channel 2 fails, channels 0 and 1
    // are already open, so two are closed. When channel 0 or the card itself fails, there is none
    // to close.
    struct Case {
        const char *name;
        int32_t failChannelAt;  // -1: HW_InitDecDevice fails
        int32_t closes;
    } cases[] = {{"the card", -1, 0}, {"the first channel", 0, 0}, {"a channel in the middle", 2, 2}};
    UseFake();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the scripted results and the call counts of the previous case, so the exact
        // counts below start from zero each time.
        m_fake.reset();
        m_fake.setValue("HW_InitDecDevice", 4);
        if (c.failChannelAt < 0) {
            m_fake.setResult("HW_InitDecDevice", kCardError);
        } else {
            // The result is the code to return and failChannelOpenAt picks the index that gets it,
            // so with index 2 the earlier channels still open.
            m_fake.setResult("HW_ChannelOpen", kCardError);
            m_fake.failChannelOpenAt(c.failChannelAt);
        }
        LogCapture log;
        LONG channels = 77;
        EXPECT_EQ(NET_VIG_InitDevice_Card(&channels), FALSE);
        EXPECT_EQ(LastError(), 68);
        EXPECT_EQ(channels, 77);
        // Read through CardLastResult, because the export answers -1 once the failed opening has
        // dropped the library.
        EXPECT_EQ(CardLastResult(), kCardError);
        EXPECT_EQ(m_fake.Calls("HW_ChannelClose"), c.closes) << "the channels opened so far are closed";
        // The device is released even when HW_InitDecDevice itself was refused.
        EXPECT_EQ(m_fake.Calls("HW_ReleaseDecDevice"), 1);
        EXPECT_EQ(CardChannelCount(), 0u);
        EXPECT_EQ(GetHardPlayerLibRefCount(), 0) << "the card's reference is dropped";
        EXPECT_TRUE(log.Contains(c.failChannelAt < 0 ? "card HW_InitDecDevice failed[0x80000005]"
                                                     : "card HW_ChannelOpen failed[0x80000005] in"));
    }
}

TEST_F(CardTest, SurfacesDspAndSerialNumbers) {
    UseFake();
    m_fake.setValue("HW_InitDecDevice", 3);
    ASSERT_EQ(OpenCard(), 3);
    // Pairs an export with the card function it must reach; the entry name is used both to count
    // calls and to script the refusal.
    struct Case {
        const char *entry;
        std::function<BOOL()> call;
    };
    const Case calls[] = {
        {"HW_RefreshSurface", [] { return NET_VIG_RefreshSurface_Card(); }},
        {"HW_ClearSurface", [] { return NET_VIG_ClearSurface_Card(); }},
        {"HW_RestoreSurface", [] { return NET_VIG_RestoreSurface_Card(); }},
        {"HW_SetDspDeadlockMsg", [] { return NET_VIG_SetDspErrMsg_Card(0x401, reinterpret_cast<HWND>(0x1234)); }},
        {"HW_ResetDsp", [] { return NET_VIG_ResetDSP_Card(2); }},
        {"HW_GetDeviceSerialNo", [] {
             BYTE serial[DECARO_SERIAL_LEN] = {};
             return NET_VIG_GetSerialNum_Card(1, serial);
         }},
    };
    // Each export is called twice, first accepted and then refused, so one row covers the
    // forwarding and the error path.
    for (const Case &c : calls) {
        SCOPED_TRACE(c.entry);
        const int32_t before = m_fake.Calls(c.entry);
        EXPECT_TRUE(c.call()) << LastError();
        EXPECT_EQ(m_fake.Calls(c.entry), before + 1);
        // This is 0x80000004, a code different from kCardError, so the value read back must come
        // from this refusal.
        m_fake.setResult(c.entry, kCardError - 1);
        EXPECT_EQ(c.call(), FALSE);
        EXPECT_EQ(LastError(), 68);
        EXPECT_EQ(NET_VIG_GetCardLastError_Card(), kCardError - 1);
        // Without this the refusal would stay scripted, and the serial number read after the loop
        // would fail.
        m_fake.setResult(c.entry, 0);
    }
    EXPECT_EQ(m_fake.Arg("HW_SetDspDeadlockMsg", 0), 0x1234) << "the window goes first";
    EXPECT_EQ(m_fake.Arg("HW_SetDspDeadlockMsg", 1), 0x401);

    // The extra zero byte ends the string even when the serial number fills all DECARO_SERIAL_LEN
    // bytes.
    BYTE serial[DECARO_SERIAL_LEN + 1] = {};
    ASSERT_TRUE(NET_VIG_GetSerialNum_Card(1, serial));
    EXPECT_EQ(m_fake.Arg("HW_GetDeviceSerialNo", 0), 0x201) << "the channel's handle, not its index";
    EXPECT_EQ(std::string(reinterpret_cast<char *>(serial)), "FAKESERIAL000000");

    // Bad indexes and buffers: 17, without a card call.
    const int32_t serialCalls = m_fake.Calls("HW_GetDeviceSerialNo");
    const int32_t resetCalls = m_fake.Calls("HW_ResetDsp");
    // With three channels the valid indexes are 0 to 2, so -1 and 3 are the nearest bad ones on
    // either side.
    for (LONG index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(NET_VIG_GetSerialNum_Card(index, serial), FALSE);
        EXPECT_EQ(LastError(), 17);
        EXPECT_EQ(NET_VIG_ResetDSP_Card(index), FALSE);
        EXPECT_EQ(LastError(), 17);
    }
    // The index is valid here, so the null buffer alone causes the error.
    EXPECT_EQ(NET_VIG_GetSerialNum_Card(0, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(m_fake.Calls("HW_GetDeviceSerialNo"), serialCalls);
    EXPECT_EQ(m_fake.Calls("HW_ResetDsp"), resetCalls);
}

// A reset gives up the channel's handle but keeps its index valid, which is why the same channel
// can be reset again.
TEST_F(CardTest, ResetClosesTheChannelHandleOnlyOnce) {
    UseFake();
    m_fake.setValue("HW_InitDecDevice", 2);
    ASSERT_EQ(OpenCard(), 2);
    ASSERT_TRUE(NET_VIG_ResetDSP_Card(1));
    EXPECT_EQ(m_fake.Calls("HW_ChannelClose"), 1);
    EXPECT_EQ(m_fake.Arg("HW_ChannelClose", 0), 0x201);
    EXPECT_EQ(m_fake.Arg("HW_ResetDsp", 0), 1) << "the DSP is reset by channel index";
    ASSERT_TRUE(NET_VIG_ResetDSP_Card(1));
    EXPECT_EQ(m_fake.Calls("HW_ChannelClose"), 1) << "the handle is -1 after the first reset";
    EXPECT_EQ(m_fake.Calls("HW_ResetDsp"), 2);
    EXPECT_EQ(CardChannelHandle(1), -1);
    ASSERT_TRUE(NET_VIG_ReleaseDevice_Card());
    // The total of two is one close from the first reset of channel 1 and one from the release for
    // channel 0. Closing channel 1 again would make it three.
    EXPECT_EQ(m_fake.Calls("HW_ChannelClose"), 2) << "the release closes only the channel still open";
}

TEST_F(CardTest, FunctionsTheLibraryLacks) {
    // Opening needs both HW_InitDecDevice and HW_ChannelOpen.
    UseFake("fakedecaro_no_HW_ChannelOpen");
    LONG channels = 77;
    EXPECT_EQ(NET_VIG_InitDevice_Card(&channels), FALSE);
    EXPECT_EQ(LastError(), 67);
    // The check for both functions comes before the first card call, so a library that lacks one
    // never leaves a card half opened.
    EXPECT_EQ(m_fake.Calls("HW_InitDecDevice"), 0);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);
    // UseFake overwrites the stored handle, so the first one has to be freed before the next
    // library is opened.
    m_fake.Close();

    // A library with only those two: the card opens, everything else is missing.
    UseFake("fakedecaro_minimal");
    m_fake.setValue("HW_InitDecDevice", 2);
    ASSERT_EQ(OpenCard(), 2);
    // This export reports 67 for a missing function, unlike those in the table below, which report
    // 12.
    EXPECT_EQ(NET_VIG_InitDDraw_Card(reinterpret_cast<HWND>(0x10), 1), FALSE);
    EXPECT_EQ(LastError(), 67) << "the display set-up of an open card";
    struct Case {
        const char *name;
        std::function<BOOL()> call;
    };
    // The release comes first on purpose: it fails and leaves the card open, so the calls after it
    // still run against an open card.
    const Case missing[] = {
        {"ReleaseDevice_Card", [] { return NET_VIG_ReleaseDevice_Card(); }},
        {"ReleaseDDraw_Card", [] { return NET_VIG_ReleaseDDraw_Card(); }},
        {"RefreshSurface_Card", [] { return NET_VIG_RefreshSurface_Card(); }},
        {"ClearSurface_Card", [] { return NET_VIG_ClearSurface_Card(); }},
        {"RestoreSurface_Card", [] { return NET_VIG_RestoreSurface_Card(); }},
        {"SetDspErrMsg_Card", [] { return NET_VIG_SetDspErrMsg_Card(1, nullptr); }},
        {"ResetDSP_Card", [] { return NET_VIG_ResetDSP_Card(0); }},
        {"GetSerialNum_Card", [] {
             BYTE serial[DECARO_SERIAL_LEN];
             return NET_VIG_GetSerialNum_Card(0, serial);
         }},
    };
    for (const Case &c : missing) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), FALSE);
        EXPECT_EQ(LastError(), 12);
    }
    EXPECT_EQ(GetHardPlayerLibRefCount(), 1) << "a release that cannot run keeps the card's reference";
}

TEST_F(CardTest, CardFunctionsBeforeTheCardIsOpen) {
    UseFake();
    // The library is loaded only by an opening or a player: nothing is bound yet.
    EXPECT_EQ(NET_VIG_ResetDSP_Card(0), FALSE);
    EXPECT_EQ(LastError(), 12);
    BYTE serial[DECARO_SERIAL_LEN];
    EXPECT_EQ(NET_VIG_GetSerialNum_Card(0, serial), FALSE);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), -1);
    EXPECT_EQ(m_fake.Calls("HW_ResetDsp") + m_fake.Calls("HW_GetDeviceSerialNo"), 0);

    // Open and release: the table is empty again, so channel indexes are bad.
    OpenCard();
    ASSERT_TRUE(NET_VIG_ReleaseDevice_Card());
    // Loading the library by hand binds the functions without opening a card. The calls then pass
    // the binding check and fail on the index, which turns the earlier error 12 into 17.
    ASSERT_EQ(LoadHardPlayerLib(), 0);
    EXPECT_EQ(NET_VIG_ResetDSP_Card(0), FALSE);
    EXPECT_EQ(LastError(), 17);
    // Any free channel is asked for, but an empty table has none, so the request ends with 4 and
    // not with a bad index.
    EXPECT_EQ(CreateHardDecodePlayer(-1), nullptr);
    EXPECT_EQ(LastError(), 4);
    // Gives back the reference taken by hand above; the failed player kept none of its own.
    UnloadHardPlayerLib();
}

}  // namespace
