// Buffers of the processor's dewarp path: fresh memory reads as zeros and is
// writable over its whole size, a resize to the size held keeps the bytes, a
// move hands the memory over.
#include "LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <utility>

namespace {

using glimra::LargeArray;
using glimra::LargeBuffer;

constexpr size_t kMb = size_t(1) << 20;

TEST(LargeBuffer, SizesZerosAndKeptContents) {
    // Small, just under and just over the point where large pages are asked
    // for, and several large pages with a partial last one.
    for (size_t bytes : {size_t(2), size_t(4096), 2 * kMb - kMb / 8 - 1, 2 * kMb - kMb / 16, 2 * kMb + 1,
                         5 * kMb + 12345}) {
        SCOPED_TRACE(bytes);
        LargeBuffer b;
        ASSERT_TRUE(b.Resize(bytes));
        ASSERT_EQ(b.Size(), bytes);
        ASSERT_NE(b.Data(), nullptr);
        EXPECT_EQ(b.Data()[0], 0);
        EXPECT_EQ(b.Data()[bytes / 2], 0);
        EXPECT_EQ(b.Data()[bytes - 1], 0);
        b.Data()[0] = 1;
        b.Data()[bytes - 1] = 2;
        ASSERT_TRUE(b.Resize(bytes));
        EXPECT_EQ(b.Data()[0], 1);
        EXPECT_EQ(b.Data()[bytes - 1], 2);
        ASSERT_TRUE(b.Resize(bytes + 1));  // a new size: new, zeroed memory
        EXPECT_EQ(b.Data()[0], 0);
        EXPECT_EQ(b.Data()[bytes - 1], 0);
        EXPECT_EQ(b.Data()[bytes], 0);
    }
}

TEST(LargeBuffer, EmptyClearMoveAndImpossibleSize) {
    LargeBuffer a;
    EXPECT_TRUE(a.Empty());
    ASSERT_TRUE(a.Resize(3 * kMb));
    a.Data()[7] = 9;
    LargeBuffer b(std::move(a));
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Data(), nullptr);
    EXPECT_EQ(b.Size(), 3 * kMb);
    EXPECT_EQ(b.Data()[7], 9);
    LargeBuffer c;
    ASSERT_TRUE(c.Resize(10));
    c = std::move(b);
    EXPECT_EQ(c.Data()[7], 9);
    EXPECT_TRUE(b.Empty());
    EXPECT_FALSE(c.Resize(SIZE_MAX - 10));
    EXPECT_TRUE(c.Empty());
    ASSERT_TRUE(c.Resize(0));
    EXPECT_TRUE(c.Empty());

    LargeArray<uint32_t> words;
    ASSERT_TRUE(words.Resize(600000));
    EXPECT_EQ(words.size(), 600000u);
    words[599999] = 0xDEADBEEFu;
    EXPECT_EQ(words.data()[599999], 0xDEADBEEFu);
    words.Clear();
    EXPECT_TRUE(words.empty());
}

}  // namespace
