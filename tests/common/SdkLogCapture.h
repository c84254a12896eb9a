// Collects the lines that the library's log writer hands to the debugger
// output, for tests that check log lines.
#ifndef SDK_LOG_CAPTURE_H
#define SDK_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "QprUtil.h"
#include "base/sdklog/SdkLog.h"

class SdkLogCapture {
public:
    SdkLogCapture() {
        QPR_SetDebugSink(&SdkLogCapture::Sink, this);
        EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
    }
    ~SdkLogCapture() {
        DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
        QPR_SetDebugSink(nullptr, nullptr);
    }
    SdkLogCapture(const SdkLogCapture &) = delete;
    SdkLogCapture &operator=(const SdkLogCapture &) = delete;

    // Lets the writer write out what is queued, then returns every line.
    std::vector<std::string> Lines() {
        FiniSdkLog(true);
        InitSdkLog();
        EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string &text) {
        for (const std::string &line : Lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    static void Sink(const char *text, void *user) {
        auto *self = static_cast<SdkLogCapture *>(user);
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(text);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

#endif  // SDK_LOG_CAPTURE_H
