// Shared by the keep-alive and command-with-user tests: the library started
// per test with a private copy of the test login secrets, a device simulator
// whose session model answers logins, keep-alives and guarded commands, logins
// in the user table that point at it, and a recorder of posted exceptions;
// and the pieces the live-view tests share (a simulator with the session
// model on a chosen address, a login record for it, reading a whole file).
#ifndef SESSION_TEST_SUPPORT_H
#define SESSION_TEST_SUPPORT_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "DevSim.h"
#include "DevSimSession.h"
#include "QprSocket.h"
#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/messcallback/MsgCallBack.h"

namespace sessiontest {

constexpr uint32_t kDeviceVersion = 0x04012E05;

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

struct PostedException {
    uint32_t type;
    int32_t userId;
    int32_t handle;
};

// Collects the exceptions the library posts through the exception callback.
class ExceptionRecorder {
public:
    static void CALLBACK OnException(DWORD type, LONG userId, LONG handle, void *user) {
        auto *self = static_cast<ExceptionRecorder *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_seen.push_back({type, userId, handle});
        self->m_cond.notify_all();
    }
    size_t Count(uint32_t type) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const PostedException &e : m_seen) n += e.type == type;
        return n;
    }
    // Waits until `type` was posted at least `count` times.
    bool WaitFor(uint32_t type, size_t count, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            size_t n = 0;
            for (const PostedException &e : m_seen) n += e.type == type;
            return n >= count;
        });
    }
    std::vector<PostedException> All() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_seen;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<PostedException> m_seen;
};

// The whole file, byte for byte (empty when it cannot be read).
inline std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts a simulator on `address` with the session model of the test device
// installed (call through ASSERT_NO_FATAL_FAILURE).
inline void StartSessionSimulator(const char *address, std::unique_ptr<devsim::Simulator> *sim,
                                  std::shared_ptr<devsim::SessionDevice> *session) {
    devsim::Options options;
    options.address = address;
    *sim = std::make_unique<devsim::Simulator>(options);
    std::string error;
    ASSERT_TRUE((*sim)->Start(&error)) << error;
    *session = devsim::SessionDevice::Create(kDeviceVersion);
    (*session)->Install(**sim);
}

// A user-table record of user "admin" on the simulated device at `address`,
// with a session the device knows.
inline USER_LOGIN_RECORD LiveLoginRecord(devsim::SessionDevice &session, const char *address, uint16_t port,
                                         const std::string &password) {
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    record.devUserId = session.OpenSession();
    QPR_MakeAddrByString(QPR_AF_INET, address, port, &record.devAddress);
    strcpy(record.userName, "admin");
    snprintf(record.password, sizeof(record.password), "%s", password.c_str());
    record.devVersion = kDeviceVersion;
    snprintf(record.hostText, sizeof(record.hostText), "%s", address);
    return record;
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_secrets.Dir().empty());
        ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0);

        ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
        ASSERT_NE(GetMsgCallBackInstance(), nullptr);
        GetMsgCallBackInstance()->SetExceptionCallBackV30(0, nullptr, ExceptionRecorder::OnException, &exceptions);

        devsim::Options options;
        sim = std::make_unique<devsim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        device = devsim::SessionDevice::Create(kDeviceVersion);
        device->Install(*sim);
    }

    void TearDown() override {
        // The last clean-up deletes every login, which stops the keep-alive.
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
        sim->Stop();
        SetLongPeriodDivisorForTest(1);
        SetLoginSecretsFile(nullptr);
    }

    // A login of the simulated device in the user table, with a session the device knows.
    int32_t AddLogin(uint8_t pushLogin = 0, int32_t heartLink = -1) {
        USER_LOGIN_RECORD record;
        memset(&record, 0, sizeof(record));
        record.devUserId = device->OpenSession();
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", sim->TcpPort(), &record.devAddress);
        strcpy(record.userName, "admin");
        strcpy(record.password, "ka-test-pass");
        record.devVersion = kDeviceVersion;
        record.devProtocol = 0x0F0F;
        strcpy(record.hostText, "127.0.0.1");
        record.summary.pushLogin = pushLogin;
        record.summary.heartLinkIndex = heartLink;
        int32_t u = -1;
        EXPECT_EQ(GetUserCtrl()->AddUser(&record, &u), 0);
        return u;
    }

    // Requests of one command seen so far.
    std::vector<devsim::Request> RequestsOf(uint32_t command) {
        std::vector<devsim::Request> out;
        for (const devsim::Request &r : sim->Requests())
            if (r.form != devsim::HeaderForm::Raw && r.command == command) out.push_back(r);
        return out;
    }
    std::vector<uint32_t> Commands() {
        std::vector<uint32_t> out;
        for (const devsim::Request &r : sim->Requests())
            if (r.form != devsim::HeaderForm::Raw) out.push_back(r.command);
        return out;
    }
    // Waits until `count` requests of `command` were seen.
    bool WaitForCommand(uint32_t command, size_t count, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t seen = sim->Requests().size();
            if (RequestsOf(command).size() >= count) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            sim->WaitForRequests(seen + 1, (uint32_t)left.count());
        }
    }

    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::SessionDevice> device;
    ExceptionRecorder exceptions;

private:
    PrivateSecrets m_secrets;
};

}  // namespace sessiontest

#endif  // SESSION_TEST_SUPPORT_H
