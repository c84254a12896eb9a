// Every search kind end to end: the start export, one literal device record
// sent by the simulated device, the find-next export's record compared with
// literal application bytes, then the end.
#include <functional>

#include "SearchTestUtil.h"
#include "module/search/NetSearchEngine.h"

namespace {

using namespace searchtest;
using devsim::SearchScript;

// Fields go in as six DWORDs, year first and second last, so one value is 24 bytes; the smart
// search case relies on that size when it copies two of them into its parameter words.
NET_VIG_SEARCH_TIME T(DWORD y, DWORD mo, DWORD d, DWORD h, DWORD mi, DWORD s) { return {y, mo, d, h, mi, s}; }

// One row of the table. The two callbacks take plain LONG and void pointers because the exports
// differ in their parameter and record types; the casts inside the lambdas restore the real type,
// so a row must pair a next export with the apiSize of the structure it fills.
struct KindCase {
    const char *name;
    uint32_t command;
    uint32_t version;
    std::function<LONG(LONG user)> start;
    std::function<LONG(LONG handle, void *record)> next;
    // Bytes the test allocates for the caller's structure. It has to equal the real structure
    // size: a smaller number would let the next export write past the buffer, a larger one would
    // leave a tail the export knows nothing about.
    uint32_t apiSize;
    std::function<void(Bytes &record, Bytes &api)> fill;  // device record (sized by the test) and expected record
    uint32_t recordSize;
    std::function<BOOL(LONG handle)> close;
};

// GoogleTest finds this by argument lookup and prints the case name; without it a failure message
// would show the raw bytes of the structure.
void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }

std::vector<KindCase> Cases() {
    std::vector<KindCase> cases;
    // The version goes to the login and the command is the one the device answers, so a start
    // export that sends another command gets no scripted record.
    cases.push_back({"Event", 0x90413, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_SEARCH_EVENT_PARAM p;
                         memset(&p, 0, sizeof p);
                         p.wMajorType = 100;
                         p.struStartTime = T(2026, 1, 1, 0, 0, 0);
                         p.struStopTime = T(2026, 1, 2, 0, 0, 0);
                         return NET_VIG_FindFileByEvent(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextEvent(h, (NET_VIG_SEARCH_EVENT_RET *)r); }, 456,
                     [](Bytes &r, Bytes &e) {
                         // Device numbers are big-endian: 0064 is 100, and 5F5E1000 is 1600000000
                         // seconds, 2020-09-13 12:26:40 UTC. 5F5E1E10 is 0xE10 = 3600 seconds
                         // later, hence 13:26:40. The last eight bytes are a bit map, lowest bit
                         // first.
                         Put(r, 0, "0064 0001 5F5E1000 5F5E1E10 0300000000000080");
                         Put(r, 56, "00000001 00000002");
                         memset(r.data() + 64, 'x', 32);
                         Put(r, 96, "CAFE");
                         PutU16(e, 0, 100);
                         PutU16(e, 2, 1);
                         PutBytes(e, 4, TimeBytes(2020, 9, 13, 12, 26, 40));
                         PutBytes(e, 28, TimeBytes(2020, 9, 13, 13, 26, 40));
                         // The 64 map bits become one byte each. 03 in map byte 0 sets entries 0
                         // and 1; 80 in map byte 7 sets bit 7, entry 7 * 8 + 7 = 63.
                         e[52] = e[53] = e[52 + 63] = 1;
                         // Two times growing from 4 to 24 bytes add 40 and the map growing from 8
                         // to 64 adds 56, so later fields sit 96 bytes further on: 56 becomes 152,
                         // 64 becomes 160, 96 becomes 192.
                         PutU32(e, 152, 1);
                         PutU32(e, 156, 2);
                         memset(e.data() + 160, 'x', 32);
                         Put(e, 192, "CAFE");
                     },
                     256, [](LONG h) { return NET_VIG_FindClose(h); }});
    cases.push_back({"Smart", 0x1110C1, 0x0300209C,
                     [](LONG u) {
                         std::unique_ptr<NET_VIG_SMART_SEARCH_PARAM> p(new NET_VIG_SMART_SEARCH_PARAM());
                         const NET_VIG_SEARCH_TIME start = T(2026, 1, 1, 0, 0, 0), stop = T(2026, 1, 2, 0, 0, 0);
                         // The parameter is a bare word array here: the start time takes words 0
                         // to 5 and the stop time words 6 to 11. The value-initialised allocation
                         // leaves the other words zero.
                         memcpy(&p->dwValue[0], &start, 24);
                         memcpy(&p->dwValue[6], &stop, 24);
                         return NET_VIG_SmartSearch(u, p.get());
                     },
                     [](LONG h, void *r) { return NET_VIG_SearchNextInfo(h, (NET_VIG_SMART_SEARCH_RET *)r); }, 64,
                     [](Bytes &r, Bytes &e) {
                         for (uint32_t i = 0; i < 12; ++i) PutU32(r, 4 * i, __builtin_bswap32(i * 0x01010101u));
                         // Filler the caller must not receive. The expected record is 64 bytes
                         // with the twelve words in its first 48, and its last 16 stay zero rather
                         // than 0x77.
                         memset(r.data() + 48, 0x77, 64);
                         for (uint32_t i = 0; i < 12; ++i) PutU32(e, 4 * i, i * 0x01010101u);
                     },
                     112, [](LONG h) { return NET_VIG_StopSearch(h); }});
    cases.push_back({"Directory", 0x1110F0, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_IPSAN_SEARCH_PARAM p;
                         memset(&p, 0, sizeof p);
                         strcpy(p.struAddr.sIpV4, "192.168.1.10");
                         p.wPort = 3260;
                         return NET_VIG_FindIpSanDirectory(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextDirectory(h, (NET_VIG_IPSAN_SEARCH_RET *)r); },
                     148,
                     [](Bytes &r, Bytes &e) {
                         PutText(r, 0, "/iqn.2026-01.example:disk1");
                         // Both layouts are 148 bytes, yet the last 20 are not carried over: the
                         // expected record keeps zeros there, so a plain copy of the whole record
                         // would fail.
                         memset(r.data() + 128, 0x44, 20);
                         PutText(e, 0, "/iqn.2026-01.example:disk1");
                     },
                     148, [](LONG h) { return NET_VIG_FindDirectoryClose(h); }});
    cases.push_back({"Label", 0x111158, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_FIND_LABEL p;
                         memset(&p, 0, sizeof p);
                         p.struStartTime = T(2026, 1, 1, 0, 0, 0);
                         p.struStopTime = T(2026, 1, 2, 0, 0, 0);
                         return NET_VIG_FindRecordLabel(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextLabel(h, (NET_VIG_FINDLABEL_DATA *)r); }, 168,
                     [](Bytes &r, Bytes &e) {
                         PutText(r, 0, "label one");
                         Put(r, 40, "5F5E1000");
                         // The 4-byte time before this text becomes 24 bytes, which moves the text
                         // from 44 to 64.
                         memset(r.data() + 44, 'i', 64);
                         // These 40 bytes would land at 128 in the caller's record; the
                         // expectation leaves that area zero.
                         memset(r.data() + 108, 0x33, 40);
                         PutText(e, 0, "label one");
                         PutBytes(e, 40, TimeBytes(2020, 9, 13, 12, 26, 40));
                         memset(e.data() + 64, 'i', 64);
                     },
                     148, [](LONG h) { return NET_VIG_StopFindLabel(h); }});
    cases.push_back({"BlackList", 0x115004, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_BLACKLIST_COND p;
                         memset(&p, 0, sizeof p);
                         return NET_VIG_FindBlackList(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextBlackList(h, (NET_VIG_BLACKLIST_INFO *)r); }, 176,
                     [](Bytes &r, Bytes &e) {
                         // The first word is the device record's own length, 0xB0 = 176. The
                         // expected record has zero in that place, so the length is not handed on.
                         // The two numbers after it change byte order, while 03 04 are single
                         // bytes and keep theirs.
                         Put(r, 0, "000000B0 00000001 00000002 0304");
                         memset(r.data() + 16, 'v', 32);
                         memset(r.data() + 48, 'P', 128);
                         PutU32(e, 4, 1);
                         PutU32(e, 8, 2);
                         Put(e, 12, "0304");
                         memset(e.data() + 16, 'v', 32);
                         memset(e.data() + 48, 'P', 128);
                     },
                     176, [](LONG h) { return NET_VIG_FindBlackListClose(h); }});
    // Shared by both picture searches, which return the same record through the same next export.
    // The three leading numbers are converted and the four bytes at 52 are copied as they are; the
    // 0x99 bytes from 56 to 155 must come out as zero.
    auto snapFill = [](Bytes &r, Bytes &e) {
        Put(r, 0, "00000001 00000004 00000003");
        Put(r, 52, "FFD8FFE0");
        memset(r.data() + 56, 0x99, 100);
        PutU32(e, 0, 1);
        PutU32(e, 4, 4);
        PutU32(e, 8, 3);
        Put(e, 52, "FFD8FFE0");
    };
    cases.push_back({"SnapPicture", 0x11500A, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_SNAP_PICTURE_COND p;
                         memset(&p, 0, sizeof p);
                         return NET_VIG_FindSnapPicture(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextSnapPic(h, (NET_VIG_SNAP_PICTURE_RECORD *)r); },
                     6196, snapFill, 6196, [](LONG h) { return NET_VIG_FindSnapPicClose(h); }});
    // Differs from the previous case in the start export, its condition structure and the command;
    // reading and closing use the same exports, so a handle from either start must work with them.
    cases.push_back({"AdvanceSnapPicture", 0x11500B, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_ADVANCE_SNAP_PICTURE_COND p;
                         memset(&p, 0, sizeof p);
                         return NET_VIG_AdvanceFindSnapPicture(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextSnapPic(h, (NET_VIG_SNAP_PICTURE_RECORD *)r); },
                     6196, snapFill, 6196, [](LONG h) { return NET_VIG_FindSnapPicClose(h); }});
    cases.push_back({"PcRecorder", 0x116003, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_PCNVR_FILECOND p;
                         memset(&p, 0, sizeof p);
                         p.dwSize = sizeof p;
                         p.struStartTime = T(2026, 1, 1, 0, 0, 0);
                         p.struStopTime = T(2026, 1, 2, 0, 0, 0);
                         return NET_VIG_FindFile_PCNVR(u, &p);
                     },
                     [](LONG h, void *r) { return NET_VIG_FindNextFile_PCNVR(h, (NET_VIG_PCNVR_FINDDATA *)r); }, 196,
                     [](Bytes &r, Bytes &e) {
                         PutText(r, 0, "pc_rec_0042");
                         // The times move from 48 and 52 to 100 and 124. The name area is 52 bytes
                         // longer for the caller and the two times add 40, so what follows shifts
                         // by 92: 56 to 148, 60 to 152, 100 to 192.
                         Put(r, 48, "5F5E1000 5F5E1E10 00000400");
                         PutText(r, 60, "note");
                         r[100] = 0x3C;
                         PutText(e, 0, "pc_rec_0042");
                         PutBytes(e, 100, TimeBytes(2020, 9, 13, 12, 26, 40));
                         PutBytes(e, 124, TimeBytes(2020, 9, 13, 13, 26, 40));
                         PutU32(e, 148, 0x400);
                         PutText(e, 152, "note");
                         e[192] = 0x3C;
                         e[193] = 42;  // the number the name's last two characters spell
                     },
                     104, [](LONG h) { return NET_VIG_FindClose_PCNVR(h); }});
    cases.push_back({"InterrogationV30", 0x30D21, 0x0300209C,
                     [](LONG u) {
                         NET_VIG_INQUEST_ROOM room = {2, {0, 0, 0}};
                         return NET_VIG_InquestFindFile_V30(u, &room);
                     },
                     [](LONG h, void *r) { return NET_VIG_InquestFindNextFile(h, (NET_VIG_INQUEST_FILEINFO *)r); },
                     40,
                     [](Bytes &r, Bytes &e) {
                         // The text fills all 36 bytes with no terminating zero, so a copy that
                         // reserved the last byte for one would be caught.
                         memset(r.data(), 'q', 36);
                         Put(r, 36, "0000ABCD");
                         memset(e.data(), 'q', 36);
                         PutU32(e, 36, 0xABCD);
                     },
                     40, [](LONG h) { return NET_VIG_InquestFindClose(h); }});
    cases.push_back({"LogV30", 0x111000, 0x0300209C,
                     [](LONG u) { return NET_VIG_FindDVRLog_V30(u, 0, 0, 0, nullptr, nullptr, FALSE); },
                     [](LONG h, void *r) { return NET_VIG_FindNextLog_V30(h, (NET_VIG_LOG_V30 *)r); }, 12072,
                     [](Bytes &r, Bytes &e) {
                         Put(r, 0, "5F5E1000 00000002 00000031");
                         memset(r.data() + 12, 'a', 32);
                         Put(r, 44, "C0A80001 000000000000000000000000000000FF");
                         // Five numbers, then the length of the text at 92. The length 4 cuts
                         // "info and more" down to "info" in the expected record.
                         Put(r, 68, "00000001 00000002 00000003 00000004 00000005 00000004");
                         PutText(r, 92, "info and more");
                         PutBytes(e, 0, TimeBytes(2020, 9, 13, 12, 26, 40));
                         PutU32(e, 24, 2);
                         PutU32(e, 28, 0x31);
                         memset(e.data() + 32, 'a', 32);
                         PutText(e, 64, "192.168.0.1");
                         PutText(e, 80, "::ff");
                         for (uint32_t i = 0; i < 5; ++i) PutU32(e, 208 + 4 * i, i + 1);
                         PutU32(e, 228, 4);
                         PutText(e, 232, "info");
                     },
                     4492, [](LONG h) { return NET_VIG_FindLogClose_V30(h); }});
    return cases;
}

class SearchKindsTest : public SearchTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(SearchKindsTest, OneRecordThenTheEnd) {
    const KindCase &c = GetParam();
    const LONG u = Login(c.version);
    // Both buffers start as zeros and fill writes just the bytes that matter, so a device field a
    // case leaves out of its expected record is required to be zero there.
    Bytes record(c.recordSize, 0), expected(c.apiSize, 0);
    c.fill(record, expected);
    SearchScript script;
    script.records = {record};
    // The script has to be in place before the start export runs, since that call sends the
    // command the device answers.
    Answer(c.command, script);
    const LONG h = c.start(u);
    ASSERT_GE(h, 0) << LastError();
    std::vector<uint8_t> api(c.apiSize);
    LONG status;
    // The next export does not wait for the network: it reports NET_VIG_ISFINDING until a record
    // or the end has arrived, so the call is repeated until the status changes.
    while ((status = c.next(h, api.data())) == NET_VIG_ISFINDING) {
    }
    // Fatal on purpose, because the buffer holds no record to compare under another status.
    ASSERT_EQ(status, NET_VIG_FILE_SUCCESS);
    EXPECT_EQ(api, expected);
    while ((status = c.next(h, api.data())) == NET_VIG_ISFINDING) {
    }
    // The end after at least one record is NET_VIG_NOMOREFILE; a search that found nothing ends
    // with NET_VIG_FILE_NOFIND instead.
    EXPECT_EQ(status, NET_VIG_NOMOREFILE);
    EXPECT_TRUE(c.close(h));
    // The engine keeps two session counts. Adding them lets one check serve all the kinds,
    // whichever count a kind uses, and shows that the close export released its session.
    EXPECT_EQ(CNetSearchEngine::SessionCount(0) + CNetSearchEngine::SessionCount(1), 0);
}

// The case name becomes the test name's suffix, as in OneRecordThenTheEnd/Event. GoogleTest wants
// these names unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SearchKindsTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

}  // namespace
