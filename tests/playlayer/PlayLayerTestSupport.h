// Shared helpers of the play-layer tests: the scripted library and (from tests/common) a capture of the debug trace.
#ifndef VV_TEST_PLAY_LAYER_SUPPORT_H
#define VV_TEST_PLAY_LAYER_SUPPORT_H

#include "FakeVidmoctlControl.h"
#include "common/TraceCapture.h"
#include "playlayer/DebugTrace.h"
#include "playlayer/VidmoctlLib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Text of a pointer as the fake records it.
inline std::string PtrText(const void *pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// The scripted library, loaded through the play layer's own binding.
class FakeVidmoctl {
public:
    FakeVidmoctl()
    {
        std::string error;
        lib = CVidmoctlLib::Load(FAKE_VIDMOCTL_PATH, &error);
        EXPECT_TRUE(lib) << error;
        // The same path gives the same loaded library, so its script is the one the binding calls.
        m_handle = dlopen(FAKE_VIDMOCTL_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr);
        Bind(m_reset, "FakeVidmo_Reset");
        Bind(m_setResult, "FakeVidmo_SetResult");
        Bind(m_setValue, "FakeVidmo_SetValue");
        Bind(m_setPoint, "FakeVidmo_SetPoint");
        Bind(m_callCount, "FakeVidmo_CallCount");
        Bind(m_getCall, "FakeVidmo_GetCall");
        Bind(m_fireFileEnd, "FakeVidmo_FireFileEnd");
        if (m_reset) m_reset();
    }
    ~FakeVidmoctl()
    {
        if (m_handle) dlclose(m_handle);
    }
    FakeVidmoctl(const FakeVidmoctl &) = delete;
    FakeVidmoctl &operator=(const FakeVidmoctl &) = delete;

    void SetResult(const char *name, bool result) { m_setResult(name, result ? TRUE : FALSE); }
    void SetValue(const char *name, DWORD value) { m_setValue(name, value); }
    void SetPoint(float x, float y) { m_setPoint(x, y); }
    bool FireFileEnd() { return m_fireFileEnd() != FALSE; }

    // Every call since the last Clear, without the error-code queries unless asked for.
    std::vector<std::string> Calls(bool withErrorQueries = false) const
    {
        std::vector<std::string> calls;
        const int count = m_callCount();
        for (int i = m_first; i < count; ++i) {
            char text[512];
            if (!m_getCall(i, text, sizeof text)) break;
            const std::string call = text;
            if (!withErrorQueries && call.rfind("Vidmo_GetLastError", 0) == 0) continue;
            calls.push_back(call);
        }
        return calls;
    }
    void Clear() { m_first = m_callCount(); }

    std::shared_ptr<const CVidmoctlLib> lib;

private:
    template <typename F> void Bind(F &function, const char *name)
    {
        function = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        ASSERT_NE(function, nullptr) << name;
    }

    void *m_handle = nullptr;
    int m_first = 0;
    FakeVidmo_Reset_t m_reset = nullptr;
    FakeVidmo_SetResult_t m_setResult = nullptr;
    FakeVidmo_SetValue_t m_setValue = nullptr;
    FakeVidmo_SetPoint_t m_setPoint = nullptr;
    FakeVidmo_CallCount_t m_callCount = nullptr;
    FakeVidmo_GetCall_t m_getCall = nullptr;
    FakeVidmo_FireFileEnd_t m_fireFileEnd = nullptr;
};

#endif
