// Request header forms byte for byte, request assembly in the link's area or
// on the heap, reply headers, length prefixes, limits and push headers.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandProtocol.h"
#include "common/HexBytes.h"

namespace {

using testhex::Hex;
using testhex::ToHex;

// Client 192.168.1.20, MAC 00:11:22:33:44:55, IPv6 2001:db8::5, device user 5.
CommandHeaderInput Client(uint32_t command, uint32_t deviceVersion, bool ipv6, bool push) {
    CommandHeaderInput in;
    // Clears everything first, so a field not set below is zero in each test.
    memset(&in, 0, sizeof(in));
    in.command = command;
    in.deviceVersion = deviceVersion;
    in.userId = 5;
    in.clientVersion = 0x04020004;
    in.ipv6 = ipv6;
    in.push = push;
    // The value has the first address byte on top: 0xC0A80114 is 192.168.1.20. The IPv4 headers
    // expected below carry it reversed, as 14 01 A8 C0.
    in.clientIPv4 = 0xC0A80114;
    const uint8_t v6[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
    memcpy(in.clientIPv6, v6, 16);
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    memcpy(in.clientMac, mac, 6);
    return in;
}

// The header text holds the expected bytes in hex without the content, which the test appends
// itself.
struct HeaderCase {
    const char *name;
    uint32_t command;
    uint32_t deviceVersion;
    bool ipv6;
    bool push;
    uint32_t contentLength;
    CommandHeaderForm form;
    const char *header;
};

// The first field of the normal and login forms is the total length: 0x28 = 32 + 8 for IPv4, 0x38
// = 48 + 8 for IPv6, and 0x54 = 36 + 48 and 0x64 = 52 + 48 for the logins. The push form has no
// total; its last field counts the content alone, so 0x64 there means 100.
const HeaderCase kHeaderCases[] = {
    {"normal v4, device below 3.0 build 080228", 0x30000, 0x0300209B, false, false, 0, HEADER_FORM_NORMAL_V4,
     "00000020 5A 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000"},
    {"normal v4, device 3.0 build 080228", 0x30000, 0x0300209C, false, false, 0, HEADER_FORM_NORMAL_V4,
     "00000020 63 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000"},
    {"normal v4 with content", 0x111040, 0x04012E05, false, false, 8, HEADER_FORM_NORMAL_V4,
     "00000028 63 00 000000000000 00111040 1401A8C0 00000005 001122334455 0000"},
    {"normal v6", 0x30000, 0x0300209C, true, false, 8, HEADER_FORM_NORMAL_V6,
     "00000038 63 01 000000000000 00030000 00000000 00000005 001122334455 0000 20010DB8000000000000000000000005"},
    {"login v4, 48-byte body", 0x10000, 0x0300209C, false, false, 48, HEADER_FORM_LOGIN_V4,
     "00000054 63 00 000000000000 00010000 04020004 00000000 1401A8C0 001122334455 01 00"},
    {"login v6, 48-byte body", 0x10010, 0x0300209C, true, false, 48, HEADER_FORM_LOGIN_V6,
     "00000064 63 01 000000000000 00010010 04020004 0000000000000000 001122334455 0000 "
     "20010DB8000000000000000000000005"},
    {"login v4 to an old device", 0x10010, 0, false, false, 0, HEADER_FORM_LOGIN_V4,
     "00000024 5A 00 000000000000 00010010 04020004 00000000 1401A8C0 001122334455 01 00"},
    {"push, 100 content bytes", 0x111FFF, 0x0300209C, false, true, 100, HEADER_FORM_PUSH,
     "D7C9CEC4 01 14 01 80 00111FFF 00000000 00000064"},
    {"push wins over login and IPv6", 0x10000, 0x0300209C, true, true, 0, HEADER_FORM_PUSH,
     "D7C9CEC4 01 14 01 80 00010000 00000000 00000000"},
};

TEST(CommandRequestHeader, EveryFormByteForByteWithItsContent) {
    for (const HeaderCase &c : kHeaderCases) {
        SCOPED_TRACE(c.name);
        const CommandHeaderInput in = Client(c.command, c.deviceVersion, c.ipv6, c.push);
        // The form follows from the command and the two flags alone. The device version has no
        // part in the choice and shows up only in the fifth byte of the header.
        EXPECT_EQ(ChooseCommandHeaderForm(c.command, c.ipv6, c.push), c.form);

        std::vector<uint8_t> content(c.contentLength);
        // The bytes rise from 0xA0, so shifted or swapped content is noticed. In the 100-byte case
        // the cast wraps, and byte 96 is 0 again.
        for (size_t i = 0; i < content.size(); ++i) content[i] = (uint8_t)(0xA0 + i);
        uint8_t area[kCommandRequestAreaSize];
        // The area is filled with a non-zero value, so a header byte that was never written shows
        // up, even where zero is expected.
        memset(area, 0xEE, sizeof(area));
        CommandRequestBuffer request(area, sizeof(area));
        ASSERT_EQ(request.Assemble(in, content.data(), c.contentLength), NET_VIG_NOERROR);
        // The longest request here is the push one with 20 + 100 = 120 bytes, far below the size
        // of the area.
        EXPECT_FALSE(request.OnHeap());

        std::vector<uint8_t> expected = Hex(c.header);
        // The length is compared before the content is appended, while the vector still holds the
        // header alone.
        EXPECT_EQ(CommandHeaderLength(c.form), expected.size());
        expected.insert(expected.end(), content.begin(), content.end());
        EXPECT_EQ(ToHex(request.Data(), request.Size()), ToHex(expected));
    }
}

TEST(CommandRequestHeader, BuilderRefusesAShortBufferAndATotalBeyond32Bits) {
    const CommandHeaderInput in = Client(0x30000, 0x0300209C, false, false);
    uint8_t out[64];
    // The normal IPv4 header takes 32 bytes, so 31 are refused. Zero is the failure result, as it
    // is for the null buffer.
    EXPECT_EQ(BuildCommandRequestHeader(in, 0, out, 31), 0u);
    EXPECT_EQ(BuildCommandRequestHeader(in, 0, nullptr, 64), 0u);
    // With the 32 header bytes this total would be 0x100000000 and no longer fit its field. One
    // content byte less gives 0xFFFFFFFF, which is accepted. The builder takes just the length of
    // the content, so no such buffer has to exist.
    EXPECT_EQ(BuildCommandRequestHeader(in, 0xFFFFFFFF - 31, out, sizeof(out)), 0u);
    EXPECT_EQ(BuildCommandRequestHeader(in, 0xFFFFFFFF - 32, out, sizeof(out)), 32u);
    EXPECT_EQ(ToHex(out, 4), "FFFFFFFF");
}

TEST(CommandRequestBuffer, UsesTheAreaUpTo1024BytesThenAnExactHeapBuffer) {
    uint8_t area[kCommandRequestAreaSize];
    std::vector<uint8_t> content(1024, 0x5C);
    const CommandHeaderInput in = Client(0x30000, 0x0300209C, false, false);
    // The same object is assembled three times in a row, so the test also covers the move from the
    // area to the heap and back.
    CommandRequestBuffer request(area, sizeof(area));

    // 992 content bytes and 32 header bytes fill the 1024-byte area exactly, and the request still
    // lies in it.
    ASSERT_EQ(request.Assemble(in, content.data(), 1024 - 32), NET_VIG_NOERROR);
    EXPECT_FALSE(request.OnHeap());
    EXPECT_EQ(request.Data(), area);
    EXPECT_EQ(request.Size(), 1024u);

    // One byte more makes 993 + 32 = 1025, or 0x401, which no longer fits and moves the whole
    // request, header included, to the heap.
    ASSERT_EQ(request.Assemble(in, content.data(), 1024 - 31), NET_VIG_NOERROR);
    EXPECT_TRUE(request.OnHeap());
    EXPECT_NE(request.Data(), area);
    EXPECT_EQ(request.Size(), 1025u);
    EXPECT_EQ(ToHex(request.Data(), 4), "00000401");
    // Index 1024 is the last byte of the request, so this shows that the content was copied to its
    // end.
    EXPECT_EQ(request.Data()[1024], 0x5C);

    // Absent content: a header-only request whatever the length says.
    ASSERT_EQ(request.Assemble(in, nullptr, 500), NET_VIG_NOERROR);
    EXPECT_FALSE(request.OnHeap());
    EXPECT_EQ(ToHex(request.Data(), 4), "00000020");
    EXPECT_EQ(request.Size(), 32u);
}

TEST(CommandClientAddress, LoginRefreshesTheAdapterTableAndFillsTheAddressFields) {
    // Static, because the two functions below are passed as plain function pointers and a lambda
    // that captures a local variable cannot be converted to one.
    static int scans;
    auto get = [](QPR_ADAPTER_INFO_T **list) -> int32_t {
        ++scans;
        // Zeroed memory leaves the pointers that are not set below at null, so the list ends after
        // one adapter with one address.
        auto *a = static_cast<QPR_ADAPTER_INFO_T *>(calloc(1, sizeof(QPR_ADAPTER_INFO_T)));
        const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        memcpy(a->hwAddr, mac, 6);
        a->hwAddrLen = 6;
        a->ipv4List = static_cast<QPR_IPADDR_NODE_T *>(calloc(1, sizeof(QPR_IPADDR_NODE_T)));
        strcpy(a->ipv4List->v4.addr, "192.168.1.20");
        *list = a;
        return 0;
    };
    auto release = [](QPR_ADAPTER_INFO_T *list) -> int32_t {
        // The address node is freed first, since it can be reached only through the adapter.
        free(list->ipv4List);
        free(list);
        return 0;
    };
    GlobalCtrlTestSetAdapterSource(get, release);
    GlobalCtrlTestResetRefreshTime();
    // The counter keeps its value when the test is repeated in one process, so it is set back
    // here, after the source has been installed.
    scans = 0;

    CommandHeaderInput in = Client(0x30000, 0x0300209C, false, false);
    // Client already fills in the MAC address that the adapter reports. Overwriting it makes sure
    // that the value checked later came from the adapter.
    memset(in.clientMac, 0xFF, 6);
    FillCommandClientAddress(&in);
    EXPECT_EQ(scans, 0) << "only the login commands refresh the adapters";

    in.command = CMD_LOGIN;
    FillCommandClientAddress(&in);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(in.clientIPv4, 0xC0A80114u);
    EXPECT_EQ(ToHex(in.clientMac, 6), "001122334455");
    uint8_t header[kMaxRequestHeaderLen];
    // The command is now a login over IPv4, so the header is the 36-byte form, not the 32-byte
    // one.
    ASSERT_EQ(BuildCommandRequestHeader(in, 0, header, sizeof(header)), 36u);
    // The client address starts at offset 24, after the length, two single bytes, six zero bytes,
    // the command, the client version and four more zero bytes. It is written in reverse order.
    EXPECT_EQ(ToHex(header + 24, 4), "1401A8C0");

    // The source is shared by the whole process, so the test's functions are taken out again
    // before later tests run.
    GlobalCtrlTestSetAdapterSource(nullptr, nullptr);
    GlobalCtrlTestResetRefreshTime();
}

struct ReplyCase {
    const char *bytes;
    bool hostOrder;
    int32_t result;
    uint32_t total, content, status, value;
};

TEST(CommandReplyHeader, LengthOrderStatusValueAndRefusedTotals) {
    // The flag affects the length field alone: 12010000 becomes 0x112, while the status and value
    // of the same row are still read high byte first. The content is the total less 16, so 0x112
    // gives 0x102. A total below 16 is refused with a content of 0. The parser sets no upper
    // limit, as the row with 0x10000000 shows.
    const ReplyCase cases[] = {
        {"00000010 00000000 00000001 00000000", false, NET_VIG_NOERROR, 16, 0, 1, 0},
        {"00000112 FFFFFFFF 00000017 0300209C", false, NET_VIG_NOERROR, 0x112, 0x102, 23, 0x0300209C},
        {"12010000 00000000 00000001 00000002", true, NET_VIG_NOERROR, 0x112, 0x102, 1, 2},
        {"00000010 00000000 00000001 00000000", true, NET_VIG_NOERROR, 0x10000000, 0x0FFFFFF0, 1, 0},
        {"0000000F 00000000 00000001 00000000", false, NET_VIG_NETWORK_ERRORDATA, 15, 0, 1, 0},
        {"00000000 00000000 00000064 00000000", false, NET_VIG_NETWORK_ERRORDATA, 0, 0, 100, 0},
        {"0F000000 00000000 00000001 00000000", true, NET_VIG_NETWORK_ERRORDATA, 15, 0, 1, 0},
    };
    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        CommandReplyInfo info;
        // The fields are compared for refused rows too, so the parser has to fill in the block
        // even when it returns an error; total and status are still reported then.
        EXPECT_EQ(ParseCommandReplyHeader(bytes.data(), c.hostOrder, &info), c.result);
        EXPECT_EQ(info.totalLength, c.total);
        EXPECT_EQ(info.contentLength, c.content);
        EXPECT_EQ(info.status, c.status);
        EXPECT_EQ(info.value, c.value);
    }
}

TEST(LengthPrefix, CountsItselfAndRefusesTotalsBelowFour) {
    // The prefix counts its own four bytes: 0x104 stands for 0x100 bytes of content, and 4 for
    // none, which is valid.
    const struct {
        const char *bytes;
        bool hostOrder;
        int32_t result;
        uint32_t content;
    } cases[] = {
        {"00000004", false, NET_VIG_NOERROR, 0},          {"00000104", false, NET_VIG_NOERROR, 0x100},
        {"04010000", true, NET_VIG_NOERROR, 0x100},       {"00000003", false, NET_VIG_NETWORK_ERRORDATA, 0},
        {"00000000", false, NET_VIG_NETWORK_ERRORDATA, 0}, {"03000000", true, NET_VIG_NETWORK_ERRORDATA, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        // Starts at a value that no row expects, so a refusal must actively set the content to 0.
        uint32_t content = 77;
        // The vector made by Hex lives until the end of the statement, so the pointer into it is
        // valid during the call.
        EXPECT_EQ(ParseLengthPrefix(Hex(c.bytes).data(), c.hostOrder, &content), c.result);
        EXPECT_EQ(content, c.content);
    }
}

TEST(ContentLimits, ReplyAllocationAndFramedPackets) {
    // The usual limit is 3 * 1024 * 1024 bytes; the last two commands are allowed ten times as
    // much.
    EXPECT_EQ(CommandReplyContentLimit(0x30000), 3145728u);
    EXPECT_EQ(CommandReplyContentLimit(0x10000), 3145728u);
    EXPECT_EQ(CommandReplyContentLimit(0x20A00), 31457280u);
    EXPECT_EQ(CommandReplyContentLimit(0x111908), 31457280u);

    // The rows sit on both sides of each edge: 4 is too short and 5 passes, 3145728 passes and
    // 3145729 is too large. The largest 32-bit value shows that the total is compared as unsigned,
    // since as a signed number it would be -1 and count as too short.
    const struct {
        uint32_t total;
        FramedPacketCheck check;
    } cases[] = {
        {0, FRAMED_PACKET_TOO_SHORT},       {4, FRAMED_PACKET_TOO_SHORT},         {5, FRAMED_PACKET_OK},
        {2097152, FRAMED_PACKET_OK},        {3145728, FRAMED_PACKET_OK},          {3145729, FRAMED_PACKET_TOO_LARGE},
        {4194304, FRAMED_PACKET_TOO_LARGE}, {0xFFFFFFFF, FRAMED_PACKET_TOO_LARGE},
    };
    for (const auto &c : cases) EXPECT_EQ(CheckFramedPacketTotal(c.total), c.check) << c.total;
}

TEST(PushHead, BuiltAndReceivedHeaders) {
    uint8_t head[kPushHeadLen];
    BuildPushHead(0x111420, 4, head);
    // The adjacent literals join into one string of 20 bytes, with the content length of 4 at the
    // end.
    EXPECT_EQ(ToHex(head, sizeof(head)), "D7C9CEC40114018000111420" "00000000" "00000004");

    // Version 1 must have a header of exactly 20 bytes, while version 2 may have 20 or more and
    // keeps the content length in its last four. In the 24-byte row the content is therefore 8 and
    // not the 0x64 before it. A wrong magic, version or header length is a version mismatch; a
    // header cut short, such as 20 bytes where 24 are announced, is a data error.
    const struct {
        const char *name;
        const char *bytes;
        int32_t result;
        uint32_t headLength, command, content;
    } cases[] = {
        {"version 1", "D7C9CEC4 01 14 01 80 00111FFF 00000000 00000064", NET_VIG_NOERROR, 20, 0x111FFF, 100},
        {"version 2, 24-byte header: content length in its last four bytes",
         "D7C9CEC4 02 18 01 80 00111FFF 00000000 00000064 00000008", NET_VIG_NOERROR, 24, 0x111FFF, 8},
        {"version 2, header of exactly 20", "D7C9CEC4 02 14 00 00 00000001 00000000 00000010", NET_VIG_NOERROR, 20, 1, 16},
        {"version 0", "D7C9CEC4 00 14 01 80 00111FFF 00000000 00000064", NET_VIG_VERSIONNOMATCH, 0, 0, 0},
        {"version 1 with 24", "D7C9CEC4 01 18 01 80 00111FFF 00000000 00000064 00000000", NET_VIG_VERSIONNOMATCH, 0, 0, 0},
        {"version 2 below 20", "D7C9CEC4 02 10 01 80 00111FFF 00000000 00000064", NET_VIG_VERSIONNOMATCH, 0, 0, 0},
        {"no magic", "D7C9CEC5 01 14 01 80 00111FFF 00000000 00000064", NET_VIG_VERSIONNOMATCH, 0, 0, 0},
        {"header not all there", "D7C9CEC4 02 18 01 80 00111FFF 00000000 00000064", NET_VIG_NETWORK_ERRORDATA, 0, 0, 0},
        {"prefix not all there", "D7C9CEC4 01 14 01", NET_VIG_NETWORK_ERRORDATA, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.bytes);
        PushHeadInfo info{};
        EXPECT_EQ(ParsePushHead(bytes.data(), bytes.size(), &info), c.result);
        // After a refusal only the result is checked, so callers cannot rely on the parsed fields
        // then.
        if (c.result != NET_VIG_NOERROR) continue;
        EXPECT_EQ(info.headLength, c.headLength);
        EXPECT_EQ(info.command, c.command);
        EXPECT_EQ(info.contentLength, c.content);
    }
}

}  // namespace
