// The query requests built from the caller's conditions and the result
// records converted from device bytes, against bytes written out by hand.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "common/HexBytes.h"
#include "module/config/ConvertFaceSearch.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testhex::Hex;
using testhex::ToHex;
using namespace cfg;

// Overwrites bytes in place. There is no bounds check, so the buffer must already reach to `at`
// plus the number of bytes given.
void PutHex(Bytes &b, size_t at, const std::string &hex) {
    const Bytes v = Hex(hex);
    memcpy(b.data() + at, v.data(), v.size());
}
// The PutHost helpers write the caller's side, in host order. The device's side is written as
// big-endian bytes, so the expected values do not depend on the conversion under test.
void PutHost32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void PutHost16(Bytes &b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
void PutFloat(Bytes &b, size_t at, float v) { memcpy(b.data() + at, &v, 4); }

TEST(FaceSearchRecords, KindsValidate) {
    size_t n = 0;
    const RecordKind *const *kinds = FaceSearchKinds(&n);
    ASSERT_EQ(n, 8u);
    std::string why;
    // EXPECT lets the loop go on, so one run names each kind that fails, with the validator's
    // reason.
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
}

TEST(FaceSearchRecords, KindTable) {
    struct Case {
        int32_t kind;
        uint32_t command, condition, body, dev;
    };
    // Condition and body have the same length in each kind. The last number is the fixed part of a
    // device record, the size used by the result tests below.
    for (const Case &c : {Case{1, 0x115018, 204, 204, 304}, Case{2, 0x11501B, 328, 328, 308},
                          Case{3, 0x115022, 156, 156, 212}, Case{4, 0x115024, 348, 348, 220}}) {
        FaceSearchKindInfo info{};
        ASSERT_TRUE(GetFaceSearchKindInfo(c.kind, &info));
        EXPECT_EQ(info.command, c.command);
        EXPECT_EQ(info.conditionLength, c.condition);
        EXPECT_EQ(info.bodyLength, c.body);
        EXPECT_EQ(info.devRecord, c.dev);
    }
    // 0 and 5 are the neighbours of the valid range 1 to 4. They are refused with a null result
    // pointer.
    EXPECT_FALSE(GetFaceSearchKindInfo(0, nullptr));
    EXPECT_FALSE(GetFaceSearchKindInfo(5, nullptr));
}

// The face match block of a condition at `at`: 22 bytes copied, a 32-byte
// name, four u16 and a 32-byte text; and what the device receives for it.
void PutMatchInfo(Bytes &c, size_t at) {
    PutHex(c, at, "0102 41424344");
    PutHex(c, at + 22, "416461");  // "Ada"
    // The four u16 are the only part of the block that changes on the wire: 1990 is sent as 07 C6.
    // They end at 62; the text begins at 66, so the block is 98 bytes long.
    PutHost16(c, at + 54, 1990);
    PutHost16(c, at + 56, 7);
    PutHost16(c, at + 58, 15);
    PutHost16(c, at + 60, 1);
    PutHex(c, at + 66, "44657074");  // "Dept"
}
void PutMatchInfoWire(Bytes &b, size_t at) {
    PutHex(b, at, "0102 41424344");
    PutHex(b, at + 22, "416461");
    PutHex(b, at + 54, "07C6 0007 000F 0001");
    PutHex(b, at + 66, "44657074");
}
// A snapshot block at `at`: 13 words, a byte, 20 + 32 + 32 bytes copied.
void PutSnapBlock(Bytes &c, size_t at) {
    // Thirteen different values, 0x100 to 0x10C, so a swapped or shifted word shows up in the
    // comparison.
    for (uint32_t i = 0; i < 13; ++i) PutHost32(c, at + 4 * i, 0x100 + i);
    // The words end at 52. This byte is followed by three unused ones, and the texts start at 56,
    // 76 and 108, which makes the block 140 bytes.
    c[at + 52] = 9;
    PutHex(c, at + 56, "6361 6D30 31");  // "cam01"
    PutHex(c, at + 76, "6E6F 7274 68");  // "north"
    PutHex(c, at + 108, "6761 7465");    // "gate"
}
void PutSnapBlockWire(Bytes &b, size_t at) {
    PutHex(b, at,
           "00000100 00000101 00000102 00000103 00000104 00000105 00000106 00000107 00000108 00000109 0000010A "
           "0000010B 0000010C 09");
    PutHex(b, at + 56, "6361 6D30 31");
    PutHex(b, at + 76, "6E6F 7274 68");
    PutHex(b, at + 108, "6761 7465");
}

// One condition and the exact body it must become; the size of `body` is also the length the
// builder must report.
struct RequestCase {
    const char *name;
    int32_t kind;
    Bytes condition;
    Bytes body;  // expected
};

std::vector<RequestCase> RequestCases() {
    std::vector<RequestCase> cases;
    {  // face inquiry: word, match block, the rest zero whatever the condition holds there
        Bytes c(204, 0xEE), b(204, 0);
        PutHost32(c, 0, 0x11);
        // Clears just the 98 bytes of the match block, 4 to 101. Bytes 102 to 203 keep 0xEE, and
        // the expected body has zeros there.
        memset(c.data() + 4, 0, 98);
        PutMatchInfo(c, 4);
        PutHex(b, 0, "00000011");
        PutMatchInfoWire(b, 4);
        cases.push_back({"face inquiry", 1, c, b});
    }
    {  // face search, picture-model block (two words and a rectangle in thousandths)
        Bytes c(328, 0), b(328, 0);
        PutHost32(c, 0, 0x22);
        PutMatchInfo(c, 4);
        // The word at 124 is the mode, which decides how the bytes after it are read: 0 for two
        // words and four floats, 1 for three words.
        PutHost32(c, 124, 0);
        PutHost32(c, 128, 3);
        PutHost32(c, 132, 0x40);
        PutFloat(c, 136, 0.25f);
        PutFloat(c, 140, 0.5f);
        PutFloat(c, 144, 0.125f);
        PutFloat(c, 148, 0.375f);
        PutHost32(c, 244, 0x01020304);
        PutHost16(c, 248, 0x0506);
        PutHex(b, 0, "00000022");
        PutMatchInfoWire(b, 4);
        // Each float of four bytes becomes a u16 of two, in thousandths: 0.25 gives 250 or 00FA,
        // 0.375 gives 375 or 0177. The block shrinks, yet the word at 244 keeps its place.
        PutHex(b, 128, "00000003 00000040 00FA 01F4 007D 0177");
        PutHex(b, 244, "01020304 0506");
        cases.push_back({"face search mode 0", 2, c, b});
    }
    {  // face search, three words
        Bytes c(328, 0), b(328, 0);
        PutHost32(c, 124, 1);
        PutHost32(c, 128, 7);
        PutHost32(c, 132, 8);
        PutHost32(c, 136, 9);
        PutHost32(c, 140, 0xAAAAAAAA);  // beyond the three words: not sent
        PutHex(b, 124, "00000001 00000007 00000008 00000009");
        cases.push_back({"face search mode 1", 2, c, b});
    }
    {  // snapshot inquiry: the caller's value, then the snapshot block
        Bytes c(156, 0), b(156, 0);
        PutHost32(c, 0, 0xCAFE);
        PutSnapBlock(c, 4);
        PutHex(b, 0, "0000CAFE");
        PutSnapBlockWire(b, 4);
        cases.push_back({"snapshot inquiry", 3, c, b});
    }
    {  // snapshot search: 14 words, a byte, texts, mode 0 block, word and u16
        // The 0x77 filling stays in the gaps, for example bytes 57 to 59 and 172 to 263. The
        // expected body is zero there, so the builder must copy fields and not the whole
        // condition.
        Bytes c(348, 0x77), b(348, 0);
        for (uint32_t i = 0; i < 14; ++i) PutHost32(c, 4 * i, i + 1);
        c[56] = 4;
        // The four texts fill their fields to the last byte and touch each other, with no closing
        // zero, so the copy has to go by field length and not by a terminator.
        memset(c.data() + 60, 'a', 10);
        memset(c.data() + 70, 'b', 10);
        memset(c.data() + 80, 'c', 32);
        memset(c.data() + 112, 'd', 32);
        // Mode 0 has to be written out here, because the filling would otherwise be read as the
        // mode.
        PutHost32(c, 144, 0);
        PutHost32(c, 148, 1);
        PutHost32(c, 152, 2);
        PutFloat(c, 156, 1.0f);
        PutFloat(c, 160, 0.0f);
        PutFloat(c, 164, 0.5f);
        // The smallest step: 0.001 must arrive as 1, not be cut to 0. The other end, 1.0, gives
        // 1000 or 03E8.
        PutFloat(c, 168, 0.001f);
        PutHost32(c, 264, 0xA0B0C0D0);
        PutHost16(c, 268, 0x1234);
        for (uint32_t i = 0; i < 14; ++i) {
            const uint32_t v = i + 1;
            // Big-endian by hand: the values 1 to 14 fit in one byte, so only the last of each
            // four is set.
            b[4 * i + 3] = (uint8_t)v;
        }
        b[56] = 4;
        memset(b.data() + 60, 'a', 10);
        memset(b.data() + 70, 'b', 10);
        memset(b.data() + 80, 'c', 32);
        memset(b.data() + 112, 'd', 32);
        PutHex(b, 148, "00000001 00000002 03E8 0000 01F4 0001");
        PutHex(b, 264, "A0B0C0D0 1234");
        cases.push_back({"snapshot search mode 0", 4, c, b});
    }
    {  // snapshot search, three words
        Bytes c(348, 0), b(348, 0);
        // The same modes as in kind 2, but with the mode word at 144.
        PutHost32(c, 144, 1);
        PutHost32(c, 148, 0x11);
        PutHost32(c, 152, 0x22);
        PutHost32(c, 156, 0x33);
        PutHex(b, 144, "00000001 00000011 00000022 00000033");
        cases.push_back({"snapshot search mode 1", 4, c, b});
    }
    return cases;
}

TEST(FaceSearchRecords, RequestsFromConditions) {
    for (const RequestCase &c : RequestCases()) {
        SCOPED_TRACE(c.name);
        // Larger than any request and filled with 0x5A, so a byte the builder skips inside the
        // reported length differs from the expected zero.
        Bytes body(10240, 0x5A);
        uint32_t length = 0;
        ASSERT_EQ(BuildFaceSearchRequest(c.kind, c.condition.data(), c.condition.size(), body.data(), body.size(),
                                         &length),
                  0);
        // Fatal on a mismatch, since the comparison below relies on this length.
        ASSERT_EQ(length, c.body.size());
        EXPECT_EQ(ToHex(body.data(), length), ToHex(c.body));
    }
}

TEST(FaceSearchRecords, RequestsRefused) {
    Bytes c(348, 0), body(348, 0);
    uint32_t length = 0;
    struct Case {
        const char *name;
        int32_t kind;
        uint32_t modeOffset;
        uint32_t mode;
        size_t conditionLength;
        size_t bodyCapacity;
    };
    // Each case fails for one reason: a mode just outside 0 and 1, a kind just outside 1 to 4, a
    // condition of 203 bytes where 204 are needed, or room for 347 where 348 are needed.
    for (const Case &k : {Case{"face search mode 2", 2, 124, 2, 328, 348}, Case{"snap search mode -1", 4, 144, 0xFFFFFFFF, 348, 348},
                          Case{"kind 0", 0, 0, 0, 348, 348}, Case{"kind 5", 5, 0, 0, 348, 348},
                          Case{"short condition", 1, 0, 0, 203, 348}, Case{"short body", 4, 0, 0, 348, 347}}) {
        SCOPED_TRACE(k.name);
        memset(c.data(), 0, c.size());
        // Offset 0 means that the case is not about the mode; the condition then stays all zero.
        if (k.modeOffset) PutHost32(c, k.modeOffset, k.mode);
        EXPECT_EQ(BuildFaceSearchRequest(k.kind, c.data(), k.conditionLength, body.data(), k.bodyCapacity, &length),
                  17);
    }
}

// Device records written out by hand: the size word and a few fields of each kind.
void PutBE32(Bytes &b, size_t at, uint32_t v) {
    // Highest byte first: 304 becomes 00 00 01 30.
    for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}
// Both numbers are written as given while the record stays 304 bytes long, so a caller can make
// them disagree with the data. The picture bytes themselves are not added.
Bytes FaceInquiryRecord(uint32_t size, uint32_t pictureLength) {
    Bytes r(304, 0);
    PutBE32(r, 0, size);
    PutHex(r, 4, "00000065 0A0B0C0D");          // 101
    PutHex(r, 12, "0102");                      // person block: two bytes
    PutHex(r, 12 + 44, "07C6 0007 000F 0001");  // four u16
    PutHex(r, 120, "6C6962");                   // "lib"
    PutHex(r, 152, "6E6F7465");                 // "note"
    PutHex(r, 216, "00000055");
    PutBE32(r, 220, pictureLength);
    for (size_t i = 100; i < 120; ++i) r[i] = 0x99;  // not a field: stays zero in the result
    for (size_t i = 224; i < 304; ++i) r[i] = 0x98;
    return r;
}

TEST(FaceSearchRecords, FaceInquiryResult) {
    Bytes payload = FaceInquiryRecord(304, 3);
    const Bytes picture = Hex("FFD8FF");
    payload.insert(payload.end(), picture.begin(), picture.end());
    NET_VIG_FACEDB_INQUIRE_RESULT r;
    // Filled with 0x44 first, so the zeros expected in the reserved fields can only come from the
    // conversion.
    memset(&r, 0x44, sizeof(r));
    FaceSearchPicture p{};
    ASSERT_EQ(ConvertFaceSearchRecord(1, payload.data(), payload.size(), (uint8_t *)&r, sizeof(r), &p), 0);
    // The size of the caller's structure, not the size word of the device record.
    EXPECT_EQ(r.dwSize, sizeof(r));
    EXPECT_EQ(r.dwValue[0], 101u);
    EXPECT_EQ(r.dwValue[1], 0x0A0B0C0Du);
    EXPECT_EQ(r.byPersonInfo[0], 1);
    EXPECT_EQ(r.byPersonInfo[1], 2);
    // 1990 was 07 C6 in the record and is C6 07 here, low byte first, as a little-endian host
    // stores it.
    EXPECT_EQ(ToHex(r.byPersonInfo + 44, 8), ToHex(Hex("C607 0700 0F00 0100")));  // host order
    EXPECT_EQ(std::string((const char *)r.byText1), "lib");
    EXPECT_EQ(std::string((const char *)r.byText2), "note");
    EXPECT_EQ(r.dwValue3, 0x55u);
    EXPECT_EQ(r.dwPicLen, 3u);
    // The picture is not copied: both pointers lead into the payload, right behind the 304-byte
    // record, so they are good only as long as the payload is.
    EXPECT_EQ(r.pPicture, payload.data() + 304);
    EXPECT_EQ(p.data, payload.data() + 304);
    EXPECT_EQ(p.length, 3u);
    EXPECT_EQ(ToHex(r.byRes1, 20), std::string(40, '0'));
    EXPECT_EQ(ToHex(r.byRes2, 80), std::string(160, '0'));
}

TEST(FaceSearchRecords, SimilarityInThousandths) {
    Bytes face(308, 0), snap(220, 0);
    PutHex(face, 0, "00000134");
    // 0x134 above is 308, the record size of this kind. The two bytes after the similarity are
    // skipped, which puts the next word at 220 and the picture length at 224.
    PutHex(face, 216, "01F4 0000 00000066 00000000");  // 500, then the word at 220 and no picture
    PutHex(snap, 0, "000000DC");
    PutHex(snap, 124, "0369 0000 00000007 00000000");  // 873
    // Neither result is initialised, so the null picture pointers expected below must be written
    // by the conversion.
    NET_VIG_FACEDB_SEARCH_RESULT f;
    NET_VIG_SNAPDB_SEARCH_RESULT s;
    FaceSearchPicture p{};
    ASSERT_EQ(ConvertFaceSearchRecord(2, face.data(), face.size(), (uint8_t *)&f, sizeof(f), &p), 0);
    EXPECT_FLOAT_EQ(f.fSimilarity, 0.5f);
    EXPECT_EQ(f.dwValue3, 0x66u);
    EXPECT_EQ(f.dwPicLen, 0u);
    EXPECT_EQ(f.pPicture, nullptr);
    EXPECT_EQ(p.data, nullptr);
    ASSERT_EQ(ConvertFaceSearchRecord(4, snap.data(), snap.size(), (uint8_t *)&s, sizeof(s), &p), 0);
    EXPECT_FLOAT_EQ(s.fSimilarity, 0.873f);
    EXPECT_EQ(s.dwValue3, 7u);
    EXPECT_EQ(s.pPicture, nullptr);
}

TEST(FaceSearchRecords, SnapshotInquiryResult) {
    Bytes payload(212, 0);
    PutHex(payload, 0, "000000D4 0000012D 00000002");
    PutHex(payload, 12, "000007E5 00000003 0000000E 0000000F 00000009 0000001A 05");
    PutHex(payload, 40, "63616D");     // "cam"
    PutHex(payload, 50, "67617465");   // "gate"
    PutHex(payload, 60, "6E6F727468"); // "north"
    PutHex(payload, 92, "73746F7265"); // "store"
    PutHex(payload, 124, "01020304 00000002");
    // Appended before the conversion, because growing the vector may move its bytes and the result
    // points into them.
    payload.push_back(0xAB);
    payload.push_back(0xCD);
    NET_VIG_SNAPDB_INQUIRE_RESULT r;
    FaceSearchPicture p{};
    ASSERT_EQ(ConvertFaceSearchRecord(3, payload.data(), payload.size(), (uint8_t *)&r, sizeof(r), &p), 0);
    EXPECT_EQ(r.dwSize, sizeof(r));
    // Device words from offset 4 to 35, in order: 0x12D is 301 and 0x7E5 is 2021. The single byte
    // 05 follows at 36.
    const uint32_t words[8] = {301, 2, 2021, 3, 14, 15, 9, 26};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.dwValue[i], words[i]) << i;
    EXPECT_EQ(r.byValue, 5);
    EXPECT_EQ(std::string((const char *)r.byText1), "cam");
    EXPECT_EQ(std::string((const char *)r.byText2), "gate");
    EXPECT_EQ(std::string((const char *)r.byText3), "north");
    EXPECT_EQ(std::string((const char *)r.byText4), "store");
    EXPECT_EQ(r.dwValue3, 0x01020304u);
    EXPECT_EQ(r.dwPicLen, 2u);
    EXPECT_EQ(r.pPicture, payload.data() + 212);
}

// Results shorter than their record, a wrong size word and picture lengths
// beyond the bytes received are refused with 6; nothing is read past the payload.
TEST(FaceSearchRecords, BadResultsRefused) {
    struct Case {
        const char *name;
        int32_t kind;
        Bytes payload;
    };
    Bytes picture5 = FaceInquiryRecord(304, 5);
    picture5.resize(304 + 4);  // one picture byte missing
    // Added to 304 in 32 bits, this length wraps round to 288, which is less than the payload. The
    // check must hold without such a wrap.
    Bytes huge = FaceInquiryRecord(304, 0xFFFFFFF0);
    // One byte short of the 212 that its size word, 0xD4, announces.
    Bytes snapShort(211, 0);
    PutHex(snapShort, 0, "000000D4");
    Bytes snapSearchLong(220, 0);
    PutHex(snapSearchLong, 0, "000000DC");
    // The picture length of kind 4 is at 132; it asks for one byte where the payload ends with the
    // record.
    PutHex(snapSearchLong, 132, "00000001");
    const std::vector<Case> cases = {
        {"size word 303", 1, FaceInquiryRecord(303, 0)},
        {"size word of another kind", 2, [] {
             // Padded to the 308 bytes of kind 2, so that only the size word, still 304, is wrong.
             Bytes r = FaceInquiryRecord(304, 0);
             r.resize(308);
             return r;
         }()},
        {"record cut short", 1, [] {
             Bytes r = FaceInquiryRecord(304, 0);
             r.resize(303);
             return r;
         }()},
        {"empty", 1, Bytes()},
        {"three bytes", 3, Hex("000000")},
        {"snapshot record of 211 bytes", 3, snapShort},
        {"picture past the payload", 1, picture5},
        {"picture length near 4 GiB", 1, huge},
        {"one picture byte, none received", 4, snapSearchLong},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Copied into a buffer of its own size, so that ASan sees a read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.payload.size() + 1]);
        // An empty vector may hand out a null pointer, which memcpy must not get even for zero
        // bytes.
        if (!c.payload.empty()) memcpy(exact.get(), c.payload.data(), c.payload.size());
        // Raw bytes that the conversion fills as a structure holding a pointer, hence the
        // alignment.
        alignas(8) uint8_t api[512];
        FaceSearchPicture p{};
        EXPECT_EQ(ConvertFaceSearchRecord(c.kind, exact.get(), c.payload.size(), api, sizeof(api), &p), 6);
        EXPECT_EQ(p.data, nullptr);
    }
    alignas(8) uint8_t api[512];
    FaceSearchPicture p{};
    const Bytes ok = FaceInquiryRecord(304, 0);
    // The record is good here, so the fault lies with the caller: a result buffer one byte too
    // small, then an unknown kind. Such errors give 17, while bad device bytes give 6.
    EXPECT_EQ(ConvertFaceSearchRecord(1, ok.data(), ok.size(), api, sizeof(NET_VIG_FACEDB_INQUIRE_RESULT) - 1, &p), 17);
    EXPECT_EQ(ConvertFaceSearchRecord(5, ok.data(), ok.size(), api, sizeof(api), &p), 17);
}

}  // namespace
