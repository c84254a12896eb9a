// The simulator on loopback: scripted replies, faults, streams, handlers,
// raw content, datagrams, bad peers, script text and the program.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "Brevant.h"
#include "DevSim.h"
#include "DevSimTestUtil.h"
#include "base/protocol/CommandProtocol.h"

namespace {

using devsimtest::Client;
using devsimtest::Hex;
using devsimtest::ToHex;

// Spaces only group the fields. The first word is the total length in network order, 0x20 = 32,
// which counts itself and has no content behind it. The command is 0x30000 and the user id 5.
const char kNormalV4[] = "00000020 63 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000";
// The same header for command 0x111040 with four content bytes, so the total rises to 0x24 = 36.
const char kNormalV4WithContent[] = "00000024 63 00 000000000000 00111040 1401A8C0 00000005 001122334455 0000 01020304";
// The byte after 63 is 01 here, and 16 address bytes are added at the end: 32 + 16 = 48 = 0x30.
const char kNormalV6[] = "00000030 63 01 000000000000 00030000 00000000 00000005 001122334455 0000 "
                         "00000000000000000000000000000001";

struct SimulatorFixture : ::testing::Test {
    std::unique_ptr<devsim::Simulator> sim;
    void Start(devsim::Options options = devsim::Options()) {
        // A second call replaces the simulator, so recorded requests, faults and scripted replies
        // start afresh. The assertion below only leaves this helper; the calling test goes on.
        sim = std::make_unique<devsim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
    }
};

TEST_F(SimulatorFixture, RecordsRequestsAndAnswersFromTheScriptOverIPv4AndIPv6) {
    const struct {
        const char *address;
        const char *request;
        uint32_t command;
    } cases[] = {{"127.0.0.1", kNormalV4WithContent, 0x111040}, {"::1", kNormalV6, 0x30000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        devsim::Options options;
        options.address = c.address;
        Start(options);
        devsim::Reply reply;
        reply.status = 23;
        reply.value = 9;
        reply.content = {0xC0, 0xFF, 0xEE};
        sim->SetReply(c.command, reply);

        Client client(c.address, sim->TcpPort());
        ASSERT_TRUE(client.Ok());
        ASSERT_TRUE(client.Send(Hex(c.request)));
        // The reply header has four words: total, a zero word, status and value. Three content
        // bytes make the total 16 + 3 = 19 = 0x13, and status 23 reads 0x17.
        EXPECT_EQ(ToHex(client.Recv(19, 2000)), "00000013" "00000000" "00000017" "00000009" "C0FFEE");

        // The request list is filled by the simulator on its own time, so the test waits for the
        // entry before it reads it.
        ASSERT_TRUE(sim->WaitForRequests(1, 2000));
        const devsim::Request r = sim->Requests().at(0);
        EXPECT_EQ(r.command, c.command);
        EXPECT_EQ(r.userId, 5u);
        // Connections are numbered from 1 in each new simulator.
        EXPECT_EQ(r.connection, 1u);
        // Header and content are recorded separately and must join to the bytes sent. The expected
        // side goes through Hex and ToHex to lose its spaces.
        EXPECT_EQ(ToHex(r.header) + ToHex(r.content), ToHex(Hex(c.request)));
        sim->Stop();
    }
}

TEST_F(SimulatorFixture, AnswersRequestsOfOneConnectionInOrderWithTheDefaultReply) {
    Start();
    devsim::Reply delayed;
    delayed.delayMs = 150;
    delayed.value = 1;
    sim->SetReply(0x111040, delayed);
    Client client("127.0.0.1", sim->TcpPort());
    std::vector<uint8_t> both = Hex(kNormalV4WithContent);
    const std::vector<uint8_t> second = Hex(kNormalV4);
    // Both requests leave in one write, so the simulator has to find the border between them from
    // the total length of the first.
    both.insert(both.end(), second.begin(), second.end());

    // Taken before sending, so the measured time cannot come out shorter than the scripted delay.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send(both));
    // The last word tells the replies apart: 1 is the delayed one, 0 the default one. The fast
    // reply has to wait behind the slow one.
    EXPECT_EQ(ToHex(client.Recv(32, 2000)), "00000010000000000000000100000001" "00000010000000000000000100000000");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    ASSERT_TRUE(sim->WaitForRequests(2, 2000));
    EXPECT_EQ(ToHex(sim->Requests()[0].content), "01020304");
}

TEST_F(SimulatorFixture, InjectsFaults) {
    Start();
    // The full reply would be 16 + 4 = 20 bytes, total 0x14. The short reply stops after 8 of them
    // and leaves the connection open; the partial one stops after 18, two bytes into the content,
    // and closes. The total still promises 20 in both.
    const struct {
        const char *name;
        devsim::Fault fault;
        uint32_t cutAt;
        const char *bytes;  // what the client receives
        int end;            // 0 silence, 1 closed, 2 reset
    } cases[] = {
        {"silence", devsim::Fault::Silence, 0, "", 0},
        {"close", devsim::Fault::Close, 0, "", 1},
        {"reset", devsim::Fault::Reset, 0, "", 2},
        {"short reply", devsim::Fault::ShortReply, 8, "0000001400000000", 0},
        {"partial reply", devsim::Fault::PartialReply, 18, "00000014000000000000000100000000AABB", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::Reply reply;
        reply.fault = c.fault;
        reply.cutAt = c.cutAt;
        reply.content = {0xAA, 0xBB, 0xCC, 0xDD};
        // A new reply for the same command replaces the one of the round before.
        sim->SetReply(0x30000, reply);
        Client client("127.0.0.1", sim->TcpPort());
        ASSERT_TRUE(client.Send(Hex(kNormalV4)));
        int end = -1;
        // Asks for more than can arrive, so the call returns at the close, the reset or the time
        // limit, and `end` says which.
        EXPECT_EQ(ToHex(client.Recv(100, 300, &end)), c.bytes);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(SimulatorFixture, StallsInsideAFrameWithTheConnectionOpen) {
    Start();
    devsim::Reply reply;
    // Ten bytes in chunks of 4 give packets of 4, 4 and 2 payload bytes. Each is preceded by a
    // four-byte total that counts itself, so they take 8, 8 and 6 bytes on the wire.
    reply.stream.bytes = 10;
    reply.stream.chunk = 4;
    reply.stream.framed = true;
    reply.closeAfter = true;
    sim->SetReply(0x30000, reply);
    // The second argument is the number of the packet to stall in, counted from 1.
    sim->SetStallMidFrame(0x30000, 2);
    Client client("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(client.Send(Hex(kNormalV4)));
    // The reply, the first packet whole, four of the second packet's eight bytes, then nothing.
    const std::vector<uint8_t> expected = Hex("00000010 00000000 00000001 00000000" "00000008 00010203" "00000008");
    EXPECT_EQ(ToHex(client.Recv(expected.size(), 2000)), ToHex(expected));
    int end = -1;
    // A separate read, to show that silence follows the 28 expected bytes.
    EXPECT_TRUE(client.Recv(1, 300, &end).empty());
    EXPECT_EQ(end, 0) << "neither the rest nor the close after the stream";
    // The stalled connection still reads requests.
    ASSERT_TRUE(client.Send(Hex(kNormalV4)));
    EXPECT_TRUE(sim->WaitForRequests(2, 2000));
    const std::vector<std::string> faults = sim->Faults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "conn=1 stalled inside a frame");
    // Without the row the stream goes out whole.
    sim->SetStallMidFrame(0x30000, 0);
    Client whole("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(whole.Send(Hex(kNormalV4)));
    // The reply header of 16 bytes and the three packets of 8, 8 and 6 make 38. This time the
    // scripted close follows.
    EXPECT_EQ(whole.Recv(100, 2000, &end).size(), 16u + 8 + 8 + 6);
    EXPECT_EQ(end, 1);
}

TEST_F(SimulatorFixture, WritesMalformedLengthsAndHostOrder) {
    Start();
    // With the override the length word is written as given, and the 17 real bytes still go out.
    // Host order turns 0x00000011 into 11000000 on a little-endian machine and leaves the other
    // words alone.
    const struct {
        bool override;
        uint32_t total;
        bool hostOrder;
        const char *bytes;
    } cases[] = {
        {true, 0, false, "00000000" "00000000" "00000001" "00000000" "AB"},
        {true, 15, false, "0000000F" "00000000" "00000001" "00000000" "AB"},
        {true, 0xFFFFFFFF, false, "FFFFFFFF" "00000000" "00000001" "00000000" "AB"},
        {false, 0, true, "11000000" "00000000" "00000001" "00000000" "AB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        devsim::Reply reply;
        reply.overrideLength = c.override;
        reply.totalLength = c.total;
        reply.hostOrder = c.hostOrder;
        reply.content = {0xAB};
        sim->SetReply(0x30000, reply);
        Client client("127.0.0.1", sim->TcpPort());
        ASSERT_TRUE(client.Send(Hex(kNormalV4)));
        // Reads by the real size and not by the announced one, which is false in every row.
        EXPECT_EQ(ToHex(client.Recv(17, 2000)), c.bytes);
    }
}

TEST_F(SimulatorFixture, StreamsRawAndFramedDataAfterTheReply) {
    Start();
    for (bool framed : {false, true}) {
        SCOPED_TRACE(framed ? "framed" : "raw");
        devsim::Reply reply;
        reply.stream.bytes = 1000;
        reply.stream.chunk = 300;
        reply.stream.framed = framed;
        // The close marks the end of the stream, so the read below finishes without waiting for
        // its time limit.
        reply.closeAfter = true;
        sim->SetReply(0x30000, reply);
        Client client("127.0.0.1", sim->TcpPort());
        ASSERT_TRUE(client.Send(Hex(kNormalV4)));
        int end = -1;
        std::vector<uint8_t> got = client.Recv(1 << 20, 2000, &end);
        EXPECT_EQ(end, 1);
        ASSERT_GE(got.size(), 16u);
        // The total of the reply covers the 16 header bytes only; the stream behind it is not
        // counted.
        EXPECT_EQ(ToHex(got.data(), 16), "00000010000000000000000100000000");
        std::vector<uint8_t> payload;
        size_t at = 16;
        if (framed) {
            // Packets of 300, 300, 300 and 100 payload bytes, each behind its total.
            for (uint32_t size : {300u, 300u, 300u, 100u}) {
                // Checked before the iterators are formed, since a packet cut short would send
                // them past the end of the buffer.
                ASSERT_LE(at + 4 + size, got.size());
                // The packet total includes its own four bytes: 304 = 0x130 and 104 = 0x68.
                EXPECT_EQ(devsimtest::ToHex(got.data() + at, 4), ToHex(Hex(size == 300 ? "00000130" : "00000068")));
                payload.insert(payload.end(), got.begin() + (ptrdiff_t)at + 4, got.begin() + (ptrdiff_t)(at + 4 + size));
                at += 4 + size;
            }
            // Nothing may follow the last packet. All in all 16 + 1000 + 4 * 4 = 1032 bytes
            // arrive.
            EXPECT_EQ(at, got.size());
        } else {
            payload.assign(got.begin() + 16, got.end());
        }
        ASSERT_EQ(payload.size(), 1000u);
        // The payload counts up modulo 256 and runs on across packets: byte 300 is 300 - 256 = 44
        // and does not start again at 0.
        for (size_t i = 0; i < payload.size(); ++i) ASSERT_EQ(payload[i], (uint8_t)i) << i;
    }
}

// A handler of its own for one command: answers with two replies.
class TwoReplies : public devsim::Handler {
public:
    void OnRequest(const devsim::Request &request, devsim::Connection &connection) override {
        devsim::Reply first;
        first.status = 100;
        // Returns a field of the request, which proves that the handler gets the parsed header.
        first.value = request.clientVersion;
        connection.SendReply(first);
        devsim::Reply second;
        second.status = 1;
        connection.SendReply(second);
    }
};

TEST_F(SimulatorFixture, CommandHandlersTakeOverTheirCommand) {
    Start();
    // From here on the handler alone answers this command, with as many replies as it sends.
    sim->SetHandler(0x10000, std::make_shared<TwoReplies>());
    Client client("127.0.0.1", sim->TcpPort());
    // A login header has a form of its own, also 63 00 at the start but 36 bytes long. The word
    // 04020004 is the client version that the handler returns.
    std::vector<uint8_t> login = Hex("00000024 63 00 000000000000 00010000 04020004 00000000 1401A8C0 001122334455 01 00");
    ASSERT_TRUE(client.Send(login));
    // Status 100 is 0x64. The second reply leaves its value at 0.
    EXPECT_EQ(ToHex(client.Recv(32, 2000)), "00000010000000000000006404020004" "00000010000000000000000100000000");
    // Two replies, yet one recorded request: the handler does not change what is recorded.
    ASSERT_TRUE(sim->WaitForRequests(1, 2000));
    EXPECT_EQ(sim->Requests()[0].form, devsim::HeaderForm::LoginV4);
}

TEST_F(SimulatorFixture, RawContentAfterAReplyIsRecordedAndAnsweredLengthPrefixed) {
    Start();
    devsim::Reply start;
    // After this reply the connection no longer expects headers and takes what comes as raw
    // content.
    start.rawAfter = true;
    sim->SetReply(0x30000, start);
    devsim::Reply raw;
    // Such a reply has no 16-byte header, just a total in front of the content: 4 + 1 = 5.
    raw.lengthPrefixed = true;
    raw.content = {0x99};
    sim->SetRawReply(raw);
    Client client("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(client.Send(Hex(kNormalV4)));
    // The first reply is read off completely, so that the next read starts at the raw answer.
    EXPECT_EQ(client.Recv(16, 2000).size(), 16u);
    // Three bytes could not even hold a header, but in raw mode they are a request of their own.
    ASSERT_TRUE(client.Send({0x01, 0x02, 0x03}));
    EXPECT_EQ(ToHex(client.Recv(5, 2000)), "0000000599");
    ASSERT_TRUE(sim->WaitForRequests(2, 2000));
    const devsim::Request r = sim->Requests()[1];
    EXPECT_EQ(r.form, devsim::HeaderForm::Raw);
    EXPECT_EQ(ToHex(r.content), "010203");
}

TEST_F(SimulatorFixture, AnswersDatagramsOverIPv4AndIPv6) {
    for (const char *address : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(address);
        devsim::Options options;
        options.address = address;
        options.udp = true;
        // Only the datagram port is opened, so no answer can have come over TCP.
        options.tcp = false;
        Start(options);
        devsim::Reply reply;
        reply.value = 3;
        sim->SetReply(0x111040, reply);
        Client client(address, sim->UdpPort(), SOCK_DGRAM);
        ASSERT_TRUE(client.Send(Hex(kNormalV4WithContent)));
        EXPECT_EQ(ToHex(client.Recv(100, 2000)), "00000010000000000000000100000003");
        ASSERT_TRUE(sim->WaitForRequests(1, 2000));
        EXPECT_TRUE(sim->Requests()[0].udp);
        EXPECT_EQ(ToHex(sim->Requests()[0].content), "01020304");

        // A datagram shorter than its total length is a fault, not a request.
        const std::vector<uint8_t> whole = Hex(kNormalV4WithContent);
        // 34 of 36 bytes: the header is whole and two of the four content bytes are missing.
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + 34);
        ASSERT_TRUE(client.Send(cut));
        EXPECT_TRUE(client.Recv(100, 200).empty());
        // The count stays at the one good request, and the cut datagram shows up in the fault list
        // instead.
        EXPECT_EQ(sim->Requests().size(), 1u);
        EXPECT_EQ(sim->Faults().size(), 1u);
        sim->Stop();
    }
}

TEST_F(SimulatorFixture, BadPeersAreDroppedAndTheSimulatorServesOn) {
    Start();
    // The last two rows begin with other bytes than a command header, so they test how the
    // simulator tells the header forms apart.
    const char *bad[] = {
        "00000020 62 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000",  // version byte
        "0000001F 63 00 000000000000 00030000 1401A8C0 00000005 001122334455 0000",  // total below the header
        "D7C9CEC4 01 18 01 80 00111FFF 00000000 00000064 00000000",                  // push length 24 with version 1
        "7F454C46 02 01 01 00 00000000 00000000",                                    // not a header at all
    };
    size_t faults = 0;
    for (const char *bytes : bad) {
        SCOPED_TRACE(bytes);
        Client client("127.0.0.1", sim->TcpPort());
        ASSERT_TRUE(client.Send(Hex(bytes)));
        int end = -1;
        // Returns as soon as the simulator closes the connection; the bound only ends a wait for a close that never comes.
        EXPECT_TRUE(client.Recv(16, 20000, &end).empty());
        // A close and a reset are both accepted, as either one means the peer was dropped.
        EXPECT_NE(end, 0) << "the connection is closed";
        // Exactly one more fault for each bad peer. It is read right after the close, so the
        // simulator has to record the fault before it closes.
        EXPECT_EQ(sim->Faults().size(), ++faults);
    }
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    std::mt19937 random(42);
    for (int i = 0; i < 20; ++i) {
        Client client("127.0.0.1", sim->TcpPort());
        std::vector<uint8_t> noise(1 + random() % 200);
        for (uint8_t &b : noise) b = (uint8_t)random();
        // The result is left out on purpose: the simulator may drop the connection while the noise
        // is still being sent.
        client.Send(noise);
    }
    // After all bad peers a fresh connection must still get the plain default reply.
    Client good("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(good.Send(Hex(kNormalV4)));
    EXPECT_EQ(ToHex(good.Recv(16, 20000)), "00000010000000000000000100000000");
}

TEST_F(SimulatorFixture, StopEndsSilentConnectionsAndLongDelays) {
    Start();
    devsim::Reply slow;
    // A minute, far beyond the two seconds allowed below, so a Stop that waits for the delay
    // cannot pass.
    slow.delayMs = 60000;
    sim->SetReply(0x30000, slow);
    devsim::Reply silent;
    silent.fault = devsim::Fault::Silence;
    sim->SetReply(0x111040, silent);
    Client a("127.0.0.1", sim->TcpPort());
    Client b("127.0.0.1", sim->TcpPort());
    // Never sends anything, so its connection sits in a read when Stop is called.
    Client idle("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(a.Send(Hex(kNormalV4)));
    ASSERT_TRUE(b.Send(Hex(kNormalV4WithContent)));
    // Makes sure both requests have been taken in, so that Stop meets one connection inside its
    // delay and one in its scripted silence.
    ASSERT_TRUE(sim->WaitForRequests(2, 2000));
    const auto start = std::chrono::steady_clock::now();
    sim->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    int end = -1;
    // The delayed reply is dropped and not sent early, and the connection is ended.
    EXPECT_TRUE(a.Recv(16, 1000, &end).empty());
    EXPECT_NE(end, 0);
}

// The library's own request builder and reply parser against the simulator.
TEST_F(SimulatorFixture, SpeaksWithTheLibraryRecords) {
    Start();
    devsim::Reply reply;
    reply.status = 23;
    reply.value = 0x0300209C;
    reply.content = {1, 2, 3, 4, 5};
    sim->SetReply(CMD_LOGIN, reply);

    // Zeroed first, so the fields not set here go into the header as zero.
    CommandHeaderInput in{};
    in.command = CMD_LOGIN;
    in.deviceVersion = 0x0300209C;
    in.clientVersion = 0x04020004;
    in.clientIPv4 = 0x7F000001;
    const uint8_t body[48] = {9};
    uint8_t area[kCommandRequestAreaSize];
    // The builder works in the caller's memory, so the area has to stay alive until the bytes are
    // sent.
    CommandRequestBuffer request(area, sizeof(area));
    ASSERT_EQ(request.Assemble(in, body, sizeof(body)), NET_VIG_NOERROR);

    Client client("127.0.0.1", sim->TcpPort());
    ASSERT_TRUE(client.Send(std::vector<uint8_t>(request.Data(), request.Data() + request.Size())));
    // Read in two steps, as a real client must: the fixed header first, then as many content bytes
    // as it announces, here 5.
    std::vector<uint8_t> head = client.Recv(kReplyHeaderLen, 2000);
    ASSERT_EQ(head.size(), kReplyHeaderLen);
    CommandReplyInfo info;
    ASSERT_EQ(ParseCommandReplyHeader(head.data(), false, &info), NET_VIG_NOERROR);
    EXPECT_EQ(info.status, 23u);
    EXPECT_EQ(info.value, 0x0300209Cu);
    EXPECT_EQ(ToHex(client.Recv(info.contentLength, 2000)), "0102030405");

    ASSERT_TRUE(sim->WaitForRequests(1, 2000));
    const devsim::Request r = sim->Requests()[0];
    EXPECT_EQ(r.form, devsim::HeaderForm::LoginV4);
    // The login header of 36 bytes and the 48 bytes of body.
    EXPECT_EQ(r.totalLength, 84u);
    EXPECT_EQ(r.clientVersion, 0x04020004u);
    // Numbers go in and numbers come out, so builder and simulator must agree on the byte order on
    // the wire.
    EXPECT_EQ(r.clientIPv4, 0x7F000001u);
    EXPECT_EQ(r.marker, 1);
    EXPECT_EQ(r.content.size(), 48u);
}

TEST(DevSimScript, RowsAndBadWords) {
    // Never started: a script can be loaded before the simulator listens.
    devsim::Simulator sim;
    std::string error;
    EXPECT_TRUE(devsim::LoadScript(sim,
                                   "# live view\n"
                                   "cmd 0x30000 status 1 value 0x10 content 0A0B delay 5 stream framed 4096 chunk 1024\n"
                                   "cmd 196608 fault partial cut 20 length 0xFFFFFFFF hostorder closeafter\n"
                                   "default status 23\n"
                                   "raw prefixed content 99 rawafter\n",
                                   &error))
        << error;
    const struct {
        const char *text;
        const char *error;
    } bad[] = {
        {"cmd zz status 1", "line 1: bad command zz"},
        {"cmd 0x30000 status -1", "line 1: bad word status -1"},
        {"\ncmd 1 fault sometimes", "line 2: bad word fault sometimes"},
        {"cmd 1 content ABC", "line 1: bad word content ABC"},
        {"cmd 1 stream sideways 10", "line 1: bad word stream sideways"},
        {"cmd 1 chunk 0", "line 1: bad word chunk 0"},
        {"cmd 1 status 0x100000000", "line 1: bad word status 0x100000000"},
        {"reply 1", "line 1: unknown row reply"},
        {"cmd 1 colour blue", "line 1: bad word colour"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(devsim::LoadScript(sim, c.text, &error));
        // The message names the line and the offending word, with the keyword in front where its
        // argument is at fault.
        EXPECT_EQ(error, c.error);
    }
}

// The command-line program: prints its port, answers from its script, ends on SIGTERM.
TEST(DevSimProgram, ServesAScriptUntilSigterm) {
    // The process id in the name keeps test runs at the same time from writing the same script.
    const std::string script = std::string(VV_BINARY_DIR) + "/devsim_program_test_" + std::to_string(getpid()) + ".txt";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("cmd 0x30000 status 23 value 7 content 0A0B\n", f);
    fclose(f);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        const std::string program = std::string(VV_BINARY_DIR) + "/bin/devsim";
        execl(program.c_str(), "devsim", "--script", script.c_str(), (char *)nullptr);
        _exit(127);
    }
    // With the parent's write end closed, fgets reports the end of input if the program dies
    // early, where it would otherwise wait forever.
    close(out[1]);
    FILE *lines = fdopen(out[0], "r");
    char line[256] = {0};
    // Reading this line does two things: it waits until the port is known and it delivers the
    // number.
    ASSERT_NE(fgets(line, sizeof(line), lines), nullptr);
    unsigned port = 0;
    ASSERT_EQ(sscanf(line, "devsim tcp %u", &port), 1) << line;

    Client client("127.0.0.1", (uint16_t)port);
    ASSERT_TRUE(client.Send(Hex(kNormalV4)));
    // The script row in bytes: total 16 + 2 = 18 = 0x12, status 23 = 0x17, value 7 and the two
    // content bytes.
    EXPECT_EQ(ToHex(client.Recv(18, 2000)), "000000120000000000000017000000070A0B");
    // The program also prints a line for the request it served, which has to name the command.
    ASSERT_NE(fgets(line, sizeof(line), lines), nullptr);
    EXPECT_NE(strstr(line, "cmd=0x30000"), nullptr) << line;

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A normal exit with status 0 is required, so the program must handle the signal and not
    // simply be killed by it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Closed only after the program has ended, so that its last output does not meet a pipe
    // without a reader.
    fclose(lines);
    unlink(script.c_str());
}

}  // namespace
