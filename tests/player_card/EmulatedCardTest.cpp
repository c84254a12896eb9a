// The card exports and a hard player against the emulated card libdecaro.so,
// which decodes on the play-control library and presents into the display
// window's regions.
#include <fstream>
#include <iterator>
#include <string>

#include "CaptureWindow.h"
#include "CardTestSupport.h"
#include "module/player/PlayerInterface.h"

namespace {

using namespace cardtest;

// Takes the card exports and a hard player through a card that really decodes and draws, so
// results are judged by presents and lit pixels and not by scripted counts. The set-up starts the
// library first and then sets two paths, the play-control library's and the emulator's. One test
// walks the exports from the unopened card to its release; the other plays a file on a channel and
// follows it from opening to capture and close.
class EmulatedCardTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ASSERT_EQ(GetGlobalCtrl()->SetVidmoctlPath(VV_BINARY_DIR "/lib/libvidmoctl.so"), 0);
        UseEmulator();
    }
};

TEST_F(EmulatedCardTest, CardFunctions) {
    // Before the opening nothing is loaded.
    EXPECT_EQ(NET_VIG_RefreshSurface_Card(), FALSE);
    EXPECT_EQ(LastError(), 12);

    ASSERT_EQ(OpenCard(), DECARO_EMU_CHANNELS);
    for (LONG channel = 0; channel < DECARO_EMU_CHANNELS; ++channel) {
        BYTE serial[DECARO_SERIAL_LEN + 1] = {};
        ASSERT_TRUE(NET_VIG_GetSerialNum_Card(channel, serial)) << LastError();
        // The expected text has a fixed 0 in front of the number, so it suits one-digit channel
        // numbers only.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(serial)), "EMUDECARO-CH0" + std::to_string(channel));
    }
    BYTE serial[DECARO_SERIAL_LEN] = {};
    // The channel count itself is the first index past the end and is turned down with 17 before
    // the card is asked.
    EXPECT_EQ(NET_VIG_GetSerialNum_Card(DECARO_EMU_CHANNELS, serial), FALSE);
    EXPECT_EQ(LastError(), 17);

    // A reset channel has no handle any more: the card refuses its serial number.
    EXPECT_TRUE(NET_VIG_ResetDSP_Card(3)) << LastError();
    EXPECT_EQ(NET_VIG_GetSerialNum_Card(3, serial), FALSE);
    EXPECT_EQ(LastError(), 68);
    // The index is still in range, so the call passes the index check and reaches the card. That
    // is why the error is 68 with the card's own handle code, and not 17.
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), static_cast<LONG>(DECARO_ERR_HANDLE));
    EXPECT_TRUE(NET_VIG_ResetDSP_Card(3)) << "a second reset resets the DSP again";

    // A null window is accepted here, while the display set-up below refuses one.
    EXPECT_TRUE(NET_VIG_SetDspErrMsg_Card(0x401, nullptr));
    // No display window yet: the surfaces have nothing to draw on.
    EXPECT_EQ(NET_VIG_RefreshSurface_Card(), FALSE);
    EXPECT_EQ(LastError(), 68);
    EXPECT_EQ(NET_VIG_InitDDraw_Card(nullptr, 0), FALSE) << "the emulator wants a window";
    EXPECT_EQ(LastError(), 68);

    CaptureWindow window(64, 64);
    ASSERT_TRUE(NET_VIG_InitDDraw_Card(window.Handle(), 0)) << LastError();
    EXPECT_TRUE(NET_VIG_RefreshSurface_Card());
    EXPECT_TRUE(NET_VIG_RestoreSurface_Card());
    // The count must still be zero here, because the check after the clear expects exactly one
    // present for each channel.
    EXPECT_EQ(window.Presents(), 0) << "no channel has a picture to show";
    EXPECT_TRUE(NET_VIG_ClearSurface_Card());
    EXPECT_EQ(window.Presents(), DECARO_EMU_CHANNELS) << "every channel's region is painted black";
    EXPECT_TRUE(NET_VIG_ReleaseDDraw_Card());
    // The first release took the display away, so the card has nothing left to release and refuses
    // the second.
    EXPECT_EQ(NET_VIG_ReleaseDDraw_Card(), FALSE);
    EXPECT_EQ(LastError(), 68);

    ASSERT_TRUE(NET_VIG_ReleaseDevice_Card());
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);
    EXPECT_EQ(NET_VIG_GetCardLastError_Card(), -1);
}

// A hard player plays a recording on a card channel: its pictures appear in
// the channel's region of the display window and nowhere else.
TEST_F(EmulatedCardTest, FileShownInTheChannelsRegion) {
    CaptureWindow window(200, 160);
    // The card is still closed, so the window is only kept here and reaches the card with the
    // opening on the next line.
    ASSERT_TRUE(NET_VIG_InitDDraw_Card(window.Handle(), 0));
    ASSERT_EQ(OpenCard(), DECARO_EMU_CHANNELS);
    IPlayerInterface *player = CreateHardDecodePlayer(-1);
    ASSERT_NE(player, nullptr) << LastError();
    ASSERT_EQ(player->OpenFile(VV_MEDIA_DIR "/ceiling_512.mp4"), 0) << LastError();
    EXPECT_GT(player->GetFileTotalFrames(), 0u);
    // The order is x, y, width, height and then two card words. The edges checked below follow
    // from it: 100 + 80 = 180 and 40 + 80 = 120.
    uintptr_t display[6] = {100, 40, 80, 80, 0, 0};
    ASSERT_EQ(player->Play(display), 0) << LastError();
    ASSERT_TRUE(window.WaitForPresents(5));
    const RECT r = window.LastDestination();
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 40);
    EXPECT_EQ(r.right, 180);
    EXPECT_EQ(r.bottom, 120);
    EXPECT_GT(window.LitShare(100, 40, 180, 120), 0.5) << "the fisheye picture fills most of the region";
    EXPECT_EQ(window.LitShare(0, 0, 100, 160), 0.0) << "nothing is drawn left of the region";

    int32_t width = 0, height = 0;
    ASSERT_EQ(player->GetPictureSize(&width, &height), 0);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    // YV12 stores a full luma plane and two quarter-size chroma planes, 3/2 bytes per pixel: 512 x
    // 512 x 3 / 2 = 393216 bytes.
    std::vector<uint8_t> picture(size_t(width) * height * 3 / 2);
    ASSERT_EQ(player->GetYV12Image(picture.data(), uint32_t(picture.size())), 0);
    EXPECT_EQ(player->GetYV12Image(picture.data(), 16), -1) << "a buffer too small is refused";
    EXPECT_EQ(LastError(), 68);
    const std::string bmp = testing::TempDir() + "/card_capture.bmp";
    // The conversion works on the picture fetched above and needs its exact size and dimensions;
    // it does not ask the channel for a new one.
    ASSERT_EQ(player->ConvertToBmpFile(reinterpret_cast<char *>(picture.data()), int32_t(picture.size()), width,
                                       height, 0, bmp.c_str()),
              0)
        << LastError();
    std::ifstream file(bmp, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");

    EXPECT_EQ(player->Pause(), 0);
    EXPECT_EQ(player->Resume(), 0);
    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(player->CloseFile(), 0);
    EXPECT_EQ(player->CloseFile(), -1) << "nothing is open any more";
    EXPECT_EQ(LastError(), 68);
    // The player holds a library reference of its own, so it has to go as well before the count
    // can reach 0 below.
    EXPECT_EQ(DestroyHardDecodePlayer(player), 0);
    ASSERT_TRUE(NET_VIG_ReleaseDevice_Card());
    EXPECT_EQ(GetHardPlayerLibRefCount(), 0);
}

}  // namespace
