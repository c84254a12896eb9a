// Collects the play layer's debug trace lines while it lives (one capture at a time).
#ifndef VV_TESTS_COMMON_TRACE_CAPTURE_H
#define VV_TESTS_COMMON_TRACE_CAPTURE_H

#include "playlayer/DebugTrace.h"

#include <mutex>
#include <string>
#include <vector>

class TraceCapture {
public:
    TraceCapture() { SetDebugTraceSink(&TraceCapture::Sink, this); }
    ~TraceCapture() { SetDebugTraceSink(nullptr, nullptr); }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    // Whether this very line was traced.
    bool Has(const std::string &line) const
    {
        for (const auto &l : Lines())
            if (l == line) return true;
        return false;
    }
    // Whether a line beginning with `prefix` was traced.
    bool HasPrefix(const std::string &prefix) const
    {
        for (const auto &l : Lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.clear();
    }

private:
    static void Sink(void *user, const char *text)
    {
        auto *self = static_cast<TraceCapture *>(user);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_lines.emplace_back(text);
    }

    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

#endif
