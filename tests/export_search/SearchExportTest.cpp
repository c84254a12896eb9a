// The record-file search exports against a simulated device: requests byte
// for byte, result lists from literal device records walked to their end,
// paging beyond the capacity, an empty result, silence and a closed link in
// the middle of a list, malformed packets, handles of closed or other
// searches, and the single-picture exports.
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "SearchTestUtil.h"
#include "module/search/NetSearchEngine.h"

namespace {

using namespace searchtest;
using devsim::SearchScript;

// The plain command serves older devices and NET_VIG_FindFile; the other one is used by the V30
// and V40 searches when the device version allows it.
constexpr uint32_t kFindFile = 0x30100;
constexpr uint32_t kFindFileV30 = 0x111040;
constexpr uint32_t kFindPicture = 0x111148;
constexpr uint32_t kGetPicture = 0x111149;

// Three device records of the plain file search (44 bytes each) and the
// application records they become.
Bytes FileRecord(const std::string &name, const std::string &start, const std::string &stop,
                 const std::string &size) {
    // Layout on the wire: name in bytes 0 to 31, start at 32, stop at 36 and size at 40, the last
    // three as 32-bit words given in hex. The name gets no terminator of its own, so one of 32
    // characters runs straight up to the start time.
    Bytes r(44, 0);
    PutText(r, 0, name);
    Put(r, 32, start);
    Put(r, 36, stop);
    Put(r, 40, size);
    return r;
}
// Times are seconds since 1970. 5F5E1000 is 1600000000, which is 2020-09-13 12:26:40, and 5F5E1E10
// lies 0xE10 = 3600 seconds later. The last record steps from 7FFFFFFF to 80000000, where a signed
// 32-bit time would turn negative.
std::vector<Bytes> ThreeFiles() {
    return {
        FileRecord("ch01_20200913", "5F5E1000", "5F5E1E10", "00100000"),
        // 32 characters without a terminator; a start of 0 stays zero.
        FileRecord("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "00000000", "00000E10", "FFFFFFFF"),
        FileRecord("x", "7FFFFFFF", "80000000", "00000001"),
    };
}
NET_VIG_FINDDATA FileApi(const char *name, Bytes start, Bytes stop, uint32_t size) {
    NET_VIG_FINDDATA d;
    // Records are compared byte by byte, so the bytes behind the name and any padding need a known
    // value.
    memset(&d, 0, sizeof d);
    memcpy(d.sFileName, name, strlen(name));
    // A time is six 32-bit words, year to second, hence 24 bytes.
    memcpy(&d.struStartTime, start.data(), 24);
    memcpy(&d.struStopTime, stop.data(), 24);
    d.dwFileSize = size;
    return d;
}
// These match ThreeFiles entry by entry. A start of 0 becomes 24 zero bytes and not 1970-01-01,
// while the stop 00000E10 is converted as usual to one o'clock on that day. The size FFFFFFFF
// passes through unchanged.
std::vector<NET_VIG_FINDDATA> ThreeFilesApi() {
    return {
        FileApi("ch01_20200913", TimeBytes(2020, 9, 13, 12, 26, 40), TimeBytes(2020, 9, 13, 13, 26, 40), 0x100000),
        FileApi("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", Bytes(24, 0), TimeBytes(1970, 1, 1, 1, 0, 0), 0xFFFFFFFF),
        FileApi("x", TimeBytes(2038, 1, 19, 3, 14, 7), TimeBytes(2038, 1, 19, 3, 14, 8), 1),
    };
}

// Arguments follow the field order of the structure: year, month, day, hour, minute, second.
NET_VIG_SEARCH_TIME T(DWORD y, DWORD mo, DWORD d, DWORD h, DWORD mi, DWORD s) { return {y, mo, d, h, mi, s}; }

// Adds the start and the walk of the plain file search to the shared fixture; the picture tests at
// the end of the file build on it as well.
class SearchExportTest : public SearchTest {
protected:
    // Channel, type and times are fixed, so the request bytes can be written out literally in the
    // test that checks them. It returns the search handle, or -1 on failure.
    LONG StartFindFile(LONG u) {
        NET_VIG_SEARCH_TIME start = T(2026, 12, 17, 8, 0, 0), stop = T(2026, 12, 17, 9, 30, 15);
        return NET_VIG_FindFile(u, 3, 0xFF, &start, &stop);
    }
    // Collects records until a call gives a status that is neither a record nor still searching,
    // and returns that status. The default limit lies above the 4000 records a file search keeps,
    // so a full list still reaches its end.
    LONG WalkFiles(LONG h, std::vector<NET_VIG_FINDDATA> *found, size_t limit = 5000) {
        return Walk<NET_VIG_FINDDATA>([h](NET_VIG_FINDDATA *r) { return NET_VIG_FindNextFile(h, r); }, found,
                                      limit);
    }
};

TEST_F(SearchExportTest, FindFileSendsTheConditionAndWalksEveryRecordToTheEnd) {
    const LONG u = Login();
    SearchScript script;
    script.records = ThreeFiles();
    // With three records the second packet is only partly filled, so the walk has to cross a
    // packet boundary and cope with a short page.
    script.perPacket = 2;  // two packets: 2 + 1 records
    Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);

    // The body is 80 bytes: channel, type and a zero word (12), an empty card number (20) and two
    // times of 24. Year 2026 is 7EA, month 12 is C, day 17 is 11, minute 30 is 1E and second 15 is
    // F.
    EXPECT_EQ(SentContent(kFindFile), Hex("00000003 000000FF 00000000"
                                          "0000000000000000000000000000000000000000"
                                          "000007EA 0000000C 00000011 00000008 00000000 00000000"
                                          "000007EA 0000000C 00000011 00000009 0000001E 0000000F"));

    std::vector<NET_VIG_FINDDATA> found;
    // The walk hides the calls that answer "still searching", so the result does not depend on how
    // fast the packets arrive.
    EXPECT_EQ(WalkFiles(h, &found), NET_VIG_NOMOREFILE);
    const std::vector<NET_VIG_FINDDATA> expected = ThreeFilesApi();
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(BytesOf(found[i]), BytesOf(expected[i])) << "record " << i;
    // The end is reported once; later calls find neither signal.
    NET_VIG_FINDDATA more;
    EXPECT_EQ(NET_VIG_FindNextFile(h, &more), NET_VIG_ISFINDING);
    // Closing works after the end has been reported: running out of records does not release the
    // session by itself.
    EXPECT_TRUE(NET_VIG_FindClose(h));
    EXPECT_EQ(LastError(), 0);
}

TEST_F(SearchExportTest, EmptyResultGivesNoFileOnEveryCall) {
    const LONG u = Login();
    // The device answers done alone (a searching packet still waiting would
    // be reported once more as searching).
    SearchScript script;
    script.searchingPackets = 0;
    Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0);
    std::vector<NET_VIG_FINDDATA> found;
    EXPECT_EQ(WalkFiles(h, &found), NET_VIG_FILE_NOFIND);
    // Unlike the end of a filled list, which is given out once, the empty result is repeated for
    // as long as the search stays open.
    NET_VIG_FINDDATA d;
    EXPECT_EQ(NET_VIG_FindNextFile(h, &d), NET_VIG_FILE_NOFIND);
    EXPECT_TRUE(found.empty());
    // The V30 close accepts a handle that the plain start returned.
    EXPECT_TRUE(NET_VIG_FindClose_V30(h));
}

TEST_F(SearchExportTest, PagesBeyondTheCapacityAreDroppedWholeAndTheRestEnds) {
    const LONG u = Login();
    SearchScript script;
    // 4100 records in pages of 100 make 41 pages. The first 40 fill the capacity of 4000, and the
    // last page no longer fits.
    for (uint32_t i = 0; i < 4100; ++i) {
        char name[32];
        snprintf(name, sizeof name, "file%04u", i);
        script.records.push_back(FileRecord(name, "5F5E1000", "5F5E1E10", "00000010"));
    }
    script.perPacket = 100;
    Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0);
    std::vector<NET_VIG_FINDDATA> found;
    // Dropping a page is not an error for the caller: the device's end packet still counts, and
    // the search finishes normally.
    EXPECT_EQ(WalkFiles(h, &found), NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 4000u);
    EXPECT_STREQ(found[0].sFileName, "file0000");
    // The last record kept is number 3999, so the surplus page was discarded and did not overwrite
    // earlier ones.
    EXPECT_STREQ(found[3999].sFileName, "file3999");
    EXPECT_TRUE(NET_VIG_FindClose(h));
}

// Closing while the device still sends: the receive side stops before the
// session's records go away.
TEST_F(SearchExportTest, CloseWhileTheDeviceStillSends) {
    const LONG u = Login();
    SearchScript script;
    // 3000 records in packets of 10 make 300 packets, still below the capacity. When the first
    // record can be read, a large part of the list is normally still on its way.
    for (uint32_t i = 0; i < 3000; ++i) script.records.push_back(FileRecord("f", "5F5E1000", "5F5E1E10", "00000001"));
    script.perPacket = 10;
    Answer(kFindFile, script);
    // The moment of the close relative to the arriving packets differs from run to run; several
    // rounds on one login give an ordering mistake more chances to show.
    for (int round = 0; round < 5; ++round) {
        const LONG h = StartFindFile(u);
        ASSERT_GE(h, 0);
        NET_VIG_FINDDATA d;
        LONG status;
        // Polls without sleeping, so that the close follows the first record as closely as
        // possible.
        while ((status = NET_VIG_FindNextFile(h, &d)) == NET_VIG_ISFINDING) {
        }
        EXPECT_EQ(status, NET_VIG_FILE_SUCCESS);
        EXPECT_TRUE(NET_VIG_FindClose(h));
    }
    // Kind 0 counts the open file searches; after five rounds none may be left over.
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
}

// The interrogation search keeps 40 records.
TEST_F(SearchExportTest, InterrogationSearchKeepsItsCapacity) {
    const LONG u = Login(0x0300209B);
    SearchScript script;
    for (uint32_t i = 0; i < 50; ++i) {
        Bytes r(40, 0);
        // The number is stored twice in different byte order. For record 1, bytes 0 to 3 are 01 00
        // 00 00 and bytes 36 to 39 are 00 00 00 01, which separates the part copied unchanged from
        // the word that is converted.
        PutU32(r, 0, i);
        PutU32(r, 36, __builtin_bswap32(i));
        script.records.push_back(r);
    }
    // Four pages of 10 reach the capacity of 40 exactly; the fifth page is the one left out.
    script.perPacket = 10;
    Answer(0x30D06, script);
    NET_VIG_INQUEST_ROOM room = {3, {0, 0, 0}};
    const LONG h = NET_VIG_InquestFindFile_V30(u, &room);
    ASSERT_GE(h, 0) << LastError();
    // Everything else in the request stays zero, including both times. Index 3 is the low byte of
    // the big-endian channel word.
    Bytes request(80, 0);
    request[3] = 3;  // the room as the channel of the plain request
    EXPECT_EQ(SentContent(0x30D06), request);
    std::vector<NET_VIG_INQUEST_FILEINFO> found;
    EXPECT_EQ(Walk<NET_VIG_INQUEST_FILEINFO>(
                  [h](NET_VIG_INQUEST_FILEINFO *r) { return NET_VIG_InquestFindNextFile(h, r); }, &found),
              NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 40u);
    for (uint32_t i = 0; i < 40; ++i) {
        uint32_t first;
        // Copied out because the field is a byte array, which may not be aligned for a 32-bit
        // read.
        memcpy(&first, found[i].byData, 4);
        EXPECT_EQ(first, i);
        EXPECT_EQ(found[i].dwValue, i);
    }
    EXPECT_TRUE(NET_VIG_InquestFindClose(h));
}

// Faults in the middle of a list: the records before it are returned, then the end or the failure.
struct ListFault {
    // Also used as the name of the generated test, so it must be unique and made of letters and
    // digits.
    const char *name;
    uint32_t command;             // 0x30100 (asynchronous link) or the picture search (blocking link)
    // The packet that reports searching counts as well: 2 means that packet and the first page.
    // UINT32_MAX means the device never falls silent.
    uint32_t silentAfterPackets;  // packets sent before the device falls silent
    bool closeInsteadOfDone;
    // Replaces the count word of the records packets; -1 leaves the true count.
    int64_t countOverride;
    // Bytes missing at the end of the last record; even a single one makes that record incomplete.
    uint32_t cutLastRecordBy;
    size_t records;               // records returned
    LONG end;                     // final status
    // Counted from 0, so 2 is the packet after the searching packet and the first page; -1 turns
    // the fault off. stallAt below counts from 1 and uses 0 for none.
    int64_t malformedLengthAt = -1;
    bool recordsHeadOnly = false;
    uint32_t stallAt = 0;  // the packet the device stops inside, the link left open (0: none)
};

// GoogleTest finds this function by its name and prints a failing parameter with it; otherwise it
// would dump the raw bytes of the structure.
void PrintTo(const ListFault &f, std::ostream *os) { *os << f.name; }

// Inherits the search helpers and adds the parameter, so one test body serves both kinds of link.
class ListFaultTest : public SearchExportTest, public ::testing::WithParamInterface<ListFault> {};

TEST_P(ListFaultTest, RecordsBeforeTheFaultThenItsStatus) {
    const ListFault &f = GetParam();
    // Must come before the search starts. Undivided, a period would last 5 seconds, and six of
    // them would make each silent case take half a minute.
    SetLongPeriodDivisorForTest(50);  // silent periods of 100 ms, six of them
    const LONG u = Login();
    // Set for each case, also when it is 0, so the stall always matches the current parameter.
    m_sim->SetStallMidFrame(f.command, f.stallAt);
    SearchScript script;
    // Two records per packet put records 1 and 2 on the first page and record 3 on the second,
    // which is what the expected counts of 2 and 3 rest on.
    script.perPacket = 2;
    script.silentAfterPackets = f.silentAfterPackets;
    script.closeInsteadOfDone = f.closeInsteadOfDone;
    script.countOverride = f.countOverride;
    script.cutLastRecordBy = f.cutLastRecordBy;
    script.malformedLengthAt = f.malformedLengthAt;
    script.recordsHeadOnly = f.recordsHeadOnly;
    LONG h = -1;
    std::vector<Bytes> names;
    // The file search runs on the asynchronous link and the picture search on the blocking one.
    // The same fault must look the same to the caller on both.
    if (f.command == kFindFile) {
        script.records = ThreeFiles();
        Answer(kFindFile, script);
        h = StartFindFile(u);
        ASSERT_GE(h, 0);
        std::vector<NET_VIG_FINDDATA> found;
        EXPECT_EQ(WalkFiles(h, &found), f.end);
        EXPECT_EQ(found.size(), f.records);
        const std::vector<NET_VIG_FINDDATA> expected = ThreeFilesApi();
        // Bounded by both sizes, because the size check above does not stop the test when it
        // fails.
        for (size_t i = 0; i < found.size() && i < expected.size(); ++i)
            EXPECT_EQ(BytesOf(found[i]), BytesOf(expected[i]));
    } else {
        for (int i = 0; i < 3; ++i) {
            // A picture record has 144 bytes on the wire, with the name at the front and a time at
            // 64. Only the names are compared below.
            Bytes r(144, 0);
            PutText(r, 0, "pic" + std::to_string(i));
            Put(r, 64, "5F5E1000");
            script.records.push_back(r);
        }
        Answer(kFindPicture, script);
        NET_VIG_FIND_PICTURE_PARAM p;
        memset(&p, 0, sizeof p);
        p.struStartTime = T(2026, 1, 1, 0, 0, 0);
        p.struStopTime = T(2026, 1, 2, 0, 0, 0);
        h = NET_VIG_FindPicture(u, &p);
        ASSERT_GE(h, 0) << LastError();
        std::vector<NET_VIG_FIND_PICTURE> found;
        EXPECT_EQ(Walk<NET_VIG_FIND_PICTURE>([h](NET_VIG_FIND_PICTURE *r) { return NET_VIG_FindNextPicture(h, r); },
                                             &found),
                  f.end);
        ASSERT_EQ(found.size(), f.records);
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(std::string(found[i].sFileName), "pic" + std::to_string(i));
    }
    // A search that ended in a failure still holds its session and has to be closed like any
    // other.
    EXPECT_TRUE(NET_VIG_FindClose(h));
}

// Without a fault the device sends four packets: searching, records 1-2, record 3 and the end.
// Silence after two packets therefore leaves 2 records, and after three it leaves 3 without an
// end. A broken link or a time-out ends in NET_VIG_FILE_EXCEPTION; a damaged page on a link that
// goes on costs only the records it spoils, and the end still arrives.
INSTANTIATE_TEST_SUITE_P(
    Faults, ListFaultTest,
    ::testing::Values(
        // searching, records 1-2, then silence: the search reports its time-out
        ListFault{"SilenceAfterFirstPage", kFindFile, 2, false, -1, 0, 2, NET_VIG_FILE_EXCEPTION},
        ListFault{"SilenceOnBlockingLink", kFindPicture, 2, false, -1, 0, 2, NET_VIG_FILE_EXCEPTION},
        // searching, records 1-2, then half of the next page and the link left open
        ListFault{"StallInsideAPage", kFindFile, UINT32_MAX, false, -1, 0, 2, NET_VIG_FILE_EXCEPTION, -1, false, 3},
        ListFault{"StallInsideAPageOnBlockingLink", kFindPicture, UINT32_MAX, false, -1, 0, 2,
                  NET_VIG_FILE_EXCEPTION, -1, false, 3},
        ListFault{"NoEndPacket", kFindFile, 3, false, -1, 0, 3, NET_VIG_FILE_EXCEPTION},
        ListFault{"ClosedInsteadOfEnd", kFindFile, UINT32_MAX, true, -1, 0, 3, NET_VIG_FILE_EXCEPTION},
        ListFault{"ClosedOnBlockingLink", kFindPicture, UINT32_MAX, true, -1, 0, 3, NET_VIG_FILE_EXCEPTION},
        // count words above the records sent: only the records received are taken
        ListFault{"CountBeyondBytes", kFindFile, UINT32_MAX, false, 1000, 0, 3, NET_VIG_NOMOREFILE},
        // a count above the capacity drops the packets
        ListFault{"CountBeyondCapacity", kFindFile, UINT32_MAX, false, 5000, 0, 0, NET_VIG_NOMOREFILE},
        // the last record is cut short: it is not taken
        ListFault{"ShortLastRecord", kFindFile, UINT32_MAX, false, -1, 10, 2, NET_VIG_NOMOREFILE},
        ListFault{"ShortLastPicture", kFindPicture, UINT32_MAX, false, -1, 1, 2, NET_VIG_NOMOREFILE},
        // a length word no packet can have after the first page: the link gives up
        ListFault{"MalformedLength", kFindFile, UINT32_MAX, false, -1, 0, 2, NET_VIG_FILE_EXCEPTION, 2},
        ListFault{"MalformedLengthOnBlockingLink", kFindPicture, UINT32_MAX, false, -1, 0, 2,
                  NET_VIG_FILE_EXCEPTION, 2},
        // a records packet too short for its count word carries nothing
        ListFault{"RecordsHeadOnly", kFindFile, UINT32_MAX, false, -1, 0, 3, NET_VIG_NOMOREFILE, -1, true}),
    [](const ::testing::TestParamInfo<ListFault> &info) { return std::string(info.param.name); });

TEST_F(SearchExportTest, FindNextOnClosedOrForeignHandlesFails) {
    const LONG u = Login();
    SearchScript script;
    script.records = ThreeFiles();
    Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0);
    NET_VIG_FINDDATA d;
    NET_VIG_LOG log;
    // A file handle given to the log search: the log module has no such session.
    EXPECT_EQ(NET_VIG_FindNextLog(h, &log), -1);
    EXPECT_EQ(LastError(), 12);
    // The number 600 lies outside the range of handles and is an argument error (17). A handle in
    // range without an open search gives 12 instead.
    EXPECT_EQ(NET_VIG_FindNextFile(600, &d), -1);
    EXPECT_EQ(LastError(), 17);
    // The null pointer is refused while the search is open, and the search survives it: the close
    // below still succeeds.
    EXPECT_EQ(NET_VIG_FindNextFile(h, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_TRUE(NET_VIG_FindClose(h));
    EXPECT_EQ(NET_VIG_FindNextFile(h, &d), -1);
    EXPECT_EQ(LastError(), 12);
    // A second close fails just like a read after the close, so a handle is released only once.
    EXPECT_FALSE(NET_VIG_FindClose(h));
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
}

TEST_F(SearchExportTest, StartChecksUserTimesAndConditions) {
    const LONG u = Login();
    // The start lies a day after the stop. Further down the two are passed in swapped order, which
    // makes the period valid and leaves another argument as the only fault.
    NET_VIG_SEARCH_TIME start = T(2026, 1, 2, 0, 0, 0), stop = T(2026, 1, 1, 0, 0, 0);
    EXPECT_EQ(NET_VIG_FindFile(u, 1, 0xFF, &start, &stop), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_FindFile(u, 1, 0xFF, nullptr, &stop), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_FindFile(u + 1, 1, 0xFF, &stop, &start), -1);
    EXPECT_EQ(LastError(), 47);
    // The card flag is set but no card number is given; the search is refused and does not fall
    // back to one without a card.
    EXPECT_EQ(NET_VIG_FindFileByCard(u, 1, 0xFF, TRUE, nullptr, &stop, &start), -1);
    EXPECT_EQ(LastError(), 17);
    NET_VIG_PCNVR_FILECOND pc;
    memset(&pc, 0, sizeof pc);
    pc.dwSize = 367;
    EXPECT_EQ(NET_VIG_FindFile_PCNVR(u, &pc), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_FindFile_V30(u, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // None of the refused starts may have left a session behind.
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
}

// The V30 condition: type 7 without the second option value searches as 9;
// the V40 record adds its further byte; older devices get the plain command.
TEST_F(SearchExportTest, V30AndV40ConditionsAndTheCommandByVersion) {
    struct Case {
        uint32_t version;
        DWORD option2;
        bool v40;
        uint32_t command;
        const char *request;
    };
    // Type 7 with second option 0 goes out as 9, while with 1 it stays 7. The newer request
    // carries both options, the 20-byte card number, two times and the further byte with three
    // zeros, 88 bytes in all. The older one is 80 bytes long, and the first option, 5, does not
    // appear in it.
    const Case cases[] = {
        {0x0300209C, 0, false, kFindFileV30,
         "00000002 00000009 00000005 00000000 434152442D3132333435363738393031323334 35"
         "000007EA 00000001 00000002 00000003 00000004 00000005"
         "000007EA 00000001 00000002 00000004 00000005 00000006 00 000000"},
        {0x0300209C, 1, true, kFindFileV30,
         "00000002 00000007 00000005 00000001 434152442D3132333435363738393031323334 35"
         "000007EA 00000001 00000002 00000003 00000004 00000005"
         "000007EA 00000001 00000002 00000004 00000005 00000006 5A 000000"},
        {0x0300209B, 0, false, kFindFile,
         "00000002 00000009 00000000 434152442D3132333435363738393031323334 35"
         "000007EA 00000001 00000002 00000003 00000004 00000005"
         "000007EA 00000001 00000002 00000004 00000005 00000006"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.request);
        // Each case needs a login of its own, because the choice of command depends on the version
        // of the device.
        const LONG u = Login(c.version);
        // Both commands get an answer, so a wrong choice of command shows up in the comparison of
        // the request and not as a start that fails.
        Answer(kFindFile, SearchScript());
        Answer(kFindFileV30, SearchScript());
        NET_VIG_FILECOND_V40 cond;
        memset(&cond, 0, sizeof cond);
        cond.lChannel = 2;
        cond.dwFileType = 7;
        cond.dwOption1 = 5;
        cond.dwOption2 = c.option2;
        // 28 characters are copied, but only the first 20 belong to the request; the tail proves
        // that a longer text is cut and does not run into the start time.
        memcpy(cond.sCardNumber, "CARD-123456789012345-ignored", 28);
        cond.struStartTime = T(2026, 1, 2, 3, 4, 5);
        cond.struStopTime = T(2026, 1, 2, 4, 5, 6);
        cond.byExtra = 0x5A;
        LONG h;
        if (c.v40) {
            h = NET_VIG_FindFile_V40(u, &cond);
        } else {
            NET_VIG_FILECOND v30;
            // The V30 condition has the same layout as the front part of the V40 one, so copying
            // its size is enough. The byte 0x5A is not sent for it: the expected request has 00
            // there.
            memcpy(&v30, &cond, sizeof v30);
            h = NET_VIG_FindFile_V30(u, &v30);
        }
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(SentContent(c.command), Hex(c.request));
        EXPECT_TRUE(NET_VIG_FindClose(h));
        NET_VIG_Logout(u);
    }
}

// V30 records carry the card number and a byte; the export adds the number
// that the last two characters of the file name spell.
TEST_F(SearchExportTest, V30RecordsAndTheFileNameNumber) {
    const LONG u = Login();
    SearchScript script;
    const char *names[] = {"rec_2026_0101_xx_12", "ab", "name-of-22-chars-xx-07", "ch03_20260101_4"};
    // The number is 10 times the second-last character plus the last, minus 16, cut to a byte. For
    // "12" that is 490 + 50 - 16 = 524, and 524 - 512 = 12. The "_4" name gives 986, so 218. The
    // two-letter name gives 240, which is the result for two zero characters (-16 wrapped) and not
    // the 28 that 'a' and 'b' would give.
    const BYTE numbers[] = {12, 240, 7, (BYTE)(10 * '_' + '4' - 16)};
    for (const char *name : names) {
        // The newer record has 80 bytes: the first 44 are laid out like the plain one, the card
        // number follows at 44 and the further byte at 76.
        Bytes r(80, 0);
        PutText(r, 0, name);
        Put(r, 32, "5F5E1000");
        Put(r, 36, "5F5E1E10");
        Put(r, 40, "00000400");
        PutText(r, 44, "card-0042");
        Put(r, 76, "01");
        script.records.push_back(r);
    }
    Answer(kFindFileV30, script);
    NET_VIG_FILECOND cond;
    memset(&cond, 0, sizeof cond);
    cond.struStartTime = T(2026, 1, 1, 0, 0, 0);
    cond.struStopTime = T(2026, 1, 2, 0, 0, 0);
    const LONG h = NET_VIG_FindFile_V30(u, &cond);
    ASSERT_GE(h, 0) << LastError();
    std::vector<NET_VIG_FINDDATA_V30> found;
    EXPECT_EQ(Walk<NET_VIG_FINDDATA_V30>([h](NET_VIG_FINDDATA_V30 *r) { return NET_VIG_FindNextFile_V30(h, r); },
                                         &found),
              NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 4u);
    for (size_t i = 0; i < found.size(); ++i) {
        NET_VIG_FINDDATA_V30 e;
        // As the comparison covers the whole structure, unused bytes of the card number and the
        // name must be zero in the result as well.
        memset(&e, 0, sizeof e);
        memcpy(e.sFileName, names[i], strlen(names[i]));
        const Bytes start = TimeBytes(2020, 9, 13, 12, 26, 40), stop = TimeBytes(2020, 9, 13, 13, 26, 40);
        memcpy(&e.struStartTime, start.data(), 24);
        memcpy(&e.struStopTime, stop.data(), 24);
        e.dwFileSize = 0x400;
        memcpy(e.sCardNum, "card-0042", 9);
        e.byValue = 1;
        e.byFileNumber = numbers[i];
        EXPECT_EQ(BytesOf(found[i]), BytesOf(e)) << names[i];
    }
    EXPECT_TRUE(NET_VIG_FindClose(h));
}

TEST_F(SearchExportTest, ForgottenLoginIsRenewedAndTheSearchLinksAgain) {
    const LONG u = Login();
    SearchScript script;
    script.records = ThreeFiles();
    // The device turns the first request away as if it did not know the login, and answers the
    // second.
    script.refuseFirst = 1;
    auto responder = Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0) << LastError();
    std::vector<NET_VIG_FINDDATA> found;
    EXPECT_EQ(WalkFiles(h, &found), NET_VIG_NOMOREFILE);
    EXPECT_EQ(found.size(), 3u);
    // Two requests for one start: the refused one and the repeat after the login was renewed. The
    // caller sees neither the refusal nor an error.
    EXPECT_EQ(responder->Answered(), 2u);
    EXPECT_TRUE(NET_VIG_FindClose(h));
}

TEST_F(SearchExportTest, LogoutClosesTheUsersSearches) {
    const LONG u = Login();
    SearchScript script;
    script.records = ThreeFiles();
    // Without an end packet the search is still unfinished when the user logs out, so the logout
    // has to end a live link and not just tidy up a completed search.
    script.sendDone = false;
    Answer(kFindFile, script);
    const LONG h = StartFindFile(u);
    ASSERT_GE(h, 0);
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 1);
    EXPECT_TRUE(NET_VIG_Logout_V30(u));
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
    NET_VIG_FINDDATA d;
    // The handle is then treated like one the application closed itself: error 12, with no access
    // to the session that is gone.
    EXPECT_EQ(NET_VIG_FindNextFile(h, &d), -1);
    EXPECT_EQ(LastError(), 12);
}

// A device that refuses the request or never answers it: the start fails
// (the reply wait ends it) and leaves no session behind.
TEST_F(SearchExportTest, RefusedOrUnansweredRequestFailsTheStart) {
    const LONG u = Login();
    devsim::Reply refused;
    refused.status = 2;
    m_sim->SetReply(kFindFile, refused);
    EXPECT_EQ(StartFindFile(u), -1);
    // Only the presence of an error is checked here; the silent device below is held to an exact
    // code.
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);

    devsim::Reply silent;
    // The device takes the request but sends nothing back, so the start returns only when its wait
    // runs out, with error 10.
    silent.fault = devsim::Fault::Silence;
    m_sim->SetReply(kFindFile, silent);
    EXPECT_EQ(StartFindFile(u), -1);
    EXPECT_EQ(LastError(), 10);
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
}

// The engine's own checks: kinds, condition lengths, the device-connected start.
TEST_F(SearchExportTest, EngineChecksKindsConditionsAndHandles) {
    const LONG u = Login();
    Answer(0x90413, SearchScript());
    CNetSearchEngine *engine = GetNetSearchEngine();
    // Kind 2 is refused by Init and Fini alike, while kinds 0 and 1 are accepted.
    EXPECT_EQ(engine->Init(2), -1);
    EXPECT_EQ(engine->Fini(2), -1);
    EXPECT_EQ(engine->Fini(1), 0);
    ASSERT_EQ(engine->Init(0), 0);

    std::vector<uint8_t> cond(480, 0);
    // Command 0x90413 goes with a condition of exactly 480 bytes; the zero content is enough
    // because the engine checks the length here and not the fields.
    SearchStartParam param = {0, 0x90413, 0, cond.data(), 480};
    int32_t handle = -1;
    // A value no call here sets, so an untouched last error can be told from one that was cleared
    // or replaced.
    SetSdkLastError(99);
    EXPECT_EQ(engine->StartSearch(u, 7, &handle, &param), -1);
    EXPECT_EQ(LastError(), 99);  // another kind: no error
    // One byte short is refused. The output handle stays -1, so a caller cannot mistake a failed
    // start for a search.
    param.conditionLength = 479;
    EXPECT_EQ(engine->StartSearch(u, 0, &handle, &param), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 0);
    param.command = 0x30E00;  // a log command is no file search
    // The length is changed along with the command. The other values are put back afterwards so
    // that the same parameter block can start a real search.
    param.conditionLength = 112;
    EXPECT_EQ(engine->StartSearch(u, 0, &handle, &param), -1);
    EXPECT_EQ(LastError(), 17);
    param.command = 0x90413;
    param.conditionLength = 480;
    ASSERT_EQ(engine->StartSearch(u, 0, &handle, &param), 0) << LastError();
    EXPECT_EQ(CNetSearchEngine::SessionCount(0), 1);

    // Three different outcomes: 512 is outside the handle range (17), a free handle in range gives
    // 12, and another user's search fails without touching the last error.
    EXPECT_EQ(engine->Start3GSearch(u, 512, 0, -1), -1);
    EXPECT_EQ(LastError(), 17);
    // The remainder keeps the number in range: after handle 511 comes 0 and not 512, which would
    // give 17. Only one search is open, so the neighbour is free.
    EXPECT_EQ(engine->Start3GSearch(u, (handle + 1) % 512, 0, -1), -1);
    EXPECT_EQ(LastError(), 12);
    SetSdkLastError(99);
    EXPECT_EQ(engine->Start3GSearch(u + 1, handle, 0, -1), -1);
    EXPECT_EQ(LastError(), 99);  // another user's search: no error

    int32_t status = 0;
    std::vector<uint8_t> record(456);
    // The return value says only that the call worked; whether a record, an end or a wait was
    // found is told through status.
    EXPECT_EQ(engine->SearchNext(handle, 0, record.data(), 456, &status), 0);
    EXPECT_EQ(engine->CloseSearch(-1, 0), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->CloseSearch(handle, 0), 0);
    // The close took the start's use reference: the module is idle again.
    EXPECT_EQ(engine->CloseSearch(handle, 0), -1);
    EXPECT_EQ(LastError(), 12);
}

// ---- single pictures ---------------------------------------------------------------------------------

class PictureExportTest : public SearchExportTest {
protected:
    // Fixed content, so the expected bytes can be built again for the comparison. Values run 3,
    // 10, 17 and so on modulo 256 and repeat only after 256 bytes, which makes lost or shifted
    // pieces visible.
    Bytes Picture() const {
        Bytes p(5000);
        for (size_t i = 0; i < p.size(); ++i) p[i] = (uint8_t)(i * 7 + 3);
        return p;
    }
    // The picture is the reply to any picture request on this device, whatever name is asked for.
    LONG LoginWithPicture() {
        const LONG u = Login();
        devsim::Reply reply;
        reply.content = Picture();
        m_sim->SetReply(kGetPicture, reply);
        return u;
    }
};

TEST_F(PictureExportTest, GetPictureWritesTheDevicesBytesIntoTheFile) {
    const LONG u = LoginWithPicture();
    char path[] = "/tmp/search-picture-XXXXXX";
    // Creates an empty file with a unique name, so parallel runs do not meet. Only the path is
    // needed: the descriptor is closed before the export opens the file itself.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    char name[] = "ch01_pic_0001.jpg";
    ASSERT_TRUE(NET_VIG_GetPicture(u, name, path)) << LastError();
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep the compiler from reading this line as
    // a function declaration.
    const Bytes written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, Picture());
    unlink(path);
    // The request carries the name's characters without a terminator.
    EXPECT_EQ(SentContent(kGetPicture), Bytes(name, name + strlen(name)));

    // The directory does not exist, so the file cannot be created and the error is 34, which is
    // not one of the argument errors.
    EXPECT_FALSE(NET_VIG_GetPicture(u, name, "/nonexistent-dir/picture.jpg"));
    EXPECT_EQ(LastError(), 34);
    EXPECT_FALSE(NET_VIG_GetPicture(u, nullptr, path));
    EXPECT_EQ(LastError(), 17);
}

TEST_F(PictureExportTest, GetPictureV30CopiesIntoTheBufferOrGivesTheLength) {
    const LONG u = LoginWithPicture();
    char name[] = "ch01_pic_0002.jpg";
    DWORD length = 0;
    // A null buffer with size 0 asks for the length alone, which lets a caller allocate before
    // fetching the picture.
    EXPECT_TRUE(NET_VIG_GetPicture_V30(u, name, nullptr, 0, &length)) << LastError();
    EXPECT_EQ(length, 5000u);

    // The buffer is larger than the picture, and length must report the 5000 bytes written and not
    // the 6000 offered.
    std::vector<char> buffer(6000, 0);
    length = 0;
    EXPECT_TRUE(NET_VIG_GetPicture_V30(u, name, buffer.data(), (DWORD)buffer.size(), &length));
    EXPECT_EQ(length, 5000u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5000), Picture());

    // One byte too small is refused with 43, an error of its own, so a caller can tell a short
    // buffer from a bad argument.
    EXPECT_FALSE(NET_VIG_GetPicture_V30(u, name, buffer.data(), 4999, &length));
    EXPECT_EQ(LastError(), 43);
    // Argument checks.
    EXPECT_FALSE(NET_VIG_GetPicture_V30(u, name, buffer.data(), 0, &length));
    EXPECT_EQ(LastError(), 17);
    EXPECT_FALSE(NET_VIG_GetPicture_V30(u, name, nullptr, 10, &length));
    EXPECT_EQ(LastError(), 17);
    // The length pointer is required even for the pure length query, since the result would have
    // nowhere to go.
    EXPECT_FALSE(NET_VIG_GetPicture_V30(u, name, nullptr, 0, nullptr));
    EXPECT_EQ(LastError(), 17);
}

}  // namespace
