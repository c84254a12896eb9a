// Records of the interrogation-room recorder with literal fixtures at the
// documented offsets, both directions: what is carried is swapped or copied,
// what is not carried reads zero in the target, whatever the source held.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConvertInquestRecords.h"

namespace {

using configtest::Bytes;
using configtest::ExpectBothWays;
using configtest::ExpectGet;
using configtest::ExpectSet;
using configtest::LastError;
using configtest::Put;
using configtest::PutText;
using namespace cfg;

using Convert = int32_t (*)(void *, void *, int32_t);

// Adapts a raw-pointer converter to the byte-vector form the check helpers take. The converter
// gets no lengths, so both vectors must already have the full record size.
configtest::ConvertFn Fn(Convert convert) {
    return [convert](Bytes &wire, Bytes &api, int32_t direction) { return convert(wire.data(), api.data(), direction); };
}

// Fills bytes that a converter must not carry with a non-zero value, so that a stray copy shows up
// against the zeros expected in the target. The range must lie inside the vector, as nothing
// checks it.
void Junk(Bytes &b, size_t offset, size_t n) { memset(b.data() + offset, 0xA7, n); }

// Two hex digits of a byte.
std::string Hex2(int v) {
    // Only the low eight bits count: 44 gives "2C". The fixtures use it to give each array element
    // its own value.
    static const char digits[] = "0123456789ABCDEF";
    return {digits[(v >> 4) & 15], digits[v & 15]};
}

TEST(InquestRecords, KindsValidate) {
    for (const RecordKind *k : {&kInquestCDRWSchemeKind, &kInquestFileInfoKind, &kInquestFileListKind,
                                &kInquestCDWStateKind, &kInquestPIPStatusKind, &kDateTimeKind, &kInquestSecretKeyKind,
                                &kInquestSystemInfoKind}) {
        std::string why;
        // The validator puts its reason into why, and the message names the kind, so a failure
        // points to the faulty table.
        EXPECT_TRUE(ValidateRecordKind(*k, &why)) << k->name << ": " << why;
    }
}

TEST(InquestRecords, CDBurningScheme) {
    Bytes wire(368, 0), api(368, 0);
    // 0x170 is 368, the size of the record itself, big-endian on the wire and little-endian in the
    // host form.
    Put(wire, 0, "00000170");
    Put(api, 0, "70010000");
    Put(wire, 4, "00000011");
    Put(api, 4, "11000000");
    // The 64 words fill bytes 8 to 263. Element 5 is 00010205 on the wire and 05020100 in the host
    // form, so a missing swap and a shifted index both show.
    for (int i = 0; i < 64; ++i) {
        Put(wire, 8 + 4 * i, "000102" + Hex2(i));
        Put(api, 8 + 4 * i, Hex2(i) + "020100");
    }
    Put(wire, 264, "00000022");
    Put(api, 264, "22000000");
    Put(wire, 292, "00000033 00000044 00000055");
    Put(api, 292, "33000000 44000000 55000000");
    for (int i = 0; i < 64; ++i) wire[304 + i] = api[304 + i] = (uint8_t)(0x40 + i);
    ExpectBothWays(Fn(ConvertInquestCDRWScheme), wire, api);
    // Bytes 268 to 291 are not carried; the size word is written, not copied.
    Bytes wireJunk = wire, apiJunk = api;
    Junk(wireJunk, 268, 24);
    Junk(apiJunk, 268, 24);
    // Both sources now hold a wrong size word, yet the expected targets are the clean records with
    // 368 in it.
    Put(wireJunk, 0, "00000099");
    Put(apiJunk, 0, "00000000");
    ExpectGet(Fn(ConvertInquestCDRWScheme), wireJunk, api);
    ExpectSet(Fn(ConvertInquestCDRWScheme), apiJunk, wire);
}

TEST(InquestRecords, FileListConvertsAllTwentyEntries) {
    Bytes wire(812, 0), api(812, 0);
    Put(wire, 0, "00000002");  // the count names two; all twenty go
    Put(api, 0, "02000000");
    for (int i = 0; i < 20; ++i) {
        const std::string name = "room1-file-" + std::to_string(i) + ".mp4";
        PutText(wire, 4 + 40 * i, name);
        PutText(api, 4 + 40 * i, name);
        // Byte 35 is the last of the name field and lies past the text's end, so a copy that
        // stopped at the terminator would lose it.
        wire[4 + 40 * i + 35] = api[4 + 40 * i + 35] = 0x5A;  // all 36 bytes are copied
        Put(wire, 4 + 40 * i + 36, "000100" + Hex2(i));
        Put(api, 4 + 40 * i + 36, Hex2(i) + "000100");
    }
    // The entries end at 4 + 20 * 40 = 804; two more swapped words complete the 812 bytes.
    Put(wire, 804, "00000007 00000008");
    Put(api, 804, "07000000 08000000");
    ExpectBothWays(Fn(ConvertInquestFileList), wire, api);
    // One entry alone.
    ExpectBothWays(Fn(ConvertInquestFileInfo), Bytes(wire.begin() + 4, wire.begin() + 44),
                   Bytes(api.begin() + 4, api.begin() + 44));
}

TEST(InquestRecords, CDBurningState) {
    Bytes wire(124, 0), api(124, 0);
    Put(wire, 0, "00000003");
    Put(api, 0, "03000000");
    // Each entry takes 24 bytes, of which the first 16 are four swapped words. Entry 0 holds 0x11
    // to 0x14 and entry 3 holds 0x41 to 0x44, so mixed-up entries or fields are told apart.
    for (int i = 0; i < 4; ++i) {
        const std::string d = std::string(1, "1234"[i]);
        Put(wire, 4 + 24 * i, "000000" + d + "1 000000" + d + "2 000000" + d + "3 000000" + d + "4");
        Put(api, 4 + 24 * i, d + "1000000 " + d + "2000000 " + d + "3000000 " + d + "4000000");
    }
    ExpectBothWays(Fn(ConvertInquestCDWState), wire, api);
    Bytes wireJunk = wire, apiJunk = api;
    for (int i = 0; i < 4; ++i) {
        // The last 8 bytes of entry i start at 4 + 24 * i + 16 and are not carried, nor are the 24
        // bytes after the fourth entry, from 100 on.
        Junk(wireJunk, 20 + 24 * i, 8);
        Junk(apiJunk, 20 + 24 * i, 8);
    }
    Junk(wireJunk, 100, 24);
    Junk(apiJunk, 100, 24);
    ExpectGet(Fn(ConvertInquestCDWState), wireJunk, api);
    ExpectSet(Fn(ConvertInquestCDWState), apiJunk, wire);
}

TEST(InquestRecords, PictureInPicture) {
    // Three single bytes and a gap, then three entries of 8 bytes: one byte, three unused ones and
    // two 16-bit values. In the first entry 0201 becomes 0102, while 0101 reads the same either
    // way.
    const Bytes wire = configtest::Hex("010203 00 11000000 0101 0201 12000000 0102 0202 13000000 0103 0203");
    const Bytes api = configtest::Hex("010203 00 11000000 0101 0102 12000000 0201 0202 13000000 0301 0302");
    ExpectBothWays(Fn(ConvertInquestPIPStatus), wire, api);
    Bytes wireJunk = wire, apiJunk = api;
    for (Bytes *b : {&wireJunk, &apiJunk}) {
        (*b)[3] = 0xEE;
        // Entry i starts at 4 + 8 * i; the junk covers the three bytes after its first.
        for (int i = 0; i < 3; ++i) Junk(*b, 5 + 8 * i, 3);
    }
    ExpectGet(Fn(ConvertInquestPIPStatus), wireJunk, api);
    ExpectSet(Fn(ConvertInquestPIPStatus), apiJunk, wire);
}

TEST(InquestRecords, DateTime) {
    // 2011-08-05 10:20:30.
    ExpectBothWays(Fn(ConvertDateTime),
                   configtest::Hex("000007DB 00000008 00000005 0000000A 00000014 0000001E"),
                   configtest::Hex("DB070000 08000000 05000000 0A000000 14000000 1E000000"));
}

TEST(InquestRecords, StreamKeyBlock) {
    const Bytes key = configtest::Hex("00112233445566778899AABBCCDDEEFF");
    Bytes block(80, 0);
    memcpy(block.data(), key.data(), 16);
    Bytes junk = block;
    // Only the 16 key bytes are carried, and without a swap, so one block serves as the expected
    // result for both directions.
    Junk(junk, 16, 64);
    // Either direction: the key, then 64 zero bytes.
    ExpectSet(Fn(ConvertInquestSecretKey), junk, block);
    ExpectGet(Fn(ConvertInquestSecretKey), junk, block);
}

TEST(InquestRecords, SystemInformation) {
    Bytes wire(320, 0), api(320, 0);
    Put(wire, 0, "00000001 00000002 00000003 0011 0012");
    Put(api, 0, "01000000 02000000 03000000 1100 1200");
    Put(wire, 44, "0021 0022");
    Put(api, 44, "2100 2200");
    Put(wire, 76, "00000009");
    Put(api, 76, "09000000");
    ExpectBothWays(Fn(ConvertInquestSystemInfo), wire, api);
    Bytes wireJunk = wire, apiJunk = api;
    for (Bytes *b : {&wireJunk, &apiJunk}) {
        // The carried fields end at 16, 48 and 80; these three ranges cover all the bytes between
        // and after them, up to 320.
        Junk(*b, 16, 28);
        Junk(*b, 48, 28);
        Junk(*b, 80, 240);
    }
    ExpectGet(Fn(ConvertInquestSystemInfo), wireJunk, api);
    ExpectSet(Fn(ConvertInquestSystemInfo), apiJunk, wire);
}

TEST(InquestRecords, NullRecordsAreRefused) {
    // 812 bytes is the file list, the largest of these records, so one buffer is big enough for
    // each converter. The null is tried once on each side, with a different direction each time.
    Bytes record(812, 0);
    for (Convert convert : {ConvertInquestCDRWScheme, ConvertInquestFileInfo, ConvertInquestFileList,
                            ConvertInquestCDWState, ConvertInquestPIPStatus, ConvertDateTime, ConvertInquestSecretKey,
                            ConvertInquestSystemInfo}) {
        EXPECT_EQ(convert(nullptr, record.data(), 1), -1);
        EXPECT_EQ(LastError(), 17);
        EXPECT_EQ(convert(record.data(), nullptr, 0), -1);
        EXPECT_EQ(LastError(), 17);
    }
}

}  // namespace
