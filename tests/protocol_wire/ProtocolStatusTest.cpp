// Device status to library error: the whole table, the identity ranges and
// the unknown statuses, and the last error that the conversion leaves.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/protocol/CommandProtocol.h"

namespace {

struct StatusCase {
    uint32_t status;
    // The value the conversion is expected to leave as the last error. It is not what
    // ConvertCommandStatusToErrorCode returns, which is 0 for every row.
    int32_t error;
};

// The status table of the device protocol, row by row.
const StatusCase kTable[] = {
    {1, 0},   {3, 1},   {4, 2},   {5, 13},  {6, 6},   {7, 4},   {8, 15},  {9, 16},  {10, 16}, {11, 20},
    {12, 19}, {13, 23}, {14, 11}, {15, 18}, {16, 22}, {17, 14}, {18, 5},  {22, 48}, {23, 49}, {30, 47},
    {31, 52}, {32, 28}, {33, 29}, {34, 55}, {35, 55}, {36, 56}, {37, 54}, {38, 57}, {39, 0},  {42, 90},
    {43, 59}, {64, 87}, {44, 60}, {45, 61}, {46, 62}, {47, 63}, {48, 78}, {49, 79}, {50, 80}, {51, 81},
    {52, 82}, {53, 83}, {54, 86}, {57, 91}, {60, 92}, {61, 93}, {62, 94}, {63, 95}, {67, 99}, {100, 0},
};

// Bounds of the ranges that keep their number.
const uint32_t kIdentity[] = {150, 151, 198, 200, 300, 399, 800, 801, 802, 901, 912, 951};

// These numbers sit in the gaps of the table and right beside the identity ranges: 149 lies below
// 150, 199 between 198 and 200, and 952 above 951. Moving a range bound by one makes one of them
// fail.
const uint32_t kUnknown[] = {0,   2,   19,  20,  21,  24,  29,  40,  41,  55,  56,  58,  59,         65,
                             66,  68,  99,  101, 149, 199, 400, 799, 803, 900, 913, 950, 952, 0xFFFFFFFF};

// Each test gets a freshly initialised global control. If Init fails, the fatal assertion skips
// the test body, but TearDown still runs.
class ProtocolStatus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override { GetGlobalCtrl()->Fini(); }
    static int32_t LastError() {
        // Starts from a number that no test expects, so a GetLastError that writes nothing shows
        // up as a mismatch.
        SdkErrorCode code = -12345;
        GetGlobalCtrl()->GetLastError(&code);
        return code;
    }
};

TEST_F(ProtocolStatus, TableRowsSetTheirErrorAndSucceed) {
    for (const StatusCase &c : kTable) {
        SCOPED_TRACE(c.status);
        int32_t error = -1;
        EXPECT_TRUE(LookupCommandStatusError(c.status, &error));
        EXPECT_EQ(error, c.error);
        // A different error is planted first. Without it, a row that expects 0, such as status 1,
        // would pass even if the conversion never set the last error.
        GetGlobalCtrl()->SetLastError(777);
        // A known status converts successfully even when it stands for an error: status 5 returns
        // 0 and leaves 13 as the last error.
        EXPECT_EQ(ConvertCommandStatusToErrorCode(c.status), 0);
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST_F(ProtocolStatus, IdentityRangesKeepTheStatusNumber) {
    for (uint32_t status : kIdentity) {
        SCOPED_TRACE(status);
        GetGlobalCtrl()->SetLastError(777);
        EXPECT_EQ(ConvertCommandStatusToErrorCode(status), 0);
        EXPECT_EQ(LastError(), (int32_t)status);
    }
}

TEST_F(ProtocolStatus, UnknownStatusesAreSetUnchangedAndFail) {
    for (uint32_t status : kUnknown) {
        SCOPED_TRACE(status);
        int32_t error = 4242;
        EXPECT_FALSE(LookupCommandStatusError(status, &error));
        // The lookup must leave its output alone when it finds nothing, so the planted 4242 has to
        // survive.
        EXPECT_EQ(error, 4242);
        EXPECT_EQ(ConvertCommandStatusToErrorCode(status), -1);
        // The raw status is kept bit for bit, so 0xFFFFFFFF reads back as -1.
        EXPECT_EQ(LastError(), (int32_t)status);
    }
}

// Lines that reach the debugger output, written by the log's writer thread.
struct DebugLines {
    std::mutex lock;
    std::string text;
    // A plain function pointer cannot carry an object, so the DebugLines instance comes back
    // through the user pointer.
    static void Sink(const char *line, void *user) {
        auto *self = static_cast<DebugLines *>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->text += line;
    }
};

TEST_F(ProtocolStatus, OnlyAnUnknownStatusWritesItsDebugLine) {
    DebugLines lines;
    QPR_SetDebugSink(&DebugLines::Sink, &lines);
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    SetSdkLogLevel(SDK_LOG_DEBUG);
    // One status of each kind: 23 is a table row, 399 lies in an identity range, and 199 is
    // unknown.
    ConvertCommandStatusToErrorCode(23);
    ConvertCommandStatusToErrorCode(399);
    ConvertCommandStatusToErrorCode(199);
    FiniSdkLog(true);  // writes out what is queued
    // The log was shut down only to flush it, so it is started again before its target and level
    // are put back.
    InitSdkLog();
    DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
    SetSdkLogLevel(SDK_LOG_INFO);
    QPR_SetDebugSink(nullptr, nullptr);

    std::lock_guard<std::mutex> guard(lines.lock);
    EXPECT_NE(lines.text.find("[DBG] ConvertCommandStatusToErrorCode: unknown status [199]"), std::string::npos)
        << lines.text;
    EXPECT_EQ(lines.text.find("unknown status [23]"), std::string::npos);
    EXPECT_EQ(lines.text.find("unknown status [399]"), std::string::npos);
}

}  // namespace
