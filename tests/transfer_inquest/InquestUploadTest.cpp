// File uploads against the simulated device: the three start forms with
// their start bodies, files sent byte for byte in packets paced by the
// network environment and released by the device's "uploading" answers,
// the progress, the device's statuses, silence and closed links, files that
// are missing, empty or change size while they are sent, the argument and
// handle errors.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimInquestUpload.h"
#include "LoginTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/InquestUploadEngine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using logintest::LastError;

// Limit for each wait on the device or on an upload state; reached only when a test is about to
// fail.
constexpr uint32_t kGuardMs = 20000;

// Repeatable pseudo-random content: the same size and seed give the same bytes, so the received
// data can be compared with the original. Bits 16 to 23 are taken because the low bits of such a
// generator repeat after a short cycle. The unsigned arithmetic wraps by definition.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 3;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

Bytes BE32(uint32_t v) { return {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }

// The 40-byte file record: name, zeros to 36 bytes, big-endian size.
Bytes FileRecord(const std::string &name, uint32_t size) {
    // The name must fit in 36 bytes, since the copy is not bounded here. A size of 100000 follows
    // as 00 01 86 A0, which makes 40 bytes in all.
    Bytes r(36, 0);
    memcpy(r.data(), name.data(), name.size());
    const Bytes s = BE32(size);
    r.insert(r.end(), s.begin(), s.end());
    return r;
}

// An empty part adds nothing, which lets a case without a prefix share the same expected-body
// expression.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// `count` times `length`, then `tail`.
std::vector<uint32_t> Many(size_t count, uint32_t length, std::vector<uint32_t> tail) {
    std::vector<uint32_t> out(count, length);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Polls every 2 ms, for states that can only be asked for and not waited on. The condition is
// tested before the deadline, so it is evaluated at least once, and the steady clock keeps the
// limit independent of changes to the system time.
bool WaitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A file in a directory of its own, removed with the object.
class TempFile {
public:
    TempFile(const std::string &name, const Bytes &bytes) {
        static int counter = 0;
        // The process id and the counter give each object its own directory, so parallel test runs
        // and several files in one test do not collide, even under the same file name.
        m_dir = std::filesystem::temp_directory_path() /
                ("vv-inquest-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(m_dir);
        // A backslash in the name is an ordinary character on a POSIX system, so "data\\clip.mp4"
        // makes one file in the directory and not a subdirectory.
        m_path = (m_dir / name).string();
        // The stream is closed when the constructor ends, so the content is written out before a
        // test passes the path on.
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
    }
    ~TempFile() { std::filesystem::remove_all(m_dir); }
    // Not const because the upload calls take a plain char pointer. It stays valid only while the
    // object lives.
    char *Path() { return m_path.data(); }

private:
    std::filesystem::path m_dir;
    std::string m_path;
};

class InquestUploadTest : public logintest::LoginTest {
protected:
    // The device and login end first, then the process-wide settings go back to 0, so that a short
    // time-out or a long pause set by one test does not reach the next.
    void TearDown() override {
        EndDevice();
        CInquestUploadSession::SetRecvTimeOutForTest(0);
        CInquestUploadSession::SetPauseForTest(0);
        GetGlobalCtrl()->SetNetworkEnvironment(0);
        logintest::LoginTest::TearDown();
    }

    // Starts the device, installs the upload handler and only then logs in, so the handler is
    // there before any upload. The login handle is kept for EndDevice as well as returned. The
    // version decides how a room upload is sent.
    LONG StartUploadDevice(const devsim::InquestUploadConfig &config, uint32_t version = 0x0300209C) {
        devsim::LoginConfig login;
        login.deviceVersion = version;
        StartDevice(login);
        m_device = devsim::InquestUploadDevice::Create(config);
        m_device->Install(*m_sim);
        m_user = LoginAdmin();
        return m_user;
    }
    // Logs out while the device still runs, then stops the simulator, then drops the handler. It
    // may be called twice: the looping tests call it after each case and TearDown calls it again,
    // when m_user is already -1 and no second logout is made.
    void EndDevice() {
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
        m_device.reset();
    }
    // The progress output is optional here, although the library call itself gets a valid pointer
    // each time.
    static LONG State(LONG handle, DWORD *progress = nullptr) {
        DWORD p = 0;
        const LONG state = NET_VIG_InquestGetUploadState(handle, &p);
        if (progress) *progress = p;
        return state;
    }

    std::shared_ptr<devsim::InquestUploadDevice> m_device;
    LONG m_user = -1;
};

TEST(InquestUploadName, NameAfterTheLastSeparator) {
    struct Case {
        std::string path;
        bool ok;
        std::string name;
    };
    // The limits at their edges: after a separator 31 characters pass and 32 fail, while a bare
    // name may have 32. The whole path may have 128 characters: 120 + 1 + 7 passes, 121 + 1 + 7 =
    // 129 does not.
    const std::vector<Case> cases = {
        {"data\\clip.mp4", true, "clip.mp4"},
        {"/tmp/x/clip.mp4", true, "clip.mp4"},
        {"a/b\\c/" + std::string(31, 'n'), true, std::string(31, 'n')},
        {"a/" + std::string(32, 'n'), false, ""},
        {std::string(32, 'n'), true, std::string(32, 'n')},
        {std::string(33, 'n'), false, ""},
        {std::string(120, 'd') + "/" + std::string(7, 'n'), true, std::string(7, 'n')},
        {std::string(121, 'd') + "/" + std::string(7, 'n'), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // Room for the longest accepted name, 32 characters, and its terminator. It is read only
        // after a success, since it starts uninitialised.
        char name[33];
        EXPECT_EQ(InquestUploadFileName(c.path.c_str(), name), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(name), c.name);
        }
    }
}

// ---- sending -------------------------------------------------------------------------------

TEST_F(InquestUploadTest, AFileGoesOutByteExactPacedByTheNetworkEnvironment) {
    struct Case {
        const char *name;
        int32_t environment;
        size_t size;
        std::vector<uint32_t> packets;
    };
    // Packets are 36860 bytes in environment 0 and 1448 in environment 1. 100000 bytes make 2 *
    // 36860 + 26280, or 69 * 1448 + 88. A file of exactly 36860 bytes goes out as one packet, with
    // no empty one after it.
    const std::vector<Case> cases = {
        {"local, 100000 bytes", 0, 100000, {36860, 36860, 26280}},
        {"local, one byte", 0, 1, {1}},
        {"local, exactly one packet", 0, 36860, {36860}},
        {"wide area, 100000 bytes", 1, 100000, Many(69, 1448, {88})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GetGlobalCtrl()->SetNetworkEnvironment(c.environment);
        // The pause would release the sender as well: only the device's answers may do it here.
        CInquestUploadSession::SetPauseForTest(600000);
        const LONG u = StartUploadDevice(devsim::InquestUploadConfig());
        const Bytes content = Pattern(c.size, (uint32_t)c.size);
        TempFile file("clip.mp4", content);
        const LONG h = NET_VIG_InquestUploadFile(u, file.Path());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(LastError(), 0);
        ASSERT_TRUE(WaitUntil([&] { return State(h) == 1; })) << State(h);
        DWORD progress = 0;
        EXPECT_EQ(State(h, &progress), 1);
        EXPECT_EQ(progress, 100u);
        const auto starts = m_device->Starts();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].command, devsim::kCmdInquestUpload);
        EXPECT_EQ(starts[0].body, FileRecord("clip.mp4", (uint32_t)c.size));
        EXPECT_EQ(m_device->Packets(), c.packets);
        EXPECT_TRUE(m_device->Data() == content);
        // One answer released each packet but the last.
        EXPECT_EQ(m_device->Answers(), c.packets.size() - 1);
        EXPECT_EQ(m_device->Bad(), 0u);
        EXPECT_TRUE(NET_VIG_InquestUploadClose(h));
        EXPECT_TRUE(m_device->WaitForClosed(kGuardMs));
        // Closing removed the session, so a poll on the old handle gives -1 with error 12 and no
        // longer the finished state.
        EXPECT_EQ(State(h), -1);
        EXPECT_EQ(LastError(), 12);
        EndDevice();
    }
}

TEST_F(InquestUploadTest, ProgressStepsWithEachPacketAndWaitsForTheDevice) {
    devsim::InquestUploadConfig config;
    // The device keeps its answers back until Release is called, so the test can look at the
    // sender between two packets.
    config.held = true;
    // The device sends status 301 before any data has arrived, which the upload shows as state 5.
    config.beforeData = {301};
    CInquestUploadSession::SetPauseForTest(600000);
    const LONG u = StartUploadDevice(config);
    const Bytes content = Pattern(100000, 5);
    TempFile file("data\\clip.mp4", content);
    const LONG h = NET_VIG_InquestUploadFile(u, file.Path());
    ASSERT_GE(h, 0) << LastError();
    DWORD progress = 99;
    ASSERT_TRUE(m_device->WaitForPackets(1, kGuardMs));
    // "Waiting" from the device, and the first packet's progress.
    ASSERT_TRUE(WaitUntil([&] { return State(h, &progress) == 5; }));
    EXPECT_EQ(progress, 0u);
    EXPECT_EQ(m_device->Packets().size(), 1u);  // nothing goes before the device answers
    m_device->Release();
    ASSERT_TRUE(m_device->WaitForPackets(2, kGuardMs));
    // The progress counts what went before the packet just sent: 36860 of 100000 bytes are 36.86
    // percent, shown as 37, so the value is rounded and not cut off. By the same count the first
    // packet showed 0.
    ASSERT_TRUE(WaitUntil([&] { return State(h, &progress) == 2 && progress == 37; })) << progress;
    EXPECT_EQ(m_device->Packets().size(), 2u);
    // This answer lets the third and last packet go, the remaining 26280 bytes; the upload then
    // ends without another release.
    m_device->Release();
    ASSERT_TRUE(WaitUntil([&] { return State(h, &progress) == 1; }));
    EXPECT_EQ(progress, 100u);
    // The name went out without the directory part written with a backslash.
    EXPECT_EQ(m_device->Starts()[0].body, FileRecord("clip.mp4", 100000));
    EXPECT_TRUE(m_device->Data() == content);
    EXPECT_TRUE(NET_VIG_InquestUploadClose(h));
}

TEST_F(InquestUploadTest, RoomAndTypedUploadsSendTheirStartRecords) {
    const Bytes content = Pattern(5000, 9);
    // The typed upload's parameter record (host order) and its wire form.
    Bytes param(44, 0);
    // The size word 0x2C is 44, the length of the record. The wire form swaps it as 32 bits and
    // the next two fields as 16 bits, so the value at byte 4 moves to 5 and the one at 6 to 7; the
    // single byte at 8 stays in place.
    param[0] = 0x2C;
    param[4] = 0x01;
    param[6] = 0x02;
    param[8] = 0x03;
    Bytes paramWire(44, 0);
    paramWire[3] = 0x2C;
    paramWire[5] = 0x01;
    paramWire[7] = 0x02;
    paramWire[8] = 0x03;
    // The room record sent ahead of the file record: 24 bytes with the room number 3 in the first
    // and zeros after it.
    Bytes room(24, 0);
    room[0] = 3;
    struct Case {
        const char *name;
        uint32_t version;
        std::function<LONG(LONG, char *)> start;
        uint32_t command;
        Bytes prefix;
    };
    // The two room cases differ only in the device version. From 0x0300209C the room command
    // carries the room record; one version below, the same call falls back to the plain upload
    // command and the room is not sent.
    const std::vector<Case> cases = {
        {"room, newer device", 0x0300209C,
         [](LONG u, char *path) {
             NET_VIG_INQUEST_ROOM r = {3, {}};
             return NET_VIG_InquestUploadFile_V30(u, &r, path);
         },
         devsim::kCmdInquestUploadRoom, room},
        {"room, older device", 0x0300209B,
         [](LONG u, char *path) {
             NET_VIG_INQUEST_ROOM r = {3, {}};
             return NET_VIG_InquestUploadFile_V30(u, &r, path);
         },
         devsim::kCmdInquestUpload, {}},
        {"typed upload", 0x0300209C,
         [&](LONG u, char *path) { return NET_VIG_UploadFile(u, 1, param.data(), 44, path); },
         devsim::kCmdTypedUpload, paramWire},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LONG u = StartUploadDevice(devsim::InquestUploadConfig(), c.version);
        TempFile file("f.bin", content);
        const LONG h = c.start(u, file.Path());
        ASSERT_GE(h, 0) << LastError();
        DWORD progress = 0;
        // The general state and close calls are used here for all three start forms, so handles
        // from the inquest starts must work with them too.
        ASSERT_TRUE(WaitUntil([&] { return NET_VIG_GetUploadState(h, &progress) == 1; }));
        EXPECT_EQ(progress, 100u);
        const auto starts = m_device->Starts();
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].command, c.command);
        EXPECT_EQ(starts[0].body, Cat({c.prefix, FileRecord("f.bin", 5000)}));
        EXPECT_TRUE(m_device->Data() == content);
        EXPECT_TRUE(NET_VIG_UploadClose(h));
        EndDevice();
    }
}

// ---- device statuses and link faults -------------------------------------------------------

TEST_F(InquestUploadTest, DeviceStatusesAndLinkFaultsEndTheUpload) {
    struct Case {
        const char *name;
        devsim::InquestUploadConfig config;
        LONG state;
        uint32_t stallAt = 0;  // the device's packet it stops inside, the link left open (0: none)
    };
    std::vector<Case> cases;
    // Each of these statuses has a state of its own: 501 gives 6, 503 gives 8 and 505 gives 10.
    // Status 23 in the cases below ends in the general failure state 3.
    for (uint32_t status : {501u, 503u, 505u}) {
        devsim::InquestUploadConfig config;
        config.failAfter = 1;
        config.failStatus = status;
        cases.push_back({"inquest error", config, (LONG)status - 495});
    }
    {
        devsim::InquestUploadConfig config;
        config.failAfter = 2;
        config.failStatus = 23;
        cases.push_back({"failed", config, 3});
    }
    {
        devsim::InquestUploadConfig config;
        // The refusal comes only after the whole file has been received, so sending every byte is
        // not enough for state 1.
        config.finalStatus = 23;
        cases.push_back({"failed at the end", config, 3});
    }
    {
        devsim::InquestUploadConfig config;
        // Lost, silent, stalled and malformed links all end in state 4, apart from the state 3 of
        // a refusal by the device.
        config.silent = true;
        cases.push_back({"silent device", config, 4});
    }
    // Six silent periods would be allowed; the link's receive thread ends at the first.
    cases.push_back({"device stalls inside its first status", devsim::InquestUploadConfig(), 4, 1});
    {
        devsim::InquestUploadConfig config;
        config.closeAfter = 1;
        cases.push_back({"closed link", config, 4});
    }
    // The values aim at the length check: one close to the 32-bit wrap, the largest positive
    // signed value, and 3, which is less than the length word itself takes.
    for (uint32_t length : {0xFFFFFFF0u, 0x7FFFFFFFu, 3u}) {
        // A device packet whose length word is beyond any packet, or shorter than its own head.
        devsim::InquestUploadConfig config;
        config.rawBeforeData = {(uint8_t)(length >> 24), (uint8_t)(length >> 16), (uint8_t)(length >> 8),
                                (uint8_t)length, 0, 0, 0, 24};
        cases.push_back({"malformed device packet", config, 4});
    }
    // With 100 ms the cases that wait for a silent device end quickly; TearDown sets it back.
    CInquestUploadSession::SetRecvTimeOutForTest(100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(c.state);
        const LONG u = StartUploadDevice(c.config);
        // Needs the simulator made by StartUploadDevice and must come before the upload starts.
        // Cases without a stall pass 0.
        m_sim->SetStallMidFrame(devsim::kCmdInquestUpload, c.stallAt);
        // 150000 bytes make five packets, four of 36860 and one of 2560, so a failure after the
        // first or second packet comes while data is still left to send.
        const Bytes content = Pattern(150000, 2);
        TempFile file("clip.mp4", content);
        const LONG h = NET_VIG_InquestUploadFile(u, file.Path());
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(WaitUntil([&] { return State(h) == c.state; })) << State(h);
        // The sender stopped and closed its link; the state stays.
        ASSERT_TRUE(m_device->WaitForClosed(kGuardMs));
        EXPECT_EQ(State(h), c.state);
        if (c.config.failAfter >= 0) {
            // No further packet may follow the device's failure status, so the count is exactly
            // the one at which it failed.
            EXPECT_EQ(m_device->Packets().size(), (size_t)c.config.failAfter);
        }
        EXPECT_TRUE(NET_VIG_InquestUploadClose(h));
        EndDevice();
    }
}

// ---- files ---------------------------------------------------------------------------------

TEST_F(InquestUploadTest, FilesThatChangeSizeWhileSent) {
    CInquestUploadSession::SetPauseForTest(600000);
    for (bool shrink : {true, false}) {
        SCOPED_TRACE(shrink ? "shrinks" : "grows");
        devsim::InquestUploadConfig config;
        // Holding the first answer keeps the second packet back, so the file changes size at a
        // known point: after 36860 bytes were sent.
        config.held = true;
        const LONG u = StartUploadDevice(config);
        const Bytes content = Pattern(100000, 6);
        TempFile file("clip.mp4", content);
        const LONG h = NET_VIG_InquestUploadFile(u, file.Path());
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(m_device->WaitForPackets(1, kGuardMs));
        if (shrink) {
            // Only 3140 bytes are left after the first packet, too few for the 36860 that the
            // second one needs.
            ASSERT_EQ(truncate(file.Path(), 40000), 0);
        } else {
            std::ofstream out(file.Path(), std::ios::binary | std::ios::app);
            const Bytes more = Pattern(50000, 7);
            // The file now has 150000 bytes, but the start record announced 100000, and that
            // figure decides where the sending ends.
            out.write(reinterpret_cast<const char *>(more.data()), (std::streamsize)more.size());
        }
        m_device->Release();
        if (shrink) {
            // The second packet cannot be read whole: the upload fails and the link closes.
            ASSERT_TRUE(WaitUntil([&] { return State(h) == 3; })) << State(h);
            ASSERT_TRUE(m_device->WaitForClosed(kGuardMs));
            EXPECT_EQ(m_device->Packets(), std::vector<uint32_t>({36860}));
        } else {
            // The third packet needs an answer of its own, so growing takes two releases where
            // shrinking fails after one.
            m_device->Release();
            // Exactly the announced bytes go out.
            ASSERT_TRUE(WaitUntil([&] { return State(h) == 1; })) << State(h);
            EXPECT_TRUE(m_device->Data() == content);
        }
        EXPECT_EQ(m_device->Bad(), 0u);
        EXPECT_TRUE(NET_VIG_InquestUploadClose(h));
        EndDevice();
    }
}

TEST_F(InquestUploadTest, StartErrorsLeaveNoLinkOpen) {
    const LONG u = StartUploadDevice(devsim::InquestUploadConfig());
    TempFile empty("empty.bin", {});
    TempFile good("good.bin", Pattern(100, 1));
    Bytes param(44, 0);
    param[0] = 44;
    Bytes badSize = param;
    badSize[0] = 43;
    // The path is well within the length limit with 37 characters, so only the name of 32 after a
    // separator can cause the error. The next one has 5 + 124 = 129 characters.
    const std::string longName = std::string("/tmp/") + std::string(32, 'n');
    const std::string longPath = "/tmp/" + std::string(124, 'd');
    std::string missing = std::string(good.Path()) + ".none";
    struct Case {
        const char *name;
        std::function<LONG()> start;
        DWORD error;
    };
    // Each error has a cause of its own: 17 for a bad argument, 35 for a missing file, 39 for an
    // empty one. A parameter length of 43 given to the call yields 6, whereas 43 in the record's
    // own size word yields 17.
    const std::vector<Case> cases = {
        {"null path", [&] { return NET_VIG_InquestUploadFile(u, nullptr); }, 17},
        {"null room", [&] { return NET_VIG_InquestUploadFile_V30(u, nullptr, good.Path()); }, 17},
        {"name of 32 after a separator", [&] { return NET_VIG_InquestUploadFile(u, (char *)longName.c_str()); }, 17},
        {"path of 129", [&] { return NET_VIG_InquestUploadFile(u, (char *)longPath.c_str()); }, 17},
        {"missing file", [&] { return NET_VIG_InquestUploadFile(u, missing.data()); }, 35},
        {"empty file", [&] { return NET_VIG_InquestUploadFile(u, empty.Path()); }, 39},
        {"typed, parameter of 43", [&] { return NET_VIG_UploadFile(u, 1, param.data(), 43, good.Path()); }, 6},
        {"typed, no parameter", [&] { return NET_VIG_UploadFile(u, 1, nullptr, 44, good.Path()); }, 17},
        {"typed, size word 43", [&] { return NET_VIG_UploadFile(u, 1, badSize.data(), 44, good.Path()); }, 17},
        {"typed, type 2", [&] { return NET_VIG_UploadFile(u, 2, param.data(), 44, good.Path()); }, 17},
    };
    // Taken after the login, whose connections count too. An unchanged number afterwards shows
    // that each bad start was turned down before a link was opened.
    const uint64_t connections = m_sim->ConnectionCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(m_sim->ConnectionCount(), connections);
    EXPECT_TRUE(m_device->Starts().empty());
    EXPECT_EQ(CInquestUploadEngine::GetSessionCount(), 0);
    // Polls and closes on handles without session; a null progress output.
    DWORD progress = 0;
    // These handles give error 17, unlike the 12 for a handle whose session has ended.
    EXPECT_EQ(NET_VIG_InquestGetUploadState(512, &progress), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetUploadState(3, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_FALSE(NET_VIG_UploadClose(-1));
    EXPECT_EQ(LastError(), 17);
}

TEST_F(InquestUploadTest, RefusedStartsRelogonAndLogout) {
    TempFile good("good.bin", Pattern(70000, 1));
    {
        devsim::InquestUploadConfig config;
        // Unlike the argument errors, this start is refused by the device itself, and still no
        // session may remain.
        config.startStatus = 23;
        const LONG u = StartUploadDevice(config);
        EXPECT_EQ(NET_VIG_InquestUploadFile(u, good.Path()), -1);
        EXPECT_NE(LastError(), 0);
        EXPECT_EQ(CInquestUploadEngine::GetSessionCount(), 0);
        EndDevice();
    }
    {
        devsim::InquestUploadConfig config;
        // The first start meets a device that has forgotten the login; the call must recover by
        // itself and the upload run to its end.
        config.relogins = 1;
        const LONG u = StartUploadDevice(config);
        const LONG h = NET_VIG_InquestUploadFile(u, good.Path());
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(WaitUntil([&] { return State(h) == 1; }));
        EXPECT_TRUE(NET_VIG_InquestUploadClose(h));
        EndDevice();
    }
    {
        devsim::InquestUploadConfig config;
        config.held = true;
        // 70000 bytes take two packets, and the sender waits for an answer after the first. With
        // this long pause and the held answers, only the logout can end that wait.
        CInquestUploadSession::SetPauseForTest(600000);
        const LONG u = StartUploadDevice(config);
        const LONG h = NET_VIG_InquestUploadFile(u, good.Path());
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(m_device->WaitForPackets(1, kGuardMs));
        // The logout ends the waiting sender and its link.
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        // The login is already gone, so this keeps EndDevice from logging out a second time in
        // TearDown.
        m_user = -1;
        EXPECT_EQ(CInquestUploadEngine::GetSessionCount(), 0);
        // The device finds the link closed once it answers and reads again.
        m_device->Release();
        EXPECT_TRUE(m_device->WaitForClosed(kGuardMs));
        EXPECT_EQ(State(h), -1);
        EXPECT_EQ(LastError(), 12);
    }
}

}  // namespace
