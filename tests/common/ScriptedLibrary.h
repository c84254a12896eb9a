// A scripted stand-in for the play-control library, loaded twice: through the play layer's own
// binding (`lib`, what the code under test calls) and with dlopen for the scripting functions it
// exports besides. The same path gives the same loaded library, so the state the scripting
// functions see is the one the binding drives. Every such library exports <prefix>Reset,
// <prefix>CallCount and <prefix>GetCall (its record of calls, one text line a call).
#ifndef VV_TESTS_COMMON_SCRIPTED_LIBRARY_H
#define VV_TESTS_COMMON_SCRIPTED_LIBRARY_H

#include "playlayer/VidmoctlLib.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <vector>

class ScriptedLibrary {
public:
    ScriptedLibrary(const ScriptedLibrary &) = delete;
    ScriptedLibrary &operator=(const ScriptedLibrary &) = delete;

    // Calls from here on count for RecordedCalls.
    void Clear() { m_first = m_callCount(); }

    std::shared_ptr<const CVidmoctlLib> lib;

protected:
    // Loads the library and binds its record; the derived class binds its own scripting functions
    // and then calls Reset.
    ScriptedLibrary(const char *path, const std::string &prefix)
    {
        std::string error;
        lib = CVidmoctlLib::Load(path, &error);
        EXPECT_TRUE(lib) << error;
        m_handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr);
        Bind(m_reset, (prefix + "Reset").c_str());
        Bind(m_callCount, (prefix + "CallCount").c_str());
        Bind(m_getCall, (prefix + "GetCall").c_str());
    }
    ~ScriptedLibrary()
    {
        if (m_handle) dlclose(m_handle);
    }

    template <typename F> void Bind(F &function, const char *name)
    {
        function = m_handle ? reinterpret_cast<F>(dlsym(m_handle, name)) : nullptr;
        ASSERT_NE(function, nullptr) << name;
    }

    // Back to the library's defaults, its record cleared.
    void Reset()
    {
        if (m_reset) m_reset();
    }

    // Every call recorded since the last Clear, oldest first.
    std::vector<std::string> RecordedCalls() const
    {
        std::vector<std::string> calls;
        const int count = m_callCount();
        for (int i = m_first; i < count; ++i) {
            char text[512];
            if (!m_getCall(i, text, sizeof text)) break;
            calls.emplace_back(text);
        }
        return calls;
    }

private:
    void *m_handle = nullptr;
    int m_first = 0;
    void (*m_reset)(void) = nullptr;
    int (*m_callCount)(void) = nullptr;
    BOOL (*m_getCall)(int index, char *text, size_t size) = nullptr;
};

#endif
