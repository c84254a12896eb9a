/*
 * Checks processor, memory and network figures, GUIDs and code-page conversion. Live figures
 * change from moment to moment, so they are held against system calls or against relations that
 * must hold between fields, while GUID text and conversions have exact results. The code page is a
 * setting that outlives a single call, which is why those tests use a fixture that resets it. The
 * size-reporting calls are first made with too little room, then with the size they asked for.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "QprUtil.h"

namespace {

TEST(QprSysInfo, ProcessorCount) {
    EXPECT_EQ((int32_t)sysconf(_SC_NPROCESSORS_ONLN), QPR_GetCPUNumber());
}

TEST(QprGuid, TextForm) {
    const QPR_GUID_T guid = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x02, 0xA3, 0x04, 0x05, 0x06, 0x07, 0xFF}};
    char text[40];
    // The filling shows below that a refused call leaves the start of the buffer alone.
    memset(text, 'x', sizeof(text));
    // The text has 32 hex digits and 4 dashes; with the terminator it needs 37 bytes, so 36 are
    // refused.
    EXPECT_EQ(-1, QPR_GuidToString(&guid, text, 36));
    EXPECT_EQ('x', text[0]);
    ASSERT_EQ(0, QPR_GuidToString(&guid, text, 37));
    EXPECT_STREQ("12345678-9ABC-DEF0-0102-A304050607FF", text);
    EXPECT_EQ(-1, QPR_GuidToString(nullptr, text, 37));
}

TEST(QprGuid, RandomVersionFour) {
    std::set<std::string> seen;
    for (int i = 0; i < 32; ++i) {
        QPR_GUID_T guid;
        ASSERT_EQ(0, QPR_CreateGuid(&guid));
        // The top four bits of data3 hold version 4, and the top two bits of data4[0] must be 1
        // and 0: a byte 0xA7 masked with 0xC0 gives 0x80. The other bits are random.
        EXPECT_EQ(0x4000, guid.data3 & 0xF000);
        EXPECT_EQ(0x80, guid.data4[0] & 0xC0);
        char text[37];
        ASSERT_EQ(0, QPR_GuidToString(&guid, text, sizeof(text)));
        seen.insert(text);
    }
    // The set drops repeats, so 32 entries mean 32 different GUIDs.
    EXPECT_EQ(32u, seen.size());
    EXPECT_EQ(-1, QPR_CreateGuid(nullptr));
}

// Restores the default code page after each test.
class QprCodePage : public ::testing::Test {
protected:
    void TearDown() override { QPR_SetAnsiCodePage(nullptr); }
};

TEST_F(QprCodePage, RoundTrips) {
    struct Case {
        const char *codePage;
        std::string ansi;
        std::string utf8;
    } cases[] = {
        {"GB18030", "\xD6\xD0\xCE\xC4 ok", "\xE4\xB8\xAD\xE6\x96\x87 ok"},      // two Chinese characters
        {"GB18030", "\x81\x30\x81\x30", "\xC2\x80"},                           // four-byte form: U+0080
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"UTF-8", "\xE2\x82\xAC", "\xE2\x82\xAC"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePage);
        // Both conversions use the page set last, so it has to be set before either is called.
        ASSERT_EQ(0, QPR_SetAnsiCodePage(c.codePage));
        EXPECT_EQ(c.utf8, QPR_AnsiToUtf8(c.ansi.c_str()));
        EXPECT_EQ(c.ansi, QPR_Utf8ToAnsi(c.utf8.c_str()));
    }
}

TEST_F(QprCodePage, UnconvertibleTextAndSettings) {
    ASSERT_EQ(0, QPR_SetAnsiCodePage("ISO-8859-1"));
    // A character the code page lacks, and a byte that is no UTF-8.
    EXPECT_EQ("a?b?c", QPR_Utf8ToAnsi("a\xE4\xB8\xAD" "b\xFF" "c"));
    ASSERT_EQ(0, QPR_SetAnsiCodePage("UTF-8"));
    // A byte that is no UTF-8 becomes U+FFFD, written as three bytes. The literals are split
    // because b is a hex digit and would otherwise join the escape before it.
    EXPECT_EQ("a\xEF\xBF\xBD" "b", QPR_AnsiToUtf8("a\xFF" "b"));
    EXPECT_EQ("", QPR_AnsiToUtf8(nullptr));
    EXPECT_EQ("", QPR_Utf8ToAnsi(nullptr));

    EXPECT_EQ(-1, QPR_SetAnsiCodePage("NO-SUCH-CODESET-42"));
    EXPECT_EQ("UTF-8", QPR_GetAnsiCodePage());  // the earlier setting stays
    ASSERT_EQ(0, QPR_SetAnsiCodePage(nullptr));
    // The test program never sets a locale: the C code set counts as UTF-8.
    EXPECT_EQ("UTF-8", QPR_GetAnsiCodePage());
}

TEST(QprSysInfo, CpuTimes) {
    uint32_t capacity = 0;
    // Without a buffer the call fails but still reports the bytes it needs.
    EXPECT_EQ(-1, QPR_GetCPUTimes(nullptr, &capacity));
    const int32_t cpus = QPR_GetCPUNumber();
    // One record of 56 bytes per processor, so four processors need 224.
    EXPECT_EQ((uint32_t)(56 * cpus), capacity);

    std::vector<QPR_CPU_TIMES_T> records(cpus);
    // One byte short is refused as a whole, and the variable is overwritten with the full size.
    uint32_t small = capacity - 1;
    EXPECT_EQ(-1, QPR_GetCPUTimes(records.data(), &small));
    EXPECT_EQ(capacity, small);
    EXPECT_EQ(-1, QPR_GetCPUTimes(records.data(), nullptr));

    // Shows that the reserved fields are really written as 0.
    memset(records.data(), 0x55, capacity);
    ASSERT_EQ(0, QPR_GetCPUTimes(records.data(), &capacity));
    int64_t busy = 0;
    for (const QPR_CPU_TIMES_T &r : records) {
        // Idle, deferred and interrupt time are contained in kernelTime, so adding them to the sum
        // below would count them twice.
        EXPECT_GE(r.kernelTime, r.idleTime + r.deferredTime + r.interruptTime);
        EXPECT_GE(r.userTime, 0);
        EXPECT_EQ(0, r.reserved[0]);
        EXPECT_EQ(0, r.reserved[1]);
        busy += r.kernelTime + r.userTime;
    }
    EXPECT_GT(busy, 0);
}

TEST(QprSysInfo, MemoryStatus) {
    QPR_MEMORY_STATUS_T m;
    ASSERT_EQ(0, QPR_GetMemoryStatus(&m));
    // 64 << 20 is 64 MiB, a floor low enough for ordinary machines.
    EXPECT_GT(m.totalPhys, 64ULL << 20);
    EXPECT_GT(m.availPhys, 0u);
    EXPECT_LE(m.availPhys, m.totalPhys);
    // The page-file total must be at least the physical memory, even on a machine without swap.
    EXPECT_GE(m.totalPageFile, m.totalPhys);
    EXPECT_LE(m.availPageFile, m.totalPageFile);
    EXPECT_GT(m.totalVirtual, 0u);
    EXPECT_LT(m.availVirtual, m.totalVirtual);
    EXPECT_EQ(-1, QPR_GetMemoryStatus(nullptr));
}

TEST(QprSysInfo, LoopbackCounters) {
    QPR_INTERFACE_COUNTERS_T before;
    memset(&before, 0, sizeof(before));
    // The index alone selects the interface; the name is filled in to show that the call doesn't
    // write it.
    memset(before.name, 'n', sizeof(before.name));
    before.index = if_nametoindex("lo");
    ASSERT_NE(0u, before.index);
    ASSERT_EQ(0, QPR_GetInterfaceCounters(&before));
    EXPECT_EQ('n', before.name[0]);  // left alone
    EXPECT_EQ('n', before.name[259]);

    // Five datagrams over loopback show up in both directions.
    int rx = socket(AF_INET, SOCK_DGRAM, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is 0, so the system picks a free one. getsockname then stores the chosen
    // port in addr, where sendto needs it.
    ASSERT_EQ(0, bind(rx, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    socklen_t len = sizeof(addr);
    ASSERT_EQ(0, getsockname(rx, reinterpret_cast<sockaddr *>(&addr), &len));
    char payload[100] = {};
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(100, sendto(tx, payload, sizeof(payload), 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)));
    close(tx);
    close(rx);

    // The copy keeps the index, which the second query needs.
    QPR_INTERFACE_COUNTERS_T after = before;
    ASSERT_EQ(0, QPR_GetInterfaceCounters(&after));
    // Lower bounds only, since other programs may use loopback meanwhile. Five payloads of 100
    // bytes make 500 octets before any headers.
    EXPECT_GE(after.outPackets - before.outPackets, 5u);
    EXPECT_GE(after.inPackets - before.inPackets, 5u);
    EXPECT_GE(after.outOctets - before.outOctets, 500u);

    QPR_INTERFACE_COUNTERS_T bad{};
    bad.index = 0;
    EXPECT_EQ(-1, QPR_GetInterfaceCounters(&bad));
    EXPECT_EQ(-1, QPR_GetInterfaceCounters(nullptr));
}

}  // namespace
