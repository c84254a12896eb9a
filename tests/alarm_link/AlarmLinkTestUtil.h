// Shared pieces of the alarm-channel tests: a logged-in simulated device with
// an alarm pusher, the application's message and exception callbacks
// recorded, and waits on what they received. The shared watchdog ticks only
// when a test asks (its period is lengthened for the test).
#ifndef ALARM_LINK_TEST_UTIL_H
#define ALARM_LINK_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimAlarm.h"
#include "LoginTestUtil.h"
#include "alarm/AlarmFixtures.h"
#include "module/alarm/AlarmEngine.h"
#include "module/alarm/TimeoutProxy.h"

namespace alarmtest {

using logintest::Bytes;
using logintest::LastError;

constexpr uint32_t kGuardMs = 30000;
constexpr uint32_t kAlarmInfoType = 20;  // 24-byte alarm-info record
constexpr LONG kAlarmInfoCommand = 0x1100;
constexpr DWORD kReconnecting = 0x8006;
constexpr DWORD kReconnected = 0x8016;
constexpr DWORD kChannelBroken = 0x8002;

struct Message {
    LONG command;
    Bytes record;
    std::vector<std::string> pointerFaults;  // pointer checks that failed in the callback
};

// Checks the pointer fields of a delivered record while its buffer is alive.
inline std::vector<std::string> CheckPointers(const std::vector<alarmfix::PointerCheck> &checks, const char *buffer,
                                              DWORD length) {
    std::vector<std::string> faults;
    for (const alarmfix::PointerCheck &c : checks) {
        const std::string where = "pointer at " + std::to_string(c.at);
        if (c.at + sizeof(void *) > length) {
            faults.push_back(where + " outside the record");
            continue;
        }
        const uint8_t *p;
        memcpy(&p, buffer + c.at, sizeof(p));
        if (c.target == alarmfix::kNull) {
            if (p) faults.push_back(where + " not null");
        } else if (c.target == alarmfix::kOutside) {
            const Bytes want = alarmfix::Decode(c.outsideHex);
            if (!p || memcmp(p, want.data(), want.size()) != 0) faults.push_back(where + " misses the list");
        } else if (p != reinterpret_cast<const uint8_t *>(buffer) + c.target) {
            faults.push_back(where + " does not address offset " + std::to_string(c.target));
        }
    }
    return faults;
}
struct Exception {
    DWORD type;
    LONG user;
    LONG handle;
};

// A 24-byte alarm-info record whose first word (big-endian) is `alarmType`.
inline Bytes AlarmInfoRecord(uint32_t alarmType) {
    Bytes r(24, 0);
    r[0] = (uint8_t)(alarmType >> 24);
    r[1] = (uint8_t)(alarmType >> 16);
    r[2] = (uint8_t)(alarmType >> 8);
    r[3] = (uint8_t)alarmType;
    return r;
}
inline uint32_t FirstWord(const Bytes &b) {
    uint32_t v = 0;
    if (b.size() >= 4) memcpy(&v, b.data(), 4);
    return v;
}

class AlarmLinkTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        logintest::LoginTest::SetUp();
        GetTimeoutProxy()->SetTickPeriod(3600 * 1000);
        ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(&AlarmLinkTest::OnMessage, this));
        ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &AlarmLinkTest::OnException, this));
        ASSERT_TRUE(NET_VIG_SetReconnect(20, TRUE));
    }
    void TearDown() override {
        NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr);
        NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
        logintest::LoginTest::TearDown();
        GetTimeoutProxy()->SetTickPeriod(TimeoutProxy::kDefaultTickMs);
    }

    // A device of `version` (with the set-up block bit of device information
    // byte 56 when `setupBlock`), its alarm pusher, and a login to it.
    LONG StartAlarmDevice(uint32_t version = 0x0300209C, bool setupBlock = false) {
        devsim::LoginConfig config;
        config.deviceVersion = version;
        // Byte 62 of the 80-byte login content becomes device information byte 56.
        if (setupBlock) config.content[62] |= 0x04;
        else config.content[62] &= (uint8_t)~0x04;
        m_device = StartDevice(config);
        m_pusher = devsim::InstallAlarmPusher(*m_sim);
        return LoginAdmin();
    }

    // The hooks run on the library's thread that called back, outside the
    // fixture's lock (they may close a channel); they are set under it.
    static BOOL OnMessage(LONG command, NET_VIG_ALARMER *, char *buffer, DWORD length, void *user) {
        AlarmLinkTest *self = static_cast<AlarmLinkTest *>(user);
        std::function<void(LONG)> hook;
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            Message m{command, Bytes(buffer, buffer + length), {}};
            if (self->m_pointerChecks) m.pointerFaults = CheckPointers(*self->m_pointerChecks, buffer, length);
            self->m_messages.push_back(std::move(m));
            hook = self->m_onMessage;
        }
        self->m_cond.notify_all();
        if (hook) hook(command);
        return TRUE;
    }
    static void OnException(DWORD type, LONG userId, LONG handle, void *user) {
        AlarmLinkTest *self = static_cast<AlarmLinkTest *>(user);
        std::function<void(DWORD, LONG)> hook;
        {
            std::lock_guard<std::mutex> guard(self->m_lock);
            self->m_exceptions.push_back({type, userId, handle});
            hook = self->m_onException;
        }
        self->m_cond.notify_all();
        if (hook) hook(type, handle);
    }
    void SetOnMessage(std::function<void(LONG)> hook) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_onMessage = std::move(hook);
    }
    void SetOnException(std::function<void(DWORD, LONG)> hook) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_onException = std::move(hook);
    }

    bool WaitMessages(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_messages.size() >= count; });
    }
    size_t CountOf(DWORD type) {
        size_t n = 0;
        for (const Exception &e : m_exceptions)
            if (e.type == type) ++n;
        return n;
    }
    bool WaitException(DWORD type, size_t count = 1) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return CountOf(type) >= count; });
    }
    std::vector<Message> Messages() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }
    std::vector<Exception> Exceptions() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_exceptions;
    }
    // Pushes one alarm-info message and waits until the application has it.
    void PushAndReceive(uint32_t alarmType) {
        const size_t before = Messages().size();
        ASSERT_TRUE(m_pusher->PushMessage(kAlarmInfoType, AlarmInfoRecord(alarmType)));
        ASSERT_TRUE(WaitMessages(before + 1));
        const Message m = Messages().back();
        EXPECT_EQ(m.command, kAlarmInfoCommand);
        EXPECT_EQ(m.record.size(), 216u);
        EXPECT_EQ(FirstWord(m.record), alarmType);
    }
    // Waits until the channel's receive callback has returned (a tick meeting
    // a running delivery leaves the link alone).
    void Settle(LONG handle) {
        CAlarmSession *session = GetAlarmEngine()->GetSessionUnchecked(handle);
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(session->WaitReceived(0, kGuardMs));
    }
    // Ticks the watchdog `count` times, each tick finished on return.
    void Tick(int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(GetTimeoutProxy()->TickNowAndWait(kGuardMs));
    }

    std::shared_ptr<devsim::LoginDevice> m_device;
    std::shared_ptr<devsim::AlarmPusher> m_pusher;
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Message> m_messages;
    std::vector<Exception> m_exceptions;
    std::function<void(LONG)> m_onMessage;  // guarded by m_lock
    const std::vector<alarmfix::PointerCheck> *m_pointerChecks = nullptr;  // guarded by m_lock
    std::function<void(DWORD, LONG)> m_onException;  // guarded by m_lock
};

}  // namespace alarmtest

#endif  // ALARM_LINK_TEST_UTIL_H
