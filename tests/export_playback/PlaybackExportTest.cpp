// The playback exports' own checks (names, times, sizes, local files), the
// recording of a running playback into a file, the recording label, and the
// lock requests with the bytes the device receives.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>

#include "PlaybackTestUtil.h"
#include "module/vod/NetVODEngine.h"

namespace {

using namespace playbacktest;

// A plain TEST rather than the PlaybackTest fixture, so no device is started and nobody has logged
// in. The two calls report failure differently, -1 for a start and FALSE for a control, but both
// leave error 3.
TEST(PlaybackExportBeforeInit, StartsAndControlsFailWith3) {
    EXPECT_EQ(NET_VIG_PlayBackByName(0, "x", nullptr), -1);
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
    EXPECT_EQ(NET_VIG_PlayBackControl(0, 25, 0, nullptr), FALSE) << "even code 25 needs the library";
    EXPECT_EQ(NET_VIG_GetLastError(), 3u);
}

// Each start that breaks one argument rule must return -1 before a request goes out. The device's
// own start counter, read after the loop, proves that the refusals were made locally.
TEST_F(PlaybackTest, StartArgumentErrorsComeBeforeAnyLink) {
    const LONG u = LoginToPlaybackDevice();
    const std::string name100(100, 'n'), name99(99, 'n'), local257(257, 'l');
    // The two good times are 2026-01-02 03:00:00 and 03:00:05, so a case that uses them can fail
    // only for the one thing it breaks. The third differs by its month.
    const NET_VIG_TIME from = Time(3, 0, 0), to = Time(3, 0, 5), bad = {2026, 13, 1, 0, 0, 0};
    NET_VIG_VOD_PARA v40{};
    // The stream identifier stays all zero and the channel becomes 0xFFFFFFFF, so neither of them
    // names a source. The valid times keep the refusal from coming from the time check.
    v40.struIDInfo.dwChannel = (DWORD)-1;
    v40.struBeginTime = from;
    v40.struEndTime = to;
    NET_VIG_PCNVR_PLAYCOND pcnvr{};
    // One byte short of the structure, with valid times, so that the size is the only reason for
    // error 17.
    pcnvr.dwSize = sizeof(pcnvr) - 1;
    pcnvr.struStartTime = from;
    pcnvr.struStopTime = to;
    NET_VIG_PLAYCOND backwards{};
    backwards.struStartTime = to;
    backwards.struStopTime = from;
    struct Case {
        const char *name;
        std::function<LONG()> start;
        int error;
    };
    // The lambdas capture by reference and run only in the loop below, so the names, times and
    // conditions above must stay alive and unchanged until then. User -1 is an argument error
    // (17), while u + 1 is a possible number without a login (47).
    const Case cases[] = {
        {"user -1", [&] { return NET_VIG_PlayBackByName(-1, kFirst, nullptr); }, 17},
        {"user not logged in", [&] { return NET_VIG_PlayBackByName(u + 1, kFirst, nullptr); }, 47},
        {"no name", [&] { return NET_VIG_PlayBackByName(u, nullptr, nullptr); }, 17},
        {"name of 100 characters", [&] { return NET_VIG_PlayBackByName(u, name100.c_str(), nullptr); }, 17},
        {"reverse, name of 100", [&] { return NET_VIG_PlayBackReverseByName(u, name100.c_str(), nullptr); }, 17},
        {"stop before start", [&] { return NET_VIG_PlayBackByTime(u, 1, &to, &from, nullptr); }, 17},
        {"no start time", [&] { return NET_VIG_PlayBackByTime(u, 1, nullptr, &to, nullptr); }, 17},
        {"month 13", [&] { return NET_VIG_PlayBackByTime_NEW(u, 1, &bad, &to, 0, 0, nullptr); }, 17},
        {"reverse V40 backwards", [&] { return NET_VIG_PlayBackReverseByTime_V40(u, nullptr, &backwards); }, 17},
        {"reverse V40 no condition", [&] { return NET_VIG_PlayBackReverseByTime_V40(u, nullptr, nullptr); }, 17},
        {"V40 empty identifier, channel -1", [&] { return NET_VIG_PlayBackByTime_V40(u, &v40); }, 17},
        {"PC-NVR size", [&] { return NET_VIG_PlayBackByTime_PCNVR(u, &pcnvr); }, 17},
        {"download, no local name", [&] { return NET_VIG_GetFileByName(u, kFirst, nullptr); }, 17},
        {"download, local name of 257", [&] { return NET_VIG_GetFileByName(u, kFirst, local257.c_str()); }, 17},
        {"download by time backwards", [&] { return NET_VIG_GetFileByTime(u, 1, &to, &from, "/tmp/x"); }, 17},
        {"download V40 without condition", [&] { return NET_VIG_GetFileByTime_V40(u, "/tmp/x", nullptr); }, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.start(), -1);
        // Read directly after the start, because the next library call may replace the last error.
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_EQ(m_playback->StartCount(), 0u);
    // 99 characters pass the checks: the device answers (it has no such recording).
    EXPECT_EQ(NET_VIG_PlayBackByName(u, name99.c_str(), nullptr), -1);
    // Only "not 17" is checked, as the point is that the length rule let the name through: 99
    // characters are accepted and 100 refused. The start count of 1 below confirms that this
    // request reached the device.
    EXPECT_NE(LastError(), 17);
    EXPECT_EQ(m_playback->StartCount(), 1u);
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
}

// The login and the recording name are valid, so the download gets as far as making its local
// file. That failure gives error 34, and the session count must be back at 0.
TEST_F(PlaybackTest, ADownloadWhoseFileCannotBeMadeLeavesNoSession) {
    const LONG u = LoginToPlaybackDevice();
    EXPECT_EQ(NET_VIG_GetFileByName(u, kFirst, "/nonexistent-dir/file.bin"), -1);
    EXPECT_EQ(LastError(), 34);
    EXPECT_EQ(GetNetVODEngine()->GetSessionCount(), 0);
}

// Sends two forms of the start by time and checks the parts of their requests that the plain form
// lacks. The device is halted after a start, so the callback can be set before the first block is
// sent.
TEST_F(PlaybackTest, TheStreamIdentifierAndExtraWordForms) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    NET_VIG_VOD_PARA v40{};
    // A value with four different bytes shows that this field goes out as the caller gave it, high
    // byte first, and is not replaced by a computed size.
    v40.struIDInfo.dwSize = 0x11223344;
    strcpy(reinterpret_cast<char *>(v40.struIDInfo.byID), "stream-1");
    v40.struIDInfo.dwChannel = 1;
    v40.struBeginTime = Time(3, 0, 0);
    v40.struEndTime = Time(3, 0, 5);
    Collector c;
    const LONG h = NET_VIG_PlayBackByTime_V40(u, &v40);
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    // Waits for the recording's size without its 40 header bytes, since the collector keeps the
    // header apart from the data.
    ASSERT_TRUE(c.WaitForData(Data(kFirst).size(), 20000));
    const auto starts = Sent(devsim::kCmdPlayBackByTimeStream);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].content.size(), 156u);
    // The first word is the request's own length, 0x9C = 156, matching the size checked above.
    // Then come the caller's dwSize and the first eight identifier bytes, which are the ASCII
    // codes of "stream-1".
    EXPECT_EQ(Bytes(starts[0].content.begin(), starts[0].content.begin() + 16),
              Hex("0000009C 11223344 73747265 616D2D31"));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));

    const NET_VIG_TIME from = Time(3, 0, 10), to = Time(3, 0, 11);
    const LONG h2 = NET_VIG_PlayBackByTime_NEW(u, 1, &from, &to, 5, 6, nullptr);
    ASSERT_GE(h2, 0) << LastError();
    const auto extra = Sent(devsim::kCmdPlayBackByTimeNew);
    ASSERT_EQ(extra.size(), 1u);
    // The two extra arguments, 5 and 6, follow the first 52 bytes as big-endian words. Comparing
    // up to the end also fixes the request at 60 bytes.
    EXPECT_EQ(Bytes(extra[0].content.begin() + 52, extra[0].content.end()), Hex("00000005 00000006"));
    EXPECT_TRUE(NET_VIG_StopPlayBack(h2));
}

TEST_F(PlaybackTest, SavingARunningPlaybackAndStoppingTheSave) {
    const LONG u = LoginToPlaybackDevice(0x040028C1, 4, 0, true);
    const LONG h = NET_VIG_PlayBackByName(u, kSecond, nullptr);
    ASSERT_GE(h, 0) << LastError();
    // The process number in the name keeps test processes that run at the same time from writing
    // to one file.
    const std::string path = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_save.bin"));
    // The save starts while the device is still halted, so no block can arrive before the file is
    // there. Starting it after PLAYSTART could lose the beginning, and the comparison with the
    // whole recording would fail.
    ASSERT_TRUE(NET_VIG_PlayBackSaveData(h, path.c_str())) << LastError();
    Collector c;
    ASSERT_TRUE(NET_VIG_SetPlayDataCallBack(h, &Collector::OnData, &c));
    ASSERT_TRUE(NET_VIG_PlayBackControl(h, NET_VIG_PLAYSTART, 0, nullptr));
    ASSERT_TRUE(c.WaitForData(Data(kSecond).size(), 20000));
    // The save is stopped before the file is read back. The playback itself goes on, which is why
    // the handle can still be used for the calls below.
    ASSERT_TRUE(NET_VIG_StopPlayBackSave(h));
    EXPECT_EQ(NET_VIG_StopPlayBackSave(h), FALSE) << "no file any more";
    EXPECT_EQ(LastError(), 12);
    // The file: the header known from the start, then every block received.
    EXPECT_EQ(ReadFile(path), m_playback->RecordingBytes(kSecond));
    // A missing name gives 17 and a file that cannot be made gives 34. Neither failure ends the
    // playback: the stop further down must still succeed.
    EXPECT_EQ(NET_VIG_PlayBackSaveData(h, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_PlayBackSaveData(h, "/nonexistent-dir/x"), FALSE);
    EXPECT_EQ(LastError(), 34);
    EXPECT_EQ(NET_VIG_PlayBackCaptureFile(h, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
    std::filesystem::remove(path);
}

TEST_F(PlaybackTest, RecordLabelGoesOnTheLinkAndIsQueriedByItsIdentifier) {
    const LONG u = LoginToPlaybackDevice();
    const LONG h = NET_VIG_PlayBackByName(u, kFirst, nullptr);
    ASSERT_GE(h, 0) << LastError();
    NET_VIG_RECORD_LABEL label{};
    label.dwSize = sizeof(label);
    label.struTimeLabel = Time(3, 0, 1);
    // Four different bytes make the byte order visible in the request checked below.
    label.dwLabelWord = 0x01020304;
    strcpy(label.sLabelName, "door");
    NET_VIG_LABEL_IDENTIFY id{};
    ASSERT_TRUE(NET_VIG_InsertRecordLabel(h, &label, &id)) << LastError();
    ASSERT_TRUE(m_playback->WaitForCommand(0x111156, 1, 10000)) << "sent on the playback link, not answered";
    const auto inserted = Sent(0x111156);
    ASSERT_EQ(inserted.size(), 1u);
    const Bytes &a = inserted[0].content;
    ASSERT_EQ(a.size(), 128u);
    // The length 0x70 = 112 counts the bytes after the first 16 of the 128. The time follows as
    // six big-endian words, 2026-1-2 3:00:01. The label word 0x01020304 goes out low byte first as
    // 04030201, unlike its neighbours, and "door" is 646F6F72.
    EXPECT_EQ(Bytes(a.begin() + 16, a.begin() + 52),
              Hex("00000070 000007EA 00000001 00000002 00000003 00000000 00000001 04030201 646F6F72"));
    EXPECT_EQ(Bytes(a.begin() + 52, a.end()), Bytes(76, 0));
    // Nothing else in this test asks for a label, so this query was sent by the insert call
    // itself.
    const auto queried = Sent(devsim::kCmdPlayBackLabelQuery);
    ASSERT_EQ(queried.size(), 1u);
    EXPECT_EQ(queried[0].content.size(), 36u);
    // The 16 identifier bytes have no fixed expected value. What counts is that the label request,
    // the query and the structure returned to the caller all carry the same ones.
    EXPECT_EQ(Bytes(queried[0].content.begin(), queried[0].content.begin() + 16), Bytes(a.begin(), a.begin() + 16));
    EXPECT_EQ(Bytes(id.sLabelIdentify, id.sLabelIdentify + 16), Bytes(a.begin(), a.begin() + 16));
    EXPECT_EQ(NET_VIG_InsertRecordLabel(h, nullptr, &id), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(NET_VIG_StopPlayBack(h));
}

// ---- locks -----------------------------------------------------------------------------

TEST_F(PlaybackTest, LockRequestsSendTheirBytes) {
    const LONG u = LoginToPlaybackDevice();
    ASSERT_TRUE(NET_VIG_LockFileByName(u, "abc")) << LastError();
    ASSERT_TRUE(NET_VIG_UnlockFileByName(u, "abc")) << LastError();
    const std::string long101(101, 'x');
    EXPECT_EQ(NET_VIG_LockFileByName(u, long101.c_str()), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_UnlockFileByName(u, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);

    NET_VIG_LOCK_FILE_PARAM byName{};
    strcpy(byName.sFileName, "recording-7");
    byName.dwLockDuration = 3600;
    // One function does both jobs: TRUE sends the lock command and FALSE the unlock command, with
    // the same body.
    ASSERT_TRUE(NET_VIG_LockFileByNameV40(u, TRUE, &byName)) << LastError();
    ASSERT_TRUE(NET_VIG_LockFileByNameV40(u, FALSE, &byName)) << LastError();
    EXPECT_EQ(NET_VIG_LockFileByNameV40(u, TRUE, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);

    // Sorted by command, each list keeps the order of sending: the plain form first, then the V40
    // form. Exactly two in each also shows that the refused calls sent nothing.
    std::vector<devsim::Request> locks, unlocks;
    for (const devsim::Request &r : Requests()) {
        if (r.command == 0x30112) locks.push_back(r);
        if (r.command == 0x30113) unlocks.push_back(r);
    }
    ASSERT_EQ(locks.size(), 2u);
    ASSERT_EQ(unlocks.size(), 2u);
    // The plain form sends just the three characters of "abc", without a terminator or padding.
    EXPECT_EQ(locks[0].content, Hex("616263"));
    EXPECT_EQ(unlocks[0].content, Hex("616263"));
    // The name takes 11 bytes and 42 zero digits add 21 more, which fills a 32-byte field. The
    // duration 3600 = 0xE10 follows at byte 32, and zeros fill the rest up to 548 bytes.
    Bytes v40 = Hex("7265636F7264696E672D37" + std::string(42, '0') + "00000E10");
    v40.resize(548, 0);
    EXPECT_EQ(locks[1].content, v40);
    EXPECT_EQ(unlocks[1].content, v40);
}

TEST_F(PlaybackTest, LockByTimeConvertsTheConditionAndTheResult) {
    const LONG u = LoginToPlaybackDevice();
    devsim::Reply reply;
    // A result of 0x48 = 72 bytes: the size word, three more bytes groups making up the
    // channel-free times of 24 bytes each, and 20 bytes of FF. The FF bytes would show up in byRes
    // if they were copied.
    reply.content = Hex("00000048 000007EA 00000001 00000002 00000003 00000000 00000000"
                        "000007EA 00000001 00000002 00000004 00000000 00000000" + std::string(40, 'F'));
    m_sim->SetReply(0x30114, reply);
    m_sim->SetReply(0x30119, reply);

    NET_VIG_LOCK_FILE_BY_TIME_COND cond{};
    cond.dwSize = sizeof(cond);
    cond.lChannel = 1;
    cond.struStartTime = Time(3, 0, 0);
    cond.struStopTime = Time(4, 0, 0);
    cond.dwLockDuration = 60;
    NET_VIG_LOCK_FILE_RESULT result{};
    result.dwSize = sizeof(result);
    ASSERT_TRUE(NET_VIG_LockFileByTime(u, &cond, &result)) << LastError();
    EXPECT_EQ(result.dwSize, 72u);
    EXPECT_EQ(result.struStopTime.dwHour, 4u);
    EXPECT_EQ(result.byRes[0], 0) << "bytes 52-71 are not converted";

    NET_VIG_LOCK_STREAM_FILE_BY_TIME_COND stream{};
    stream.dwSize = sizeof(stream);
    stream.struStartTime = Time(3, 0, 0);
    stream.struStopTime = Time(4, 0, 0);
    stream.dwLockDuration = 60;
    strcpy(reinterpret_cast<char *>(stream.byStreamID), "id");
    stream.dwChannel = 2;
    // Marker values: the request must carry these two reserved words through instead of clearing
    // them.
    stream.dwRes2[0] = 5;
    stream.dwRes2[1] = 6;
    ASSERT_TRUE(NET_VIG_UnlockStreamFileByTime(u, &stream, &result)) << LastError();

    std::vector<devsim::Request> sent;
    for (const devsim::Request &r : Requests())
        if (r.command == 0x30114 || r.command == 0x30119) sent.push_back(r);
    ASSERT_EQ(sent.size(), 2u);
    const std::string times = "000007EA 00000001 00000002 00000003 00000000 00000000"
                              "000007EA 00000001 00000002 00000004 00000000 00000000";
    // The length 0x4C = 76 is made up of the length word, the channel, 48 bytes of times, the
    // duration 60 = 0x3C, a zero word and 12 zero bytes.
    EXPECT_EQ(sent[0].content, Hex("0000004C 00000001" + times + "0000003C 00000000" + std::string(24, '0')));
    // Here the length is 0x90 = 144. The identifier "id" is padded to 32 bytes and stands before
    // channel 2, then 32 zero bytes lead up to the marker words 5 and 6.
    EXPECT_EQ(sent[1].content, Hex("00000090" + times + "0000003C 6964" + std::string(60, '0') + "00000002" +
                                   std::string(64, '0') + "00000005 00000006" + std::string(24, '0')));

    struct Case {
        const char *name;
        DWORD condSize, resultSize;
    };
    // Each case makes one size a byte too small and keeps the other right (76 and 72), so both
    // structures are shown to be checked.
    const Case cases[] = {{"condition of 75", 75, 72}, {"result of 71", 76, 71}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cond.dwSize = c.condSize;
        result.dwSize = c.resultSize;
        EXPECT_EQ(NET_VIG_LockFileByTime(u, &cond, &result), FALSE);
        EXPECT_EQ(LastError(), 17);
    }
    EXPECT_EQ(NET_VIG_UnlockFileByTime(u, nullptr, &result), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_LockStreamFileByTime(-1, &stream, &result), FALSE);
    EXPECT_EQ(LastError(), 17);
}

}  // namespace
