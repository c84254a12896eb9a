// The codec frame layer: frame sizes, unaligned caller buffers, instance
// ownership and the errors a caller sees.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "base/codec/G711.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/globalcontrol/GlobalCtrl.h"

namespace {

// code starts at 0, the value the tests also set beforehand, so a nonzero result comes from a call
// made since.
int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

TEST(VoiceCodecFrame, G711EncodesTheCountGivenAndLeavesTheRest) {
    for (uint32_t count : {160u, 320u, 1u}) {
        SCOPED_TRACE(count);
        // The extra byte in front shifts the samples to an odd address, so the encoder may not
        // assume that its input is aligned for 16-bit reads.
        std::vector<uint8_t> pcm(2 * count + 1);
        for (uint32_t i = 0; i < count; ++i) {
            int16_t v = (int16_t)(i * 97 - 16000);
            memcpy(&pcm[1 + 2 * i], &v, 2);  // odd address
        }
        // The last byte is a guard: exactly count bytes may be written, even for a count of 1.
        std::vector<uint8_t> coded(count + 1, 0xC3);
        ASSERT_EQ(EncodeG711Frame(2, count, &pcm[1], coded.data()), 1);
        for (uint32_t i = 0; i < count; ++i) {
            int16_t v = (int16_t)(i * 97 - 16000);
            ASSERT_EQ(coded[i], G711ALawCompress(v)) << i;
        }
        EXPECT_EQ(coded[count], 0xC3);
    }
    // Cleared first, so that the 17 below must come from the refused call.
    SetSdkLastError(0);
    uint8_t out[160];
    EXPECT_EQ(EncodeG711Frame(0, 160, nullptr, out), 0);
    EXPECT_EQ(LastError(), 17);
}

TEST(VoiceCodecFrame, G726InstancesAreAlignedBlocksOwnedByTheLayer) {
    void *encInstance = nullptr, *decInstance = nullptr;
    intptr_t enc = InitG726Encoder(&encInstance);
    intptr_t dec = InitG726Decoder(&decInstance);
    ASSERT_NE(enc, kNoCodecHandle);
    ASSERT_NE(dec, kNoCodecHandle);
    // The handle is the address of the instance as an integer. Frames are coded through the
    // pointer and released through the handle, so the two must agree.
    EXPECT_EQ(reinterpret_cast<void *>(enc), encInstance);
    EXPECT_EQ(reinterpret_cast<void *>(dec), decInstance);
    EXPECT_EQ(enc % 128, 0);
    EXPECT_EQ(dec % 128, 0);

    int16_t pcm[320] = {};
    uint8_t coded[80];
    G726EncProcessParam ep{pcm, coded, 0, 1};
    EXPECT_EQ(EncodeG726Frame(encInstance, &ep), 1);
    EXPECT_EQ(ep.outputLength, 80u);
    // A G.726 refusal (here: a decode with too little input) is 0 with no error.
    SetSdkLastError(0);
    G726DecProcessParam dp{};
    dp.input = coded;
    dp.output = pcm;
    dp.inputLength = 79;
    EXPECT_EQ(DecodeG726Frame(decInstance, &dp), 0);
    EXPECT_EQ(LastError(), 0);
    // Unlike the short input above, a bad instance pointer does set an error.
    EXPECT_EQ(DecodeG726Frame(reinterpret_cast<void *>(-1), &dp), 0);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(DecodeG726Frame(decInstance, nullptr), 0);

    ReleaseG726Encoder(enc);
    ReleaseG726Decoder(dec);
    // Releasing must also accept handles that own nothing.
    ReleaseG726Decoder(0);
    ReleaseG726Encoder(kNoCodecHandle);
}

TEST(VoiceCodecFrame, G722RefusedRatesLeaveNothingAllocated) {
    SetSdkLastError(0);
    // Keeps whatever the refused call prints out of the test output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(InitG722Decoder(8000), kNoCodecHandle);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LastError(), 41);
    // (the leak check of the test run sees anything left allocated)
    intptr_t dec = InitG722Decoder(24000);
    ASSERT_NE(dec, kNoCodecHandle);
    // One byte of offset plus room for 1280. The 640 bytes of the frame fill indices 1 to 640, so
    // 641 is the first that must keep its value.
    std::vector<uint8_t> coded(80, 0), pcm(1281, 0x11);
    EXPECT_EQ(DecodeG722Frame(dec, coded.data(), pcm.data() + 1), 1);
    EXPECT_EQ(pcm[641], 0x11) << "one frame of 640 bytes at 24 kbit/s";
    ReleaseG722Decoder(dec);
    ReleaseG722Decoder(kNoCodecHandle);
    ReleaseG722Encoder(0);
}

}  // namespace
