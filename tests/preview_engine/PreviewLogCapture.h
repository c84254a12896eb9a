// Lines that the log writer hands to the debugger output (as in the binder tests).
#ifndef PREVIEW_LOG_CAPTURE_H
#define PREVIEW_LOG_CAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "QprUtil.h"
#include "base/sdklog/SdkLog.h"

namespace previewtest {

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
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;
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

}  // namespace previewtest

#endif  // PREVIEW_LOG_CAPTURE_H
