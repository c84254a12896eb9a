// LogonDevice against the simulated device: every encoding, every device
// answer, client-version lowering, the clear-credentials setting, bad
// challenges, silent and unreachable devices, and what goes over the wire.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "LoginTestUtil.h"
#include "common/SdkLogCapture.h"
#include "base/protocol/CommandFactory.h"
#include "base/usercontrol/UserLogon.h"

namespace {

using devsim::LoginConfig;
using devsim::LoginKind;
using devsim::Request;
using logintest::Bytes;
using logintest::LastError;

// Drives LogonDevice directly, without going through the user table, against a simulator on
// loopback, and checks both sides of a login: what the caller gets back and what the device
// recorded. A test fills a LoginConfig, starts a device from it, calls Logon and compares the
// Outcome and the request list with what it expects. Tables that need several devices stop the
// simulator at the end of a case, and the next StartDevice replaces it, so request counts begin
// again at zero.
struct Outcome {
    int32_t result = 0;
    SdkErrorCode error = 0;
    // Same size as the buffer ParseLogonReply fills, so the two can be compared byte for byte.
    uint8_t info[80] = {0};
    // They start at 0, so a value LogonDevice never wrote shows up as 0 in a comparison.
    uint32_t userId = 0, version = 0, protocol = 0;
};

class LogonDeviceTest : public logintest::LoginTest {
protected:
    // The setting takes no user or connection, so without this reset a test that allowed clear
    // credentials would change the logins of the tests after it.
    void TearDown() override {
        SetLogonPlainCredentialsAllowed(0);
        LoginTest::TearDown();
    }
    // Needs a simulator from StartDevice, even a stopped one, because the address is built from
    // its port.
    Outcome Logon(const char *user = "admin", const char *password = "12345") {
        Outcome o;
        const QPR_ADDR_T address = DeviceAddress();
        o.result = LogonDevice(&address, user, password, o.info, &o.userId, &o.version, &o.protocol);
        // Read straight after the call, before another library call can replace the last error.
        o.error = LastError();
        return o;
    }
    // Builds a scripted answer. In the version tests the value carries the device's version, which
    // decides whether a refusal leads to a retry.
    static devsim::Reply Status(uint32_t status, uint32_t value) {
        devsim::Reply r;
        r.status = status;
        r.value = value;
        return r;
    }
};

// The plain success path: one connection, one request, accepted at once. It fixes the byte
// positions of the 80-byte info block and the header fields of a first login request.
TEST_F(LogonDeviceTest, ScrambledCredentialsOnTheFirstClientVersion) {
    auto device = StartDevice(LoginConfig());
    const Outcome o = Logon();
    ASSERT_EQ(o.result, 0) << o.error;
    EXPECT_EQ(o.error, 0);
    // The first id this simulator hands out; a second accepted login gets 0x10002.
    EXPECT_EQ(o.userId, 0x10001u);
    EXPECT_EQ(o.version, 0x0300209Cu);
    EXPECT_EQ(o.protocol, 0xF00Fu);
    EXPECT_EQ(std::string((const char *)o.info), "DEVSIM-LOGIN-0001");
    EXPECT_EQ(o.info[52], 4) << "channel count";
    EXPECT_EQ(o.info[54], 2) << "80-byte form: D[54] from byte 66";
    // The shift binds tighter than the or, so this joins two bytes with the low one first: 0x21
    // and 0x00 give 0x21.
    EXPECT_EQ(o.info[62] | o.info[63] << 8, 0x21) << "byte 52 is 0: the 16-bit field at 64";

    const std::vector<Request> requests = Requests();
    // Must stop the test on failure, because the next line indexes the first element.
    ASSERT_EQ(requests.size(), 1u);
    const Request &r = requests[0];
    EXPECT_EQ(r.form, devsim::HeaderForm::LoginV4);
    EXPECT_EQ(r.command, 0x10000u);
    EXPECT_EQ(r.version, 90) << "old header form until the device answered";
    EXPECT_EQ(r.clientVersion, 0x04012E05u);
    EXPECT_EQ(r.contentLength, 48u);
    // Read as a C string from the start of the content, so a zero byte has to follow these nine
    // characters.
    EXPECT_EQ(std::string((const char *)r.content.data()), "mWmTzvRRR");
    EXPECT_TRUE(device->Knows(0x10001));
}

TEST_F(LogonDeviceTest, ChallengeIsAnsweredOnTheSameConnectionInTheNewHeaderForm) {
    LoginConfig config;
    config.kind = LoginKind::Challenge;
    // 60 bytes: the base64 text has a line break after 76 characters.
    config.challenge.assign(60, 'c');
    // 60 bytes encode to 80 base64 characters, 60 / 3 * 4, which is past the 76 of one line. The
    // decoder therefore has to skip a line break in the middle of the text.
    auto device = StartDevice(config);
    const Outcome o = Logon();
    ASSERT_EQ(o.result, 0) << o.error;
    const std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The answer belongs to the connection that received the challenge; the cipher login further
    // down is the one that opens a new connection.
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    EXPECT_EQ(requests[0].version, 90);
    // The first answer tells the client that the device knows the new header form, so the version
    // field goes from 90 to 99 within one login.
    EXPECT_EQ(requests[1].version, 99);
    EXPECT_EQ(requests[1].command, 0x10000u);
    uint8_t digest[16];
    // The expected digest is worked out here from the challenge and the 5 characters of the user
    // name, without help from the login code. The 16 bytes must open the content of the second
    // request.
    devsim::HmacMd5Digest(config.challenge.data(), 60, (const uint8_t *)"admin", 5, digest);
    EXPECT_EQ(Bytes(requests[1].content.begin(), requests[1].content.begin() + 16), Bytes(digest, digest + 16));
}

TEST_F(LogonDeviceTest, ChallengesThatEndTheLogin) {
    struct Case {
        const char *name;
        std::vector<uint8_t> challenge;
        // When set, the device sends rawText as it stands instead of the encoded challenge bytes,
        // which is how empty and malformed text gets to the client.
        bool raw;
        std::string rawText;
        bool twice;
        // 2 means the client answered the challenge, 1 that it gave up on reading it.
        size_t requests;
    };
    // The first two rows sit on either side of the limit: 63 challenge bytes are answered, 64 end
    // the login with the first request.
    const Case cases[] = {
        {"63 bytes fit", std::vector<uint8_t>(63, 'k'), false, "", false, 2},
        {"64 bytes do not", std::vector<uint8_t>(64, 'k'), false, "", false, 1},
        {"empty content", {}, true, "", false, 1},
        {"not base64", {}, true, "ab*d", false, 1},
        {"a second challenge", {'n'}, false, "", true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginConfig config;
        config.kind = LoginKind::Challenge;
        config.challenge = c.challenge;
        config.rawChallengeContent = c.raw;
        config.rawChallenge = c.rawText;
        config.challengeTwice = c.twice;
        StartDevice(config);
        const Outcome o = Logon();
        // True for the 63-byte row alone. The row with a second challenge also sends two requests,
        // but its login fails, so the request count by itself can't tell success.
        if (c.requests == 2 && !c.twice) {
            EXPECT_EQ(o.result, 0) << o.error;
        } else {
            EXPECT_EQ(o.result, -1);
            EXPECT_EQ(o.error, NET_VIG_NETWORK_ERRORDATA);
        }
        EXPECT_EQ(Requests().size(), c.requests);
        m_sim->Stop();
    }
}

TEST_F(LogonDeviceTest, Status39GivesASecondConnectionWithCipherCredentials) {
    LoginConfig config;
    config.kind = LoginKind::Encrypted;
    auto device = StartDevice(config);
    Outcome o = Logon();
    ASSERT_EQ(o.result, 0) << o.error;
    std::vector<Request> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Unlike the challenge, status 39 isn't answered on the open connection: the client connects
    // again and sends a different command.
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_EQ(requests[1].command, 0x10010u);
    EXPECT_EQ(requests[1].form, devsim::HeaderForm::LoginV4);

    // A refusal of the encrypted login ends it: no further connection.
    o = Logon("admin", "wrong");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, NET_VIG_PASSWORD_ERROR);
    // Two requests from the accepted login and two from the refused one. A fifth would mean that
    // the client went on after the refusal.
    EXPECT_EQ(Requests().size(), 4u);
    // A device that answers 39 again to the encrypted login.
    m_sim->Stop();
    // Two scripted answers for the two connections: the first 39 sends the client to the cipher
    // login, the second meets that login.
    config.refusals = {Status(39, 0), Status(39, 0)};
    StartDevice(config);
    o = Logon();
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, NET_VIG_NETWORK_ERRORDATA) << "a failure never reports error 0";
    EXPECT_EQ(Requests().size(), 2u);
}

// Version refusals (3 or 6) from a device with an old version lower the
// client version twice at most: 0x04012E05, 0x010214CF, 0x01001284.
TEST_F(LogonDeviceTest, ClientVersionLowering) {
    struct Case {
        const char *name;
        LoginKind kind;
        // Newer client versions than this are refused with versionStatus. With 0x010214CF the
        // first attempt, 0x04012E05, is refused and the second is accepted.
        uint32_t maxClientVersion;
        uint32_t deviceVersion;
        bool plainAllowed;
        std::vector<uint32_t> refusals;  // scripted statuses before the checks
        int32_t result;
        SdkErrorCode error;
        // One entry per request in sending order, so the list also fixes the number of attempts.
        std::vector<uint32_t> clientVersions;
    };
    // Two things decide a row: the device version, where 0x01000000 permits lowering and
    // 0x0300209C does not, and whether clear credentials are allowed, without which the client
    // stops before 0x01001284.
    const Case cases[] = {
        {"old scrambling device", LoginKind::Scrambled, 0x010214CF, 0x01000000, false, {}, 0, 0,
         {0x04012E05, 0x010214CF}},
        {"clear credentials refused by default: the device's status 3 stands", LoginKind::Plain, 0x01001284,
         0x01000000, false, {}, -1, 1, {0x04012E05, 0x010214CF}},
        {"clear credentials when allowed", LoginKind::Plain, 0x01001284, 0x01000000, true, {}, 0, 0,
         {0x04012E05, 0x010214CF, 0x01001284}},
        {"a third 3 ends it", LoginKind::Scrambled, 0xFFFFFFFF, 0x01000000, true, {3, 3, 3}, -1, 1,
         {0x04012E05, 0x010214CF, 0x01001284}},
        {"status 6 from an old device", LoginKind::Scrambled, 0xFFFFFFFF, 0x01000000, false, {6}, 0, 0,
         {0x04012E05, 0x010214CF}},
        {"recent device: wrong password", LoginKind::Scrambled, 0xFFFFFFFF, 0x0300209C, true, {3}, -1, 1,
         {0x04012E05}},
        {"recent device: version mismatch", LoginKind::Scrambled, 0xFFFFFFFF, 0x0300209C, true, {6}, -1, 6,
         {0x04012E05}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginConfig config;
        config.kind = c.kind;
        config.maxClientVersion = c.maxClientVersion;
        config.versionStatus = 3;
        config.deviceVersion = c.deviceVersion;
        // The refusal carries the device version as its value, since the client needs it to tell
        // an old device from a wrong password on a recent one.
        for (uint32_t s : c.refusals) config.refusals.push_back(Status(s, c.deviceVersion));
        // Set for all rows, allowed or not, so that a row doesn't inherit the setting of the row
        // before.
        SetLogonPlainCredentialsAllowed(c.plainAllowed);
        StartDevice(config);
        const Outcome o = Logon();
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.error, c.error);
        const std::vector<Request> requests = Requests();
        std::vector<uint32_t> seen;
        for (const Request &r : requests) seen.push_back(r.clientVersion);
        EXPECT_EQ(seen, c.clientVersions);
        // Holds for the one row that succeeds in clear text. The password is then readable at byte
        // 32 of the content, behind the user name's field.
        if (!requests.empty() && requests.back().clientVersion == 0x01001284 && c.result == 0) {
            EXPECT_EQ(std::string((const char *)requests.back().content.data() + 32), "12345");
        }
        m_sim->Stop();
    }
}

// A wrong password on a device that takes only the oldest client version:
// when the credentials may not go out in clear, the login ends with the error
// of the device's last answer to the scrambled forms (status 3: error 1,
// status 6: error 6) and says in the log why it went no further.
TEST_F(LogonDeviceTest, DeclinedClearTextLoginEndsWithTheDevicesLastAnswer) {
    struct Case {
        const char *name;
        uint32_t versionStatus;  // the device's answer to the newer client versions
        bool plainAllowed;
        SdkErrorCode error;
        std::vector<uint32_t> clientVersions;
    };
    // The first two rows differ just in the device's answer and must end with different errors, 1
    // and 6. In the third the clear-text request does go out, and the device itself refuses the
    // password.
    const Case cases[] = {
        {"answered 3, clear text declined", 3, false, NET_VIG_PASSWORD_ERROR, {0x04012E05, 0x010214CF}},
        {"answered 6, clear text declined", 6, false, NET_VIG_VERSIONNOMATCH, {0x04012E05, 0x010214CF}},
        {"clear text allowed: the device checks it", 3, true, NET_VIG_PASSWORD_ERROR,
         {0x04012E05, 0x010214CF, 0x01001284}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginConfig config;
        config.kind = LoginKind::Plain;
        config.maxClientVersion = 0x01001284;
        config.versionStatus = c.versionStatus;
        config.deviceVersion = 0x01000000;
        SetLogonPlainCredentialsAllowed(c.plainAllowed);
        StartDevice(config);
        // Created before the login so that it catches the lines the login writes.
        SdkLogCapture log;
        const Outcome o = Logon("admin", "Wrong-Secret-9");
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.error, c.error);
        std::vector<uint32_t> seen;
        for (const Request &r : Requests()) seen.push_back(r.clientVersion);
        EXPECT_EQ(seen, c.clientVersions);
        bool declined = false;
        for (const std::string &line : log.Lines()) {
            // Keeps a match from an earlier line, because the loop goes on to check all lines for
            // the password.
            declined = declined || line.find("clear-text login declined") != std::string::npos;
            EXPECT_EQ(line.find("Wrong-Secret-9"), std::string::npos) << line;
        }
        EXPECT_EQ(declined, !c.plainAllowed);
        m_sim->Stop();
    }
}

TEST_F(LogonDeviceTest, PlainSettingFromTheEnvironment) {
    SetLogonPlainCredentialsAllowed(0);
    // The getter returns a status and not a flag: 0 when clear credentials are allowed, -1 when
    // they are not. Used as a condition it would read the wrong way round.
    EXPECT_EQ(IsLogonPlainCredentialsAllowed(), -1);
    SetLogonPlainCredentialsAllowed(1);
    EXPECT_EQ(IsLogonPlainCredentialsAllowed(), 0);
}

TEST_F(LogonDeviceTest, OtherAnswersAndSilentOrMissingDevices) {
    struct Case {
        const char *name;
        devsim::Reply reply;
        SdkErrorCode error;
    };
    devsim::Reply silent;
    silent.fault = devsim::Fault::Silence;
    devsim::Reply closed;
    closed.fault = devsim::Fault::Close;
    // Status 1 is a success, so the length of 2000 bytes is what makes this login fail.
    devsim::Reply oversized = Status(1, 0x0300209C);
    oversized.content.assign(2000, 1);
    const Case cases[] = {
        {"device busy (24 is not in the table: kept as is)", Status(24, 0), 24},
        {"too many clients", Status(18, 0), NET_VIG_OVER_MAXLINK},
        {"status 0", Status(0, 0), NET_VIG_NETWORK_ERRORDATA},
        {"a challenge without content", Status(100, 0), NET_VIG_NETWORK_ERRORDATA},
        {"never answers", silent, NET_VIG_NETWORK_RECV_TIMEOUT},
        {"closes", closed, 73},
        {"reply content above the 1024-byte buffer", oversized, 43},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginConfig config;
        config.refusals = {c.reply};
        StartDevice(config);
        const Outcome o = Logon();
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.error, c.error);
        // None of these answers may lead to a second attempt, neither a retry nor a lowered client
        // version.
        EXPECT_EQ(Requests().size(), 1u);
        m_sim->Stop();
    }
    // Nobody listens on the port any more.
    const Outcome o = Logon();
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, NET_VIG_NETWORK_FAIL_CONNECT);
}

TEST_F(LogonDeviceTest, LongAndEmptyCredentials) {
    struct Case {
        std::string user, password;
        LoginKind kind;
    };
    // The device is set up with the same strings the client sends, so a login succeeds when both
    // sides treat long and empty text alike. 16 characters is the longest user name the cipher
    // form takes.
    const Case cases[] = {
        {std::string(100, 'u'), std::string(100, 'p'), LoginKind::Scrambled},
        {"", "", LoginKind::Scrambled},
        {std::string(100, 'u'), std::string(100, 'p'), LoginKind::Challenge},
        {"", "", LoginKind::Challenge},
        {std::string(16, 'u'), std::string(100, 'p'), LoginKind::Encrypted},
    };
    for (const Case &c : cases) {
        // The trace shows the length of the user name, so the two rows of 100 and the two of 0
        // look the same in a failure message.
        SCOPED_TRACE(c.user.size());
        LoginConfig config;
        config.kind = c.kind;
        config.userName = c.user;
        config.password = c.password;
        StartDevice(config);
        const Outcome o = Logon(c.user.c_str(), c.password.c_str());
        EXPECT_EQ(o.result, 0) << o.error;
        m_sim->Stop();
    }
    // A cipher user name above 16 characters leaves its field zero: the device refuses it.
    LoginConfig config;
    config.kind = LoginKind::Encrypted;
    // One character above the limit. The device knows this very name, so the refusal comes from
    // the field left zero.
    config.userName = std::string(17, 'u');
    StartDevice(config);
    const Outcome o = Logon(config.userName.c_str(), "12345");
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.error, NET_VIG_PASSWORD_ERROR);

    const QPR_ADDR_T address = DeviceAddress();
    uint8_t info[80];
    uint32_t a, b, d;
    // A missing input and a missing output pointer are both refused with the parameter error.
    EXPECT_EQ(LogonDevice(&address, nullptr, "x", info, &a, &b, &d), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_EQ(LogonDevice(&address, "x", "x", info, &a, nullptr, &d), -1);
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
}

// Every content length from 0 to 92 arrives whole and parses like the table.
TEST_F(LogonDeviceTest, EveryReplyContentLength) {
    for (uint32_t length = 0; length <= 92; ++length) {
        SCOPED_TRACE(length);
        LoginConfig config;
        config.content.assign(length, 0);
        // Gives byte i the value 0x80 + i, so a shifted or dropped byte changes the result. The
        // largest, 0x80 + 91 = 0xDB, still fits a byte and no value repeats.
        for (uint32_t i = 0; i < length; ++i) config.content[i] = (uint8_t)(0x80 + i);
        StartDevice(config);
        const Outcome o = Logon();
        ASSERT_EQ(o.result, 0) << o.error;
        uint8_t expected[80];
        uint32_t id, protocol;
        // Supplies the expected info block and protocol. The id it reads from the pattern isn't
        // compared, because the login returns the device's own id.
        ParseLogonReply(config.content.data(), length, expected, &id, &protocol);
        // The user id takes four bytes; a shorter reply can't carry it whole.
        if (length >= 4) {
            EXPECT_EQ(o.userId, 0x10001u);
        }
        EXPECT_EQ(memcmp(o.info, expected, 80), 0);
        EXPECT_EQ(o.protocol, protocol);
        // Main-stream byte 58 is 0xBA; the sub-stream byte is 59 (0xBB) in the
        // short and 80-byte forms, 61 (0xBD) in the long form, or absent.
        const uint32_t sub = (length == 60 || length == 80) ? 0xBB : length > 61 ? 0xBD : 0xBA;
        // Checks the parser with values worked out by hand: length 58 gives 0x0F0F, 59 gives
        // 0xBABA, 60 gives 0xBABB, 62 gives 0xBABD and 80 again 0xBABB.
        EXPECT_EQ(o.protocol, length < 59 ? 0x0F0Fu : (0xBA00u | sub));
        m_sim->Stop();
    }
}

}  // namespace
