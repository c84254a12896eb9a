// Callback and message setters: the initialisation check, the success exit,
// and what each store makes the delivery object do.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Brevant.h"
#include "VvWindow.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

using namespace std::chrono_literals;

// Exercises the exported setters from outside, then pushes events through the object from
// GetMsgCallBackInstance and checks which handler or window received them. The alarm handlers
// append their own number to g_styles, which SetUp empties, while the exception handler fills an
// ExceptionSink that a test waits on with a time limit. Tests that need the library call
// NET_VIG_Init themselves. TearDown closes it again, because the test of calls before
// initialisation depends on a closed library.
std::vector<int> g_styles;
// The comma operator lets one return statement record the call and still yield TRUE, since
// push_back itself returns nothing. The number pushed identifies the handler, so g_styles shows
// both which signature ran and how often.
BOOL Style0(LONG, char *, char *, DWORD) { return g_styles.push_back(0), TRUE; }
BOOL Style1(LONG, LONG, char *, DWORD) { return g_styles.push_back(1), TRUE; }
BOOL Style2(LONG, char *, char *, DWORD, DWORD) { return g_styles.push_back(2), TRUE; }
BOOL Style3(LONG, char *, char *, DWORD, void *) { return g_styles.push_back(3), TRUE; }
BOOL Style4(LONG, NET_VIG_ALARMER *, char *, DWORD, void *) { return g_styles.push_back(4), TRUE; }
LONG OnRegister(LONG, char *, void *, void *) { return 0; }
LONG OnPreview(LONG, LONG, void *, void *) { return 0; }
LONG OnPlayback(LONG, LONG, void *, void *) { return 0; }
LONG OnVoice(LONG, LONG, LONG, BYTE, void *) { return 0; }
LONG OnAlarmSetup(LONG, LONG, void *) { return 0; }
LONG OnPicView(void *, void *) { return 0; }

// Shared between the exception handler and the waiting test. The calls vector is read and written
// only with the mutex held, and the condition variable wakes the test as soon as a row is added.
struct ExceptionSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<intptr_t>> calls;
};
// The user pointer carries the sink, so no global is needed. Each call becomes one row of type,
// user and handle, which a test can compare in a single expectation.
void OnException(DWORD type, LONG u, LONG handle, void *user) {
    auto *sink = static_cast<ExceptionSink *>(user);
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->calls.push_back({(intptr_t)type, u, handle});
    sink->changed.notify_all();
}

// Only its address matters: it serves as a non-null user pointer, and no handler in these tests
// reads it.
int g_user = 0;
// A non-null handle that belongs to no created window. It is used where a setter only has to store
// it, never in a test that posts a message.
HWND const kSomeWindow = reinterpret_cast<HWND>(uintptr_t(16));

// Every setter with non-null arguments.
const std::vector<std::pair<const char *, std::function<BOOL()>>> &Setters() {
    // Built once on the first call. The lambdas capture nothing and pass fixed arguments, so the
    // same list can run against a closed and an open library.
    static const std::vector<std::pair<const char *, std::function<BOOL()>>> setters = {
        {"SetDVRMessage", [] { return NET_VIG_SetDVRMessage(0x400, kSomeWindow); }},
        {"SetExceptionCallBack_V30",
         [] { return NET_VIG_SetExceptionCallBack_V30(0x400, kSomeWindow, OnException, &g_user); }},
        {"SetDVRMessCallBack", [] { return NET_VIG_SetDVRMessCallBack(Style0); }},
        {"SetDVRMessCallBack_EX", [] { return NET_VIG_SetDVRMessCallBack_EX(Style1); }},
        {"SetDVRMessCallBack_NEW", [] { return NET_VIG_SetDVRMessCallBack_NEW(Style2); }},
        {"SetDVRMessageCallBack", [] { return NET_VIG_SetDVRMessageCallBack(Style3, &g_user); }},
        {"SetDVRMessageCallBack_V30", [] { return NET_VIG_SetDVRMessageCallBack_V30(Style4, &g_user); }},
        {"SetRegisterCallBack", [] { return NET_VIG_SetRegisterCallBack(OnRegister, &g_user); }},
        {"SetPreviewResponseCallBack", [] { return NET_VIG_SetPreviewResponseCallBack(OnPreview, &g_user); }},
        {"SetPlaybackResponseCallBack", [] { return NET_VIG_SetPlaybackResponseCallBack(OnPlayback, &g_user); }},
        {"SetVoiceResponseCallBack", [] { return NET_VIG_SetVoiceResponseCallBack(OnVoice, &g_user); }},
        {"SetAlarmSetupResponseCallBack",
         [] { return NET_VIG_SetAlarmSetupResponseCallBack(OnAlarmSetup, &g_user); }},
        {"SetPicViewResponseCallBack", [] { return NET_VIG_SetPicViewResponseCallBack(OnPicView, &g_user); }},
    };
    return setters;
}

class CallbackExportTest : public ::testing::Test {
protected:
    void SetUp() override { g_styles.clear(); }
    void TearDown() override {
        // Repeats until the call returns FALSE, so the library is closed however many times a test
        // initialised it, and also after an assertion ended a test early.
        while (NET_VIG_Cleanup()) {
        }
    }
    // Sends a zeroed alarm with a four-byte buffer. The tests expect 0 even when no callback is
    // set, so the result alone does not show that a handler ran; g_styles does.
    static int32_t DeliverAlarm() {
        ALARMER_RECORD record;
        memset(&record, 0, sizeof(record));
        char buffer[4] = {0};
        return GetMsgCallBackInstance()->CallDVRMessCallBack(&record, buffer, sizeof(buffer));
    }
};

TEST_F(CallbackExportTest, EverySetterBeforeInitFailsWithError3) {
    for (const auto &[name, set] : Setters()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(set(), FALSE);
        EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    }
}

TEST_F(CallbackExportTest, EverySetterSucceedsAndClearsTheLastError) {
    ASSERT_TRUE(NET_VIG_Init());
    for (const auto &[name, set] : Setters()) {
        SCOPED_TRACE(name);
        // A call that is meant to fail: it sets the last error to 17, so the 0 read after the
        // setter proves that the setter cleared it and that it was not 0 already.
        EXPECT_EQ(NET_VIG_GetSDKState(nullptr), FALSE);
        ASSERT_EQ(NET_VIG_GetLastError(), 17u);
        EXPECT_EQ(set(), TRUE);
        EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    }
}

TEST_F(CallbackExportTest, WindowAndCallbackTogetherPostToTheWindowOnly) {
    ASSERT_TRUE(NET_VIG_Init());
    HWND window = VvMemoryWindow_Create(8, 8);
    ExceptionSink sink;
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0x0500, window, OnException, &sink));
    ASSERT_EQ(GetMsgCallBackInstance()->PostExceptionMessage(0x8002, 1, 9), 0);
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ASSERT_TRUE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));
    // The message number is the one registered, wParam holds the exception type 0x8002 and lParam
    // the handle 9. The user number 1 is not among the values checked.
    EXPECT_EQ(message, 0x0500u);
    EXPECT_EQ(wParam, 0x8002u);
    EXPECT_EQ(lParam, 9);
    std::unique_lock<std::mutex> lock(sink.mutex);
    // This wait is expected to run out. The 50 ms give a wrongly started callback time to show up
    // before the test decides that none came.
    EXPECT_FALSE(sink.changed.wait_for(lock, 50ms, [&] { return !sink.calls.empty(); }));
    VvMemoryWindow_Destroy(window);
}

TEST_F(CallbackExportTest, CallbackWithoutWindowReplacesAnEarlierWindow) {
    ASSERT_TRUE(NET_VIG_Init());
    HWND window = VvMemoryWindow_Create(8, 8);
    ExceptionSink sink;
    ASSERT_TRUE(NET_VIG_SetDVRMessage(0x0501, window));
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0x0501, nullptr, OnException, &sink));
    ASSERT_EQ(GetMsgCallBackInstance()->PostExceptionMessage(0x8000, 3, 3), 0);
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        // The five seconds are only an upper limit; the wait ends as soon as the handler adds its
        // row.
        ASSERT_TRUE(sink.changed.wait_for(lock, 5s, [&] { return !sink.calls.empty(); }));
        EXPECT_EQ(sink.calls[0], (std::vector<intptr_t>{0x8000, 3, 3}));
    }
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    EXPECT_FALSE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));
    VvMemoryWindow_Destroy(window);
}

TEST_F(CallbackExportTest, AlarmStyleSetLastWins) {
    ASSERT_TRUE(NET_VIG_Init());
    ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack(Style3, &g_user));
    // One alarm callback is held at a time, whichever setter stored it. Style3 is set first and
    // Style1 second, so one alarm yields {1} and not {3, 1}.
    ASSERT_TRUE(NET_VIG_SetDVRMessCallBack_EX(Style1));
    ASSERT_EQ(DeliverAlarm(), 0);
    EXPECT_EQ(g_styles, (std::vector<int>{1}));

    g_styles.clear();
    ASSERT_TRUE(NET_VIG_SetDVRMessCallBack_NEW(Style2));
    ASSERT_TRUE(NET_VIG_SetDVRMessCallBack(Style0));
    ASSERT_EQ(DeliverAlarm(), 0);
    EXPECT_EQ(g_styles, (std::vector<int>{0}));

    g_styles.clear();
    // The null goes in through a different setter than the one that stored Style0, which shows
    // that the setters share one store.
    ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr));
    ASSERT_EQ(DeliverAlarm(), 0);
    EXPECT_TRUE(g_styles.empty()) << "a null callback clears the store";
}

TEST_F(CallbackExportTest, NullResponseCallbackClearsTheStore) {
    ASSERT_TRUE(NET_VIG_Init());
    char info[160] = {0};
    ASSERT_TRUE(NET_VIG_SetPicViewResponseCallBack(OnPicView, &g_user));
    EXPECT_EQ(GetMsgCallBackInstance()->CallPicViewResponseCallBack(info), 0);
    // The user pointer stays non-null here, so the null callback alone empties the store. The
    // delivery result then changes from 0 to -1.
    ASSERT_TRUE(NET_VIG_SetPicViewResponseCallBack(nullptr, &g_user));
    EXPECT_EQ(GetMsgCallBackInstance()->CallPicViewResponseCallBack(info), -1);
}

TEST_F(CallbackExportTest, CleanUpThatEndsTheLibraryForgetsTheSettings) {
    ASSERT_TRUE(NET_VIG_Init());
    ASSERT_TRUE(NET_VIG_SetDVRMessCallBack_EX(Style1));
    ASSERT_TRUE(NET_VIG_SetRegisterCallBack(OnRegister, &g_user));
    // One Init is matched by one Cleanup, so this call ends the library. The second Init must then
    // find neither the alarm style nor the register callback.
    ASSERT_TRUE(NET_VIG_Cleanup());
    ASSERT_TRUE(NET_VIG_Init());
    EXPECT_EQ(GetMsgCallBackInstance()->AlarmCallbackStyle(), -1);
    ASSERT_EQ(DeliverAlarm(), 0);
    EXPECT_TRUE(g_styles.empty());
    char device[116] = {0};
    // OnRegister would return 0, so -1 can be told apart from a callback that survived the
    // restart.
    EXPECT_EQ(GetMsgCallBackInstance()->RegMessageCallBack(0, device, nullptr), -1);
}

}  // namespace
