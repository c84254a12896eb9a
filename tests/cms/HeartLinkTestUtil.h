// Shared pieces of the heart-link tests: push logins in the user table whose
// heart links run against a simulated push device on loopback connections,
// and the application's callbacks recorded. The watchdog ticks only when a
// test asks (its period is lengthened for the tests).
#ifndef HEART_LINK_TEST_UTIL_H
#define HEART_LINK_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimHeartLink.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/cms/CheckProxy.h"
#include "module/cms/CmsEngine.h"
#include "module/messcallback/MsgCallBack.h"

namespace cmstest {

using Bytes = std::vector<uint8_t>;
// Upper limit in milliseconds for the waits below. They return as soon as their condition holds,
// so the full 20 s is spent only when a test is failing.
constexpr uint32_t kGuardMs = 20000;
constexpr char kDeviceId[] = "push-device-7";
constexpr char kSerial[] = "DS-SIM0001-PUSH";

// Starts from -1, so a code that was never stored is not mistaken for 0.
inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

struct PostedException {
    uint32_t type;
    int32_t user;
    int32_t handle;
};

// The alarmer and the record are copies, so a test can examine them after the callback has
// returned.
struct DeliveredMessage {
    int32_t command;
    NET_VIG_ALARMER alarmer;
    Bytes record;
};

struct Registered {
    int32_t user;
    Bytes device;
    bool responseSeenFirst;  // the device had the answer to its logout when the application heard of it
};

// A user or handle of -1 means there is nothing to release, and TearDown skips it. A test that
// stops its link itself must set `handle` back to -1, or the link would be stopped twice.
struct PushLink {
    int32_t user = -1;
    int32_t handle = -1;
    std::unique_ptr<devsim::HeartLinkDevice> device;
};

// The library gets the static callbacks together with `this` as their user pointer. They append
// what they are told to the vectors under m_lock and signal m_cond, on which the Wait functions
// sleep in the test's thread.
class HeartLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        CMsgCallBack *messages = GetMsgCallBackInstance();
        ASSERT_NE(messages, nullptr);
        messages->SetExceptionCallBackV30(0, nullptr, &HeartLinkTest::OnException, this);
        messages->SetMessageCallBackV30(&HeartLinkTest::OnMessage, this);
        messages->SetRegisterCallBack(&HeartLinkTest::OnRegister, this);
        // One hour (3,600,000 ms), far longer than a test runs, so the ticks a test sees are those
        // it asks for through Tick.
        GetCheckProxy()->SetTickPeriod(3600 * 1000);
        CCmsSession::SetReplyWaitForTest(0);
    }
    void TearDown() override {
        // The link is stopped while its device and its login still exist. The device end goes
        // next, and the login the link was started for goes last.
        for (PushLink &link : m_links) {
            if (link.handle >= 0) GetCmsEngine()->StopCmsWork(link.handle);
            link.device.reset();
            if (link.user >= 0) GetUserCtrl()->DelUser(link.user);
        }
        m_links.clear();
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        // These settings are not part of the fixture object, so they are put back for tests that
        // run later in the same process.
        GetCheckProxy()->SetTickPeriod(CheckProxy::kDefaultTickMs);
        CCmsSession::SetReplyWaitForTest(0);
    }

    // A push login (device information byte 68 = `periodByte`) and its
    // running heart link; the returned reference stays valid for the test.
    PushLink &StartLink(uint8_t periodByte = 0, uint16_t heartbeat = 15, uint8_t limit = 3) {
        m_links.emplace_back();
        PushLink &link = m_links.back();
        int client = -1, device = -1;
        // EXPECT is used throughout this function because the ASSERT macros return without a
        // value, which a function returning a reference cannot do.
        EXPECT_TRUE(devsim::HeartLinkDevice::MakeLoopbackPair(&client, &device));
        USER_LOGIN_RECORD record;
        memset(&record, 0, sizeof(record));
        record.devUserId = 0x1234;
        record.devAddress.family = 2;
        strcpy(record.userName, kDeviceId);
        memcpy(record.password, "0123456789abcdef", 16);
        // Copies 16 bytes: the 15 characters of the serial and its terminating zero.
        memcpy(record.summary.serial, kSerial, sizeof(kSerial));
        record.summary.value62 = 0x0203;
        record.summary.zero68 = periodByte;
        record.summary.pushLogin = 1;
        record.summary.pushSocket = (uint32_t)client;
        // The handle does not exist until StartCmsWork has run, so the login starts with -1 and
        // gets the real index from SetHeartLinkIndex below.
        record.summary.heartLinkIndex = -1;
        EXPECT_EQ(GetUserCtrl()->AddUser(&record, &link.user), 0);
        EXPECT_EQ(GetCmsEngine()->Init(), 0);
        EXPECT_EQ(GetCmsEngine()->StartCmsWork(link.user, &link.handle, client, heartbeat, limit), 0) << LastError();
        GetUserCtrl()->SetHeartLinkIndex(link.user, link.handle);
        // With no link started, nothing else here would close the client end of the pair.
        if (link.handle < 0) close(client);
        link.device = std::make_unique<devsim::HeartLinkDevice>(device);
        return link;
    }

    // Ticks the watchdog `n` times, each tick awaited.
    static void Tick(int n) {
        // A failed ASSERT leaves Tick but not the test that called it, which runs on with fewer
        // ticks than it wanted.
        for (int i = 0; i < n; ++i) ASSERT_TRUE(GetCheckProxy()->TickNowAndWait(kGuardMs));
    }

    // `count` is the total since the test began, not the number of new ones. The condition is
    // checked before sleeping, so an exception posted before the call is counted as well.
    bool WaitException(uint32_t type, size_t count = 1) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return Count(type) >= count; });
    }
    size_t ExceptionCount(uint32_t type) {
        std::lock_guard<std::mutex> guard(m_lock);
        return Count(type);
    }
    // Returns a copy made under the lock, so later callbacks do not disturb a caller that is going
    // through it.
    std::vector<PostedException> Exceptions() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_exceptions;
    }
    bool WaitMessages(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_messages.size() >= count; });
    }
    std::vector<DeliveredMessage> Messages() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }
    // Counts from the start of the test, like WaitException.
    bool WaitRegistered(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_registered.size() >= count; });
    }
    std::vector<Registered> RegisteredCalls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_registered;
    }

    // The device whose logout the register callback checks for an answer first.
    devsim::HeartLinkDevice *m_logoutDevice = nullptr;
    // Run by the register and message callbacks (on the library's thread that called them).
    std::function<void()> m_onGone;
    // OnMessage reads this without taking m_lock, so set it before messages can arrive.
    std::function<void()> m_onMessage;

private:
    // Callers hold m_lock. It is not recursive, so taking it again here would deadlock.
    size_t Count(uint32_t type) const {
        size_t n = 0;
        for (const PostedException &e : m_exceptions) n += e.type == type;
        return n;
    }
    static void CALLBACK OnException(DWORD type, LONG user, LONG handle, void *self) {
        HeartLinkTest *t = static_cast<HeartLinkTest *>(self);
        std::lock_guard<std::mutex> guard(t->m_lock);
        t->m_exceptions.push_back({type, user, handle});
        t->m_cond.notify_all();
    }
    static BOOL CALLBACK OnMessage(LONG command, NET_VIG_ALARMER *alarmer, char *buffer, DWORD length, void *self) {
        HeartLinkTest *t = static_cast<HeartLinkTest *>(self);
        // Runs before the lock is taken, so the hook may itself use the fixture's functions that
        // lock m_lock.
        if (t->m_onMessage) t->m_onMessage();
        std::lock_guard<std::mutex> guard(t->m_lock);
        DeliveredMessage m{command, *alarmer, Bytes(buffer, buffer + length)};
        t->m_messages.push_back(m);
        t->m_cond.notify_all();
        return TRUE;
    }
    static LONG CALLBACK OnRegister(LONG user, char *device, void *response, void *self) {
        HeartLinkTest *t = static_cast<HeartLinkTest *>(self);
        EXPECT_EQ(response, nullptr) << "a device that went away needs no answer";
        bool answered = false;
        // Waits up to 5 s for the device to have one response. This happens outside m_lock, so the
        // test's thread can still read the records meanwhile.
        if (t->m_logoutDevice) answered = t->m_logoutDevice->WaitForResponses(1, 5000);
        // The hook finishes before the call is recorded. Once WaitRegistered succeeds, a test can
        // therefore rely on what the hook did, such as a link it stopped.
        if (t->m_onGone) t->m_onGone();
        std::lock_guard<std::mutex> guard(t->m_lock);
        // Copies a fixed 116 bytes, so `device` must point to at least that many. Tests look at
        // single offsets in the copy, such as byte 100.
        t->m_registered.push_back({user, Bytes(device, device + 116), answered});
        t->m_cond.notify_all();
        return 0;
    }

    // Guards the three record vectors below, which callbacks fill while the test's thread reads
    // them. m_links is outside it and is not touched by the callbacks.
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<PostedException> m_exceptions;
    std::vector<DeliveredMessage> m_messages;
    std::vector<Registered> m_registered;
    std::deque<PushLink> m_links;  // references stay valid as links are added
};

}  // namespace cmstest

#endif  // HEART_LINK_TEST_UTIL_H
