// The hard-decode player over the scripted fake card: making players on free
// and given channels with their library references, and the 62 operations
// (forwarding with the channel's handle, the values converted on the way,
// card refusals, functions the library lacks, operations a card player does
// not offer).
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CardTestSupport.h"
#include "module/player/HardDecodePlayer.h"
#include "module/player/PlayerInterface.h"

namespace {

using namespace cardtest;

// Puts a hard player between the test and a scripted card, then compares what the player returns
// with what the card was given. A test opens the card with a chosen number of channels, makes
// players on them and scripts values or refusals by entry name. Return values separate the
// outcomes: 0 is success, -1 a failure with the last error set, and -2 an operation that a card
// player does not offer. One table of forwarding operations serves both the complete library and
// the one that lacks nearly everything.
constexpr int32_t kRefused = static_cast<int32_t>(0x80000003u);

class HardPlayerTest : public CardTest {
protected:
    // The channel count is scripted before the opening, which reads it once. A failing ASSERT
    // leaves only this helper and not the test, so the tests check the players they make as well.
    void OpenFakeCard(const std::string &fake, int64_t channels) {
        UseFake(fake);
        m_fake.setValue("HW_InitDecDevice", channels);
        ASSERT_EQ(OpenCard(), channels);
    }
    // Players are destroyed first so that each gives back its own reference; the base teardown
    // then releases the card and drops whatever is left.
    void TearDown() override {
        for (IPlayerInterface *player : m_players) DestroyHardDecodePlayer(player);
        CardTest::TearDown();
    }
    // Remembers each player it makes for the teardown. A refused request returns null and is not
    // recorded.
    IPlayerInterface *Make(int32_t channel) {
        IPlayerInterface *player = CreateHardDecodePlayer(channel);
        if (player) m_players.push_back(player);
        return player;
    }
    void Destroy(IPlayerInterface *player) {
        // Taken off the list before it is destroyed, or the teardown would destroy the same player
        // a second time.
        std::erase(m_players, player);
        EXPECT_EQ(DestroyHardDecodePlayer(player), 0);
    }
    std::vector<IPlayerInterface *> m_players;
};

int32_t PortOf(IPlayerInterface *player) {
    // -7 is no possible port, so a call that succeeds without writing the port is noticed.
    int32_t port = -7;
    EXPECT_EQ(player->GetPort(&port), 0);
    return port;
}

TEST_F(HardPlayerTest, ChannelsAreTakenFreeOrAsGiven) {
    OpenFakeCard("fakedecaro", 2);
    LogCapture log;
    IPlayerInterface *first = Make(-1);
    IPlayerInterface *second = Make(-1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(PortOf(first), 0);
    EXPECT_EQ(PortOf(second), 1);
    EXPECT_EQ(GetHardPlayerLibRefCount(), 3) << "the card and each player hold a reference";
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);

    // Both channels are taken, and a request for any free one does not share; only a request that
    // names its channel does.
    EXPECT_EQ(Make(-1), nullptr);
    EXPECT_EQ(LastError(), 4) << "every channel is in use";
    EXPECT_EQ(Make(2), nullptr);
    EXPECT_EQ(LastError(), 4) << "an index outside the table";
    EXPECT_EQ(GetHardPlayerLibRefCount(), 3) << "failed makes give their reference back";

    IPlayerInterface *shared = Make(1);
    ASSERT_NE(shared, nullptr) << "a given busy channel is shared";
    EXPECT_EQ(PortOf(shared), 1);
    int32_t handle = 0;
    EXPECT_EQ(shared->GetChannelHandle(&handle), 0);
    // The fake's handles start at 0x200 by default, so channel 1 has 0x201, the same for each
    // player on it.
    EXPECT_EQ(handle, 0x201);
    EXPECT_TRUE(log.Contains("decaro get channel index[0]"));
    EXPECT_TRUE(log.Contains("decaro get channel index failed, possibly no channel could be used"));
    EXPECT_TRUE(log.Contains("decaro specified channel index[2] invalid"));
    EXPECT_TRUE(log.Contains("Channel[1] in Decaro is used!"));

    // A destroyed player frees its channel for the next free request.
    Destroy(first);
    // Channel 0 is the only one without a player, since channel 1 still has two, so the free
    // request has to land there.
    IPlayerInterface *again = Make(-1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(PortOf(again), 0);

    // The refused call leaves the player alive and still listed, so the teardown destroys it in
    // the proper way.
    EXPECT_EQ(DestroySoftDecodePlayer(again), -1);
    EXPECT_EQ(LastError(), 17) << "a hard player is not a soft one";
    EXPECT_EQ(DestroyHardDecodePlayer(nullptr), -1);
    EXPECT_EQ(LastError(), 17);
}

TEST_F(HardPlayerTest, AtMostSixtyFourPlayers) {
    OpenFakeCard("fakedecaro", 1);
    // All 64 share the one channel, which shows that the limit is on players and not on channels.
    for (int i = 0; i < 64; ++i) ASSERT_NE(Make(0), nullptr) << i;
    EXPECT_EQ(Make(0), nullptr);
    // 64 players and the open card make 65; the refused request has given its reference back.
    EXPECT_EQ(GetHardPlayerLibRefCount(), 65);
}

// One forwarding operation: its card function, the call, and the arguments
// after the handle the card must see.
struct Forward {
    const char *entry;
    std::function<int32_t(IPlayerInterface *)> call;
    // A -1 inside the list skips that argument; it stands where the card receives a pointer.
    std::vector<int64_t> args;  // from the second argument on; empty: not checked
};

const char kPath[] = "/tmp/a.mp4";
const uint8_t kHeader[40] = {1, 2, 3};

// The rows also fix the conversions on the way: stream mode 1 reaches the card as 0 and mode 0 as
// 3, and a position becomes whole percent, so 0.505 gives 50 and 1.0 gives 100. Pause and Resume
// share one card function with 1 and 0, and a null draw callback goes to the function that ends
// drawing. An entry may appear in several rows, so callers compare counts with the value before
// the call.
std::vector<Forward> Forwards() {
    return {
        {"HW_OpenFile", [](IPlayerInterface *p) { return p->OpenFile(kPath); }, {}},
        {"HW_CloseFile", [](IPlayerInterface *p) { return p->CloseFile(); }, {}},
        {"HW_SetStreamOpenMode", [](IPlayerInterface *p) { return p->SetStreamOpenMode(1); }, {0}},
        {"HW_SetStreamOpenMode", [](IPlayerInterface *p) { return p->SetStreamOpenMode(0); }, {3}},
        {"HW_OpenStream", [](IPlayerInterface *p) { return p->OpenStream(kHeader, 40); }, {-1, 40}},
        {"HW_CloseStream", [](IPlayerInterface *p) { return p->CloseStream(); }, {}},
        {"HW_OpenStreamEx", [](IPlayerInterface *p) { return p->OpenStreamEx(kHeader, 40); }, {-1, 40}},
        {"HW_CloseStreamEx", [](IPlayerInterface *p) { return p->CloseStreamEx(); }, {}},
        {"HW_Stop", [](IPlayerInterface *p) { return p->Stop(); }, {}},
        {"HW_InputAudioData", [](IPlayerInterface *p) { return p->InputAudioData(kHeader, 8); }, {-1, 8}},
        {"HW_GetPictureSize",
         [](IPlayerInterface *p) {
             int32_t w = 0, h = 0;
             return p->GetPictureSize(&w, &h);
         },
         {}},
        {"HW_GetYV12Image",
         [](IPlayerInterface *p) {
             uint8_t picture[24];
             return p->GetYV12Image(picture, sizeof picture);
         },
         {-1, 24}},
        {"HW_SetVolume", [](IPlayerInterface *p) { return p->SetVolume(0x12345 & 0xFFFF); }, {0x2345}},
        {"HW_Pause", [](IPlayerInterface *p) { return p->Pause(); }, {1}},
        {"HW_Pause", [](IPlayerInterface *p) { return p->Resume(); }, {0}},
        {"HW_SetPlayPos", [](IPlayerInterface *p) { return p->SetPlayPos(0.505f); }, {50}},
        {"HW_SetPlayPos", [](IPlayerInterface *p) { return p->SetPlayPos(1.0f); }, {100}},
        {"HW_PlaySound", [](IPlayerInterface *p) { return p->PlaySound(); }, {}},
        {"HW_StopSound", [](IPlayerInterface *p) { return p->StopSound(); }, {}},
        {"HW_SetAudioPreview", [](IPlayerInterface *p) { return p->SetAudioPreview(0); }, {0}},
        {"HW_StopRegisterDrawFun", [](IPlayerInterface *p) { return p->RigisterDrawFun(nullptr, nullptr); }, {}},
    };
}

TEST_F(HardPlayerTest, OperationsForwardWithTheChannelHandle) {
    OpenFakeCard("fakedecaro", 3);
    // Takes channel 0, so the player under test sits on channel 1. Its handle 0x201 then differs
    // from both the first handle and its own index.
    Make(-1);
    IPlayerInterface *player = Make(-1);
    ASSERT_NE(player, nullptr);
    for (const Forward &f : Forwards()) {
        SCOPED_TRACE(f.entry);
        const int32_t before = m_fake.Calls(f.entry);
        EXPECT_EQ(f.call(player), 0) << LastError();
        ASSERT_EQ(m_fake.Calls(f.entry), before + 1);
        EXPECT_EQ(m_fake.Arg(f.entry, 0), 0x201) << "the handle of channel 1 goes first";
        for (size_t i = 0; i < f.args.size(); ++i) {
            if (f.args[i] == -1) continue;
            // The list starts after the handle, so its element i is the card's argument i + 1.
            EXPECT_EQ(m_fake.Arg(f.entry, static_cast<int32_t>(i + 1)), f.args[i]) << i;
        }

        // A refusal: -1, error 68, the card's result kept.
        m_fake.setResult(f.entry, kRefused);
        EXPECT_EQ(f.call(player), -1);
        EXPECT_EQ(LastError(), 68);
        EXPECT_EQ(player->GetLastError(), static_cast<uint32_t>(kRefused));
        // Cleared because the next row may use the same card function and expects it to succeed
        // first.
        m_fake.setResult(f.entry, 0);
    }
}

TEST_F(HardPlayerTest, PlayBuildsTheDisplayRecordFromTheSessionsValues) {
    OpenFakeCard("fakedecaro", 1);
    IPlayerInterface *player = Make(0);
    ASSERT_NE(player, nullptr);
    // As the live-view session holds them: region x, y, width, height, then the two card words.
    uintptr_t held[6] = {10, 20, 300, 200, 7, 8};
    ASSERT_EQ(player->Play(held), 0);
    // Play moves the two card words to the front: 10, 20, 300, 200, 7, 8 becomes 7, 8, 10, 20,
    // 300, 200, with a last field of 0. For this entry the fake numbers the fields of the record
    // and not the arguments of the call.
    const std::vector<int64_t> record = {7, 8, 10, 20, 300, 200, 0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m_fake.Arg("HW_SetDisplayPara", i), record[i]) << i;
    EXPECT_EQ(m_fake.Calls("HW_Play"), 1);
    EXPECT_EQ(m_fake.Arg("HW_Play", 0), 0x200);

    // The display record of a running view goes to the card in its own order.
    uintptr_t reset[6] = {1, 2, 3, 4, 5, 6};
    // SetDisplayPara takes six values of the same type but passes them on unmoved, so an array
    // laid out for Play would put the region in the wrong fields here.
    ASSERT_EQ(player->SetDisplayPara(reset), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m_fake.Arg("HW_SetDisplayPara", i), i + 1) << i;
    EXPECT_EQ(m_fake.Arg("HW_SetDisplayPara", 6), 0);

    LogCapture log;
    m_fake.setResult("HW_SetDisplayPara", kRefused);
    // The display record is sent before the play call, and its refusal ends the operation there.
    EXPECT_EQ(player->Play(held), -1);
    EXPECT_EQ(LastError(), 68);
    EXPECT_EQ(m_fake.Calls("HW_Play"), 1) << "no play after a refused display record";
    EXPECT_TRUE(log.Contains("card channel [0] HW_SetDisplayPara[10-20-300-200] failed[0x80000003]"));
    m_fake.setResult("HW_SetDisplayPara", 0);
    // Now the record is accepted and only the play call fails; the caller sees the same -1 and 68.
    m_fake.setResult("HW_Play", kRefused);
    EXPECT_EQ(player->Play(held), -1);
    EXPECT_EQ(LastError(), 68);
}

TEST_F(HardPlayerTest, ValuesComingBackFromTheCard) {
    OpenFakeCard("fakedecaro", 1);
    IPlayerInterface *player = Make(0);
    ASSERT_NE(player, nullptr);
    // The card counts the position in percent and the player returns a fraction, so 37 comes back
    // as 0.37.
    m_fake.setValue("HW_GetPlayPos", 37);
    EXPECT_FLOAT_EQ(player->GetPlayPos(), 0.37f);
    m_fake.setValue("HW_GetCurrentFrameTime", 12);
    EXPECT_EQ(player->GetPlayedTime(), 12u);
    // Both getters read the card's current frame time; they differ in signedness and in what they
    // return on failure.
    EXPECT_EQ(player->GetSpecialData(), 12);
    m_fake.setValue("HW_GetPlayedFrames", 250);
    EXPECT_EQ(player->GetPlayedFrames(), 250u);
    m_fake.setValue("HW_GetFileTime", 61);
    EXPECT_EQ(player->GetFileTime(), 61u);
    m_fake.setValue("HW_GetFileTotalFrames", 1525);
    EXPECT_EQ(player->GetFileTotalFrames(), 1525u);
    // The fake takes both dimensions in one value, the width in the upper 32 bits and the height
    // in the lower.
    m_fake.setValue("HW_GetPictureSize", (int64_t(704) << 32) | 576);
    int32_t w = 0, h = 0;
    ASSERT_EQ(player->GetPictureSize(&w, &h), 0);
    EXPECT_EQ(w, 704);
    EXPECT_EQ(h, 576);

    struct Failing {
        const char *entry;
        // The getters return float, signed and unsigned values; double holds all the results used
        // here exactly enough to compare them with one type.
        std::function<double()> call;
        double failed;
    } failing[] = {
        {"HW_GetPlayPos", [&] { return player->GetPlayPos(); }, 0.0},
        {"HW_GetCurrentFrameTime", [&] { return player->GetPlayedTime(); }, 0.0},
        {"HW_GetCurrentFrameTime", [&] { return player->GetSpecialData(); }, -1.0},
        {"HW_GetPlayedFrames", [&] { return player->GetPlayedFrames(); }, 0.0},
        {"HW_GetFileTime", [&] { return player->GetFileTime(); }, 0.0},
        {"HW_GetFileTotalFrames", [&] { return player->GetFileTotalFrames(); }, 0.0},
    };
    for (const Failing &f : failing) {
        SCOPED_TRACE(f.entry);
        m_fake.setResult(f.entry, kRefused);
        // The values scripted above are still set, so a result of 0 or -1 shows that the refusal
        // wins over the value. Since 0 is also a normal reading, only the last error tells the two
        // apart.
        EXPECT_EQ(f.call(), f.failed);
        EXPECT_EQ(LastError(), 68);
        m_fake.setResult(f.entry, 0);
    }
}

TEST_F(HardPlayerTest, InputDataReturnsWhatTheCardAccepted) {
    OpenFakeCard("fakedecaro", 1);
    IPlayerInterface *player = Make(0);
    ASSERT_NE(player, nullptr);
    uint8_t data[300] = {};
    // Without a scripted value the fake accepts the whole buffer.
    EXPECT_EQ(player->InputData(data, sizeof data), 300);
    m_fake.setValue("HW_InputData", 100);
    EXPECT_EQ(player->InputData(data, sizeof data), 100) << "the rest is the caller's to feed again";
    // Leaves a known card result behind, so an unwanted overwrite by the data call below would
    // show.
    m_fake.setResult("HW_Stop", 5);
    player->Stop();
    const int32_t recorded = CardLastResult();
    m_fake.setValue("HW_InputData", 0);
    // Nothing accepted is reported as a failure and not as a count of 0.
    EXPECT_EQ(player->InputData(data, sizeof data), -1);
    EXPECT_EQ(LastError(), 68);
    EXPECT_EQ(CardLastResult(), recorded) << "the byte count is not a card result";
}

TEST_F(HardPlayerTest, SoundAudioPreviewDrawingAndCapture) {
    OpenFakeCard("fakedecaro", 6);
    // Channel 5 has the odd handle 0x205, so the halving checked further down really drops a bit.
    IPlayerInterface *player = Make(5);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetSoundMode(), 0);
    ASSERT_EQ(player->PlaySound(), 0);
    // The mode follows the card's answer: it changes only after the card has accepted the call.
    EXPECT_EQ(player->GetSoundMode(), 1);
    m_fake.setResult("HW_StopSound", kRefused);
    EXPECT_EQ(player->StopSound(), -1);
    EXPECT_EQ(player->GetSoundMode(), 1) << "a refused stop leaves the sound on";
    m_fake.setResult("HW_StopSound", 0);
    ASSERT_EQ(player->StopSound(), 0);
    EXPECT_EQ(player->GetSoundMode(), 0);

    // Switching the preview on routes the channel's sound first.
    ASSERT_EQ(player->SetAudioPreview(1), 0);
    EXPECT_EQ(m_fake.Arg("SetDecoderAudioOutput", 0), 0x205);
    EXPECT_EQ(m_fake.Arg("SetDecoderAudioOutput", 1), 1);
    // The output number is half the handle, rounded down: 0x205 >> 1 is 0x102, the same as for
    // 0x204, so two neighbouring channels share one.
    EXPECT_EQ(m_fake.Arg("SetDecoderAudioOutput", 2), 0x205 >> 1);
    EXPECT_EQ(m_fake.Arg("HW_SetAudioPreview", 1), 1);
    m_fake.setResult("SetDecoderAudioOutput", kRefused);
    EXPECT_EQ(player->SetAudioPreview(1), -1);
    EXPECT_EQ(LastError(), 68);
    EXPECT_EQ(m_fake.Calls("HW_SetAudioPreview"), 1) << "no preview when the routing was refused";
    // The routing is still scripted to refuse, so success here shows that it is not called when
    // switching off.
    EXPECT_EQ(player->SetAudioPreview(0), 0) << "switching off needs no routing";

    int user = 0;
    // A lambda without captures converts to a plain function pointer, whose address can then be
    // compared with what the card received.
    PlayerDrawFun draw = [](LONG, HDC, void *) {};
    ASSERT_EQ(player->RigisterDrawFun(draw, &user), 0);
    EXPECT_EQ(m_fake.Arg("HW_RegisterDrawFun", 0), 0x205);
    EXPECT_EQ(m_fake.Arg("HW_RegisterDrawFun", 1), static_cast<int64_t>(reinterpret_cast<uintptr_t>(draw)));
    EXPECT_EQ(m_fake.Arg("HW_RegisterDrawFun", 2), static_cast<int64_t>(reinterpret_cast<uintptr_t>(&user)));

    char picture[24] = {};
    ASSERT_EQ(player->ConvertToBmpFile(picture, 24, 4, 4, 3, kPath), 0);
    EXPECT_EQ(m_fake.Arg("HW_ConvertToBmpFile", 1), 24);
    EXPECT_EQ(m_fake.Arg("HW_ConvertToBmpFile", 2), 4);
    // The player takes the path as its sixth value, but the card gets it at index 4, because the
    // picture type 3 is left out.
    EXPECT_EQ(m_fake.Arg("HW_ConvertToBmpFile", 4), static_cast<int64_t>(reinterpret_cast<uintptr_t>(kPath)));
    EXPECT_EQ(m_fake.Arg("HW_ConvertToBmpFile", 5), 0) << "no channel handle; the picture type is not passed";
}

TEST_F(HardPlayerTest, OperationsACardPlayerDoesNotOffer) {
    OpenFakeCard("fakedecaro", 1);
    IPlayerInterface *p = Make(0);
    ASSERT_NE(p, nullptr);
    // 99 is a marker set beforehand; finding it unchanged at the end shows that no call in between
    // touched the last error.
    SetSdkLastError(99);
    uint32_t count = 0;
    uint16_t volume = 0;
    // The calls run in the order written while the array is being filled, so a failing index below
    // points to the operation at that place.
    const int32_t results[] = {
        p->SetOverlayModeOn(0, 0), p->SetOverlayModeOff(), p->SetSecretKey(1, "k", 128), p->ReversePlay(),
        p->GetSystemTime(nullptr), p->SetPlayedTimeEx(1), p->RefreshPlay(), p->SetDisplayBuf(3),
        p->GetDisplayBuf(&count), p->ThrowBFrameNum(1), p->PlaySoundShare(), p->StopSoundShare(),
        p->GetVolume(&volume), p->CheckDiscontinuousFrameNum(1), p->SetDecCallBack(nullptr, nullptr),
        p->SetDisplayCallBack(nullptr, nullptr), p->ResetSourceBuffer(), p->ResetBuffer(1), p->Fast(), p->Slow(),
        p->OneByOne(), p->OneByOneBack(), p->SetFileEndCallback(nullptr, nullptr),
        p->ConvertToJpegFile(nullptr, 0, 0, 0, 0, kPath), p->GetBMP(nullptr, 0, &count),
        p->GetJPEG(nullptr, 0, &count)};
    for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) EXPECT_EQ(results[i], -2) << i;
    // These two return unsigned values and cannot give -2, so they answer 0.
    EXPECT_EQ(p->GetSourceBufferRemain(), 0u);
    EXPECT_EQ(p->GetSdkVersion(), 0u);
    EXPECT_EQ(LastError(), 99) << "none of them sets an error";
}

TEST_F(HardPlayerTest, FunctionsTheLibraryLacksGiveError67) {
    OpenFakeCard("fakedecaro_minimal", 1);
    // Making a player works even with this library, because it needs only the channel that the
    // opening provided.
    IPlayerInterface *player = Make(0);
    ASSERT_NE(player, nullptr);
    uintptr_t held[6] = {0, 0, 10, 10, 0, 0};
    uint8_t data[8] = {};
    for (const Forward &f : Forwards()) {
        SCOPED_TRACE(f.entry);
        // Cleared before each call, so the 67 must come from this operation and not from the one
        // before.
        SetSdkLastError(0);
        EXPECT_EQ(f.call(player), -1);
        EXPECT_EQ(LastError(), 67);
    }
    // Operations that are not in the shared table because they use several card functions or need
    // their own argument checks. The two getters return a value and not a status, so their failure
    // value 0 is turned into -1 to fit the common check.
    const std::function<int32_t()> more[] = {
        [&] { return player->Play(held); },
        [&] { return player->InputData(data, 8); },
        [&] { return player->SetAudioPreview(1); },
        [&] { return player->SetDisplayPara(held); },
        [&] { return player->RigisterDrawFun([](LONG, HDC, void *) {}, nullptr); },
        [&] { return player->ConvertToBmpFile(nullptr, 0, 0, 0, 0, kPath); },
        [&] { return player->GetPlayedTime() == 0 ? -1 : 0; },
        [&] { return player->GetPlayPos() == 0.0f ? -1 : 0; },
    };
    for (size_t i = 0; i < sizeof more / sizeof more[0]; ++i) {
        SetSdkLastError(0);
        EXPECT_EQ(more[i](), -1) << i;
        EXPECT_EQ(LastError(), 67) << i;
    }
}

}  // namespace
