// One-shot writes to a serial port of the simulated device: the request
// layout (port type, channel, bytes), the 1016-byte limit, the device's
// refusal and the checks before anything is sent.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "Brevant.h"
#include "LoginTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

// Logs in to a simulated device, sends bytes through the two serial calls, then reads back with
// Sent what the device received for this command. One test compares the recorded content byte by
// byte. The other compares error codes and request counts. Start comes first in both, because its
// login handle goes into each send.
constexpr uint32_t kCmd = 0x30601;

class SerialPortTest : public logintest::LoginTest {
protected:
    LONG Start() {
        StartDevice(devsim::LoginConfig());
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << LastError();
        return u;
    }
};

TEST_F(SerialPortTest, BytesFollowPortTypeAndChannel) {
    const LONG u = Start();
    std::vector<char> full(1016);
    // The cast keeps the low eight bits, so index 37 gives 259, stored as 3. With a factor of 7
    // the pattern repeats only after 256 bytes, which exposes shifted data.
    for (size_t i = 0; i < full.size(); ++i) full[i] = (char)(i * 7);
    char three[3] = {'a', 'b', 'c'};
    EXPECT_TRUE(NET_VIG_SendTo232Port(u, three, 3));
    EXPECT_EQ(LastError(), 0);
    // Channel 0x0102 has two different bytes, so the expected 0, 0, 1, 2 proves big-endian order.
    EXPECT_TRUE(NET_VIG_SendToSerialPort(u, 2, 0x0102, full.data(), 1016));
    // Length 0 is accepted and still sends the eight header bytes.
    EXPECT_TRUE(NET_VIG_SendToSerialPort(u, 1, 5, three, 0));
    const std::vector<devsim::Request> sent = Sent(kCmd);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].content, Bytes({0, 0, 0, 1, 0, 0, 0, 0, 'a', 'b', 'c'}));
    Bytes expected = {0, 0, 0, 2, 0, 0, 1, 2};
    expected.insert(expected.end(), full.begin(), full.end());
    EXPECT_EQ(sent[1].content.size(), 1024u);
    EXPECT_EQ(sent[1].content, expected);
    EXPECT_EQ(sent[2].content, Bytes({0, 0, 0, 1, 0, 0, 0, 5}));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(SerialPortTest, RefusalsAndChecks) {
    const LONG u = Start();
    devsim::Reply refusal;
    refusal.status = 23;
    m_sim->SetReply(kCmd, refusal);
    std::vector<char> bytes(1017, 'x');
    struct Case {
        const char *name;
        std::function<BOOL()> call;
        SdkErrorCode error;
        size_t sent;  // requests seen after the call
    };
    const std::vector<Case> cases = {
        {"1017 bytes", [&] { return NET_VIG_SendTo232Port(u, bytes.data(), 1017); }, 17, 0},
        {"1017 bytes to a port", [&] { return NET_VIG_SendToSerialPort(u, 2, 1, bytes.data(), 1017); }, 17, 0},
        {"no buffer", [&] { return NET_VIG_SendTo232Port(u, nullptr, 4); }, 17, 0},
        {"unknown user", [&] { return NET_VIG_SendTo232Port(u + 1, bytes.data(), 4); }, 47, 0},
        {"device refuses", [&] { return NET_VIG_SendToSerialPort(u, 1, 0, bytes.data(), 4); }, 49, 1},
    };
    for (const Case &c : cases) {
        // Several rows expect 17, so a code left by the previous row could hide a missing one.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
        EXPECT_EQ(Sent(kCmd).size(), c.sent) << c.name;
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

}  // namespace
