// Channels on links that the device opened (the listen path hands over the
// connected socket), driven through the engine: no set-up is sent, the
// watchdog does not know them, a dropped link is not relinked; and the
// engine's limit of 1024 channels.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "AlarmLinkTestUtil.h"
#include "module/alarm/AlarmEngine.h"

namespace alarmtest {
namespace {

// Connected loopback TCP sockets: first the library's end, then the device's.
class TcpPairs {
public:
    // Port 0 in the zeroed address lets the kernel pick a free port, and getsockname reads back
    // the port that Make must connect to. Any failure leaves m_listen at -1, which makes every
    // later Make return false.
    TcpPairs() {
        m_listen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 64) != 0 ||
            getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            close(m_listen);
            m_listen = -1;
        }
        m_address = a;
    }
    ~TcpPairs() {
        if (m_listen >= 0) close(m_listen);
    }
    // One thread can do both ends because the kernel completes the handshake from the listen
    // backlog, so connect returns before accept is called. Each pair is accepted before the next
    // connect, so the two ends always belong together. Both descriptors pass to the caller.
    bool Make(int *library, int *device) {
        if (m_listen < 0) return false;
        *device = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(*device, reinterpret_cast<sockaddr *>(&m_address), sizeof m_address) != 0) {
            close(*device);
            return false;
        }
        *library = accept(m_listen, nullptr, nullptr);
        return *library >= 0;
    }

private:
    int m_listen = -1;
    sockaddr_in m_address{};
};

// MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE that would
// end the test process. A short send counts as failure.
bool SendAll(int fd, const Bytes &bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
}

TEST_F(AlarmLinkTest, PassiveChannelTakesTheDeviceLinkAsItIs) {
    const LONG user = StartAlarmDevice();
    ASSERT_GE(user, 0);
    TcpPairs pairs;
    int library = -1, device = -1;
    ASSERT_TRUE(pairs.Make(&library, &device));
    CAlarmEngine *engine = GetAlarmEngine();
    ASSERT_EQ(engine->Init(), 0);
    // Taken before the channel exists, so the later check compares against whatever the shared
    // watchdog already held.
    const int32_t watched = GetTimeoutProxy()->Count();
    int32_t handle = -1;
    // The connected socket goes in as the fourth argument. From here on the test closes only the
    // device end.
    ASSERT_EQ(engine->CreateSession(user, 0x111020, &handle, library, nullptr), 0) << LastError();
    CAlarmSession *session = engine->GetSessionUnchecked(handle);
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(session->Passive());
    EXPECT_FALSE(session->PushLogin()) << "the login is not a push-mode one";
    EXPECT_EQ(session->Command(), 0x111020u);
    EXPECT_EQ(GetTimeoutProxy()->Count(), watched) << "passive channels are not watched";
    EXPECT_EQ(m_pusher->SetupCount(), 0u) << "nothing went to the device's command port";

    ASSERT_TRUE(SendAll(device, devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(9))));
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_EQ(Messages()[0].command, kAlarmInfoCommand);
    // The record was sent with the bytes 00 00 00 09 and FirstWord reads in host order, so 9 shows
    // that the word was converted on the way.
    EXPECT_EQ(FirstWord(Messages()[0].record), 9u);

    // The device goes away: the channel stays until the application closes it, and posts nothing.
    close(device);
    // Waiting for the noticed failure first gives the two checks below their meaning: before it,
    // an open channel and an empty exception list would prove nothing.
    ASSERT_TRUE(session->WaitLinkFailures(1, kGuardMs));
    EXPECT_EQ(engine->GetSessionCount(), 1);
    EXPECT_TRUE(Exceptions().empty());
    EXPECT_EQ(engine->DestroySession(handle), 0);
    EXPECT_EQ(engine->GetSessionCount(), 0);
}

TEST_F(AlarmLinkTest, TheChannelAfterThe1024thFailsWith46) {
    const LONG user = StartAlarmDevice();
    ASSERT_GE(user, 0);
    TcpPairs pairs;
    CAlarmEngine *engine = GetAlarmEngine();
    std::vector<int> devices;
    std::vector<int32_t> handles;
    // Every device end stays open until the end of the test, on top of the library's ends, so the
    // process's descriptor limit has to allow for both.
    for (int i = 0; i < 1024; ++i) {
        int library = -1, device = -1;
        ASSERT_TRUE(pairs.Make(&library, &device)) << i;
        devices.push_back(device);
        engine->Init();
        int32_t handle = -1;
        ASSERT_EQ(engine->CreateSession(user, 0x111020, &handle, library, nullptr), 0) << i << " " << LastError();
        handles.push_back(handle);
    }
    EXPECT_EQ(engine->GetSessionCount(), 1024);
    EXPECT_EQ(NET_VIG_SetupAlarmChan_V30(user), -1);
    EXPECT_EQ(LastError(), 46);
    EXPECT_EQ(m_pusher->SetupCount(), 0u) << "refused before any link";
    // Sorting puts equal handles side by side, which std::unique needs to find them. 1024 distinct
    // values with 0 in front and 1023 at the back can only be 0 to 1023 without a gap.
    std::sort(handles.begin(), handles.end());
    EXPECT_EQ(std::unique(handles.begin(), handles.end()), handles.end()) << "every handle once";
    EXPECT_EQ(handles.front(), 0);
    EXPECT_EQ(handles.back(), 1023);
    for (int32_t h : handles) EXPECT_EQ(NET_VIG_CloseAlarmChan_V30(h), TRUE) << h;
    for (int fd : devices) close(fd);
    EXPECT_EQ(engine->GetSessionCount(), 0);
}

}  // namespace
}  // namespace alarmtest
