// Face and snapshot database queries against a simulated device: every query
// kind's request and literal records, the status-160 value, progress to the
// end, records the device sends damaged, a device that stops mid-query, and
// the export checks.
#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimFaceSearch.h"
#include "LoginTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/transfer/FaceSearchEngine.h"

namespace {

using logintest::LastError;
using Bytes = std::vector<uint8_t>;
using testhex::Hex;
using testhex::ToHex;

constexpr uint32_t kGuardMs = 30000;

// What one callback brought: its arguments and a copy of the record with its picture.
struct Delivery {
    LONG handle;
    DWORD reserved;
    DWORD statusValue;
    Bytes block;
    Bytes pointed;  // the bytes the record's picture pointer pointed at during the call
};

struct Collector {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<Delivery> got;
    size_t pictureOffset = 0;  // of the picture pointer and length in the record of the kind
    size_t lengthOffset = 0;

    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> l(lock);
        return changed.wait_for(l, std::chrono::milliseconds(kGuardMs), [&] { return got.size() >= count; });
    }
    std::vector<Delivery> Got() {
        std::lock_guard<std::mutex> g(lock);
        return got;
    }
};

void CALLBACK OnRecord(LONG handle, DWORD reserved, DWORD value, char *record, DWORD length, void *user) {
    Collector *c = static_cast<Collector *>(user);
    Delivery d{handle, reserved, value, Bytes(record, record + length), {}};
    BYTE *picture = nullptr;
    DWORD pictureLength = 0;
    memcpy(&picture, record + c->pictureOffset, sizeof(picture));
    memcpy(&pictureLength, record + c->lengthOffset, 4);
    if (picture) d.pointed.assign(picture, picture + pictureLength);
    std::lock_guard<std::mutex> g(c->lock);
    c->got.push_back(std::move(d));
    c->changed.notify_all();
}

// Waits until `done` holds (a state that stays once reached), within a generous guard.
bool WaitUntil(const std::function<bool()> &done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

DWORD Progress(LONG handle) {
    DWORD p = 0xFFFFFFFF;
    EXPECT_TRUE(NET_VIG_GetSearchFaceDBProgress(handle, &p)) << LastError();
    return p;
}

std::string Text(const Bytes &b, size_t at) { return std::string((const char *)b.data() + at); }
uint32_t Host32(const Bytes &b, size_t at) {
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}
float HostFloat(const Bytes &b, size_t at) {
    float v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// A query kind: its start, its record layout and what its literal records hold.
struct KindCase {
    const char *name;
    uint32_t command;
    size_t conditionLength;
    size_t recordSize;  // the application record
    size_t pictureOffset;
    size_t lengthOffset;
    bool face;
    float similarity[2];  // < 0: the kind has none
    size_t similarityOffset;
    uint32_t firstId;
    std::function<LONG(LONG user, void *condition, Collector *c)> start;
};

std::vector<KindCase> Kinds() {
    return {
        {"face inquiry", 0x115018, 204, sizeof(NET_VIG_FACEDB_INQUIRE_RESULT),
         offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, pPicture), offsetof(NET_VIG_FACEDB_INQUIRE_RESULT, dwPicLen), true,
         {-1, -1}, 0, 101,
         [](LONG u, void *cond, Collector *c) { return NET_VIG_InquireFaceDBRecord(u, cond, &OnRecord, c); }},
        {"face search", 0x11501B, 328, sizeof(NET_VIG_FACEDB_SEARCH_RESULT),
         offsetof(NET_VIG_FACEDB_SEARCH_RESULT, pPicture), offsetof(NET_VIG_FACEDB_SEARCH_RESULT, dwPicLen), true,
         {0.5f, 0.875f}, 216, 201,
         [](LONG u, void *cond, Collector *c) { return NET_VIG_SearchFaceDB(u, cond, &OnRecord, c); }},
        {"snapshot inquiry", 0x115022, 152, sizeof(NET_VIG_SNAPDB_INQUIRE_RESULT),
         offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, pPicture), offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, dwPicLen), false,
         {-1, -1}, 0, 301,
         [](LONG u, void *cond, Collector *c) { return NET_VIG_InquireSnapDBRecord(u, 0xBEEF, cond, &OnRecord, c); }},
        {"snapshot search", 0x115024, 348, sizeof(NET_VIG_SNAPDB_SEARCH_RESULT),
         offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, pPicture), offsetof(NET_VIG_SNAPDB_SEARCH_RESULT, dwPicLen), false,
         {0.5f, 0.875f}, 124, 401,
         [](LONG u, void *cond, Collector *c) { return NET_VIG_SearchSnapDB(u, cond, &OnRecord, c); }},
    };
}

// The literal fields of the simulator's records (its first record carries an
// 8-byte picture, the second none).
void ExpectLiteralRecord(const KindCase &k, const Delivery &d, size_t index) {
    SCOPED_TRACE(index);
    const Bytes jpeg = Hex("FFD8FFE000104A46");
    const size_t picture = index == 0 ? jpeg.size() : 0;
    ASSERT_EQ(d.block.size(), k.recordSize + picture);
    EXPECT_EQ(Host32(d.block, 0), k.recordSize);
    EXPECT_EQ(Host32(d.block, 4), k.firstId + index);
    EXPECT_EQ(Host32(d.block, k.lengthOffset), picture);
    if (picture) {
        EXPECT_EQ(ToHex(d.pointed), ToHex(jpeg));
        EXPECT_EQ(ToHex(d.block.data() + k.recordSize, picture), ToHex(jpeg));
    } else {
        EXPECT_TRUE(d.pointed.empty());
        const void *none = &d;
        memcpy(&none, d.block.data() + k.pictureOffset, sizeof(none));
        EXPECT_EQ(none, nullptr);
    }
    if (k.similarity[0] >= 0) {
        EXPECT_FLOAT_EQ(HostFloat(d.block, k.similarityOffset), k.similarity[index]);
    }
    // The bytes from the picture length's end to the picture pointer are zero.
    for (size_t i = k.lengthOffset + 4; i < k.pictureOffset; ++i) ASSERT_EQ(d.block[i], 0) << i;
    if (k.face) {
        EXPECT_EQ(Host32(d.block, 8), 0x0A0B0C0Du);
        EXPECT_EQ(d.block[12], 1);
        EXPECT_EQ(d.block[13], 2);
        EXPECT_EQ(Text(d.block, 14), "ID-0042");
        EXPECT_EQ(Text(d.block, 24), index == 0 ? "Ada" : "Bo");
        EXPECT_EQ(ToHex(d.block.data() + 56, 8), "C60707000F000100");
        EXPECT_EQ(Text(d.block, 68), "Dept 3");
        EXPECT_EQ(Text(d.block, 120), "library east");
        EXPECT_EQ(Text(d.block, 152), "entered 2020-05-06");
        EXPECT_EQ(Host32(d.block, k.lengthOffset - 4), index == 0 ? 0x55u : 0x66u);
    } else {
        const uint32_t words[7] = {2, 2021, 3, 14, 15, 9, 26};
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(Host32(d.block, 8 + 4 * i), words[i]) << i;
        EXPECT_EQ(d.block[36], 5);
        EXPECT_EQ(Text(d.block, 40), "cam-01");
        EXPECT_EQ(Text(d.block, 50), "gate");
        EXPECT_EQ(Text(d.block, 60), "north entrance");
        EXPECT_EQ(Text(d.block, 92), "snap store");
        EXPECT_EQ(Host32(d.block, k.lengthOffset - 4), 0x01020304u);
    }
}

class FaceSearchSessionTest : public logintest::LoginTest {
protected:
    void TearDown() override {
        CFaceSearchSession::SetRecvTimeOutForTest(0);
        LoginTest::TearDown();
    }
    LONG StartFaceDb(const devsim::FaceDbConfig &config) {
        StartDevice(devsim::LoginConfig());
        m_db = devsim::FaceDbDevice::Create(config);
        m_db->Install(*m_sim);
        return LoginAdmin();
    }
    std::shared_ptr<devsim::FaceDbDevice> m_db;
};

TEST_F(FaceSearchSessionTest, EveryKindReturnsTheLiteralRecords) {
    devsim::FaceDbConfig config;
    config.statusValue = 12;
    config.relogins = 1;  // the first start meets a device that forgot the login
    const LONG u = StartFaceDb(config);
    size_t starts = 0, answered = 0;
    for (const KindCase &k : Kinds()) {
        SCOPED_TRACE(k.name);
        Collector c;
        c.pictureOffset = k.pictureOffset;
        c.lengthOffset = k.lengthOffset;
        Bytes condition(k.conditionLength, 0);
        const LONG h = k.start(u, condition.data(), &c);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(LastError(), 0);
        starts += answered == 0 ? 2 : 1;
        ++answered;
        ASSERT_TRUE(c.WaitFor(2));
        ASSERT_TRUE(WaitUntil([&] { return Progress(h) == 100; })) << Progress(h);
        const std::vector<Delivery> got = c.Got();
        ASSERT_EQ(got.size(), 2u);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].handle, h);
            EXPECT_EQ(got[i].reserved, 0u);
            EXPECT_EQ(got[i].statusValue, 12u);
            ExpectLiteralRecord(k, got[i], i);
        }
        const std::vector<devsim::FaceDbStart> seen = m_db->Starts();
        ASSERT_EQ(seen.size(), starts);
        EXPECT_EQ(seen.back().command, k.command);
        // The four progress reads answer the same for any query.
        DWORD p = 0;
        EXPECT_TRUE(NET_VIG_GetInquireFaceDBProgress(h, &p));
        EXPECT_TRUE(NET_VIG_GetInquireSnapDBProgress(h, &p));
        EXPECT_TRUE(NET_VIG_GetSearchSnapDBProgress(h, &p));
        EXPECT_EQ(p, 100u);
        // The link is gone after the device's end; the stop still succeeds.
        EXPECT_TRUE(NET_VIG_StopSearchDB(h)) << LastError();
        EXPECT_FALSE(NET_VIG_StopSearchDB(h));
        EXPECT_EQ(LastError(), 12);
    }
    EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// What the device receives: the request body of each kind built from the caller's condition.
TEST_F(FaceSearchSessionTest, RequestsReachTheDevice) {
    const LONG u = StartFaceDb(devsim::FaceDbConfig());
    Bytes faceSearch(328, 0);
    const uint32_t head = 0x0102, mode = 1, words[3] = {5, 6, 7};
    memcpy(faceSearch.data(), &head, 4);
    memcpy(faceSearch.data() + 124, &mode, 4);
    memcpy(faceSearch.data() + 128, words, 12);
    Bytes snapInquiry(152, 0);
    snapInquiry[52] = 0x3C;
    struct Case {
        const char *name;
        std::function<LONG()> start;
        std::string body;  // hex of the bytes that are not zero, from offset 0
        size_t length;
    };
    const std::vector<Case> cases = {
        {"face search, three words", [&] { return NET_VIG_SearchFaceDB(u, faceSearch.data(), nullptr, nullptr); },
         "00000102" + std::string(240, '0') + "00000001 00000005 00000006 00000007", 328},
        {"snapshot inquiry, the value first",
         [&] { return NET_VIG_InquireSnapDBRecord(u, 0xBEEF, snapInquiry.data(), nullptr, nullptr); },
         "0000BEEF" + std::string(104, '0') + "3C", 156},
    };
    size_t n = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const LONG h = k.start();
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(m_db->WaitForAnswered(++n, kGuardMs));
        Bytes expected = Hex(k.body);
        expected.resize(k.length, 0);
        EXPECT_EQ(ToHex(m_db->Starts().back().content), ToHex(expected));
        EXPECT_TRUE(NET_VIG_StopSearchDB(h));
    }
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// Damaged records are skipped and the query goes on: a record cut short, a
// wrong size word, a picture length beyond the bytes received, a packet
// without data; progress and status-160 packets without their word change nothing.
TEST_F(FaceSearchSessionTest, DamagedRecordsAreSkipped) {
    const std::vector<std::vector<uint8_t>> literal = devsim::FaceDbLiteralRecords(devsim::kCmdSearchFaceDb);
    Bytes cut = literal[1];
    cut.resize(300);
    Bytes wrongSize = literal[1];
    wrongSize[3] = 0x30;  // 304: the face inquiry's size
    Bytes pictureTooLong = literal[0];
    pictureTooLong[227] = 9;  // picture length 9, eight bytes follow
    devsim::FaceDbConfig config;
    config.statusValue = 7;
    config.before = {{devsim::kFaceDbStatusProgress, Hex("0000")}, {devsim::kFaceDbStatusValue, Hex("01")},
                     {devsim::kFaceDbStatusRecord, {}}, {77, Hex("00000001")}};
    config.records[devsim::kCmdSearchFaceDb] = {cut, wrongSize, pictureTooLong, literal[1]};
    const LONG u = StartFaceDb(config);
    Collector c;
    c.pictureOffset = offsetof(NET_VIG_FACEDB_SEARCH_RESULT, pPicture);
    c.lengthOffset = offsetof(NET_VIG_FACEDB_SEARCH_RESULT, dwPicLen);
    Bytes condition(328, 0);
    const LONG h = NET_VIG_SearchFaceDB(u, condition.data(), &OnRecord, &c);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(WaitUntil([&] { return Progress(h) == 100; })) << Progress(h);
    const std::vector<Delivery> got = c.Got();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].statusValue, 7u);
    ExpectLiteralRecord(Kinds()[1], got[0], 1);
    EXPECT_TRUE(NET_VIG_StopSearchDB(h));
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

// A device that stops mid-query, closing the link or falling silent (a link
// receive time-out of 200 ms, the library's 1000 ms over the local 5000 ms
// wait: the first time-out is the limit): the records sent so far arrive,
// then progress 400, kept until the stop. A device that stops inside its
// second record with the link open ends the same way, although the library's
// default receive time-out allows six silent periods.
TEST_F(FaceSearchSessionTest, DeviceStoppingMidQueryGives400) {
    struct Case {
        const char *name;
        devsim::FaceDbEnding ending;
        bool stall;
        uint32_t recvTimeOutMs;
    };
    const Case cases[] = {
        {"closed", devsim::FaceDbEnding::Close, false, 1000},
        {"silent", devsim::FaceDbEnding::Silence, false, 1000},
        {"stalled inside a record", devsim::FaceDbEnding::Silence, true, 5000},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        devsim::FaceDbConfig config;
        config.stopAfter = k.stall ? SIZE_MAX : 1;
        config.stopEnding = k.ending;
        const LONG u = StartFaceDb(config);
        m_sim->SetStallMidFrame(devsim::kCmdInquireSnapDb, k.stall ? 2 : 0);
        GetGlobalCtrl()->SetRecvTimeOut(k.recvTimeOutMs);
        CFaceSearchSession::SetRecvTimeOutForTest(200);
        Collector c;
        c.pictureOffset = offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, pPicture);
        c.lengthOffset = offsetof(NET_VIG_SNAPDB_INQUIRE_RESULT, dwPicLen);
        Bytes condition(152, 0);
        const LONG h = NET_VIG_InquireSnapDBRecord(u, 1, condition.data(), &OnRecord, &c);
        ASSERT_GE(h, 0) << LastError();
        ASSERT_TRUE(WaitUntil([&] { return Progress(h) == 400; })) << Progress(h);
        const std::vector<Delivery> got = c.Got();
        ASSERT_EQ(got.size(), 1u);
        ExpectLiteralRecord(Kinds()[2], got[0], 0);
        EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 1);
        EXPECT_EQ(Progress(h), 400u);
        EXPECT_TRUE(NET_VIG_StopSearchDB(h));
        EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 0);
        GetGlobalCtrl()->SetRecvTimeOut(5000);
        CFaceSearchSession::SetRecvTimeOutForTest(0);
        EXPECT_TRUE(NET_VIG_Logout_V30(u));
        m_sim->Stop();
    }
}

TEST_F(FaceSearchSessionTest, BadStartsStartNothing) {
    const LONG u = StartFaceDb(devsim::FaceDbConfig());
    Bytes faceSearch(328, 0), snapSearch(348, 0);
    const uint32_t two = 2;
    memcpy(faceSearch.data() + 124, &two, 4);
    memcpy(snapSearch.data() + 144, &two, 4);
    struct Case {
        const char *name;
        std::function<LONG()> start;
    };
    const std::vector<Case> cases = {
        {"face inquiry without condition", [&] { return NET_VIG_InquireFaceDBRecord(u, nullptr, nullptr, nullptr); }},
        {"face search without condition", [&] { return NET_VIG_SearchFaceDB(u, nullptr, nullptr, nullptr); }},
        {"snapshot inquiry without condition",
         [&] { return NET_VIG_InquireSnapDBRecord(u, 1, nullptr, nullptr, nullptr); }},
        {"snapshot search without condition", [&] { return NET_VIG_SearchSnapDB(u, nullptr, nullptr, nullptr); }},
        {"face search mode 2", [&] { return NET_VIG_SearchFaceDB(u, faceSearch.data(), nullptr, nullptr); }},
        {"snapshot search mode 2", [&] { return NET_VIG_SearchSnapDB(u, snapSearch.data(), nullptr, nullptr); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        EXPECT_EQ(LastError(), 17);
    }
    EXPECT_TRUE(m_db->Starts().empty());
    EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 0);
    DWORD p = 0;
    EXPECT_FALSE(NET_VIG_GetSearchFaceDBProgress(0, nullptr));
    EXPECT_EQ(LastError(), 17);
    EXPECT_FALSE(NET_VIG_GetInquireFaceDBProgress(512, &p));
    EXPECT_EQ(LastError(), 17);
    EXPECT_FALSE(NET_VIG_GetInquireFaceDBProgress(5, &p));
    EXPECT_EQ(LastError(), 12);
    EXPECT_FALSE(NET_VIG_StopSearchDB(-1));
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
}

TEST_F(FaceSearchSessionTest, RefusedStartAndLogout) {
    devsim::FaceDbConfig refused;
    refused.startStatus = 23;
    const LONG u = StartFaceDb(refused);
    Bytes condition(204, 0);
    EXPECT_EQ(NET_VIG_InquireFaceDBRecord(u, condition.data(), nullptr, nullptr), -1);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(m_db->Starts().size(), 1u);
    EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 0);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    m_sim->Stop();

    // A query still running when its user logs out ends with the logout.
    devsim::FaceDbConfig running;
    running.stopAfter = 0;
    running.stopEnding = devsim::FaceDbEnding::Silence;
    const LONG u2 = StartFaceDb(running);
    const LONG h = NET_VIG_InquireFaceDBRecord(u2, condition.data(), nullptr, nullptr);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_db->WaitForAnswered(1, kGuardMs));
    EXPECT_EQ(Progress(h), 0u);
    EXPECT_TRUE(NET_VIG_Logout_V30(u2));
    EXPECT_EQ(CFaceSearchEngine::GetSessionCount(), 0);
    DWORD p = 0;
    EXPECT_FALSE(NET_VIG_GetSearchFaceDBProgress(h, &p));
    EXPECT_EQ(LastError(), 12);
}

}  // namespace
