// IP-server and DDNS lookups against a small IP server (binary,
// little-endian) and a small HTTP server running on loopback in the test.
#include <algorithm>
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/DDNSLookup.h"
#include "base/protocol/IPServerLookup.h"
#include "common/HexBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

using testhex::Hex;

// The code starts at -1, so a GetLastError that writes nothing shows up as -1 and cannot pass for
// the 0 of a success.
SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// A one-connection server on a loopback port: reads the request the way the
// given reader says, keeps it, answers with the scripted reply and closes.
class LoopbackServer {
public:
    using Reader = std::function<Bytes(QPR_SOCK_T)>;

    // Binding to port 0 lets the system pick a free port, and QPR_GetSocketAddr reads it back for
    // Addr() and Port(). The socket already listens when the constructor returns, so a client may
    // connect at once, even before the thread reaches its accept. The thread starts in the body
    // because m_mutex and m_request are declared after m_thread and must exist before Serve() uses
    // them.
    LoopbackServer(Reader reader, Bytes reply) : m_reader(std::move(reader)), m_reply(std::move(reply)) {
        m_listen = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
        QPR_ADDR_T local{};
        QPR_MakeAddrByString(QPR_AF_INET, "127.0.0.1", 0, &local);
        EXPECT_EQ(QPR_Bind(m_listen, &local), 0);
        EXPECT_EQ(QPR_Listen(m_listen, 4), 0);
        EXPECT_EQ(QPR_GetSocketAddr(m_listen, &m_addr, nullptr), 0);
        m_thread = std::thread([this] { Serve(); });
    }
    // Joins before closing, because Serve() still needs the listening socket. If no client ever
    // connects, the join lasts until the accept in Serve() times out.
    ~LoopbackServer() {
        m_thread.join();
        QPR_CloseSocket(m_listen, 0);
    }
    const QPR_ADDR_T &Addr() const { return m_addr; }
    // The address holds the port in network byte order; callers want the host's order.
    uint16_t Port() const { return QPR_Ntohs(m_addr.port); }
    // Returns a copy under the lock. Serve() stores the request before it sends the reply, so a
    // client that has its reply can rely on finding the request here.
    Bytes Request() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_request;
    }

    // The IP server's request: a little-endian total length, then the rest.
    static Bytes ReadBinary(QPR_SOCK_T s) {
        Bytes b(4);
        // Without a complete length there is nothing to size the buffer by, so the request is
        // reported as empty.
        if (QPR_Recvn(s, b.data(), 4, 3000) != 4) return {};
        // Bytes 20 00 00 00 give 32. The top byte is widened to unsigned first, since shifting
        // 0x80 or more by 24 would not fit a signed int.
        const uint32_t total = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
        // The total counts its own four bytes, so less than 4 would make the remaining length
        // negative. The upper bound keeps a garbled length from asking for a huge buffer. In both
        // cases the four bytes read are returned for the test to compare.
        if (total < 4 || total > 4096) return b;
        b.resize(total);
        QPR_Recvn(s, b.data() + 4, (int32_t)total - 4, 3000);
        return b;
    }
    // An HTTP request: headers, then Content-Length bytes of body.
    static Bytes ReadHttp(QPR_SOCK_T s) {
        std::string text;
        char c;
        while (text.find("\r\n\r\n") == std::string::npos && QPR_Recvn(s, &c, 1, 3000) == 1) text += c;
        // The headers are read one byte at a time up to the blank line, so no byte of the body is
        // consumed before its length is known. The header name is matched with exactly this
        // spelling.
        const size_t at = text.find("Content-Length: ");
        if (at != std::string::npos) {
            // 16 is the length of "Content-Length: "; stoul stops at the carriage return after the
            // digits.
            size_t length = std::stoul(text.substr(at + 16));
            std::string body(length, '\0');
            // The body is added only when all of it arrived, so a short one shows as a missing
            // body in the comparison.
            if (length > 0 && QPR_Recvn(s, body.data(), (int32_t)length, 3000) == (int32_t)length) text += body;
        }
        return Bytes(text.begin(), text.end());
    }

private:
    void Serve() {
        // When nobody connects within the timeout the stored request stays empty and no reply is
        // sent.
        QPR_SOCK_T s = QPR_Accept(m_listen, nullptr, 5000);
        if (s < 0) return;
        Bytes request = m_reader(s);
        {
            // The lock covers only the store, so Request() is not held up while the reply is being
            // sent.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_request = request;
        }
        // An empty reply means that the connection is closed without an answer.
        if (!m_reply.empty()) QPR_SendWithTimeOut(s, m_reply.data(), (int32_t)m_reply.size(), 3000);
        QPR_CloseSocket(s, 0);
    }

    Reader m_reader;
    Bytes m_reply;
    QPR_SOCK_T m_listen = -1;
    QPR_ADDR_T m_addr{};
    std::thread m_thread;
    std::mutex m_mutex;
    Bytes m_request;
};

class ResolveSvrTest : public ::testing::Test {
protected:
    // Each test gets its own Init and Fini pair, so library state does not carry over from one
    // test to the next.
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override { GetGlobalCtrl()->Fini(); }

    // The query starts zeroed, so whatever the two names do not fill stays zero. The nickname is
    // cut to leave room for its terminator, while the serial may fill its whole field without one.
    static RESOLVE_SVR_QUERY ByName(const QPR_ADDR_T &server, const char *nick, const char *serial) {
        RESOLVE_SVR_QUERY q{};
        q.dwQueryType = RESOLVE_QUERY_BY_NAME;
        q.struSvrAddr = server;
        snprintf(q.struByName.sNickName, sizeof(q.struByName.sNickName), "%s", nick);
        memcpy(q.struByName.sSerialNumber, serial, std::min(strlen(serial), sizeof(q.struByName.sSerialNumber)));
        return q;
    }
};

// Address by nickname and serial: the request is the 32-byte record, the
// kind-1 reply gives the dotted address and the little-endian port.
TEST_F(ResolveSvrTest, AddressByNameOverTheBinaryProtocol) {
    // 0x17 is 23 bytes: a 12-byte header, the kind at offset 12, a 4-byte value, 4 address bytes
    // and 2 port bytes. Port bytes 40 1F read as 0x1F40, which is 8000.
    const Bytes reply = Hex("17000000 00000000 01020304 01 0A0B0C0D C0A80005 401F");
    LoopbackServer server(&LoopbackServer::ReadBinary, reply);
    RESOLVE_SVR_QUERY query = ByName(server.Addr(), "abc", "XYZ1");
    RESOLVE_SVR_RESULT result;
    // The filler makes a field that the lookup forgets to write, or an address without its
    // terminator, fail the checks below.
    memset(&result, 0xEE, sizeof(result));
    ASSERT_EQ(QueryResolveSvr(&query, &result), 0) << LastError();
    // 0x20 is 32 bytes: length, 8 zero bytes, query kind 01, then each name behind its own 4-byte
    // length (3 for "abc", 4 for "XYZ1"), and 4 zero bytes at the end.
    EXPECT_EQ(server.Request(), Hex("20000000 0000000000000000 01 03000000 616263 04000000 58595A31 00000000"));
    EXPECT_EQ(result.byReplyKind, RESOLVE_REPLY_ADDRESS);
    EXPECT_EQ(result.dwValue1, 0x04030201u);
    EXPECT_EQ(result.dwValue2, 0x0D0C0B0Au);
    EXPECT_STREQ(result.struAddress.sAddress, "192.168.0.5");
    EXPECT_EQ(result.struAddress.wPort, 8000);
    EXPECT_EQ(LastError(), 0);
}

TEST_F(ResolveSvrTest, NameByAddressOverTheBinaryProtocol) {
    // 0x31 is 49: 17 bytes up to the name plus the 32 characters appended below.
    Bytes reply = Hex("31000000 00000000 00000000 03 00000000");
    const std::string name = "front-door-camera-0001-abcdefghi";  // 32 characters, no terminator
    reply.insert(reply.end(), name.begin(), name.end());
    LoopbackServer server(&LoopbackServer::ReadBinary, reply);
    RESOLVE_SVR_QUERY query{};
    query.dwQueryType = RESOLVE_QUERY_BY_ADDRESS;
    query.struSvrAddr = server.Addr();
    ASSERT_EQ(QPR_MakeAddrByString(QPR_AF_INET, "10.1.2.3", 8000, &query.struDevAddr), 0);
    RESOLVE_SVR_RESULT result{};
    ASSERT_EQ(QueryResolveSvr(&query, &result), 0) << LastError();
    // Only the four address bytes travel, in dotted order behind their length 4; the port 8000 of
    // the device address is not in the request.
    EXPECT_EQ(server.Request(), Hex("15000000 0000000000000000 02 04000000 0A010203"));
    EXPECT_EQ(result.byReplyKind, RESOLVE_REPLY_NAME);
    // The name fills the field to its last byte, so the string is built from the field's size and
    // not by looking for a terminator.
    EXPECT_EQ(std::string(result.sName, sizeof(result.sName)), name);
}

// Replies that do not answer the query, or do not hold what they say.
TEST_F(ResolveSvrTest, RepliesAreReadWithinTheirLength) {
    struct Case {
        const char *name;
        Bytes reply;
        int32_t result;
        SdkErrorCode error;
        uint8_t kind;
    };
    // The first reply is well formed but of another kind: the lookup succeeds and leaves it to the
    // caller to look at byReplyKind. The second has 21 bytes, 17 plus the address, so the two port
    // bytes are missing. The last two end at 12 and 4 bytes, before the kind at offset 12.
    const Case cases[] = {
        {"name reply to an address query", Hex("15000000 00000000 00000000 03 00000000 41424344"), 0, 0, 3},
        {"address reply cut before the port", Hex("15000000 00000000 00000000 01 00000000 C0A80005"), -1, 11, 0},
        {"reply without a kind", Hex("0C000000 00000000 00000000"), -1, 11, 0},
        {"prefix only", Hex("04000000"), -1, 11, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A server takes one connection, so each case needs its own.
        LoopbackServer server(&LoopbackServer::ReadBinary, c.reply);
        RESOLVE_SVR_QUERY query = ByName(server.Addr(), "abc", "");
        RESOLVE_SVR_RESULT result{};
        EXPECT_EQ(QueryResolveSvr(&query, &result), c.result);
        if (c.result == 0) {
            EXPECT_EQ(result.byReplyKind, c.kind);
            EXPECT_EQ(result.struAddress.sAddress[0], '\0') << "no address is written for another kind";
        } else {
            EXPECT_EQ(LastError(), c.error);
        }
    }
}

TEST_F(ResolveSvrTest, BadQueriesAndUnreachableServers) {
    RESOLVE_SVR_RESULT result{};
    EXPECT_EQ(QueryResolveSvr(nullptr, &result), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    QPR_ADDR_T nowhere{};
    {
        // A port that was just free: nobody listens there.
        LoopbackServer probe(&LoopbackServer::ReadBinary, {});
        // The address is copied out because the probe is gone after this block.
        nowhere = probe.Addr();
        QPR_SOCK_T s = QPR_CreateSocket(QPR_AF_INET, QPR_SOCK_STREAM, 0);
        // This connection lets the probe's accept return at once; otherwise its destructor would
        // wait for the timeout.
        QPR_ConnectWithTimeOut(s, &nowhere, 1000);
        QPR_CloseSocket(s, 0);
    }
    RESOLVE_SVR_QUERY query = ByName(nowhere, "abc", "XYZ1");
    // With a null result the answer is a parameter error and not a failed connection, so arguments
    // are checked before the server is contacted.
    EXPECT_EQ(QueryResolveSvr(&query, nullptr), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(QueryResolveSvr(&query, &result), -1);
    EXPECT_EQ(LastError(), NET_VIG_NETWORK_FAIL_CONNECT);

    query.dwQueryType = 3;
    EXPECT_EQ(QueryResolveSvr(&query, &result), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    query = ByName(nowhere, "", "XYZ1");
    // Writes 33 characters, one above the limit. The address is still the dead one, so a parameter
    // error shows that the length is checked before connecting.
    memset(query.struByName.sNickName, 'n', 33);
    EXPECT_EQ(QueryResolveSvr(&query, &result), -1) << "a nickname above 32 characters";
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);

    // 32 nickname and 48 serial characters (no terminator) fill 105 bytes.
    uint8_t request[128];
    query = ByName(nowhere, std::string(32, 'n').c_str(), std::string(48, 's').c_str());
    // 4 + 8 + 1 for the header, 4 + 32 for the nickname, 4 + 48 for the serial and 4 at the end
    // make 105.
    EXPECT_EQ(BuildResolveSvrRequest(&query, request, sizeof(request)), 105u);
    EXPECT_EQ(request[0], 105);
    // The serial's length follows the nickname, which starts at offset 17; its low byte is 48.
    EXPECT_EQ(request[17 + 32], 48);
}

Bytes HttpReply(const std::string &body) {
    const std::string text = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body;
    return Bytes(text.begin(), text.end());
}

std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }

TEST_F(ResolveSvrTest, DdnsLookupBySerialNumber) {
    LoopbackServer server(&LoopbackServer::ReadHttp,
                          HttpReply("<response><ret>0</ret><ip>1.2.3.4</ip><commport>8000</commport></response>"));
    char address[16];
    // Filled without a zero byte, so the comparison holds only if the lookup writes the terminator
    // itself.
    memset(address, 'x', sizeof(address));
    uint32_t port = 0;
    // Both names are given and the serial wins, as the request path below shows. Its characters
    // include three that must be escaped in an attribute.
    ASSERT_EQ(QueryResolveSvrHttp("127.0.0.1", server.Port(), "nick", 4, "A&B\"<1", 6, address, &port), 0)
        << LastError();
    EXPECT_STREQ(address, "1.2.3.4");
    EXPECT_EQ(port, 8000u);

    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\"A&amp;B&quot;&lt;1\" "
                                 "version=\"1.0\"></request>";
    // Content-Length counts the document after escaping, and Host carries the address without the
    // port.
    EXPECT_EQ(Text(server.Request()), "POST /deviceService/queryDeviceInfoBySerial.do HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                                          std::to_string(document.size()) + "\r\n\r\n" + document);
}

TEST_F(ResolveSvrTest, DdnsLookupByNickNameWhenNoSerialIsGiven) {
    LoopbackServer server(&LoopbackServer::ReadHttp,
                          HttpReply("<ret>0</ret><ip>10.0.0.7</ip><commport>37777</commport>"));
    char address[16] = {};
    uint32_t port = 0;
    // The length decides whether a serial is given: the pointer is valid here, but length 0
    // selects the nickname.
    ASSERT_EQ(QueryResolveSvrHttp("127.0.0.1", server.Port(), "cam'1>", 6, "unused", 0, address, &port), 0)
        << LastError();
    EXPECT_STREQ(address, "10.0.0.7");
    EXPECT_EQ(port, 37777u);
    const std::string request = Text(server.Request());
    // An rfind limited to position 0 is a test for the start of the text.
    EXPECT_EQ(request.rfind("POST /deviceService/queryDeviceInfoByNickName.do HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("<request nickname=\"cam&apos;1&gt;\" version=\"1.0\"></request>"), std::string::npos);
}

// Bodies the lookup cannot use; the address is copied as soon as it is read.
TEST_F(ResolveSvrTest, DdnsRepliesThatFail) {
    struct Case {
        const char *body;
        SdkErrorCode error;
        const char *address;  // the address text afterwards
    };
    // A ret other than 0 gives 96 and leaves the address alone; what is missing or unreadable
    // gives 97. Once ret and ip have been read, a bad port still leaves the address filled in. The
    // last ip has 17 characters, while the 16-byte buffer holds 15 and a terminator.
    const Case cases[] = {
        {"<ret>1</ret><ip>1.2.3.4</ip><commport>8000</commport>", 96, ""},
        {"<ret>0</ret><ip>1.2.3.4</ip>", 97, "1.2.3.4"},
        {"<ret>0</ret><ip>1.2.3.4</ip><commport>80a</commport>", 97, "1.2.3.4"},
        {"<ret>0</ret><ip>1.2.3.4</ip><commport>1234567890</commport>", 97, "1.2.3.4"},
        {"<ip>1.2.3.4</ip><commport>8000</commport>", 97, ""},
        {"<ret>0</ret><ip>1.2.3.4<commport>8000</commport>", 97, ""},
        {"<ret>0</ret><ip>1234.1234.1234.12</ip><commport>8000</commport>", 97, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LoopbackServer server(&LoopbackServer::ReadHttp, HttpReply(c.body));
        char address[16] = {};
        uint32_t port = 0;
        EXPECT_EQ(QueryResolveSvrHttp("127.0.0.1", server.Port(), nullptr, 0, "SN1", 3, address, &port), -1);
        EXPECT_EQ(LastError(), c.error);
        EXPECT_STREQ(address, c.address);
        // The port stays untouched on every failure, even where the address was already copied.
        EXPECT_EQ(port, 0u);
    }
}

TEST_F(ResolveSvrTest, DdnsRequestsThatCannotBeBuilt) {
    char address[16] = {};
    uint32_t port = 0;
    EXPECT_EQ(QueryResolveSvrHttp("127.0.0.1", 80, nullptr, 0, nullptr, 0, address, &port), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(QueryResolveSvrHttp("not an address", 80, "n", 1, nullptr, 0, address, &port), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // 48 ampersands escape to 240 bytes: the document would pass 200 bytes.
    const std::string amps(48, '&');
    char request[600];
    // The buffer has room for far more than 200 bytes, so the refusal comes from the limit on the
    // document.
    EXPECT_EQ(BuildDdnsRequest("127.0.0.1", nullptr, 0, amps.c_str(), 48, request, sizeof(request)), 0u);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // The same count of plain characters is accepted, so it is the escaped length that matters.
    EXPECT_GT(BuildDdnsRequest("127.0.0.1", nullptr, 0, std::string(48, 'S').c_str(), 48, request, sizeof(request)),
              0u);
}

}  // namespace
