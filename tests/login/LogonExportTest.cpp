// The login, logout and lookup exports: argument checks, the user table,
// logout towards the device, relogin, the full table and the lookups at a
// loopback IP server.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "LoginTestUtil.h"
#include "common/SdkLogCapture.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

// Tests the exported login, logout and lookup calls together with the relogin and logoff functions
// beneath them. The login tests keep the user id an export returned and compare three views of one
// login: the caller's record, the library's user table, and the sessions and requests the
// simulated device counted. That user id is an index into a table of 2048 entries and differs from
// the id the device gives the session. The successful and failing lookups talk to LookupServer
// instead, which plays back one scripted step per connection on its own thread.
class LogonExportTest : public logintest::LoginTest {
protected:
    // Needs a started device, because the port comes from the simulator. With no record given, the
    // export gets a null pointer, which it accepts.
    LONG Login(const char *host = "127.0.0.1", NET_VIG_DEVICE_INFO *info = nullptr, const char *user = "admin",
               const char *password = "12345") {
        return NET_VIG_Login_V30(host, Port(), user, password, info);
    }
    // Counts over the whole life of the simulator, so a test that calls it twice sees the requests
    // of its earlier steps as well.
    size_t CountCommand(uint32_t command) const {
        size_t n = 0;
        for (const Request &r : Requests()) n += r.command == command ? 1 : 0;
        return n;
    }
};

TEST_F(LogonExportTest, ArgumentChecksComeBeforeAnyNetworkActivity) {
    StartDevice(LoginConfig());
    const std::string host129(129, '1');
    struct Case {
        const char *name;
        const char *host;
        const char *user;
        const char *password;
    };
    // The rows cover what can be refused without a connection, including names that have to be
    // resolved first. The .invalid domain is reserved and never resolves.
    const Case cases[] = {
        {"no host", nullptr, "admin", "12345"},
        {"host of 129 characters", host129.c_str(), "admin", "12345"},
        {"any-address", "0.0.0.0", "admin", "12345"},
        {"no user name", "127.0.0.1", nullptr, "12345"},
        {"no password", "127.0.0.1", "admin", nullptr},
        {"resolves to ::1 only: no address left", "::1", "admin", "12345"},
        {"unresolvable", "no-such-host.invalid", "admin", "12345"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NET_VIG_DEVICE_INFO info;
        // A fill value the library wouldn't write by chance, so a record touched by a failed login
        // shows.
        memset(&info, 0xEE, sizeof(info));
        EXPECT_EQ(NET_VIG_Login_V30(c.host, Port(), c.user, c.password, &info), -1);
        EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
        EXPECT_EQ(info.sSerialNumber[0], 0xEE) << "the caller's record is untouched";
    }
    // Counts connections and not requests, so even a connect that sent nothing would fail the
    // test.
    EXPECT_EQ(m_sim->ConnectionCount(), 0u);
}

TEST_F(LogonExportTest, LoginAndLogout) {
    auto device = StartDevice(LoginConfig());
    NET_VIG_DEVICE_INFO info;
    // Filled first so that the zero fields checked below must have been written by the login.
    memset(&info, 0xEE, sizeof(info));
    const LONG u = Login("127.0.0.1", &info);
    ASSERT_GE(u, 0) << NET_VIG_GetLastError();
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    EXPECT_STREQ((const char *)info.sSerialNumber, "DEVSIM-LOGIN-0001");
    EXPECT_EQ(info.byChanNum, 4);
    EXPECT_EQ(info.byMainProto, 1);
    EXPECT_EQ(info.bySubProto, 0);
    EXPECT_EQ(info.wInfo62, 0x21);

    UserCtrl *users = GetUserCtrl();
    USER_LOGIN_RECORD record;
    // The table keeps what the caller's record doesn't show: the device's id, version and protocol
    // for this login.
    ASSERT_EQ(users->GetLoginRecord(u, &record), 0);
    EXPECT_EQ(record.devUserId, 0x10001u);
    EXPECT_EQ(record.devVersion, 0x0300209Cu);
    EXPECT_EQ(record.devProtocol, 0xF00Fu);
    // Built from exactly 16 bytes, since the key is a block of bytes and needn't end in zero.
    EXPECT_EQ(std::string((const char *)record.streamKey, 16), "PlainVideoMarker");
    EXPECT_STREQ(record.hostText, "127.0.0.1");
    EXPECT_EQ(record.summary.channelCount, 4);

    ASSERT_TRUE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].command, 0x10100u);
    // The logout names the session by the device's id, not by the index the caller holds.
    EXPECT_EQ(requests[1].userId, 0x10001u);
    // After the login, requests use the normal header form with version 99, where the first login
    // request had the login form with 90.
    EXPECT_EQ(requests[1].form, devsim::HeaderForm::NormalV4);
    EXPECT_EQ(requests[1].version, 99);
    EXPECT_EQ(device->LogoutCount(), 1u);

    // The entry is free now but the index is still in range, so both logout exports report an
    // unknown user.
    EXPECT_FALSE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_USERNOTEXIST);
    EXPECT_FALSE(NET_VIG_Logout(u));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_USERNOTEXIST);
    // 2048 is one past the last index, 2047. An index outside the table gives the parameter error,
    // which sets it apart from a free entry.
    EXPECT_FALSE(NET_VIG_Logout(2048));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
    EXPECT_FALSE(NET_VIG_Logout_V30(-1));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
}

TEST_F(LogonExportTest, OlderLoginAndLogout) {
    auto device = StartDevice(LoginConfig());
    // The second element is a guard: a copy longer than the older record would overwrite its 0xEE
    // bytes.
    NET_VIG_DEVICEINFO older[2];
    memset(older, 0xEE, sizeof(older));
    const LONG u = NET_VIG_Login("127.0.0.1", Port(), "admin", "12345", older);
    ASSERT_GE(u, 0) << NET_VIG_GetLastError();
    EXPECT_STREQ((const char *)older[0].sSerialNumber, "DEVSIM-LOGIN-0001");
    EXPECT_EQ(older[0].byChanNum, 4);
    EXPECT_EQ(older[1].sSerialNumber[0], 0xEE) << "54 bytes are copied, no more";
    // The record is optional here too. The same user may log in twice; the two logins get separate
    // entries and separate sessions on the device.
    const LONG second = NET_VIG_Login("127.0.0.1", Port(), "admin", "12345", nullptr);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, u);
    EXPECT_TRUE(NET_VIG_Logout(u));
    EXPECT_TRUE(NET_VIG_Logout(second));
    EXPECT_EQ(device->LogoutCount(), 2u);
    // Both sessions must be gone on the device as well, not just in the user table.
    EXPECT_EQ(device->SessionCount(), 0u);
}

TEST_F(LogonExportTest, RefusedLoginsPassTheirErrorOn) {
    StartDevice(LoginConfig());
    EXPECT_EQ(Login("127.0.0.1", nullptr, "admin", "wrong"), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PASSWORD_ERROR);
    // An empty password is sent (and refused by this device).
    EXPECT_EQ(Login("127.0.0.1", nullptr, "admin", ""), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PASSWORD_ERROR);
    // One request per login: a recent device's refusal isn't retried with a lower client version.
    EXPECT_EQ(Requests().size(), 2u);
    uint32_t count = 0;
    GetUserCtrl()->GetUserNum(&count);
    // A refused login must not keep an entry in the user table.
    EXPECT_EQ(count, 0u);
}

TEST_F(LogonExportTest, IPv6AddressesUseTheIPv6LoginHeader) {
    auto device = StartDevice(LoginConfig());
    // An IPv4 address written in IPv6 form. It reaches the simulator's IPv4 port, yet the client
    // treats the address as IPv6 and picks that login header.
    const LONG u = Login("::ffff:127.0.0.1");
    ASSERT_GE(u, 0) << NET_VIG_GetLastError();
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].form, devsim::HeaderForm::LoginV6);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(device->LogoutCount(), 1u);
}

TEST_F(LogonExportTest, LogoutOfASessionTheDeviceForgot) {
    auto device = StartDevice(LoginConfig());
    const LONG u = Login();
    ASSERT_GE(u, 0);
    device->ForgetSessions();
    // LogoffDevice tells the device and leaves the user table alone, so the export below can still
    // log the same user out.
    EXPECT_EQ(LogoffDevice(u), 0) << "status 30 counts as logged out";
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // The entry was released by the export, so there is no login left to send a logout for.
    EXPECT_EQ(LogoffDevice(u), -1);
    EXPECT_EQ(LastError(), NET_VIG_USERNOTEXIST);
}

TEST_F(LogonExportTest, RelogonAfterTheDeviceForgotTheSession) {
    auto device = StartDevice(LoginConfig());
    const LONG u = Login();
    ASSERT_GE(u, 0);
    UserCtrl *users = GetUserCtrl();
    // Set by hand as a marker, to see further down whether a relogin keeps it.
    users->GetDeviceInfo(u)->exceptionPosted = 1;

    // A device that still knows the session answers the keep-alive: no new login.
    m_sim->SetReply(0x10200, devsim::Reply());
    // Relogin first sends a keep-alive. A good answer means the session is alive, so the call
    // succeeds without logging in.
    EXPECT_EQ(ReLogonDevice(u), 0);
    EXPECT_EQ(device->AcceptedLogins(), 1u);
    EXPECT_EQ(CountCommand(0x10200), 1u);

    // Status 30: logged in again under the same user id.
    devsim::Reply forgot;
    forgot.status = 30;
    m_sim->SetReply(0x10200, forgot);
    device->ForgetSessions();
    // The caller's user id stays valid across the relogin; what changes is the device id behind
    // it, from 0x10001 to 0x10002.
    EXPECT_EQ(ReLogonDevice(u), 0) << LastError();
    EXPECT_EQ(device->AcceptedLogins(), 2u);
    EXPECT_EQ(users->GetDevUserID(u), 0x10002u);
    EXPECT_EQ(users->GetDevVersion(u), 0x0300209Cu);
    EXPECT_EQ(users->GetDeviceInfo(u)->exceptionPosted, 1) << "the summary is rebuilt over the old one";
    EXPECT_EQ(users->GetDeviceInfo(u)->channelCount, 4);

    // Another refusal of the keep-alive: no relogin.
    devsim::Reply busy;
    busy.status = 24;
    m_sim->SetReply(0x10200, busy);
    // Status 30 is the answer that leads to a new login. With 24 the device may still hold the
    // session, so the call fails and the login count stays at 2.
    EXPECT_EQ(ReLogonDevice(u), -1);
    EXPECT_EQ(device->AcceptedLogins(), 2u);

    // Status 30 and a login that now fails.
    m_sim->SetReply(0x10200, forgot);
    LoginConfig refusing;
    refusing.password = "changed";
    auto changed = devsim::LoginDevice::Create(refusing, m_secrets.Path(), nullptr);
    // Takes over the login command of the running simulator, so address and port stay the same
    // while the stored password no longer matches.
    changed->Install(*m_sim);
    EXPECT_EQ(ReLogonDevice(u), -1);
    EXPECT_EQ(LastError(), NET_VIG_PASSWORD_ERROR);
    EXPECT_EQ(users->GetDevUserID(u), 0x10002u) << "a failed relogin keeps the login as it was";

    // Relogin switched off: 47 at once, nothing sent.
    const size_t before = Requests().size();
    ASSERT_TRUE(NET_VIG_EnableRelogon(FALSE, 0));
    EXPECT_EQ(ReLogonDevice(u), -1);
    EXPECT_EQ(LastError(), NET_VIG_USERNOTEXIST);
    EXPECT_EQ(Requests().size(), before);
    // The switch takes no user id, so it has to be turned on again before relogin can be tested
    // further.
    ASSERT_TRUE(NET_VIG_EnableRelogon(TRUE, 0));
    EXPECT_EQ(ReLogonDevice(2048), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
}

TEST_F(LogonExportTest, RelogonGivesUpWhileAnotherThreadHoldsTheLogin) {
    StartDevice(LoginConfig());
    const LONG u = Login();
    ASSERT_GE(u, 0);
    // A handshake between the threads: held says that the lock is taken, release lets the holder
    // go. Without held the relogin could win the race and get the lock.
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        // The holder locks and unlocks in one thread, since a recursive lock belongs to the thread
        // that took it.
        GetUserCtrl()->LockUserByIndex(u);
        held = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        GetUserCtrl()->UnlockUserByIndex(u);
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReLogonDevice(u), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The call waits for the lock and then gives up. The bounds are wide, 4.5 to 8 seconds, so
    // that timer rounding or a loaded machine doesn't fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_LT(waited, std::chrono::milliseconds(8000));
    // The lock comes before the keep-alive, so a relogin that can't get it leaves the device
    // alone.
    EXPECT_EQ(CountCommand(0x10200), 0u);
    // Has to come before the join, because the holder loops until it sees this.
    release = true;
    holder.join();
    // The holding thread itself may relogin (the lock is recursive).
    ASSERT_EQ(GetUserCtrl()->LockUserByIndex(u), 0);
    m_sim->SetReply(0x10200, devsim::Reply());
    EXPECT_EQ(ReLogonDevice(u), 0);
    // Matches the lock taken above; the relogin's own lock is nested inside it.
    GetUserCtrl()->UnlockUserByIndex(u);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// The log names address, port, command, status and user, never a password.
TEST_F(LogonExportTest, NoPasswordInTheLog) {
    // The log goes next to the secrets file, in the test's private directory, so the search below
    // reads the files of this run.
    const std::string dir = std::filesystem::path(m_secrets.Path()).parent_path().string() + "/log/";
    ASSERT_TRUE(NET_VIG_SetLogToFile(3, dir.c_str(), TRUE));
    LoginConfig config;
    config.password = "hunter22x";
    auto device = StartDevice(config);
    // A refused and an accepted password are both used, and the relogin below sends the stored one
    // again. These are the paths on which a password could slip into a log line.
    EXPECT_EQ(Login("127.0.0.1", nullptr, "admin", "s3cr3t-Pw"), -1);
    const LONG u = Login("127.0.0.1", nullptr, "admin", "hunter22x");
    ASSERT_GE(u, 0);
    device->ForgetSessions();
    devsim::Reply forgot;
    forgot.status = 30;
    m_sim->SetReply(0x10200, forgot);
    EXPECT_EQ(ReLogonDevice(u), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // Logging is switched off before the files are read.
    ASSERT_TRUE(NET_VIG_SetLogToFile(0, nullptr, FALSE));

    std::string text;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        text += s.str();
    }
    // These searches must find something first: in an empty log the absence of the passwords would
    // prove nothing.
    EXPECT_NE(text.find("[LogonDevice] login 127.0.0.1:" + std::to_string(Port()) + " in"), std::string::npos);
    EXPECT_NE(text.find("user=admin"), std::string::npos);
    EXPECT_NE(text.find("status=3"), std::string::npos);
    EXPECT_EQ(text.find("s3cr3t-Pw"), std::string::npos);
    EXPECT_EQ(text.find("hunter22x"), std::string::npos);
}

// 2048 logins fill the table; the 2049th fails with 46 and the device is told
// to forget the session it had just opened.
TEST_F(LogonExportTest, TheLoginAfterAFullTable) {
    auto device = StartDevice(LoginConfig());
    std::vector<LONG> ids;
    // Logs in without logging out, so one entry is used up per turn.
    for (int i = 0; i < 2048; ++i) {
        const LONG u = Login();
        ASSERT_GE(u, 0) << i << " error " << NET_VIG_GetLastError();
        ids.push_back(u);
    }
    EXPECT_EQ(Login(), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_MAX_NUM);
    // The device accepts the extra login before the library finds its table full, hence 2049 here
    // against 2048 entries.
    EXPECT_EQ(device->AcceptedLogins(), 2049u);
    // No test code has logged out so far; this logout was sent by the failing login itself.
    // Without it the device would keep a session nobody can close.
    EXPECT_EQ(device->LogoutCount(), 1u);
    // Device ids count up from 0x10001, so login number 2049 has 0x10001 + 2048 = 0x10801.
    EXPECT_FALSE(device->Knows(0x10001 + 2048));
    EXPECT_EQ(device->SessionCount(), 2048u);
    const Request last = Requests().back();
    EXPECT_EQ(last.command, 0x10100u);
    EXPECT_EQ(last.userId, 0x10001u + 2048);
    for (LONG u : ids) ASSERT_TRUE(NET_VIG_Logout_V30(u)) << u;
    EXPECT_EQ(device->SessionCount(), 0u);
    EXPECT_GE(Login(), 0) << "a slot is free again";
}

// ---------------------------------------------------------------------------
// Lookups

// A loopback server answering a sequence of connections, one script each:
// read the binary or HTTP request, then send the reply (empty: close).
class LookupServer {
public:
    // Tells Serve how to find the end of a request: by a length in front, or by the blank line and
    // Content-Length of HTTP.
    enum class Read { Binary, Http };
    struct Step {
        Read read;
        Bytes reply;
    };
    // Binds port 0 so that the system picks a free port, then reads it back for Port. The socket
    // listens before the thread starts, so a client may connect as soon as the constructor
    // returns. The thread starts in the body, when the lock and request list declared after it
    // exist.
    explicit LookupServer(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_listen = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
        QPR_ADDR_T local{};
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 0, &local);
        EXPECT_EQ(QPR_Bind(m_listen, &local), 0);
        EXPECT_EQ(QPR_Listen(m_listen, 4), 0);
        QPR_ADDR_T bound{};
        QPR_GetSocketAddr(m_listen, &bound, nullptr);
        m_port = QPR_GetAddrPort(&bound);
        m_thread = std::thread([this] { Serve(); });
    }
    // Waits for the script to end without cancelling it: a step whose client never comes holds the
    // test until the accept times out after 5 seconds. The listening socket is closed last because
    // the thread uses it.
    ~LookupServer() {
        m_thread.join();
        QPR_CloseSocket(m_listen, 0);
    }
    uint16_t Port() const { return m_port; }
    // Returns a copy under the lock, as the server thread may still be adding requests.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    static std::string ReadBinary(QPR_SOCK_T s) {
        uint8_t b[4];
        if (QPR_Recvn(s, b, 4, 3000) != 4) return {};
        // The total length comes first, low byte first, and counts its own four bytes. 17 00 00 00
        // means 23 bytes, so 19 are still to be read.
        const uint32_t total = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
        // A length of 4 or less, or from 4096 up, leaves nothing to read, so a bad length can't
        // make the server wait for or allocate a huge request.
        std::string rest(total > 4 && total < 4096 ? total - 4 : 0, '\0');
        if (!rest.empty()) QPR_Recvn(s, rest.data(), (int32_t)rest.size(), 3000);
        // The prefix marks a request whose length was read; a connection that ended earlier gives
        // an empty string.
        return "binary:" + rest;
    }
    // Reads the header one byte at a time so that it stops exactly behind the blank line and
    // leaves the body for the second read.
    static std::string ReadHttp(QPR_SOCK_T s) {
        std::string text;
        char c;
        while (text.find("\r\n\r\n") == std::string::npos && QPR_Recvn(s, &c, 1, 3000) == 1) text += c;
        const size_t at = text.find("Content-Length: ");
        if (at != std::string::npos) {
            // 16 is the length of "Content-Length: ", so the number starts there, and std::stoul
            // stops at the line end behind it.
            std::string body(std::stoul(text.substr(at + 16)), '\0');
            if (!body.empty()) QPR_Recvn(s, body.data(), (int32_t)body.size(), 3000);
            text += body;
        }
        return text;
    }
    void Serve() {
        for (const Step &step : m_steps) {
            QPR_SOCK_T s = QPR_Accept(m_listen, nullptr, 5000);
            // A time-out or a failed accept ends the script; the steps left over are dropped.
            if (s < 0) return;
            std::string request = step.read == Read::Binary ? ReadBinary(s) : ReadHttp(s);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // Stored before the reply goes out, so a test that has its answer finds the
                // request in the list.
                m_requests.push_back(request);
            }
            // With an empty reply the connection just closes, which the client sees as a failed
            // exchange.
            if (!step.reply.empty()) QPR_SendWithTimeOut(s, step.reply.data(), (int32_t)step.reply.size(), 3000);
            QPR_CloseSocket(s, 0);
        }
    }

    std::vector<Step> m_steps;
    QPR_SOCK_T m_listen = -1;
    uint16_t m_port = 0;
    std::thread m_thread;
    // Guards m_requests, the list that the server thread writes and the test thread reads.
    std::mutex m_lock;
    std::vector<std::string> m_requests;
};

// The length is taken from the body, so a test can change the body without touching the header.
Bytes HttpReply(const std::string &body) {
    const std::string text =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return Bytes(text.begin(), text.end());
}

TEST_F(LogonExportTest, AddressLookupChecks) {
    char address[16];
    DWORD port = 0;
    const BYTE nick[] = "cam";
    const BYTE serial[] = "SN0001";
    const std::string longHost(129, 'h');
    struct Case {
        const char *name;
        const char *server;
        const BYTE *nick;
        WORD nickLen;
        const BYTE *serial;
        WORD serialLen;
        char *out;
        DWORD *port;
    };
    // A row breaks one rule and keeps the other arguments valid. The lengths 33 and 49 are one
    // above the largest nickname and serial, and a length without its text fails even when the
    // other name is good.
    const Case cases[] = {
        {"no server", nullptr, nick, 3, serial, 6, address, &port},
        {"server text of 129 characters", longHost.c_str(), nick, 3, serial, 6, address, &port},
        {"server 0.0.0.0", "0.0.0.0", nick, 3, serial, 6, address, &port},
        {"no output text", "127.0.0.1", nick, 3, serial, 6, nullptr, &port},
        {"no output port", "127.0.0.1", nick, 3, serial, 6, address, nullptr},
        {"both lengths 0", "127.0.0.1", nick, 0, serial, 0, address, &port},
        {"neither name given", "127.0.0.1", nullptr, 3, nullptr, 6, address, &port},
        {"nickname length without nickname", "127.0.0.1", nullptr, 3, serial, 6, address, &port},
        {"nickname of 33", "127.0.0.1", nick, 33, serial, 6, address, &port},
        {"serial of 49", "127.0.0.1", nick, 3, serial, 49, address, &port},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No server is started in this test: the arguments must be refused before port 7071
        // matters.
        EXPECT_FALSE(NET_VIG_GetDVRIPByResolveSvr_EX(c.server, 7071, c.nick, c.nickLen, c.serial, c.serialLen, c.out,
                                                     c.port));
        EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
    }
    char name[32];
    EXPECT_FALSE(NET_VIG_GetDVRNAMEByResolveSvr("127.0.0.1", 7071, nullptr, name));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
    EXPECT_FALSE(NET_VIG_GetDVRNAMEByResolveSvr("127.0.0.1", 7071, "10.0.0.1", nullptr));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
    EXPECT_FALSE(NET_VIG_GetDVRNAMEByResolveSvr("127.0.0.1", 7071, "0.0.0.0", name));
    EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_PARAMETER_ERROR);
}

TEST_F(LogonExportTest, AddressLookupAtAnIPServer) {
    LookupServer server({{LookupServer::Read::Binary, Hex("17000000 00000000 01020304 01 0A0B0C0D C0A80005 401F")}});
    char address[16];
    // Filled with a letter so that a missing zero byte at the end of the address would show.
    memset(address, 'x', sizeof(address));
    DWORD port = 0;
    ASSERT_TRUE(NET_VIG_GetDVRIPByResolveSvr_EX("127.0.0.1", server.Port(), (const BYTE *)"cam", 3,
                                                (const BYTE *)"SN0001", 6, address, &port))
        << NET_VIG_GetLastError();
    EXPECT_STREQ(address, "192.168.0.5");
    EXPECT_EQ(port, 8000u);
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The names are searched for anywhere in the request, so the test doesn't depend on where the
    // fields lie.
    EXPECT_NE(server.Requests()[0].find("cam"), std::string::npos);
    EXPECT_NE(server.Requests()[0].find("SN0001"), std::string::npos);
}

TEST_F(LogonExportTest, AddressLookupAnswersAndFallback) {
    {
        // A reply of another kind: not found.
        LookupServer server({{LookupServer::Read::Binary, Hex("15000000 00000000 00000000 03 00000000 41424344")}});
        // Byte 12 of this reply is 03, where an address reply has 01; the length, 0x15 = 21, is
        // correct, so the kind is what the lookup rejects.
        char address[16] = {};
        EXPECT_FALSE(NET_VIG_GetDVRIPByResolveSvr("127.0.0.1", server.Port(), (const BYTE *)"cam", 3, nullptr, 0,
                                                  address));
        EXPECT_EQ(NET_VIG_GetLastError(), (DWORD)NET_VIG_NETWORK_RECV_ERROR);
    }
    {
        // The binary exchange fails: the same port is asked over HTTP.
        LookupServer server({{LookupServer::Read::Binary, {}},
                             {LookupServer::Read::Http,
                              HttpReply("<ret>0</ret><ip>10.0.0.7</ip><commport>37777</commport>")}});
        char address[16] = {};
        DWORD port = 0;
        // A serial alone is enough: a null nickname passes the checks when its length is 0.
        EXPECT_TRUE(NET_VIG_GetDVRIPByResolveSvr_EX("127.0.0.1", server.Port(), nullptr, 0, (const BYTE *)"SN1", 3,
                                                    address, &port))
            << NET_VIG_GetLastError();
        EXPECT_STREQ(address, "10.0.0.7");
        EXPECT_EQ(port, 37777u);
        const std::vector<std::string> requests = server.Requests();
        // Two connections to one port, the binary attempt first and the HTTP one after it failed.
        ASSERT_EQ(requests.size(), 2u);
        // Searching backwards from position 0 can match at the start alone, so this tests that the
        // request begins with the text.
        EXPECT_EQ(requests[1].rfind("POST /deviceService/queryDeviceInfoBySerial.do", 0), 0u);
    }
}

TEST_F(LogonExportTest, NameLookupAtAnIPServer) {
    // The length 0x31 = 49 is 17 bytes of header plus 32 of name, and kind 03 marks a name reply.
    Bytes reply = Hex("31000000 00000000 00000000 03 00000000");
    const std::string name = "front-door-camera-0001-abcdefghi";  // 32 characters, no terminator
    reply.insert(reply.end(), name.begin(), name.end());
    {
        LookupServer server({{LookupServer::Read::Binary, reply}});
        char out[32];
        // No zero byte is there beforehand, so the one that ends the text must come from the
        // lookup.
        memset(out, 'x', sizeof(out));
        ASSERT_TRUE(NET_VIG_GetDVRNAMEByResolveSvr("127.0.0.1", server.Port(), "10.1.2.3", out))
            << NET_VIG_GetLastError();
        EXPECT_EQ(std::string(out), name.substr(0, 31)) << "31 characters and the zero byte fit 32 bytes";
    }
    {
        // A well-formed address reply, kind 01, is the wrong answer to a question for a name and
        // must not be turned into text.
        LookupServer server({{LookupServer::Read::Binary, Hex("17000000 00000000 01020304 01 0A0B0C0D C0A80005 401F")}});
        char out[32];
        EXPECT_FALSE(NET_VIG_GetDVRNAMEByResolveSvr("127.0.0.1", server.Port(), "10.1.2.3", out));
        EXPECT_EQ(NET_VIG_GetLastError(), 29u);
    }
}

// A login whose secrets file cannot be used fails before its credentials are encoded: nothing
// reaches the device, and the error and the log line tell a missing file from an unusable or a
// damaged one.
TEST_F(LogonExportTest, UnusableSecretsFilesFailBeforeAnythingIsSentAndSayWhy) {
    StartDevice(LoginConfig());
    std::ifstream committed(std::string(VV_TEST_DATA_DIR) + "/login_secrets.conf");
    std::stringstream sound;
    // The contents of a sound file, used in the row where the file's mode alone is wrong.
    sound << committed.rdbuf();
    const char *const kOpenText =
        "Failed to open a file, when importing configuration file, upgrading device or uploading inquest file. ";
    const char *const kFormatText = "The file format is not correct.";
    // Two errors for four causes: 35 when the file can't be used at all, 39 when it was read but
    // its contents are bad. The cause in the log line separates a missing file from a refused one.
    const struct {
        const char *name;
        std::string content;  // empty: no file at all
        mode_t mode;
        DWORD error;
        const char *text;
        const char *cause;
    } cases[] = {
        {"missing", "", 0600, 35, kOpenText, "file not found"},
        {"open to others", sound.str(), 0644, 35, kOpenText, "refused"},
        {"malformed value", "login_key = 1dbf\n", 0600, 39, kFormatText, "damaged"},
        {"values left out", "xor_word = 00000001\n", 0600, 39, kFormatText, "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_secrets.Dir() + "/case.conf";
        // Starts from no file, so a row gets neither the contents nor the mode of the row before,
        // and the row without contents really has none.
        std::filesystem::remove(path);
        if (!c.content.empty()) {
            // The unnamed stream is closed at the end of the statement, so the contents are
            // written out before the mode changes.
            std::ofstream(path) << c.content;
            // Set explicitly because the mode of a new file depends on the umask of whoever runs
            // the tests.
            ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        }
        // Naming the file succeeds even when it is missing or damaged; the failure comes with the
        // login.
        ASSERT_EQ(SetLoginSecretsFile(path.c_str()), 0);
        // A new capture per row, so a line from an earlier row can't satisfy the search.
        SdkLogCapture log;
        EXPECT_EQ(Login(), -1);
        LONG code = 0;
        // Returns the text and stores the number of the last error, so it has to follow the login
        // directly.
        EXPECT_STREQ(NET_VIG_GetErrorMsg(&code), c.text);
        EXPECT_EQ((DWORD)code, c.error);
        EXPECT_TRUE(log.Contains("nothing sent: login secrets file " + path + ": " + c.cause));
    }
    EXPECT_EQ(CountCommand(0x10000), 0u) << "no login request reached the device";
    // The sound file again: the login goes through.
    ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
    // Shows that the failures weren't remembered: naming a good file is enough for the next login,
    // without starting the library again.
    const LONG u = Login();
    EXPECT_GE(u, 0) << NET_VIG_GetLastError();
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
