// The common checks of the upgrade and format engines: an idle engine
// refuses everything with 12, handles outside 0..511 give 17, an empty slot
// 12, and a start that fails leaves no session behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/AlarmUpgradeEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetUpgradeEngine.h"

namespace {

SdkErrorCode LastError() {
    // Starts at -1, a value no check here expects, so a call that writes nothing can't pass for a
    // match.
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// Gives the four engines one shape, so a single loop can check them all. The query wrappers drop
// the values they read; only the return value and the last error count.
struct EngineCase {
    const char *engine;
    std::function<int32_t()> init;
    std::function<int32_t(int32_t)> query;
    std::function<int32_t(int32_t)> destroy;
    std::function<int32_t(int32_t *)> start;  // fails: user 2047 is not logged in / the file is missing
    std::function<int32_t()> sessions;
};

TEST(TaskEngines, CommonChecks) {
    // Static, so the lambda below can use it without a capture. The first byte is 56, equal to the
    // length passed with it, and the other 55 are zero.
    static const uint8_t order[56] = {56};
    const std::vector<EngineCase> cases = {
        {"firmware", [] { return GetNetUpgradeEngine()->Init(); },
         [](int32_t h) { int32_t a, b; return GetNetUpgradeEngine()->GetStep(h, &a, &b); },
         [](int32_t h) { return GetNetUpgradeEngine()->DestroySession(h); },
         [](int32_t *h) { return GetNetUpgradeEngine()->StartUpgrade(2047, 0, "/nonexistent/fw.bin", h, nullptr, 0); },
         [] { return CNetUpgradeEngine::GetSessionCount(); }},
        {"alarm host", [] { return GetAlarmUpgradeEngine()->Init(); },
         [](int32_t h) { int32_t v; return GetAlarmUpgradeEngine()->GetState(h, &v); },
         [](int32_t h) { return GetAlarmUpgradeEngine()->DestroySession(h); },
         [](int32_t *h) { return GetAlarmUpgradeEngine()->StartUpgrade(2047, "/nonexistent/fw.bin", h); },
         [] { return CAlarmUpgradeEngine::GetSessionCount(); }},
        {"device side", [] { return GetDVCSUpgradeEngine()->Init(); },
         [](int32_t h) { int32_t v; return GetDVCSUpgradeEngine()->GetState(h, &v); },
         [](int32_t h) { return GetDVCSUpgradeEngine()->DestroySession(h); },
         [](int32_t *h) { return GetDVCSUpgradeEngine()->StartUpgrade(2047, 0x1119CB, order, 56, h, nullptr, nullptr); },
         [] { return CDVCSUpgradeEngine::GetSessionCount(); }},
        {"format", [] { return GetNetFormatEngine()->Init(); },
         [](int32_t h) { int32_t a, b, c; return GetNetFormatEngine()->GetProgress(h, &a, &b, &c); },
         [](int32_t h) { return GetNetFormatEngine()->DestroySession(h); },
         [](int32_t *h) { return GetNetFormatEngine()->StartFormat(2047, 1, h); },
         [] { return CNetFormatEngine::GetSessionCount(); }},
    };
    // Each engine must be idle on entry, and the loop leaves it initialised.
    for (const EngineCase &c : cases) {
        SCOPED_TRACE(c.engine);
        // 5 would be a valid handle, so finding -1 afterwards proves that the failed start
        // overwrote it.
        int32_t handle = 5;
        EXPECT_EQ(c.query(3), -1);
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(c.start(&handle), -1);
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(handle, -1);
        // Everything below needs a running engine, so a failure here ends the whole test,
        // including the engines still to come.
        ASSERT_EQ(c.init(), 0);
        // The nearest values outside either end of the range.
        for (int32_t h : {-1, 512}) {
            EXPECT_EQ(c.query(h), -1);
            EXPECT_EQ(LastError(), 17);
            EXPECT_EQ(c.destroy(h), -1);
            EXPECT_EQ(LastError(), 17);
        }
        // 511 is the last valid handle: it passes the range check and fails only because its slot
        // is empty, hence 12 and not 17.
        EXPECT_EQ(c.query(511), -1);
        EXPECT_EQ(LastError(), 12);
        EXPECT_EQ(c.destroy(0), -1);
        EXPECT_EQ(LastError(), 12);
        handle = 5;
        // The error code isn't compared, as the cause differs by engine.
        EXPECT_EQ(c.start(&handle), -1);
        EXPECT_EQ(handle, -1);
        // A slot taken during the failed start must have been given back.
        EXPECT_EQ(c.sessions(), 0);
        EXPECT_EQ(c.start(nullptr), -1);
        EXPECT_EQ(LastError(), 17);
    }
}

}  // namespace
