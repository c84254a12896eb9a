// Shared pieces of the upgrade and format tests: a logged-in simulated device
// with the upgrade responder, files written for a test, and waits for the
// final state of a task.
#ifndef UPGRADE_TEST_UTIL_H
#define UPGRADE_TEST_UTIL_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimLogin.h"
#include "DevSimUpgrade.h"
#include "LoginTestUtil.h"

namespace upgradetest {

using Bytes = std::vector<uint8_t>;

// The package header key of the test secrets file, as the tools that build packages take it.
inline Bytes TestPackageKey() {
    devsim::LoginSecrets secrets;
    std::string error;
    EXPECT_TRUE(devsim::LoadLoginSecretsFile(std::string(VV_TEST_DATA_DIR) + "/login_secrets.conf", &secrets, &error))
        << error;
    EXPECT_TRUE(secrets.hasPackageKey);
    return Bytes(secrets.packageKey, secrets.packageKey + 16);
}

// A package built with the test secrets' key.
inline Bytes TestPackage(const std::vector<devsim::PackageImage> &images) {
    return devsim::BuildUpgradePackage(TestPackageKey().data(), images);
}

inline Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// A file that lives as long as the object.
class TempFile {
public:
    explicit TempFile(const Bytes &bytes) {
        static int counter = 0;
        m_path = (std::filesystem::temp_directory_path() /
                  ("vv-upgrade-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".bin"))
                     .string();
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }
    ~TempFile() { std::filesystem::remove(m_path); }
    char *Path() { return m_path.data(); }

private:
    std::string m_path;
};

// Open descriptors of this process that name `path`.
inline int OpenDescriptorsOf(const std::string &path) {
    int count = 0;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent *e = readdir(dir)) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n > 0 && path == std::string(target, (size_t)n)) ++count;
    }
    closedir(dir);
    return count;
}

// Waits until `done` holds (a final state that stays), within a generous guard.
inline bool WaitUntil(const std::function<bool()> &done, uint32_t guardMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// An upgrade's state once it is final (not -1 or 2), or -2 when none came.
inline LONG FinalUpgradeState(LONG handle) {
    LONG state = -2;
    WaitUntil([&] {
        state = NET_VIG_GetUpgradeState(handle);
        return state != -1 && state != 2;
    });
    return state;
}

class UpgradeTest : public logintest::LoginTest {
protected:
    // Starts a device with the upgrade responder and logs in; the user id.
    LONG StartUpgradeDevice(const devsim::UpgradeConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_upgrade = devsim::UpgradeDevice::Create(config);
        m_upgrade->Install(*m_sim);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << logintest::LastError();
        return u;
    }
    // Requests of a command the device saw.
    std::vector<devsim::Request> RequestsOf(uint32_t command) const {
        std::vector<devsim::Request> out;
        for (const devsim::Request &r : Requests())
            if (r.command == command && r.form != devsim::HeaderForm::Raw) out.push_back(r);
        return out;
    }

    std::shared_ptr<devsim::UpgradeDevice> m_upgrade;
};

}  // namespace upgradetest

#endif  // UPGRADE_TEST_UTIL_H
