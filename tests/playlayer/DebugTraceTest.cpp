// The player's debug trace: formatted lines reach the sink whole, and text past 511 characters is cut.
#include "PlayLayerTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(DebugTraceTest, LinesAreFormattedAndLongTextIsCutAt511Characters)
{
    TraceCapture trace;
    DebugTrace("vtrace::FileEndCB\n");
    DebugTrace("vtrace::Vidmo_FEC_SetParam Fail %d %d\n", 3, 23);
    const std::string longPath = "/" + std::string(700, 'p') + ".mp4";
    DebugTrace("vtrace::Vidmo_OpenFile Succ Port %d FileName %s \n", 0, longPath.c_str());

    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "vtrace::FileEndCB\n");
    EXPECT_EQ(lines[1], "vtrace::Vidmo_FEC_SetParam Fail 3 23\n");
    const std::string full = "vtrace::Vidmo_OpenFile Succ Port 0 FileName " + longPath + " \n";
    EXPECT_EQ(lines[2], full.substr(0, 511));
}

} // namespace
