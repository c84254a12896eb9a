// A simulated push device logs on to the library's listen server and keeps
// that connection as its heart link: a command of the login goes over it,
// the watchdog notices the device falling silent and its return, and the
// logout ends the link.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "Brevant.h"
#include "DevSimHeartLink.h"
#include "PrivateSecrets.h"
#include "PushLogon.h"
#include "base/codec/LoginSecrets.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/cms/CheckProxy.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kGuardMs = 20000;
constexpr uint32_t kCmd = 0x20001;

SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

struct Seen {
    std::mutex lock;
    std::condition_variable cond;
    std::vector<std::pair<DWORD, LONG>> exceptions;
    static void CALLBACK OnException(DWORD type, LONG user, LONG, void *self) {
        Seen *s = static_cast<Seen *>(self);
        std::lock_guard<std::mutex> guard(s->lock);
        s->exceptions.emplace_back(type, user);
        s->cond.notify_all();
    }
    static LONG CALLBACK OnRegister(LONG, char *, void *response, void *) {
        if (response) memset(response, 0, 3);  // the default heartbeat period and count
        return 0;
    }
    bool WaitFor(DWORD type, LONG user) {
        std::unique_lock<std::mutex> guard(lock);
        return cond.wait_for(guard, std::chrono::milliseconds(kGuardMs), [&] {
            for (const auto &e : exceptions)
                if (e.first == type && e.second == user) return true;
            return false;
        });
    }
};

TEST(HeartLinkEndToEnd, PushDeviceLogsOnAndItsLoginsCommandsUseTheHeartLink) {
    ASSERT_TRUE(NET_VIG_Init());
    PrivateSecrets secrets;
    ASSERT_EQ(SetLoginSecretsFile(secrets.Path().c_str()), 0);
    GetCheckProxy()->SetTickPeriod(3600 * 1000);
    Seen seen;
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &Seen::OnException, &seen));
    ASSERT_TRUE(NET_VIG_SetRegisterCallBack(&Seen::OnRegister, &seen));
    PushLogon logon;
    ASSERT_NO_FATAL_FAILURE(LogOnPushDevice("push-cam-9", "SERIAL-0009", &logon));
    const LONG listener = logon.listener;
    const int32_t user = logon.user;
    devsim::HeartLinkDevice device(logon.heart);  // the device keeps its logon connection

    device.SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {0x42, 0x43}});
    const uint8_t request[3] = {7, 8, 9};
    uint8_t answer[8] = {};
    uint32_t received = 0;
    ASSERT_EQ(SimpleCommandToDvr(user, kCmd, request, sizeof(request), 0, answer, sizeof(answer), &received), 0)
        << LastError();
    EXPECT_EQ(Bytes(answer, answer + received), Bytes({0x42, 0x43}));
    ASSERT_TRUE(device.WaitForCommands(1, kGuardMs));
    const devsim::HeartLinkMessage sent = device.Commands()[0];
    EXPECT_EQ(sent.header, Bytes({0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 1, 0, 0, 2, 0, 1, 0, 0, 0, 1, 0, 0, 0, 3}));
    EXPECT_EQ(sent.content, Bytes({7, 8, 9}));

    // Silent for two check periods of 20 s (eight 5-s ticks): the link is
    // reported lost; a heartbeat brings it back.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(GetCheckProxy()->TickNowAndWait(kGuardMs));
    EXPECT_TRUE(seen.WaitFor(0x8000, user));
    ASSERT_TRUE(device.SendKeepAlive(1));
    EXPECT_TRUE(seen.WaitFor(0x8017, user));
    ASSERT_TRUE(device.WaitForResponses(1, kGuardMs));

    EXPECT_TRUE(NET_VIG_Logout_V30(user));
    EXPECT_TRUE(device.WaitClientClosed(kGuardMs));
    EXPECT_TRUE(NET_VIG_StopListen_V30(listener));
    NET_VIG_SetRegisterCallBack(nullptr, nullptr);
    NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
    GetCheckProxy()->SetTickPeriod(CheckProxy::kDefaultTickMs);
    SetLoginSecretsFile(nullptr);
    NET_VIG_Cleanup();
}

}  // namespace
