// The play-control binding and the player factories: reference-counted load
// and unload, names the library lacks, players that cannot be made, the pool
// limit and the run-time type checks of the destroy functions.
#include <vector>

#include "PlayerTestSupport.h"

using namespace playertest;

namespace {

// Creates and destroys players, then checks the effect from outside through the load count and the
// raw function table that TableEntry reads. A test names its library with UseFake or UseLibrary
// before the first create, because the load uses the path set by then. The players hold the
// counted references, while m_fake keeps a separate handle on the same library. That handle lets a
// test script the fake beforehand and read its recorded calls after the last player is gone.
class PlayerBindingTest : public PlayerTest {};

// Skips optional rows, so a library without Vidmo_GetVolume still counts as bound, while one
// without Vidmo_ReversePlay does not.
bool AllRequiredBound() {
    size_t count = 0;
    const SoftPlayerBinding *rows = SoftPlayerBindings(&count);
    for (size_t i = 0; i < count; ++i)
        if (rows[i].need == SoftPlayerNeed::Required && *TableEntry(rows[i].name) == nullptr) return false;
    return true;
}

// Looks at optional rows too: a single pointer left behind after an unload makes this false.
bool NoneBound() {
    size_t count = 0;
    const SoftPlayerBinding *rows = SoftPlayerBindings(&count);
    for (size_t i = 0; i < count; ++i)
        if (*TableEntry(rows[i].name) != nullptr) return false;
    return true;
}

TEST_F(PlayerBindingTest, TheBindingListsTheSixtyTwoNamesInOrderAndTheOptionalGetter) {
    size_t count = 0;
    const SoftPlayerBinding *rows = SoftPlayerBindings(&count);
    std::vector<std::string> required;
    std::vector<std::string> optional;
    // Splitting keeps the table order, so an index into required counts required rows alone,
    // wherever the optional row stands in the table.
    for (size_t i = 0; i < count; ++i)
        (rows[i].need == SoftPlayerNeed::Required ? required : optional).push_back(rows[i].name);
    // An assert, since the fixed indexes below reach 61 and would run past a shorter list.
    ASSERT_EQ(required.size(), 62u);
    const struct {
        size_t index;
        const char *name;
    } fixed[] = {{0, "Vidmo_GetCaps"},          {16, "Vidmo_OpenStream"},         {22, "Vidmo_GetPort"},
                 {23, "Vidmo_FreePort"},        {46, "Vidmo_InputVideoData"},     {49, "Vidmo_RigisterDrawFun"},
                 {50, "Vidmo_GetLastError"},    {51, "Vidmo_InitDDrawDevice"},    {58, "Vidmo_ReversePlay"},
                 {61, "Vidmo_GetSdkVersion"}};
    // Indexes start at 0 and binding numbers at 1, so index 61 is reported as number 62.
    for (const auto &row : fixed) EXPECT_EQ(required[row.index], row.name) << "binding number " << row.index + 1;
    EXPECT_EQ(optional, std::vector<std::string>{"Vidmo_GetVolume"});
}

TEST_F(PlayerBindingTest, TwoPlayersLoadOnceAndTheLastDestroyUnloads) {
    UseFake();
    EXPECT_TRUE(NoneBound());
    IPlayerInterface *first = CreateSoftDecodePlayer();
    IPlayerInterface *second = CreateSoftDecodePlayer();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 2);
    EXPECT_TRUE(AllRequiredBound());
    int32_t firstPort = -1, secondPort = -1;
    EXPECT_EQ(first->GetPort(&firstPort), 0);
    EXPECT_EQ(second->GetPort(&secondPort), 0);
    EXPECT_NE(firstPort, secondPort);

    EXPECT_EQ(DestroySoftDecodePlayer(first), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1);
    EXPECT_TRUE(AllRequiredBound());
    // The port given back must be that of the destroyed player; the second player keeps its own
    // and still works on the next line.
    EXPECT_EQ(m_fake.LastArgs("Vidmo_FreePort"), std::to_string(firstPort));
    EXPECT_EQ(second->Stop(), 0);

    EXPECT_EQ(DestroySoftDecodePlayer(second), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
    EXPECT_TRUE(NoneBound());
    EXPECT_EQ(UnloadSoftPlayerLib(), 0) << "an unload without a reference changes nothing";
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
}

TEST_F(PlayerBindingTest, ALibraryWithoutOneFunctionStillLoads) {
    UseFake(FAKE_PLAYCTL_NO_REVERSEPLAY_PATH);
    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    // Vidmo_ReversePlay is a required row, yet its absence leaves a null entry instead of failing
    // the load. The cost is paid at the call: -1 with error 65, while the other operations go on
    // working.
    EXPECT_EQ(*TableEntry("Vidmo_ReversePlay"), nullptr);
    EXPECT_EQ(player->ReversePlay(), -1);
    EXPECT_EQ(LastError(), 65);
    EXPECT_EQ(player->Play(nullptr), 0);
    EXPECT_EQ(player->Pause(), 0);
    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
}

TEST_F(PlayerBindingTest, NoPlayerWhenTheLibraryCannotBeLoaded) {
    LogCapture log;
    UseLibrary(std::string(VV_BINARY_DIR) + "/no-such-dir/libvidmoctl.so");
    EXPECT_EQ(LoadSoftPlayerLib(), -1);
    EXPECT_EQ(CreateSoftDecodePlayer(), nullptr);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
    EXPECT_TRUE(log.Contains("Load Vidmoctl failed[syserr: "));
}

// In these cases the library itself loads and creation fails afterwards, so the create has to drop
// the reference it took. The causes are a missing Vidmo_GetPort, a refused call and a port number
// out of range; all three end in error 51.
TEST_F(PlayerBindingTest, NoPlayerWithoutAPlayPort) {
    struct Case {
        const char *library;
        bool scriptRefusal;
        DWORD scriptedPort;  // 0: the fake's own choice
        const char *expectedLog;
    };
    const Case cases[] = {
        {FAKE_PLAYCTL_NO_GETPORT_PATH, false, 0, "ISoftDecodePlayer[00000000] get player port failed"},
        {FAKE_PLAYCTL_PATH, true, 0, "get player port failed"},
        {FAKE_PLAYCTL_PATH, false, 600, "get player port failed"},  // beyond the 512 ports of the table
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library);
        LogCapture log;
        UseFake(c.library);
        if (c.scriptRefusal) m_fake.SetResult("Vidmo_GetPort", FALSE);
        if (c.scriptedPort) m_fake.SetValue("Vidmo_GetPort", c.scriptedPort);
        EXPECT_EQ(CreateSoftDecodePlayer(), nullptr);
        EXPECT_EQ(LastError(), 51);
        EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
        EXPECT_TRUE(log.Contains(c.expectedLog));
        // Port 600 was granted by the library before the player turned it down, so it must be
        // handed back or it would stay taken.
        if (c.scriptedPort) {
            EXPECT_EQ(m_fake.LastArgs("Vidmo_FreePort"), std::to_string(c.scriptedPort));
        }
        // Open overwrites the handle without freeing the old one, so each pass closes it before
        // the next UseFake.
        m_fake.Close();
    }
}

TEST_F(PlayerBindingTest, The513thPlayerGetsNoBlock) {
    UseFake();
    std::vector<IPlayerInterface *> players;
    for (int i = 0; i < 512; ++i) {
        players.push_back(CreateSoftDecodePlayer());
        ASSERT_NE(players.back(), nullptr) << i;
    }
    // A block is claimed before a port is requested. With 512 blocks in use the create stops
    // there, which is why the port count stays at 512 and the load count does not rise.
    EXPECT_EQ(CreateSoftDecodePlayer(), nullptr);
    EXPECT_EQ(m_fake.Calls("Vidmo_GetPort"), 512) << "the 513th never asked for a port";
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 512);
    for (IPlayerInterface *player : players) EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 0);
    IPlayerInterface *again = CreateSoftDecodePlayer();
    EXPECT_NE(again, nullptr) << "blocks return to the pool";
    EXPECT_EQ(DestroySoftDecodePlayer(again), 0);
}

TEST_F(PlayerBindingTest, DestroyRefusesNullAndPlayersOfTheOtherKind) {
    UseFake();
    IPlayerInterface *player = CreateSoftDecodePlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(DestroySoftDecodePlayer(nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(DestroyHardDecodePlayer(nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // A live player of the wrong kind is refused just like null, with -1 and error 17, and stays
    // usable: the Stop and the proper destroy below still succeed.
    EXPECT_EQ(DestroyHardDecodePlayer(player), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(GetSoftPlayerLibRefCount(), 1) << "nothing was freed";
    EXPECT_EQ(m_fake.Calls("Vidmo_FreePort"), 0);
    EXPECT_EQ(player->Stop(), 0);
    EXPECT_EQ(DestroySoftDecodePlayer(player), 0);
}

TEST_F(PlayerBindingTest, NoCardPlayerWhileNoCardIsOpen) {
    // The decode-card library loads; only the card is not open.
    ASSERT_EQ(GetGlobalCtrl()->SetDecaroPath(VV_BINARY_DIR "/lib/libdecaro.so"), 0);
    LogCapture log;
    // Index -1 leaves the choice of channel open and 2 names one; both give error 4 but write
    // different log lines.
    EXPECT_EQ(CreateHardDecodePlayer(-1), nullptr);
    EXPECT_EQ(LastError(), 4);
    EXPECT_EQ(CreateHardDecodePlayer(2), nullptr);
    EXPECT_EQ(LastError(), 4);
    EXPECT_TRUE(log.Contains("decaro get channel index failed, possibly no channel could be used"));
    EXPECT_TRUE(log.Contains("decaro specified channel index[2] invalid"));
}

}  // namespace
