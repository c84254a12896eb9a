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
#include "common/SdkLogCapture.h"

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

using LogCapture = SdkLogCapture;

}  // namespace bindertest

#endif  // BINDER_TEST_SUPPORT_H
