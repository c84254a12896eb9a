// The log search exports against a simulated device: select modes and the
// command by device version, log records in the caller's layouts, the smart
// log's short records, the matrix numbers of one device version, the
// alarm-panel and face-match searches, a silent device.
#include "SearchTestUtil.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/search/NetSearchEngine.h"

namespace {

using namespace searchtest;
using devsim::SearchScript;

// Also what the V30 export sends to a device of version 0x0300209B, so the choice of export alone
// does not decide the command.
constexpr uint32_t kFindLog = 0x30E00;
// Sent by the V30 export for version 0x0300209C when the smart flag is off.
constexpr uint32_t kFindLogV30 = 0x111000;
constexpr uint32_t kFindLogSmart = 0x111001;
constexpr uint32_t kFindLogMatrix = 0x111002;
constexpr uint32_t kAlarmHostLog = 0x111003;
constexpr uint32_t kFaceMatch = 0x11500C;

NET_VIG_SEARCH_TIME T(DWORD y, DWORD mo, DWORD d, DWORD h, DWORD mi, DWORD s) { return {y, mo, d, h, mi, s}; }

// The default range 1970-01-01 to 2150-01-01 as twelve big-endian words.
const std::string kDefaultTimes = "000007B2 00000001 00000001 00000000 00000000 00000000"
                                  "00000866 00000001 00000001 00000000 00000000 00000000";

// The log record head: time 2020-09-13 12:26:40 UTC, types 2 / 0x31, two text blocks.
void LogHead(Bytes &r) {
    // Fills bytes 0 to 43 and nothing else, so the caller supplies a buffer of at least 44 bytes
    // and adds the fields of its own log kind from offset 44 on.
    Put(r, 0, "5F5E1000 00000002 00000031");
    memset(r.data() + 12, 'a', 16);
    memset(r.data() + 28, 'b', 16);
}
// The caller's view of the same head. The 4-byte time becomes six DWORDs, so the types move from 4
// and 8 to 24 and 28 and the text blocks from 12 and 28 to 32 and 48; the head then ends at 64.
void LogHeadApi(Bytes &e) {
    PutBytes(e, 0, TimeBytes(2020, 9, 13, 12, 26, 40));
    PutU32(e, 24, 2);
    PutU32(e, 28, 0x31);
    memset(e.data() + 32, 'a', 16);
    memset(e.data() + 48, 'b', 16);
}

class SearchLogExportTest : public SearchTest {};

TEST_F(SearchLogExportTest, SelectModesAndTheCommandByVersion) {
    struct Case {
        uint32_t version;
        LONG mode;
        DWORD major, minor;
        BOOL smart;
        bool v30;
        uint32_t command;
        // Expected request content in hex: major type, minor type, then start and stop time as six
        // big-endian words each, 56 bytes in all.
        std::string request;
    };
    // The same two times the loop passes in, 2026-01-02 03:04:05 and 04:05:06; 7EA is 2026.
    const std::string callerTimes = "000007EA 00000001 00000002 00000003 00000004 00000005"
                                    "000007EA 00000001 00000002 00000004 00000005 00000006";
    // Mode 0 replaces both types with FFFF and uses the default range, mode 1 keeps the types,
    // mode 2 keeps the times and mode 3 keeps both. In modes 1 and 3 a type of 0 is sent as FFFF.
    // The unknown mode 7 is still sent: its types go out unchanged, so minor 0 stays 0, and its
    // twelve time words are zero.
    const Case cases[] = {
        {0x0300209C, 0, 5, 6, FALSE, false, kFindLog, "0000FFFF 0000FFFF" + kDefaultTimes},
        {0x0300209C, 1, 0, 6, FALSE, false, kFindLog, "0000FFFF 00000006" + kDefaultTimes},
        {0x0300209C, 2, 5, 6, FALSE, false, kFindLog, "0000FFFF 0000FFFF" + callerTimes},
        {0x0300209C, 3, 5, 0, FALSE, false, kFindLog, "00000005 0000FFFF" + callerTimes},
        {0x0300209C, 7, 5, 0, FALSE, false, kFindLog, "00000005 00000000" + std::string(96, '0')},
        {0x0300209C, 3, 5, 6, FALSE, true, kFindLogV30, "00000005 00000006" + callerTimes},
        {0x0300209B, 3, 5, 6, FALSE, true, kFindLog, "00000005 00000006" + callerTimes},
        // The smart flag sends the smart command to any device, with its own types.
        {0x0300209B, 3, 5, 6, TRUE, true, kFindLogSmart, "00000004 000000A2" + callerTimes},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // The version belongs to the login, so each case logs in anew and logs out at the end of
        // its pass.
        const LONG u = Login(c.version);
        // A script without records: the searches that accept the record size used below end with
        // NET_VIG_FILE_NOFIND.
        Answer(c.command, SearchScript());
        NET_VIG_SEARCH_TIME start = T(2026, 1, 2, 3, 4, 5), stop = T(2026, 1, 2, 4, 5, 6);
        const LONG h = c.v30 ? NET_VIG_FindDVRLog_V30(u, c.mode, c.major, c.minor, &start, &stop, c.smart)
                             : NET_VIG_FindDVRLog(u, c.mode, c.major, c.minor, &start, &stop);
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(SentContent(c.command), Hex(c.request));
        // The V30 log takes no 100-byte record: the status stays at the export's initial 0.
        std::vector<NET_VIG_LOG> found;
        EXPECT_EQ(Walk<NET_VIG_LOG>([h](NET_VIG_LOG *r) { return NET_VIG_FindNextLog(h, r); }, &found),
                  c.command == kFindLogV30 ? 0 : NET_VIG_FILE_NOFIND);
        EXPECT_TRUE(NET_VIG_FindLogClose(h));
        NET_VIG_Logout(u);
    }
    // Bad times of the modes that use them.
    const LONG u = Login();
    // The stop lies a day before the start, which mode 2 must refuse before a search is opened;
    // the null start in mode 3 gets the same error 17.
    NET_VIG_SEARCH_TIME start = T(2026, 1, 2, 0, 0, 0), stop = T(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(NET_VIG_FindDVRLog(u, 2, 0, 0, &start, &stop), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_FindDVRLog(u, 3, 0, 0, nullptr, &stop), -1);
    EXPECT_EQ(LastError(), 17);
    // Covers the refused starts as well as the closed searches above: neither may leave a session
    // behind.
    EXPECT_EQ(CNetSearchEngine::SessionCount(1), 0);
}

TEST_F(SearchLogExportTest, PlainLogRecordsInBothLayouts) {
    // This version makes the V30 export send the plain log command, so the search yields plain
    // records although it was started through V30.
    const LONG u = Login(0x0300209B);
    SearchScript script;
    for (uint32_t i = 0; i < 3; ++i) {
        Bytes r(68, 0);
        LogHead(r);
        Put(r, 44, "01020304");
        // Numbers the records. The swap turns the host's little-endian value into the big-endian
        // word the device sends.
        PutU32(r, 48, __builtin_bswap32(i));
        script.records.push_back(r);
    }
    Answer(kFindLog, script);
    const LONG h = NET_VIG_FindDVRLog_V30(u, 0, 0, 0, nullptr, nullptr, FALSE);
    ASSERT_GE(h, 0) << LastError();
    NET_VIG_LOG log;
    NET_VIG_PDC_INFO pdc;
    NET_VIG_ALARMHOST_LOG_RET host;
    // Sizes the plain log does not take leave the status at the export's initial value.
    EXPECT_EQ(NET_VIG_FindNextPDCInfo(h, &pdc), 0);
    // A refused call must not use up a record: the next read still has to deliver record 0, or the
    // numbering checked further down would be off by one.
    EXPECT_EQ(NET_VIG_FindNextAlarmHostLog(h, &host), -1);
    std::vector<NET_VIG_LOG> small;
    std::vector<NET_VIG_LOG_V30> large;
    LONG status;
    // Record 0 in the 100-byte layout, records 1 and 2 in the 12072-byte layout.
    while ((status = NET_VIG_FindNextLog(h, &log)) == NET_VIG_ISFINDING) {
    }
    ASSERT_EQ(status, NET_VIG_FILE_SUCCESS);
    small.push_back(log);
    // The layout is chosen by each call and not fixed by the start, so the same search can go on
    // in the larger record.
    EXPECT_EQ(Walk<NET_VIG_LOG_V30>([h](NET_VIG_LOG_V30 *r) { return NET_VIG_FindNextLog_V30(h, r); }, &large),
              NET_VIG_NOMOREFILE);
    Bytes e(100, 0);
    LogHeadApi(e);
    PutText(e, 64, "1.2.3.4");
    EXPECT_EQ(BytesOf(small[0]), e);
    ASSERT_EQ(large.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        Bytes el(12072, 0);
        LogHeadApi(el);
        PutText(el, 64, "1.2.3.4");
        // The number at device offset 48 appears at 208 in the large layout. Record 0 was already
        // taken, so the first large record carries 1. The 100-byte layout has no place for it.
        PutU32(el, 208, i + 1);
        EXPECT_EQ(BytesOf(large[i]), el) << i;
    }
    // The PDC close export is given a handle from the log search and must close it all the same.
    EXPECT_TRUE(NET_VIG_FindPDCClose(h));
}

TEST_F(SearchLogExportTest, SmartLogRecordsShorterThanTheirSlot) {
    const LONG u = Login();
    // One smart record of 200 bytes in its own packet: the rest reads as zero.
    Bytes r(200, 0);
    LogHead(r);
    Put(r, 68, "00000001 00000002 00000003 00000004 00000005 00002EE0");  // n = 12000
    // From 92 on each byte holds its own offset, so a shifted or shortened copy shows up in the
    // comparison.
    for (size_t i = 92; i < r.size(); ++i) r[i] = (uint8_t)i;
    SearchScript script;
    script.records = {r};
    Answer(kFindLogSmart, script);
    const LONG h = NET_VIG_FindDVRLog_V30(u, 0, 0, 0, nullptr, nullptr, TRUE);
    ASSERT_GE(h, 0) << LastError();
    std::vector<NET_VIG_LOG_V30> found;
    EXPECT_EQ(Walk<NET_VIG_LOG_V30>([h](NET_VIG_LOG_V30 *x) { return NET_VIG_FindNextLog_V30(h, x); }, &found),
              NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 1u);
    Bytes e(12072, 0);
    LogHeadApi(e);
    PutText(e, 64, "0.0.0.0");
    PutText(e, 80, "::");
    for (uint32_t i = 0; i < 5; ++i) PutU32(e, 208 + 4 * i, i + 1);
    // The length is reported as the device sent it, although far fewer information bytes arrived.
    PutU32(e, 228, 12000);
    // 200 - 92 = 108 bytes were received and are copied to 232; the remainder of the caller's
    // information area stays zero.
    memcpy(e.data() + 232, r.data() + 92, r.size() - 92);
    EXPECT_EQ(BytesOf(found[0]), e);
    EXPECT_TRUE(NET_VIG_FindLogClose_V30(h));
}

TEST_F(SearchLogExportTest, MatrixNumbersShiftedForOneDeviceVersion) {
    for (uint32_t version : {0x0300209Cu, 0x0300209Du}) {
        SCOPED_TRACE(version);
        const LONG u = Login(version);
        // Points into the logged-in user's own record, so the counts written below are what the
        // search sees. They must be set before the records are read.
        USER_DEVICE_SUMMARY *info = GetUserCtrl()->GetDeviceInfo(u);
        ASSERT_NE(info, nullptr);
        info->channelCount = 16;  // device-information byte 52
        info->byte48 = 0;         // byte 51
        info->byte51 = 4;         // byte 48
        info->byte52 = 8;         // byte 49
        SearchScript script;
        // One number just above the channel count of 16 and one equal to it, to pin down the
        // boundary of the shift.
        for (uint32_t channel : {17u, 16u}) {
            Bytes r(4492, 0);
            LogHead(r);
            PutU32(r, 72, __builtin_bswap32(channel));  // API 212
            PutU32(r, 80, __builtin_bswap32(5));        // API 220: above 4
            PutU32(r, 84, __builtin_bswap32(8));        // API 224: not above 8
            script.records.push_back(r);
        }
        Answer(kFindLogMatrix, script);
        NET_VIG_MATRIX_LOG_COND m;
        // A recognisable fill: the condition's 56 bytes are expected in the request unchanged,
        // between the two types and the times.
        memset(&m, 'm', sizeof m);
        const LONG h = NET_VIG_FindDVRLog_Matrix(u, 0, 0, 0, &m, nullptr, nullptr);
        ASSERT_GE(h, 0) << LastError();
        Bytes req = Hex("0000FFFF 0000FFFF");
        req.insert(req.end(), 56, 'm');
        const Bytes t = Hex(kDefaultTimes);
        req.insert(req.end(), t.begin(), t.end());
        EXPECT_EQ(SentContent(kFindLogMatrix), req);
        std::vector<NET_VIG_LOG_V30> found;
        EXPECT_EQ(Walk<NET_VIG_LOG_V30>([h](NET_VIG_LOG_V30 *x) { return NET_VIG_FindNextLog_MATRIX(h, x); },
                                        &found),
                  NET_VIG_NOMOREFILE);
        ASSERT_EQ(found.size(), 2u);
        const bool shifted = version == 0x0300209C;
        // A number above its count is moved to start at 33: 17 - 16 + 32 = 33. The other version
        // passes 17 through.
        EXPECT_EQ(found[0].dwValue[1], shifted ? 33u : 17u);
        EXPECT_EQ(found[1].dwValue[1], 16u);
        // Same rule with the count of 4: 5 - 4 + 32 = 33. The next value, 8, is not above its
        // count of 8 and stays as it is.
        EXPECT_EQ(found[0].dwValue[3], shifted ? 33u : 5u);
        EXPECT_EQ(found[0].dwValue[4], 8u);
        // 55 bytes of the information area come along with an empty text.
        EXPECT_EQ(found[0].dwInfoLen, 0u);
        EXPECT_TRUE(NET_VIG_FindLogClose(h));
        NET_VIG_Logout(u);
    }
}

TEST_F(SearchLogExportTest, AlarmPanelLogModesRewriteTheCallersRecord) {
    const LONG u = Login();
    SearchScript script;
    Bytes r(4500, 0);
    // The alarm panel sends its time as six words and not as seconds, so the time takes 24 bytes
    // on both sides and the text at 24 keeps its offset.
    Put(r, 0, "000007EA 00000001 00000002 00000003 00000004 00000005");
    PutText(r, 24, "zone 3");
    Put(r, 56, "0A000001");
    // Three 16-bit numbers; in the caller's little-endian memory the bytes of each pair change
    // places, giving 02 01 04 03 06 05 at 200.
    Put(r, 80, "0102 0304 0506");
    Put(r, 96, "00000005");
    PutText(r, 100, "alarm");
    script.records = {r};
    Answer(kAlarmHostLog, script);
    NET_VIG_ALARMHOST_LOG_COND cond;
    memset(&cond, 0, sizeof cond);
    cond.wMajorType = 3;
    cond.wMinorType = 4;
    cond.struStartTime = T(2026, 1, 2, 0, 0, 0);
    cond.struStopTime = T(2026, 1, 1, 0, 0, 0);  // replaced by mode 0
    const LONG h = NET_VIG_FindAlarmHostLog(u, 0, &cond);
    ASSERT_GE(h, 0) << LastError();
    // Mode 0 overwrites the caller's own structure, types as well as times. Types 3 and 4 come
    // back as 0, so a caller that reuses the structure must fill it again.
    EXPECT_EQ(cond.wMajorType, 0);
    EXPECT_EQ(cond.wMinorType, 0);
    EXPECT_EQ(BytesOf(cond.struStartTime), TimeBytes(1970, 1, 1, 0, 0, 0));
    EXPECT_EQ(BytesOf(cond.struStopTime), TimeBytes(2150, 1, 1, 0, 0, 0));
    // The types are 16-bit here and zero stands for all of them, where the plain log sends FFFF.
    // Eight zero bytes follow the times.
    EXPECT_EQ(SentContent(kAlarmHostLog), Hex("0000 0000" + kDefaultTimes + "0000000000000000"));
    std::vector<NET_VIG_ALARMHOST_LOG_RET> found;
    EXPECT_EQ(Walk<NET_VIG_ALARMHOST_LOG_RET>(
                  [h](NET_VIG_ALARMHOST_LOG_RET *x) { return NET_VIG_FindNextAlarmHostLog(h, x); }, &found),
              NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 1u);
    Bytes e(12060, 0);
    PutBytes(e, 0, TimeBytes(2026, 1, 2, 3, 4, 5));
    PutText(e, 24, "zone 3");
    PutText(e, 56, "10.0.0.1");
    PutText(e, 72, "::");
    Put(e, 200, "0201 0403 0605");
    PutU32(e, 216, 5);
    PutText(e, 220, "alarm");
    EXPECT_EQ(BytesOf(found[0]), e);
    EXPECT_TRUE(NET_VIG_FindAlarmHostLogClose(h));
    // Mode 2 keeps the caller's times, which must be a range.
    cond.struStartTime = T(2026, 1, 2, 0, 0, 0);
    // Both times have to be set again because mode 0 replaced them; in mode 2 the reversed range
    // is kept and refused.
    cond.struStopTime = T(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(NET_VIG_FindAlarmHostLog(u, 2, &cond), -1);
    EXPECT_EQ(LastError(), 17);
    // The handle was closed above and the record pointer is null; the call must return -1.
    EXPECT_EQ(NET_VIG_FindNextAlarmHostLog(h, nullptr), -1);
}

TEST_F(SearchLogExportTest, FaceMatchRecordWithAWrongSizeWordIsZeroWithError6) {
    const LONG u = Login();
    SearchScript script;
    Bytes good(328, 0);
    // The size word 0x148 is 328, the record's length, and 0x1F4 is 500.
    Put(good, 0, "00000148 01F4");  // similarity 500 thousandths
    // Filled with 0x5A so that any byte let through from the rejected record would be visible; its
    // size word 0x147 is 327, one short.
    Bytes bad(328, 0x5A);
    Put(bad, 0, "00000147");
    // The bad record comes first to show that it does not end the search.
    script.records = {bad, good};
    Answer(kFaceMatch, script);
    NET_VIG_FACEMATCH_ALARM_COND cond;
    memset(&cond, 0, sizeof cond);
    cond.struStartTime = T(2026, 1, 1, 0, 0, 0);
    cond.struStopTime = T(2026, 1, 2, 0, 0, 0);
    const LONG h = NET_VIG_FindFaceMatchAlarm(u, &cond);
    ASSERT_GE(h, 0) << LastError();
    NET_VIG_FACEMATCH_ALARM alarm;
    LONG status;
    while ((status = NET_VIG_FindNextFaceMatchAlarm(h, &alarm)) == NET_VIG_ISFINDING) {
    }
    // The bad record still counts as delivered. The caller can tell it from a good one by the
    // error code and the zeroed structure, in which dwSize is zero too.
    EXPECT_EQ(status, NET_VIG_FILE_SUCCESS);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(BytesOf(alarm), Bytes(448, 0));
    while ((status = NET_VIG_FindNextFaceMatchAlarm(h, &alarm)) == NET_VIG_ISFINDING) {
    }
    EXPECT_EQ(status, NET_VIG_FILE_SUCCESS);
    // The size is that of the caller's structure, 448, and not the device's 328.
    EXPECT_EQ(alarm.dwSize, 448u);
    // 500 thousandths divided by 1000.
    EXPECT_FLOAT_EQ(alarm.fSimilarity, 0.5f);
    EXPECT_TRUE(NET_VIG_FindFaceMatchAlarmClose(h));
}

TEST_F(SearchLogExportTest, SilentDeviceEndsTheLogSearchWithFailure) {
    SetLongPeriodDivisorForTest(50);
    const LONG u = Login();
    SearchScript script;
    Bytes r(68, 0);
    LogHead(r);
    script.records = {r};
    // The device sends its record but never says that the search is finished, so the end has to
    // come from the search's own waiting.
    script.sendDone = false;
    Answer(kFindLog, script);
    const LONG h = NET_VIG_FindDVRLog(u, 0, 0, 0, nullptr, nullptr);
    ASSERT_GE(h, 0);
    std::vector<NET_VIG_LOG> found;
    // The record that did arrive is handed out first; then the status is NET_VIG_FILE_EXCEPTION,
    // so a caller can tell a lost device from a completed list.
    EXPECT_EQ(Walk<NET_VIG_LOG>([h](NET_VIG_LOG *x) { return NET_VIG_FindNextLog(h, x); }, &found),
              NET_VIG_FILE_EXCEPTION);
    EXPECT_EQ(found.size(), 1u);
    // A failed search still holds its handle and has to be closed like any other.
    EXPECT_TRUE(NET_VIG_FindLogClose(h));
}

}  // namespace
