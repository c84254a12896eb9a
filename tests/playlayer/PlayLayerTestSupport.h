// Shared helpers of the play-layer tests: the scripted library and (from tests/common) a capture of the debug trace.
#ifndef VV_TEST_PLAY_LAYER_SUPPORT_H
#define VV_TEST_PLAY_LAYER_SUPPORT_H

#include "FakeVidmoctlControl.h"
#include "common/ScriptedLibrary.h"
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

// The scripted library of the play-layer tests (see FakeVidmoctlControl.h).
class FakeVidmoctl : public ScriptedLibrary {
public:
    FakeVidmoctl() : ScriptedLibrary(FAKE_VIDMOCTL_PATH, "FakeVidmo_")
    {
        Bind(m_setResult, "FakeVidmo_SetResult");
        Bind(m_setValue, "FakeVidmo_SetValue");
        Bind(m_setPoint, "FakeVidmo_SetPoint");
        Bind(m_fireFileEnd, "FakeVidmo_FireFileEnd");
        Reset();
    }

    void SetResult(const char *name, bool result) { m_setResult(name, result ? TRUE : FALSE); }
    void SetValue(const char *name, DWORD value) { m_setValue(name, value); }
    void SetPoint(float x, float y) { m_setPoint(x, y); }
    bool FireFileEnd() { return m_fireFileEnd() != FALSE; }

    // Every call since the last Clear, without the error-code queries unless asked for.
    std::vector<std::string> Calls(bool withErrorQueries = false) const
    {
        std::vector<std::string> calls;
        for (const std::string &call : RecordedCalls())
            if (withErrorQueries || call.rfind("Vidmo_GetLastError", 0) != 0) calls.push_back(call);
        return calls;
    }

private:
    FakeVidmo_SetResult_t m_setResult = nullptr;
    FakeVidmo_SetValue_t m_setValue = nullptr;
    FakeVidmo_SetPoint_t m_setPoint = nullptr;
    FakeVidmo_FireFileEnd_t m_fireFileEnd = nullptr;
};

#endif
