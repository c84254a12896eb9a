// Listen servers stopped, cleaned up or logged out from inside the callbacks
// that their workers run (alarm messages, push logons, link responses), and
// push searches whose device connects back twice or while the search closes.
#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimLogin.h"
#include "DevSimPushDevice.h"
#include "ListenTestUtil.h"
#include "PrivateSecrets.h"
#include "WaitDeadline.h"
#include "base/codec/LoginSecrets.h"
#include "base/common/SessionLifetime.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenEngine.h"
#include "module/monitor/ListenSession.h"
#include "module/preview/NetPreviewSession.h"
#include "module/search/NetSearchEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int kGuardMs = 20000;

char *Text(const char *s) { return const_cast<char *>(s); }

uint32_t GuardScaled() { return (uint32_t)(kGuardMs * kWaitScale); }

void PutBE32(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

void PutLE32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }

void PutBE16(Bytes &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}

// An alarm datagram with two alarm-info records (host order).
Bytes TwoRecordDatagram(bool bigEndianLength) {
    Bytes records(48, 0);
    PutLE32(records, 0, 3);
    PutLE32(records, 24, 9);
    Bytes datagram = devsim::EncodeAlarmDatagram(2, devsim::EncodeShortSenderPrefix(10, 1, 2, 3), records);
    if (bigEndianLength) PutBE32(datagram, 0, (uint32_t)datagram.size());
    return datagram;
}

// A live-view request of `user` (offsets of the whole message).
Bytes PreviewContent(uint32_t user) {
    Bytes m(48 + 40, 0);
    PutBE32(m, 24, user);
    PutBE16(m, 28, 1);
    PutBE16(m, 40, 40);
    return Bytes(m.begin() + 20, m.end());
}

// Reads what `fd` still receives until the peer closes it (at most
// `timeoutMs`). True when it was closed.
bool ReadUntilClosed(int fd, int timeoutMs) {
    timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    uint8_t buffer[256];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n == 0) return true;
        if (n < 0) return errno == ECONNRESET;
    }
}

bool BoundAddressOf(int32_t handle) {
    QPR_ADDR_T bound{};
    return GetListenEngine()->GetBoundAddress(handle, &bound) == 0;
}

enum class Callback { Message, Register, Response };
enum class Action { StopListenV30, StopServer, StopListenOld, Cleanup, Logout };

const char *Name(Callback c) {
    switch (c) {
        case Callback::Message: return "message";
        case Callback::Register: return "register";
        case Callback::Response: return "response";
    }
    return "";
}

const char *Name(Action a) {
    switch (a) {
        case Action::StopListenV30: return "StopListen_V30";
        case Action::StopServer: return "StopServer";
        case Action::StopListenOld: return "StopListen";
        case Action::Cleanup: return "Cleanup";
        case Action::Logout: return "Logout_V30";
    }
    return "";
}

// Runs the case's action from inside the first callback and counts every
// callback, and those that come after the action returned.
struct Probe {
    Action action = Action::StopListenV30;
    LONG listenHandle = -1;
    LONG logoutUser = -1;
    // Called inside the callback after the action (the logout cases).
    std::function<void()> afterAction;

    std::mutex lock;
    std::condition_variable cond;
    int calls = 0;
    int callsAfter = 0;
    bool started = false;
    bool acted = false;
    BOOL result = FALSE;

    void Inside() {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++calls;
            cond.notify_all();
            if (acted) ++callsAfter;
            if (started) return;
            started = true;
        }
        BOOL r = FALSE;
        switch (action) {
            case Action::StopListenV30: r = NET_VIG_StopListen_V30(listenHandle); break;
            case Action::StopServer: r = NET_VIG_StopServer(listenHandle); break;
            case Action::StopListenOld: r = NET_VIG_StopListen(); break;
            case Action::Cleanup: r = NET_VIG_Cleanup(); break;
            case Action::Logout: r = NET_VIG_Logout_V30(logoutUser); break;
        }
        if (afterAction) afterAction();
        std::lock_guard<std::mutex> guard(lock);
        result = r;
        acted = true;
        cond.notify_all();
    }
    bool WaitCalls(int count) {
        std::unique_lock<std::mutex> guard(lock);
        return cond.wait_until(guard, WaitDeadline(kGuardMs), [&] { return calls >= count; });
    }
    bool WaitActed() {
        std::unique_lock<std::mutex> guard(lock);
        return cond.wait_until(guard, WaitDeadline(kGuardMs), [&] { return acted; });
    }

    static BOOL CALLBACK OnMessage(LONG, NET_VIG_ALARMER *, char *, DWORD, void *self) {
        static_cast<Probe *>(self)->Inside();
        return TRUE;
    }
    static LONG CALLBACK OnRegister(LONG, char *, void *, void *self) {
        static_cast<Probe *>(self)->Inside();
        return -1;
    }
    // Logs out the logon's own user id, which the callback is given.
    static LONG CALLBACK OnRegisterLogout(LONG user, char *, void *, void *self) {
        Probe *probe = static_cast<Probe *>(self);
        if (user >= 0) probe->logoutUser = user;
        probe->Inside();
        return -1;
    }
    static LONG CALLBACK OnPreview(LONG, LONG, void *, void *self) {
        static_cast<Probe *>(self)->Inside();
        return -1;
    }
};

class LifetimeListenTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(NET_VIG_Init());
        ASSERT_EQ(InstallNetPreviewSession(), 0);
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
        std::string why;
        ASSERT_TRUE(devsim::LoadLoginSecretsFile(m_secrets.Path(), &m_deviceSecrets, &why)) << why;
    }
    void TearDown() override {
        for (const auto &u : m_users)
            if (GetUserCtrl()->IsSameLogin(u.first, u.second) == 0) GetUserCtrl()->DelUser(u.first);
        NET_VIG_Cleanup();
        SetLoginSecretsFile(nullptr);
        EXPECT_TRUE(WaitForLaterWork(GuardScaled()));
    }

    // A login as a push logon leaves it, its heart link seen from 127.0.0.1.
    int32_t AddLogin(const char *name, const char *serial, bool push) {
        USER_LOGIN_RECORD login{};
        strncpy(login.userName, name, sizeof(login.userName) - 1);
        memcpy(login.summary.serial, serial, strlen(serial));
        login.summary.pushLogin = push ? 1 : 0;
        login.summary.heartLinkIndex = -1;
        QPR_MakeAddrByString(2, "10.9.8.7", 0, &login.devAddress);
        int32_t user = -1;
        if (GetUserCtrl()->AddUser(&login, &user) != 0) return -1;
        m_users.emplace_back(user, GetUserCtrl()->GetUserGeneration(user));
        QPR_ADDR_T peer{};
        QPR_MakeAddrByString(2, "127.0.0.1", 0, &peer);
        listensvc::RememberPushPeer(user, peer);
        return user;
    }

    devsim::PushLogonSpec LogonSpec() {
        devsim::PushLogonSpec spec;
        spec.deviceId = "push-cam-9";
        spec.serial = "SERIAL-0009";
        const uint8_t password[16] = {'s', 'e', 'c', 'r', 'e', 't'};
        devsim::LoginBlockEncrypt(m_deviceSecrets, password, spec.passwordBlock);
        return spec;
    }

    // Starts the listener the action stops (a V30 listener for the others);
    // its handle, or -2 for the older listener, -1 on failure.
    LONG StartListener(Action action, Probe *probe) {
        switch (action) {
            case Action::StopServer: return NET_VIG_StartServer(Text("127.0.0.1"), 0, 0);
            case Action::StopListenOld: return NET_VIG_StartListen(Text("127.0.0.1"), 0) ? -2 : -1;
            default: return NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, &Probe::OnMessage, probe);
        }
    }

    PrivateSecrets m_secrets;
    devsim::LoginSecrets m_deviceSecrets;
    std::vector<std::pair<int32_t, uint32_t>> m_users;
};

// Every listen callback stops its listener, or cleans the library up, from
// inside: the call returns its result at once, nothing more is delivered
// (the second record of a datagram, the second register callback of a
// device's second logon), and the listener's threads end.
TEST_F(LifetimeListenTest, StopOrCleanupFromInsideEachListenCallback) {
    const Callback callbacks[] = {Callback::Message, Callback::Register, Callback::Response};
    const Action actions[] = {Action::StopListenV30, Action::StopServer, Action::StopListenOld, Action::Cleanup};
    for (Callback callback : callbacks) {
        for (Action action : actions) {
            SCOPED_TRACE(std::string(Name(callback)) + " callback calls " + Name(action));
            Probe probe;
            probe.action = action;
            const LONG handle = StartListener(action, &probe);
            ASSERT_NE(handle, -1) << NET_VIG_GetLastError();
            probe.listenHandle = handle;
            sockaddr_storage server;
            socklen_t length;
            ASSERT_TRUE(listentest::ServerAddress(handle == -2 ? -1 : handle, &server, &length));
            devsim::PushDevice device(server, length);
            ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(&Probe::OnMessage, &probe));
            NET_VIG_SetRegisterCallBack(&Probe::OnRegister, &probe);
            NET_VIG_SetPreviewResponseCallBack(&Probe::OnPreview, &probe);

            int link = -1;
            switch (callback) {
                case Callback::Message:
                    EXPECT_TRUE(device.SendDatagram(TwoRecordDatagram(action == Action::StopServer)));
                    break;
                case Callback::Register: {
                    // An earlier login of the device: its notice is the first callback.
                    const devsim::PushLogonSpec spec = LogonSpec();
                    ASSERT_GE(AddLogin(spec.deviceId.c_str(), spec.serial.c_str(), true), 0);
                    link = device.SendOnly(devsim::BuildPushLogonRequest(spec));
                    break;
                }
                case Callback::Response: {
                    const int32_t user = AddLogin("push-device", "SERIAL-0010", true);
                    ASSERT_GE(user, 0);
                    link = device.SendOnly(devsim::BuildPushRequest(0x30000, PreviewContent((uint32_t)user)));
                    break;
                }
            }
            ASSERT_TRUE(probe.WaitActed()) << "the call from inside the callback did not return";
            EXPECT_TRUE(probe.result) << NET_VIG_GetLastError();
            // The deferred stop waited for the listener's workers and threads.
            EXPECT_TRUE(WaitForLaterWork(GuardScaled()));
            {
                std::lock_guard<std::mutex> guard(probe.lock);
                EXPECT_EQ(probe.calls, 1);
                EXPECT_EQ(probe.callsAfter, 0);
            }
            if (link >= 0) {
                EXPECT_TRUE(ReadUntilClosed(link, kGuardMs * kWaitScale)) << "the device's link was closed";
                close(link);
            }
            EXPECT_FALSE(BoundAddressOf(handle == -2 ? -1 : handle)) << "the listener is gone";
            if (action == Action::Cleanup) {
                ASSERT_TRUE(NET_VIG_Init());
                ASSERT_EQ(InstallNetPreviewSession(), 0);
            } else {
                NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr);
                NET_VIG_SetRegisterCallBack(nullptr, nullptr);
                NET_VIG_SetPreviewResponseCallBack(nullptr, nullptr);
            }
            for (const auto &u : m_users)
                if (GetUserCtrl()->IsSameLogin(u.first, u.second) == 0) GetUserCtrl()->DelUser(u.first);
            m_users.clear();
        }
    }
}

// Every listen callback logs out a user from inside: the logout returns
// TRUE, and what the handler does afterwards touches neither the login id
// (given to another login meanwhile) nor the socket of the live view that
// the logout ended (its descriptor number may name another socket by then).
TEST_F(LifetimeListenTest, LogoutFromInsideEachListenCallback) {
    UserCtrl *users = GetUserCtrl();
    for (Callback callback : {Callback::Message, Callback::Register, Callback::Response}) {
        SCOPED_TRACE(std::string(Name(callback)) + " callback logs out");
        Probe probe;
        probe.action = Action::Logout;
        const LONG handle = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, &Probe::OnMessage, &probe);
        ASSERT_GE(handle, 0) << NET_VIG_GetLastError();
        sockaddr_storage server;
        socklen_t length;
        ASSERT_TRUE(listentest::ServerAddress(handle, &server, &length));
        devsim::PushDevice device(server, length);
        int pair[2] = {-1, -1};
        int32_t reused = -1;
        int link = -1;
        switch (callback) {
            case Callback::Message: {
                probe.logoutUser = AddLogin("logged-on", "SERIAL-0011", false);
                ASSERT_GE(probe.logoutUser, 0);
                EXPECT_TRUE(device.SendDatagram(TwoRecordDatagram(false)));
                break;
            }
            case Callback::Register: {
                // Every id but one in use: the id the logout frees is the
                // only one the next login can get.
                uint32_t count = 0;
                users->GetUserNum(&count);
                for (uint32_t i = count; i + 1 < USER_TABLE_SIZE; ++i) ASSERT_GE(AddLogin("filler", "F", true), 0);
                probe.afterAction = [&] { reused = AddLogin("reuser", "SERIAL-0012", true); };
                NET_VIG_SetRegisterCallBack(&Probe::OnRegisterLogout, &probe);
                link = device.SendOnly(devsim::BuildPushLogonRequest(LogonSpec()));
                break;
            }
            case Callback::Response: {
                probe.logoutUser = AddLogin("push-device", "SERIAL-0013", true);
                ASSERT_GE(probe.logoutUser, 0);
                // The live view's socket was closed by the logout: a socket
                // made now may get its descriptor number.
                probe.afterAction = [&] { socketpair(AF_UNIX, SOCK_STREAM, 0, pair); };
                NET_VIG_SetPreviewResponseCallBack(&Probe::OnPreview, &probe);
                link = device.SendOnly(devsim::BuildPushRequest(0x30000, PreviewContent((uint32_t)probe.logoutUser)));
                break;
            }
        }
        ASSERT_TRUE(probe.WaitActed()) << "the logout from inside the callback did not return";
        EXPECT_TRUE(probe.result) << NET_VIG_GetLastError();
        if (callback == Callback::Message) {
            EXPECT_TRUE(probe.WaitCalls(2)) << "the listener goes on after a logout: the second record comes";
        }
        // The stop from this thread waits for the listener's workers: the
        // handler has finished when it returns.
        EXPECT_TRUE(NET_VIG_StopListen_V30(handle));
        if (link >= 0) {
            EXPECT_TRUE(ReadUntilClosed(link, kGuardMs * kWaitScale));
            close(link);
        }
        switch (callback) {
            case Callback::Message:
                break;
            case Callback::Register:
                ASSERT_GE(reused, 0);
                EXPECT_EQ(reused, probe.logoutUser) << "the freed id went to the next login";
                EXPECT_EQ(users->CheckUserIndex(reused), 0) << "the login that reuses the id stays";
                EXPECT_STREQ(users->GetUserName(reused), "reuser");
                EXPECT_EQ(users->GetDeviceInfo(reused)->heartLinkIndex, -1);
                break;
            case Callback::Response: {
                ASSERT_GE(pair[1], 0);
                uint8_t byte = 0;
                EXPECT_EQ(recv(pair[1], &byte, 1, MSG_DONTWAIT), -1) << "a reply went to another socket";
                close(pair[0]);
                close(pair[1]);
                break;
            }
        }
        EXPECT_NE(users->CheckUserIndex(probe.logoutUser == reused ? -1 : probe.logoutUser), 0);
        NET_VIG_SetRegisterCallBack(nullptr, nullptr);
        NET_VIG_SetPreviewResponseCallBack(nullptr, nullptr);
        for (const auto &u : m_users)
            if (users->IsSameLogin(u.first, u.second) == 0) users->DelUser(u.first);
        m_users.clear();
    }
}

// ---- push searches whose device connects back ------------------------------------------------

// A connected TCP pair on the loopback: the library's end and the device's.
struct LoopbackPair {
    int library = -1;
    int device = -1;
    LoopbackPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
            if (listener >= 0) close(listener);
            return;
        }
        device = socket(AF_INET, SOCK_STREAM, 0);
        if (device >= 0 && connect(device, reinterpret_cast<sockaddr *>(&address), length) == 0)
            library = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~LoopbackPair() {
        if (device >= 0) close(device);
    }
};

class LifetimePushSearchTest : public LifetimeListenTest {
protected:
    // A record search of a push login as its start leaves it: the request
    // went over the heart link and the device is to connect back.
    int32_t StartPushSearch(int32_t user) {
        CNetSearchEngine::FileModule module;
        if (GetNetSearchEngine()->Init(0) != 0) return -1;
        int32_t handle = -1;
        if (module.AllocSession(&handle) != 0) return -1;
        CNetSearchBase *session = CNetSearchEngine::FileModule::GetSessionUnchecked(handle);
        const std::vector<uint8_t> condition(480, 0);
        if (session->SetSearchParam(user, handle, 0x90413, condition.data(), (uint32_t)condition.size()) != 0 ||
            session->Init() != 0) {
            session->Fini();
            CNetSearchEngine::FileModule::DestroySessionByIndex(handle);
            return -1;
        }
        CNetSearchEngine::FileModule::SetSlotUser(handle, user);
        return handle;
    }
};

// A device that connects back a second time replaces its first link, which
// the library closes, so that nothing of it is delivered any more; the close
// of the search closes the second.
TEST_F(LifetimePushSearchTest, SecondConnectBackClosesTheFirstLink) {
    const int32_t user = AddLogin("push-device", "SERIAL-0020", true);
    ASSERT_GE(user, 0);
    const int32_t handle = StartPushSearch(user);
    ASSERT_GE(handle, 0) << NET_VIG_GetLastError();
    CNetSearchEngine *engine = GetNetSearchEngine();
    LoopbackPair first, second;
    ASSERT_GE(first.library, 0);
    ASSERT_GE(second.library, 0);
    ASSERT_EQ(engine->Start3GSearch(user, handle, 0, first.library), 0) << NET_VIG_GetLastError();
    ASSERT_EQ(engine->Start3GSearch(user, handle, 0, second.library), 0) << NET_VIG_GetLastError();
    EXPECT_TRUE(ReadUntilClosed(first.device, kGuardMs * kWaitScale)) << "the first link was closed";
    EXPECT_EQ(engine->CloseSearch(handle, 0), 0);
    EXPECT_TRUE(ReadUntilClosed(second.device, kGuardMs * kWaitScale)) << "the close ended the second link";
}

// The device connects back while the application closes the search on
// another thread: the link either belongs to the search and ends with its
// close, or is refused; it never outlives the search.
TEST_F(LifetimePushSearchTest, ConnectBackAgainstCloseSearch) {
    const int32_t user = AddLogin("push-device", "SERIAL-0021", true);
    ASSERT_GE(user, 0);
    CNetSearchEngine *engine = GetNetSearchEngine();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int32_t handle = StartPushSearch(user);
        ASSERT_GE(handle, 0) << NET_VIG_GetLastError();
        LoopbackPair pair;
        ASSERT_GE(pair.library, 0);
        std::atomic<int> ready{0};
        int32_t attached = -1;
        std::thread device([&] {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            attached = engine->Start3GSearch(user, handle, 0, pair.library);
        });
        ready.fetch_add(1);
        while (ready.load() < 2) std::this_thread::yield();
        EXPECT_EQ(engine->CloseSearch(handle, 0), 0);
        device.join();
        if (attached != 0) close(pair.library);  // refused: the socket stayed the caller's
        EXPECT_TRUE(ReadUntilClosed(pair.device, kGuardMs * kWaitScale)) << "the link outlived the search";
    }
}

}  // namespace
