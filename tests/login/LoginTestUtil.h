// Shared pieces of the login tests: the library started per test with the
// test secrets in a private file, and a simulated device with the login
// handler installed.
#ifndef LOGIN_TEST_UTIL_H
#define LOGIN_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DevSim.h"
#include "DevSimLogin.h"
#include "QprSocket.h"
#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "common/HexBytes.h"

namespace logintest {

using Bytes = std::vector<uint8_t>;

using testhex::Hex;

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Starts the library with the secrets file set and connect and receive
// time-outs short enough for the silent-device cases yet long enough for a
// loaded machine (a reply that comes late must not fail a case), and stops it
// afterwards.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);
        GetGlobalCtrl()->SetConnectTime(3000, 1);
        GetGlobalCtrl()->SetRecvTimeOut(5000);
    }
    void TearDown() override {
        SetLoginSecretsFile(nullptr);
        GetGlobalCtrl()->Fini();
    }

    // A simulator on 127.0.0.1 with a login device of `config`.
    std::shared_ptr<devsim::LoginDevice> StartDevice(const devsim::LoginConfig &config) {
        m_sim = std::make_unique<devsim::Simulator>();
        std::string error;
        EXPECT_TRUE(m_sim->Start(&error)) << error;
        auto device = devsim::LoginDevice::Create(config, m_secrets.Path(), &error);
        EXPECT_TRUE(device) << error;
        if (device) device->Install(*m_sim);
        return device;
    }
    QPR_ADDR_T DeviceAddress() const {
        QPR_ADDR_T a{};
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", m_sim->TcpPort(), &a);
        return a;
    }
    uint16_t Port() const { return m_sim->TcpPort(); }
    std::vector<devsim::Request> Requests() const { return m_sim->Requests(); }
    // The requests with this command, in order.
    std::vector<devsim::Request> Sent(uint32_t command) const {
        std::vector<devsim::Request> out;
        for (const devsim::Request &r : Requests())
            if (r.command == command) out.push_back(r);
        return out;
    }
    // Logs in to the started device as the simulator's user; the user id, -1 (a failure reported) when refused.
    LONG LoginAdmin() {
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }

    PrivateSecrets m_secrets;
    std::unique_ptr<devsim::Simulator> m_sim;
};

}  // namespace logintest

#endif  // LOGIN_TEST_UTIL_H
