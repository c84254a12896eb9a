// Shared frame of the player tests: the library started with the play-control
// path pointed at a built library (the scripted fake or the real one), a
// handle of the test's own on the fake to script it, and a capture of the
// log lines.
#ifndef PLAYER_TEST_SUPPORT_H
#define PLAYER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "QprLibrary.h"
#include "QprUtil.h"
#include "Vidmoctl.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/PlayerInterface.h"
#include "module/player/SoftPlayerCaps.h"
#include "module/player/SoftPlayerDLinker.h"
#include "common/SdkLogCapture.h"

namespace playertest {

inline SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// The scripting functions of the fake play-control library.
struct FakePlayCtl {
    QPR_HANDLE handle = nullptr;

    void Open(const std::string &path) {
        handle = QPR_LoadLibrary(path.c_str());
        ASSERT_NE(handle, nullptr) << path;
        Fn<void (*)()>("FakePlayCtl_Reset")();
    }
    void Close() {
        if (handle) QPR_FreeLibrary(handle);
        handle = nullptr;
    }
    template <typename T>
    T Fn(const char *name) {
        T fn = reinterpret_cast<T>(QPR_GetLibrarySymbol(handle, name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }
    void SetResult(const char *name, BOOL result) { Fn<void (*)(const char *, BOOL)>("FakePlayCtl_SetResult")(name, result); }
    void SetValue(const char *name, DWORD value) { Fn<void (*)(const char *, DWORD)>("FakePlayCtl_SetValue")(name, value); }
    void SetPlayPos(float position) { Fn<void (*)(float)>("FakePlayCtl_SetPlayPos")(position); }
    int Calls(const char *name) { return Fn<int (*)(const char *)>("FakePlayCtl_CallCount")(name); }
    std::string LastArgs(const char *name) {
        char text[512];
        Fn<void (*)(const char *, char *, size_t)>("FakePlayCtl_LastArgs")(name, text, sizeof text);
        return text;
    }
    BOOL FireDecoded(LONG port, char *buffer, VIDMO_FRAME_INFO *info) {
        return Fn<BOOL (*)(LONG, char *, VIDMO_FRAME_INFO *)>("FakePlayCtl_FireDecoded")(port, buffer, info);
    }
    BOOL FireDisplay(LONG port, char *buffer) { return Fn<BOOL (*)(LONG, char *)>("FakePlayCtl_FireDisplay")(port, buffer); }
    BOOL FireFileEnd(LONG port) { return Fn<BOOL (*)(LONG)>("FakePlayCtl_FireFileEnd")(port); }
    BOOL FireFileEndAs(LONG from, LONG as) { return Fn<BOOL (*)(LONG, LONG)>("FakePlayCtl_FireFileEndAs")(from, as); }
};

using LogCapture = SdkLogCapture;

// The table entry of a bound name, as raw storage.
inline void **TableEntry(const char *name) {
    size_t count = 0;
    const SoftPlayerBinding *rows = SoftPlayerBindings(&count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(rows[i].name, name) == 0)
            return reinterpret_cast<void **>(reinterpret_cast<char *>(GetSoftPlayerFunctions()) + rows[i].offset);
    ADD_FAILURE() << "no binding named " << name;
    static void *none = nullptr;
    return &none;
}

// Makes the bound library lack one function for a scope.
class MissingFunction {
public:
    explicit MissingFunction(const char *name) : m_entry(TableEntry(name)), m_saved(*m_entry) { *m_entry = nullptr; }
    ~MissingFunction() { *m_entry = m_saved; }
    MissingFunction(const MissingFunction &) = delete;
    MissingFunction &operator=(const MissingFunction &) = delete;

private:
    void **m_entry;
    void *m_saved;
};

// The library started, the play-control path set; every reference left by a
// test is dropped at the end.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override {
        while (GetSoftPlayerLibRefCount() > 0) UnloadSoftPlayerLib();
        m_fake.Close();
        GetGlobalCtrl()->Fini();
    }
    void UseLibrary(const std::string &path) { ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(path.c_str()), 0); }
    void UseFake(const char *path = FAKE_PLAYCTL_PATH) {
        UseLibrary(path);
        m_fake.Open(path);
    }

    FakePlayCtl m_fake;
};

}  // namespace playertest

#endif  // PLAYER_TEST_SUPPORT_H
