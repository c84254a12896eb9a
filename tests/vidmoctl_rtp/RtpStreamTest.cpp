// Whole RTP streams through the play-control library: each Vidmo_InputData
// block is one RTP packet cut from the generated sample media; every frame is
// decoded and shown, and a malformed packet is refused.
#include "RtpPackets.h"
#include "Scene.h"
#include "VidmoTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

using namespace vidmotest;

namespace {

// Plays a sample file as RTP packets and counts what comes back through the callbacks. The mode
// and callbacks are set on the port first, then the stream is opened with a header naming the
// payload format, played, fed packet by packet and ended with an empty block. The callbacks have
// no test object to write to, so they leave their results in these atomics, which the test reads
// once the end has been reported.
std::atomic<int> gStamp{-1};
std::atomic<int> gFrames{0};
std::atomic<int> gEnds{0};

// Audio is skipped so that gFrames counts pictures alone. gStamp keeps the number read out of the
// latest picture.
void CALLBACK OnDecoded(LONG, char *buf, LONG, VIDMO_FRAME_INFO *info, LONG, LONG) {
    if (info->nType == VIDMO_T_AUDIO16) return;
    gStamp = mediagen::ReadFrameNumber(reinterpret_cast<uint8_t *>(buf), info->nWidth, info->nWidth);
    ++gFrames;
}
void CALLBACK OnEnd(LONG, void *) { ++gEnds; }

// A file that cannot be opened gives an empty string, which the test rejects before it cuts any
// packets.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

VIDMO_STREAM_HEADER Header(WORD format) {
    VIDMO_STREAM_HEADER h{};
    h.dwMagic = VIDMO_STREAM_MAGIC;
    h.wVersion = VIDMO_STREAM_VERSION;
    h.wHeaderSize = VIDMO_STREAM_HEADER_SIZE;
    h.wSystemFormat = format;
    h.wVideoCodec = VIDMO_VIDEO_H264;
    return h;
}

struct RtpCase {
    const char *file;
    WORD format;
};

class RtpStream : public ::testing::TestWithParam<RtpCase> {};

TEST_P(RtpStream, EveryFrameOfThePacketsIsDecodedAndShown) {
    gStamp = -1;
    // The counters outlive a test case, so the second payload format would otherwise start from
    // the first one's totals.
    gFrames = gEnds = 0;
    const RtpCase c = GetParam();
    const std::string data = ReadAll(Media(c.file));
    ASSERT_FALSE(data.empty());
    const std::vector<rtptest::Packet> packets =
        c.format == VIDMO_SYSTEM_RTP_H264 ? rtptest::PacketiseH264(data) : rtptest::PacketiseBytes(data);
    PortGuard p;
    MemoryWindow window(128, 128);
    ASSERT_TRUE(Vidmo_SetStreamOpenMode(p.port, VIDMO_STREAM_REALTIME));
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(p.port, OnEnd, nullptr));
    const VIDMO_STREAM_HEADER h = Header(c.format);
    ASSERT_TRUE(Vidmo_OpenStream(p.port, reinterpret_cast<const BYTE *>(&h), sizeof h, VIDMO_MIN_SOURCE_BUFFER));
    // Without display support the window handle is null. The frame counts are expected all the
    // same, and only the check of the window's presents is left out.
    ASSERT_TRUE(Vidmo_Play(p.port, Renderable() ? window.hwnd : nullptr));
    // A block that is not an RTP packet is refused and changes nothing.
    const BYTE notRtp[12] = {0x40};
    // 0x40 puts version 1 in the top two bits. At 12 bytes the block is long enough for a header,
    // so the version is what gets it refused.
    EXPECT_FALSE(Vidmo_InputData(p.port, notRtp, sizeof notRtp));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    for (const rtptest::Packet &packet : packets) {
        // A full source buffer is the one accepted reason for a refusal. The same packet is
        // offered again after a millisecond, so none is skipped and the order holds.
        while (!Vidmo_InputData(p.port, packet.data(), DWORD(packet.size()))) {
            ASSERT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_BUF_OVER));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // A null block of length 0 marks the end of the stream, after which the end callback is
    // awaited.
    ASSERT_TRUE(Vidmo_InputData(p.port, nullptr, 0));
    ASSERT_TRUE(WaitFor([] { return gEnds.load() == 1; }, 30000));
    EXPECT_EQ(gFrames.load(), 75);
    // The numbers in the pictures count from 0, so the last of 75 frames carries 74.
    EXPECT_EQ(gStamp.load(), 74);
    if (Renderable()) {
        EXPECT_GT(window.Presents(), 0);
    }
    EXPECT_TRUE(Vidmo_CloseStream(p.port));
}

INSTANTIATE_TEST_SUITE_P(Payloads, RtpStream,
                         ::testing::Values(RtpCase{"ceiling_512.264", VIDMO_SYSTEM_RTP_H264},
                                           RtpCase{"ceiling_512.ps", VIDMO_SYSTEM_RTP_MPEG_PS}),
                         [](const ::testing::TestParamInfo<RtpCase> &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the file name with its dot would not do.
                             return std::string(info.param.format == VIDMO_SYSTEM_RTP_H264 ? "H264" : "MpegPs");
                         });

}  // namespace
