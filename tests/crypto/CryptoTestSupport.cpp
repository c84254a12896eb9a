/*
 * Gives the crypto tests hex conversion, temporary files, a secrets file in force for one scope,
 * and the library's log as text. ScopedSecrets writes its text through a TempDir and points the
 * library at that file until it is destroyed. LogCapture registers itself as the debug sink, and
 * its text grows as the library writes out queued lines. The secrets file and the sink are
 * process-wide settings, so objects of one kind should not overlap.
 */
#include "CryptoTestSupport.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "QprUtil.h"
#include "base/codec/LoginSecrets.h"
#include "base/sdklog/SdkLog.h"

namespace {
std::mutex g_captureLock;
}

// Takes whole digit pairs: a last odd digit is dropped, and a pair that starts with no hex digit
// makes stoul throw.
std::vector<uint8_t> FromHex(const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string ToHex(const uint8_t *bytes, size_t length) {
    std::string hex;
    char pair[3];
    for (size_t i = 0; i < length; ++i) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
    }
    return hex;
}

TempDir::TempDir() {
    char pattern[] = "/tmp/crypto-test-XXXXXX";
    if (mkdtemp(pattern)) m_path = pattern;
    EXPECT_FALSE(m_path.empty());
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::Write(const std::string &name, const std::string &text, unsigned mode) const {
    std::string path = m_path + "/" + name;
    {
        // The inner scope closes the file, so the text is written before the path is returned.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
}

std::string TestSecretsText() {
    std::ifstream in(std::string(VV_TEST_DATA_DIR) + "/login_secrets.conf", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_FALSE(text.str().empty());
    return text.str();
}

ScopedSecrets::ScopedSecrets() : ScopedSecrets(TestSecretsText()) {}

ScopedSecrets::ScopedSecrets(const std::string &text) {
    m_file = m_dir.Write("login_secrets.conf", text);
    EXPECT_EQ(SetLoginSecretsFile(m_file.c_str()), 0);
}

// Runs before m_dir is destroyed, so the library lets go of the path before the file is removed.
ScopedSecrets::~ScopedSecrets() { SetLoginSecretsFile(nullptr); }

LogCapture::LogCapture() {
    QPR_SetDebugSink(&LogCapture::Sink, this);
    EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
}

LogCapture::~LogCapture() {
    DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
    // Queued lines are written out here, so the sink must stay registered until after this.
    FiniSdkLog(true);
    InitSdkLog();
    QPR_SetDebugSink(nullptr, nullptr);
}

std::string LogCapture::Text() {
    FiniSdkLog(true);
    InitSdkLog();
    EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
    // Taken only after the log is written out: Sink locks the same mutex and would otherwise
    // block.
    std::lock_guard<std::mutex> guard(g_captureLock);
    return m_text;
}

void LogCapture::Sink(const char *text, void *user) {
    std::lock_guard<std::mutex> guard(g_captureLock);
    static_cast<LogCapture *>(user)->m_text += text;
}
