// The simulator's playback, driven by a client with its own encoder: start
// answers by name and by time, the status packets (data equal to the
// recording, position reports, end of all files), pacing, the controls that
// move the stream, and the faults.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "../devsim/DevSimTestUtil.h"
#include "DevSimPlayback.h"

namespace {

using devsimtest::Client;
using devsimtest::Hex;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Always eight upper-case hex digits, so joined words read as big-endian 32-bit fields: Word(32)
// gives "00000020". The array holds the eight digits and the terminator.
std::string Word(uint32_t v) {
    char text[9];
    snprintf(text, sizeof(text), "%08X", v);
    return text;
}
// Each byte is widened to unsigned before its shift; a first byte of 0x80 or more would otherwise
// shift into the sign bit of an int.
uint32_t BE32(const uint8_t *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Normal-form IPv4 request header (client 127.0.0.1, user id 0x5E5510) and its content.
Bytes Request(uint32_t command, const Bytes &content) {
    // The length word counts the whole request, itself included: 4 + 8 + 4 + 4 + 4 + 6 + 2 = 32
    // header bytes, then the content. With the name "a.ps" it announces 36.
    Bytes r = Hex(Word(32 + (uint32_t)content.size()) + "63 00 000000000000" + Word(command) +
                  "0100007F 005E5510 000000000000 0000");
    r.insert(r.end(), content.begin(), content.end());
    return r;
}
Bytes Text(const std::string &s) { return Bytes(s.begin(), s.end()); }
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// Two times of six words each (year 0x7EA = 2026, month, day, hour, minute, second), 48 bytes
// together. The range covers the starts of both recordings that Start() adds.
const std::string kTimes = "000007EA 00000001 00000002 00000003 00000000 00000000"   // 03:00:00
                           "000007EA 00000001 00000002 00000003 00000000 00000030";  // 03:00:48

// One status packet as ReadPacket() leaves it; the payload excludes the 8-byte head.
struct Packet {
    uint32_t status = 0;
    Bytes payload;
};

// Holds the simulator and the playback device installed in it. A test calls Start() first, then
// opens its own client on the simulator's TCP port.
class DevSimPlaybackTest : public ::testing::Test {
protected:
    // The ASSERT_ macros leave only this helper when they fail, not the test that called it.
    void Start(uint32_t speed, uint32_t positionEvery = 65536) {
        std::string error;
        ASSERT_TRUE(m_sim.Start(&error)) << error;
        devsim::PlaybackConfig config;
        config.speed = speed;
        config.positionEvery = positionEvery;
        m_device = devsim::PlaybackDevice::Create(config);
        devsim::PlaybackRecording a;
        a.name = "a.ps";
        a.start = {2026, 1, 2, 3, 0, 0};
        a.file = VV_BINARY_DIR "/media/floor_512.ps";
        ASSERT_TRUE(m_device->AddRecording(a, &error)) << error;
        devsim::PlaybackRecording b = a;
        b.name = "b.ps";
        // The copy of a keeps its date and hour, so b starts ten seconds later, at 03:00:10. A
        // play by time therefore sends a before b.
        b.start.second = 10;
        b.file = VV_BINARY_DIR "/media/ceiling_512.ps";
        ASSERT_TRUE(m_device->AddRecording(b, &error)) << error;
        m_device->Install(m_sim);
    }
    void TearDown() override {
        // TearDown also runs after a failed Start(), when the device may not exist yet. The device
        // is stopped before the simulator it is installed in.
        if (m_device) m_device->Stop();
        m_sim.Stop();
    }
    // Reads the start reply: status (and the content when status 1).
    static uint32_t ReadReply(Client &c, Bytes *content) {
        const Bytes head = c.Recv(4, 5000);
        if (head.size() < 4) return 0;
        const Bytes rest = c.Recv(BE32(head.data()) - 4, 5000);
        // A cut reply gives 0, which no test expects as a status.
        if (rest.size() < 12) return 0;
        // The length word counts itself and is already read, so offsets here start after it: zero
        // word at 0, status at 4, value at 8, content from 12.
        const uint32_t status = BE32(rest.data() + 4);  // a zero word, the status, the value
        if (content) content->assign(rest.begin() + 12, rest.end());
        return status;
    }
    // False on a time-out, a closed link or a cut payload. The status keeps its earlier value when
    // no full head arrives, so a loop that stops on false must still check how it ended.
    static bool ReadPacket(Client &c, Packet *p) {
        const Bytes head = c.Recv(8, 5000);
        if (head.size() < 8) return false;
        p->status = BE32(head.data() + 4);
        // The announced length includes the 8-byte head, which is taken off to get the payload
        // size.
        p->payload = c.Recv(BE32(head.data()) - 8, 5000);
        return p->payload.size() == BE32(head.data()) - 8;
    }

    devsim::Simulator m_sim;
    std::shared_ptr<devsim::PlaybackDevice> m_device;
};

TEST_F(DevSimPlaybackTest, ByNameStreamsTheRecordingWithPositionsAtItsPace) {
    Start(2, 16384);
    const Bytes recording = m_device->RecordingBytes("a.ps");
    // A recording is a 40-byte header followed by the media file unchanged.
    const Bytes data(recording.begin() + 40, recording.end());
    ASSERT_EQ(data, ReadFile(VV_BINARY_DIR "/media/floor_512.ps"));
    Client c("127.0.0.1", m_sim.TcpPort());
    const auto begin = Clock::now();
    ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByName, Text("a.ps"))));
    Bytes reply;
    ASSERT_EQ(ReadReply(c, &reply), 1u);
    // Four words (recording size, play time, frame count, header length) take 16 bytes, and the
    // 40-byte header follows: 56.
    ASSERT_EQ(reply.size(), 56u);
    EXPECT_EQ(BE32(reply.data()), recording.size());
    EXPECT_EQ(BE32(reply.data() + 4), m_device->PlayTime("a.ps"));
    const uint32_t frames = BE32(reply.data() + 8);
    EXPECT_GT(frames, 0u);
    EXPECT_EQ(BE32(reply.data() + 12), 40u);
    EXPECT_EQ(Bytes(reply.begin() + 16, reply.end()), Bytes(recording.begin(), recording.begin() + 40));

    Bytes got;
    std::vector<uint32_t> positions;
    Packet p;
    while (ReadPacket(c, &p) && p.status != 21) {
        if (p.status == 20) {
            EXPECT_LE(p.payload.size(), 8192u);
            got.insert(got.end(), p.payload.begin(), p.payload.end());
        } else if (p.status == 92) {
            ASSERT_EQ(p.payload.size(), 4u);
            // got holds only what follows the header, so the 40 header bytes are added: after
            // 16384 data bytes the report must say 16424.
            EXPECT_EQ(BE32(p.payload.data()), 40 + got.size()) << "the byte offset in the recording";
            positions.push_back(BE32(p.payload.data()));
        } else {
            ADD_FAILURE() << "status " << p.status;
        }
    }
    // The loop also ends when a read fails; only status 21 shows that the stream reached its end.
    EXPECT_EQ(p.status, 21u);
    EXPECT_EQ(got, data);
    // One report at least for each full 16384 bytes: 100000 data bytes need 6 or more.
    EXPECT_GE(positions.size(), data.size() / 16384);
    // Paced at the recording's bitrate (its frames at 25 per second), twice as
    // fast: the last packet is due after all but its own bytes were sent.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
    // A lower bound only, so a slow machine can't fail it. Example: 50 frames last 2000 ms, 1000
    // ms at double speed; with 81920 data bytes the limit is 1000 * 73728 / 81920 = 900 ms.
    // Multiplying before dividing keeps the ratio from being cut to 0.
    EXPECT_GE(elapsed, (int64_t)frames * 40 / 2 * (data.size() - 8192) / data.size());
}

TEST_F(DevSimPlaybackTest, ByTimeSendsTheHeaderPacketAndEveryRecordingOfTheRange) {
    Start(8);
    Client c("127.0.0.1", m_sim.TcpPort());
    // Channel word, 48 bytes of times and two more bytes: 54. The refusal test sends the same
    // request one byte shorter.
    ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByTime, Hex("00000001" + kTimes + "00 01"))));
    Bytes reply;
    ASSERT_EQ(ReadReply(c, &reply), 1u);
    Bytes data = m_device->RecordingBytes("a.ps");
    const Bytes b = m_device->RecordingBytes("b.ps");
    // The expected stream is both bodies back to back. Neither 40-byte header belongs to it, since
    // the header travels in a packet of its own.
    data.erase(data.begin(), data.begin() + 40);
    data.insert(data.end(), b.begin() + 40, b.end());
    // The total data size, a zero word, sixteen zero bytes and 0x28, the header length of 40. The
    // header itself isn't in this reply but in the status 19 packet that must come next.
    EXPECT_EQ(reply, Hex(Word((uint32_t)data.size()) + "00000000" + std::string(32, '0') + "00000028"));
    Packet p;
    ASSERT_TRUE(ReadPacket(c, &p));
    ASSERT_EQ(p.status, 19u);
    ASSERT_EQ(p.payload.size(), 56u);
    EXPECT_EQ(BE32(p.payload.data() + 12), 40u);
    EXPECT_EQ(Bytes(p.payload.begin() + 16, p.payload.end()), Bytes(b.begin(), b.begin() + 40));
    Bytes got;
    while (ReadPacket(c, &p) && p.status != 21) {
        if (p.status == 20) got.insert(got.end(), p.payload.begin(), p.payload.end());
        if (p.status == 92) {
            ASSERT_EQ(p.payload.size(), 8u);
            // Here the offset has 64 bits with the low word first, and it counts data bytes from 0
            // without the header, unlike the report of a play by name.
            EXPECT_EQ((uint64_t)BE32(p.payload.data() + 4) << 32 | BE32(p.payload.data()), got.size());
        }
    }
    EXPECT_EQ(got, data);
}

TEST_F(DevSimPlaybackTest, ControlsAreLoggedAndMoveTheStream) {
    Start(1, 0);
    Client c("127.0.0.1", m_sim.TcpPort());
    ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByName, Text("b.ps"))));
    ASSERT_EQ(ReadReply(c, nullptr), 1u);
    const Bytes recording = m_device->RecordingBytes("b.ps");
    const uint64_t total = recording.size() - 40;
    Packet p;
    // Reading one data packet first proves that the stream runs before it is moved.
    ASSERT_TRUE(ReadPacket(c, &p));
    ASSERT_EQ(p.status, 20u);
    // Half way: a position report of the new offset, then the data from there.
    ASSERT_TRUE(c.Send(Request(0x30105, Hex("00000032"))));
    // 0x32 is 50 per cent of the data, the header not counted: 1000 data bytes would give 40 + 500
    // = 540.
    const uint32_t half = (uint32_t)(40 + total * 50 / 100);
    // Packets sent before the move may still be on their way, so the loop drops everything up to
    // the report with exactly this offset.
    bool moved = false;
    while (!moved && ReadPacket(c, &p)) moved = p.status == 92 && BE32(p.payload.data()) == half;
    ASSERT_TRUE(moved);
    ASSERT_TRUE(ReadPacket(c, &p));
    ASSERT_EQ(p.status, 20u);
    EXPECT_TRUE(std::equal(p.payload.begin(), p.payload.end(), recording.begin() + half));
    ASSERT_TRUE(c.Send(Request(0x30109, Hex("00000000"))));
    ASSERT_TRUE(c.Send(Request(0x30122, Hex("0000002A"))));
    // The commands share one connection and this one was sent last, so waiting for it covers the
    // earlier ones. The four events are then the start and the three controls.
    ASSERT_TRUE(m_device->WaitForCommand(0x30122, 1, 5000));
    const auto events = m_device->Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].command, 0x30105u);
    EXPECT_EQ(events[2].command, 0x30109u);
    EXPECT_EQ(events[3].content, Hex("0000002A"));
}

TEST_F(DevSimPlaybackTest, FaultsAndRefusals) {
    Start(8);
    struct Case {
        const char *name;
        uint32_t command;
        Bytes content;
        uint32_t status;
    };
    // The by-time content of 53 bytes is 4 + 48 + 1. In the last case the length word says 16
    // while only two bytes follow.
    const Case refusals[] = {
        {"unknown name", devsim::kCmdPlayBackByName, Text("zz.ps"), 23},
        {"by time of 53 bytes", devsim::kCmdPlayBackByTime, Hex("00000001" + kTimes + "00"), 23},
        {"no recording on channel 2", devsim::kCmdPlayBackByTime, Hex("00000002" + kTimes + "0000"), 23},
        {"name length beyond the content", devsim::kCmdPlayBackByNameEx, Hex("00000010 6100"), 23},
    };
    for (const Case &r : refusals) {
        SCOPED_TRACE(r.name);
        Client c("127.0.0.1", m_sim.TcpPort());
        ASSERT_TRUE(c.Send(Request(r.command, r.content)));
        EXPECT_EQ(ReadReply(c, nullptr), r.status);
    }
    {
        // Each fault is set before the client connects, so it meets the play request that follows.
        m_device->SetFault({devsim::PlaybackFault::Status30, 0, 1});
        Client c("127.0.0.1", m_sim.TcpPort());
        ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByName, Text("a.ps"))));
        EXPECT_EQ(ReadReply(c, nullptr), 30u);
    }
    {
        m_device->SetFault({devsim::PlaybackFault::BadHeaderLength, 0, 1});
        Client c("127.0.0.1", m_sim.TcpPort());
        ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByTime, Hex("00000001" + kTimes + "0000"))));
        ASSERT_EQ(ReadReply(c, nullptr), 1u);
        Packet p;
        ASSERT_TRUE(ReadPacket(c, &p));
        EXPECT_EQ(p.status, 19u);
        // The fault shows in the header length word, 36 where a normal start says 40.
        EXPECT_EQ(BE32(p.payload.data() + 12), 36u);
    }
    {
        m_device->SetFault({devsim::PlaybackFault::Close, 10000, 1});
        Client c("127.0.0.1", m_sim.TcpPort());
        ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByName, Text("a.ps"))));
        ASSERT_EQ(ReadReply(c, nullptr), 1u);
        // Only status 20 payloads are added, so position reports don't change the sum. The loop
        // ends when ReadPacket() fails on the closed link.
        uint64_t data = 0;
        Packet p;
        while (ReadPacket(c, &p)) data += p.status == 20 ? p.payload.size() : 0;
        EXPECT_EQ(data, 10000u) << "the link closes after the data before the fault";
    }
    {
        m_device->SetFault({devsim::PlaybackFault::StallMidPacket, 10000, 1});
        Client c("127.0.0.1", m_sim.TcpPort());
        ASSERT_TRUE(c.Send(Request(devsim::kCmdPlayBackByName, Text("a.ps"))));
        ASSERT_EQ(ReadReply(c, nullptr), 1u);
        uint64_t data = 0;
        // The count is tested before the next read; one ReadPacket() more would swallow the
        // unfinished packet that is checked below.
        Packet p;
        while (data < 10000 && ReadPacket(c, &p)) data += p.status == 20 ? p.payload.size() : 0;
        EXPECT_EQ(data, 10000u);
        // A data packet of 72 bytes announced, half of it sent, and the link left open.
        const Bytes head = c.Recv(8, 5000);
        ASSERT_EQ(head.size(), 8u);
        // The 72 bytes include the 8-byte head, so 64 bytes of payload are promised and 32 arrive.
        EXPECT_EQ(BE32(head.data()), 72u);
        EXPECT_EQ(BE32(head.data() + 4), 20u);
        EXPECT_EQ(c.Recv(32, 5000).size(), 32u);
        // Starts at -1 so that the expected 0 has to come from Recv() itself.
        int end = -1;
        EXPECT_TRUE(c.Recv(1, 200, &end).empty());
        EXPECT_EQ(end, 0) << "the link stays open";
    }
}

}  // namespace
