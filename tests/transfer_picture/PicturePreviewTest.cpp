// Picture-preview links against the simulated source: the request by device
// version (screen pictures and previews), pictures reaching the callback with
// their data types, the reconnect after a closed or broken link with and
// without the reconnect setting, a stop while the reconnect waits, and a link
// that the device opened on a socket of its own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "PictureTestUtil.h"
#include "module/transfer/PicUploadEngine.h"

namespace {

using namespace picturetest;

// The two versions differ by one and stand on either side of the change of request: the older
// device gets a 4-byte body, the newer one a 56-byte body under another command.
constexpr uint32_t kOldDevice = 0x040028C0;
constexpr uint32_t kNewDevice = 0x040028C1;

// One call of the picture callback, with its own copy of the bytes, so it can be compared after
// the call has returned.
struct Delivery {
    LONG handle = -1;
    DWORD type = 0;
    Bytes bytes;
    bool operator==(const Delivery &o) const { return handle == o.handle && type == o.type && bytes == o.bytes; }
};

// Gathers deliveries under a lock, because the test waits on its own thread while pictures come
// in. The link holds the sink's address as its user pointer, so the sink has to outlive the link
// or its callback setting.
class Sink {
public:
    void Add(Delivery d) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_items.push_back(std::move(d));
        m_changed.notify_all();
    }
    // The count is a minimum, and false means that kGuardMs passed first. The condition is also
    // tested before the first sleep, so pictures that came before the call are counted.
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return m_items.size() >= count; });
    }
    // Returns a copy, so the caller can compare it while further pictures are being added.
    std::vector<Delivery> Items() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_items;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Delivery> m_items;
};

// The user pointer must be a Sink whenever a picture can arrive, since it is used without a null
// test. The bytes are copied before the return, so nothing here relies on the buffer after the
// call.
void CALLBACK OnPicture(LONG handle, DWORD type, BYTE *buffer, DWORD length, void *user) {
    Delivery d;
    d.handle = handle;
    d.type = type;
    d.bytes.assign(buffer, buffer + length);
    static_cast<Sink *>(user)->Add(std::move(d));
}

Bytes Text(const char *s) { return Bytes(s, s + strlen(s)); }

// The caller's 56-byte preview record: size 56, then marked fields.
Bytes PreviewRecord() {
    // Bytes that are not set below stay zero, as 26, 27 and 42 to 55 do.
    Bytes r(56, 0);
    const uint32_t fields[] = {56, 0x01020304, 0x11121314, 0x21222324, 0x31323334, 0x41424344};
    // The six words fill bytes 0 to 23 in the machine's own order, as a caller's struct would hold
    // them.
    memcpy(r.data(), fields, sizeof(fields));
    r[24] = 0x55;
    r[25] = 0x56;  // not carried
    const uint32_t later[] = {0x61626364, 0x71727374, 0x81828384};
    memcpy(r.data() + 28, later, sizeof(later));
    r[40] = 0x99;
    r[41] = 0x9A;  // not carried
    return r;
}

// The four bytes as they lie in memory: on a little-endian machine 7 becomes 7, 0, 0, 0, where
// BE32 gives 0, 0, 0, 7.
Bytes HostBytes(uint32_t v) {
    Bytes b(4);
    memcpy(b.data(), &v, 4);
    return b;
}

// The device's 56-byte preview request for PreviewRecord().
Bytes ExpectedPreviewBody() {
    // Starting from zeros makes the uncarried bytes part of the check: a 0x56 at 25 or a 0x9A at
    // 41 in the request would fail the comparison.
    Bytes body(56, 0);
    auto put = [&](size_t at, const Bytes &b) { std::copy(b.begin(), b.end(), body.begin() + (std::ptrdiff_t)at); };
    put(0, BE32(56));
    put(4, BE32(0x01020304));
    // The words at 8 to 23 go out in the machine's order, unlike the size, the word at 4 and the
    // three words from 28, which are turned to big-endian.
    put(8, HostBytes(0x11121314));
    put(12, HostBytes(0x21222324));
    put(16, HostBytes(0x31323334));
    put(20, HostBytes(0x41424344));
    body[24] = 0x55;
    put(28, BE32(0x61626364));
    put(32, BE32(0x71727374));
    put(36, BE32(0x81828384));
    body[40] = 0x99;
    return body;
}

class PicturePreviewTest : public PictureTest {
protected:
    LONG StartSource(const devsim::PicturePreviewConfig &config, uint32_t version = kOldDevice) {
        return StartPictureDevice(devsim::PictureSinkConfig(), config, version);
    }
    // The exception types seen, sorted: exceptions reach the application from a
    // pool of threads, so two close together may arrive in either order.
    std::vector<DWORD> ExceptionTypes() {
        // Only the types are kept; a test that cares about the handles reads Items() itself.
        std::vector<DWORD> out;
        for (const auto &e : Exceptions::Instance().Items()) out.push_back(e.first);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Neither setting is tied to a session, so the values of one test would reach the next. They
    // are put back here because a failed ASSERT leaves the test body early, while TearDown still
    // runs.
    void TearDown() override {
        CPicUploadSession::SetRecvTimeOutForTest(0);
        NET_VIG_SetReconnect(5000, TRUE);
        PictureTest::TearDown();
    }
    // Each test runs on a fixture object of its own, so it starts from an unchanged record.
    Bytes m_record = PreviewRecord();
};

TEST_F(PicturePreviewTest, TheRequestFollowsTheDeviceVersion) {
    struct Case {
        const char *name;
        uint32_t version;
        bool screen;  // NET_VIG_StartScreenPic with screen 7, else NET_VIG_StartPicPreview
        uint32_t command;
        Bytes body;
    };
    // The newer device gets the screen number in a 56-byte body, with the size big-endian at 0 and
    // the screen big-endian at 4. The older one gets the screen alone, in the machine's order.
    Bytes screenNew(56, 0);
    screenNew[3] = 56;
    screenNew[7] = 7;
    const std::vector<Case> cases = {
        {"preview, older device", kOldDevice, false, devsim::kCmdPicViewOld, BE32(0x01020304)},
        {"preview, newer device", kNewDevice, false, devsim::kCmdPicView, ExpectedPreviewBody()},
        {"screen, older device", kOldDevice, true, devsim::kCmdPicViewOld, HostBytes(7)},
        {"screen, newer device", kNewDevice, true, devsim::kCmdPicView, screenNew},
    };
    // The version is fixed when the device starts, so each case starts and ends a device of its
    // own.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::PicturePreviewConfig config;
        config.payloads = {devsim::PicturePayload(1, Text("picture"))};
        const LONG u = StartSource(config, c.version);
        // The link is given this sink's address, so the stop below has to come before the sink
        // goes out of scope at the end of the case.
        Sink sink;
        const LONG h = c.screen ? NET_VIG_StartScreenPic(u, 7, &OnPicture, &sink)
                                : NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, &sink);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_EQ(m_preview->Starts().size(), 1u);
        EXPECT_EQ(m_preview->Starts()[0].command, c.command);
        EXPECT_EQ(m_preview->Starts()[0].body, c.body);
        ASSERT_TRUE(sink.WaitFor(1));
        // The packet's status 1 reaches the application as data type 2.
        EXPECT_EQ(sink.Items()[0], (Delivery{h, 2, Text("picture")}));
        EXPECT_TRUE(NET_VIG_StopScreenPic(h));
        // The first stop empties the slot, so a second one with the same handle fails with 12. The
        // same function stops both kinds of link, whichever call started them.
        EXPECT_FALSE(NET_VIG_StopScreenPic(h));
        EXPECT_EQ(LastError(), 12);
        EndDevice();
    }
}

TEST_F(PicturePreviewTest, PacketsReachTheCallbackByTheirStatus) {
    devsim::PicturePreviewConfig config;
    // A picture this large is unlikely to arrive in one read, so the link has to gather it from
    // several before the callback runs.
    const Bytes big = Pattern(300000, 3);
    config.payloads = {
        devsim::PicturePayload(2, {}),  // heartbeat: nothing for the application
        devsim::PicturePayload(1, Text("first")),
        devsim::PicturePayload(3, Text("kind zero")),
        devsim::PicturePayload(4, Text("kind three")),
        devsim::PicturePayload(1, {}),
        devsim::PicturePayload(1, big),
    };
    const LONG u = StartSource(config);
    Sink sink;
    const LONG h = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, &sink);
    ASSERT_GE(h, 0) << LastError();
    // Six packets make five deliveries, because the heartbeat is dropped. The large picture is
    // sent last, so the fifth delivery means that all have arrived.
    ASSERT_TRUE(sink.WaitFor(5));
    // Statuses 1, 3 and 4 become the types 2, 0 and 3, in the order sent. The empty picture still
    // makes a call, with no bytes.
    const std::vector<Delivery> expected = {
        {h, 2, Text("first")}, {h, 0, Text("kind zero")}, {h, 3, Text("kind three")}, {h, 2, {}}, {h, 2, big},
    };
    EXPECT_EQ(sink.Items(), expected);
    EXPECT_TRUE(NET_VIG_StopScreenPic(h));
    // Neither the heartbeat nor a stop by the application may raise a picture exception.
    EXPECT_TRUE(ExceptionTypes().empty());
}

// A client-opened link that the device closes, or that breaks on a packet
// whose length word is not the bytes that follow it, is opened again with
// the same request; without the reconnect setting the link stays down.
TEST_F(PicturePreviewTest, ABrokenLinkIsReopenedOrReported) {
    struct Case {
        const char *name;
        BOOL reconnect;
        bool breakWithBadLength;
    };
    // A 12-byte picture announced as such, then bytes that are no packet length.
    Bytes bad = BE32(20);
    // The announced 20 is 4 for the length word, 4 for the status and 12 for the text. The eight
    // 0xFF bytes behind it then read as a length of 0xFFFFFFFF, which breaks the link.
    for (const Bytes &b : {BE32(1), Text("announced12B"), Bytes(8, 0xFF)}) bad.insert(bad.end(), b.begin(), b.end());
    const std::vector<Case> cases = {
        {"closed, reconnect on", TRUE, false},
        {"closed, reconnect off", FALSE, false},
        {"bad length, reconnect on", TRUE, true},
        {"bad length, reconnect off", FALSE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The exception record is shared by the whole process, so without this the waits below
        // could be met by an exception of the case before.
        Exceptions::Instance().Clear();
        // An interval of 10 ms keeps the reconnect cases short, and it is set before the link
        // starts.
        ASSERT_TRUE(NET_VIG_SetReconnect(10, c.reconnect));
        devsim::PicturePreviewConfig config;
        config.payloads = {devsim::PicturePayload(1, Text("picture"))};
        // Only the first link is to fail. If the second failed as well, another 0x8019 could
        // follow and upset the exact comparison of the types.
        config.faultLinks = 1;
        if (c.breakWithBadLength) config.raw = bad;
        const LONG u = StartSource(config, kNewDevice);
        Sink sink;
        const LONG h = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, &sink);
        ASSERT_GE(h, 0) << LastError();
        std::vector<Delivery> expected = {{h, 2, Text("picture")}};
        // The whole packet ahead of the bad bytes must still be delivered; only what follows it is
        // lost.
        if (c.breakWithBadLength) expected.push_back({h, 2, Text("announced12B")});
        if (c.reconnect) {
            // With the reconnect on, 0x8019 tells of the lost link and 0x8020 of the reopened one;
            // with it off, the loss is told by 0x8021 alone.
            ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8019));
            ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8020));
            // The new link delivers again.
            ASSERT_TRUE(sink.WaitFor(expected.size() + 1));
            EXPECT_EQ(ExceptionTypes(), (std::vector<DWORD>{0x8019, 0x8020}));
            const auto starts = m_preview->Starts();
            ASSERT_GE(starts.size(), 2u);
            // The reopened link must repeat the first request byte for byte.
            EXPECT_EQ(starts[1].command, starts[0].command);
            EXPECT_EQ(starts[1].body, starts[0].body);
        } else {
            // Exceptions and pictures are waited for separately, since seeing the exception
            // doesn't prove that the last picture has been recorded.
            ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8021));
            ASSERT_TRUE(sink.WaitFor(expected.size()));
            EXPECT_EQ(ExceptionTypes(), (std::vector<DWORD>{0x8021}));
            EXPECT_EQ(m_preview->Starts().size(), 1u);
        }
        const auto items = sink.Items();
        // Only the first link's share is compared, because the number of pictures that the second
        // link has delivered by now isn't fixed. With a bad length, that is the first two of at
        // least three.
        EXPECT_EQ(std::vector<Delivery>(items.begin(), items.begin() + (std::ptrdiff_t)expected.size()), expected);
        EXPECT_TRUE(NET_VIG_StopScreenPic(h));
        // The handle stays the same through the reconnect, so each exception must name the one
        // that the start returned.
        for (const auto &e : Exceptions::Instance().Items()) EXPECT_EQ(e.second, h);
        EndDevice();
    }
}

// The device refuses the reconnect's request; the stop ends the reconnect's
// long wait at once, and no reconnected exception follows.
TEST_F(PicturePreviewTest, AStopEndsTheReconnectWait) {
    // Ten minutes is thirty times the guard of 20 seconds, so a stop that sat out the wait could
    // not pass the time check below.
    ASSERT_TRUE(NET_VIG_SetReconnect(600000, TRUE));
    devsim::PicturePreviewConfig config;
    config.faultLinks = 1;
    // Status 32 answers the requests after the first, so the start succeeds and only the reconnect
    // is refused.
    config.laterStatus = 32;
    const LONG u = StartSource(config);
    const LONG h = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8019));
    // The second request shows that the reconnect has made its try. After the refusal the next one
    // would be ten minutes away, which is the wait that the stop has to end.
    ASSERT_TRUE(m_preview->WaitForStarts(2, kGuardMs));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(NET_VIG_StopScreenPic(h));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kGuardMs));
    EXPECT_EQ(ExceptionTypes(), (std::vector<DWORD>{0x8019}));
    // Still two requests after the stop: it must not set off another try.
    EXPECT_EQ(m_preview->Starts().size(), 2u);
    EXPECT_EQ(m_preview->Starts()[1].status, 32u);
}

// A device that falls silent: after six receive time-outs in a row (the
// library's receive time-out over the link's, by default) the link is opened again.
TEST_F(PicturePreviewTest, ASilentLinkIsReopenedAfterItsTimeOuts) {
    ASSERT_TRUE(NET_VIG_SetReconnect(10, TRUE));
    // Six time-outs of 100 ms make the link give up after about 0.6 seconds of silence.
    CPicUploadSession::SetRecvTimeOutForTest(100);
    devsim::PicturePreviewConfig config;
    config.payloads = {devsim::PicturePayload(1, Text("picture"))};
    const LONG u = StartSource(config);
    Sink sink;
    const LONG h = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, &sink);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8019));
    ASSERT_TRUE(Exceptions::Instance().WaitFor(0x8020));
    ASSERT_TRUE(m_preview->WaitForStarts(2, kGuardMs));
    ASSERT_TRUE(sink.WaitFor(2));  // each link's picture
    // The reopened link falls silent too, so the pair may come again before the stop. Any number
    // of the two types is accepted, but not 0x8021, which would mean that no reconnect was tried.
    for (DWORD type : ExceptionTypes()) EXPECT_TRUE(type == 0x8019 || type == 0x8020) << type;
    EXPECT_TRUE(NET_VIG_StopScreenPic(h));
    CPicUploadSession::SetRecvTimeOutForTest(0);
}

// Logging out stops the device's uploads and preview links.
TEST_F(PicturePreviewTest, LogoutEndsThePictureSessions) {
    devsim::PictureSinkConfig sinkConfig;
    // The device holds after the first packet, so the upload is still under way at the logout. The
    // 5000 bytes need five packets, four of 1024 and one of 904.
    sinkConfig.holdAfter = 1;
    devsim::PicturePreviewConfig config;
    config.payloads = {devsim::PicturePayload(1, Text("picture"))};
    const LONG u = StartPictureDevice(sinkConfig, config);
    Sink sink;
    const LONG preview = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, &sink);
    ASSERT_GE(preview, 0) << LastError();
    TempFile file(Pattern(5000, 1));
    // A record with nothing but its size set is enough to start an upload.
    Bytes uploadRecord(80, 0);
    const uint32_t recordSize = 80;
    memcpy(uploadRecord.data(), &recordSize, 4);
    const LONG upload = NET_VIG_PicUpload(u, file.Path(), uploadRecord.data());
    ASSERT_GE(upload, 0) << LastError();
    // Both sessions have to be seen at work first; otherwise the logout might only meet sessions
    // that had not yet carried anything.
    ASSERT_TRUE(sink.WaitFor(1));
    ASSERT_TRUE(m_sink->WaitForPackets(1, kGuardMs));
    ASSERT_TRUE(NET_VIG_Logout_V30(u));
    // The user is gone, so this keeps EndDevice from logging out a second time.
    m_user = -1;
    // Error 12 shows that the logout emptied the slot itself: a session that had merely failed
    // would still answer with a state.
    EXPECT_EQ(NET_VIG_GetPicUploadState(upload), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_StopScreenPic(preview));
    EXPECT_EQ(LastError(), 12);
    EXPECT_TRUE(m_preview->WaitForEndedLinks(1, kGuardMs));
    // The hold is released before the wait for the upload's end, so that wait doesn't depend on a
    // device that is still held.
    m_sink->ReleaseHold();
    ASSERT_TRUE(m_sink->WaitForEnded(1, kGuardMs));
    EXPECT_FALSE(m_sink->Uploads()[0].complete);
    // An end by logout is the application's own doing and is not reported as a broken link.
    EXPECT_TRUE(ExceptionTypes().empty());
}

TEST_F(PicturePreviewTest, StartAnswersDecideTheStart) {
    struct Case {
        const char *name;
        uint32_t relogins;
        uint32_t status;
        bool started;
        SdkErrorCode error;
    };
    // A relogin answer is dealt with inside the start and the caller sees only success. The
    // refusals 14 and 32 come out as the errors 11 and 28.
    const std::vector<Case> cases = {
        {"accepted after a relogin", 1, 1, true, 0},
        {"bad data", 0, 14, false, 11},
        {"no resource", 0, 32, false, 28},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::PicturePreviewConfig config;
        config.relogins = c.relogins;
        config.firstStatus = c.status;
        const LONG u = StartSource(config);
        const LONG h = NET_VIG_StartPicPreview(u, m_record.data(), &OnPicture, nullptr);
        if (c.started) {
            EXPECT_GE(h, 0) << LastError();
            EXPECT_TRUE(NET_VIG_StopScreenPic(h));
        } else {
            // A refused start returns -1 and leaves no handle to stop.
            EXPECT_EQ(h, -1);
            EXPECT_EQ(LastError(), c.error);
        }
        EndDevice();
    }
}

TEST_F(PicturePreviewTest, BadArgumentsAndHandlesAreRefused) {
    const LONG u = StartSource(devsim::PicturePreviewConfig());
    // An idle engine refuses every handle with 12.
    EXPECT_FALSE(NET_VIG_SetPicViewDataCallBack(512, &OnPicture, nullptr));
    EXPECT_EQ(LastError(), 12);
    ASSERT_EQ(GetPicUploadEngine()->Init(), 0);
    Bytes wrongSize = m_record;
    // On a little-endian machine byte 0 is the low byte of the size, so 56 becomes 57 and the
    // other fields stay as they were.
    wrongSize[0] = 57;
    struct Case {
        const char *name;
        std::function<LONG()> call;
        LONG result;
        SdkErrorCode error;
    };
    // Handle 512 is out of range and gives 17; slot 3 is in range but empty and gives 12. An
    // unknown user gives 47, although the rest of that call is in order.
    const std::vector<Case> cases = {
        {"no record", [&] { return NET_VIG_StartPicPreview(u, nullptr, &OnPicture, nullptr); }, -1, 17},
        {"record size 57", [&] { return NET_VIG_StartPicPreview(u, wrongSize.data(), &OnPicture, nullptr); }, -1, 6},
        {"unknown user", [&] { return NET_VIG_StartScreenPic(u + 1, 1, &OnPicture, nullptr); }, -1, 47},
        {"callback of handle 512", [&] { return (LONG)NET_VIG_SetPicViewDataCallBack(512, &OnPicture, nullptr); },
         FALSE, 17},
        {"callback of an empty slot", [&] { return (LONG)NET_VIG_SetPicViewDataCallBack(3, &OnPicture, nullptr); },
         FALSE, 12},
        {"stop of an empty slot", [&] { return (LONG)NET_VIG_StopScreenPic(3); }, FALSE, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call has to come first, because LastError() reports on the call made last.
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(LastError(), c.error);
    }
    // None of the refused starts may have sent a request to the device.
    EXPECT_TRUE(m_preview->Starts().empty());
}

// ---- the picture-view request and a link that the device opened --------------------------

// The request names the client address where the device opens its link: the
// IPv4 word as the client's machine holds it, the port big-endian.
TEST_F(PicturePreviewTest, APictureViewRequestCarriesTheClientAddress) {
    StartDevice(devsim::LoginConfig());
    // The id is kept in m_user so that the tear-down logs this user out too.
    m_user = LoginAdmin();
    Bytes record(180, 0);
    const uint32_t size = 180;
    memcpy(record.data(), &size, 4);
    // Eight characters without the end of the string; the zero behind them comes from the cleared
    // record.
    memcpy(record.data() + 4, "10.1.2.3", 8);
    const uint16_t port = 8000;
    memcpy(record.data() + 148, &port, 2);
    record[150] = 1;
    record[151] = 0x77;  // not carried
    Bytes expected(60, 0);
    expected[3] = 60;
    const Bytes ipv4 = HostBytes(0x0A010203);
    std::copy(ipv4.begin(), ipv4.end(), expected.begin() + 4);
    // Port 8000 is 0x1F40, since 31 * 256 + 64 = 8000, and it is sent high byte first.
    expected[28] = 0x1F;
    expected[29] = 0x40;
    expected[30] = 1;
    ASSERT_TRUE(NET_VIG_PicViewRequest(m_user, record.data())) << LastError();
    ASSERT_EQ(Sent(devsim::kCmdPicView).size(), 1u);
    EXPECT_EQ(Sent(devsim::kCmdPicView)[0].content, expected);

    Bytes wrongSize = record;
    wrongSize[0] = 179;
    EXPECT_FALSE(NET_VIG_PicViewRequest(m_user, wrongSize.data()));
    EXPECT_EQ(LastError(), 6);
    EXPECT_FALSE(NET_VIG_PicViewRequest(m_user, nullptr));
    EXPECT_EQ(LastError(), 17);
    devsim::Reply refusal;
    refusal.status = 14;
    m_sim->SetReply(devsim::kCmdPicView, refusal);
    EXPECT_FALSE(NET_VIG_PicViewRequest(m_user, record.data()));
    EXPECT_EQ(LastError(), 11);
    // The accepted request and the refused one reached the device; the wrong size and the missing
    // record were turned down before anything was sent.
    EXPECT_EQ(Sent(devsim::kCmdPicView).size(), 2u);
}


// A connected TCP pair on the loopback: the library's end and the device's end.
struct SocketPair {
    int library = -1;
    int device = -1;
    SocketPair() {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        // The port is left at 0, so the system picks a free one; getsockname then reads it back
        // into the same address for the connect.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(a);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            if (listener >= 0) close(listener);
            return;
        }
        device = socket(AF_INET, SOCK_STREAM, 0);
        // The listening queue completes the connection before accept is called, so one thread can
        // do both ends without blocking itself.
        if (device >= 0 && connect(device, reinterpret_cast<sockaddr *>(&a), sizeof(a)) == 0)
            library = accept(listener, nullptr, nullptr);
        // The accepted connection lives on without its listener.
        close(listener);
    }
    ~SocketPair() {
        // Only the device's end is closed here, since the test hands the library's end to the
        // engine.
        if (device >= 0) close(device);
    }
    bool Send(const Bytes &payload) const {
        const Bytes packet = [&] {
            // The payload already begins with its status, so only the 4 bytes of the length word
            // are added: status and "one" are 7 bytes, announced as 11.
            Bytes p = BE32((uint32_t)payload.size() + 4);
            p.insert(p.end(), payload.begin(), payload.end());
            return p;
        }();
        // MSG_NOSIGNAL turns a send on a closed link into an error instead of a signal that would
        // end the process. A partial send counts as a failure.
        return send(device, packet.data(), packet.size(), MSG_NOSIGNAL) == (ssize_t)packet.size();
    }
};

// Pictures on a device-opened link reach whichever callback is set when they
// arrive; none before one is set. The link is not reopened when it breaks.
TEST_F(PicturePreviewTest, ADeviceOpenedLinkDeliversToTheCallbackSetLater) {
    const LONG u = StartSource(devsim::PicturePreviewConfig());
    SocketPair pair;
    ASSERT_GE(pair.library, 0);
    CPicUploadEngine *engine = GetPicUploadEngine();
    ASSERT_EQ(engine->Init(), 0);
    int32_t h = -1;
    ASSERT_EQ(engine->StartPassivePreview(u, &h, pair.library), 0) << LastError();
    ASSERT_GE(h, 0);
    Sink first, second;
    ASSERT_TRUE(NET_VIG_SetPicViewDataCallBack(h, &OnPicture, &first));
    ASSERT_TRUE(pair.Send(devsim::PicturePayload(1, Text("one"))));
    ASSERT_TRUE(first.WaitFor(1));
    // The callback is changed only after the first picture has arrived, so it is settled which
    // sink each picture belongs to.
    ASSERT_TRUE(NET_VIG_SetPicViewDataCallBack(h, &OnPicture, &second));
    ASSERT_TRUE(pair.Send(devsim::PicturePayload(4, Text("two"))));
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(first.Items(), (std::vector<Delivery>{{h, 2, Text("one")}}));
    EXPECT_EQ(second.Items(), (std::vector<Delivery>{{h, 3, Text("two")}}));
    // Nothing was sent to the device: the device opened the link with its own request.
    char byte = 0;
    // Without waiting, -1 means that there is nothing to read; a link closed by the library would
    // give 0 and sent data would give 1.
    EXPECT_EQ(recv(pair.device, &byte, 1, MSG_DONTWAIT), -1);
    close(pair.device);
    // Keeps the destructor from closing the same number again, which by then could belong to
    // another descriptor.
    pair.device = -1;
    // The handle must still be valid although the device has closed its end: a broken link doesn't
    // free its slot.
    EXPECT_EQ(engine->DestroySession(h), 0);
    EXPECT_TRUE(ExceptionTypes().empty());
    // The simulated device saw no preview request either, so the loss of the link led to no
    // reopening.
    EXPECT_TRUE(m_preview->Starts().empty());
    engine->Fini();
}

}  // namespace
