// The simulator's live view, driven by a client with its own request encoder:
// start answers, the stream header, paced data on TCP, UDP and multicast
// links, the logged keep-alives and PTZ commands, video effects and faults.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "../devsim/DevSimTestUtil.h"
#include "DevSimLive.h"

namespace {

using devsimtest::Client;
using devsimtest::Hex;
using devsimtest::ToHex;
using Clock = std::chrono::steady_clock;

// Runs a simulator with a live device in this process and talks to it over loopback sockets.
// Requests are built here by hand from hex, replies are compared as hex text, and stream bytes are
// compared with the start of the sample file. A fixture test calls StartDevice first, since the
// configuration differs between tests, then sets a fault or zero channel, and only then sends the
// start request that should see it. Reads end after a bounded silence, so a missing answer fails a
// test instead of hanging it.
const char *const kSample = VV_BINARY_DIR "/media/ceiling_512.ps";
const char *const kDevice = "127.0.0.2";

// Gives eight hex digits, most significant first, which is the wire's big-endian order: 40 becomes
// "00000028". The ninth char holds the terminator.
std::string Word(uint32_t v) {
    char text[9];
    snprintf(text, sizeof(text), "%08X", v);
    return text;
}

// Normal-form IPv4 request header (client 127.0.0.1, user id 0x5E5510) and its content.
std::vector<uint8_t> Request(uint32_t command, const std::string &contentHex = "") {
    const std::vector<uint8_t> content = Hex(contentHex);
    // The length word counts header and content, so a start request with 8 bytes of content
    // announces 40. The client address is written low byte first, 0100007F for 127.0.0.1.
    std::vector<uint8_t> r = Hex(Word(32 + (uint32_t)content.size()) + "63 00 000000000000" + Word(command) +
                                 "0100007F 005E5510 000000000000 0000");
    r.insert(r.end(), content.begin(), content.end());
    return r;
}
std::vector<uint8_t> StartRequest(uint32_t command, uint32_t channel, uint32_t streamType) {
    return Request(command, Word(channel) + Word(streamType));
}

// Reads a reply of the expected length, however long it takes, and checks
// that nothing follows it.
void ExpectReply(Client &client, const std::string &expectedHex) {
    // The comparison is on text, so `expectedHex` must look like ToHex output: upper case without
    // blanks. The number of bytes to read is taken from it too.
    EXPECT_EQ(ToHex(client.Recv(Hex(expectedHex).size(), 2000)), expectedHex);
    // Recv returns nothing both on a quiet link and on a closed one, so this accepts either; only
    // extra bytes fail.
    EXPECT_TRUE(client.Recv(1, 300).empty()) << "nothing follows the reply";
}

// A file that cannot be opened gives an empty vector, which the size check in SetUp turns into a
// failure.
std::vector<uint8_t> ReadFile(const char *path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start reply of a channel of 512 x 512 at 25 frames per second.
std::string StartReplyHex(uint32_t portOffset) {
    // The total is 0x40 = 64: a 16-byte reply head, the word 0x28 = 40, a stream header of that
    // many bytes, and the port offset in bytes 60 to 63. Inside the stream header numbers are
    // little-endian: 0002 is 512, and A8610000 is 25000, the frame rate in thousandths.
    return "00000040" "00000000" "00000001" "00000000" "00000028"
           "564D5348" "0100" "2800" "0200" "0100" "0002" "0002" "A8610000" "0000" "0000" "00000000" "0000"
           "00000000000000000000" + Word(portOffset);
}

// A datagram socket on `local`:`port`, connected to `remote`:`port` when given.
class Datagram {
public:
    Datagram(const char *local, uint16_t port, const char *remote = nullptr) {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        int one = 1;
        // Has to come before bind to have an effect on it.
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, local, &a.sin_addr);
        m_ok = bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        if (remote) {
            // Only the address is replaced, so the remote port equals the local one. Once
            // connected, the socket receives datagrams from that address and port alone, and send
            // needs no destination.
            inet_pton(AF_INET, remote, &a.sin_addr);
            m_ok = m_ok && connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0;
        }
    }
    ~Datagram() { close(m_fd); }
    bool Ok() const { return m_ok; }
    int Fd() const { return m_fd; }
    std::vector<uint8_t> Recv(int ms) {
        pollfd p = {m_fd, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        // Larger than any UDP payload, so nothing is cut off and the size returned is the true
        // datagram size. Time-out, error and an empty datagram all come back as an empty vector.
        std::vector<uint8_t> d(65536);
        const ssize_t n = recv(m_fd, d.data(), d.size(), 0);
        d.resize(n > 0 ? (size_t)n : 0);
        return d;
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// GoogleTest builds a new fixture object for each test, so faults, events and video effects set on
// one device do not reach the next test.
class LiveFixture : public ::testing::Test {
protected:
    // The tests compare received bytes with a prefix of `file`. The longest fixed read is 100000
    // bytes, so a longer file keeps those comparisons inside the vector.
    void SetUp() override { file = ReadFile(kSample); ASSERT_GT(file.size(), 100000u); }
    void StartDevice(const devsim::LiveConfig &config = devsim::LiveConfig()) {
        devsim::Options options;
        options.address = kDevice;
        sim = std::make_unique<devsim::Simulator>(options);
        std::string error;
        ASSERT_TRUE(sim->Start(&error)) << error;
        live = devsim::LiveDevice::Create(config);
        devsim::LiveChannel channel;
        channel.file = kSample;
        channel.width = 512;
        channel.height = 512;
        // Channels 0, 1 and 2 play the same sample at the 512 x 512 that StartReplyHex expects.
        // They are in place before Install connects the device to the simulator. Tests use higher
        // numbers, 7 and 9, as channels that do not exist.
        for (int32_t c : {0, 1, 2}) ASSERT_TRUE(live->SetChannel(c, channel, &error)) << error;
        live->Install(*sim);
    }
    void TearDown() override {
        // Either pointer is still null when a test fails before or inside StartDevice.
        if (live) live->Stop();
        if (sim) sim->Stop();
    }
    // Bytes of the stream until `n` came or `ms` of silence passed.
    static std::vector<uint8_t> Stream(Client &client, size_t n, int ms, int *end = nullptr) {
        return client.Recv(n, ms, end);
    }

    std::vector<uint8_t> file;
    std::unique_ptr<devsim::Simulator> sim;
    std::shared_ptr<devsim::LiveDevice> live;
};

TEST(LiveHeader, EncodesTheMpegPsStreamHeaderAndMeasuresTheBitrate) {
    devsim::LiveChannel c;
    c.width = 704;
    c.height = 576;
    c.frameRateMilli = 30000;
    const auto h = devsim::EncodeLiveHeader(c);
    // Width, height and rate are little-endian: 704 = 0x02C0 gives C002, 576 = 0x0240 gives 4002,
    // and 30000 = 0x7530 gives 30750000.
    EXPECT_EQ(ToHex(h.data(), h.size()), "564D5348" "0100" "2800" "0200" "0100" "C002" "4002" "30750000"
                                         "0000" "0000" "00000000" "0000" "00000000000000000000");

    // A pack, then video packets with presentation times 90000 and 0 (MPEG-2 form)
    // around an audio packet: one second.
    const std::vector<uint8_t> ps = Hex("000001BA 21 00 01 00 01 80 00 01"
                                        "000001E0 000A 80 80 05 21 00 05 BF 21 AAAA"
                                        "000001C0 0003 0F 21 FF"
                                        "000001E0 0008 80 80 05 21 00 01 00 01"
                                        "000001B9");
    // The time stamp 21 00 05 BF 21 carries marker bits between its parts: (0x05 >> 1) << 15 is
    // 65536, 0xBF << 7 is 24448 and 0x21 >> 1 is 16, together 90000. The larger time comes first
    // in the data, and the span must still be positive.
    EXPECT_EQ(devsim::VideoTimeSpan(ps), 90000u);
    // The same packets in the MPEG-1 form: stuffing, buffer size, time stamp.
    EXPECT_EQ(devsim::VideoTimeSpan(Hex("000001BA 21 00 01 00 01 80 00 01"
                                        "000001E2 0008 FF 40 10 21 00 05 BF 21"
                                        "000001E2 0005 21 00 01 00 01")),
              90000u);
    // One time stamp alone spans nothing, so the result is 0.
    EXPECT_EQ(devsim::VideoTimeSpan(Hex("000001BA 21 00 01 00 01 80 00 01 000001E0 0008 80 80 05 21 00 01 00 01")),
              0u);

    // The sample: 75 pictures at 25 per second, three seconds.
    const std::vector<uint8_t> sample = ReadFile(kSample);
    auto live = devsim::LiveDevice::Create();
    devsim::LiveChannel channel;
    channel.file = kSample;
    std::string error;
    ASSERT_TRUE(live->SetChannel(0, channel, &error)) << error;
    // No bitrate was set on this channel, so the device has to derive it: bits of the file over
    // its three seconds, with one percent allowed for how the time span is measured.
    const double expected = sample.size() * 8.0 / 3.0;
    EXPECT_NEAR(live->Bitrate(0), expected, expected * 0.01);
    // A bitrate given by the caller takes the place of the measured one.
    channel.bitrate = 64000;
    ASSERT_TRUE(live->SetChannel(1, channel));
    EXPECT_EQ(live->Bitrate(1), 64000u);
    // The struct still carries the bitrate 64000, yet a channel whose file cannot be read must
    // report 0.
    channel.file = "/nonexistent/none.ps";
    EXPECT_FALSE(live->SetChannel(2, channel, &error));
    EXPECT_EQ(live->Bitrate(2), 0u);
}

TEST_F(LiveFixture, TcpStartAnswersTheHeaderThenStreamsTheFileAtItsBitrate) {
    StartDevice();
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Ok());
    ASSERT_TRUE(client.Send(StartRequest(0x30000, 1, 0)));
    // Reads exactly the 64 reply bytes. The stream follows on the same connection with no
    // separator, so a longer read would swallow its beginning.
    EXPECT_EQ(ToHex(client.Recv(64, 2000)), StartReplyHex(0));
    const auto begin = Clock::now();
    const size_t want = 100000;
    const std::vector<uint8_t> got = Stream(client, want, 2000);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    ASSERT_EQ(got.size(), want);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
    // The time that `want` bytes take at the channel's bitrate. The lower bound catches a device
    // that sends without pacing, the upper one a stream that stalls; the window is wide because
    // wall-clock time varies between hosts.
    const double paced = want * 8.0 / live->Bitrate(1);
    EXPECT_GT(seconds, paced * 0.8);
    EXPECT_LT(seconds, paced * 2.0);
    EXPECT_EQ(live->StartCount(), 1u);
}

TEST_F(LiveFixture, TcpLinkLogsKeepAlivesAndPtzWithoutAnsweringAndResumesTheStream) {
    devsim::LiveConfig config;
    config.sliceMs = 300;
    config.chunk = 1000;
    StartDevice(config);
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(StartRequest(0x30000, 0, 0)));
    ASSERT_EQ(client.Recv(64, 2000).size(), 64u);
    // The size is only a cap here. The read ends at 400 ms of silence, which is how the test
    // notices the pause after a slice.
    std::vector<uint8_t> got = Stream(client, 1 << 20, 400);  // one slice, then the pause
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(got.size() < file.size());
    EXPECT_TRUE(live->Events().empty());

    ASSERT_TRUE(client.Send(Request(0x30006)));
    ASSERT_TRUE(client.Send(Request(0x30200, "00000000 FFFFFFEA")));
    ASSERT_TRUE(client.Send(Request(0x30601, "00000002 00000000 A0B0C0")));
    // The device logs on its own side of the socket, so a finished Send does not mean the event is
    // there yet. Without this wait the later checks would race with it.
    ASSERT_TRUE(live->WaitForEvents(3, 2000));
    // The stream goes on where it stopped, with no answer in between.
    const std::vector<uint8_t> more = Stream(client, 1 << 20, 600);
    ASSERT_FALSE(more.empty());
    got.insert(got.end(), more.begin(), more.end());
    // Keeps std::equal within `file`. Because the two reads are joined, a reply byte between them
    // would also shift the data and break the comparison.
    ASSERT_LE(got.size(), file.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));

    const auto events = live->Events();
    ASSERT_EQ(events.size(), 3u);
    struct Row {
        devsim::LiveEvent::Kind kind;
        uint32_t command;
        const char *content;
    } rows[] = {{devsim::LiveEvent::KeepAlive, 0x30006, ""},
                {devsim::LiveEvent::Ptz, 0x30200, "00000000FFFFFFEA"},
                {devsim::LiveEvent::Ptz, 0x30601, "0000000200000000A0B0C0"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i].kind, rows[i].kind) << i;
        EXPECT_EQ(events[i].command, rows[i].command) << i;
        EXPECT_EQ(ToHex(events[i].content), rows[i].content) << i;
        // The three requests went over one socket, so they must carry one connection number.
        EXPECT_EQ(events[i].connection, events[0].connection);
    }
}

// The same command as on a streaming link, but no start was sent on this connection. Here it gets
// an ordinary 16-byte reply with status 1 and leaves no event.
TEST_F(LiveFixture, PtzOnAShortExchangeIsAnsweredAndNotLogged) {
    StartDevice();
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(Request(0x30200, "00000001 00000015")));
    EXPECT_EQ(ToHex(client.Recv(16, 2000)), "00000010" "00000000" "00000001" "00000000");
    EXPECT_TRUE(live->Events().empty());
}

TEST_F(LiveFixture, UdpStartStreamsDatagramsToTheForeSendersPort) {
    devsim::LiveConfig config;
    config.loops = 1;
    StartDevice(config);
    for (uint32_t channel : {0u, 2u}) {
        SCOPED_TRACE(channel);
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(0x30001, channel, 0)));
        const std::vector<uint8_t> reply = client.Recv(64, 2000);
        ASSERT_EQ(reply.size(), 64u);
        // The device chooses this offset, so it is read from the last four bytes, big-endian, and
        // put back into the expected reply. That leaves the other 60 bytes to be compared.
        const uint32_t offset = (uint32_t)reply[60] << 24 | (uint32_t)reply[61] << 16 | reply[62] << 8 | reply[63];
        EXPECT_EQ(ToHex(reply), StartReplyHex(offset));
        // Both ends on port P + d + 6c + 200, the client on the first loopback address.
        const uint16_t port = (uint16_t)(sim->TcpPort() + offset + 6 * channel + 200);
        Datagram udp("127.0.0.1", port, kDevice);
        ASSERT_TRUE(udp.Ok());
        // This byte goes out before the test reads data. The device logs it as a ForeSend event
        // with content 55, which is checked below.
        ASSERT_EQ(send(udp.Fd(), "\x55", 1, 0), 1);
        std::vector<uint8_t> got;
        // Forty datagrams of at most 1400 bytes make at most 56000, well inside the file length
        // that SetUp demands.
        for (int i = 0; i < 40; ++i) {
            const std::vector<uint8_t> d = udp.Recv(2000);
            ASSERT_FALSE(d.empty());
            EXPECT_LE(d.size(), 1400u);
            got.insert(got.end(), d.begin(), d.end());
        }
        EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
    }
    const auto events = live->Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, devsim::LiveEvent::ForeSend);
    EXPECT_EQ(ToHex(events[0].content), "55");

    // The keep-alive on the command link of a datagram live view is logged, not answered.
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(StartRequest(0x30001, 1, 0)));
    ASSERT_EQ(client.Recv(64, 2000).size(), 64u);
    ASSERT_TRUE(client.Send(Request(0x30006)));
    // Two ForeSend events are already logged, one per round of the loop, so the keep-alive is the
    // third.
    ASSERT_TRUE(live->WaitForEvents(3, 2000));
    EXPECT_EQ(live->Events()[2].kind, devsim::LiveEvent::KeepAlive);
    EXPECT_TRUE(client.Recv(16, 200).empty());
}

TEST_F(LiveFixture, ZeroChannelStreamsItsChannelOnTheZeroChannelPorts) {
    StartDevice();
    // No zero channel yet: refused.
    {
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(0x130001, 1, 0)));
        ExpectReply(client, "00000010" "00000000" "00000017" "00000000");
    }
    // The device plays channel 2 as its zero channel while the request below names channel 1. The
    // port follows the request: with c = 1 the term 6c is 6.
    live->SetZeroChannel(2);
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(StartRequest(0x130001, 1, 0)));
    const std::vector<uint8_t> reply = client.Recv(64, 2000);
    ASSERT_EQ(reply.size(), 64u);
    const uint32_t offset = (uint32_t)reply[60] << 24 | (uint32_t)reply[61] << 16 | reply[62] << 8 | reply[63];
    EXPECT_EQ(ToHex(reply), StartReplyHex(offset));
    // P + d + 6c + 1736.
    Datagram udp("127.0.0.1", (uint16_t)(sim->TcpPort() + offset + 6 + 1736), kDevice);
    ASSERT_TRUE(udp.Ok());
    ASSERT_EQ(send(udp.Fd(), "\x55", 1, 0), 1);
    const std::vector<uint8_t> d = udp.Recv(2000);
    ASSERT_EQ(d.size(), 1400u);
    EXPECT_TRUE(std::equal(d.begin(), d.end(), file.begin()));
}

TEST_F(LiveFixture, MulticastStartSendsToTheGroupOnTheChannelsPort) {
    devsim::LiveConfig config;
    config.multicastGroup = "239.255.77.1";
    StartDevice(config);
    // Here a channel moves the port by one, not by six: the first row listens on P + 2 + 600.
    // Stream type 1 lies 64 above type 0 for both commands, 664 against 600 and 920 against 856.
    struct Row {
        uint32_t channel, streamType, add;
        uint32_t command;
    } rows[] = {{2, 0, 600, 0x30002}, {1, 1, 664, 0x30002}, {1, 0, 856, 0x130002}, {0, 1, 920, 0x130002}};
    // The two 0x130002 rows need this; without a zero channel such starts are refused.
    live->SetZeroChannel(0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.add);
        const uint16_t port = (uint16_t)(sim->TcpPort() + row.channel + row.add);
        Datagram udp("0.0.0.0", port);
        ASSERT_TRUE(udp.Ok());
        ip_mreq join{};
        inet_pton(AF_INET, "239.255.77.1", &join.imr_multiaddr);
        join.imr_interface.s_addr = htonl(INADDR_ANY);
        // The group is joined before the start request, so that the first datagram, which is
        // compared with the beginning of the file, is not missed. A host that cannot join skips
        // the whole test, including the rows that are left.
        if (setsockopt(udp.Fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof(join)) != 0)
            GTEST_SKIP() << "no multicast route on this host";
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(row.command, row.channel, row.streamType)));
        EXPECT_EQ(ToHex(client.Recv(64, 2000)), StartReplyHex(0));
        const std::vector<uint8_t> d = udp.Recv(2000);
        if (d.empty()) GTEST_SKIP() << "multicast is not looped back on this host";
        ASSERT_EQ(d.size(), 1400u);
        EXPECT_TRUE(std::equal(d.begin(), d.end(), file.begin()));
    }
}

TEST_F(LiveFixture, FaultsOfTheStart) {
    StartDevice();
    struct Row {
        devsim::LiveFault fault;
        uint32_t channel;
        const char *reply;
    } rows[] = {
        {devsim::LiveFault::Status30, 0, "00000010" "00000000" "0000001E" "00000000"},
        {devsim::LiveFault::Refuse, 0, "00000010" "00000000" "00000017" "00000000"},
        {devsim::LiveFault::None, 7, "00000010" "00000000" "00000017" "00000000"},  // no such channel
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.reply);
        devsim::LiveFaultPlan plan;
        plan.kind = row.fault;
        // Each round replaces the plan of the round before. In the last row this clears Refuse, so
        // status 0x17 there comes from the unknown channel 7.
        live->SetFault(plan);
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(0x30000, row.channel, 0)));
        ExpectReply(client, row.reply);
    }
    // A start whose content is not the 8-byte request is refused.
    live->SetFault(devsim::LiveFaultPlan());
    Client shortRequest(kDevice, sim->TcpPort());
    ASSERT_TRUE(shortRequest.Send(Request(0x30000, "00000000")));
    ExpectReply(shortRequest, "00000010" "00000000" "00000017" "00000000");
    // A fault for one start: the next start streams.
    devsim::LiveFaultPlan once;
    once.kind = devsim::LiveFault::Status30;
    once.starts = 1;
    live->SetFault(once);
    // The order matters: the first start uses up the fault and gets status 0x1E = 30, the second
    // gets the normal 64-byte reply, of which only the 16-byte head is compared.
    for (const char *expected : {"00000010000000000000001E00000000", "00000040000000000000000100000000"}) {
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(0x30000, 0, 0)));
        EXPECT_EQ(ToHex(client.Recv(16, 2000)), expected);
    }
}

TEST_F(LiveFixture, SilenceAndCloseAfterSomeBytes) {
    StartDevice();
    struct Row {
        devsim::LiveFault fault;
        int end;  // 0: the link stays open, 1: the device closed it
    } rows[] = {{devsim::LiveFault::Silence, 0}, {devsim::LiveFault::Close, 1}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.end);
        devsim::LiveFaultPlan plan;
        plan.kind = row.fault;
        // Counts stream bytes only: the 64-byte reply is read first, and exactly 5000 bytes must
        // follow it.
        plan.afterBytes = 5000;
        live->SetFault(plan);
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(StartRequest(0x30000, 0, 0)));
        ASSERT_EQ(client.Recv(64, 2000).size(), 64u);
        // Starts at a value that Recv never reports, so the result must come from the call.
        int end = -1;
        // With Silence the read ends by the 400 ms time-out, code 0; with Close it ends when the
        // device shuts the connection, code 1.
        const std::vector<uint8_t> got = Stream(client, 1 << 20, 400, &end);
        EXPECT_EQ(got.size(), 5000u);
        EXPECT_EQ(end, row.end);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), file.begin()));
    }
    // A silent device still logs the keep-alives of its link.
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Silence;
    live->SetFault(plan);
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(StartRequest(0x30000, 0, 0)));
    ASSERT_EQ(client.Recv(64, 2000).size(), 64u);
    ASSERT_TRUE(client.Send(Request(0x30006)));
    ASSERT_TRUE(live->WaitForEvents(1, 2000));
    // Shows two things at once: the keep-alive got no answer, and the silent device sent no stream
    // data either.
    EXPECT_TRUE(client.Recv(1, 200).empty());
}

TEST_F(LiveFixture, UdpCloseFaultClosesTheCommandLinkAtItsNextRequest) {
    StartDevice();
    devsim::LiveFaultPlan plan;
    plan.kind = devsim::LiveFault::Close;
    // Exactly two full datagrams of 1400 bytes, so the fault falls on a datagram boundary and the
    // third read finds nothing.
    plan.afterBytes = 2800;
    live->SetFault(plan);
    Client client(kDevice, sim->TcpPort());
    ASSERT_TRUE(client.Send(StartRequest(0x30001, 0, 0)));
    const std::vector<uint8_t> reply = client.Recv(64, 2000);
    ASSERT_EQ(reply.size(), 64u);
    const uint32_t offset = (uint32_t)reply[60] << 24 | (uint32_t)reply[61] << 16 | reply[62] << 8 | reply[63];
    Datagram udp("127.0.0.1", (uint16_t)(sim->TcpPort() + offset + 200), kDevice);
    ASSERT_TRUE(udp.Ok());
    ASSERT_EQ(send(udp.Fd(), "\x55", 1, 0), 1);
    EXPECT_EQ(udp.Recv(2000).size(), 1400u);
    EXPECT_EQ(udp.Recv(2000).size(), 1400u);
    EXPECT_TRUE(udp.Recv(200).empty());
    // A datagram socket cannot show that the peer has closed, so the fault becomes visible on the
    // TCP command link, and there only when the next request arrives.
    ASSERT_TRUE(client.Send(Request(0x30006)));
    int end = -1;
    EXPECT_TRUE(client.Recv(1, 2000, &end).empty());
    // Code 1 is an orderly close; a time-out would give 0 and a reset 2.
    EXPECT_EQ(end, 1);
}

TEST_F(LiveFixture, VideoEffectsAreReadAndSetPerChannel) {
    StartDevice();
    // The rows build on one another and must stay in order: channel 1 reads its default, is set,
    // reads the new value back, and channel 0 still has the default. The refusals are for channel
    // 9, which does not exist, and for a set request of 4 bytes that lacks the value.
    struct Row {
        uint32_t command;
        const char *content;
        const char *reply;
    } rows[] = {
        {0x30007, "00000001", "00000014" "00000000" "00000001" "00000000" "80808080"},
        {0x30008, "00000001 00324BFF", "00000010" "00000000" "00000001" "00000000"},
        {0x30007, "00000001", "00000014" "00000000" "00000001" "00000000" "00324BFF"},
        {0x30007, "00000000", "00000014" "00000000" "00000001" "00000000" "80808080"},
        {0x30007, "00000009", "00000010" "00000000" "00000017" "00000000"},
        {0x30008, "00000001", "00000010" "00000000" "00000017" "00000000"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.content);
        // Each row uses a new connection, so the value read back in the third row has to be kept
        // by the device and not by the link that set it.
        Client client(kDevice, sim->TcpPort());
        ASSERT_TRUE(client.Send(Request(row.command, row.content)));
        ExpectReply(client, row.reply);
    }
}

}  // namespace
