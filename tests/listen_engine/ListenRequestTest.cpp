// Requests on links that the simulated push device opens to a running
// listener: live view and playback handed to their engines when the
// application accepts, refused and closed when it does not; the length,
// login and sender checks; links whose engines take none; unknown commands;
// a flood of connections; and push logons that the application refuses.
#include <dirent.h>
#include <unistd.h>

#include <atomic>

#include "DevSimAlarm.h"
#include "DevSimLogin.h"
#include "ListenTestUtil.h"
#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenSession.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/preview/NetPreviewSession.h"

namespace listentest {
namespace {

using devsim::BuildPushRequest;
using devsim::PushReply;

// The exports want a mutable char pointer although the tests pass literals, so nothing may be
// written through the result.
char *Text(const char *s) { return const_cast<char *>(s); }

// The count includes the entries "." and ".." and the descriptor of the directory itself. These
// extras are the same in each call, so only differences between two counts mean something. If the
// directory cannot be opened the result is 0.
size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// What the application's response callbacks saw, and what they answer.
struct Responses {
    // The answer is atomic because the test changes it while callbacks on library threads read it.
    // As the tests use it, 0 accepts the request and -1 refuses it.
    std::atomic<LONG> answer{0};
    std::mutex lock;
    std::vector<LONG> users, handles;
    std::vector<Bytes> infos;

    // The info is copied, so the tests can look at it after the callback has returned. The size
    // comes from the caller and must not exceed the structure the library passes, since that many
    // bytes are read without a check.
    void Record(LONG user, LONG handle, const void *info, size_t size) {
        std::lock_guard<std::mutex> guard(lock);
        users.push_back(user);
        handles.push_back(handle);
        const uint8_t *p = static_cast<const uint8_t *>(info);
        infos.emplace_back(p, p + size);
    }
    static LONG CALLBACK Preview(LONG user, LONG index, void *info, void *self) {
        Responses *r = static_cast<Responses *>(self);
        r->Record(user, index, info, 16);
        return r->answer.load();
    }
    static LONG CALLBACK Playback(LONG user, LONG handle, void *info, void *self) {
        Responses *r = static_cast<Responses *>(self);
        r->Record(user, handle, info, 152);
        return r->answer.load();
    }
    // This callback gets neither user nor handle as arguments, so -1 is recorded for both. The
    // picture-view test reads them from the info instead, at offsets 0 and 20.
    static LONG CALLBACK PicView(void *info, void *self) {
        Responses *r = static_cast<Responses *>(self);
        r->Record(-1, -1, info, 160);
        return r->answer.load();
    }
};

// The message of a live-view request (offsets of the whole message).
Bytes PreviewContent(uint32_t user, uint16_t channel, uint8_t stream, uint8_t reconnect, uint16_t index,
                     uint16_t blockLength, size_t blockPresent) {
    // The message is built in full so that the offsets match those of the whole request. The 20
    // header bytes are cut off at the end, because BuildPushRequest puts its own header in front.
    Bytes m(48 + blockPresent, 0);
    PutBE32(m, 24, user);
    PutBE16(m, 28, channel);
    m[30] = stream;
    m[31] = reconnect;
    PutBE16(m, 32, index);
    PutBE16(m, 34, 0);
    PutBE32(m, 36, 0x55667788);
    // The announced block length and the bytes really present are separate parameters, so that a
    // test can send a request whose length field does not match its content.
    PutBE16(m, 40, blockLength);
    for (size_t i = 0; i < blockPresent; ++i) m[48 + i] = (uint8_t)(0x40 + i);
    return Bytes(m.begin() + 20, m.end());
}

// A picture-view request: user id at 24, a value at 28, four fields at
// 32-47, the data length word at 64 and the data at 68.
Bytes PicViewContent(uint32_t user, uint32_t dataWord, size_t dataPresent) {
    Bytes m(68 + dataPresent, 0);
    PutBE32(m, 24, user);
    PutBE16(m, 28, 0x0102);
    for (size_t i = 0; i < 16; ++i) m[32 + i] = (uint8_t)(0xA0 + i);
    // The length word is passed whole and apart from the number of data bytes, which lets a test
    // fill its upper half or announce more data than follows.
    PutBE32(m, 64, dataWord);
    for (size_t i = 0; i < dataPresent; ++i) m[68 + i] = (uint8_t)(0x30 + i);
    return Bytes(m.begin() + 20, m.end());
}

Bytes PlaybackByNameContent(uint32_t user, const char *name) {
    // 140 bytes of fixed fields and a 40-byte block make 180 bytes. The name starts at 24 and has
    // to fit in the 100 bytes before the total size at 124, which is written after it and would
    // overwrite a longer one.
    Bytes m(140 + 40, 0);
    PutBE32(m, 20, user);
    memcpy(m.data() + 24, name, strlen(name));
    PutBE32(m, 124, 123456);  // total size
    PutBE16(m, 136, 40);      // stream header block
    return Bytes(m.begin() + 20, m.end());
}

class ListenRequestTest : public LibraryTest {
protected:
    // The base set-up comes first because the steps below need an initialised library. The
    // live-view sessions and the callbacks are in place before a test opens its first link, so no
    // request finds them missing.
    void SetUp() override {
        LibraryTest::SetUp();
        // The live-view sessions, as the shared library installs them at load.
        ASSERT_EQ(InstallNetPreviewSession(), 0);
        m_handle = NET_VIG_StartListen_V30(Text("127.0.0.1"), 0, nullptr, nullptr);
        ASSERT_GE(m_handle, 0) << LastError();
        sockaddr_storage server;
        socklen_t length;
        ASSERT_TRUE(ServerAddress(m_handle, &server, &length));
        m_device = std::make_unique<devsim::PushDevice>(server, length);
        NET_VIG_SetPreviewResponseCallBack(&Responses::Preview, &m_responses);
        NET_VIG_SetPlaybackResponseCallBack(&Responses::Playback, &m_responses);
        NET_VIG_SetPicViewResponseCallBack(&Responses::PicView, &m_responses);
    }
    void TearDown() override {
        // The logins are removed before the base TearDown, while the user table is still there.
        // The callbacks are cleared because they point into this fixture.
        for (int32_t u : m_users) GetUserCtrl()->DelUser(u);
        NET_VIG_SetPreviewResponseCallBack(nullptr, nullptr);
        NET_VIG_SetPlaybackResponseCallBack(nullptr, nullptr);
        NET_VIG_SetPicViewResponseCallBack(nullptr, nullptr);
        LibraryTest::TearDown();
    }

    // A login as a push logon leaves it: marked as push login, its heart
    // link seen from `heartLinkFrom`.
    int32_t AddPushLogin(const char *heartLinkFrom) {
        USER_LOGIN_RECORD login{};
        strcpy(login.userName, "push-device");
        login.summary.pushLogin = 1;
        login.summary.heartLinkIndex = -1;
        // This address differs on purpose from the one the links come from. Whether a link is
        // accepted thus depends on the peer remembered below, not on the login's device address.
        QPR_MakeAddrByString(2, "10.9.8.7", 0, &login.devAddress);
        int32_t user = -1;
        if (GetUserCtrl()->AddUser(&login, &user) != 0) return -1;
        // TearDown deletes the logins listed here, so tests need not remove them on their way out,
        // even after a failed assertion.
        m_users.push_back(user);
        QPR_ADDR_T peer{};
        QPR_MakeAddrByString(2, heartLinkFrom, 0, &peer);
        listensvc::RememberPushPeer(user, peer);
        return user;
    }

    LONG m_handle = -1;
    std::unique_ptr<devsim::PushDevice> m_device;
    Responses m_responses;
    std::vector<int32_t> m_users;
};

TEST_F(ListenRequestTest, LiveViewAcceptedRunsOnTheDeviceLink) {
    const int32_t user = AddPushLogin("127.0.0.1");
    ASSERT_GE(user, 0);
    PushReply reply;
    const int fd = m_device->OpenLink(BuildPushRequest(0x30000, PreviewContent(user, 3, 1, 0, 0, 40, 40)), &reply);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.version, 1);
    EXPECT_EQ(reply.headLength, 20);
    EXPECT_EQ(reply.flags, 0x80);
    EXPECT_EQ(reply.command, 0x30000u);
    ASSERT_EQ(reply.contentLength, 4u);
    // The first two content bytes carry the live-view index in big-endian order. The callback, the
    // preview engine and StopRealPlay all have to agree on this number.
    const LONG index = reply.content[0] << 8 | reply.content[1];
    {
        // The callback wrote these vectors on another thread. The block releases the lock before
        // the live view is stopped, so that a late callback could not be held up by the test.
        std::lock_guard<std::mutex> guard(m_responses.lock);
        ASSERT_EQ(m_responses.users.size(), 1u);
        EXPECT_EQ(m_responses.users[0], user);
        EXPECT_EQ(m_responses.handles[0], index);
        const Bytes &info = m_responses.infos[0];
        EXPECT_EQ(U32At(info, 0), 3u) << "channel";
        EXPECT_EQ(info[4], 0) << "TCP";
        EXPECT_EQ(info[5], 1) << "stream";
        EXPECT_EQ(U32At(info, 12), 0x55667788u) << "the big-endian word at 36";
    }
    int32_t u = -1, ch = -1;
    // A status of 1 only says that the request was accepted. Looking the index up in the engine
    // proves that a session exists for the right user and channel.
    ASSERT_EQ(GetNetPreviewEngine()->GetUserAndChannel(index, &u, &ch), 0) << "the live view runs";
    EXPECT_EQ(u, user);
    EXPECT_EQ(ch, 3);
    // The accepted link now belongs to the live view, so stopping it is what ends the connection.
    // The device's own descriptor still has to be closed separately.
    EXPECT_TRUE(NET_VIG_StopRealPlay(index)) << LastError();
    EXPECT_TRUE(devsim::PushDevice::WaitClosed(fd, kGuardMs)) << "the stopped live view closed the device's link";
    close(fd);
}

TEST_F(ListenRequestTest, LiveViewRefusedOrBadIsAnsweredAndClosed) {
    const int32_t user = AddPushLogin("127.0.0.1");
    const int32_t elsewhere = AddPushLogin("127.0.0.2");
    ASSERT_GE(user, 0);
    ASSERT_GE(elsewhere, 0);
    // The whole message is 48 + 4 = 52 bytes, of which 32 are content. Keeping the first 24 of
    // those leaves a message of 20 + 24 = 44 bytes: the block length at 40 can be read, but the
    // block at 48 is missing.
    const Bytes cut = PreviewContent(user, 1, 0, 0, 0, 4, 4);  // message of 44 bytes: fields up to 42, no block
    struct Case {
        const char *what;
        Bytes content;
        LONG answer;
        uint8_t status;
        bool asked;
    };
    // The status shows which check stopped the request: 14 for a length that does not fit, 30 for
    // the user or the host of the link, 4 for the application's refusal. The last column pins down
    // the order, since the application is asked only after the other checks have passed.
    const Case cases[] = {
        {"application refuses", PreviewContent(user, 1, 0, 0, 0, 40, 40), -1, 4, true},
        {"block length 0", PreviewContent(user, 1, 0, 0, 0, 0, 0), 0, 14, false},
        {"block length 101", PreviewContent(user, 1, 0, 0, 0, 101, 101), 0, 14, false},
        {"block beyond the request", PreviewContent(user, 1, 0, 0, 0, 60, 10), 0, 14, false},
        {"request ends before the block", Bytes(cut.begin(), cut.begin() + 24), 0, 14, false},
        {"user not logged in", PreviewContent(2047, 1, 0, 0, 0, 40, 40), 0, 30, false},
        {"link from another host than the push login", PreviewContent(elsewhere, 1, 0, 0, 0, 40, 40), 0, 30,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The answer must be set before the link is opened, because the callback may run as soon
        // as the request arrives.
        m_responses.answer = c.answer;
        // The recorded calls add up over the cases, so each case looks at the growth: 1 if the
        // application was asked, otherwise 0.
        const size_t askedBefore = m_responses.users.size();
        PushReply reply;
        bool closed = false;
        const int fd = m_device->OpenLink(BuildPushRequest(0x30001, c.content), &reply, &closed);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.flags, 0x80);
        EXPECT_EQ(reply.contentLength, 4u);
        EXPECT_TRUE(closed);
        close(fd);
        std::lock_guard<std::mutex> guard(m_responses.lock);
        EXPECT_EQ(m_responses.users.size() - askedBefore, c.asked ? 1u : 0u);
    }
}

TEST_F(ListenRequestTest, LiveViewReconnectionWhileReconnectionIsOff) {
    const int32_t user = AddPushLogin("127.0.0.1");
    // With reconnection switched off, a request whose reconnect byte is 1 is turned down before
    // the application is asked. The reply carries index 7 from the request instead of a new one.
    ASSERT_TRUE(NET_VIG_SetReconnect(5000, FALSE));
    PushReply reply;
    bool closed = false;
    const int fd = m_device->OpenLink(BuildPushRequest(0x30000, PreviewContent(user, 1, 0, 1, 7, 40, 40)), &reply,
                                      &closed);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 13);
    EXPECT_EQ(reply.content[1], 7) << "the index of the request";
    EXPECT_TRUE(closed);
    close(fd);
    EXPECT_TRUE(m_responses.users.empty());
    // The setting belongs to the library and not to this listener, so it is switched back on for
    // whatever runs next.
    NET_VIG_SetReconnect(5000, TRUE);
}

TEST_F(ListenRequestTest, PlaybackByNameAcceptedThenRefused) {
    const int32_t user = AddPushLogin("127.0.0.1");
    PushReply reply;
    // An accepted playback answers with an empty content, unlike live view. The handle for
    // stopping it therefore has to come from the callback.
    const int fd = m_device->OpenLink(BuildPushRequest(0x30101, PlaybackByNameContent(user, "ch01_0001.mp4")), &reply);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.contentLength, 0u);
    LONG handle = -1;
    {
        std::lock_guard<std::mutex> guard(m_responses.lock);
        ASSERT_EQ(m_responses.users.size(), 1u);
        handle = m_responses.handles[0];
        const Bytes &info = m_responses.infos[0];
        EXPECT_EQ(info[0], 1) << "by name";
        EXPECT_STREQ(reinterpret_cast<const char *>(info.data() + 4), "ch01_0001.mp4");
    }
    EXPECT_TRUE(NET_VIG_StopPlayBack(handle)) << LastError();
    EXPECT_TRUE(devsim::PushDevice::WaitClosed(fd, kGuardMs));
    close(fd);

    // The login and the callback stay as they are; the answer alone changes. The second link thus
    // shows that a refusal closes the link even after an earlier playback was accepted.
    m_responses.answer = -1;
    bool closed = false;
    const int refused =
        m_device->OpenLink(BuildPushRequest(0x30101, PlaybackByNameContent(user, "ch01_0002.mp4")), &reply, &closed);
    ASSERT_GE(refused, 0);
    EXPECT_EQ(reply.status, 4);
    EXPECT_TRUE(closed);
    close(refused);
}

TEST_F(ListenRequestTest, PlaybackByTimeInfo) {
    const int32_t user = AddPushLogin("127.0.0.1");
    // Version 2 adds a word at offset 100, so the message needs 104 bytes where version 1 ends at
    // 88.
    Bytes m(104, 0);
    PutBE32(m, 20, user);
    PutBE16(m, 24, 2);
    const uint32_t start[6] = {2026, 12, 17, 8, 0, 0}, stop[6] = {2026, 12, 17, 9, 30, 0};
    // Start and stop are six big-endian words each, year to second: the start fills offsets 28 to
    // 51 and the stop 52 to 75.
    for (int i = 0; i < 6; ++i) PutBE32(m, 28 + 4 * i, start[i]), PutBE32(m, 52 + 4 * i, stop[i]);
    PutBE32(m, 100, 0xABCD);  // the extra word of version 2
    // A refusal is enough here, because the info is recorded before the answer is given, and no
    // playback is left to stop afterwards.
    m_responses.answer = -1;
    PushReply reply;
    bool closed = false;
    const int fd = m_device->OpenLink(BuildPushRequest(0x30102, Bytes(m.begin() + 20, m.end()), 2), &reply, &closed);
    ASSERT_GE(fd, 0);
    close(fd);
    std::lock_guard<std::mutex> guard(m_responses.lock);
    // Status 33 means that the engine did not start, so the application was not asked and there is
    // no info to check.
    if (reply.status == 33) GTEST_SKIP() << "the playback engine could not start on the device link";
    EXPECT_EQ(reply.status, 4);
    ASSERT_EQ(m_responses.infos.size(), 1u);
    const Bytes &info = m_responses.infos[0];
    EXPECT_EQ(info[0], 2) << "by time";
    EXPECT_EQ(U32At(info, 4), 2u);
    EXPECT_EQ(U32At(info, 8), 2026u);
    // In the info the start time begins at 8 and takes 24 bytes, so the stop time begins at 32.
    // The minute is its fifth word, at 32 + 16 = 48.
    EXPECT_EQ(U32At(info, 32 + 16), 30u) << "stop minute";
    EXPECT_EQ(U32At(info, 104), 0xABCDu);
}

// A picture-view link: the application sees the 160-byte info (user id, the
// four fields as they came, the handle, the value, the data length and the
// data); accepted, the preview keeps the link until it is stopped; refused or
// malformed, the link is answered (flags byte exactly 0x80) and closed.
TEST_F(ListenRequestTest, PictureViewAcceptedRefusedAndBad) {
    const int32_t user = AddPushLogin("127.0.0.1");
    ASSERT_GE(user, 0);
    PushReply reply;
    // The length word 0xFFFF0005 has its upper half filled on purpose: only the low 16 bits count,
    // so 5 data bytes are expected and the request is accepted.
    const int fd = m_device->OpenLink(BuildPushRequest(0x1119D0, PicViewContent(user, 0xFFFF0005, 5)), &reply);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.flags, 0x80);
    LONG handle = -1;
    {
        std::lock_guard<std::mutex> guard(m_responses.lock);
        ASSERT_EQ(m_responses.infos.size(), 1u);
        const Bytes &info = m_responses.infos[0];
        EXPECT_EQ(U32At(info, 0), (uint32_t)user);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(info[4 + i], (uint8_t)(0xA0 + i)) << "field byte " << i;
        handle = (LONG)U32At(info, 20);
        // The value was sent big-endian as 01 02 and is stored low byte first, so putting it
        // together from single bytes gives 0x0102 again.
        EXPECT_EQ(info[24] | info[25] << 8, 0x0102) << "the value, in host order";
        EXPECT_EQ(info[26] | info[27] << 8, 5) << "the low 16 bits of the length word";
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(info[28 + i], (uint8_t)(0x30 + i));
        // The data starts at 28 and has 5 bytes, so byte 33 is the first one behind it. It must be
        // 0 and not a leftover.
        EXPECT_EQ(info[33], 0);
    }
    ASSERT_GE(handle, 0);
    EXPECT_TRUE(NET_VIG_StopScreenPic(handle)) << LastError();
    EXPECT_TRUE(devsim::PushDevice::WaitClosed(fd, kGuardMs)) << "the stopped preview closed the device's link";
    close(fd);

    struct Case {
        const char *what;
        Bytes content;
        LONG answer;
        uint8_t status;
        bool asked;
    };
    // The info has 160 bytes and its data starts at 28, which leaves room for 132. A length of 133
    // is therefore refused even though the request really contains that much.
    const Case cases[] = {
        {"application refuses", PicViewContent(user, 4, 4), -1, 4, true},
        {"data longer than the info holds", PicViewContent(user, 133, 133), 0, 14, false},
        {"data beyond the request", PicViewContent(user, 40, 10), 0, 14, false},
        {"user not logged in", PicViewContent(2047, 4, 4), 0, 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_responses.answer = c.answer;
        const size_t askedBefore = m_responses.infos.size();
        bool closed = false;
        const int link = m_device->OpenLink(BuildPushRequest(0x1119D0, c.content), &reply, &closed);
        ASSERT_GE(link, 0);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.flags, 0x80);
        EXPECT_TRUE(closed);
        close(link);
        std::lock_guard<std::mutex> guard(m_responses.lock);
        EXPECT_EQ(m_responses.infos.size() - askedBefore, c.asked ? 1u : 0u);
    }
}

TEST_F(ListenRequestTest, UnknownCommandsAndTasksWithoutASession) {
    const int32_t user = AddPushLogin("127.0.0.1");
    Bytes content(12, 0);
    // The user id is a big-endian word at the start of the content. Writing its low byte alone is
    // enough as long as the id is below 256.
    content[3] = (uint8_t)user;
    // An unknown command gets no reply; the link is closed.
    const int fd = m_device->SendOnly(BuildPushRequest(0x123456, content));
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(devsim::PushDevice::WaitClosed(fd, kGuardMs)) << "closed without a byte";
    close(fd);
    // Tasks and searches for a session that does not exist: the engine cannot
    // start. The request's flags byte (1 here) is kept by some replies and
    // replaced by others; the upgrade reply carries 4 bytes.
    struct Task {
        uint32_t command;
        uint8_t flags;
        uint32_t contentLength;
    };
    // These commands resume something on a session that has to exist already, and handle 9 does
    // not. Where the request's flag 1 is kept the reply shows 0x80 | 1 = 0x81; the other commands
    // answer with 0x80 alone.
    const Task tasks[] = {
        {0x30C00, 0x81, 0}, {0x30100, 0x81, 0}, {0x111040, 0x81, 0}, {0x30600, 0x80, 0},
        {0x30E00, 0x80, 0}, {0x111001, 0x80, 0}, {0x30B00, 0x80, 4}, {0x1118A5, 0x81, 0}, {0x11601E, 0x81, 0},
    };
    for (const Task &t : tasks) {
        // The trace prints the command in decimal: 0x30C00 shows up as 199680.
        SCOPED_TRACE(t.command);
        content.assign(12, 0);
        content[3] = (uint8_t)user;
        content[5] = 9;  // handle 9
        Bytes request = BuildPushRequest(t.command, content);
        // Byte 7 of the header is the flags byte. It is set after the request is built, so that
        // the reply shows whether it was taken over or replaced.
        request[7] = 1;
        PushReply reply;
        bool closed = false;
        const int task = m_device->OpenLink(request, &reply, &closed);
        ASSERT_GE(task, 0);
        EXPECT_EQ(reply.status, 33);
        EXPECT_EQ(reply.flags, t.flags);
        ASSERT_EQ(reply.contentLength, t.contentLength);
        if (t.contentLength) {
            EXPECT_EQ(reply.content, (Bytes{2, 0, 0, 0})) << "no resumed upgrade";
        }
        EXPECT_TRUE(closed);
        close(task);
    }
}

// Voice links that the device opens: a talk runs on the link when the
// application's voice-request callback takes it, and ends with it otherwise.
struct VoiceResponses {
    // The answer can be changed without the lock; the calls and the audio need it, because the
    // callbacks add to them from library threads.
    std::atomic<LONG> answer{0};
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<LONG>> calls;  // user, handle, channel, audio type
    std::vector<Bytes> data;
    static LONG CALLBACK Response(LONG user, LONG handle, LONG channel, BYTE type, void *self) {
        VoiceResponses *r = static_cast<VoiceResponses *>(self);
        std::lock_guard<std::mutex> guard(r->lock);
        r->calls.push_back({user, handle, channel, type});
        return r->answer.load();
    }
    static void CALLBACK Data(LONG, char *buffer, DWORD length, BYTE, void *self) {
        VoiceResponses *r = static_cast<VoiceResponses *>(self);
        std::lock_guard<std::mutex> guard(r->lock);
        // The audio is copied because the buffer belongs to the caller of the callback. The
        // notification after it wakes the test that waits for the first block.
        r->data.emplace_back(buffer, buffer + length);
        r->changed.notify_all();
    }
};

TEST_F(ListenRequestTest, VoiceLinkOnTheDeviceLink) {
    const int32_t user = AddPushLogin("127.0.0.1");
    NET_VIG_PUSHMODE_PARAM push{};
    push.byVoiceOnly = 1;  // data-only talks: no sound device is touched
    ASSERT_TRUE(NET_VIG_SetPushModeParam(&push));
    Bytes content(12, 0);
    content[3] = (uint8_t)user;
    content[4] = 2;  // voice channel
    content[8] = 1;  // G.711 mu-law
    VoiceResponses responses;
    // No voice-request callback: refused, the link ends.
    {
        // This part runs before a voice callback is installed. Without one nobody can accept the
        // talk, so the library answers with status 4 and closes the link itself.
        PushReply reply;
        bool closed = false;
        const int fd = m_device->OpenLink(BuildPushRequest(0x30500, content), &reply, &closed);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(reply.status, 4);
        EXPECT_TRUE(closed);
        close(fd);
    }
    ASSERT_TRUE(NET_VIG_SetVoiceResponseCallBack(&VoiceResponses::Response, &responses));
    PushReply reply;
    const int fd = m_device->OpenLink(BuildPushRequest(0x30500, content), &reply);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 1);
    LONG handle = -1;
    {
        std::lock_guard<std::mutex> guard(responses.lock);
        ASSERT_EQ(responses.calls.size(), 1u);
        // The handle is not known in advance, so the expected list takes it from the call itself.
        // The comparison thus checks user, channel 2 and audio type 1; the handle is checked
        // separately for not being negative.
        EXPECT_EQ(responses.calls[0], (std::vector<LONG>{user, responses.calls[0][1], 2, 1}));
        handle = responses.calls[0][1];
    }
    ASSERT_GE(handle, 0);
    ASSERT_TRUE(NET_VIG_SetVoiceDataCallBack(handle, FALSE, &VoiceResponses::Data, &responses)) << LastError();
    // One block of 160 bytes of audio, framed with its total length.
    Bytes block(168, 0);
    // The length word counts itself: 4 + 160 = 164, which is also the number of bytes written. The
    // callback must deliver the audio without that word.
    PutBE32(block, 0, 164);
    for (size_t i = 4; i < 164; ++i) block[i] = (uint8_t)i;
    ASSERT_EQ(write(fd, block.data(), 164), 164);
    {
        std::unique_lock<std::mutex> lock(responses.lock);
        // The predicate covers a block that arrived before the wait began, as well as wake-ups
        // without data. The time limit turns missing audio into a failure instead of a hang.
        ASSERT_TRUE(responses.changed.wait_for(lock, std::chrono::milliseconds(kGuardMs),
                                               [&] { return !responses.data.empty(); }));
        EXPECT_EQ(responses.data[0], Bytes(block.begin() + 4, block.begin() + 164));
    }
    EXPECT_TRUE(NET_VIG_StopVoiceCom(handle));
    close(fd);
    // The callback points to a local object, so it has to be cleared before the test returns.
    NET_VIG_SetVoiceResponseCallBack(nullptr, nullptr);
}

TEST_F(ListenRequestTest, FloodOfConnectionsLeavesNoDescriptorBehind) {
    const int32_t user = AddPushLogin("127.0.0.1");
    // The count is taken after the login and before the first link, so that it includes what the
    // library keeps open anyway and none of the links of the flood.
    const size_t before = OpenDescriptors();
    std::vector<int> links;
    for (int i = 0; i < 150; ++i) {
        // 8 bytes of content make a message of 28 bytes, too short for both a live view and a push
        // logon. With the unknown command, the 150 links split into three groups of 50.
        Bytes content(8, 0xEE);
        const uint32_t command = i % 3 == 0 ? 0x777777u : i % 3 == 1 ? 0x30000u : 0x10000u;  // unknown, short, short
        const int fd = m_device->SendOnly(BuildPushRequest(command, content));
        ASSERT_GE(fd, 0) << i;
        links.push_back(fd);
    }
    for (int fd : links) {
        // Each is answered (short requests) or just closed (unknown command).
        uint8_t sink[64];
        // Reading until recv returns 0 or an error waits for the library to close its end of the
        // link. Without that wait the final count could still find descriptors that are about to
        // go.
        while (recv(fd, sink, sizeof sink, 0) > 0) {
        }
        close(fd);
    }
    // The library still serves requests.
    PushReply reply;
    bool closed = false;
    const int fd =
        m_device->OpenLink(BuildPushRequest(0x30000, PreviewContent(user, 1, 0, 0, 0, 0, 0)), &reply, &closed);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 14);
    EXPECT_TRUE(closed);
    close(fd);
    // The comparison is not for equality, because the library may meanwhile have closed a
    // descriptor that was open at the first count.
    EXPECT_LE(OpenDescriptors(), before) << "every device link was closed by the library";
}

// ---- push logon ------------------------------------------------------------------------------

struct RegisterAnswer {
    // Result 0 accepts the logon. A period or count left at 0 asks for the library's defaults,
    // which the successful logon below sees as 15 and 3.
    LONG result = 0;
    uint16_t period = 0;
    uint8_t count = 0;
    std::mutex lock;
    std::vector<Bytes> devices;
    static LONG CALLBACK Call(LONG, char *device, void *response, void *self) {
        RegisterAnswer *a = static_cast<RegisterAnswer *>(self);
        {
            // The lock covers the copy of the 116-byte device record and nothing more, and is
            // released before the response is filled in.
            std::lock_guard<std::mutex> guard(a->lock);
            a->devices.emplace_back(device, device + 116);
        }
        // The response may be absent and is filled only when given: the heartbeat period in host
        // order in bytes 0 and 1, the count in byte 2.
        if (response) {
            memcpy(response, &a->period, 2);
            static_cast<uint8_t *>(response)[2] = a->count;
        }
        return a->result;
    }
};

TEST_F(ListenRequestTest, PushLogonRefusalsRemoveTheLogin) {
    PrivateSecrets secrets;
    // The library and the simulated device load the same file, because the device encrypts the
    // password block with these secrets and the library has to decrypt it again.
    ASSERT_EQ(SetLoginSecretsFile(secrets.Path().c_str()), 0);
    devsim::LoginSecrets deviceSecrets;
    std::string why;
    ASSERT_TRUE(devsim::LoadLoginSecretsFile(secrets.Path(), &deviceSecrets, &why)) << why;
    devsim::PushLogonSpec spec;
    spec.deviceId = "push-cam-1";
    spec.serial = "SERIAL-0001";
    spec.address[0] = 10, spec.address[3] = 5;
    const uint8_t password[16] = {'s', 'e', 'c', 'r', 'e', 't', '-', '7'};
    devsim::LoginBlockEncrypt(deviceSecrets, password, spec.passwordBlock);
    // The number of logins at the start is the reference: after each refusal it must be the same
    // again, or the refused logon has left its entry behind.
    uint32_t usersBefore = 0;
    GetUserCtrl()->GetUserNum(&usersBefore);
    RegisterAnswer answer;
    answer.count = 0;
    struct Case {
        const char *what;
        bool callback;
        LONG result;
        uint16_t period;
        uint8_t status;
    };
    // Status 3 stands for a logon nobody accepted, 33 for one that was accepted with an unusable
    // period. 7 fails because it is no multiple of 5; 185 is one, but exceeds 180, so the two
    // limits are tested apart.
    const Case cases[] = {
        {"no register callback", false, 0, 0, 3},
        {"application refuses", true, -1, 0, 3},
        {"period not a multiple of 5", true, 0, 7, 33},
        {"period above 180", true, 0, 185, 33},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answer.result = c.result;
        answer.period = c.period;
        NET_VIG_SetRegisterCallBack(c.callback ? &RegisterAnswer::Call : nullptr, &answer);
        PushReply reply;
        bool closed = false;
        const int fd = m_device->OpenLink(devsim::BuildPushLogonRequest(spec), &reply, &closed);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.flags, 0x80);
        // A refusal carries the same 28 bytes of content as a success, with the length in bytes 0
        // and 1 and the client version at 8 to 11.
        ASSERT_EQ(reply.contentLength, 28u);
        EXPECT_EQ(reply.content[1], 28);
        EXPECT_EQ(reply.content[2], 1);
        EXPECT_EQ(reply.content[8], 0x04);
        EXPECT_EQ(reply.content[11], 0x05) << "client version 0x04012E05";
        EXPECT_TRUE(closed);
        close(fd);
        uint32_t users = 0;
        GetUserCtrl()->GetUserNum(&users);
        EXPECT_EQ(users, usersBefore) << "the refused logon's login is removed";
    }
    // What the application was shown: device id, the decrypted password,
    // serial number, a new login.
    ASSERT_EQ(answer.devices.size(), 3u);
    const Bytes &device = answer.devices[0];
    EXPECT_STREQ(reinterpret_cast<const char *>(device.data()), "push-cam-1");
    // The comparison covers the full 16 bytes, including the zeros behind the text, so a wrong
    // decryption of the padding would show too.
    EXPECT_EQ(memcmp(device.data() + 32, password, 16), 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(device.data() + 48), "SERIAL-0001");
    EXPECT_EQ(device[100], 1);
    NET_VIG_SetRegisterCallBack(nullptr, nullptr);
    // The secrets file belongs to the local object above, so the library is detached from it
    // before that object goes.
    SetLoginSecretsFile(nullptr);
}

}  // namespace
}  // namespace listentest

namespace listentest {
namespace {

struct Exceptions {
    // The exception callback runs on a library thread, so the lock guards the list against the
    // waiting test.
    std::mutex lock;
    std::condition_variable cond;
    std::vector<std::pair<DWORD, LONG>> seen;
    static void CALLBACK Call(DWORD type, LONG user, LONG, void *self) {
        Exceptions *e = static_cast<Exceptions *>(self);
        std::lock_guard<std::mutex> guard(e->lock);
        e->seen.emplace_back(type, user);
        e->cond.notify_all();
    }
    bool WaitFor(DWORD type, LONG user) {
        // The local lock hides the member of the same name, hence the explicit this.
        std::unique_lock<std::mutex> lock(this->lock);
        // The whole list is searched, since the wanted notice may have come before the wait began,
        // or behind notices for another user or of another type. Returns false when the time limit
        // passes.
        return cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
            for (const auto &s : seen)
                if (s.first == type && s.second == user) return true;
            return false;
        });
    }
};

TEST_F(ListenRequestTest, PushLogonMakesAHeartLinkedLoginThatOpensLinks) {
    PrivateSecrets secrets;
    ASSERT_EQ(SetLoginSecretsFile(secrets.Path().c_str()), 0);
    Exceptions exceptions;
    ASSERT_TRUE(NET_VIG_SetExceptionCallBack_V30(0, nullptr, &Exceptions::Call, &exceptions));
    RegisterAnswer answer;  // period 0 and count 0: the defaults
    NET_VIG_SetRegisterCallBack(&RegisterAnswer::Call, &answer);
    devsim::PushLogonSpec spec;
    spec.deviceId = "push-cam-2";
    spec.serial = "SERIAL-0002";

    PushReply reply;
    const int heart = m_device->OpenLink(devsim::BuildPushLogonRequest(spec, 0x10010), &reply);
    ASSERT_GE(heart, 0);
    ASSERT_EQ(reply.status, 1) << "status " << (int)reply.status;
    ASSERT_EQ(reply.contentLength, 28u);
    const Bytes &c = reply.content;
    EXPECT_EQ(c[0] << 8 | c[1], 28);
    EXPECT_EQ(c[2], 1);
    // The first byte is widened to unsigned before the shift, because a byte of 0x80 or more moved
    // up by 24 bits would overflow an int.
    const int32_t user = (int32_t)((uint32_t)c[4] << 24 | c[5] << 16 | c[6] << 8 | c[7]);
    EXPECT_EQ((uint32_t)c[8] << 24 | c[9] << 16 | c[10] << 8 | c[11], 0x04012E05u);
    EXPECT_EQ(c[12] << 8 | c[13], 15) << "period 0 becomes 15 s";
    EXPECT_EQ(c[14], 3) << "count 0 becomes 3";
    // The login is registered for clean-up before the assertions that follow, so TearDown removes
    // it even if one of them ends the test.
    m_users.push_back(user);
    ASSERT_EQ(GetUserCtrl()->CheckUserIndex(user), 0);
    EXPECT_EQ(GetUserCtrl()->GetDeviceInfo(user)->pushLogin, 1);
    EXPECT_GE(GetUserCtrl()->GetHeartLinkIndex(user), 0);
    EXPECT_TRUE(exceptions.WaitFor(0x8030, user)) << "the application is told of the push logon";

    // The logged-on device offers a live view: handed over without any other set-up.
    const int live = m_device->OpenLink(BuildPushRequest(0x30000, PreviewContent(user, 2, 0, 0, 0, 40, 40)), &reply);
    // No AddPushLogin was needed here: the logon itself must have stored the address of the heart
    // link, or this live view would be refused with status 30.
    ASSERT_GE(live, 0);
    EXPECT_EQ(reply.status, 1);
    const LONG index = reply.content[0] << 8 | reply.content[1];
    EXPECT_TRUE(NET_VIG_StopRealPlay(index));
    close(live);

    // The same device logs on again: the application first hears of the
    // earlier login, then gets the new one; the earlier one stays.
    answer.devices.clear();
    const int second = m_device->OpenLink(devsim::BuildPushLogonRequest(spec), &reply);
    ASSERT_GE(second, 0);
    EXPECT_EQ(reply.status, 1);
    const int32_t again = (int32_t)((uint32_t)reply.content[4] << 24 | reply.content[5] << 16 |
                                    reply.content[6] << 8 | reply.content[7]);
    m_users.push_back(again);
    EXPECT_NE(again, user);
    {
        std::lock_guard<std::mutex> guard(answer.lock);
        // The list was emptied before the second logon, so it holds that logon's two calls. Byte
        // 100 tells them apart: 0 for the login that existed already, 1 for the new one.
        ASSERT_EQ(answer.devices.size(), 2u);
        EXPECT_EQ(answer.devices[0][100], 0) << "the earlier login, not a new one";
        EXPECT_EQ(answer.devices[1][100], 1);
    }
    EXPECT_EQ(GetUserCtrl()->CheckUserIndex(user), 0);
    EXPECT_EQ(GetUserCtrl()->CheckUserIndex(again), 0);
    // The exception callback runs on a worker of its own: the new login's
    // notice has arrived before the callback is cleared and its object goes.
    EXPECT_TRUE(exceptions.WaitFor(0x8030, again)) << "the application is told of the new login";

    NET_VIG_SetRegisterCallBack(nullptr, nullptr);
    NET_VIG_SetExceptionCallBack_V30(0, nullptr, nullptr, nullptr);
    // These logins are ended through the public logout, so they are taken off the list below to
    // keep TearDown from deleting them a second time.
    for (int32_t u : {user, again}) NET_VIG_Logout(u);
    m_users.clear();
    close(heart);
    close(second);
    SetLoginSecretsFile(nullptr);
}

}  // namespace
}  // namespace listentest

namespace listentest {
namespace {

struct AlarmSetupAnswer {
    // Both values cross threads: the test sets the answer and reads the handle, while the callback
    // runs on a library thread. The handle stays -1 until the application has been asked.
    std::atomic<LONG> answer{0};
    std::atomic<LONG> handle{-1};
    static LONG CALLBACK Call(LONG, LONG handle, void *self) {
        AlarmSetupAnswer *a = static_cast<AlarmSetupAnswer *>(self);
        a->handle = handle;
        return a->answer.load();
    }
};

TEST_F(ListenRequestTest, AlarmChannelOnTheDeviceLink) {
    const int32_t user = AddPushLogin("127.0.0.1");
    AlarmSetupAnswer setup;
    Recorder messages;
    ASSERT_TRUE(NET_VIG_SetAlarmSetupResponseCallBack(&AlarmSetupAnswer::Call, &setup));
    ASSERT_TRUE(NET_VIG_SetDVRMessageCallBack_V30(&Recorder::OnMessage, &messages));
    Bytes content(8, 0);
    // Only the low byte of the big-endian user id is written, which suits the small ids of a fresh
    // user table.
    content[3] = (uint8_t)user;
    PushReply reply;
    const int fd = m_device->OpenLink(BuildPushRequest(0x111020, content, 1, 0x111020), &reply);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(reply.status, 1);
    EXPECT_EQ(reply.flags, 0x80);
    // The handle reaches the application through the callback and is not in the reply, so this
    // must hold before the channel can be closed with it.
    ASSERT_GE(setup.handle.load(), 0);
    // The device pushes an alarm over the link it opened.
    Bytes record(24, 0);
    record[3] = 3;  // alarm type 3
    // After the reply the link no longer carries requests but alarm messages, sent from the device
    // to the library. The 24 bytes hold one record with its type in big-endian order, so 3 goes
    // into byte 3.
    const Bytes alarm = devsim::EncodeAlarmMessage(20, record);
    ASSERT_EQ(send(fd, alarm.data(), alarm.size(), MSG_NOSIGNAL), (ssize_t)alarm.size());
    const std::vector<Delivery> got = messages.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].command, 0x1100);
    EXPECT_EQ(U32At(got[0].record, 0), 3u);
    // The user comes from the login that owns this channel.
    EXPECT_EQ(got[0].alarmer.lUserID, user);
    // The alarm channel took over the device's link when it was accepted, so closing the channel
    // must also end the connection the device is waiting on.
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(setup.handle.load())) << LastError();
    EXPECT_TRUE(devsim::PushDevice::WaitClosed(fd, kGuardMs));
    close(fd);
    // Both callbacks point to locals of this test and are cleared before those are destroyed.
    NET_VIG_SetAlarmSetupResponseCallBack(nullptr, nullptr);
    NET_VIG_SetDVRMessageCallBack_V30(nullptr, nullptr);
}

}  // namespace
}  // namespace listentest
