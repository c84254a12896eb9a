// Audio and file transfers against the simulated audio store: uploads and
// downloads that return the same bytes, progress and state as the
// application reads them, and devices and local files that fail midway.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimAudioFile.h"
#include "LoginTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/AudioUpDownEngine.h"

namespace {

namespace fs = std::filesystem;
using logintest::LastError;
using Bytes = std::vector<uint8_t>;

// Upper limit in milliseconds for the waits in these tests. A wait returns as soon as its
// condition holds, so a large value costs time only in a test that is about to fail.
constexpr uint32_t kGuardMs = 30000;

// Test bytes from a linear congruential generator whose arithmetic wraps at 32 bits. The same
// length and seed give the same bytes on each call, so a test can rebuild the data instead of
// keeping it, and a lost, repeated or swapped block shows up in a comparison. Bits 16 to 23 of the
// state are taken because the low bits of such a generator repeat after a short cycle.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 7;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = (uint8_t)(x >> 16);
    }
    return b;
}

// Writes in place and does not grow the vector, so the caller sizes it first; Wave starts with 44
// bytes for that reason. The value is split by shifts, which gives little-endian order on any
// host.
void PutLE16(Bytes &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void PutLE32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A canonical WAVE file: the 44-byte header, then `samples` bytes.
Bytes Wave(uint16_t channels, uint32_t rate, uint16_t bits, size_t samples) {
    Bytes b(44, 0);
    memcpy(b.data(), "RIFF", 4);
    // The RIFF size counts what follows its own field: the other 36 header bytes plus the samples.
    // With 5000 sample bytes it is 5036, in a file of 5044 bytes.
    PutLE32(b, 4, (uint32_t)(36 + samples));
    memcpy(b.data() + 8, "WAVEfmt ", 8);
    PutLE32(b, 16, 16);
    PutLE16(b, 20, 1);
    PutLE16(b, 22, channels);
    PutLE32(b, 24, rate);
    // Bytes per second: 22050 Hz, 2 channels and 16 bits give 88200. The block size in the next
    // field is the same product without the rate, here 4.
    PutLE32(b, 28, rate * channels * bits / 8);
    PutLE16(b, 32, (uint16_t)(channels * bits / 8));
    PutLE16(b, 34, bits);
    memcpy(b.data() + 36, "data", 4);
    PutLE32(b, 40, (uint32_t)samples);
    // The rate doubles as the seed, so files of different rates carry different samples, while two
    // files of equal rate and length share them.
    Bytes s = Pattern(samples, rate);
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Replaces what the file held. The stream closes when the function returns, so the bytes are
// written out before a test hands the path to the library.
void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
}

// A file that cannot be opened reads as empty, just like a file of length 0. A test for which the
// difference matters also checks Names().
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Waits until `done` holds (a state that stays once reached), within a generous guard.
bool WaitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!done()) {
        // The time is looked at only after the condition has failed, so the condition is tested at
        // least once, and a state that already holds returns without a sleep.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The state once it is final (not -1 or 2); -2 when none came.
LONG FinalState(LONG handle) {
    // The download getter serves upload handles too. State 0, which the library returns for a
    // handle it no longer has, also ends the wait, so a wrong handle fails the test at once
    // instead of after the whole guard time. On a time-out the last state read would be -1 or 2,
    // so -2 is returned explicitly and matches none of the expected values.
    LONG state = -2;
    if (!WaitUntil([&] {
            state = NET_VIG_GetDownloadFileState(handle);
            return state != -1 && state != 2;
        }))
        return -2;
    return state;
}

// What a download to the data callback delivered.
struct Delivered {
    // Held by OnData while it appends and by the tests while they read the fields below.
    std::mutex lock;
    Bytes bytes;
    std::vector<LONG> users;
    std::vector<LONG> reserved;
    int calls = 0;
};

// Copies the bytes during the call and appends them in order of arrival, so `bytes` ends up as the
// whole audio. `user` must point at a Delivered that outlives the session; the tests stop the
// download before theirs goes out of scope.
void OnData(LONG userId, LONG reserved, char *data, DWORD length, void *user) {
    Delivered *d = static_cast<Delivered *>(user);
    std::lock_guard<std::mutex> guard(d->lock);
    d->bytes.insert(d->bytes.end(), data, data + length);
    d->users.push_back(userId);
    d->reserved.push_back(reserved);
    ++d->calls;
}

// Gives each test its own empty directory and, through StartStore, a simulated device with an
// audio store that it can script and inspect. Since the directory holds only what the test and the
// library put there, comparing Names() with a fixed list also reveals partial files left by a
// transfer.
class AudioFileTest : public logintest::LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        // The temporary directory is shared by the whole machine: the process id keeps test
        // processes running in parallel apart, and the counter keeps apart the tests within one
        // process.
        static std::atomic<int> counter{0};
        m_dir = fs::temp_directory_path() /
                ("vv-audio-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        // The override is static and would otherwise carry a short time-out into the next test.
        CAudioUploadDownloadSession::SetRecvTimeOutForTest(0);
        // The pointer is null when a test failed before it started a device. The device is stopped
        // before the directory goes.
        if (m_sim) m_sim->Stop();
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot keep the base
        // class from its own teardown.
        fs::remove_all(m_dir, ignored);
        LoginTest::TearDown();
    }

    // A device with the audio store, logged in; the user id.
    LONG StartStore(const devsim::AudioStoreConfig &config) {
        // The device has to run before the store is installed on it, and the store is in place
        // before the login, so a transfer can start as soon as this returns. Each call makes a new
        // store: audio has to be stored after it, and the list of transfers starts again at 0.
        // Tests that call it in a loop log out and stop the simulator at the end of each round.
        StartDevice(devsim::LoginConfig());
        m_store = devsim::AudioStoreDevice::Create(config);
        m_store->Install(*m_sim);
        return LoginAdmin();
    }
    // Time-outs of a test that waits for them: a 100 ms link receive time-out,
    // and one time-out ends the task (a 1000 ms library receive time-out over
    // the 5000 ms of a local link gives the limit 1).
    void ShortTimeOuts() {
        GetGlobalCtrl()->SetRecvTimeOut(1000);
        CAudioUploadDownloadSession::SetRecvTimeOutForTest(100);
    }
    std::string PathOf(const std::string &name) const { return (m_dir / name).string(); }
    // The names in the test's directory.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(m_dir)) names.push_back(e.path().filename().string());
        // A directory is listed in no particular order; sorting lets the tests compare with a
        // literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    std::shared_ptr<devsim::AudioStoreDevice> m_store;
};

// ---- the upload body ----------------------------------------------------------------------

TEST(AudioUploadBody, FieldsComeFromTheWaveHead) {
    struct Case {
        const char *name;
        Bytes head;
        uint32_t index, type, total;
        Bytes body;  // the expected 36 bytes
    };
    // Builds the expected 36 bytes: the 12 leading ones, zeros up to offset 32, then the 4 bytes
    // of the total.
    auto body = [](std::initializer_list<uint8_t> first12, std::initializer_list<uint8_t> total) {
        Bytes b(first12);
        b.resize(32, 0);
        b.insert(b.end(), total);
        return b;
    };
    // The wave head is little-endian and the body big-endian: 22050 Hz is stored as 22 56 in the
    // head and expected as 56 22 in the body. Byte 5 is a code for the sample width, 1 for 8 bits,
    // 2 for 16 and 0 for a width without a code. Only the low byte of the type is kept, so 0x1FF
    // becomes 0xFF. A head of 20 bytes ends before the channels, rate and width, so these stay 0
    // although all its bytes are 0xFF.
    const std::vector<Case> cases = {
        {"16-bit stereo 22050 Hz", Wave(2, 22050, 16, 0), 7, 0, 44,
         body({0, 0, 0, 7, 0, 2, 0x00, 0x02, 0x00, 0x00, 0x56, 0x22}, {0, 0, 0, 44})},
        {"8-bit mono 8000 Hz, type low byte", Wave(1, 8000, 8, 0), 0x01020304, 0x1FF, 0x00012345,
         body({1, 2, 3, 4, 0xFF, 1, 0, 1, 0, 0, 0x1F, 0x40}, {0, 1, 0x23, 0x45})},
        {"24-bit: no width code", Wave(1, 48000, 24, 0), 1, 2, 100,
         body({0, 0, 0, 1, 2, 0, 0, 1, 0, 0, 0xBB, 0x80}, {0, 0, 0, 100})},
        {"head shorter than the fields", Bytes(20, 0xFF), 1, 0, 20,
         body({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 20})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[kAudioUploadBodyLen];
        // The fill makes a byte that the builder leaves unwritten differ from the zeros expected
        // between the fields and the total.
        memset(out, 0xEE, sizeof(out));
        // The total is an argument of its own and is not taken from the head: the second case
        // passes a 44-byte head with a total of 0x12345.
        BuildAudioUploadBody(c.head.data(), (uint32_t)c.head.size(), c.index, c.type, c.total, out);
        EXPECT_EQ(Bytes(out, out + sizeof(out)), c.body);
    }
}

// The second argument counts the bytes still to come, not those done. With 1 of 3000 left, 2999 x
// 100 / 3000 is 99.97 and gives 99, so 100 appears only when nothing is left. A total of 0 has to
// give 0 rather than divide by it.
TEST(AudioTransferProgress, PercentOfTheTotal) {
    struct Case {
        uint32_t total, remaining;
        int32_t percent;
    };
    const std::vector<Case> cases = {
        {0, 0, 0},                       // nothing announced
        {44, 44, 0},
        {44, 0, 100},
        {3000, 1500, 50},
        {3000, 1, 99},                   // rounds down
        {43000000, 0, 100},              // 43 MB: 100 x the bytes passes 32 bits
        {43000000, 21500000, 50},
        {0xFFFFFFFFu, 0, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + "/" + std::to_string(c.remaining));
        EXPECT_EQ(AudioTransferProgress(c.total, c.remaining), c.percent);
    }
}

// ---- round trips --------------------------------------------------------------------------

struct UploadCase {
    const char *name;
    Bytes content;
    uint32_t index;
    std::function<LONG(LONG user, const std::string &path, const Bytes &content, uint32_t index)> start;
    uint8_t bodyType;                 // byte 4 of the start body
    // Each count word is the data length plus 4, with at most 1024 data bytes in a packet. The
    // 5044-byte wave goes out as four packets of 1028 and one of 948 + 4 = 952; exactly 2048 bytes
    // make two packets with no empty one after them.
    std::vector<uint32_t> packets;    // count words of the upload packets
};

// The content parameter is unused because the library reads the file itself; it is there to keep
// the call in line with UploadRecord.
LONG UploadAudio(LONG user, const std::string &path, const Bytes &, uint32_t index, DWORD type) {
    return NET_VIG_StartUploadAudio(user, index, type, path.c_str());
}

// `source` decides where the library takes the bytes from: 1 is the file at the path, 2 the memory
// block. Both are filled in for either value. The index has to fit into one byte here, unlike in
// UploadAudio.
LONG UploadRecord(LONG user, const std::string &path, const Bytes &content, uint32_t index, BYTE source) {
    AudioUploadFileParam p;
    memset(&p, 0, sizeof(p));
    p.dwSize = sizeof(p);
    p.bySource = source;
    p.byFileType = 1;
    p.byAudioIndex = (BYTE)index;
    p.byAudioType = 0;
    snprintf(p.szFilePath, sizeof(p.szFilePath), "%s", path.c_str());
    // The cast is needed because the record's pointer is not const. The block belongs to the table
    // of cases, which outlives the transfers.
    p.pData = const_cast<uint8_t *>(content.data());
    p.dwDataLength = (DWORD)content.size();
    return NET_VIG_StartUploadFile(user, &p);
}

TEST_F(AudioFileTest, UploadThenDownloadReturnsTheSameBytes) {
    const std::vector<UploadCase> cases = {
        {"audio file", Wave(2, 22050, 16, 5000), 7,
         [](LONG u, const std::string &p, const Bytes &c, uint32_t i) { return UploadAudio(u, p, c, i, 0); }, 0,
         {1028, 1028, 1028, 1028, 952}},
        {"header only, audio type 3", Wave(1, 8000, 8, 0), 8,
         [](LONG u, const std::string &p, const Bytes &c, uint32_t i) { return UploadAudio(u, p, c, i, 3); }, 3,
         {48}},
        {"another file by record", Pattern(3000, 5), 9,
         [](LONG u, const std::string &p, const Bytes &c, uint32_t i) { return UploadRecord(u, p, c, i, 1); }, 0,
         {1028, 1028, 956}},
        {"memory block", Pattern(2048, 6), 10,
         [](LONG u, const std::string &p, const Bytes &c, uint32_t i) { return UploadRecord(u, p, c, i, 2); }, 0,
         {1028, 1028}},
        {"memory block shorter than a head", Pattern(10, 7), 11,
         [](LONG u, const std::string &p, const Bytes &c, uint32_t i) { return UploadRecord(u, p, c, i, 2); }, 0,
         {14}},
    };
    const LONG u = StartStore(devsim::AudioStoreConfig());
    // All cases share one login and one store. Each makes four transfers, an upload and three
    // downloads, so the upload of case k is entry 4 * k: for the third case that is entry 8, and
    // the wait below is for 9 transfers. Adding a transfer to the loop means changing both
    // numbers.
    for (size_t k = 0; k < cases.size(); ++k) {
        const UploadCase &c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string source = PathOf("source.bin");
        WriteFile(source, c.content);
        const LONG h = c.start(u, source, c.content, c.index);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalState(h), 1);
        EXPECT_EQ(NET_VIG_GetUploadFileProgress(h), 100);
        EXPECT_EQ(NET_VIG_GetAudioProgress(h), 100);
        EXPECT_EQ(NET_VIG_GetUploadFileState(h), 1);
        // The final state on this side does not mean that the device has already recorded the
        // transfer, so the test waits before it reads the list.
        ASSERT_TRUE(m_store->WaitForTransfers(1 + 4 * k, kGuardMs));
        const devsim::AudioTransfer up = m_store->Transfers()[4 * k];
        EXPECT_EQ(up.command, devsim::kCmdAudioUpload);
        ASSERT_EQ(up.startContent.size(), 36u);
        EXPECT_EQ(up.startContent[4], c.bodyType);
        EXPECT_EQ(up.index, c.index);
        EXPECT_EQ(up.announced, c.content.size());
        EXPECT_EQ(up.packets, c.packets);
        EXPECT_EQ(up.bytes, c.content);
        // A finished session stays until it is stopped. Each handle in this loop is therefore
        // stopped, or the session count after the loop would not be 0.
        EXPECT_TRUE(NET_VIG_StopUploadFile(h));

        // Back by the audio export, by the record to a file and to the callback.
        const std::string target = PathOf("back.wav");
        const LONG d1 = NET_VIG_StartDownloadAudio(u, c.index, target.c_str());
        ASSERT_GE(d1, 0) << LastError();
        EXPECT_EQ(FinalState(d1), 1);
        EXPECT_EQ(NET_VIG_GetDownloadFileProgress(d1), 100);
        EXPECT_TRUE(NET_VIG_StopAudioOperate(d1));
        EXPECT_EQ(ReadFile(target), c.content);

        const std::string target2 = PathOf("back2.wav");
        AudioDownloadFileParam p;
        memset(&p, 0, sizeof(p));
        p.byDestination = 1;
        p.byAudioIndex = (BYTE)c.index;
        snprintf(p.szFilePath, sizeof(p.szFilePath), "%s", target2.c_str());
        const LONG d2 = NET_VIG_StartDownloadFile(u, &p);
        ASSERT_GE(d2, 0) << LastError();
        EXPECT_EQ(FinalState(d2), 1);
        EXPECT_TRUE(NET_VIG_StopDownloadFile(d2));
        EXPECT_EQ(ReadFile(target2), c.content);

        Delivered delivered;
        // Clearing the record removes the path of the previous download, so this one has only the
        // callback to deliver to.
        memset(&p, 0, sizeof(p));
        p.byDestination = 2;
        p.byAudioIndex = (BYTE)c.index;
        p.fnDataCallBack = &OnData;
        p.pUser = &delivered;
        const LONG d3 = NET_VIG_StartDownloadFile(u, &p);
        ASSERT_GE(d3, 0) << LastError();
        EXPECT_EQ(FinalState(d3), 1);
        EXPECT_EQ(NET_VIG_GetDownloadFileProgress(d3), 100);
        EXPECT_TRUE(NET_VIG_StopDownloadFile(d3));
        {
            std::lock_guard<std::mutex> guard(delivered.lock);
            EXPECT_EQ(delivered.bytes, c.content);
            // One call per 1000-byte data packet of the device, each with the user id and 0.
            EXPECT_EQ(delivered.calls, (int)((c.content.size() + 999) / 1000));
            EXPECT_EQ(delivered.users, std::vector<LONG>(delivered.calls, u));
            EXPECT_EQ(delivered.reserved, std::vector<LONG>(delivered.calls, 0));
        }
        // Both targets have their final names and nothing else is left over. They are removed
        // next, so that the following case cannot pass on files from this one.
        EXPECT_EQ(Names(), (std::vector<std::string>{"back.wav", "back2.wav", "source.bin"}));
        fs::remove(target);
        fs::remove(target2);
    }
    EXPECT_EQ(CAudioUploadDownloadEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// A download replaces the file that was there, in one step.
TEST_F(AudioFileTest, DownloadReplacesAnExistingFile) {
    const LONG u = StartStore(devsim::AudioStoreConfig());
    const Bytes audio = Pattern(2500, 11);
    m_store->Store(4, audio);
    const std::string target = PathOf("old.wav");
    // The old file is longer than the audio, so writing over it without cutting it would leave a
    // tail that the comparison finds.
    WriteFile(target, Pattern(9000, 12));
    const LONG h = NET_VIG_StartDownloadAudio(u, 4, target.c_str());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(FinalState(h), 1);
    EXPECT_TRUE(NET_VIG_StopAudioOperate(h));
    EXPECT_EQ(ReadFile(target), audio);
    EXPECT_EQ(Names(), std::vector<std::string>{"old.wav"});
}

// An empty audio: announced as 0 bytes, finished at once, progress 0, an empty file.
TEST_F(AudioFileTest, EmptyDownloadFinishesWithProgress0) {
    const LONG u = StartStore(devsim::AudioStoreConfig());
    m_store->Store(12, Bytes());
    const std::string target = PathOf("empty.wav");
    const LONG h = NET_VIG_StartDownloadAudio(u, 12, target.c_str());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(FinalState(h), 1);
    // With a total of 0 the percentage stays 0 even after success, so an application has to go by
    // the state, not wait for 100.
    EXPECT_EQ(NET_VIG_GetDownloadFileProgress(h), 0);
    EXPECT_TRUE(NET_VIG_StopAudioOperate(h));
    // The name is checked because ReadFile returns no bytes for a missing file as well.
    EXPECT_EQ(Names(), std::vector<std::string>{"empty.wav"});
    EXPECT_TRUE(ReadFile(target).empty());
}

// A start reply without the 32 bytes that carry the length refuses the
// download (error 11): no session, no file.
TEST_F(AudioFileTest, ShortStartReplyRefusesTheDownload) {
    // One reply without any content, and one that ends 4 bytes short of the 32.
    for (uint32_t bytes : {0u, 28u}) {
        SCOPED_TRACE(bytes);
        devsim::AudioStoreConfig config;
        config.replyBytes = bytes;
        const LONG u = StartStore(config);
        // The audio exists, so the refusal can only come from the short reply.
        m_store->Store(1, Pattern(100, 1));
        EXPECT_EQ(NET_VIG_StartDownloadAudio(u, 1, PathOf("short.wav").c_str()), -1);
        EXPECT_EQ(NET_VIG_GetLastError(), 11u);
        EXPECT_EQ(CAudioUploadDownloadEngine::GetSessionCount(), 0);
        EXPECT_TRUE(Names().empty());
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// ---- progress and state while it runs -----------------------------------------------------

// A device that goes quiet halfway: the application reads 50 and running for
// as long as the link waits; the stop ends it and leaves no file.
TEST_F(AudioFileTest, StoppedDownloadShowsItsProgressAndLeavesNoFile) {
    devsim::AudioStoreConfig config;
    // Three packets of 500 bytes reach the stop at 1500 of 3000 bytes, which is the 50 percent
    // awaited below.
    config.chunk = 500;
    config.stop = devsim::AudioStop::Silent;
    config.stopAfter = 1500;
    const LONG u = StartStore(config);
    m_store->Store(2, Pattern(3000, 13));
    const std::string target = PathOf("half.wav");
    const LONG h = NET_VIG_StartDownloadAudio(u, 2, target.c_str());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_TRUE(WaitUntil([&] { return NET_VIG_GetDownloadFileProgress(h) == 50; }));
    // The time-outs are not shortened in this test, so the silence has not yet failed the download
    // and the state is still 2.
    EXPECT_EQ(NET_VIG_GetDownloadFileState(h), 2);
    EXPECT_EQ(NET_VIG_GetLastError(), 0u);
    EXPECT_TRUE(NET_VIG_StopDownloadFile(h));
    EXPECT_TRUE(Names().empty());
    // The handle is gone.
    EXPECT_EQ(NET_VIG_GetDownloadFileState(h), 0);
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_StopDownloadFile(h));
    EXPECT_EQ(LastError(), 12);
}

// An upload waits for the device's first request before any data.
TEST_F(AudioFileTest, UploadSendsNothingBeforeTheDeviceAsks) {
    devsim::AudioStoreConfig config;
    config.holdAfter = 0;
    const LONG u = StartStore(config);
    const Bytes audio = Wave(1, 8000, 16, 3000);
    const std::string source = PathOf("a.wav");
    WriteFile(source, audio);
    const LONG h = NET_VIG_StartUploadAudio(u, 1, 0, source.c_str());
    ASSERT_GE(h, 0) << LastError();
    // Without this wait, state 2 and progress 0 could merely mean that the test looked too early.
    // Here the device is known to be holding back its request.
    ASSERT_TRUE(m_store->WaitForHold(kGuardMs));
    EXPECT_EQ(NET_VIG_GetUploadFileState(h), 2);
    EXPECT_EQ(NET_VIG_GetAudioProgress(h), 0);
    m_store->Release();
    EXPECT_EQ(FinalState(h), 1);
    EXPECT_EQ(NET_VIG_GetAudioProgress(h), 100);
    EXPECT_TRUE(NET_VIG_StopAudioOperate(h));
    // The device keeps the bytes once its side of the upload has ended.
    ASSERT_TRUE(m_store->WaitForTransfers(1, kGuardMs));
    std::vector<uint8_t> stored;
    ASSERT_TRUE(m_store->Stored(1, &stored));
    EXPECT_EQ(stored, audio);
}

// ---- failures -----------------------------------------------------------------------------

// Downloads the device ends wrongly: the state becomes 3, the file that was
// there stays as it was and no partial file is left.
TEST_F(AudioFileTest, FailedDownloadLeavesTheTargetAsItWas) {
    struct Case {
        const char *name;
        std::function<void(devsim::AudioStoreConfig &)> set;
        // The stall is set on the simulator rather than in the store's configuration, so it has a
        // field of its own.
        uint32_t stallAt;  // the device's packet it stops inside, the link left open (0: none)
    };
    const auto none = [](devsim::AudioStoreConfig &) {};
    const std::vector<Case> cases = {
        {"longer than announced", [](devsim::AudioStoreConfig &c) { c.extraBytes = 10; }, 0},
        {"shorter than announced", [](devsim::AudioStoreConfig &c) { c.announce = 3010; }, 0},
        {"link closed midway",
         [](devsim::AudioStoreConfig &c) {
             c.stop = devsim::AudioStop::Close;
             c.stopAfter = 1500;
         },
         0},
        {"device silent midway",
         [](devsim::AudioStoreConfig &c) {
             c.stop = devsim::AudioStop::Silent;
             c.stopAfter = 1500;
         },
         0},
        {"device silent before the end status",
         [](devsim::AudioStoreConfig &c) {
             c.stop = devsim::AudioStop::Silent;
             // All 3000 bytes have arrived at this point and only the end status is missing, so
             // complete data alone does not make a download succeed.
             c.stopAfter = 3000;
         },
         0},
        // With the library's default receive time-out six silent periods would
        // be allowed; the link's receive thread ends at the first.
        {"device stalls inside a data packet", none, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::AudioStoreConfig config;
        c.set(config);
        const LONG u = StartStore(config);
        // The stall keeps the 5000 ms library value on purpose. With ShortTimeOuts one silent
        // period would end the task anyway, and the case would not show that the end of the
        // receive thread is enough.
        if (c.stallAt != 0) {
            m_sim->SetStallMidFrame(devsim::kCmdAudioDownload, c.stallAt);
            GetGlobalCtrl()->SetRecvTimeOut(5000);
            CAudioUploadDownloadSession::SetRecvTimeOutForTest(100);
        } else {
            ShortTimeOuts();
        }
        m_store->Store(3, Pattern(3000, 14));
        const Bytes old = Pattern(700, 15);
        const std::string target = PathOf("kept.wav");
        WriteFile(target, old);
        // The same failure is run towards a file and towards the callback. The callback round
        // passes the path too, so it also shows that destination 2 leaves the named file alone.
        for (bool toFile : {true, false}) {
            Delivered delivered;
            AudioDownloadFileParam p;
            memset(&p, 0, sizeof(p));
            p.byDestination = toFile ? 1 : 2;
            p.byAudioIndex = 3;
            snprintf(p.szFilePath, sizeof(p.szFilePath), "%s", target.c_str());
            p.fnDataCallBack = &OnData;
            p.pUser = &delivered;
            const LONG h = NET_VIG_StartDownloadFile(u, &p);
            ASSERT_GE(h, 0) << LastError();
            EXPECT_EQ(FinalState(h), 3);
            EXPECT_TRUE(NET_VIG_StopDownloadFile(h));
            EXPECT_EQ(ReadFile(target), old);
            EXPECT_EQ(Names(), std::vector<std::string>{"kept.wav"});
            // The download has been stopped, so the count read here is final. A failed download
            // may have delivered some bytes to the callback, which is why only an upper limit is
            // checked.
            std::lock_guard<std::mutex> guard(delivered.lock);
            // Nothing past the announced length reaches the application.
            EXPECT_LE(delivered.bytes.size(), 3000u);
        }
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// Uploads the device does not take: the state becomes 3 and the session
// stays readable until it is stopped.
TEST_F(AudioFileTest, FailedUploadEndsInState3) {
    struct Case {
        const char *name;
        std::function<void(devsim::AudioStoreConfig &)> set;
        // -1 means that the value depends on timing and is not checked.
        int32_t progress;  // after the failure
        size_t packets;    // packets the device asked for
    };
    // A stop after 2048 bytes falls exactly behind the second packet of 1024. In the last case the
    // progress is 100 although the state is 3: all data went out and the device then refused it,
    // so 100 percent is no proof of success.
    const std::vector<Case> cases = {
        {"device never asks for data", [](devsim::AudioStoreConfig &c) { c.acknowledge = false; }, 0, 0},
        {"link closed midway",
         [](devsim::AudioStoreConfig &c) {
             c.stop = devsim::AudioStop::Close;
             c.stopAfter = 2048;
         },
         -1, 2},
        {"device silent midway",
         [](devsim::AudioStoreConfig &c) {
             c.stop = devsim::AudioStop::Silent;
             c.stopAfter = 2048;
         },
         -1, 2},
        {"device refuses at the end", [](devsim::AudioStoreConfig &c) { c.uploadEnd = 4; }, 100, 5},
    };
    const Bytes audio = Wave(2, 16000, 16, 4500);  // 4544 bytes: five packets
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::AudioStoreConfig config;
        c.set(config);
        const LONG u = StartStore(config);
        ShortTimeOuts();
        const std::string source = PathOf("up.wav");
        WriteFile(source, audio);
        const LONG h = NET_VIG_StartUploadAudio(u, 5, 0, source.c_str());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalState(h), 3);
        // Two packets went out when the device stopped after them; a third may
        // have been on its way.
        if (c.progress >= 0) {
            EXPECT_EQ(NET_VIG_GetUploadFileProgress(h), c.progress);
        }
        ASSERT_TRUE(m_store->WaitForTransfers(1, kGuardMs));
        // Counted on the device's side, so a third packet that was already on its way does not
        // disturb the number.
        EXPECT_EQ(m_store->Transfers()[0].packets.size(), c.packets);
        EXPECT_EQ(NET_VIG_GetUploadFileState(h), 3);
        EXPECT_TRUE(NET_VIG_StopUploadFile(h));
        std::vector<uint8_t> stored;
        // The simulated store has the audio only where all five packets arrived, which includes
        // the case in which it reports a refusal at the end.
        EXPECT_EQ(m_store->Stored(5, &stored), c.packets == 5);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// A local file that changes its length while it is sent fails the upload:
// the device never receives a whole file.
TEST_F(AudioFileTest, LocalFileChangingLengthFailsTheUpload) {
    for (bool grow : {false, true}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        devsim::AudioStoreConfig config;
        // The hold gives the test a fixed moment at which the upload has started with a length of
        // 5044 bytes but is not finished, so the file can be changed without a race.
        config.holdAfter = 1;
        const LONG u = StartStore(config);
        const Bytes audio = Wave(1, 8000, 16, 5000);
        const std::string source = PathOf("moving.wav");
        WriteFile(source, audio);
        const LONG h = NET_VIG_StartUploadAudio(u, 6, 0, source.c_str());
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(m_store->WaitForHold(kGuardMs));
        if (grow) {
            // The stream closes at the end of this block, so the 4 extra bytes are in the file
            // before the device is released.
            std::ofstream out(source, std::ios::binary | std::ios::app);
            out << "more";
        } else {
            fs::resize_file(source, 100);
        }
        m_store->Release();
        EXPECT_EQ(FinalState(h), 3);
        EXPECT_TRUE(NET_VIG_StopAudioOperate(h));
        ASSERT_TRUE(m_store->WaitForTransfers(1, kGuardMs));
        // This holds for the grown file too, although its first 5044 bytes are unchanged: the
        // upload is broken off rather than completed with the announced length.
        EXPECT_FALSE(m_store->Transfers()[0].complete);
        std::vector<uint8_t> stored;
        EXPECT_FALSE(m_store->Stored(6, &stored));
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

// Starts that cannot run: the error, no session and no file left behind.
TEST_F(AudioFileTest, BadStartsLeaveNothing) {
    const LONG u = StartStore(devsim::AudioStoreConfig());
    // Index 1 exists on the device and present.wav on the disk, so a case that uses them fails for
    // the reason in its name and not for a missing source.
    m_store->Store(1, Pattern(100, 1));
    const std::string present = PathOf("present.wav");
    WriteFile(present, Pattern(100, 2));
    const std::string missing = PathOf("missing.wav");
    const std::string noDir = PathOf("no/such/dir.wav");
    const std::string longPath = std::string(300, 'a');
    // Builds a record from the few fields the cases vary; the others, the audio index among them,
    // stay 0.
    auto upload = [&](BYTE source, BYTE type, const std::string &path, void *data, DWORD length) {
        AudioUploadFileParam p;
        memset(&p, 0, sizeof(p));
        p.bySource = source;
        p.byFileType = type;
        snprintf(p.szFilePath, sizeof(p.szFilePath), "%s", path.c_str());
        p.pData = data;
        p.dwDataLength = length;
        return NET_VIG_StartUploadFile(u, &p);
    };
    auto download = [&](BYTE destination, BYTE index, const std::string &path) {
        AudioDownloadFileParam p;
        memset(&p, 0, sizeof(p));
        p.byDestination = destination;
        p.byAudioIndex = index;
        snprintf(p.szFilePath, sizeof(p.szFilePath), "%s", path.c_str());
        return NET_VIG_StartDownloadFile(u, &p);
    };
    uint8_t block[8] = {};
    struct Case {
        const char *name;
        std::function<LONG()> start;
        DWORD error;
    };
    // Error 17 stands for arguments refused as such, 35 for a local file that cannot be used, and
    // 47 for a user id without a login.
    const std::vector<Case> cases = {
        {"upload without a name", [&] { return NET_VIG_StartUploadAudio(u, 1, 0, nullptr); }, 17},
        {"download without a name", [&] { return NET_VIG_StartDownloadAudio(u, 1, nullptr); }, 17},
        {"upload without a record", [&] { return NET_VIG_StartUploadFile(u, nullptr); }, 17},
        {"download without a record", [&] { return NET_VIG_StartDownloadFile(u, nullptr); }, 17},
        {"user not logged in", [&] { return NET_VIG_StartUploadAudio(u + 1, 1, 0, present.c_str()); }, 47},
        {"local file missing", [&] { return NET_VIG_StartUploadAudio(u, 1, 0, missing.c_str()); }, 35},
        {"path too long", [&] { return NET_VIG_StartUploadAudio(u, 1, 0, longPath.c_str()); }, 35},
        {"file type 2", [&] { return upload(1, 2, present, nullptr, 0); }, 17},
        {"source 3", [&] { return upload(3, 1, present, block, 8); }, 17},
        {"memory without data", [&] { return upload(2, 1, present, nullptr, 8); }, 17},
        {"memory of length 0", [&] { return upload(2, 1, present, block, 0); }, 17},
        {"record file missing", [&] { return upload(1, 1, missing, nullptr, 0); }, 35},
        {"destination 3", [&] { return download(3, 1, PathOf("d3.wav")); }, 17},
        {"download into no directory", [&] { return NET_VIG_StartDownloadAudio(u, 1, noDir.c_str()); }, 35},
        // The device refuses with status 23, which the library reports as error 49.
        {"index the device does not have", [&] { return download(1, 9, PathOf("d9.wav")); }, 49},
    };
    // The session count and the directory are checked after each start, so leftovers are reported
    // under the case that caused them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        EXPECT_EQ(NET_VIG_GetLastError(), c.error);
        EXPECT_EQ(CAudioUploadDownloadEngine::GetSessionCount(), 0);
        EXPECT_EQ(Names(), std::vector<std::string>{"present.wav"});
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// Logging out stops the transfers of the login; their files are closed and
// a download leaves no partial file.
TEST_F(AudioFileTest, LogoutEndsRunningTransfers) {
    devsim::AudioStoreConfig config;
    // The stop applies to both directions, and the time-outs are not shortened, so the upload and
    // the download are both still open when the logout comes.
    config.stop = devsim::AudioStop::Silent;
    config.stopAfter = 1000;
    const LONG u = StartStore(config);
    m_store->Store(1, Pattern(3000, 3));
    const std::string source = PathOf("up.wav");
    WriteFile(source, Wave(1, 8000, 16, 3000));
    const LONG up = NET_VIG_StartUploadAudio(u, 2, 0, source.c_str());
    const LONG down = NET_VIG_StartDownloadAudio(u, 1, PathOf("down.wav").c_str());
    ASSERT_GE(up, 0) << LastError();
    ASSERT_GE(down, 0) << LastError();
    // Some data has to arrive before the logout; otherwise there might be no partial file whose
    // removal could be tested.
    EXPECT_TRUE(WaitUntil([&] { return NET_VIG_GetDownloadFileProgress(down) > 0; }));
    EXPECT_EQ(CAudioUploadDownloadEngine::GetSessionCount(), 2);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    // Checked without waiting: the sessions have ended and the partial file is gone by the time
    // the logout returns.
    EXPECT_EQ(CAudioUploadDownloadEngine::GetSessionCount(), 0);
    EXPECT_EQ(Names(), std::vector<std::string>{"up.wav"});
}

}  // namespace
