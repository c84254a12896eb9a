// Address records and their text forms.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "QprSocket.h"

namespace {

// Copies raw memory, so the checks see the byte order as stored and do not depend on the machine's
// own order.
std::vector<uint8_t> Bytes(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

// The record has the shape of an IPv6 socket address: 2 bytes family, 2 port, 4 in between, 16
// address and 4 scope make 28. The IPv4 address shares the four bytes at offset 4.
TEST(QprAddr, RecordLayoutMatchesTheSocketAddress) {
    EXPECT_EQ(sizeof(QPR_ADDR_T), 28u);
    EXPECT_EQ(offsetof(QPR_ADDR_T, port), 2u);
    EXPECT_EQ(offsetof(QPR_ADDR_T, addr4), 4u);
    EXPECT_EQ(offsetof(QPR_ADDR_T, addr6), 8u);
    EXPECT_EQ(offsetof(QPR_ADDR_T, scopeId), 24u);
}

TEST(QprAddr, MakeAddrByStringIPv4) {
    QPR_ADDR_T a;
    memset(&a, 0, sizeof(a));
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "192.168.1.64", 8000, &a), 0);
    EXPECT_EQ(a.family, 2);
    // The port is stored in network order: 8000 is 0x1F40, so 1F comes first. QPR_GetAddrPort
    // turns it back.
    EXPECT_EQ(Bytes(&a.port, 2), (std::vector<uint8_t>{0x1F, 0x40}));
    EXPECT_EQ(Bytes(&a.addr4, 4), (std::vector<uint8_t>{0xC0, 0xA8, 0x01, 0x40}));
    EXPECT_EQ(QPR_GetAddrPort(&a), 8000);
    EXPECT_EQ(QPR_GetAddrType(&a), 2);

    // Filled with a non-zero pattern so that zero bytes found later must have been written by the
    // call.
    memset(&a, 0xAA, sizeof(a));
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "", 0, &a), 0);
    EXPECT_EQ(a.addr4, 0u);
    // Null text gives the all-zero address. The family is stored as 23, the library's own number,
    // and not as the 10 that Linux uses for IPv6.
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET6, nullptr, 0, &a), 0);
    EXPECT_EQ(a.family, 23);
    EXPECT_EQ(Bytes(a.addr6, 16), std::vector<uint8_t>(16, 0));
}

TEST(QprAddr, MakeAddrByStringRefusesBadInput) {
    struct Case {
        int32_t family;
        const char *text;
    } cases[] = {
        {2, "255.255.255.255"}, {5, "1.2.3.4"},  {2, "256.1.1.1"}, {2, "1.2.3"},   {2, "1.2.3.4 x"},
        {2, "a.b.c.d"},         {23, "1:2::3::4"}, {23, "1.2.3.4"}, {23, "12345::"}, {23, "::g"},
    };
    for (const Case &c : cases) {
        QPR_ADDR_T a{};
        EXPECT_EQ(QPR_MakeAddrByString(c.family, c.text, 80, &a), -1) << c.family << " " << c.text;
    }
    EXPECT_EQ(QPR_MakeAddrByString(2, "1.2.3.4", 80, nullptr), -1);
    EXPECT_EQ(QPR_GetAddrType(nullptr), -1);
    // A null record gives port 0 and not -1, so the result alone cannot be told from a record
    // whose port is 0.
    EXPECT_EQ(QPR_GetAddrPort(nullptr), 0);
}

TEST(QprAddr, InetPton) {
    // An IPv6 address has eight groups. A double colon stands for at least one, so seven groups
    // and "::" pass while eight and "::" fail. A dotted tail counts as two, so it fits after six
    // groups but not after seven.
    struct Case {
        int32_t family;
        const char *text;
        std::vector<uint8_t> bytes;  // empty: must fail
    } cases[] = {
        {23, "::1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {23, "1::", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {23, "fe80::1", {0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {23, "::", std::vector<uint8_t>(16, 0)},
        {23, "1:2:3:4:5:6:7:8", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8}},
        {23, "1:2:3:4:5:6:7::", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 0}},
        {23, "ABCD::Ef", {0xAB, 0xCD, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xEF}},
        {23, "::ffff:1.2.3.4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}},
        {23, "1:2:3:4:5:6:1.2.3.4", {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 1, 2, 3, 4}},
        {23, "1:2::3::4", {}},
        {23, "", {}},
        {23, ":::", {}},
        {23, ":1::", {}},
        {23, "1:", {}},
        {23, "1:2:3:4:5:6:7:8:9", {}},
        {23, "1:2:3:4:5:6:7:8::", {}},
        {23, "::1:2:3:4:5:6:7:8", {}},
        {23, "1:2:3:4:5:6:7:1.2.3.4", {}},
        {23, "::1.2.3", {}},
        {2, "1.2.3", {}},
        {2, "01.002.3.4", {1, 2, 3, 4}},
        {2, "256.1.1.1", {}},
        {2, "", {}},
        {2, "1..2.3", {}},
        {2, "1.2.3.4.", {}},
        {2, "255.255.255.255", {255, 255, 255, 255}},
    };
    for (const Case &c : cases) {
        uint8_t out[16] = {0};
        int32_t rc = QPR_InetPton(c.family, c.text, out);
        if (c.bytes.empty()) {
            EXPECT_EQ(rc, -1) << c.text;
        } else {
            ASSERT_EQ(rc, 0) << c.text;
            // Compares as many bytes as the case lists, 4 for IPv4 and 16 for IPv6.
            EXPECT_EQ(Bytes(out, c.bytes.size()), c.bytes) << c.text;
        }
    }
    uint8_t out[16];
    EXPECT_EQ(QPR_InetPton(5, "1.2.3.4", out), -1);
    EXPECT_EQ(QPR_InetPton(2, nullptr, out), -1);
    // Takes the family from the text and does not report it: 16 bytes are written here and 4
    // below, so the buffer must have room for 16.
    ASSERT_EQ(QPR_InetPtonAuto("::1", out), 0);
    EXPECT_EQ(out[15], 1);
    ASSERT_EQ(QPR_InetPtonAuto("10.0.0.7", out), 0);
    EXPECT_EQ(Bytes(out, 4), (std::vector<uint8_t>{10, 0, 0, 7}));
}

TEST(QprAddr, InetNtop) {
    // The longest run of zero groups becomes "::", and the first one wins a tie:
    // 1,0,0,2,0,0,3,abcd gives "1::2:0:0:3:abcd". A single zero group stays "0". Mapped and
    // compatible IPv4 addresses get a dotted tail, but ::1 does not.
    struct Case {
        std::vector<uint8_t> bytes;
        const char *text;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {std::vector<uint8_t>(16, 0), "::"},
        {{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 1, 2, 3, 4}, "::ffff:1.2.3.4"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}, "::1.2.3.4"},
        {{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, "1:0:1::1:0:1"},
        {{0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "fe80::1"},
        {{0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0}, "1:0:2:0:3:0:4:0"},
        {{0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0xAB, 0xCD}, "1::2:0:0:3:abcd"},
        {{0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "2001:db8::"},
    };
    for (const Case &c : cases) {
        char buf[64];
        ASSERT_NE(QPR_InetNtop(QPR_AF_INET6, c.bytes.data(), buf, sizeof(buf)), nullptr) << c.text;
        EXPECT_STREQ(buf, c.text);
        // Every text form reads back to the same bytes.
        uint8_t back[16];
        ASSERT_EQ(QPR_InetPton(QPR_AF_INET6, buf, back), 0) << buf;
        EXPECT_EQ(Bytes(back, 16), c.bytes);
    }
    uint8_t v4[4] = {192, 0, 2, 255};
    // Sixteen bytes hold the longest IPv4 text, 15 characters, and its terminator.
    char buf[16];
    ASSERT_NE(QPR_InetNtop(QPR_AF_INET, v4, buf, sizeof(buf)), nullptr);
    EXPECT_STREQ(buf, "192.0.2.255");
    EXPECT_EQ(QPR_InetNtop(7, v4, buf, sizeof(buf)), nullptr);
}

TEST(QprAddr, GetAddrStringNeedsRoomForTheTerminator) {
    QPR_ADDR_T a{};
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "10.1.2.3", 1, &a), 0);
    const std::string text = "10.1.2.3";
    std::vector<char> buf(text.size() + 1);
    // The text has 8 characters. A size of 8 leaves no room for the terminator and gives null, not
    // a cut text; 9 is enough.
    EXPECT_EQ(QPR_GetAddrStringEx(&a, buf.data(), (uint32_t)text.size()), nullptr);
    ASSERT_EQ(QPR_GetAddrStringEx(&a, buf.data(), (uint32_t)buf.size()), buf.data());
    EXPECT_EQ(text, buf.data());
    EXPECT_STREQ(QPR_GetAddrString(&a), "10.1.2.3");
    EXPECT_EQ(QPR_GetAddrStringEx(nullptr, buf.data(), 16), nullptr);
    EXPECT_EQ(QPR_GetAddrStringEx(&a, buf.data(), 0), nullptr);

    QPR_ADDR_T b{};
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET6, "fd00::2", 1, &b), 0);
    EXPECT_STREQ(QPR_GetAddrString(&b), "fd00::2");
    // An unknown family gives null even though the address bytes are still valid.
    b.family = 9;
    EXPECT_EQ(QPR_GetAddrString(&b), nullptr);
}

TEST(QprAddr, AccessorsCheckTheFamily) {
    QPR_ADDR_T a{};
    // The address goes in already in network order but the port in host order, which is why only
    // the address is converted.
    ASSERT_EQ(QPR_MakeAddr4ByInt(QPR_Htonl(0x7F000001), 554, &a), 0);
    uint32_t v4 = 0;
    ASSERT_EQ(QPR_GetAddr4Int(&a, &v4), 0);
    EXPECT_EQ(QPR_Ntohl(v4), 0x7F000001u);
    uint8_t v6[16];
    // The record holds IPv4, so asking for IPv6 bytes fails instead of returning bytes that mean
    // something else.
    EXPECT_EQ(QPR_GetAddr6Bytes(&a, v6), -1);
    QPR_ADDR_DETAIL_T d{};
    ASSERT_EQ(QPR_GetAddrDetail(&a, &d), 0);
    EXPECT_EQ(d.family, 2);
    EXPECT_EQ(d.port, 554);
    EXPECT_EQ(Bytes(d.addr, 4), (std::vector<uint8_t>{127, 0, 0, 1}));

    const uint8_t loop6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Reuses the IPv4 record. The call must replace the family as well, after which the two
    // accessors swap roles: the IPv4 one fails and the IPv6 one succeeds.
    ASSERT_EQ(QPR_MakeAddr6ByBytes(loop6, 8000, &a), 0);
    EXPECT_EQ(QPR_GetAddr4Int(&a, &v4), -1);
    ASSERT_EQ(QPR_GetAddr6Bytes(&a, v6), 0);
    EXPECT_EQ(Bytes(v6, 16), Bytes(loop6, 16));
    ASSERT_EQ(QPR_SetAddrPort(&a, 9000), 0);
    EXPECT_EQ(QPR_GetAddrPort(&a), 9000);
    EXPECT_EQ(QPR_MakeAddr4ByInt(0, 0, nullptr), -1);
    EXPECT_EQ(QPR_CopyAddr(&a, 0, v6), -1);
}

TEST(QprAddr, ResolvesNumericHostsInBothFamilies) {
    QPR_ADDRINFO_T hints{};
    // Numeric hosts need no name lookup, so the test does not depend on a name server.
    hints.flags = 4;  // numeric host
    hints.sockType = QPR_SOCK_STREAM;
    QPR_ADDRINFO_T *list = nullptr;
    ASSERT_EQ(QPR_GetAddrInfo("127.0.0.1", "8000", &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->family, 2);
    EXPECT_EQ(list->addr.family, 2);
    EXPECT_EQ(QPR_GetAddrPort(&list->addr), 8000);
    EXPECT_STREQ(QPR_GetAddrString(&list->addr), "127.0.0.1");
    QPR_FreeAddrInfo(list);

    hints.family = QPR_AF_INET6;
    ASSERT_EQ(QPR_GetAddrInfo("::1", nullptr, &hints, &list), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->family, 23);
    // Both the entry and the address inside it must carry the library's number 23, so the system's
    // own family value has to be translated in two places.
    EXPECT_EQ(list->addr.family, 23);
    EXPECT_STREQ(QPR_GetAddrString(&list->addr), "::1");
    QPR_FreeAddrInfo(list);

    // Leaves the family open, so a bad text has to be refused under either one.
    hints.family = 0;
    for (const char *bad : {"256.1.1.1", "1:2::3::4", ""}) {
        // A non-null marker that is never read through; the failed call has to replace it with
        // null, so a caller cannot free a stale list.
        list = reinterpret_cast<QPR_ADDRINFO_T *>(&hints);
        EXPECT_EQ(QPR_GetAddrInfo(bad, nullptr, &hints, &list), -1) << bad;
        EXPECT_EQ(list, nullptr);
    }
}

}  // namespace
