// Shared frame of the binder tests: the library started, an outside library
// path pointed at a built stand-in or fake, and a handle of the test's own on
// that file to script the fake.
#ifndef BINDER_TEST_SUPPORT_H
#define BINDER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "QprLibrary.h"
#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

namespace bindertest {

inline std::string StandIn(const char *name) { return std::string(VV_BINARY_DIR) + "/lib/lib" + name + ".so"; }
inline std::string Fake(const std::string &name) {
    return std::string(VV_BINARY_DIR) + "/outside-fakes/lib" + name + ".so";
}

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// The scripting functions every fake exports.
struct FakeControl {
    QPR_HANDLE handle = nullptr;
    void (*setResult)(const char *, int32_t) = nullptr;
    int32_t (*callCount)(const char *) = nullptr;
    void (*reset)() = nullptr;

    void Open(const std::string &path) {
        handle = QPR_LoadLibrary(path.c_str());
        ASSERT_NE(handle, nullptr) << path;
        setResult = reinterpret_cast<void (*)(const char *, int32_t)>(QPR_GetLibrarySymbol(handle, "FakeOutside_SetResult"));
        callCount = reinterpret_cast<int32_t (*)(const char *)>(QPR_GetLibrarySymbol(handle, "FakeOutside_CallCount"));
        reset = reinterpret_cast<void (*)()>(QPR_GetLibrarySymbol(handle, "FakeOutside_Reset"));
        ASSERT_TRUE(setResult && callCount && reset);
        reset();
    }
    template <typename T>
    T Symbol(const char *name) {
        return reinterpret_cast<T>(QPR_GetLibrarySymbol(handle, name));
    }
    void Close() {
        if (handle) QPR_FreeLibrary(handle);
        handle = nullptr;
    }
};

// Lines that the log writer hands to the debugger output.
class LogCapture {
public:
    LogCapture() {
        QPR_SetDebugSink(&LogCapture::Sink, this);
        EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
    }
    ~LogCapture() {
        DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
        QPR_SetDebugSink(nullptr, nullptr);
    }
    // Lets the writer write out what is queued, then looks for the text.
    bool Contains(const std::string &text) {
        FiniSdkLog(true);
        InitSdkLog();
        EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string &line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static void Sink(const char *text, void *user) {
        auto *self = static_cast<LogCapture *>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(text);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace bindertest

#endif  // BINDER_TEST_SUPPORT_H
