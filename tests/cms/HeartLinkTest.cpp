// Commands over a push login's heart link, against a simulated push device:
// the request bytes and the reply hand-over, reply faults, notifications and
// the device's logout, two logins of one device, and stops.
#include <functional>
#include <future>
#include <thread>

#include "HeartLinkTestUtil.h"
#include "base/usercontrol/CommandWithUser.h"

namespace cmstest {
namespace {

// The command of the tests that do not depend on a particular one. Its requests carry header
// version 1.
constexpr uint32_t kCmd = 0x20001;

// Overwrites four bytes in place, high byte first. The vector must already reach to at + 4, as
// nothing here makes it grow.
void PutBe32(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}

// The header a request of the library carries (version 1, header length 20, status 1, flags 0).
Bytes RequestHeader(uint8_t version, uint32_t command, uint32_t sequence, uint32_t length) {
    // The zeros from offset 8 on are room for the three numbers written below at 8, 12 and 16.
    Bytes h = {0xD7, 0xC9, 0xCE, 0xC4, version, 20, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutBe32(h, 8, command);
    PutBe32(h, 12, sequence);
    PutBe32(h, 16, length);
    return h;
}

// The values run 1, 8, 15 and so on, and repeat only after 256 bytes, so lost, doubled or shifted
// bytes of a large content show up in the comparison. A length of 0 gives an empty content.
Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)(i * 7 + 1);
    return b;
}

TEST_F(HeartLinkTest, CommandGoesOverTheHeartLinkAndTheReplyFillsTheCallersBuffer) {
    PushLink &link = StartLink();
    // One reply setting serves every later command until it is replaced: all four commands of this
    // test get these three bytes.
    link.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {0xA1, 0xA2, 0xA3}});
    const uint8_t request[4] = {1, 2, 3, 4};
    uint8_t reply[16] = {};
    uint32_t received = 0;
    ASSERT_EQ(SimpleCommandToDvr(link.user, kCmd, request, sizeof(request), 0, reply, sizeof(reply), &received), 0)
        << LastError();
    EXPECT_EQ(received, 3u);
    EXPECT_EQ(Bytes(reply, reply + 3), Bytes({0xA1, 0xA2, 0xA3}));
    ASSERT_TRUE(link.device->WaitForCommands(1, kGuardMs));
    const devsim::HeartLinkMessage sent = link.device->Commands()[0];
    // The sequence is 1 because this is the first command on a new link. The count given to
    // WaitForCommands runs on over the life of the link, which is why the next wait below is for
    // 2.
    EXPECT_EQ(sent.header, RequestHeader(1, kCmd, 1, 4));
    EXPECT_EQ(sent.content, Bytes({1, 2, 3, 4}));

    // Without a buffer of the caller's, the reply arrives in one made for it.
    void *buffer = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(CommandWithUser(link.user, kCmd, nullptr, 0, 0, buffer, length), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Bytes(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + length), Bytes({0xA1, 0xA2, 0xA3}));
    // The buffer made for the reply belongs to the caller, who releases it with free().
    free(buffer);
    ASSERT_TRUE(link.device->WaitForCommands(2, kGuardMs));
    EXPECT_EQ(link.device->Commands()[1].header, RequestHeader(1, kCmd, 2, 0)) << "the next sequence number";

    // A buffer of the caller's that is too small for the content.
    uint8_t small[2] = {};
    // The device answers as before with three bytes, but only two fit. The call fails with error
    // 43 although the exchange itself went well, so the link has no reason to end.
    EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0, small, sizeof(small), &received), -1);
    EXPECT_EQ(LastError(), 43);
    // The link still serves the next command.
    EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0);
}

TEST_F(HeartLinkTest, RequestVersionAndLargeContents) {
    PushLink &link = StartLink();
    struct Case {
        uint32_t command;
        size_t contentLength;
        uint8_t version;
    };
    // 1004 bytes fill the 1024-byte send area with the header; 1005 and more need a buffer of their own.
    const Case cases[] = {{0x30101, 0, 2}, {0x30102, 16, 2}, {0x30100, 1004, 1}, {kCmd, 1005, 1}, {kCmd, 60000, 1}};
    // Counts the commands sent on this link. It is both the sequence expected in the next header
    // and the number of commands to wait for, so each case must send exactly one.
    uint32_t sequence = 0;
    for (const Case &c : cases) {
        const Bytes content = Pattern(c.contentLength);
        link.device->SetReply(c.command, {devsim::HeartLinkAnswer::Reply, 1, {0x5A}});
        uint8_t reply[4] = {};
        uint32_t received = 0;
        ASSERT_EQ(SimpleCommandToDvr(link.user, c.command, content.data(), (uint32_t)content.size(), 0, reply,
                                     sizeof(reply), &received),
                  0)
            << std::hex << c.command << " " << std::dec << c.contentLength << " error " << LastError();
        EXPECT_EQ(received, 1u);
        ++sequence;
        ASSERT_TRUE(link.device->WaitForCommands(sequence, kGuardMs));
        const devsim::HeartLinkMessage sent = link.device->Commands().back();
        EXPECT_EQ(sent.header, RequestHeader(c.version, c.command, sequence, (uint32_t)c.contentLength))
            << c.contentLength;
        EXPECT_EQ(sent.content, content) << c.contentLength;
    }
}

TEST_F(HeartLinkTest, RepliesThatDoNotAnswerThePendingCommand) {
    // Four of the five cases run into the reply wait. At the usual 20 s they would take 80 s
    // together, at 400 ms they take under two.
    CCmsSession::SetReplyWaitForTest(400);  // the failing cases end with the reply wait
    PushLink &link = StartLink();
    struct Case {
        const char *name;
        devsim::HeartLinkReply reply;
        SdkErrorCode error;
    };
    // A reply counts only if both its sequence and its command match. The fourth case shows that
    // this comes before the status: with status 4 and a wrong sequence the error is 10, from the
    // wait running out, and not the 2 that the same status gives in a matching reply.
    const Case cases[] = {
        {"wrong sequence", {devsim::HeartLinkAnswer::WrongSequence, 1, {1}}, 10},
        {"wrong command", {devsim::HeartLinkAnswer::WrongCommand, 1, {1}}, 10},
        {"silence", {devsim::HeartLinkAnswer::Silence, 1, {}}, 10},
        {"wrong sequence with an error status", {devsim::HeartLinkAnswer::WrongSequence, 4, {}}, 10},
        {"error status", {devsim::HeartLinkAnswer::Reply, 4, {}}, 2},  // device status 4 is error 2
    };
    // Runs on across the cases. Each case sends two commands, so the waits are for 1, 3, 5, 7 and
    // 9. The second command needs no wait, since its reply has already come back.
    size_t commands = 0;
    for (const Case &c : cases) {
        link.device->SetReply(kCmd, c.reply);
        uint8_t reply[8] = {};
        uint32_t received = 0;
        EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
        ASSERT_TRUE(link.device->WaitForCommands(++commands, kGuardMs)) << c.name;
        // The next command is answered properly and is not mistaken for the stale reply.
        link.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {9, 8}});
        // The proper reply has two bytes and the mismatched ones at most one, so a mix-up would
        // show in the length as well as in the content.
        EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0) << c.name;
        EXPECT_EQ(received, 2u) << c.name;
        EXPECT_EQ(Bytes(reply, reply + 2), Bytes({9, 8})) << c.name;
        ++commands;
    }
}

TEST_F(HeartLinkTest, DeviceClosingTheLinkFailsTheCommand) {
    CCmsSession::SetReplyWaitForTest(400);
    PushLink &link = StartLink();
    link.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Close, 1, {}});
    // This command does get sent; it fails because the device closes the connection in place of a
    // reply. The one after the close fails with the connection already gone.
    EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0), -1);
    ASSERT_TRUE(link.device->WaitClientClosed(kGuardMs));
    // Nothing can be sent any more; the login's link stays until logout.
    EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0), -1);
    // A result of 0 shows that the link was still registered under its handle, since stopping a
    // free slot returns -1.
    EXPECT_EQ(GetCmsEngine()->StopCmsWork(link.handle), 0);
    link.handle = -1;
}

TEST_F(HeartLinkTest, KeepAliveAndSplitMessagesAreAnswered) {
    PushLink &link = StartLink();
    // The device numbers its own messages. The answer must repeat its 77 and take nothing from the
    // sequence of the library's commands.
    ASSERT_TRUE(link.device->SendKeepAlive(77));
    ASSERT_TRUE(link.device->WaitForResponses(1, kGuardMs));
    // The received header with version 1, status 1, flag bit 0 and no content.
    Bytes expected = {0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 1, 1, 0, 1, 0x02, 0, 0, 0, 0, 77, 0, 0, 0, 0};
    EXPECT_EQ(link.device->Responses()[0].header, expected);

    // A heartbeat in three pieces, the last one together with a whole second heartbeat.
    const Bytes first = devsim::EncodeHeartLinkMessage(devsim::kCmdHeartLinkKeepAlive, 78, 1, 0, {});
    const Bytes second = devsim::EncodeHeartLinkMessage(devsim::kCmdHeartLinkKeepAlive, 79, 1, 0, {});
    // The cuts fall inside the first four bytes and inside the sequence number at 12 to 15, so
    // neither piece is a whole header and the bytes must be kept until the rest comes.
    ASSERT_TRUE(link.device->SendBytes(Bytes(first.begin(), first.begin() + 3)));
    ASSERT_TRUE(link.device->SendBytes(Bytes(first.begin() + 3, first.begin() + 15)));
    Bytes rest(first.begin() + 15, first.end());
    rest.insert(rest.end(), second.begin(), second.end());
    // This send holds 5 + 20 bytes: the end of one message and the whole of the next. Both have to
    // be taken out of the buffer even if they arrive in a single read, or 79 would stay unanswered
    // with nothing more to come.
    ASSERT_TRUE(link.device->SendBytes(rest));
    // The count includes the answer to 77, so the two new ones are at indexes 1 and 2.
    ASSERT_TRUE(link.device->WaitForResponses(3, kGuardMs));
    EXPECT_EQ(link.device->Responses()[1].sequence, 78u);
    EXPECT_EQ(link.device->Responses()[2].sequence, 79u);
    EXPECT_TRUE(Exceptions().empty());
}

TEST_F(HeartLinkTest, DeviceKeepingItsLinkIsAnsweredAndNeverReportedLost) {
    PushLink &link = StartLink();
    link.device->StartKeepAlives(5);
    ASSERT_TRUE(link.device->WaitForResponses(3, kGuardMs));
    // Every period the watchdog checks has seen data: before each period
    // ends, a heartbeat sent after the previous end has been answered.
    for (int period = 0; period < 3; ++period) {
        // The heartbeats begun so far may all have been handled before the last tick and prove
        // nothing about the new period. The next one, begun + 1, starts after this point, so once
        // its answer is here the link has seen data in this period. Counting answers works because
        // each heartbeat gets one.
        const uint32_t begun = link.device->KeepAlivesBegun();
        ASSERT_TRUE(link.device->WaitForResponses(begun + 1, kGuardMs));
        // Four ticks of 5 s make one check period of 20 s.
        Tick(4);
    }
    // (Closing the link would count as a silent period: checked before.)
    EXPECT_EQ(ExceptionCount(0x8000), 0u);
    link.device->Close();
    const std::vector<devsim::HeartLinkMessage> answers = link.device->Responses();
    // Heartbeats are numbered from 1, so a missing, doubled or swapped answer breaks the match
    // from there on.
    for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].sequence, i + 1) << "each heartbeat, in order";
}

TEST_F(HeartLinkTest, MessageLongerThanTheReceiveBufferIsSkippedAndTheLinkGoesOn) {
    PushLink &link = StartLink();
    Bytes huge = devsim::EncodeHeartLinkMessage(0x20002, 1, 1, 0, {});
    // Only the length field is rewritten; the message was encoded without content, which follows
    // in a send of its own.
    PutBe32(huge, 16, 0x200000);  // 20 + 2 MB can never be buffered
    ASSERT_TRUE(link.device->SendBytes(huge));
    // Exactly as many bytes as the header claims, so the heartbeat starts right where the skipped
    // content ends. The value 0xEE does not occur in the four bytes that open a message.
    ASSERT_TRUE(link.device->SendBytes(Bytes(0x200000, 0xEE)));  // its content, skipped
    ASSERT_TRUE(link.device->SendKeepAlive(3));  // found again behind it
    ASSERT_TRUE(link.device->WaitForResponses(1, kGuardMs));
    // The first answer on this link is the heartbeat's, so the skipped message got none before it.
    EXPECT_EQ(link.device->Responses()[0].sequence, 3u);
    link.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {7}});
    uint8_t reply[4] = {};
    uint32_t received = 0;
    EXPECT_EQ(SimpleCommandToDvr(link.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0) << LastError();
    EXPECT_EQ(reply[0], 7);
}

TEST_F(HeartLinkTest, NotificationReachesTheMessageCallback) {
    PushLink &link = StartLink();
    // Content offsets are message offsets - 20.
    Bytes content(84, 0);
    // The record starts with what stands at message offset 20, so each of these values turns up in
    // the record at the same offset it has in the content. The last one, at 80, ends at byte 84
    // and needs the full content size.
    PutBe32(content, 0, 0x11223344);
    PutBe32(content, 4, 0x55667788);
    // Copies the 13 characters without a terminator. The zero that ends the text comes from the
    // zero-filled content.
    memcpy(content.data() + 8, "gate-camera-3", 13);
    PutBe32(content, 40, 0x0A0B0C0D);
    PutBe32(content, 76, 7);
    PutBe32(content, 80, 9);
    ASSERT_TRUE(link.device->SendNotification(5, content));
    ASSERT_TRUE(WaitMessages(1));
    const DeliveredMessage m = Messages()[0];
    EXPECT_EQ(m.command, 0x6001);
    ASSERT_EQ(m.record.size(), 116u);
    auto word = [&](size_t at) {
        uint32_t v;
        memcpy(&v, m.record.data() + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0x11223344u);
    EXPECT_EQ(word(4), 0x55667788u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m.record.data() + 8)), "gate-camera-3");
    EXPECT_EQ(word(40), 0x0A0B0C0Du);
    EXPECT_EQ(word(76), 7u);
    EXPECT_EQ(word(80), 9u);
    EXPECT_EQ(Bytes(m.record.begin() + 84, m.record.end()), Bytes(32, 0));
    EXPECT_EQ(m.alarmer.lUserID, link.user);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(m.alarmer.sSerialNumber)), kSerial);
    EXPECT_EQ(m.alarmer.sDeviceAddr[0], 0) << "no address text for a push device";
    EXPECT_TRUE(link.device->Responses().empty()) << "a notification is not answered";
}

TEST_F(HeartLinkTest, DeviceLogoutIsAnsweredBeforeTheApplicationHearsOfIt) {
    PushLink &link = StartLink(1);
    // Set before the logout is sent, because the callback can run as soon as the link has read the
    // message.
    m_logoutDevice = link.device.get();
    ASSERT_TRUE(link.device->SendLogout(31));
    ASSERT_TRUE(WaitRegistered(1));
    const Registered r = RegisteredCalls()[0];
    EXPECT_TRUE(r.responseSeenFirst);
    EXPECT_EQ(r.user, link.user);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.device.data())), kDeviceId);
    EXPECT_EQ(Bytes(r.device.begin() + 32, r.device.begin() + 48), Bytes(std::begin("0123456789abcdef"),
                                                                           std::begin("0123456789abcdef") + 16));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.device.data() + 48)), kSerial);
    uint16_t v62;
    // Copied out rather than read through a cast, since a byte vector promises no alignment at
    // offset 96.
    memcpy(&v62, r.device.data() + 96, 2);
    EXPECT_EQ(v62, 0x0203);
    EXPECT_EQ(r.device[100], 0) << "not a new login";
    EXPECT_EQ(r.device[101], 1) << "the period byte of the login";
    const devsim::HeartLinkMessage answer = link.device->Responses()[0];
    EXPECT_EQ(answer.command, devsim::kCmdHeartLinkLogout);
    EXPECT_EQ(answer.sequence, 31u);
    EXPECT_EQ(answer.status, 1);
    EXPECT_EQ(answer.flags, 1);
    m_logoutDevice = nullptr;
}

TEST_F(HeartLinkTest, DeviceLoggedOnTwiceHasOneHeartLinkPerLogin) {
    PushLink &first = StartLink();
    PushLink &second = StartLink();
    ASSERT_NE(first.handle, second.handle);
    // Each device answers with a byte of its own, so the reply tells which link carried the
    // command.
    first.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {1}});
    second.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Reply, 1, {2}});
    uint8_t reply[4] = {};
    uint32_t received = 0;
    // The later login goes first and the earlier one second, so picking the link by device, always
    // the newest or always the oldest, would fail one of the two.
    ASSERT_EQ(SimpleCommandToDvr(second.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0);
    EXPECT_EQ(reply[0], 2);
    ASSERT_EQ(SimpleCommandToDvr(first.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0);
    EXPECT_EQ(reply[0], 1);
    EXPECT_EQ(first.device->Commands().size(), 1u);
    EXPECT_EQ(second.device->Commands().size(), 1u);

    // The earlier login's link ends; the later one goes on.
    ASSERT_EQ(GetCmsEngine()->StopCmsWork(first.handle), 0);
    EXPECT_TRUE(first.device->WaitClientClosed(kGuardMs));
    // The login itself has not been logged out, only its link has ended: the command fails with
    // error 12, the same as a second stop of the handle below.
    EXPECT_EQ(SimpleCommandToDvr(first.user, kCmd, nullptr, 0, 0), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(GetCmsEngine()->StopCmsWork(first.handle), -1);
    EXPECT_EQ(LastError(), 12);
    first.handle = -1;
    ASSERT_EQ(SimpleCommandToDvr(second.user, kCmd, nullptr, 0, 0, reply, sizeof(reply), &received), 0);
    EXPECT_EQ(reply[0], 2);
}

TEST_F(HeartLinkTest, LogoutOfThePushLoginEndsItsHeartLink) {
    PushLink &link = StartLink();
    // Kept aside because link.handle is reset below, while the last check still needs the number.
    const int32_t handle = link.handle;
    ASSERT_EQ(NET_VIG_Logout_V30(link.user), TRUE) << LastError();
    link.handle = -1;
    link.user = -1;
    EXPECT_TRUE(link.device->WaitClientClosed(kGuardMs));
    // The slot is empty although nothing here called StopCmsWork: the logout alone ended the link.
    EXPECT_EQ(GetCmsEngine()->GetSessionUnchecked(handle), nullptr);
}

TEST_F(HeartLinkTest, StopFromTheMessageCallbackOnTheLinksOwnThread) {
    // The application ends the heart link while the link delivers to it;
    // the message behind the notification is no longer handled.
    PushLink &link = StartLink();
    const int32_t handle = link.handle;
    // Given up in advance, since the callback will do the stop. From here on only the local copy
    // names the link.
    link.handle = -1;
    // The stop runs inside the delivery, on the link's own thread. It must not wait for that
    // thread to finish, as it would be waiting for itself. The handle is captured by value, so the
    // lambda does not depend on this function's variables.
    m_onMessage = [handle] { EXPECT_EQ(GetCmsEngine()->StopCmsWork(handle), 0); };
    Bytes both = devsim::EncodeHeartLinkMessage(devsim::kCmdHeartLinkNotification, 1, 1, 0, Bytes(84, 0));
    const Bytes keepAlive = devsim::EncodeHeartLinkMessage(devsim::kCmdHeartLinkKeepAlive, 2, 1, 0, {});
    both.insert(both.end(), keepAlive.begin(), keepAlive.end());
    // Both messages go out in one send, so the heartbeat may already be buffered when the callback
    // stops the link.
    ASSERT_TRUE(link.device->SendBytes(both));
    ASSERT_TRUE(WaitMessages(1));
    EXPECT_TRUE(link.device->WaitClientClosed(kGuardMs));
    EXPECT_EQ(GetCmsEngine()->GetSessionUnchecked(handle), nullptr);
    m_onMessage = nullptr;
}

TEST_F(HeartLinkTest, StopWhileACommandWaitsEndsTheWaitAtOnce) {
    PushLink &link = StartLink();  // the reply wait is the 20-s check period
    link.device->SetReply(kCmd, {devsim::HeartLinkAnswer::Silence, 1, {}});
    const int32_t user = link.user;
    auto waiting = std::async(std::launch::async, [user] {
        const int32_t rc = SimpleCommandToDvr(user, kCmd, nullptr, 0, 0);
        // Read on the thread that ran the command and directly after it, as the main thread makes
        // calls of its own in the meantime.
        return std::make_pair(rc, LastError());
    });
    // Once the device has the command, the request has been sent and only the reply is
    // outstanding. Stopping earlier could meet a sender that has not sent yet and would test
    // something else.
    ASSERT_TRUE(link.device->WaitForCommands(1, kGuardMs));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(GetCmsEngine()->StopCmsWork(link.handle), 0);
    link.handle = -1;
    // Far less than the reply wait: the stop woke the sender.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const auto result = waiting.get();
    EXPECT_EQ(result.first, -1);
    // Error 12 tells the stop apart from a wait that ran out, which gives 10.
    EXPECT_EQ(result.second, 12);
    EXPECT_TRUE(link.device->WaitClientClosed(kGuardMs));
}

TEST_F(HeartLinkTest, EngineChecksItsArguments) {
    PushLink &link = StartLink();
    CCmsEngine *engine = GetCmsEngine();
    uint16_t period = 0;
    uint8_t limit = 0;
    ASSERT_EQ(engine->GetHeartbeatParam(link.handle, &period, &limit), 0);
    EXPECT_EQ(period, 15);
    EXPECT_EQ(limit, 3);
    struct Case {
        const char *name;
        std::function<int32_t()> run;
        SdkErrorCode error;
    };
    // The slot after the link's own, wrapping from 2047 to 0. It is free because this test has a
    // single link up.
    const int32_t empty = (link.handle + 1) % 2048;
    // The cases also fix the order of the checks. A null record gives 17 on the live link and on
    // 2048, which is out of range, but 12 on a free slot, so the slot is looked up before the
    // record is judged.
    const Case cases[] = {
        {"start without handle", [&] { return engine->StartCmsWork(link.user, nullptr, 3, 15, 3); }, 17},
        {"send without record", [&] { return engine->SendCommandUseHeartLink(link.handle, nullptr); }, 17},
        {"send to 2048", [&] { return engine->SendCommandUseHeartLink(2048, nullptr); }, 17},
        {"send to a free slot", [&] { return engine->SendCommandUseHeartLink(empty, nullptr); }, 12},
        {"stop -1", [&] { return engine->StopCmsWork(-1); }, 17},
        {"stop a free slot", [&] { return engine->StopCmsWork(empty); }, 12},
        {"parameters without output", [&] { return engine->GetHeartbeatParam(link.handle, nullptr, &limit); }, 17},
    };
    for (const Case &c : cases) {
        // Several cases in a row expect 17. Without the reset, a call that failed without setting
        // an error would pass on the one left by the case before.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.run(), -1) << c.name;
        EXPECT_EQ(LastError(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace cmstest
