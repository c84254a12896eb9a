// Interoperability: the client plays a stream from an independent RTSP server (the GStreamer
// RTSP server library, in its own process) serving the generated H.264 sample.
#include "FerrocastTestSupport.h"
#include "Vidmoctl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

// POSIX leaves this declaration to the program. The constructor below hands it to posix_spawn, so
// the server runs with the environment of the test process.
extern char **environ;

namespace ferrotest {
namespace {

constexpr const char *kAgent = "Ravplayer-1.00.00.081112";
const std::string kUser = "viewer";
const std::string kPassword = "s3cret-pw";

// The server process: started with the sample and the authentication mode, stopped at the end.
class GstServer {
public:
    // The child's side of both pipes lands on descriptors 0 and 1. The pipes are close-on-exec,
    // but the copies made by dup2 are not, so the server inherits just those two. If it also held
    // the write end of its own input, it would never see that input close. After a failed pipe or
    // spawn, or a server that says nothing, Port() is 0, and the tests assert on that before going
    // on.
    explicit GstServer(const std::string &authMode) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string media = std::string(VV_MEDIA_DIR) + "/ceiling_512.264";
        std::vector<std::string> args = {FERRO_GST_SERVER, media, authMode};
        if (authMode != "none") {
            args.push_back(kUser);
            args.push_back(kPassword);
        }
        // posix_spawn wants a null-terminated array of non-const pointers. These point into the
        // strings of args, so args must stay unchanged until the spawn returns.
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, FERRO_GST_SERVER, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its copies of the child's ends. While out[1] stayed open here, the read
        // below could not report end of file if the server died early, and the loop would run to
        // its deadline.
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
        // Wait for "PORT <n>" (the server prints it once it listens).
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Output may arrive in pieces, so it is collected up to the first newline. Each poll waits
        // one second at most, which lets the deadline of 20 seconds be checked again; end of file
        // or a read error ends the wait at once.
        while (m_pid > 0 && line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_stdout, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0) continue;
            char buf[64];
            ssize_t n = read(m_stdout, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, size_t(n));
        }
        // "PORT 45123\n" gives 45123. Text that does not match, or an incomplete start, gives 0.
        if (sscanf(line.c_str(), "PORT %d", &m_port) != 1) m_port = 0;
    }
    // Closing the input and SIGTERM each end the server's main loop, and waitpid then reaps the
    // process so that no zombie is left. The check for a positive m_pid matters: kill with -1
    // would signal every process the user may signal.
    ~GstServer() {
        if (m_stdin >= 0) close(m_stdin); // the server ends when its input closes
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_stdout >= 0) close(m_stdout);
    }
    int Port() const { return m_port; }
    std::string Url() const { return "rtsp://127.0.0.1:" + std::to_string(m_port) + "/mpeg4/ch01/main/av_stream"; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1, m_stdout = -1;
    int m_port = 0;
};

// One row of the parameterised test: the transport given to the client and the authentication mode
// given to the server.
struct InteropCase {
    const char *name;
    int32_t kind;
    const char *auth; // none, basic, digest
};

// GoogleTest finds this by overload lookup and shows the name in its messages; without it the
// parameter would appear as raw bytes.
void PrintTo(const InteropCase &c, std::ostream *os) { *os << c.name; }

class InteropTest : public FerrocastTest, public ::testing::WithParamInterface<InteropCase> {};

// NAL unit types of a packet's H.264 payload (RFC 6184: single unit, STAP-A, FU-A).
std::set<int> NalTypes(const std::vector<uint8_t> &rtp) {
    std::set<int> out;
    // The fixed RTP header has 12 bytes, and the low four bits of byte 0 count the 4-byte CSRC
    // entries behind it: 0x80 puts the payload at 12, 0x82 at 20. The packet must not be empty,
    // since byte 0 is read unchecked.
    size_t at = 12 + 4 * size_t(rtp[0] & 0x0f);
    if (at >= rtp.size()) return out;
    int type = rtp[at] & 0x1f;
    if (type == 24) { // STAP-A: 16-bit sizes, then units
        // p stands on a unit's 16-bit size. The condition makes sure that both size bytes and the
        // unit's first byte are present. With the size bytes 00 19 the unit has 25 bytes, so the
        // next size is 27 bytes further on.
        for (size_t p = at + 1; p + 2 < rtp.size();) {
            size_t size = size_t(rtp[p]) << 8 | rtp[p + 1];
            out.insert(rtp[p + 2] & 0x1f);
            p += 2 + size;
        }
    } else if (type == 28 && at + 1 < rtp.size()) {
        // A fragment carries the type of the original unit in the low five bits of its second
        // byte, the FU header: 0x85 is the start bit plus type 5. So each fragment of an IDR slice
        // counts as type 5, not 28.
        out.insert(rtp[at + 1] & 0x1f);
    } else {
        out.insert(type);
    }
    return out;
}

TEST_P(InteropTest, PlaysTheSample) {
    const InteropCase &c = GetParam();
    GstServer server(c.auth);
    ASSERT_GT(server.Port(), 0) << "the GStreamer RTSP server did not start";
    // The client gets the pair as base64 of "user:password", while the server got it as two plain
    // arguments. It is passed in the "none" cases too, where the server asks for nothing.
    std::string credentials = Base64(kUser + ":" + kPassword);
    m_secrets = {kPassword, credentials};
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, c.kind, credentials.c_str()), 0)
        << "error " << Ferrocast_GetLastErrorByTls();

    auto headers = Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION);
    ASSERT_EQ(headers.size(), 1u);
    // 89 characters: 8 in front, 80 hex digits for the 40 header bytes, and one behind. The checks
    // below cover the 80 digits, first 24 and then 56.
    ASSERT_EQ(headers[0].data.size(), 89u);
    // "VMSH", version 1, size 40, wSystemFormat RTP H.264 (3), codec H.264 (1), the rest 0.
    EXPECT_EQ(headers[0].data.substr(8, 24), "564D53480100280003000100");
    EXPECT_EQ(headers[0].data.substr(8 + 24, 56), std::string(56, '0'));

    ASSERT_TRUE(Events::Get().WaitPackets(40, 20000)) << Events::Get().Packets().size() << " packets";
    std::set<int> nalTypes;
    std::set<uint32_t> ssrcs;
    for (const auto &p : Events::Get().Packets()) {
        std::vector<uint8_t> rtp = p;
        // The framed transport puts four bytes before the RTP packet. Bytes 2 and 3 hold the
        // length, low byte first and with the prefix included: 7C 05 stands for 1404 bytes. The
        // smallest valid frame is therefore 4 + 12 = 16 bytes. The prefix is cut off so that the
        // checks below serve all transports.
        if (c.kind == FERROCAST_TRANSPORT_TCP_FRAMED) {
            ASSERT_GE(p.size(), 16u);
            EXPECT_EQ(p[0], 0x03);
            EXPECT_EQ(size_t(p[2] | p[3] << 8), p.size());
            rtp.assign(p.begin() + 4, p.end());
        }
        // A full RTP header and at least one payload byte. This has to come before the fixed
        // offsets below and the call of NalTypes, which reads the packet's first byte unchecked.
        ASSERT_GE(rtp.size(), 13u);
        EXPECT_EQ(rtp[0] >> 6, 2);         // RTP version 2
        EXPECT_EQ(rtp[1] & 0x7f, 96);      // pt=96 of the payloader
        ssrcs.insert(uint32_t(rtp[8]) << 24 | uint32_t(rtp[9]) << 16 | uint32_t(rtp[10]) << 8 | rtp[11]);
        for (int t : NalTypes(rtp)) nalTypes.insert(t);
    }
    EXPECT_EQ(ssrcs.size(), 1u);
    EXPECT_TRUE(nalTypes.count(5)) << "no IDR slice in the first packets";
    auto reported = Events::Get().MessagesOf(FERROCAST_MSG_SSRC);
    ASSERT_EQ(reported.size(), 1u);
    // Framed packets are expected to carry one fixed SSRC, whatever the server chose. On the other
    // transports the server's own SSRC must come through, and the message reports it as
    // hexadecimal text, hence base 16.
    if (c.kind == FERROCAST_TRANSPORT_TCP_FRAMED)
        EXPECT_EQ(*ssrcs.begin(), 0x55667788u);
    else
        EXPECT_EQ(strtoul(reported[0].data.c_str(), nullptr, 16), *ssrcs.begin());

    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Ferrocast_Stop(m_session), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// The last argument turns each case's name into the test's suffix, as in
// Gst/InteropTest.PlaysTheSample/TcpBasic. GoogleTest needs these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Gst, InteropTest,
                         ::testing::Values(InteropCase{"Tcp", FERROCAST_TRANSPORT_TCP, "none"},
                                           InteropCase{"TcpFramed", FERROCAST_TRANSPORT_TCP_FRAMED, "none"},
                                           InteropCase{"Udp", FERROCAST_TRANSPORT_UDP, "none"},
                                           InteropCase{"HttpTunnel", FERROCAST_TRANSPORT_HTTP, "none"},
                                           InteropCase{"TcpBasic", FERROCAST_TRANSPORT_TCP, "basic"},
                                           InteropCase{"UdpDigest", FERROCAST_TRANSPORT_UDP, "digest"}),
                         [](const auto &info) { return std::string(info.param.name); });

// Both counters are written by the library's callbacks and read by the test. Being atomic, they
// hold whichever thread the callbacks arrive on.
std::atomic<int> gDecodedFrames{0};
std::atomic<int> gStreamEnds{0};
void CALLBACK OnDecodedFrame(LONG, char *, LONG, VIDMO_FRAME_INFO *info, LONG, LONG) {
    if (info->nType == VIDMO_T_YV12) ++gDecodedFrames;
}
void CALLBACK OnStreamEnd(LONG, void *) { ++gStreamEnds; }

// Takes '0' to '9' and upper-case 'A' to 'F' only: 'F' gives 70 - 65 + 10 = 15. A lower-case digit
// would give a value above 15 and spoil the byte built from it.
uint8_t HexDigit(char c) { return uint8_t(c <= '9' ? c - '0' : c - 'A' + 10); }

// The header and the packets the client received from the independent server play in the
// play-control stand-in: each packet is one input block of an RTP H.264 stream.
TEST_F(FerrocastTest, InteropPacketsDecodeInThePlayControlLibrary) {
    GstServer server("none");
    ASSERT_GT(server.Port(), 0) << "the GStreamer RTSP server did not start";
    ASSERT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, ""), 0)
        << "error " << Ferrocast_GetLastErrorByTls();
    auto headers = Events::Get().MessagesOf(FERROCAST_MSG_SESSION_DESCRIPTION);
    ASSERT_EQ(headers.size(), 1u);
    ASSERT_GE(headers[0].data.size(), 8u + 80u);
    BYTE header[VIDMO_STREAM_HEADER_SIZE];
    // Header byte i comes from the characters 8 + 2i and 9 + 2i of the message. For i = 0 these
    // are '5' and '6', which give 0x56.
    for (size_t i = 0; i < sizeof header; ++i)
        header[i] = BYTE(HexDigit(headers[0].data[8 + 2 * i]) << 4 | HexDigit(headers[0].data[9 + 2 * i]));
    ASSERT_TRUE(Events::Get().WaitPackets(150, 20000)) << Events::Get().Packets().size() << " packets";
    EXPECT_EQ(Ferrocast_Stop(m_session), 0);

    // The counters are globals, so they are cleared for a run that repeats the test in one
    // process.
    gDecodedFrames = 0;
    gStreamEnds = 0;
    LONG port = -1;
    ASSERT_TRUE(Vidmo_GetPort(&port));
    ASSERT_TRUE(Vidmo_SetStreamOpenMode(port, VIDMO_STREAM_REALTIME));
    ASSERT_TRUE(Vidmo_SetDecCallBack(port, OnDecodedFrame));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(port, OnStreamEnd, nullptr));
    ASSERT_TRUE(Vidmo_OpenStream(port, header, sizeof header, VIDMO_MIN_SOURCE_BUFFER));
    ASSERT_TRUE(Vidmo_Play(port, nullptr));
    for (const auto &packet : Events::Get().Packets()) {
        // A full input buffer is the one refusal that is accepted: the same packet is offered
        // again after a millisecond, so none is skipped and the order holds. Any other error fails
        // the test at once.
        while (!Vidmo_InputData(port, const_cast<BYTE *>(packet.data()), DWORD(packet.size()))) {
            ASSERT_EQ(Vidmo_GetLastError(port), DWORD(VIDMO_ERR_BUF_OVER));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ASSERT_TRUE(Vidmo_InputData(port, nullptr, 0));  // the end of the stream
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Input is only queued by the calls above, so the test waits for the end callback before it
    // reads the frame count. Reading it sooner would miss frames still being decoded.
    while (gStreamEnds.load() == 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(gStreamEnds.load(), 1);
    EXPECT_GE(gDecodedFrames.load(), 5);
    EXPECT_TRUE(Vidmo_CloseStream(port));
    EXPECT_TRUE(Vidmo_FreePort(port));
}

TEST_F(FerrocastTest, InteropWrongPasswordIsRefused) {
    // The server is started with the right password and the client is given another one, so the
    // refusal comes from a real digest check on the server's side.
    GstServer server("digest");
    ASSERT_GT(server.Port(), 0);
    std::string credentials = Base64(kUser + ":wrong");
    m_secrets = {credentials, ":wrong"};
    EXPECT_EQ(Ferrocast_Start(m_session, server.Url().c_str(), kAgent, FERROCAST_TRANSPORT_TCP, credentials.c_str()), -1);
    EXPECT_EQ(Ferrocast_GetLastErrorByTls(), 100401);
}

} // namespace
} // namespace ferrotest
