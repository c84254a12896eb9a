// Commands on behalf of a login against the device simulator: time-out
// factors, the request a device receives, reply buffers, relogin on a
// forgotten session (bounded), other statuses, user-id checks, push logins,
// and the configuration-file upload.
#include <chrono>

#include "SessionTestSupport.h"
#include "base/protocol/DeviceCommandCode.h"
#include "base/usercontrol/CommandWithUser.h"

using namespace sessiontest;

namespace {

constexpr uint32_t kCmd = 0x20001;
// This upload puts the first 16 bytes of the file into the request itself, while kCmdConfigFile
// puts the file's length there. The tests at the end show both layouts.
constexpr uint32_t kCmdConfigFileWithHead = 0x1111ED;
constexpr uint32_t kCmdConfigFile = 0x111AA0;

// Runs without the fixture, so it calls Init and Fini itself.
TEST(CommandTimeOut, FactorTable) {
    ASSERT_EQ(GetGlobalCtrl()->Init(), 0);
    struct Case {
        uint32_t command;
        uint32_t factor;
    };
    // Several entries with factor 1 sit right beside a listed command: 0x30008 before 0x30009,
    // 0x20141 after 0x20140, 0x20A00 before 0x20A01 and 0x111315 after 0x111314. They catch a
    // lookup that matches a range where single commands are meant.
    const Case cases[] = {
        {0x30009, 12},  {0x110150, 12}, {0x110151, 12}, {0x110152, 12}, {0x110153, 12}, {0x110160, 12},
        {0x110161, 12}, {0x110170, 12}, {0x110171, 12}, {0x20140, 12},  {0x20210, 6},   {0x20211, 6},
        {0x20219, 6},   {0x110040, 6},  {0x110041, 6},  {0x1110AA, 6},  {0x30700, 6},   {0x20A01, 6},
        {0x100032, 6},  {0x40550, 6},   {0x40551, 6},   {0x1110E7, 6},  {0x100080, 6},  {0x110140, 6},
        {0x110141, 6},  {0x2011A, 3},   {0x111205, 3},  {0x111206, 3},  {0x111095, 3},  {0x111096, 3},
        {0x4053D, 3},   {0x1119AE, 3},  {0x111314, 3},  {0x30008, 1},   {0x20141, 1},   {0x10200, 1},
        {0x20A00, 1},   {0x111315, 1},  {0, 1},
    };
    // The products below rest on this base of 5000 ms.
    EXPECT_EQ(GetGlobalCtrl()->GetRecvTimeOut(), 5000u);
    for (const Case &c : cases) {
        EXPECT_EQ(GetCommandTimeOutFactor(c.command), c.factor) << std::hex << c.command;
        // A caller's time-out of 0 asks for the base times the factor, for example 5000 * 3 =
        // 15000 ms for 0x2011A.
        EXPECT_EQ(GetCommandRecvTimeOut(c.command, 0), 5000u * c.factor) << std::hex << c.command;
        // A time-out given by the caller is not multiplied: 4000 stays 4000 even for a command
        // with factor 12.
        EXPECT_EQ(GetCommandRecvTimeOut(c.command, 4000), 4000u) << "the caller's time-out wins";
    }
    EXPECT_EQ(GetCommandRecvTimeOut(0x30009, 0), 60000u);
    GetGlobalCtrl()->SetRecvTimeOut(2000);
    // The base is read at the time of the call: 2000 * 6 = 12000 ms right after the change.
    EXPECT_EQ(GetCommandRecvTimeOut(0x20210, 0), 12000u);
    GetGlobalCtrl()->Fini();
}

class CommandWithUserTest : public SessionTest {
protected:
    // A reply with the given content and the simulator's defaults for everything else.
    static devsim::Reply ContentReply(std::vector<uint8_t> content) {
        devsim::Reply reply;
        reply.content = std::move(content);
        return reply;
    }
};

TEST_F(CommandWithUserTest, RequestCarriesTheLoginsSessionAndTheReplyFillsTheCallersBuffer) {
    device->Guard(*sim, kCmd, ContentReply({0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
    const int32_t u = AddLogin();
    const uint8_t request[4] = {0x00, 0x00, 0x00, 0x02};
    uint8_t reply[16] = {0};
    uint32_t received = 0;
    ASSERT_EQ(SimpleCommandToDvr(u, kCmd, request, sizeof(request), 0, reply, sizeof(reply), &received), 0);
    // The length of the reply's content, not the 16 bytes of room the caller offered.
    EXPECT_EQ(received, 8u);
    const uint8_t expected[8] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};
    EXPECT_EQ(memcmp(reply, expected, sizeof(expected)), 0);

    const std::vector<devsim::Request> seen = RequestsOf(kCmd);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].form, devsim::HeaderForm::NormalV4);
    EXPECT_EQ(seen[0].userId, GetUserCtrl()->GetDevUserID(u));
    EXPECT_EQ(seen[0].version, 99);
    // 32 bytes ahead of the content plus the 4 content bytes. The upload test below has the same
    // 32 in its 48 = 32 + 16.
    EXPECT_EQ(seen[0].totalLength, 36u);
    EXPECT_EQ(seen[0].content, std::vector<uint8_t>({0x00, 0x00, 0x00, 0x02}));
    // AddLogin enters the login without the device seeing a login command, so a count above 0
    // would mean a relogin.
    EXPECT_EQ(device->LoginCount(), 0u);
}

TEST_F(CommandWithUserTest, ReplyContentWithoutACallerBuffer) {
    device->Guard(*sim, kCmd, ContentReply({1, 2, 3}));
    const int32_t u = AddLogin();
    // The front end drops the content it has no buffer for.
    uint32_t received = 0;
    // The missing buffer is no error, and the length still reports the 3 bytes the device sent.
    ASSERT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0, nullptr, 0, &received), 0);
    EXPECT_EQ(received, 3u);
    ASSERT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0), 0);

    // The core hands the link's buffer to its caller.
    void *buffer = nullptr;
    uint32_t length = 0;
    // `buffer` and `length` are passed by reference and set by the call. The memory then belongs
    // to the caller, who releases it with free().
    ASSERT_EQ(CommandWithUser(u, kCmd, nullptr, 0, 0, buffer, length), 0);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(memcmp(buffer, "\x01\x02\x03", 3), 0);
    free(buffer);
}

TEST_F(CommandWithUserTest, ForgottenSessionIsRenewedAndTheCommandRepeated) {
    device->Guard(*sim, kCmd, ContentReply({0x55}));
    const int32_t u = AddLogin();
    const uint32_t oldSession = GetUserCtrl()->GetDevUserID(u);
    device->ForgetSessions();
    uint8_t reply[4] = {0};
    uint32_t received = 0;
    ASSERT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0);
    EXPECT_EQ(received, 1u);
    EXPECT_EQ(reply[0], 0x55);

    // One call makes four requests: the command that is refused, a keep-alive, the login, and the
    // command again.
    const std::vector<uint32_t> expected = {kCmd, CMD_KEEPALIVE, CMD_LOGIN, kCmd};
    EXPECT_EQ(Commands(), expected);
    const std::vector<devsim::Request> sent = RequestsOf(kCmd);
    ASSERT_EQ(sent.size(), 2u);
    // The first try carries the old session id and the repeat the new one. The user table must
    // hold the new id too, or the next command would start with the forgotten session again.
    EXPECT_EQ(sent[0].userId, oldSession);
    EXPECT_EQ(sent[1].userId, device->LastSessionId());
    EXPECT_EQ(GetUserCtrl()->GetDevUserID(u), device->LastSessionId());
}

TEST_F(CommandWithUserTest, ForgottenSessionFailsWith47WhenReloginIsOff) {
    device->Guard(*sim, kCmd);
    // With relogin off, the refusal goes straight back to the caller as error 47.
    GetGlobalCtrl()->EnableRelogon(0);
    const int32_t u = AddLogin();
    device->ForgetSessions();
    // Starts at a value the call would not produce, so the 16 checked below proves that the length
    // is written on failure too.
    uint32_t received = 99;
    EXPECT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0, nullptr, 0, &received), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_EQ(received, 16u) << "the reply header was received";
    // The command went out once, with no keep-alive or login after it.
    EXPECT_EQ(Commands(), std::vector<uint32_t>({kCmd}));
}

TEST_F(CommandWithUserTest, DeviceThatKeepsForgettingGetsAtMostThreeRelogins) {
    device->Guard(*sim, kCmd);
    // The device goes on forgetting, so a new login does not help the command that follows it.
    device->SetForgetful(true);
    const int32_t u = AddLogin();
    EXPECT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_EQ(device->LoginCount(), 3u);
    // The first try plus one repeat after each of the 3 relogins. Without that bound the call
    // would go on for as long as the device forgets.
    EXPECT_EQ(RequestsOf(kCmd).size(), 4u);
}

TEST_F(CommandWithUserTest, OtherStatusesFailWithTheirErrorAndNoRelogin) {
    struct Case {
        uint32_t status;
        int32_t error;
    };
    // Pairs of the status in the device's reply and the error the caller reads. Status 23 becomes
    // error 49 and 4 becomes 2, while 150 comes through unchanged.
    const Case cases[] = {{23, 49}, {4, 2}, {7, 4}, {150, 150}, {31, 52}};
    const int32_t u = AddLogin();
    for (const Case &c : cases) {
        devsim::Reply reply;
        reply.status = c.status;
        // Sets the reply for the same command anew in each round, so one login serves all the
        // cases.
        device->Guard(*sim, kCmd, reply);
        EXPECT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 0), -1) << c.status;
        EXPECT_EQ(LastError(), c.error) << c.status;
    }
    // Checked after the loop, so it covers all five statuses. A keep-alive is the first step of
    // the relogin seen above, so its absence shows that none was begun.
    EXPECT_EQ(device->LoginCount(), 0u);
    EXPECT_EQ(RequestsOf(CMD_KEEPALIVE).size(), 0u);
}

TEST_F(CommandWithUserTest, CallersTimeOutBoundsTheWaitForASilentDevice) {
    devsim::Reply silent;
    silent.fault = devsim::Fault::Silence;
    device->Guard(*sim, kCmd, silent);
    const int32_t u = AddLogin();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(SimpleCommandToDvr(u, kCmd, nullptr, 0, 300), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(LastError(), 10);
    // The 20 ms below the requested 300 leave room for timer rounding. The upper limit of 2500 is
    // half the default base of 5000 ms, so a call that ignored the caller's time-out would fail
    // here.
    EXPECT_GE(waited, std::chrono::milliseconds(280));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
}

TEST_F(CommandWithUserTest, UnknownUserIdsAreRefusedBeforeAnythingIsSent) {
    const int32_t u = AddLogin();
    struct Case {
        int32_t user;
        int32_t error;
    };
    // -1 and 2048 are refused as bad arguments with 17. `u + 1` is a possible id that no login
    // holds, and gives 47, the same error as a forgotten session.
    const Case cases[] = {{-1, 17}, {2048, 17}, {u + 1, 47}};
    for (const Case &c : cases) {
        EXPECT_EQ(SimpleCommandToDvr(c.user, kCmd, nullptr, 0, 0), -1) << c.user;
        EXPECT_EQ(LastError(), c.error) << c.user;
        EXPECT_EQ(SendConfigFileWithUser(c.user, kCmdConfigFile, "abc", 3), -1) << c.user;
        EXPECT_EQ(LastError(), c.error) << c.user;
    }
    // Holds for both functions: the user id is checked before a connection is opened.
    EXPECT_EQ(sim->ConnectionCount(), 0u);
}

TEST_F(CommandWithUserTest, PushLoginCommandsTravelOverItsHeartLink) {
    // No push link runs for these heart-link indexes: the heart-link engine refuses.
    const int32_t idle = AddLogin(1, 5);
    // Index 5 is accepted as an index but has no running link, which gives 12. The index -1 below
    // is refused as an argument with 17.
    EXPECT_EQ(SimpleCommandToDvr(idle, kCmd, nullptr, 0, 0), -1);
    EXPECT_EQ(LastError(), 12);
    const int32_t outside = AddLogin(1, -1);
    EXPECT_EQ(SimpleCommandToDvr(outside, kCmd, nullptr, 0, 0), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(sim->ConnectionCount(), 0u) << "nothing goes over a short connection";
}

// ---------------------------------------------------------------------------
// Configuration files

// The raw bytes that followed the header on its connection.
std::vector<uint8_t> RawAfter(devsim::Simulator &sim, uint64_t connection, size_t expected) {
    // A failure guard. When it runs out, the bytes collected so far are returned, and the caller's
    // comparison shows what is missing.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Rebuilt from the full request list in each round, so bytes already seen are not added
        // twice. The data may arrive as several raw pieces, which are joined here.
        std::vector<uint8_t> bytes;
        const std::vector<devsim::Request> all = sim.Requests();
        for (const devsim::Request &r : all)
            if (r.form == devsim::HeaderForm::Raw && r.connection == connection)
                bytes.insert(bytes.end(), r.content.begin(), r.content.end());
        if (bytes.size() >= expected || std::chrono::steady_clock::now() > end) return bytes;
        // Sleeps until one more request than in the snapshot has arrived, or 100 ms at most, then
        // looks again.
        sim.WaitForRequests(all.size() + 1, 100);
    }
}

std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> bytes(n);
    // Neighbouring bytes differ, so a shifted or lost piece shows up. The values wrap at 256: byte
    // 207 is 0xFF and byte 208 is 0x00.
    for (size_t i = 0; i < n; ++i) bytes[i] = (uint8_t)(0x30 + i);
    return bytes;
}

TEST_F(CommandWithUserTest, ConfigFileWithHeadSendsSixteenBytesInTheHeaderAndTheRestAsContent) {
    device->Guard(*sim, kCmdConfigFileWithHead, devsim::Reply(), true);
    const int32_t u = AddLogin();
    const std::vector<uint8_t> data = Pattern(40);
    ASSERT_EQ(SendConfigFileWithUser(u, kCmdConfigFileWithHead, data.data(), 40), 0);

    const std::vector<devsim::Request> heads = RequestsOf(kCmdConfigFileWithHead);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].form, devsim::HeaderForm::NormalV4);
    EXPECT_EQ(heads[0].userId, GetUserCtrl()->GetDevUserID(u));
    // 32 + 16: the length covers the part of the file inside the request, not the 24 bytes that
    // follow it.
    EXPECT_EQ(heads[0].totalLength, 48u);
    EXPECT_EQ(heads[0].content, std::vector<uint8_t>(data.begin(), data.begin() + 16));
    // The remaining 40 - 16 = 24 bytes, on the same connection as the header.
    EXPECT_EQ(RawAfter(*sim, heads[0].connection, 24), std::vector<uint8_t>(data.begin() + 16, data.end()));
}

TEST_F(CommandWithUserTest, ConfigFileHeaderCarriesTheLengthAndTheWholeFileFollows) {
    device->Guard(*sim, kCmdConfigFile, devsim::Reply(), true);
    const int32_t u = AddLogin();
    const std::vector<uint8_t> data = Pattern(300);
    ASSERT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, data.data(), 300), 0);

    const std::vector<devsim::Request> heads = RequestsOf(kCmdConfigFile);
    ASSERT_EQ(heads.size(), 1u);
    // The file's length of 300 is 0x12C, sent as four bytes with the highest first.
    EXPECT_EQ(heads[0].content, std::vector<uint8_t>({0x00, 0x00, 0x01, 0x2C}));
    // The content held no file data, so all 300 bytes must follow, from the first one on.
    EXPECT_EQ(RawAfter(*sim, heads[0].connection, 300), data);
}

TEST_F(CommandWithUserTest, ConfigFileForgottenSessionIsRenewedAndSentAgain) {
    device->Guard(*sim, kCmdConfigFile, devsim::Reply(), true);
    const int32_t u = AddLogin();
    device->ForgetSessions();
    const std::vector<uint8_t> data = Pattern(20);
    ASSERT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, data.data(), 20), 0);
    // The same renewal as for a plain command, with the upload as the command that is repeated.
    const std::vector<uint32_t> expected = {kCmdConfigFile, CMD_KEEPALIVE, CMD_LOGIN, kCmdConfigFile};
    EXPECT_EQ(Commands(), expected);
    const std::vector<devsim::Request> heads = RequestsOf(kCmdConfigFile);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].userId, device->LastSessionId());
    // Looks at the connection of the second try: the file must be sent again in full, not
    // continued from the first.
    EXPECT_EQ(RawAfter(*sim, heads[1].connection, 20), data);
}

TEST_F(CommandWithUserTest, ConfigFileFailures) {
    const int32_t u = AddLogin();
    const std::vector<uint8_t> data = Pattern(40);

    // Arguments: nothing is sent.
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, nullptr, 10), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, data.data(), 0), -1);
    EXPECT_EQ(LastError(), 17);
    // 15 bytes are one too few for the 16 that this command puts into its request.
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFileWithHead, data.data(), 15), -1);
    EXPECT_EQ(LastError(), 17);
    // None of the three calls above opened a connection.
    EXPECT_EQ(sim->ConnectionCount(), 0u);

    // A refusing device: its status becomes the error.
    devsim::Reply refused;
    // Gives error 49, as the same status does for a plain command.
    refused.status = 23;
    device->Guard(*sim, kCmdConfigFile, refused, true);
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, data.data(), 40), -1);
    EXPECT_EQ(LastError(), 49);

    // Relogin off: the forgotten session is the error.
    device->Guard(*sim, kCmdConfigFile, devsim::Reply(), true);
    device->ForgetSessions();
    // Switched off only now, after the login was added and the device has forgotten it, so the
    // upload meets the refusal with no way to renew the session.
    GetGlobalCtrl()->EnableRelogon(0);
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, data.data(), 40), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_EQ(device->LoginCount(), 0u);
}

TEST_F(CommandWithUserTest, ConfigFileAnswerTooShortToHoldAStatus) {
    devsim::Reply shortAnswer;
    shortAnswer.lengthPrefixed = true;
    // Two bytes cannot hold the status, so the upload fails with 11 and not with an error taken
    // from a status.
    shortAnswer.content = {0x00, 0x01};
    device->Guard(*sim, kCmdConfigFile, shortAnswer, true);
    const int32_t u = AddLogin();
    EXPECT_EQ(SendConfigFileWithUser(u, kCmdConfigFile, "abcdef", 6), -1);
    EXPECT_EQ(LastError(), 11);
}

}  // namespace
