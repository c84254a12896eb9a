// The depacketiser: RTP headers with CSRCs, extension and padding; H.264 single
// units, STAP-A and FU-A into Annex B; lost fragments; program-stream payloads.
#include "RtpDepacketizer.h"
#include "RtpPackets.h"

#include <gtest/gtest.h>

using rtptest::Packet;
using rtptest::RtpHead;
using vidmo::RtpDepacketizer;

namespace {

// Checks a depacketizer against hand-built packets, comparing its output byte for byte. With puts
// payload bytes behind the 12-byte header from RtpHead. Unpack judges one packet, writes its
// output and hands back the state that would follow, and that state takes effect only through
// Commit. Feed runs this pair for a whole sequence and joins the output, which is what the
// fragment and program-stream tests need. The header and STAP-A tests look at single packets and
// call Unpack alone.
Packet With(Packet head, std::initializer_list<uint8_t> tail) {
    head.insert(head.end(), tail);
    return head;
}

struct HeaderCase {
    const char *what;
    Packet packet;
    bool ok;
    Packet bytes;  // Annex B output when ok
};

TEST(RtpDepacketizer, HeaderFormsAndMalformedPackets) {
    Packet csrc = RtpHead(1, 0, 96, false);
    // The low four bits hold the CSRC count. Two entries of four bytes follow the 12-byte header,
    // so the unit 0x41 0xAA starts at byte 20.
    csrc[0] = 0x82;  // two CSRCs
    csrc.insert(csrc.end(), {1, 1, 1, 1, 2, 2, 2, 2, 0x41, 0xAA});
    Packet ext = RtpHead(1, 0, 96, false);
    // 0x10 is the extension bit. Four bytes of extension header, whose last two give the length in
    // 32-bit words, and one word of data make eight bytes to skip.
    ext[0] = 0x90;  // extension of one word
    ext.insert(ext.end(), {0xBE, 0xDE, 0x00, 0x01, 9, 9, 9, 9, 0x41, 0xBB});
    Packet pad = RtpHead(1, 0, 96, false);
    // 0x20 is the padding bit. The last byte counts itself, so 3 removes 0, 0, 3 and leaves 0x41
    // 0xCC of the five bytes.
    pad[0] = 0xA0;  // three bytes of padding
    pad.insert(pad.end(), {0x41, 0xCC, 0, 0, 3});
    Packet version1 = With(RtpHead(1, 0, 96, false), {0x41, 0xAA});
    version1[0] = 0x40;
    Packet csrcTooLong = RtpHead(1, 0, 96, false);
    // Fifteen CSRCs would need 60 bytes, but the packet ends right after the fixed header.
    csrcTooLong[0] = 0x8F;
    Packet extTooLong = RtpHead(1, 0, 96, false);
    extTooLong[0] = 0x90;
    // The length word claims four words, 16 bytes, and a single byte follows.
    extTooLong.insert(extTooLong.end(), {0xBE, 0xDE, 0x00, 0x04, 1});
    Packet padTooLong = RtpHead(1, 0, 96, false);
    padTooLong[0] = 0xA0;
    padTooLong.insert(padTooLong.end(), {0x41, 9});
    Packet padZero = RtpHead(1, 0, 96, false);
    padZero[0] = 0xA0;
    // A count of 0 contradicts itself, because the count byte is part of the padding.
    padZero.insert(padZero.end(), {0x41, 0});

    // A bare header is valid and yields no output. The 11-byte packet has the right version bits
    // in its first byte, so its length is what gets it refused.
    const HeaderCase cases[] = {
        {"CSRC list skipped", csrc, true, {0, 0, 0, 1, 0x41, 0xAA}},
        {"extension skipped", ext, true, {0, 0, 0, 1, 0x41, 0xBB}},
        {"padding removed", pad, true, {0, 0, 0, 1, 0x41, 0xCC}},
        {"header only", RtpHead(1, 0, 96, false), true, {}},
        {"shorter than a header", Packet(11, 0x80), false, {}},
        {"version 1", version1, false, {}},
        {"CSRC list beyond the end", csrcTooLong, false, {}},
        {"extension beyond the end", extTooLong, false, {}},
        {"padding longer than the payload", padTooLong, false, {}},
        {"padding count 0", padZero, false, {}},
    };
    for (const HeaderCase &c : cases) {
        // A new depacketizer for each case keeps sequence and fragment state apart, as every
        // well-formed head here has sequence number 1.
        RtpDepacketizer d;
        std::vector<uint8_t> out;
        RtpDepacketizer::State next;
        EXPECT_EQ(d.Unpack(c.packet.data(), c.packet.size(), &out, &next), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(out, c.bytes) << c.what;
        }
    }
}

TEST(RtpDepacketizer, StapAUnitsEachGetAStartCode) {
    RtpDepacketizer d;
    // 0x78 is NRI 3 with type 24, STAP-A. Each unit has a 16-bit size in front: 2 bytes give 67
    // 42, 1 byte gives 68, and the last size claims 9 with one byte left. The packet is still
    // accepted and the units before it are kept.
    const Packet p = With(RtpHead(5, 0, 96, false), {0x78, 0x00, 0x02, 0x67, 0x42, 0x00, 0x01, 0x68,
                                                     0x00, 0x09 /* does not fit: ignored */, 0x65});
    std::vector<uint8_t> out;
    RtpDepacketizer::State next;
    ASSERT_TRUE(d.Unpack(p.data(), p.size(), &out, &next));
    EXPECT_EQ(out, (std::vector<uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68}));
}

// Feeds packets in order, committing each, and gives the joined output.
std::vector<uint8_t> Feed(RtpDepacketizer &d, const std::vector<Packet> &packets) {
    std::vector<uint8_t> all, out;
    for (const Packet &p : packets) {
        RtpDepacketizer::State next;
        // Unpack returns true for a fragment it drops as well, so a loss shows up only as missing
        // output.
        EXPECT_TRUE(d.Unpack(p.data(), p.size(), &out, &next));
        // The next fragment is judged against this state, so the commit has to come before the
        // next Unpack.
        d.Commit(next);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(RtpDepacketizer, FuAFragmentsJoinAndALostStartDropsTheUnit) {
    // FU indicator NRI 3 type 28, FU header S/E with type 5: the unit 0x65 'a' 'b' 'c'.
    const Packet start = With(RtpHead(10, 0, 96, false), {0x7C, 0x85, 'a'});
    // The consecutive sequence numbers 10 to 13 matter: leaving a packet out of the list makes the
    // gap by which a loss is noticed.
    const Packet middle = With(RtpHead(11, 0, 96, false), {0x7C, 0x05, 'b'});
    const Packet end = With(RtpHead(12, 0, 96, true), {0x7C, 0x45, 'c'});
    const Packet single = With(RtpHead(13, 0, 96, true), {0x41, 'x'});
    {
        RtpDepacketizer d;
        // The unit header is rebuilt from both FU bytes: 0x7C & 0xE0 gives 0x60, with type 5 it
        // becomes 0x65. The start code is written once, with the first fragment.
        EXPECT_EQ(Feed(d, {start, middle, end, single}),
                  (std::vector<uint8_t>{0, 0, 0, 1, 0x65, 'a', 'b', 'c', 0, 0, 0, 1, 0x41, 'x'}));
    }
    {
        RtpDepacketizer d;  // the start never came: middle and end are dropped
        EXPECT_EQ(Feed(d, {middle, end, single}), (std::vector<uint8_t>{0, 0, 0, 1, 0x41, 'x'}));
    }
    {
        RtpDepacketizer d;  // the middle was lost: the rest of the unit is dropped
        // The sequence jumps from 10 to 12. The start had already been given out, so the cut unit
        // 0x65 'a' stays in the output and only 'c' is missing.
        EXPECT_EQ(Feed(d, {start, end, single}), (std::vector<uint8_t>{0, 0, 0, 1, 0x65, 'a', 0, 0, 0, 1, 0x41, 'x'}));
    }
}

TEST(RtpDepacketizer, UncommittedPacketLeavesTheStateAsItWas) {
    RtpDepacketizer d;
    const Packet start = With(RtpHead(10, 0, 96, false), {0x7C, 0x85, 'a'});
    const Packet end = With(RtpHead(11, 0, 96, true), {0x7C, 0x45, 'c'});
    std::vector<uint8_t> out;
    RtpDepacketizer::State next;
    ASSERT_TRUE(d.Unpack(start.data(), start.size(), &out, &next));  // refused by the buffer: not committed
    // The same start packet goes in a second time and the unit comes out whole with one start
    // code, so a caller may retry a packet it could not store.
    EXPECT_EQ(Feed(d, {start, end}), (std::vector<uint8_t>{0, 0, 0, 1, 0x65, 'a', 'c'}));
}

TEST(RtpDepacketizer, ProgramStreamPayloadsAreJoinedInOrder) {
    RtpDepacketizer d(RtpDepacketizer::Payload::MpegPs);
    std::string data;
    for (int i = 0; i < 5000; ++i) data.push_back(char(i * 7));
    // 5000 bytes make packets of 1400, 1400, 1400 and 800 bytes. The pattern repeats every 256
    // bytes, which does not divide 1400, so swapped full packets would show.
    const std::vector<uint8_t> joined = Feed(d, rtptest::PacketiseBytes(data, 1400));
    EXPECT_EQ(std::string(joined.begin(), joined.end()), data);
}

}  // namespace
