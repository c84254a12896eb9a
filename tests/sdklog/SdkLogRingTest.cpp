// Ring buffer of the log module: lines keep their order and are never
// overwritten while still queued or being written out, also at wrap-around.
#include <gtest/gtest.h>

#include <string>

#include "base/sdklog/SdkLogRing.h"

namespace {

// A line of `length` bytes including its zero byte, filled with `fill`.
std::string Line(uint32_t length, char fill) { return std::string(length - 1, fill); }

int32_t Push(SdkLogRing &ring, const std::string &text) {
    return ring.Push(text.c_str(), (uint32_t)text.size() + 1);
}

std::string Take(SdkLogRing &ring) {
    SdkLogRing::Line line;
    if (!ring.TakeFirst(&line)) return "<none>";
    std::string text(line.text, line.length - 1);
    ring.FinishWrite();
    return text;
}

TEST(SdkLogRing, RefusesLinesUntilAllocated) {
    SdkLogRing ring(64);
    EXPECT_EQ(Push(ring, "abc"), -4);
    ASSERT_TRUE(ring.Allocate());
    EXPECT_EQ(Push(ring, "abc"), 0);
    EXPECT_EQ(ring.FreeBytes(), 60u);
    EXPECT_EQ(Take(ring), "abc");
    EXPECT_EQ(ring.FreeBytes(), 64u);
}

TEST(SdkLogRing, FullRingRefusesAndAcceptsAgainAfterDrain) {
    SdkLogRing ring(100);
    ASSERT_TRUE(ring.Allocate());
    EXPECT_EQ(Push(ring, Line(40, 'a')), 0);
    EXPECT_EQ(Push(ring, Line(40, 'b')), 0);
    EXPECT_EQ(Push(ring, Line(40, 'c')), -4);  // 20 bytes left
    EXPECT_EQ(Push(ring, Line(20, 'd')), 0);   // exactly fills the ring
    EXPECT_EQ(Push(ring, Line(1, 'e')), -4);
    EXPECT_EQ(Take(ring), Line(40, 'a'));
    EXPECT_EQ(Take(ring), Line(40, 'b'));
    EXPECT_EQ(Take(ring), Line(20, 'd'));
    EXPECT_EQ(Take(ring), "<none>");
    EXPECT_EQ(Push(ring, Line(100, 'f')), 0);  // the whole ring once empty
    EXPECT_EQ(Take(ring), Line(100, 'f'));
}

// The free count alone would allow a line that only fits by wrapping over a
// line still queued; such a line must be refused, and the queued line kept.
TEST(SdkLogRing, WrapNeverOverwritesQueuedLine) {
    SdkLogRing ring(100);
    ASSERT_TRUE(ring.Allocate());
    ASSERT_EQ(Push(ring, Line(30, 'a')), 0);  // [0,30)
    ASSERT_EQ(Push(ring, Line(30, 'b')), 0);  // [30,60)
    ASSERT_EQ(Push(ring, Line(30, 'c')), 0);  // [60,90)
    EXPECT_EQ(Take(ring), Line(30, 'a'));     // [0,30) free, 10 at the tail
    // 40 bytes are free in all, but neither the tail (10) nor the start (30)
    // holds 35 contiguous bytes.
    EXPECT_EQ(ring.FreeBytes(), 40u);
    EXPECT_EQ(Push(ring, Line(35, 'x')), -4);
    // 25 bytes go to the start of the ring, ahead of the queued line 'b'.
    EXPECT_EQ(Push(ring, Line(25, 'd')), 0);  // [0,25)
    EXPECT_EQ(Push(ring, Line(6, 'e')), -4);  // 5 left before 'b' at 30
    EXPECT_EQ(Push(ring, Line(5, 'e')), 0);   // [25,30)
    EXPECT_EQ(Take(ring), Line(30, 'b'));
    EXPECT_EQ(Take(ring), Line(30, 'c'));
    EXPECT_EQ(Take(ring), Line(25, 'd'));
    EXPECT_EQ(Take(ring), Line(5, 'e'));
}

TEST(SdkLogRing, LineBeingWrittenOutIsNotOverwritten) {
    SdkLogRing ring(100);
    ASSERT_TRUE(ring.Allocate());
    ASSERT_EQ(Push(ring, Line(30, 'a')), 0);  // [0,30)
    ASSERT_EQ(Push(ring, Line(30, 'b')), 0);  // [30,60)
    ASSERT_EQ(Push(ring, Line(30, 'c')), 0);  // [60,90)
    EXPECT_EQ(Take(ring), Line(30, 'a'));
    SdkLogRing::Line taken;
    ASSERT_TRUE(ring.TakeFirst(&taken));      // 'b' is being written out
    ASSERT_EQ(Push(ring, Line(25, 'd')), 0);  // [0,25), before 'b'
    EXPECT_EQ(Push(ring, Line(10, 'e')), -4); // would run into 'b'
    EXPECT_EQ(std::string(taken.text, taken.length - 1), Line(30, 'b'));
    ring.FinishWrite();
    EXPECT_EQ(Push(ring, Line(10, 'e')), 0);  // [25,35)
    EXPECT_EQ(Take(ring), Line(30, 'c'));
    EXPECT_EQ(Take(ring), Line(25, 'd'));
    EXPECT_EQ(Take(ring), Line(10, 'e'));
}

}  // namespace
