// The search formats: for each command the condition rules, the request
// content and the result-record conversion, against literal bytes written
// from the record layouts (times in a fixed zone, UTC+8 without daylight
// saving; device times are broken down in UTC).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <functional>
#include <string>
#include <vector>

#include "module/search/SearchFormats.h"

namespace {

using namespace search;
using Bytes = std::vector<uint8_t>;

// Reads two digits at a time and skips spaces between pairs, so literals can be grouped by field:
// "0102 03" gives the three bytes 01 02 03. A space must not split a pair, and a single digit left
// at the end is dropped by the loop condition.
Bytes Hex(const std::string &text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
        i += 2;
    }
    return out;
}
// Overwrites bytes in place and does not grow the buffer. The bytes land in the order they are
// written, which makes this the helper for big-endian wire fields. The ASSERT ends this function
// and not the calling test, so a literal that is too long is reported and left unwritten.
void Put(Bytes &b, size_t at, const std::string &hex) {
    const Bytes v = Hex(hex);
    ASSERT_LE(at + v.size(), b.size());
    memcpy(b.data() + at, v.data(), v.size());
}
// Copies the characters without a terminator and without a bounds check; the caller's buffer must
// already be large enough.
void PutText(Bytes &b, size_t at, const std::string &text) { memcpy(b.data() + at, text.data(), text.size()); }
// Writes in host order, as the stored conditions and the application records hold their numbers.
// Wire bytes are written with Put instead, or swapped first.
void PutU32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void PutU16(Bytes &b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
// A broken-down time is six consecutive 32-bit words, 24 bytes, so a second time directly behind
// one at 36 starts at 60.
void PutTime(Bytes &b, size_t at, uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
    const uint32_t v[6] = {y, mo, d, h, mi, s};
    memcpy(b.data() + at, v, sizeof v);
}
void PutFloat(Bytes &b, size_t at, float v) { memcpy(b.data() + at, &v, 4); }

class SearchFormatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The sign in a POSIX TZ value counts west of Greenwich, so "CST-8" is eight hours ahead
        // of UTC. tzset must follow before the C library's local time conversions can be relied on
        // to use it; the packed event times and the zone bias depend on this setting.
        setenv("TZ", "CST-8", 1);
        tzset();
    }
    const SearchCommandInfo &Info(uint32_t command, int32_t kind = kSearchKindFile) {
        const SearchCommandInfo *info = FindSearchCommand(kind, command);
        EXPECT_NE(info, nullptr) << std::hex << command;
        return *info;
    }
    // The request content the stored condition gives.
    Bytes Request(uint32_t command, const Bytes &condition, int32_t kind = kSearchKindFile) {
        const SearchCommandInfo &info = Info(command, kind);
        // The request starts as 0xEE rather than zero, so a byte that the builder forgets to write
        // shows up as a mismatch where zero is expected.
        Bytes area(info.conditionSize), request(info.requestSize, 0xEE);
        // Storing comes first because the request is built from the stored copy in area and not
        // from the caller's bytes.
        EXPECT_EQ(StoreSearchCondition(info, condition.data(), (uint32_t)condition.size(), area.data()), 0);
        EXPECT_EQ(BuildSearchRequest(info, area.data(), request.data()), 0);
        return request;
    }
    // The application record one device record gives for a caller size.
    Bytes Record(uint32_t command, const Bytes &record, uint32_t apiSize, int32_t kind = kSearchKindFile,
                 int32_t expectResult = 0) {
        const SearchCommandInfo &info = Info(command, kind);
        EXPECT_EQ(record.size(), info.recordSize);
        const RecordLayout *layout = SelectRecordLayout(info, apiSize);
        EXPECT_NE(layout, nullptr);
        // The layout is dereferenced below. An empty result makes the caller's comparison fail
        // instead of crashing the run.
        if (!layout) return {};
        EXPECT_EQ(layout->kind->appSize, apiSize);
        // Zero filled, so expected records can start as zeros too: gaps, dropped fields and
        // refused records must all compare as zero.
        Bytes api(apiSize, 0);
        EXPECT_EQ(ConvertSearchRecord(info, *layout, record.data(), (uint32_t)record.size(), api.data(), apiSize),
                  expectResult);
        return api;
    }
};

TEST_F(SearchFormatsTest, EveryKindFitsItsRecords) {
    std::string why;
    EXPECT_TRUE(ValidateSearchFormats(&why)) << why;
}

TEST_F(SearchFormatsTest, CommandTableRows) {
    // Kind 0 is the file searches and 1 the log searches. The other columns are byte sizes, except
    // the last, which is compared with the command's capacity.
    struct Row {
        int32_t kind;
        uint32_t command, condition, request, record, capacity;
    };
    const Row rows[] = {
        {0, 0x30100, 148, 80, 44, 4000},     {0, 0x111040, 148, 88, 80, 4000},   {0, 0x30D06, 148, 80, 40, 40},
        {0, 0x30D21, 24, 24, 40, 40},        {0, 0x90413, 480, 336, 256, 4000},  {0, 0x1110C1, 6208, 832, 112, 4000},
        {0, 0x1110F0, 156, 36, 148, 4000},   {0, 0x111148, 140, 140, 144, 4000}, {0, 0x111158, 136, 136, 148, 4000},
        {0, 0x115004, 140, 140, 176, 2000},  {0, 0x11500A, 64, 64, 6196, 2000},  {0, 0x11500B, 124, 120, 6196, 2000},
        {0, 0x116003, 368, 244, 104, 4000},  {1, 0x30E00, 112, 56, 68, 2000},    {1, 0x111000, 112, 56, 4492, 2000},
        {1, 0x111001, 112, 56, 11932, 500},  {1, 0x111002, 112, 112, 4492, 2000}, {1, 0x111003, 60, 60, 4500, 2000},
        {1, 0x11500C, 64, 64, 328, 2000},    {1, 0x11501F, 16, 16, 128, 2000},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.command);
        const SearchCommandInfo *info = FindSearchCommand(r.kind, r.command);
        // Must be an ASSERT, since the lines below read through the pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->conditionSize, r.condition);
        EXPECT_EQ(info->requestSize, r.request);
        EXPECT_EQ(info->recordSize, r.record);
        EXPECT_EQ(info->capacity, r.capacity);
        // The other kind does not know the command.
        EXPECT_EQ(FindSearchCommand(1 - r.kind, r.command), nullptr);
    }
}

TEST_F(SearchFormatsTest, ConditionLengthRules) {
    struct Case {
        uint32_t command;
        int32_t kind;
        uint32_t length;
        int32_t result;
    };
    // A refused length gives 17. The rules differ by command: 0x30100 takes 20 as well as its full
    // 148 and refuses 149, while 0x30D21 refuses 23 and 0x90413 refuses 479, each one byte below
    // its size.
    const Case cases[] = {
        {0x30100, 0, 148, 0},   {0x30100, 0, 20, 0},     {0x30100, 0, 149, 17},  {0x30D21, 0, 24, 0},
        {0x30D21, 0, 23, 17},   {0x90413, 0, 480, 0},    {0x90413, 0, 479, 17},  {0x1110C1, 0, 6207, 17},
        {0x1110F0, 0, 157, 17}, {0x115004, 0, 139, 17},  {0x11500A, 0, 65, 17},  {0x11500B, 0, 124, 0},
        // copied at their size whatever the length says
        {0x111148, 0, 1, 0},    {0x111158, 0, 9999, 0},  {0x116003, 0, 0, 0},    {0x30E00, 1, 112, 0},
        {0x30E00, 1, 113, 17},  {0x111003, 1, 61, 17},   {0x11501F, 1, 16, 0},
    };
    // Larger than the biggest condition, 6208 bytes. The row that claims 9999 bytes still stays
    // inside it, because that command copies its own 136 bytes.
    Bytes condition(8000, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " length " + std::to_string(c.length));
        const SearchCommandInfo &info = Info(c.command, c.kind);
        Bytes area(info.conditionSize);
        EXPECT_EQ(StoreSearchCondition(info, condition.data(), c.length, area.data()), c.result);
    }
    // A null condition is refused even with length 0. The condition buffer only serves as the
    // destination argument here.
    EXPECT_EQ(StoreSearchCondition(Info(0x30E00, 1), nullptr, 0, condition.data()), 17);
}

// ---- requests ----------------------------------------------------------------------------------------

TEST_F(SearchFormatsTest, FileSearchRequestsAndTheType7Rewrite) {
    Bytes c(148, 0);
    PutU32(c, 0, 1);
    PutU32(c, 4, 7);
    PutU32(c, 8, 0x11);
    // This word decides the rewrite. While it is 0, type 7 leaves as 9 in 0x30100 and 0x111040;
    // once it is set to 1 further down, 0x30100 sends type 7 unchanged.
    PutU32(c, 12, 0);
    PutText(c, 16, "0123456789abcdefghij");
    PutTime(c, 36, 2026, 12, 17, 8, 0, 0);
    PutTime(c, 60, 2026, 12, 17, 9, 30, 15);
    c[84] = 0x5A;
    // These times go out field by field in network order with no zone shift: 2026 is 7EA, 17 is
    // 11, and the minutes and seconds 30 and 15 are 1E and 0F.
    const std::string times = "000007EA 0000000C 00000011 00000008 00000000 00000000"
                              "000007EA 0000000C 00000011 00000009 0000001E 0000000F";
    const std::string text = "30313233343536373839 6162636465666768696A";
    // The word 0x11 from offset 8 is not part of this 80-byte request. The 88-byte form below
    // carries it as its third word and adds the byte from offset 84 at the end.
    EXPECT_EQ(Request(0x30100, c), Hex("00000001 00000009 00000000" + text + times));
    EXPECT_EQ(Request(0x111040, c), Hex("00000001 00000009 00000011 00000000" + text + times + "5A000000"));
    // The interrogation search keeps type 7.
    EXPECT_EQ(Request(0x30D06, c), Hex("00000001 00000007 00000000" + text + times));
    PutU32(c, 12, 1);
    EXPECT_EQ(Request(0x30100, c), Hex("00000001 00000007 00000001" + text + times));

    Bytes room(24, 0);
    Put(room, 0, "0102030405060708");
    // This condition is sent as it stands, all 24 bytes, with no conversion.
    EXPECT_EQ(Request(0x30D21, room), room);
}

TEST_F(SearchFormatsTest, EventSearchRequestsByEventType) {
    Bytes c(480, 0);
    PutU16(c, 0, 1);
    PutU16(c, 2, 0x0203);
    PutTime(c, 4, 2026, 12, 17, 8, 0, 0);    // 2026-12-17 00:00:00 UTC
    PutTime(c, 28, 2026, 12, 17, 9, 30, 15);  // 01:30:15 UTC
    c[52] = 0x77;
    // Each flag is one byte in the condition and one bit in the request, lowest bit first. Flags 0
    // to 7 give FF, flag 9 gives 02 in the second byte, and flag 127 gives 80 in the sixteenth.
    for (int i = 0; i < 8; ++i) c[180 + i] = 1;
    c[180 + 9] = 1;
    c[180 + 127] = 1;
    Bytes expected(336, 0);
    // Here the times are packed as seconds since 1970 in UTC: 6B232600 is local 08:00:00, and
    // 6B233B27 is 5415 seconds later, which is 1:30:15. FE20 is the zone bias of -480 minutes as a
    // 16-bit value, and 77 is the byte from offset 52.
    Put(expected, 0, "0001 0203 6B232600 6B233B27 FE20 77");
    Put(expected, 80, "FF02000000000000 0000000000000080");
    EXPECT_EQ(Request(0x90413, c), expected);

    // Type 0: 64 flags only; type 2: and the byte at 244; type 3: one byte.
    PutU16(c, 0, 0);
    Put(expected, 0, "0000");
    // Flag 127 is still set in the condition but lies beyond the first 64, so the last eight bytes
    // turn to zero.
    Put(expected, 80, "FF02000000000000 0000000000000000");
    EXPECT_EQ(Request(0x90413, c), expected);
    PutU16(c, 0, 2);
    c[244] = 0x44;
    Put(expected, 0, "0002");
    // For type 2 the byte takes the place directly behind the 8 bytes of packed flags, where type
    // 1 has its flags from 64 upwards.
    Put(expected, 88, "44");
    EXPECT_EQ(Request(0x90413, c), expected);
    PutU16(c, 0, 3);
    c[180] = 0x99;
    // The condition still holds the flags set earlier. Starting from a fresh buffer shows that
    // type 3 sends the byte at 180 alone and packs none of the flags behind it.
    Bytes type3(336, 0);
    Put(type3, 0, "0003 0203 6B232600 6B233B27 FE20 77");
    Put(type3, 80, "99");
    EXPECT_EQ(Request(0x90413, c), type3);

    // Type 100: values and 32 bytes; another type: no block.
    Bytes c100(480, 0);
    // Fields of the type 100 block keep their distance from its start: the condition block begins
    // at 180 and the request block at 80, so 216 becomes 116 and 252 becomes 152. Words change to
    // network order and the 32 characters are copied as they are.
    PutU16(c100, 0, 100);
    PutTime(c100, 4, 2026, 12, 17, 8, 0, 0);
    PutTime(c100, 28, 2026, 12, 17, 9, 30, 15);
    PutU32(c100, 180, 0x01020304);
    PutText(c100, 184, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    PutU32(c100, 216, 5);
    PutU32(c100, 252, 0xA0B0C0D0);
    Bytes e100(336, 0);
    Put(e100, 0, "0064 0000 6B232600 6B233B27 FE20 00");
    Put(e100, 80, "01020304");
    PutText(e100, 84, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    Put(e100, 116, "00000005");
    Put(e100, 152, "A0B0C0D0");
    EXPECT_EQ(Request(0x90413, c100), e100);
    // Only the type changes, so the filled block at 180 is still there and must not reach the
    // request.
    PutU16(c100, 0, 4);
    Bytes e4(336, 0);
    Put(e4, 0, "0004 0000 6B232600 6B233B27 FE20 00");
    EXPECT_EQ(Request(0x90413, c100), e4);
}

TEST_F(SearchFormatsTest, SmartSearchRequestPacksEveryRow) {
    Bytes c(6208, 0);
    c[0] = 9;
    for (uint32_t i = 0; i < 12; ++i) PutU32(c, 4 + 4 * i, i + 1);
    // The condition has 64 rows of 96 flag bytes from 52 on, which ends at 6196. Packed, a row
    // takes 12 bytes, so the rows fill 52 to 819 and the byte from 6196 moves to 820.
    c[52 + 0] = 1;            // row 0 flag 0
    c[52 + 95] = 1;           // row 0 flag 95
    c[52 + 96 * 63 + 8] = 1;  // row 63 flag 8
    c[6196] = 0x42;
    Bytes expected(832, 0);
    Put(expected, 0, "09000000 00000001 00000002 00000003 00000004 00000005 00000006 00000007 00000008"
                     "00000009 0000000A 0000000B 0000000C");
    Put(expected, 52, "01");
    // Flag 95 of row 0 is bit 7 of that row's byte 11, and 52 + 11 is 63.
    Put(expected, 63, "80");
    // Row 63 starts at 52 + 12 * 63 = 808; its flag 8 is bit 0 of the second byte, at 809.
    Put(expected, 52 + 12 * 63 + 1, "01");
    Put(expected, 820, "42");
    EXPECT_EQ(Request(0x1110C1, c), expected);
}

TEST_F(SearchFormatsTest, DirectoryPictureLabelAndListRequests) {
    Bytes ipsan(156, 0);
    PutText(ipsan, 0, "192.168.1.10");
    PutText(ipsan, 16, "::1");
    PutU16(ipsan, 144, 8000);
    EXPECT_EQ(Request(0x1110F0, ipsan),
              Hex("0A01A8C0 00000000000000000000000000000001 00000000 1F40 00000000000000000000"));

    // Filled with 0xFF so that any condition byte that belongs to no request field would be
    // visible; the expected request has zeros there.
    Bytes pic(140, 0xFF);
    PutU32(pic, 0, 0x1234);
    PutU32(pic, 4, 7);
    Put(pic, 8, "ABCD");
    memset(pic.data() + 12, 'b', 40);
    PutTime(pic, 52, 2026, 1, 2, 3, 4, 5);
    PutTime(pic, 76, 2026, 1, 2, 4, 5, 6);
    Bytes picReq(140, 0);
    // The caller's first word, 0x1234, is not sent. The request carries its own size instead, 8C
    // for 140 bytes.
    Put(picReq, 0, "0000008C 00000007 ABCD");
    memset(picReq.data() + 12, 'b', 40);
    Put(picReq, 52, "000007EA 00000001 00000002 00000003 00000004 00000005"
                    "000007EA 00000001 00000002 00000004 00000005 00000006");
    EXPECT_EQ(Request(0x111148, pic), picReq);

    Bytes label(136, 0xFF);
    PutU32(label, 4, 3);
    PutTime(label, 8, 2026, 1, 2, 3, 4, 5);
    PutTime(label, 32, 2026, 1, 2, 4, 5, 6);
    memset(label.data() + 56, 'L', 40);
    label[96] = 0x21;
    Bytes labelReq(136, 0);
    // As with the picture request, the first word is the request's size, 88 for 136 bytes,
    // whatever the condition holds there.
    Put(labelReq, 0, "00000088 00000003 000007EA 00000001 00000002 00000003 00000004 00000005"
                     "000007EA 00000001 00000002 00000004 00000005 00000006");
    memset(labelReq.data() + 56, 'L', 40);
    labelReq[96] = 0x21;
    EXPECT_EQ(Request(0x111158, label), labelReq);

    Bytes black(140, 0);
    PutU32(black, 0, 0x10);
    PutU32(black, 4, 0x20);
    Put(black, 8, "0102");
    memset(black.data() + 12, 'p', 128);
    Bytes blackReq(140, 0);
    Put(blackReq, 0, "00000010 00000020 0102");
    memset(blackReq.data() + 12, 'p', 128);
    EXPECT_EQ(Request(0x115004, black), blackReq);

    // Thirteen words are converted, which covers 52 bytes. The 0x77 filler in the last 12 bytes
    // must arrive as zeros.
    Bytes snap(64, 0x77);
    for (uint32_t i = 0; i < 13; ++i) PutU32(snap, 4 * i, 0x100 + i);
    Bytes snapReq(64, 0);
    // The prefix has seven digits and the indexed character supplies the eighth, so i = 12 gives
    // 0000010C, matching 0x100 + 12.
    for (uint32_t i = 0; i < 13; ++i) Put(snapReq, 4 * i, "0000010" + std::string(1, "0123456789ABC"[i]));
    EXPECT_EQ(Request(0x11500A, snap), snapReq);
    // The log command shares the request layout of the file command above, so one expected buffer
    // serves both.
    EXPECT_EQ(Request(0x11500C, snap, kSearchKindLog), snapReq);

    Bytes adv(124, 0x66);
    for (uint32_t i = 0; i < 13; ++i) PutU32(adv, 4 * i, 0x100 + i);
    adv[52] = 0x31;
    PutU32(adv, 76, 3);
    PutU32(adv, 80, 0xAABBCCDD);
    PutU32(adv, 84, 2);
    PutU32(adv, 88, 3);
    Bytes advReq(120, 0);
    // The first thirteen words are the same as in the snapshot request. Behind them only the byte
    // at 52 and the four words at 76 to 91 are taken; the 0x66 filler around them is not.
    memcpy(advReq.data(), snapReq.data(), 52);
    Put(advReq, 52, "31");
    Put(advReq, 76, "00000003 AABBCCDD 00000002 00000003");
    EXPECT_EQ(Request(0x11500B, adv), advReq);
}

TEST_F(SearchFormatsTest, PcRecorderRequest) {
    Bytes c(368, 0);
    PutU32(c, 0, 368);
    PutText(c, 4, "10.0.0.2");
    PutText(c, 20, "::");
    PutU16(c, 148, 554);
    // The full field is followed directly by the next one at 216. A copy that ran on to a
    // terminator would pull "xyz" into the first name.
    memset(c.data() + 152, 'n', 64);  // 64 characters, no terminator
    PutText(c, 216, "xyz");
    for (uint32_t i = 0; i < 4; ++i) PutU32(c, 264 + 4 * i, i + 1);
    memset(c.data() + 280, 'o', 40);
    PutTime(c, 320, 2026, 1, 2, 3, 4, 5);
    PutTime(c, 344, 2026, 1, 2, 4, 5, 6);
    Bytes e(244, 0);
    Put(e, 0, "0A000002");
    Put(e, 24, "022A");
    memset(e.data() + 28, 'n', 64);
    PutText(e, 92, "xyz");
    Put(e, 140, "00000001 00000002 00000003 00000004");
    memset(e.data() + 156, 'o', 40);
    Put(e, 196, "000007EA 00000001 00000002 00000003 00000004 00000005"
                "000007EA 00000001 00000002 00000004 00000005 00000006");
    EXPECT_EQ(Request(0x116003, c), e);
}

TEST_F(SearchFormatsTest, LogSearchRequests) {
    Bytes c(112, 0);
    PutU32(c, 0, 0xFFFF);
    PutU32(c, 4, 0x50);
    PutTime(c, 8, 1970, 1, 1, 0, 0, 0);
    // The years 1970 and 2150 go out as plain fields, 7B2 and 866. A detour through 32-bit seconds
    // would break them: local midnight on 1970-01-01 is before the epoch in UTC+8, and 2150 lies
    // past the 32-bit range.
    PutTime(c, 32, 2150, 1, 1, 0, 0, 0);
    // These 56 bytes reach the wire in the matrix request alone; the other log requests made from
    // this condition leave them out.
    memset(c.data() + 56, 'm', 56);
    const std::string head = "0000FFFF 00000050";
    const std::string times = "000007B2 00000001 00000001 00000000 00000000 00000000"
                              "00000866 00000001 00000001 00000000 00000000 00000000";
    EXPECT_EQ(Request(0x30E00, c, kSearchKindLog), Hex(head + times));
    EXPECT_EQ(Request(0x111000, c, kSearchKindLog), Hex(head + times));
    // The smart log always asks for types 4 and 162.
    EXPECT_EQ(Request(0x111001, c, kSearchKindLog), Hex("00000004 000000A2" + times));
    Bytes matrix = Hex(head);
    // The block sits between the two type words and the times, although the condition has it last:
    // 8 + 56 + 48 = 112 bytes.
    matrix.insert(matrix.end(), 56, 'm');
    const Bytes t = Hex(times);
    matrix.insert(matrix.end(), t.begin(), t.end());
    EXPECT_EQ(Request(0x111002, c, kSearchKindLog), matrix);

    // Two 16-bit values and twelve words are converted, up to offset 52. The 0xAA filler in the
    // last 8 bytes must become zeros.
    Bytes host(60, 0xAA);
    PutU16(host, 0, 0x0102);
    PutU16(host, 2, 0x0304);
    for (uint32_t i = 0; i < 12; ++i) PutU32(host, 4 + 4 * i, i);
    Bytes hostReq(60, 0);
    Put(hostReq, 0, "0102 0304");
    for (uint32_t i = 0; i < 12; ++i) Put(hostReq, 4 + 4 * i, "0000000" + std::string(1, "0123456789AB"[i]));
    EXPECT_EQ(Request(0x111003, host, kSearchKindLog), hostReq);

    Bytes db(16, 0x55);
    PutU32(db, 0, 0x01020304);
    // Only the first word is taken. The twelve bytes of 0x55 behind it are replaced by zeros.
    EXPECT_EQ(Request(0x11501F, db, kSearchKindLog), Hex("01020304 000000000000000000000000"));
}

// ---- records -----------------------------------------------------------------------------------------

TEST_F(SearchFormatsTest, FileRecordsKeepNamesInsideTheirFields) {
    Bytes r(44, 0);
    PutText(r, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");  // 32 characters, no terminator
    // 5F5E1000 is 1600000000 seconds, 12:26:40 on 2020-09-13. The result stays in UTC even though
    // the test zone is UTC+8. The zero word behind it leaves the fields at 124 to 147 zero instead
    // of giving 1970-01-01.
    Put(r, 32, "5F5E1000 00000000 00001000");
    Bytes e(152, 0);
    PutText(e, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    PutTime(e, 100, 2020, 9, 13, 12, 26, 40);
    PutU32(e, 148, 0x1000);
    EXPECT_EQ(Record(0x30100, r, 152), e);

    Bytes pc(104, 0);
    memset(pc.data(), 'f', 48);
    // The second time is set here and so fills the fields at 124. The 48 name bytes have no
    // terminator and the time follows directly, so a copy that ran too far would show in the wider
    // name field of the result.
    Put(pc, 48, "5F5E1000 12345678 00000010");
    memset(pc.data() + 60, 't', 40);
    pc[100] = 0x3C;
    Bytes pce(196, 0);
    memset(pce.data(), 'f', 48);
    PutTime(pce, 100, 2020, 9, 13, 12, 26, 40);
    PutTime(pce, 124, 1979, 9, 5, 22, 51, 36);
    PutU32(pce, 148, 0x10);
    memset(pce.data() + 152, 't', 40);
    pce[192] = 0x3C;
    EXPECT_EQ(Record(0x116003, pc, 196), pce);

    // The first 36 bytes are copied unchanged and the last word goes from network to host order.
    // Both interrogation commands below give the same 40-byte record.
    Bytes inq(40, 0x61);
    Put(inq, 36, "01020304");
    Bytes inqe(40, 0x61);
    PutU32(inqe, 36, 0x01020304);
    EXPECT_EQ(Record(0x30D06, inq, 40), inqe);
    EXPECT_EQ(Record(0x30D21, inq, 40), inqe);
}

// Event type 2 carries the parameters of the analysis event that its subtype
// names: record bytes 96-155 become the 92 bytes at 192 by the subtype's
// member (lines and polygons as floats from thousandths, words to host order);
// record bytes a member does not name stay zero, and a subtype of two event
// bits names no member.
TEST_F(SearchFormatsTest, AnalysisEventParametersBySubtype) {
    // A polygon: count 3 (all ten points convert), ten different points of
    // thousandths whose floats are exact (0, 0.125, 0.25, 0.5, 0.625, 1).
    const std::string polygon =
        "00000003 0000007D 00FA01F4 027103E8 007D0000 01F400FA 03E80271 000000FA 007D01F4 00FA0271 01F403E8";
    // The wire has 16-bit thousandths, so 007D is 0.125 and 03E8 is 1. Exact floats allow a
    // byte-for-byte comparison.
    const float points[20] = {0,    0.125f, 0.25f, 0.5f,  0.625f, 1,     0.125f, 0, 0.5f,   0.25f,
                              1,    0.625f, 0,     0.25f, 0.125f, 0.5f,  0.25f,  0.625f, 0.5f, 1};
    const float line[4] = {0.5f, 0.25f, 1, 0.125f};
    // kNone: a polygon and a byte on the wire, nothing converted.
    enum Shape { kLine, kPolygon, kNone };
    struct Case {
        uint16_t subtype;
        Shape shape;
        std::string wire;  // the member's fields behind the polygon (at 44), or from 0 behind none
        std::function<void(Bytes &e)> api;  // the expected member fields at 192
    };
    const std::vector<Case> cases = {
        {0x0001, kLine, "01F400FA 03E8007D 0000012C 05",
         [](Bytes &e) {
             // A line is four 16-bit values on the wire, 8 bytes, and four floats in the result,
             // 16 bytes. The fields behind it therefore start at 16; 12C is 300.
             PutU32(e, 192 + 16, 300);
             e[192 + 20] = 5;
         }},
        {0x0002, kPolygon, "07", [](Bytes &e) { e[192 + 84] = 7; }},
        {0x0008, kPolygon, "1234 09",
         [](Bytes &e) {
             PutU16(e, 192 + 84, 0x1234);
             e[192 + 86] = 9;
         }},
        {0x0080, kPolygon, "01F4 0A 0B",
         [](Bytes &e) {
             // The polygon grows from 44 wire bytes to 84: the count plus twenty floats. The
             // member's own fields follow from 84 on, here 01F4 as 0.5.
             PutFloat(e, 192 + 84, 0.5f);
             e[192 + 88] = 0x0A;
             e[192 + 89] = 0x0B;
         }},
        {0x0100, kPolygon, "0271 0C 5C 1234",
         [](Bytes &e) {
             PutFloat(e, 192 + 84, 0.625f);
             e[192 + 88] = 0x0C;
             // The wire byte 5C between 0C and 1234 belongs to no field. Offset 89 stays zero and
             // the 16-bit value goes to 90.
             PutU16(e, 192 + 90, 0x1234);
         }},
        {0x0400, kLine, "01F400FA 03E8007D 0102",
         [](Bytes &e) {
             PutU16(e, 192 + 16, 0x0102);
         }},
        {0x0800, kPolygon, "0304", [](Bytes &e) { PutU16(e, 192 + 84, 0x0304); }},
        {0x4000, kPolygon, "0304 0506",
         [](Bytes &e) {
             PutU16(e, 192 + 84, 0x0304);
             PutU16(e, 192 + 86, 0x0506);
         }},
        {0x8000, kPolygon, "5C5C 0D", [](Bytes &e) { e[192 + 86] = 0x0D; }},
        {0x0005, kNone, "07", [](Bytes &) {}},
        {0x0000, kNone, "07", [](Bytes &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtype);
        Bytes r(256, 0);
        Put(r, 0, "0002 0000 5F5E1000 5F5E1E10 8001000000000000");
        // The subtype is big-endian on the wire and overwrites the zero placeholder written just
        // above.
        r[2] = (uint8_t)(c.subtype >> 8);
        r[3] = (uint8_t)c.subtype;
        Put(r, 56, "00000007 09");
        memset(r.data() + 64, 'e', 32);
        // The filler must go in before the shape and the member fields, which overwrite part of
        // it. Any unnamed byte that gets through shows up as 5C in the result.
        memset(r.data() + 96, 0x5C, 60);  // bytes no member names
        // The kNone cases get a polygon too, so a conversion that wrongly picked a member would
        // produce non-zero floats.
        if (c.shape != kLine) Put(r, 96, polygon);
        // 44 is the wire length of the polygon, a 4-byte count and twenty 16-bit values. The line
        // cases carry their line inside the wire text, so theirs starts at 96.
        Put(r, c.shape != kLine ? 96 + 44 : 96, c.wire);
        Bytes e(456, 0);
        PutU16(e, 0, 2);
        PutU16(e, 2, c.subtype);
        PutTime(e, 4, 2020, 9, 13, 12, 26, 40);
        PutTime(e, 28, 2020, 9, 13, 13, 26, 40);
        // Flags unpack lowest bit first: 80 in the first byte is flag 7 and 01 in the second is
        // flag 8.
        e[52 + 7] = 1;
        e[52 + 8] = 1;
        PutU32(e, 152, 7);
        e[156] = 9;
        memset(e.data() + 160, 'e', 32);
        if (c.shape == kPolygon) {
            PutU32(e, 192, 3);
            for (int i = 0; i < 20; ++i) PutFloat(e, 192 + 4 + 4 * i, points[i]);
        }
        if (c.shape == kLine)
            for (int i = 0; i < 4; ++i) PutFloat(e, 192 + 4 * i, line[i]);
        c.api(e);
        EXPECT_EQ(Record(0x90413, r, 456), e);
    }
}

TEST_F(SearchFormatsTest, EventRecordsByEventType) {
    Bytes r3(256, 0);
    // Both times are zero, and the expected record keeps all their fields zero.
    Put(r3, 0, "0003 0000 00000000 00000000 0000000000000000");
    Put(r3, 56, "AABB 000000000000 01020304 0506 0708");
    Bytes e3(456, 0);
    PutU16(e3, 0, 3);
    Put(e3, 152, "AABB");
    PutU32(e3, 160, 0x01020304);
    PutU16(e3, 164, 0x0506);
    PutU16(e3, 166, 0x0708);
    EXPECT_EQ(Record(0x90413, r3, 456), e3);

    Bytes r100(256, 0);
    Put(r100, 0, "0064");
    Put(r100, 56, "00000001 00000002");
    memset(r100.data() + 64, 'x', 32);
    // For type 100 the bytes at 96 are passed on as they are, with no subtype conversion.
    Put(r100, 96, "CAFE");
    Bytes e100(456, 0);
    PutU16(e100, 0, 100);
    PutU32(e100, 152, 1);
    PutU32(e100, 156, 2);
    memset(e100.data() + 160, 'x', 32);
    Put(e100, 192, "CAFE");
    EXPECT_EQ(Record(0x90413, r100, 456), e100);

    Bytes r0(256, 0);
    // Type 0 takes the first word only; the FFFFFFFF behind it must not appear in the result.
    Put(r0, 56, "00000011 FFFFFFFF");
    Bytes e0(456, 0);
    PutU32(e0, 152, 0x11);
    EXPECT_EQ(Record(0x90413, r0, 456), e0);
}

TEST_F(SearchFormatsTest, SmartDirectoryPictureLabelAndListRecords) {
    // Twelve words are converted. The 0xFF bytes behind them must not reach the last 16 bytes of
    // the caller's record.
    Bytes smart(112, 0xFF);
    for (uint32_t i = 0; i < 12; ++i) Put(smart, 4 * i, "000000" + std::string(1, '1') + std::string(1, "0123456789AB"[i]));
    Bytes smarte(64, 0);
    for (uint32_t i = 0; i < 12; ++i) PutU32(smarte, 4 * i, 0x10 + i);
    EXPECT_EQ(Record(0x1110C1, smart, 64), smarte);

    Bytes dir(148, 'd');
    Bytes dire(148, 0);
    // The first 128 bytes are taken, and the last 20 stay zero although the record has data there.
    memset(dire.data(), 'd', 128);
    EXPECT_EQ(Record(0x1110F0, dir, 148), dire);

    Bytes pic(144, 0xEE);
    memset(pic.data(), 'p', 64);
    // The 4-byte time becomes 24 bytes, so the fields behind it move up by 20: the size from 68 to
    // 88 and the text from 72 to 92. The 0xEE filler from 112 on is dropped.
    Put(pic, 64, "5F5E1000 00002000");
    memset(pic.data() + 72, 'q', 40);
    Bytes pice(164, 0);
    memset(pice.data(), 'p', 64);
    PutTime(pice, 64, 2020, 9, 13, 12, 26, 40);
    PutU32(pice, 88, 0x2000);
    memset(pice.data() + 92, 'q', 40);
    EXPECT_EQ(Record(0x111148, pic, 164), pice);

    Bytes label(148, 0xEE);
    memset(label.data(), 'l', 40);
    Put(label, 40, "06000000");
    memset(label.data() + 44, 'i', 64);
    Bytes labele(168, 0);
    memset(labele.data(), 'l', 40);
    // 06000000 is 100663296 seconds, again broken down in UTC.
    PutTime(labele, 40, 1973, 3, 11, 2, 1, 36);
    memset(labele.data() + 64, 'i', 64);
    EXPECT_EQ(Record(0x111158, label, 168), labele);

    Bytes black(176, 0);
    // The leading DEADBEEF is not handed on; the first word of the expected record stays zero.
    Put(black, 0, "DEADBEEF 00000001 00000002 0304");
    memset(black.data() + 16, 'v', 32);
    memset(black.data() + 48, 'P', 128);
    Bytes blacke(176, 0);
    PutU32(blacke, 4, 1);
    PutU32(blacke, 8, 2);
    Put(blacke, 12, "0304");
    memset(blacke.data() + 16, 'v', 32);
    memset(blacke.data() + 48, 'P', 128);
    EXPECT_EQ(Record(0x115004, black, 176), blacke);
}

TEST_F(SearchFormatsTest, SnapshotPicturesAreBoundedByTheirLengthAndTheRecord) {
    // The record has room for 6196 - 52 = 6144 picture bytes. The lengths cover an empty picture,
    // a short one, an exact fit and a claim larger than the record.
    for (uint32_t length : {0u, 5u, 6144u, 7000u}) {
        SCOPED_TRACE(length);
        Bytes r(6196, 0);
        Put(r, 0, "00000001");
        PutU32(r, 4, __builtin_bswap32(length));
        Put(r, 8, "00000003 00000004 00000005 00000006 00000007 00000008 00000009");
        for (size_t i = 52; i < r.size(); ++i) r[i] = (uint8_t)i;
        Bytes e(6196, 0);
        for (uint32_t i = 0; i < 9; ++i) PutU32(e, 4 * i, i + 1);
        // Replaces the 2 that the loop wrote at offset 4. The claimed length is reported as
        // received, even 7000, while the copy stops at 6144.
        PutU32(e, 4, length);
        const uint32_t copied = length < 6144 ? length : 6144;
        for (size_t i = 52; i < 52 + copied; ++i) e[i] = (uint8_t)i;
        EXPECT_EQ(Record(0x11500A, r, 6196), e);
        EXPECT_EQ(Record(0x11500B, r, 6196), e);
    }
}

// The common head of the log records: time, types, two text blocks, address.
void LogHead(Bytes &r) {
    Put(r, 0, "5F5E1000 00000002 00000031");
    memset(r.data() + 12, 'a', 16);
    memset(r.data() + 28, 'b', 16);
}
// The time takes 24 bytes here and 4 in the device record, so every field of the head lies 20
// bytes further on than in LogHead.
void LogHeadApi(Bytes &e) {
    PutTime(e, 0, 2020, 9, 13, 12, 26, 40);
    PutU32(e, 24, 2);
    PutU32(e, 28, 0x31);
    memset(e.data() + 32, 'a', 16);
    memset(e.data() + 48, 'b', 16);
}

TEST_F(SearchFormatsTest, LogRecordsByCallerSize) {
    Bytes r(68, 0);
    LogHead(r);
    Put(r, 44, "01020304 00000001 00000002 00000003 00000004 00000005");
    Bytes e100(100, 0);
    LogHeadApi(e100);
    PutText(e100, 64, "1.2.3.4");
    for (uint32_t i = 0; i < 5; ++i) PutU32(e100, 80 + 4 * i, i + 1);
    EXPECT_EQ(Record(0x30E00, r, 100, kSearchKindLog), e100);
    Bytes e12072(12072, 0);
    LogHeadApi(e12072);
    PutText(e12072, 64, "1.2.3.4");
    // The larger record leaves 128 more bytes between the IPv4 text and the five values than the
    // 100-byte one does, so they move from 80 to 208.
    for (uint32_t i = 0; i < 5; ++i) PutU32(e12072, 208 + 4 * i, i + 1);
    EXPECT_EQ(Record(0x30E00, r, 12072, kSearchKindLog), e12072);
    // The caller's size selects the layout per command. 312 is valid for 0x111000 and 100 for
    // 0x30E00; swapped, neither finds a layout.
    EXPECT_EQ(SelectRecordLayout(Info(0x30E00, 1), 312), nullptr);
    EXPECT_EQ(SelectRecordLayout(Info(0x111000, 1), 100), nullptr);
}

TEST_F(SearchFormatsTest, V30LogInformationUpTo4400Bytes) {
    // 4400 is what the record holds behind offset 92. The values are none, the smallest, the
    // largest that fits and one too many.
    for (uint32_t n : {0u, 1u, 4400u, 4401u}) {
        SCOPED_TRACE(n);
        Bytes r(4492, 0);
        LogHead(r);
        Put(r, 44, "C0A80001 000000000000000000000000000000FF");
        Put(r, 68, "00000001 00000002 00000003 00000004 00000005");
        PutU32(r, 88, __builtin_bswap32(n));
        for (size_t i = 92; i < r.size(); ++i) r[i] = (uint8_t)('A' + i % 26);
        Bytes e(12072, 0);
        LogHeadApi(e);
        PutText(e, 64, "192.168.0.1");
        PutText(e, 80, "::ff");
        for (uint32_t i = 0; i < 5; ++i) PutU32(e, 208 + 4 * i, i + 1);
        PutU32(e, 228, n);
        // A length of 4401 is still reported at 228, but no information is copied at all. This
        // differs from the smart and matrix logs below, which cut the copy to the room available.
        if (n <= 4400) memcpy(e.data() + 232, r.data() + 92, n);
        EXPECT_EQ(Record(0x111000, r, 12072, kSearchKindLog), e);
    }
    // People counting: two times and two values crosswise.
    Bytes r(4492, 0xAB);
    Put(r, 0, "5F5E1000");
    Put(r, 68, "5F5E1E10 00000011 00000022");
    // The same command converts quite differently for a caller size of 312. The 0xAB filler stands
    // in the fields this form does not take and must not show.
    Bytes e(312, 0);
    PutTime(e, 0, 2020, 9, 13, 12, 26, 40);
    PutTime(e, 24, 2020, 9, 13, 13, 26, 40);
    // The value from record offset 72 goes to 52, and the one from 76 goes to 48.
    PutU32(e, 52, 0x11);
    PutU32(e, 48, 0x22);
    EXPECT_EQ(Record(0x111000, r, 312, kSearchKindLog), e);
}

TEST_F(SearchFormatsTest, SmartAndMatrixLogInformation) {
    Bytes r(11932, 0);
    LogHead(r);
    Put(r, 68, "00000001 00000002 00000003 00000004 00000005 00002EE0");  // n = 12000
    for (size_t i = 92; i < r.size(); ++i) r[i] = (uint8_t)i;
    Bytes e(12072, 0);
    LogHeadApi(e);
    // A zero address is written out as text and not left empty.
    PutText(e, 64, "0.0.0.0");
    PutText(e, 80, "::");
    for (uint32_t i = 0; i < 5; ++i) PutU32(e, 208 + 4 * i, i + 1);
    PutU32(e, 228, 12000);
    // The length says 12000 but the record has 11932 - 92 = 11840 information bytes. Those are
    // copied, exactly filling the result, and 12000 is reported unchanged.
    memcpy(e.data() + 232, r.data() + 92, 11840);
    EXPECT_EQ(Record(0x111001, r, 12072, kSearchKindLog), e);

    for (uint32_t n : {10u, 4345u, 4346u}) {
        SCOPED_TRACE(n);
        Bytes m(4492, 0);
        LogHead(m);
        PutU32(m, 88, __builtin_bswap32(n));
        for (size_t i = 92; i < m.size(); ++i) m[i] = (uint8_t)(i * 3);
        Bytes me(12072, 0);
        LogHeadApi(me);
        PutText(me, 64, "0.0.0.0");
        PutText(me, 80, "::");
        PutU32(me, 228, n);
        // The matrix log copies 55 bytes more than its length says, up to the 4400 in the record:
        // 10 gives 65, 4345 gives exactly 4400, and 4346 is held at 4400.
        const uint32_t copied = n <= 4345 ? n + 55 : 4400;
        memcpy(me.data() + 232, m.data() + 92, copied);
        EXPECT_EQ(Record(0x111002, m, 12072, kSearchKindLog), me);
    }
}

TEST_F(SearchFormatsTest, AlarmPanelFaceMatchAndDatabaseRecords) {
    Bytes r(4500, 0);
    // This record carries its time as six words rather than as seconds, so they are only brought
    // to host order.
    Put(r, 0, "000007EA 00000001 00000002 00000003 00000004 00000005");
    memset(r.data() + 24, 's', 32);
    Put(r, 56, "0A000001");
    Put(r, 80, "0102 0304 0506");
    Put(r, 96, "00000005");
    PutText(r, 100, "panel");
    Bytes e(12060, 0);
    PutTime(e, 0, 2026, 1, 2, 3, 4, 5);
    memset(e.data() + 24, 's', 32);
    PutText(e, 56, "10.0.0.1");
    PutText(e, 72, "::");
    PutU16(e, 200, 0x0102);
    PutU16(e, 202, 0x0304);
    PutU16(e, 204, 0x0506);
    PutU32(e, 216, 5);
    PutText(e, 220, "panel");
    EXPECT_EQ(Record(0x111003, r, 12060, kSearchKindLog), e);
    // Without an information length the text is not taken.
    Put(r, 96, "00000000");
    PutU32(e, 216, 0);
    memset(e.data() + 220, 0, 5);
    EXPECT_EQ(Record(0x111003, r, 12060, kSearchKindLog), e);

    Bytes f(328, 0);
    // The record begins with its own size, 148 for 328 bytes, which the conversion checks. 03E8 is
    // in thousandths and becomes 1.0.
    Put(f, 0, "00000148 03E8 0000 00000001 00000002 00000003");
    Put(f, 20, "0100007F");  // the IPv4 word as a native integer: 127.0.0.1
    Put(f, 44, "1F90 0607");
    Put(f, 68 + 4, "00000009");
    Put(f, 244, "0000ABCD");
    Bytes fe(448, 0);
    // The size word is not copied from the wire; it gives the size of the application record, 448.
    PutU32(fe, 0, 448);
    PutFloat(fe, 4, 1.0f);
    PutU32(fe, 8, 1);
    PutU32(fe, 12, 2);
    PutU32(fe, 16, 3);
    PutText(fe, 20, "127.0.0.1");
    PutText(fe, 36, "::");
    PutU16(fe, 164, 8080);
    Put(fe, 166, "0607");
    PutU32(fe, 188 + 4, 9);
    PutU32(fe, 364, 0xABCD);
    EXPECT_EQ(Record(0x11500C, f, 448, kSearchKindLog), fe);
    // A size word of 327 does not match the record, so the conversion returns 6 and leaves the
    // output untouched.
    Put(f, 0, "00000147");
    EXPECT_EQ(Record(0x11500C, f, 448, kSearchKindLog, 6), Bytes(448, 0));

    Bytes db(128, 0);
    Put(db, 0, "00000080 00000001 00000002");
    memset(db.data() + 12, 'z', 96);
    // These last 20 bytes are not handed on; the expected record is zero from 108.
    memset(db.data() + 108, 'y', 20);
    Bytes dbe(128, 0);
    PutU32(dbe, 0, 128);
    PutU32(dbe, 4, 1);
    PutU32(dbe, 8, 2);
    memset(dbe.data() + 12, 'z', 96);
    EXPECT_EQ(Record(0x11501F, db, 128, kSearchKindLog), dbe);
    Put(db, 0, "00000081");
    EXPECT_EQ(Record(0x11501F, db, 128, kSearchKindLog, 6), Bytes(128, 0));
}

TEST_F(SearchFormatsTest, ShortRecordsAndBuffersAreRefused) {
    const SearchCommandInfo &info = Info(0x30100);
    const RecordLayout *layout = SelectRecordLayout(info, 152);
    ASSERT_NE(layout, nullptr);
    // One byte less than the 44-byte record. The second call has a full record but an output one
    // byte short of the layout's 152; both give 17.
    Bytes r(43, 0), api(152, 0);
    EXPECT_EQ(ConvertSearchRecord(info, *layout, r.data(), 43, api.data(), 152), 17);
    Bytes full(44, 0);
    EXPECT_EQ(ConvertSearchRecord(info, *layout, full.data(), 44, api.data(), 151), 17);
}

TEST_F(SearchFormatsTest, PushRequestsCarryTheHandle) {
    Bytes v30(92, 0x11);
    // This request has a place for the handle inside its 88 bytes, so the length stays the same.
    // The four spare bytes in the buffer show that nothing is written past the end.
    EXPECT_EQ(AddPushHandle(0x111040, 0x1FE, v30.data(), 88), 88u);
    Bytes e30(92, 0x11);
    Put(e30, 84, "01FE");
    EXPECT_EQ(v30, e30);
    Bytes plain(84, 0x22);
    // Here the handle is appended as 16 bits and two zero bytes, and the length grows from 80 to
    // 84. The caller's buffer must have those four bytes free.
    EXPECT_EQ(AddPushHandle(0x30100, 7, plain.data(), 80), 84u);
    Bytes eplain(84, 0x22);
    Put(eplain, 80, "00070000");
    EXPECT_EQ(plain, eplain);
}

// The bias is UTC minus local time, hence negative east of Greenwich. As a 16-bit value, -480 is
// the FE20 seen in the event search requests.
TEST_F(SearchFormatsTest, TimeZoneBiasOfUtcPlus8) { EXPECT_EQ(LocalTimeZoneBiasMinutes(), -480); }

}  // namespace
