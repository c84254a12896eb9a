// Exported codec frame functions through the shared library: argument and
// handle checks, frame sizes, handle life, and values worked out from the
// codecs' definitions.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "Brevant.h"

namespace {

class VoiceCodecExports : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(NET_VIG_Init()); }
    void TearDown() override {
        while (NET_VIG_Cleanup()) {
        }
    }
};

void PutSample(BYTE *p, int16_t v) { memcpy(p, &v, 2); }
int16_t GetSample(const BYTE *p) {
    int16_t v;
    memcpy(&v, p, 2);
    return v;
}

TEST_F(VoiceCodecExports, G711FramesAreOneHundredSixtySamples) {
    // Odd addresses on purpose: the exports take plain byte buffers.
    std::vector<BYTE> pcm(321 + 2, 0), coded(161 + 1, 0x77), back(321 + 2, 0xEE);
    BYTE *in = pcm.data() + 1, *codes = coded.data() + 1, *out = back.data() + 1;
    PutSample(in, 0);
    PutSample(in + 2, -1);
    PutSample(in + 4, 32767);
    PutSample(in + 6, -32768);
    struct Case {
        DWORD law;
        BYTE codes[4];
        int16_t decoded[4];
    };
    const Case cases[] = {
        {0, {0xFF, 0x7F, 0x80, 0x00}, {0, 0, 32124, -32124}},
        {1, {0xD5, 0x55, 0xAA, 0x2A}, {8, -8, 32256, -32256}},
        {2, {0xD5, 0x55, 0xAA, 0x2A}, {8, -8, 32256, -32256}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.law);
        ASSERT_TRUE(NET_VIG_EncodeG711Frame(c.law, in, codes));
        EXPECT_EQ(NET_VIG_GetLastError(), 0u);
        EXPECT_EQ(0, memcmp(codes, c.codes, 4));
        EXPECT_EQ(codes[160], 0x77) << "160 bytes written";
        ASSERT_TRUE(NET_VIG_DecodeG711Frame(c.law, codes, out));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(GetSample(out + 2 * i), c.decoded[i]);
        EXPECT_EQ(out[320], 0xEE) << "160 samples written";
    }
    EXPECT_FALSE(NET_VIG_EncodeG711Frame(0, nullptr, codes));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    EXPECT_FALSE(NET_VIG_DecodeG711Frame(0, codes, nullptr));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
}

TEST_F(VoiceCodecExports, G722HandlesAndFrameSizes) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(NET_VIG_InitG722Decoder(8000), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 41u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: bitrate must be 16000 or 24000 or 32000");

    LPARAM enc = NET_VIG_InitG722Encoder();
    ASSERT_NE(enc, -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    std::vector<BYTE> pcm(1281), coded(81, 0x33);
    for (int i = 0; i < 640; ++i) PutSample(pcm.data() + 1 + 2 * i, (int16_t)lround(8000 * sin(i * 0.3)));
    ASSERT_TRUE(NET_VIG_EncodeG722Frame(enc, pcm.data() + 1, coded.data()));
    EXPECT_EQ(coded[80], 0x33) << "80 coded bytes";

    struct Case {
        LONG rate;
        size_t pcmBytes;
    };
    for (Case c : {Case{16000, 1280}, Case{24000, 640}, Case{32000, 640}}) {
        SCOPED_TRACE(c.rate);
        LPARAM dec = NET_VIG_InitG722Decoder(c.rate);
        ASSERT_NE(dec, -1);
        std::vector<BYTE> out(1282, 0xAB);
        ASSERT_TRUE(NET_VIG_DecodeG722Frame(dec, coded.data(), out.data() + 1));
        EXPECT_EQ(out[0], 0xAB);
        EXPECT_EQ(out[c.pcmBytes + 1], 0xAB) << "only whole frames are written";
        EXPECT_FALSE(NET_VIG_DecodeG722Frame(dec, coded.data(), nullptr));
        EXPECT_EQ(NET_VIG_GetLastError(), 17u);
        NET_VIG_ReleaseG722Decoder(dec);
    }

    for (LPARAM bad : {(LPARAM)0, (LPARAM)-1}) {
        EXPECT_FALSE(NET_VIG_EncodeG722Frame(bad, pcm.data(), coded.data()));
        EXPECT_EQ(NET_VIG_GetLastError(), 17u);
        EXPECT_FALSE(NET_VIG_DecodeG722Frame(bad, coded.data(), pcm.data()));
        EXPECT_EQ(NET_VIG_GetLastError(), 17u);
        NET_VIG_ReleaseG722Encoder(bad);
        NET_VIG_ReleaseG722Decoder(bad);
    }
    EXPECT_FALSE(NET_VIG_EncodeG722Frame(enc, nullptr, coded.data()));
    EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    NET_VIG_ReleaseG722Encoder(enc);
}

TEST_F(VoiceCodecExports, G726HandlesAndAWorkedFrame) {
    LPARAM encHandle = 0, decHandle = 0;
    LPARAM encBlock = NET_VIG_InitG726Encoder(&encHandle);
    ASSERT_NE(encBlock, -1);
    EXPECT_EQ(encBlock, encHandle) << "the state block is the codec instance";
    EXPECT_EQ(encBlock % 128, 0) << "aligned to 128 bytes";
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    LPARAM decBlock = NET_VIG_InitG726Decoder(&decHandle);
    ASSERT_NE(decBlock, -1);
    EXPECT_EQ(decBlock, decHandle);

    // Two samples of 4000 from the initial state: codes 01 01; decoded back as
    // 2 x 15 and 2 x 16 (the coder's first two reconstructions).
    std::vector<BYTE> pcm(641, 0), coded(81, 0x44), out(641, 0xCD);
    PutSample(pcm.data() + 1, 4000);
    PutSample(pcm.data() + 3, 4000);
    ASSERT_TRUE(NET_VIG_EncodeG726Frame(encHandle, pcm.data() + 1, coded.data(), 1));
    EXPECT_EQ(coded[0] >> 4, 0x5);
    EXPECT_EQ(coded[80], 0x44) << "80 coded bytes";
    BYTE frame[80] = {0x50};
    ASSERT_TRUE(NET_VIG_DecodeG726Frame(decHandle, frame, out.data() + 1, 1));
    EXPECT_EQ(GetSample(out.data() + 1), 30);
    EXPECT_EQ(GetSample(out.data() + 3), 32);
    EXPECT_EQ(out[0], 0xCD);

    struct Bad {
        LPARAM handle;
        bool nullIn, nullOut;
    };
    for (Bad b : {Bad{0, false, false}, Bad{-1, false, false}, Bad{decHandle, true, false}, Bad{decHandle, false, true}}) {
        EXPECT_FALSE(NET_VIG_DecodeG726Frame(b.handle, b.nullIn ? nullptr : frame, b.nullOut ? nullptr : out.data(), 0));
        EXPECT_EQ(NET_VIG_GetLastError(), 17u);
        EXPECT_FALSE(NET_VIG_EncodeG726Frame(b.handle == decHandle ? encHandle : b.handle,
                                             b.nullIn ? nullptr : pcm.data(), b.nullOut ? nullptr : coded.data(), 0));
        EXPECT_EQ(NET_VIG_GetLastError(), 17u);
    }
    NET_VIG_ReleaseG726Decoder(0);
    NET_VIG_ReleaseG726Decoder(-1);
    NET_VIG_ReleaseG726Encoder(encBlock);
    NET_VIG_ReleaseG726Decoder(decBlock);
}

}  // namespace
