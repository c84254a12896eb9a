// The correction operations both sources share: the FEC cell's life, the port the calls go to,
// argument checks, results and the trace of failed calls.
#include "PlayLayerTestSupport.h"
#include "playlayer/FileVidmoctl.h"

#include <gmock/gmock.h>

#include <functional>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Each test starts with a source whose file is already open on port 5, the port the scripted
// library hands out, and with an empty call record and trace. The source is declared last, so it
// is destroyed first and its release calls are made while the fake and the trace still exist.
class FecCellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = std::make_unique<CFileVidmoctl>(fake.lib);
        ASSERT_TRUE(source->Open("/media/ceiling.mp4", nullptr));
        fake.Clear();
        trace.Clear();
    }

    FakeVidmoctl fake;
    TraceCapture trace;
    std::unique_ptr<CFileVidmoctl> source;
};

struct CorrectionCall {
    // Serves both as the key for SetResult and as the start of the expected record, so it must be
    // the exact entry name.
    const char *entry;
    std::function<bool(CPlayControl &)> run;
    // The recorded call with the cell port written as %d.
    std::string call;
    // The trace line of a failure, with the error code 23 of the script.
    std::string failLine;
};

// These live at namespace scope because the lambdas of the table run after CorrectionCalls has
// returned; locals of that function would be gone by then. The address of g_user also appears in
// an expected call text.
VIDMO_FEC_PARAM g_block{};
float g_x = 0.0f;
float g_y = 0.0f;
LONG g_subPort = 0;
int g_user = 0;
// Empty because only its address is passed on; the record shows a callback as "cb".
void CALLBACK FecDraw(void *, LONG, void *, HDC, LONG, LONG) {}

// Every correction operation after FEC_Enable, on sub-port 3 (the placing and correction types stand in
// for it in FEC_GetPort).
std::vector<CorrectionCall> CorrectionCalls()
{
    // An arbitrary non-null value that only has to be recognised in the recorded text. It is a
    // local, so the lambda that uses it captures it by copy.
    const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5150));
    return {
        {"Vidmo_FEC_GetPort", [](CPlayControl &s) { return s.FEC_GetPort(&g_subPort, 3, 0x300); },
         "Vidmo_FEC_GetPort %d 3 0x300", "vtrace::Vidmo_FEC_GetPort Fail 3 300 23\n"},
        {"Vidmo_FEC_DelPort", [](CPlayControl &s) { return s.FEC_DelPort(3); }, "Vidmo_FEC_DelPort %d 3",
         "vtrace::Vidmo_FEC_DelPort Fail 3 23\n"},
        {"Vidmo_FEC_SetParam",
         [](CPlayControl &s) {
             // Set again on each run because g_block is shared with the FEC_GetParam row, which
             // passes the same block to be filled. The 8 in the expected call is this update type.
             g_block.nUpdateType = VIDMO_FEC_UPDATE_PTZ;
             return s.FEC_SetParam(3, &g_block);
         },
         "Vidmo_FEC_SetParam %d 3 8", "vtrace::Vidmo_FEC_SetParam Fail 3 23\n"},
        {"Vidmo_FEC_GetParam", [](CPlayControl &s) { return s.FEC_GetParam(3, &g_block); },
         "Vidmo_FEC_GetParam %d 3", "vtrace::Vidmo_FEC_GetParam Fail 3 23\n"},
        {"Vidmo_FEC_SetWnd", [window](CPlayControl &s) { return s.FEC_SetWnd(3, window); },
         "Vidmo_FEC_SetWnd %d 3 " + PtrText(window), "vtrace::Vidmo_FEC_SetWnd Fail 3 23\n"},
        {"Vidmo_FEC_SetWnd", [](CPlayControl &s) { return s.FEC_SetWnd(3, nullptr); },
         "Vidmo_FEC_SetWnd %d 3 " + PtrText(nullptr), "vtrace::Vidmo_FEC_SetWnd Fail 3 23\n"},
        {"Vidmo_FEC_SetCallBack", [](CPlayControl &s) { return s.FEC_SetCallBack(3, &FecDraw, &g_user); },
         "Vidmo_FEC_SetCallBack %d 3 cb " + PtrText(&g_user), "vtrace::Vidmo_FEC_SetCallBack Fail 3 23\n"},
        {"Vidmo_FEC_Scan", [](CPlayControl &s) { return s.FEC_Scan(3, 0.02f, &g_x, &g_y, 3); },
         "Vidmo_FEC_Scan %d 3 0.02 3", "vtrace::Vidmo_FEC_Scan Fail 3 23\n"},
        {"Vidmo_FEC_PTZ2Window",
         [](CPlayControl &s) { return s.FEC_PTZ2Window(3, 0.51f, 0.3f, 0.25f, 0.5f, 0.75f, 0.125f, &g_x, &g_y); },
         "Vidmo_FEC_PTZ2Window %d 3 0.51 0.3 0.25 0.5 0.75 0.125", "vtrace::Vidmo_FEC_PTZ2Window Fail 3 23\n"},
    };
}

// Uses the call text as the format itself: "Vidmo_FEC_DelPort %d 3" with port 5 becomes
// "Vidmo_FEC_DelPort 5 3". Each text must therefore hold exactly one %d and no other percent sign,
// and anything beyond 255 characters is cut off.
std::string WithPort(const std::string &call, LONG port)
{
    char text[256];
    std::snprintf(text, sizeof text, call.c_str(), port);
    return text;
}

TEST_F(FecCellTest, WithoutACellEveryCorrectionOperationFailsWithoutACall)
{
    // Not part of the table, so it is checked by itself.
    EXPECT_FALSE(source->FEC_Disable());
    for (const CorrectionCall &c : CorrectionCalls()) {
        SCOPED_TRACE(c.call);
        EXPECT_FALSE(c.run(*source));
    }
    // Error queries are included here, so this also proves that no error code is fetched when
    // there is no cell.
    EXPECT_THAT(fake.Calls(true), IsEmpty());
    // A refused operation must not create the cell as a side effect.
    EXPECT_FALSE(source->HasFECCell());
}

TEST_F(FecCellTest, EnableCallsTheLibraryOnceOnThePlayPort)
{
    EXPECT_TRUE(source->FEC_Enable());
    EXPECT_EQ(source->GetFECPort(), 5);
    // With correction already on, a second enable reports success without a call, which is why the
    // record below holds a single entry.
    EXPECT_TRUE(source->FEC_Enable());
    EXPECT_THAT(fake.Calls(true), ElementsAre("Vidmo_FEC_Enable 5"));
}

TEST_F(FecCellTest, FailedEnableLeavesAnEmptyCellAndIsTriedAgain)
{
    fake.SetResult("Vidmo_FEC_Enable", false);
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_CREATE_DDRAW);
    EXPECT_FALSE(source->FEC_Enable());
    // The cell exists even though the library refused; only its port tells that correction is off.
    // HasFECCell alone therefore does not mean that correction is running.
    EXPECT_TRUE(source->HasFECCell());
    EXPECT_EQ(source->GetFECPort(), -1);
    // The 5 is the play port and the 9 is the error code scripted above.
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_FEC_Enable Fail 5 9\n"));

    fake.SetResult("Vidmo_FEC_Enable", true);
    EXPECT_TRUE(source->FEC_Enable());
    EXPECT_EQ(source->GetFECPort(), 5);
    // The record was not cleared in between: the first entry is the refused attempt, the second
    // the retry.
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_FEC_Enable 5", "Vidmo_FEC_Enable 5"));
}

TEST_F(FecCellTest, CorrectionCallsGoToTheCellPortAndReportTheLibraryResult)
{
    ASSERT_TRUE(source->FEC_Enable());
    // This is the 23 at the end of every failLine in the table.
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_UPDATE);
    for (const CorrectionCall &c : CorrectionCalls()) {
        SCOPED_TRACE(c.call);
        for (const bool result : {true, false}) {
            fake.Clear();
            trace.Clear();
            fake.SetResult(c.entry, result);
            EXPECT_EQ(c.run(*source), result);
            // Calls() leaves out the error query that a failure adds, so the same single entry is
            // expected for both results.
            EXPECT_THAT(fake.Calls(), ElementsAre(WithPort(c.call, 5)));
            if (result) {
                EXPECT_THAT(trace.Lines(), IsEmpty());
            } else {
                EXPECT_THAT(trace.Lines(), ElementsAre(c.failLine));
                EXPECT_THAT(fake.Calls(true), ::testing::Contains("Vidmo_GetLastError 5"))
                    << "the error code is read on the cell port";
            }
        }
        fake.SetResult(c.entry, true);
    }
}

TEST_F(FecCellTest, OutValuesComeFromTheLibrary)
{
    ASSERT_TRUE(source->FEC_Enable());
    // The scripted value becomes the sub-port handed out; 17 cannot be confused with the 0 that
    // subPort starts with or with the type 2 passed in.
    fake.SetValue("Vidmo_FEC_GetPort", 17);
    // Both numbers are exact in binary, so the plain float comparisons below need no tolerance.
    fake.SetPoint(0.625f, 0.375f);

    LONG subPort = 0;
    ASSERT_TRUE(source->FEC_GetPort(&subPort, 2, 0x100));
    EXPECT_EQ(subPort, 17);

    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(source->FEC_Scan(17, 0.004f, &x, &y, 2));
    EXPECT_EQ(x, 0.625f);
    EXPECT_EQ(y, 0.375f);

    // A different point, so that values left in x and y by the scan cannot pass for the result of
    // the conversion.
    fake.SetPoint(0.5f, 0.25f);
    ASSERT_TRUE(source->FEC_PTZ2Window(17, 0.5f, 0.5f, 0.1f, 0.1f, 0.2f, 0.2f, &x, &y));
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.25f);

    VIDMO_FEC_PARAM block{};
    ASSERT_TRUE(source->FEC_GetParam(17, &block));
    // The block started zeroed, so both values must have been filled in by the call.
    EXPECT_EQ(block.nSubPort, 17);
    EXPECT_EQ(block.fZoom, 0.5f);
}

TEST_F(FecCellTest, MissingOutPointersAndBlocksFailWithoutACall)
{
    // Correction is on, so the refusals below come from the argument checks and not from a missing
    // cell.
    ASSERT_TRUE(source->FEC_Enable());
    fake.Clear();
    float v = 0.0f;
    EXPECT_FALSE(source->FEC_GetPort(nullptr, 3, 0x100));
    EXPECT_FALSE(source->FEC_SetParam(1, nullptr));
    EXPECT_FALSE(source->FEC_GetParam(1, nullptr));
    // Scan and PTZ2Window each take two out pointers, and each pointer is left out in turn while
    // the other is valid.
    EXPECT_FALSE(source->FEC_Scan(1, 0.004f, nullptr, &v, 3));
    EXPECT_FALSE(source->FEC_Scan(1, 0.004f, &v, nullptr, 3));
    EXPECT_FALSE(source->FEC_PTZ2Window(1, 0, 0, 0, 0, 0, 0, nullptr, &v));
    EXPECT_FALSE(source->FEC_PTZ2Window(1, 0, 0, 0, 0, 0, 0, &v, nullptr));
    EXPECT_THAT(fake.Calls(true), IsEmpty());
}

TEST_F(FecCellTest, AfterDisableTheCellStaysWithPortMinusOne)
{
    ASSERT_TRUE(source->FEC_Enable());
    fake.Clear();
    EXPECT_TRUE(source->FEC_Disable());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_FEC_Disable 5"));
    // This state differs from having no cell at all: without a cell the operations fail before the
    // library, with an empty cell they are passed on.
    EXPECT_TRUE(source->HasFECCell());
    EXPECT_EQ(source->GetFECPort(), -1);

    // The other operations now reach the library with port -1 and give its answer.
    for (const CorrectionCall &c : CorrectionCalls()) {
        SCOPED_TRACE(c.call);
        for (const bool result : {true, false}) {
            fake.Clear();
            fake.SetResult(c.entry, result);
            EXPECT_EQ(c.run(*source), result);
            // The placeholder is filled with -1 here, for example "Vidmo_FEC_DelPort -1 3".
            EXPECT_THAT(fake.Calls(), ElementsAre(WithPort(c.call, -1)));
        }
        fake.SetResult(c.entry, true);
    }

    // A new enable calls the library again.
    fake.Clear();
    // The -1 in the cell is what lets this enable through; with port 5 still in it, the call would
    // be skipped as already done.
    EXPECT_TRUE(source->FEC_Enable());
    EXPECT_THAT(fake.Calls(), ElementsAre("Vidmo_FEC_Enable 5"));
    EXPECT_EQ(source->GetFECPort(), 5);
}

TEST_F(FecCellTest, FailedDisableKeepsThePortInTheCell)
{
    ASSERT_TRUE(source->FEC_Enable());
    fake.SetResult("Vidmo_FEC_Disable", false);
    fake.SetValue("Vidmo_GetLastError", VIDMO_ERR_ORDER);
    EXPECT_FALSE(source->FEC_Disable());
    // The port is cleared only after the library has agreed. Keeping it lets a later disable
    // address the same port again.
    EXPECT_EQ(source->GetFECPort(), 5);
    EXPECT_TRUE(trace.Has("vtrace::Vidmo_FEC_Disable Fail 5 2\n"));
}

} // namespace
