// Message and exception delivery: alarm message styles, device-request
// callbacks, exceptions to a window or through the exception pool.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VvWindow.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

using namespace std::chrono_literals;

// Begins at -1 so that an error code that was never written is not mistaken for success.
SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// What the alarm callbacks received.
struct AlarmCall {
    int style;
    LONG command;
    std::string text;   // address text or alarmer block
    LONG userId;
    // Kept only to compare the pointer itself, to see whether the caller's record was handed on
    // without a copy.
    void *alarmer;
    char *buffer;
    DWORD length;
    DWORD port;
    void *user;
};
// Has no lock: alarm callbacks run on the thread that calls CallDVRMessCallBack, and the entries
// are there when it returns.
std::vector<AlarmCall> g_alarms;

// The address is copied as text, the buffer only as a pointer. Arguments that a style does not
// have are stored as -1, null, 0 or empty text.
BOOL Style0(LONG command, char *address, char *buffer, DWORD length) {
    g_alarms.push_back({0, command, address, -1, nullptr, buffer, length, 0, nullptr});
    return TRUE;
}
BOOL Style1(LONG command, LONG userId, char *buffer, DWORD length) {
    g_alarms.push_back({1, command, "", userId, nullptr, buffer, length, 0, nullptr});
    return TRUE;
}
BOOL Style2(LONG command, char *address, char *buffer, DWORD length, DWORD port) {
    g_alarms.push_back({2, command, address, -1, nullptr, buffer, length, port, nullptr});
    return TRUE;
}
// The block begins with the device address, so the text ends at that address's terminator; the
// pointer is kept too, to reach the rest of the block.
BOOL Style3(LONG command, char *alarmer, char *buffer, DWORD length, void *user) {
    g_alarms.push_back({3, command, alarmer, -1, alarmer, buffer, length, 0, user});
    return TRUE;
}
BOOL Style4(LONG command, NET_VIG_ALARMER *alarmer, char *buffer, DWORD length, void *user) {
    g_alarms.push_back({4, command, "", alarmer->lUserID, alarmer, buffer, length, 0, user});
    return TRUE;
}

class MsgCallBackTest : public ::testing::Test {
protected:
    CMsgCallBack *mcb = nullptr;
    ALARMER_RECORD record;
    // Seven characters and the terminator; the tests pass length 7, without the terminator.
    char buffer[8] = "payload";
    // The instance is fetched after Init, which creates it. The device and sender addresses differ
    // in their last digit, so a callback that gets the wrong one is noticed.
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        mcb = GetMsgCallBackInstance();
        ASSERT_NE(mcb, nullptr);
        memset(&record, 0, sizeof(record));
        record.command = 0x4000;
        record.userId = 7;
        snprintf(record.deviceAddress, sizeof(record.deviceAddress), "%s", "192.168.1.64");
        snprintf(record.senderAddress, sizeof(record.senderAddress), "%s", "192.168.1.65");
        record.devicePort = 8000;
        record.alarmer.lUserID = 7;
        g_alarms.clear();
    }
    // Some tests call Fini themselves, so the count is asked first and only what is still open
    // gets closed.
    void TearDown() override {
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
    }
};

TEST_F(MsgCallBackTest, EachAlarmStyleReceivesItsArguments) {
    // Two variables, so a pointer that reaches the wrong style's callback is noticed.
    int user3 = 3, user4 = 4;
    struct Case {
        int style;
        std::function<void()> set;
    } cases[] = {
        {0, [&] { mcb->SetMessCallBack(Style0); }},
        {1, [&] { mcb->SetMessCallBackEx(Style1); }},
        {2, [&] { mcb->SetMessCallBackNew(Style2); }},
        {3, [&] { mcb->SetMessageCallBack(Style3, &user3); }},
        {4, [&] { mcb->SetMessageCallBackV30(Style4, &user4); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        g_alarms.clear();
        // Earlier styles are not cleared between cases: each setter has to replace the one before.
        c.set();
        EXPECT_EQ(mcb->AlarmCallbackStyle(), c.style);
        ASSERT_EQ(mcb->CallDVRMessCallBack(&record, buffer, 7), 0);
        ASSERT_EQ(g_alarms.size(), 1u);
        const AlarmCall &a = g_alarms[0];
        EXPECT_EQ(a.style, c.style);
        EXPECT_EQ(a.command, 0x4000);
        // The callback gets the caller's own buffer, not a copy, so the pointers must match.
        EXPECT_EQ(a.buffer, buffer);
        EXPECT_EQ(a.length, 7u);
        switch (c.style) {
            case 0: EXPECT_EQ(a.text, "192.168.1.64"); break;
            case 1: EXPECT_EQ(a.userId, 7); break;
            case 2:
                EXPECT_EQ(a.text, "192.168.1.64");
                EXPECT_EQ(a.port, 8000u);
                break;
            case 3:
                EXPECT_EQ(a.alarmer, (void *)record.deviceAddress) << "the 256-byte block";
                // The first 128 bytes of the block hold the device address and the sender address
                // follows at offset 128, so the two record fields must stay adjacent and keep
                // their sizes.
                EXPECT_EQ(std::string((char *)a.alarmer + 128), "192.168.1.65");
                EXPECT_EQ(a.user, &user3);
                break;
            case 4:
                EXPECT_EQ(a.alarmer, (void *)&record.alarmer);
                EXPECT_EQ(a.userId, 7);
                EXPECT_EQ(a.user, &user4);
                break;
        }
    }
}

TEST_F(MsgCallBackTest, OnlyTheStyleSetLastIsCalled) {
    int user = 0;
    mcb->SetMessCallBackEx(Style1);
    mcb->SetMessageCallBackV30(Style4, &user);
    ASSERT_EQ(mcb->CallDVRMessCallBack(&record, buffer, 7), 0);
    ASSERT_EQ(g_alarms.size(), 1u);
    EXPECT_EQ(g_alarms[0].style, 4);

    g_alarms.clear();
    // The reverse order, a higher style first and a lower one after it, shows that the last call
    // counts and not a fixed rank among styles.
    mcb->SetMessageCallBack(Style3, &user);
    mcb->SetMessCallBackEx(Style1);
    ASSERT_EQ(mcb->CallDVRMessCallBack(&record, buffer, 7), 0);
    ASSERT_EQ(g_alarms.size(), 1u);
    EXPECT_EQ(g_alarms[0].style, 1);

    g_alarms.clear();
    // Clearing the current style does not bring back one that was set before it.
    mcb->SetMessCallBackEx(nullptr);
    EXPECT_EQ(mcb->CallDVRMessCallBack(&record, buffer, 7), 0) << "a cleared style delivers nothing";
    EXPECT_TRUE(g_alarms.empty());
}

TEST_F(MsgCallBackTest, AlarmDeliveryRefusesNullArgumentsEvenWithoutCallback) {
    EXPECT_EQ(mcb->AlarmCallbackStyle(), -1);
    EXPECT_EQ(mcb->CallDVRMessCallBack(&record, buffer, 7), 0) << "no style set: nothing to call";
    // The arguments are checked before the style, so a null is an error even when there is nothing
    // to call.
    EXPECT_EQ(mcb->CallDVRMessCallBack(&record, nullptr, 7), -1);
    EXPECT_EQ(LastError(), 17);
    // Reset so that the 17 checked next can only come from the second call.
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(mcb->CallDVRMessCallBack(nullptr, buffer, 7), -1);
    EXPECT_EQ(LastError(), 17);
}

// Records the arguments of the device-request callbacks.
struct RequestCall {
    // Ids and pointers are both stored as intptr_t, so one comparison covers the arguments of
    // callbacks with different signatures.
    std::vector<intptr_t> values;
    void *user = nullptr;
};
RequestCall g_request;

LONG OnRegister(LONG u, char *device, void *response, void *user) {
    g_request = {{u, (intptr_t)device, (intptr_t)response}, user};
    return 0;
}
LONG OnPreview(LONG u, LONG index, void *info, void *user) {
    g_request = {{u, index, (intptr_t)info}, user};
    return 0;
}
// Returns 5, and OnAlarmSetup returns 1, so the test can tell a result that is passed through from
// a plain 0.
LONG OnPlayback(LONG u, LONG handle, void *info, void *user) {
    g_request = {{u, handle, (intptr_t)info}, user};
    return 5;
}
LONG OnVoice(LONG u, LONG handle, LONG channel, BYTE type, void *user) {
    g_request = {{u, handle, channel, type}, user};
    return 0;
}
LONG OnAlarmSetup(LONG u, LONG handle, void *user) {
    g_request = {{u, handle}, user};
    return 1;
}
LONG OnPicView(void *info, void *user) {
    g_request = {{(intptr_t)info}, user};
    return 0;
}

TEST_F(MsgCallBackTest, DeviceRequestsReachTheirCallbacksWithTheirUserData) {
    char device[116] = {0};
    char info[160] = {0};
    int user = 0;
    // A braced list is evaluated from left to right, so the six results stand in the order of the
    // calls.
    auto ask = [&] {
        return std::vector<int32_t>{mcb->RegMessageCallBack(3, device, info),
                                    mcb->CallPreviewResponseCallBack(3, 4, info),
                                    mcb->CallPlaybackResponseCallBack(3, 5, info),
                                    mcb->CallVoiceResponseCallBack(3, 6, 2, 0x11),
                                    mcb->CallAlarmSetupResponseCallBack(3, 8),
                                    mcb->CallPicViewResponseCallBack(info)};
    };
    EXPECT_EQ(ask(), (std::vector<int32_t>{-1, -1, -1, -1, -1, -1})) << "none set: refused";

    mcb->SetRegisterCallBack(OnRegister, &user);
    mcb->SetPreviewResponseCallBack(OnPreview, &user);
    mcb->SetPlaybackResponseCallBack(OnPlayback, &user);
    mcb->SetVoiceResponseCallBack(OnVoice, &user);
    mcb->SetAlarmSetupResponseCallBack(OnAlarmSetup, &user);
    mcb->SetPicViewResponseCallBack(OnPicView, &user);

    // One call per callback, with the result its function returns and the arguments it must see;
    // the ids differ within a row so that swapped arguments show.
    struct Case {
        std::function<int32_t()> call;
        int32_t result;
        std::vector<intptr_t> values;
    } cases[] = {
        {[&] { return mcb->RegMessageCallBack(3, device, info); }, 0, {3, (intptr_t)device, (intptr_t)info}},
        {[&] { return mcb->CallPreviewResponseCallBack(3, 4, info); }, 0, {3, 4, (intptr_t)info}},
        {[&] { return mcb->CallPlaybackResponseCallBack(3, 5, info); }, 5, {3, 5, (intptr_t)info}},
        {[&] { return mcb->CallVoiceResponseCallBack(3, 6, 2, 0x11); }, 0, {3, 6, 2, 0x11}},
        {[&] { return mcb->CallAlarmSetupResponseCallBack(3, 8); }, 1, {3, 8}},
        {[&] { return mcb->CallPicViewResponseCallBack(info); }, 0, {(intptr_t)info}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Emptied first, so a callback that is not called cannot pass on the values of the
        // previous row.
        g_request = {};
        EXPECT_EQ(cases[i].call(), cases[i].result);
        EXPECT_EQ(g_request.values, cases[i].values);
        EXPECT_EQ(g_request.user, &user);
    }

    // A callback is set by now, so this -1 comes from the null device.
    EXPECT_EQ(mcb->RegMessageCallBack(3, nullptr, info), -1);
    EXPECT_EQ(LastError(), 17);
    // The user pointer does not matter here: the null function alone makes later calls be refused.
    mcb->SetAlarmSetupResponseCallBack(nullptr, &user);
    EXPECT_EQ(mcb->CallAlarmSetupResponseCallBack(3, 8), -1) << "a null callback clears the store";
}

// Exception callback that records its calls and can hold the pool's workers.
struct ExceptionSink {
    // Guards all the fields below; they are shared by the pool's workers and the test thread.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<intptr_t>> calls;
    std::vector<std::thread::id> threads;
    // Callbacks that have entered and not yet left, including those being held.
    int running = 0;
    int maxRunning = 0;
    // While true, callbacks stay inside. It must be cleared under the mutex and followed by a
    // notify, or held workers keep sleeping.
    bool hold = false;

    // Gives false when the calls do not arrive within five seconds, so a lost exception fails the
    // test and does not hang it.
    bool WaitCalls(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, [&] { return calls.size() >= n; });
    }
};

// Waiting releases the mutex, so other workers can enter and be counted while this one is held.
// The first notify announces the new running count, the last one the finished call. The pool has
// only a raw pointer to the sink, so a test must wait for its calls before the sink goes out of
// scope.
void OnException(DWORD type, LONG u, LONG handle, void *user) {
    auto *sink = static_cast<ExceptionSink *>(user);
    std::unique_lock<std::mutex> lock(sink->mutex);
    sink->maxRunning = std::max(sink->maxRunning, ++sink->running);
    sink->changed.notify_all();
    sink->changed.wait(lock, [&] { return !sink->hold; });
    --sink->running;
    // Recorded after the hold, so calls counts callbacks that have been let go, not those still
    // waiting.
    sink->calls.push_back({(intptr_t)type, u, handle});
    sink->threads.push_back(std::this_thread::get_id());
    sink->changed.notify_all();
}

TEST_F(MsgCallBackTest, WithNeitherWindowNorCallbackNothingIsDelivered) {
    EXPECT_EQ(mcb->PostExceptionMessage(0x8000, 1, 1), 0);
}

TEST_F(MsgCallBackTest, WithAWindowExceptionsGoToTheWindowOnly) {
    HWND window = VvMemoryWindow_Create(16, 16);
    ASSERT_NE(window, nullptr);
    ExceptionSink sink;
    // Window and callback are set together, so the test shows which of them is preferred. The
    // message number is 0x0400 + 7 = 0x0407.
    mcb->SetExceptionCallBackV30(0x0400 + 7, window, OnException, &sink);
    ASSERT_EQ(mcb->PostExceptionMessage(0x8003, 2, 5), 0);
    ASSERT_EQ(mcb->PostExceptionMessage(0x8005, 2, -1), 0);

    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    ASSERT_TRUE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));
    EXPECT_EQ(message, 0x0407u);
    EXPECT_EQ(wParam, 0x8003u) << "type first";
    EXPECT_EQ(lParam, 5) << "handle second, the user id is not carried";
    ASSERT_TRUE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));
    EXPECT_EQ(wParam, 0x8005u) << "posting order";
    EXPECT_EQ(lParam, -1);
    EXPECT_FALSE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));
    // A callback would run on another thread and a little later, so an immediate check could miss
    // it.
    std::this_thread::sleep_for(50ms);
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_TRUE(sink.calls.empty()) << "the callback is never called";
    VvMemoryWindow_Destroy(window);
}

TEST_F(MsgCallBackTest, WithoutAWindowTheCallbackRunsOnThePool) {
    HWND window = VvMemoryWindow_Create(16, 16);
    ExceptionSink sink;
    mcb->SetExceptionMessage(0x0401, window);
    // The null window in this call replaces the one set just before, so delivery moves to the
    // pool.
    mcb->SetExceptionCallBackV30(0x0401, nullptr, OnException, &sink);
    ASSERT_EQ(mcb->PostExceptionMessage(0x8017, 4, 4), 0);
    ASSERT_TRUE(sink.WaitCalls(1));
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.calls[0], (std::vector<intptr_t>{0x8017, 4, 4}));
        // The callback must not run on the thread that posts the exception.
        EXPECT_NE(sink.threads[0], std::this_thread::get_id());
    }
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    EXPECT_FALSE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam));

    // The callback is still stored; setting a window is enough to send exceptions there again.
    mcb->SetExceptionMessage(0x0402, window);
    ASSERT_EQ(mcb->PostExceptionMessage(0x8000, 4, 4), 0);
    EXPECT_TRUE(VvMemoryWindow_TakeMessage(window, &message, &wParam, &lParam)) << "a window set again wins";
    VvMemoryWindow_Destroy(window);
}

TEST_F(MsgCallBackTest, AtMostTenExceptionCallbacksRunAtOnce) {
    ExceptionSink sink;
    // Set without the lock, because no worker knows the sink yet.
    sink.hold = true;
    mcb->SetExceptionCallBackV30(0, nullptr, OnException, &sink);
    std::vector<std::thread> posters;
    // Each post gets its own thread because a post blocks while all ten workers are busy. From the
    // test thread the eleventh would never return, as only this thread ends the hold.
    for (int i = 0; i < 12; ++i)
        posters.emplace_back([&, i] { EXPECT_EQ(mcb->PostExceptionMessage(0x8003, 1, i), 0); });
    {
        std::unique_lock<std::mutex> lock(sink.mutex);
        ASSERT_TRUE(sink.changed.wait_for(lock, 5s, [&] { return sink.running == 10; }));
    }
    // Gives an eleventh callback time to appear if the limit did not hold.
    std::this_thread::sleep_for(100ms);
    {
        std::lock_guard<std::mutex> lock(sink.mutex);
        EXPECT_EQ(sink.running, 10) << "the other posters wait for a free worker";
        sink.hold = false;
        sink.changed.notify_all();
    }
    // The two waiting posts can finish only after the hold ends, so joining any earlier would
    // block for good.
    for (std::thread &t : posters) t.join();
    ASSERT_TRUE(sink.WaitCalls(12));
    std::lock_guard<std::mutex> lock(sink.mutex);
    EXPECT_EQ(sink.maxRunning, 10);
    std::vector<bool> seen(12, false);
    // The third recorded value is the handle, and each poster used its own number from 0 to 11, so
    // a lost or doubled exception leaves a gap among the twelve.
    for (const auto &call : sink.calls) seen[call[2]] = true;
    EXPECT_EQ(seen, std::vector<bool>(12, true)) << "every exception delivered once";
}

// Atomic because a worker writes it and the test thread reads it.
std::atomic<bool> g_slowDone{false};
// Sleeps before setting the flag, so a Fini that does not wait would return while the flag is
// still false.
void SlowException(DWORD, LONG, LONG, void *) {
    std::this_thread::sleep_for(100ms);
    g_slowDone = true;
}

TEST_F(MsgCallBackTest, ShutDownWaitsForRunningExceptionCallbacks) {
    mcb->SetExceptionCallBackV30(0, nullptr, SlowException, nullptr);
    ASSERT_EQ(mcb->PostExceptionMessage(0x8010, 1, 2), 0);
    ASSERT_EQ(GetGlobalCtrl()->Fini(), 0);
    EXPECT_TRUE(g_slowDone.load());
    // Fini also removes the instance, so mcb must not be used from here on.
    EXPECT_EQ(GetMsgCallBackInstance(), nullptr);
}

TEST_F(MsgCallBackTest, FailedCreationSetsError41) {
    // Init has already made an instance; it has to go before creation can be tried by hand.
    ASSERT_EQ(GetGlobalCtrl()->Fini(), 0);
    MsgCallBackTestFailNextCreate();
    EXPECT_EQ(CreateMsgCallBackInstance(), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_EQ(GetMsgCallBackInstance(), nullptr);
}

}  // namespace
