// Shared helpers of the view-controller and live-source tests: the scripted play-control library,
// captures of the debug trace and of the user messages, and a controller with an open source.
#ifndef VV_TEST_FEC_SUPPORT_H
#define VV_TEST_FEC_SUPPORT_H

#include "FecFakeControl.h"
#include "common/ScriptedLibrary.h"
#include "common/TraceCapture.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/FecViewController.h"
#include "playlayer/UserMessage.h"
#include "playlayer/VidmoctlLib.h"
#include "playlayer/VidmoctlProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dlfcn.h>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The scripted library of the view-controller tests (see FecFakeControl.h).
class FecFake : public ScriptedLibrary {
public:
    FecFake() : ScriptedLibrary(FEC_FAKE_VIDMOCTL_PATH, "FecFake_")
    {
        Bind(m_setResult, "FecFake_SetResult");
        Bind(m_setPoint, "FecFake_SetPoint");
        Bind(m_waitCalls, "FecFake_WaitCalls");
        Bind(m_getSub, "FecFake_GetSub");
        Reset();
    }

    void SetResult(const char *name, bool result) { m_setResult(name, result ? TRUE : FALSE); }
    void SetPoint(float x, float y) { m_setPoint(x, y); }
    bool WaitCalls(const char *prefix, int count, int timeoutMs = 10000)
    {
        return m_waitCalls(prefix, count, timeoutMs) != FALSE;
    }

    struct Sub {
        VIDMO_FEC_PARAM block{};
        HWND window = nullptr;
        bool hasCallback = false;
    };
    bool GetSub(LONG sub, Sub *out) const
    {
        BOOL callback = FALSE;
        const bool ok = m_getSub(sub, &out->block, &out->window, &callback) != FALSE;
        out->hasCallback = callback != FALSE;
        return ok;
    }
    Sub SubState(LONG sub) const
    {
        Sub s;
        EXPECT_TRUE(GetSub(sub, &s)) << "sub-port " << sub;
        return s;
    }

    // Every call since the last Clear (all of them when `prefix` is empty, else those beginning with it).
    std::vector<std::string> Calls(const std::string &prefix = "") const
    {
        std::vector<std::string> calls;
        for (const std::string &call : RecordedCalls())
            if (call.rfind(prefix, 0) == 0) calls.push_back(call);
        return calls;
    }

private:
    FecFake_SetResult_t m_setResult = nullptr;
    FecFake_SetPoint_t m_setPoint = nullptr;
    FecFake_WaitCalls_t m_waitCalls = nullptr;
    FecFake_GetSub_t m_getSub = nullptr;
};

// Collects the string numbers (and details) of the messages shown to the user while it lives.
class MessageCapture {
public:
    MessageCapture() { SetUserMessageSink(&MessageCapture::Sink, this); }
    ~MessageCapture() { SetUserMessageSink(nullptr, nullptr); }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<DWORD> Numbers() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_numbers;
    }
    std::vector<std::string> Details() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_details;
    }

private:
    static void Sink(void *user, DWORD number, const char *detail)
    {
        auto *self = static_cast<MessageCapture *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_numbers.push_back(number);
        self->m_details.emplace_back(detail);
    }

    mutable std::mutex m_lock;
    std::vector<DWORD> m_numbers;
    std::vector<std::string> m_details;
};

// Checks a final state until it holds or the time is up (for states that, once reached, stay).
inline bool Eventually(const std::function<bool()> &condition, int timeoutMs = 60000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Distinct window handles for the panes (never dereferenced by the scripted library).
inline HWND FakeWindow(int n) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1000 + 0x10 * n)); }

// Sub-ports as the controller asks for them (the scripted library numbers them 1, 2, ... in that
// order): ceiling 360, ceiling 180, ceiling PTZ 0-7, wall panorama, wall PTZ 0-7, floor 360,
// floor 180, floor PTZ 0-7.
struct ExpectedSubs {
    LONG pano360;
    LONG pano180;  // 0: none
    LONG ptz0;
};
inline ExpectedSubs SubsOf(int placeType)
{
    switch (placeType) {
    case 3: return {1, 2, 3};
    case 1: return {11, 0, 12};
    case 2: return {20, 21, 22};
    default: return {0, 0, 0};
    }
}

// A controller playing a file of the scripted library, its sub-ports created and its pane windows set:
// the 180 pane FakeWindow(1), the 360 pane FakeWindow(0), PTZ pane j FakeWindow(2 + j).
class FecController : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctl = std::make_unique<CFecViewController>(fake.lib);
        ASSERT_TRUE(ctl->OpenLocalFile("/media/a.mp4"));
        ASSERT_TRUE(ctl->Play(FakeWindow(11)));
        ASSERT_TRUE(ctl->InitFECPorts());
        HWND ptz[8];
        for (int j = 0; j < 8; ++j) ptz[j] = FakeWindow(2 + j);
        ctl->SetPaneWindows(FakeWindow(1), FakeWindow(0), ptz);
        fake.Clear();
    }
    void TearDown() override { ctl.reset(); }

    FecFake fake;
    std::unique_ptr<CFecViewController> ctl;
};

#endif
