// The heart links' watchdog on its own: which entries a tick calls, by
// period, arming and data seen; removal from inside a callback.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/cms/CheckProxy.h"

namespace {

constexpr uint32_t kGuardMs = 20000;

struct Calls {
    std::map<int32_t, int> count;  // by entry index; written on the watchdog thread, read after the awaited tick
    CheckProxy *proxy = nullptr;
    int32_t removeOnCall = -1;
};

struct EntryUser {
    Calls *calls;
    int32_t index;
};

int32_t OnCheck(void *user, void *buffer, uint32_t length, int32_t status) {
    EntryUser *e = static_cast<EntryUser *>(user);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(status, 10);
    ++e->calls->count[e->index];
    if (e->calls->removeOnCall == e->index) {
        EXPECT_EQ(e->calls->proxy->Unregister(e->index), 0);
    }
    return 0;
}

void Tick(CheckProxy &proxy, int n) {
    for (int i = 0; i < n; ++i) ASSERT_TRUE(proxy.TickNowAndWait(kGuardMs));
}

TEST(CheckProxy, EachPeriodCallsItsSilentEntriesOncePerPeriod) {
    CheckProxy proxy(3600 * 1000);
    Calls calls;
    calls.proxy = &proxy;
    EntryUser users[] = {{&calls, 1}, {&calls, 2}, {&calls, 3}, {&calls, 4}};
    ASSERT_EQ(proxy.Register({1, OnCheck, &users[0], 20000}), 0);
    ASSERT_EQ(proxy.Register({2, OnCheck, &users[1], 25000}), 0);
    ASSERT_EQ(proxy.Register({3, OnCheck, &users[2], 30000}), 0);
    ASSERT_EQ(proxy.Register({4, OnCheck, &users[3], 12345}), 0);  // counted as 20 s
    EXPECT_EQ(proxy.Count(), 4);
    // Ticks of 5 s: 20 s = 4, 25 s = 5, 30 s = 6. An entry is armed by its
    // first period and called at the end of each later silent one.
    struct Step {
        int ticks;                    // ticks up to this point in all
        std::map<int32_t, int> want;  // calls so far
    };
    const Step steps[] = {
        {4, {}},
        {5, {}},
        {6, {}},
        {8, {{1, 1}, {4, 1}}},
        {10, {{1, 1}, {4, 1}, {2, 1}}},
        {12, {{1, 2}, {4, 2}, {2, 1}, {3, 1}}},
        {30, {{1, 6}, {4, 6}, {2, 5}, {3, 4}}},
    };
    int done = 0;
    for (const Step &s : steps) {
        Tick(proxy, s.ticks - done);
        done = s.ticks;
        std::map<int32_t, int> seen;
        for (const auto &kv : calls.count)
            if (kv.second > 0) seen[kv.first] = kv.second;
        EXPECT_EQ(seen, s.want) << "after " << s.ticks << " ticks";
    }
    for (int32_t i = 1; i <= 4; ++i) EXPECT_EQ(proxy.Unregister(i), 0);
    EXPECT_FALSE(proxy.ThreadRunning()) << "no entry, no thread";
}

TEST(CheckProxy, DataSeenSkipsTheCallOfThatPeriod) {
    CheckProxy proxy(3600 * 1000);
    Calls calls;
    calls.proxy = &proxy;
    EntryUser user{&calls, 7};
    ASSERT_EQ(proxy.Register({7, OnCheck, &user, 20000}), 0);
    Tick(proxy, 4);  // armed
    proxy.MarkDataSeen(7);
    Tick(proxy, 4);
    EXPECT_EQ(calls.count[7], 0);
    Tick(proxy, 4);
    EXPECT_EQ(calls.count[7], 1);
    EXPECT_EQ(proxy.Unregister(7), 0);
}

TEST(CheckProxy, IndexesAndRemovalFromACallback) {
    ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
    CheckProxy proxy(3600 * 1000);
    Calls calls;
    calls.proxy = &proxy;
    EntryUser user{&calls, 2047};
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(proxy.Register({2048, OnCheck, &user, 20000}), -1);
    EXPECT_EQ(proxy.Register({-1, OnCheck, &user, 20000}), -1);
    EXPECT_EQ(proxy.Unregister(2048), -1);
    SdkErrorCode error = 0;
    GetGlobalCtrl()->GetLastError(&error);
    EXPECT_EQ(error, 17);
    EXPECT_EQ(proxy.Unregister(5), -1) << "not registered";
    ASSERT_EQ(proxy.Register({2047, OnCheck, &user, 20000}), 0);
    calls.removeOnCall = 2047;
    Tick(proxy, 8);
    EXPECT_EQ(calls.count[2047], 1);
    EXPECT_EQ(proxy.Count(), 0);
    Tick(proxy, 8);
    EXPECT_EQ(calls.count[2047], 1) << "removed entries are not called";
    // A new entry reuses the thread that stayed.
    ASSERT_EQ(proxy.Register({3, OnCheck, &user, 20000}), 0);
    EXPECT_EQ(proxy.Unregister(3), 0);
    EXPECT_FALSE(proxy.ThreadRunning());
    GetGlobalCtrl()->Fini();
}

}  // namespace
