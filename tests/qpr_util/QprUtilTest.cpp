/*
 * Exercises the QPR helpers for debug output, memory clearing, random numbers, sleeping and time.
 * The debug tests install a sink that appends the text it receives to a list in the fixture, then
 * compare that list with what they sent.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "QprUtil.h"

namespace {

// Captures the debug output for the life of the fixture.
class QprDebugOutput : public ::testing::Test {
protected:
    void SetUp() override { QPR_SetDebugSink(&Capture, this); }
    // The sink holds a pointer to this fixture, which gtest destroys after the test.
    void TearDown() override { QPR_SetDebugSink(nullptr, nullptr); }
    static void Capture(const char *text, void *user) {
        static_cast<QprDebugOutput *>(user)->m_lines.push_back(text);
    }
    std::vector<std::string> m_lines;
};

TEST_F(QprDebugOutput, FormattedLinesGetANewline) {
    QPR_OutputDebug("rtdiag %s %d", "code", 7);
    QPR_OutputDebugString("as is");
    ASSERT_EQ(2u, m_lines.size());
    EXPECT_EQ("rtdiag code 7\n", m_lines[0]);
    EXPECT_EQ("as is", m_lines[1]);
}

TEST_F(QprDebugOutput, LongTextIsCutAt5118Characters) {
    struct Case {
        size_t length;
        size_t expected;
    } cases[] = {{5117, 5117}, {5118, 5118}, {5119, 5118}, {9000, 5118}};
    for (const Case &c : cases) {
        m_lines.clear();
        std::string text(c.length, 'a');
        QPR_OutputDebug("%s", text.c_str());
        ASSERT_EQ(1u, m_lines.size());
        // The newline comes on top of the limit, so 5119 characters in give 5119 out, the last
        // being the newline.
        EXPECT_EQ(std::string(c.expected, 'a') + "\n", m_lines[0]);
    }
}

TEST(QprHelpers, ZeroMemoryRandAndSleep) {
    char buffer[8];
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(0, QPR_ZeroMemory(buffer, 5));
    // The three x bytes left over show that clearing stops at the given count.
    EXPECT_EQ(0, memcmp(buffer, "\0\0\0\0\0xxx", 8));
    EXPECT_EQ(-1, QPR_ZeroMemory(nullptr, 5));

    // Calls within one millisecond still differ.
    std::set<int32_t> values;
    for (int i = 0; i < 16; ++i) values.insert(QPR_Rand());
    EXPECT_GT(values.size(), 8u);
    for (int32_t v : values) EXPECT_GE(v, 0);

    int64_t start = QPR_GetHighResTime();
    QPR_USleep(10999);  // whole milliseconds: 10
    int64_t elapsed = QPR_GetHighResTime() - start;
    // The clock counts microseconds; a sleep may overrun, so only a lower bound holds.
    EXPECT_GE(elapsed, 10000);
}

}  // namespace
