// Playbacks ended from inside their own callbacks (the data callbacks on the
// receive thread, the setter's call with the known header, the callback of a
// direction change) by the stop export and by the logout of their user, and
// ended on one thread while another steers them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "../export_playback/PlaybackTestUtil.h"
#include "WaitDeadline.h"
#include "base/common/SessionLifetime.h"
#include "module/vod/NetVODEngine.h"

namespace {

using namespace playbacktest;

constexpr int kEventMs = 10000;

// What the stop from inside must leave: every deferred join and release done
// (the command thread and the link's receive thread ended) and no playback left.
void ExpectAllEnded() {
    EXPECT_TRUE(WaitForLaterWork(30000 * kWaitScale));
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
}

enum class StopBy { StopExport, Logout };
enum class Via { V30, V40 };

// A data callback that ends its playback when the delivery of `type` comes,
// and counts every call that comes after that end returned.
struct Stopper {
    DWORD type = 0;
    StopBy by = StopBy::StopExport;
    LONG user = -1;
    LONG handle = -1;
    std::mutex lock;
    std::condition_variable cv;
    bool stopped = false;
    BOOL result = FALSE;
    std::atomic<int> late{0};

    static void OnData(LONG handle, DWORD type, BYTE *, DWORD, void *context) {
        Stopper *s = static_cast<Stopper *>(context);
        {
            std::lock_guard<std::mutex> guard(s->lock);
            if (s->stopped) {
                ++s->late;
                return;
            }
        }
        if (type != s->type) return;
        const BOOL result = s->by == StopBy::StopExport ? NET_VIG_StopPlayBack(handle) : NET_VIG_Logout_V30(s->user);
        std::lock_guard<std::mutex> guard(s->lock);
        s->result = result;
        s->stopped = true;
        s->cv.notify_all();
    }
    bool WaitStopped() {
        std::unique_lock<std::mutex> guard(lock);
        return cv.wait_until(guard, WaitDeadline(kEventMs), [this] { return stopped; });
    }
};

BOOL SetCallBack(Via via, LONG handle, Stopper *s) {
    return via == Via::V30 ? NET_VIG_SetPlayDataCallBack(handle, &Stopper::OnData, s)
                           : NET_VIG_SetPlayDataCallBack_V40(handle, &Stopper::OnData, s);
}

class LifetimePlaybackTest : public PlaybackTest {};

// Each callback of a playback, each way to end it from inside: the call
// returns TRUE, no callback follows, the playback's threads end.
TEST_F(LifetimePlaybackTest, EndedFromInsideItsCallbacks) {
    enum class Start { ByName, ByTime };
    struct Case {
        const char *name;
        Start start;
        Via via;
        DWORD type;              // the delivery that ends the playback
        bool directionChange;    // the delivery comes from a reverse control on the test's thread
    };
    const Case cases[] = {
        {"setter's call with the known header", Start::ByName, Via::V30, 1, false},
        {"second setter's call with the known header", Start::ByName, Via::V40, 1, false},
        {"data on the receive thread", Start::ByName, Via::V30, 2, false},
        {"data to the second callback", Start::ByName, Via::V40, 2, false},
        {"media header on the receive thread", Start::ByTime, Via::V30, 1, false},
        {"direction change", Start::ByName, Via::V30, 11, true},
    };
    for (StopBy by : {StopBy::StopExport, StopBy::Logout}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (by == StopBy::Logout ? ", logout" : ", stop"));
            const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
            ASSERT_GE(u, 0);
            NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 3);
            const LONG h = c.start == Start::ByName ? NET_VIG_PlayBackByName(u, kFirst, nullptr)
                                                    : NET_VIG_PlayBackByTime(u, 1, &from, &to, nullptr);
            ASSERT_GE(h, 0) << LastError();
            Stopper s;
            s.type = c.type;
            s.by = by;
            s.user = u;
            s.handle = h;
            EXPECT_TRUE(SetCallBack(c.via, h, &s)) << LastError();
            if (c.directionChange) {
                NET_VIG_TIME at = Time(3, 0, 1);
                EXPECT_TRUE(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAY_REVERSE, &at, sizeof(at), nullptr, nullptr))
                    << LastError();
            } else if (c.start == Start::ByTime || c.type != 1) {
                EXPECT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr)) << LastError();
            }
            ASSERT_TRUE(s.WaitStopped());
            EXPECT_TRUE(s.result) << LastError();
            ExpectAllEnded();
            EXPECT_EQ(s.late.load(), 0);
            // The handle is gone.
            EXPECT_FALSE(NET_VIG_StopPlayBack(h));
            if (by == StopBy::StopExport) {
                EXPECT_TRUE(NET_VIG_Logout_V30(u));
            }
            m_playback->Stop();
            m_playback.reset();
        }
    }
}

// A stop from inside the data callback right after a position request: the
// command thread then waits for the receive thread to pause its delivery, and
// the stop must not wait for the command thread.
TEST_F(LifetimePlaybackTest, StopInsideTheDataCallbackWhileAPositionChangeWaitsForIt) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    ASSERT_GE(u, 0);
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    struct Context {
        std::mutex lock;
        std::condition_variable cv;
        bool done = false;
        BOOL position = FALSE, stop = FALSE;
    } context;
    auto onData = [](LONG handle, DWORD type, BYTE *, DWORD, void *user) {
        Context *c = static_cast<Context *>(user);
        if (type != 2) return;
        {
            std::lock_guard<std::mutex> guard(c->lock);
            if (c->done) return;
        }
        const BOOL position = NET_VIG_PlayBackControl(handle, NET_VIG_PLAYSETPOS, 50, nullptr);
        const BOOL stop = NET_VIG_StopPlayBack(handle);
        std::lock_guard<std::mutex> guard(c->lock);
        c->position = position;
        c->stop = stop;
        c->done = true;
        c->cv.notify_all();
    };
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, onData, &context));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    {
        std::unique_lock<std::mutex> guard(context.lock);
        ASSERT_TRUE(context.cv.wait_until(guard, WaitDeadline(kEventMs), [&] { return context.done; }));
    }
    EXPECT_TRUE(context.position);
    EXPECT_TRUE(context.stop);
    ExpectAllEnded();
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// Controls on one thread while another stops the playback: each control
// either works or fails with 12 once the handle is gone, and the stop waits
// for none of them longer than their own work.
TEST_F(LifetimePlaybackTest, ControlsOnOneThreadWhileAnotherStops) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 1);
    ASSERT_GE(u, 0);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
        ASSERT_GE(h, 0) << LastError();
        std::atomic<bool> started{false}, stopReturned{false};
        std::atomic<int> unexpected{0};
        std::thread controls([&] {
            const NET_VIG_TIME at = Time(3, 0, 1);
            // Until a round after the stop returned, in which every control
            // must fail with 12 (the handle is gone); bounded by the deadline.
            const auto giveUp = WaitDeadline(kEventMs);
            while (std::chrono::steady_clock::now() < giveUp) {
                const bool last = stopReturned.load();
                started = true;
                DWORD value = 0;
                std::vector<std::pair<BOOL, LONG>> results;
                auto run = [&](BOOL ok) { results.emplace_back(ok, LastError()); };
                run(NET_VIG_PlayBackControl_V40(h, NET_VIG_PLAYSETTIME, (void *)&at, sizeof(at), nullptr, nullptr));
                run(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSETPOS, 30, nullptr));
                run(NET_VIG_PlayBackControl(h, NET_VIG_PLAYGETPOS, 0, &value));
                run(NET_VIG_PlayBackControl(h, NET_VIG_PLAYRESTART, 0, nullptr));
                run(NET_VIG_PlayBackControl(h, NET_VIG_PLAYFAST, 0, nullptr));
                run(NET_VIG_PlayBackControl(h, NET_VIG_GETTOTALFRAMES, 0, &value));
                if (!last) continue;
                for (const auto &r : results)
                    if (r.first || r.second != 12) ++unexpected;
                return;
            }
            ++unexpected;  // the stop never returned
        });
        const auto giveUp = WaitDeadline(kEventMs);
        while (!started.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
        EXPECT_TRUE(started.load());
        EXPECT_TRUE(NET_VIG_StopPlayBack(h)) << LastError();
        stopReturned = true;
        controls.join();
        EXPECT_EQ(unexpected.load(), 0);
        EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
