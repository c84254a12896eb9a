// Streams: the 40-byte header, a feeder with back-pressure into a small ring
// buffer, the end marker, MPEG-PS and raw H.264 payloads, and bad input.
#include "Scene.h"
#include "VidmoTestUtil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>

using namespace vidmotest;

namespace {

// Written by the callbacks and polled by the test thread, hence atomic. Each test clears the ones
// it uses before it opens a stream.
std::atomic<int> gStamp{-1};
std::atomic<int> gFrames{0};
std::atomic<int> gAudioBlocks{0};
std::atomic<int> gEnds{0};

// Sound blocks are counted and left early, because they hold no picture from which a frame number
// could be read.
void CALLBACK OnDecoded(LONG, char *buf, LONG, VIDMO_FRAME_INFO *info, LONG, LONG) {
    if (info->nType == VIDMO_T_AUDIO16) {
        ++gAudioBlocks;
        return;
    }
    gStamp = mediagen::ReadFrameNumber(reinterpret_cast<uint8_t *>(buf), info->nWidth, info->nWidth);
    ++gFrames;
}
void CALLBACK OnEnd(LONG, void *) { ++gEnds; }

// Starts from an all-zero header, so fields not set here stay zero and no sound is declared. The
// frame rate is in thousandths, so 25000 means 25 frames per second.
VIDMO_STREAM_HEADER Header(WORD format) {
    VIDMO_STREAM_HEADER h{};
    h.dwMagic = VIDMO_STREAM_MAGIC;
    h.wVersion = VIDMO_STREAM_VERSION;
    h.wHeaderSize = VIDMO_STREAM_HEADER_SIZE;
    h.wSystemFormat = format;
    h.wVideoCodec = VIDMO_VIDEO_H264;
    h.wWidth = 512;
    h.wHeight = 512;
    h.dwFrameRateMilli = 25000;
    return h;
}

// A file that cannot be opened yields an empty string, not an error.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Feeds the data in blocks, retrying while the buffer is full, then the end marker.
void Feed(LONG port, const std::string &data, size_t block, int *refusals) {
    // The position moves on only after a block was accepted, so a refused block is offered again
    // unchanged and no byte is lost or sent twice. With blocks of 4096, 10000 bytes go in as 4096,
    // 4096 and 1808.
    for (size_t at = 0; at < data.size();) {
        const size_t n = std::min(block, data.size() - at);
        if (Vidmo_InputData(port, reinterpret_cast<const BYTE *>(data.data() + at), DWORD(n))) {
            at += n;
            continue;
        }
        // Only a full buffer is worth a retry; any other error ends the feed. The assertion
        // returns from this function alone, which has to be void for it, so the refusals are
        // reported through a pointer.
        ASSERT_EQ(Vidmo_GetLastError(port), DWORD(VIDMO_ERR_BUF_OVER));
        ++*refusals;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A null pointer with length 0 is the end marker. Without it the reader would wait for more
    // data and the end callback would not come.
    ASSERT_TRUE(Vidmo_InputData(port, nullptr, 0));
}

struct StreamCase {
    const char *file;
    WORD format;
    bool audio;
};

class StreamPlayback : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamPlayback, EveryFrameArrivesThroughASmallRingBuffer) {
    gStamp = -1;
    gFrames = gAudioBlocks = gEnds = 0;
    const StreamCase c = GetParam();
    PortGuard p;
    MemoryWindow window(200, 160);
    // The mode has to be chosen before the stream is opened; afterwards the call is refused.
    ASSERT_TRUE(Vidmo_SetStreamOpenMode(p.port, VIDMO_STREAM_REALTIME));
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(p.port, OnEnd, nullptr));
    // The header is the same for the case with sound, so its audio has to be found in the MPEG-PS
    // data itself.
    const VIDMO_STREAM_HEADER h = Header(c.format);
    ASSERT_TRUE(Vidmo_OpenStream(p.port, reinterpret_cast<const BYTE *>(&h), sizeof h, VIDMO_MIN_SOURCE_BUFFER));
    // Playing starts before feeding because the decoder has to drain the ring. Feed retries
    // without limit and would never finish if nothing took data out.
    ASSERT_TRUE(Vidmo_Play(p.port, Renderable() ? window.hwnd : nullptr));
    const std::string data = ReadAll(Media(c.file));
    // A file that fitted into the ring whole could pass without the feeder ever being held back.
    ASSERT_GT(data.size(), size_t(VIDMO_MIN_SOURCE_BUFFER));
    int refusals = 0;
    Feed(p.port, data, 4096, &refusals);
    EXPECT_GT(refusals, 0);  // the feeder was held back at least once
    ASSERT_TRUE(WaitFor([] { return gEnds.load() == 1; }, 20000));
    EXPECT_EQ(gFrames.load(), 75);
    EXPECT_EQ(gStamp.load(), 74);
    EXPECT_EQ(Vidmo_GetPlayedFrames(p.port), 75u);
    // At the end the ring must be empty, with no unread tail behind the last frame.
    EXPECT_EQ(Vidmo_GetSourceBufferRemain(p.port), 0u);
    if (c.audio) {
        EXPECT_GT(gAudioBlocks.load(), 0);
    }
    // more data after the end marker are refused until the buffer is reset
    const BYTE more[4] = {0, 0, 0, 1};
    // The same four bytes are refused here and accepted after the reset, so the refusal comes from
    // the end marker and not from the data.
    EXPECT_FALSE(Vidmo_InputData(p.port, more, sizeof more));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));
    EXPECT_TRUE(Vidmo_ResetSourceBuffer(p.port));
    EXPECT_TRUE(Vidmo_InputData(p.port, more, sizeof more));
    // Passes only if the call returns DWORD(-1): a stream has no known length.
    EXPECT_FALSE(Vidmo_GetFileTime(p.port) != DWORD(-1));
    EXPECT_FALSE(Vidmo_OneByOneBack(p.port));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_SUPPORT_FILE_ONLY));
    EXPECT_TRUE(Vidmo_CloseStream(p.port));
    EXPECT_FALSE(Vidmo_InputData(p.port, more, sizeof more));  // closed
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));
}

INSTANTIATE_TEST_SUITE_P(Payloads, StreamPlayback,
                         ::testing::Values(StreamCase{"ceiling_512.ps", VIDMO_SYSTEM_MPEG_PS, false},
                                           StreamCase{"ceiling_512.264", VIDMO_SYSTEM_RAW_H264, false},
                                           StreamCase{"wall_512_audio.ps", VIDMO_SYSTEM_MPEG_PS, true}));

TEST(StreamPacing, FileModePlaysAtTheFrameRate) {
    gFrames = gEnds = 0;
    PortGuard p;
    ASSERT_TRUE(Vidmo_SetStreamOpenMode(p.port, VIDMO_STREAM_FILE));
    ASSERT_TRUE(Vidmo_SetDecCallBack(p.port, OnDecoded));
    ASSERT_TRUE(Vidmo_SetFileEndCallback(p.port, OnEnd, nullptr));
    const VIDMO_STREAM_HEADER h = Header(VIDMO_SYSTEM_MPEG_PS);
    // A ring of 4 MiB takes the whole file in a single call, so feeding cannot slow playback down
    // and the time measured is the pacing alone.
    ASSERT_TRUE(Vidmo_OpenStream(p.port, reinterpret_cast<const BYTE *>(&h), sizeof h, 4 << 20));
    const std::string data = ReadAll(Media("ceiling_512.ps"));
    ASSERT_TRUE(Vidmo_InputData(p.port, reinterpret_cast<const BYTE *>(data.data()), DWORD(data.size())));
    ASSERT_TRUE(Vidmo_InputData(p.port, nullptr, 0));
    // Taken before Play, so the first frame cannot be shown before the clock runs.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    ASSERT_TRUE(WaitFor([] { return gEnds.load() == 1; }, 20000));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(gFrames.load(), 75);
    // 74 * 40 is 2960 ms; the lower bound leaves some slack, and only playing too fast fails it.
    EXPECT_GT(ms, 2700);  // 74 frame intervals of 40 ms
    EXPECT_EQ(Vidmo_GetPlayedTimeEx(p.port), 2960u);
}

TEST(StreamInput, BadHeadersAndMisplacedCallsFailWithTheirCodes) {
    PortGuard p;
    VIDMO_STREAM_HEADER h = Header(VIDMO_SYSTEM_MPEG_PS);
    // Reads the address of h when called, so it always passes the header as last changed.
    const auto bytes = [&] { return reinterpret_cast<const BYTE *>(&h); };
    EXPECT_FALSE(Vidmo_InputData(p.port, bytes(), 4));  // nothing open
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_ORDER));
    // Each row breaks one thing. Sizes either side of 40 and a buffer below the minimum are
    // parameter errors, while a wrong field in a header of the right size gives a header or
    // version error.
    const struct {
        const char *what;
        std::function<void()> change;
        DWORD size, buffer, error;
    } cases[] = {
        {"short header", [] {}, 39, 1 << 20, VIDMO_ERR_PARA_OVER},
        {"long header", [] {}, 41, 1 << 20, VIDMO_ERR_PARA_OVER},
        {"tiny buffer", [] {}, 40, 1024, VIDMO_ERR_PARA_OVER},
        {"magic", [&] { h.dwMagic = 0x12345678; }, 40, 1 << 20, VIDMO_ERR_FILE_HEADER},
        {"version", [&] { h.wVersion = 2; }, 40, 1 << 20, VIDMO_ERR_VERSION},
        {"format", [&] { h.wSystemFormat = 9; }, 40, 1 << 20, VIDMO_ERR_FILE_HEADER},
        {"codec", [&] { h.wVideoCodec = 7; }, 40, 1 << 20, VIDMO_ERR_FILE_HEADER},
        {"audio", [&] { h.wAudioCodec = VIDMO_AUDIO_PCM16; }, 40, 1 << 20, VIDMO_ERR_FILE_HEADER},
    };
    for (const auto &c : cases) {
        // Restores a good header first, so the change of one row cannot cause the error expected
        // in the next.
        h = Header(VIDMO_SYSTEM_MPEG_PS);
        c.change();
        EXPECT_FALSE(Vidmo_OpenStream(p.port, bytes(), c.size, c.buffer)) << c.what;
        EXPECT_EQ(Vidmo_GetLastError(p.port), c.error) << c.what;
    }
    EXPECT_FALSE(Vidmo_OpenStream(p.port, nullptr, 40, 1 << 20));
    h = Header(VIDMO_SYSTEM_RAW_H264);
    // The same port opens normally after all the refusals above.
    ASSERT_TRUE(Vidmo_OpenStream(p.port, bytes(), 40, VIDMO_MIN_SOURCE_BUFFER));
    std::vector<BYTE> big(VIDMO_MIN_SOURCE_BUFFER + 1, 0);
    // One byte more than the whole ring. The code differs from that of a full buffer, so a feeder
    // that retries on VIDMO_ERR_BUF_OVER does not wait for room that can never come.
    EXPECT_FALSE(Vidmo_InputData(p.port, big.data(), DWORD(big.size())));  // can never fit
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_PARA_OVER));
    // Null means the end only together with length 0; with any other length it is an error.
    EXPECT_FALSE(Vidmo_InputData(p.port, nullptr, 10));
    EXPECT_FALSE(Vidmo_SetStreamOpenMode(p.port, VIDMO_STREAM_FILE));  // too late
    EXPECT_FALSE(Vidmo_InputAudioData(p.port, big.data(), 4));          // the header names no sound
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_SYS_NOT_SUPPORT));
    EXPECT_FALSE(Vidmo_CloseFile(p.port));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_SUPPORT_FILE_ONLY));
    // garbage instead of H.264: nothing decodes, nothing crashes, closing still works
    std::vector<BYTE> junk(20000);
    // A fixed pattern, so each run sees the same bytes. 7919 leaves 138 modulo 251, so each byte
    // is 138 further on than the last, modulo 251: 0, 138, 25 and so on. Neighbours always differ,
    // which means that no 00 00 01 start code can appear.
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = BYTE(i * 7919 % 251);
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    EXPECT_TRUE(Vidmo_InputData(p.port, junk.data(), DWORD(junk.size())));
    EXPECT_TRUE(Vidmo_InputData(p.port, nullptr, 0));
    // Gives the decoder time to work through the junk before the close.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(Vidmo_CloseStream(p.port));
    // a file port refuses stream input
    ASSERT_TRUE(Vidmo_OpenFile(p.port, Media("ceiling_512.mp4").c_str()));
    // The port held a stream a moment ago, so this also shows that it takes on the file kind when
    // reopened.
    EXPECT_FALSE(Vidmo_InputData(p.port, big.data(), 4));
    EXPECT_EQ(Vidmo_GetLastError(p.port), DWORD(VIDMO_ERR_SUPPORT_STREAM_ONLY));
}

TEST(StreamInput, CloseWhileTheDecoderWaitsForData) {
    PortGuard p;
    const VIDMO_STREAM_HEADER h = Header(VIDMO_SYSTEM_MPEG_PS);
    ASSERT_TRUE(Vidmo_OpenStream(p.port, reinterpret_cast<const BYTE *>(&h), 40, 1 << 20));
    ASSERT_TRUE(Vidmo_Play(p.port, nullptr));
    // Only the first 30000 bytes are sent, and no end marker, so the reader runs dry and waits for
    // data that never comes.
    const std::string data = ReadAll(Media("ceiling_512.ps")).substr(0, 30000);
    ASSERT_TRUE(Vidmo_InputData(p.port, reinterpret_cast<const BYTE *>(data.data()), DWORD(data.size())));
    // Lets the reader use up the data and reach its wait before the port is freed.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Vidmo_FreePort(p.port));  // must not hang on the waiting reader
    // The port was freed by hand, so the guard must not keep a number that could by then belong to
    // someone else.
    p.port = -1;
    // A reader left waiting would hold the close for ever; the bound tells that from a close that
    // first lets the running decode end (slower under the race detector, see WaitDeadline).
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2) * kWaitScale);
}

}  // namespace
