// Alarm-input, schedule and user records against literal fixtures: flag
// lists as bits, schedules copied, right words, user scrambling and the
// duplicate-name check.
#include "RecordFixtures.h"

#include "base/codec/LoginSecrets.h"
#include "common/PrivateSecrets.h"

namespace {

using namespace recordtest;

TEST(AlarmInRecords, OldRecordFlagsAndGroups) {
    Bytes wire(272, 0), api(272, 0);
    Put(wire, 0, "00000110"), Put(api, 0, "10010000");
    PutText(wire, 4, "door 1"), PutText(api, 4, "door 1");
    Put(wire, 36, "010203"), Put(api, 36, "010203");
    Put(wire, 40, "00000005"), Put(api, 40, "05000000");
    // The flags are numbered from the lowest bit: 1 + 4 + 8 = 13. In the application record the
    // four flags are single bytes at 44 to 47.
    Put(wire, 44, "0000000D"), Put(api, 44, "01000101");  // flags 1, 0, 1, 1 are the word 13
    // Schedule bytes keep their order on both sides. If they were turned like the word at 40, this
    // would arrive as 3B170000.
    Put(wire, 48, "0000173B"), Put(api, 48, "0000173B");  // schedule
    Put(wire, 156, "0C1E0D00"), Put(api, 156, "0C1E0D00");
    // The wire byte pair is a bit list starting at 160: 01 is flag 0, and bit 1 of the second byte
    // is flag 8 + 1 = 9, which goes to 160 + 9.
    Put(wire, 160, "0102"), Put(api, 160, "01"), Put(api, 169, "01");  // flags 0 and 9
    Put(wire, 176, "A1"), Put(api, 176, "A1");
    Put(wire, 271, "A2"), Put(api, 271, "A2");
    ExpectBothWays(0x1007, wire, api);
}

TEST(AlarmInRecords, V30RecordFlagsScheduleAndGroups) {
    Bytes wire(876, 0), api(1020, 0);
    Put(wire, 0, "0000036C"), Put(api, 0, "FC030000");
    PutText(wire, 4, "input"), PutText(api, 4, "input");
    Put(wire, 40, "00000007"), Put(api, 40, "07000000");
    Put(wire, 44, "01"), Put(api, 44, "01");
    // 96 flags take 12 wire bytes, 44 to 55, and 96 application bytes, 44 to 139. From here on the
    // two sides no longer share offsets.
    Put(wire, 55, "80"), Put(api, 139, "01");            // the last of the 96 flags
    Put(wire, 60, "0102"), Put(api, 140, "0102");        // schedule 7 x 8
    // The last schedule byte: 7 x 8 periods of 4 bytes are 224 bytes, from 60 to 283.
    Put(wire, 283, "FF"), Put(api, 363, "FF");
    Put(wire, 284, "01"), Put(api, 364, "01");           // the first of the 64 flags
    // Flag 63 is bit 7 of the eighth byte, 284 + 7, and goes to 364 + 63. The first and last flag
    // together fix both ends of the list.
    Put(wire, 291, "80"), Put(api, 427, "01");
    Put(wire, 300, "B1"), Put(api, 428, "B1");
    Put(wire, 427, "B2"), Put(api, 555, "B2");
    Put(wire, 492, "1234"), Put(api, 620, "3412");       // 64 u16
    // The last of the 64 values, at 492 + 2 x 63 on the wire. Each value is turned by itself.
    Put(wire, 618, "ABCD"), Put(api, 746, "CDAB");
    Put(wire, 620, "C1"), Put(api, 748, "C1");
    // The last wire byte lands at 1003, so the 16 application bytes from 1004 on have no source
    // and are expected to be zero.
    Put(wire, 875, "C3"), Put(api, 1003, "C3");
    ExpectBothWays(0x105A, wire, api);

    // Each direction checks the size word of its source: 1016 from the application gives 17 on a
    // set, 875 from the device gives 6 on a get.
    Bytes badApi = api;
    Put(badApi, 0, "F8030000");  // 1016
    ExpectRefused(0x105A, Bytes(876, 0x5A), badApi, 0, 17);
    Bytes badWire = wire;
    Put(badWire, 0, "0000036B");
    ExpectRefused(0x105A, badWire, Bytes(1020, 0x5A), 1, 6);
}

TEST(AlarmInRecords, ScheduleRecords) {
    Bytes wire(152, 0), api(152, 0);
    Put(wire, 0, "00000098"), Put(api, 0, "98000000");
    PutText(wire, 4, "zone"), PutText(api, 4, "zone");
    Put(wire, 36, "00000102"), Put(api, 36, "02010000");
    // The four bytes at 40 keep their order although the word just before them is turned; 151 is
    // the last byte of the record.
    Put(wire, 40, "01020304"), Put(api, 40, "01020304");
    Put(wire, 151, "FF"), Put(api, 151, "FF");
    ExpectBothWays(0x1008, wire, api);

    Bytes wire2(280, 0), api2(280, 0);
    Put(wire2, 0, "00000118"), Put(api2, 0, "18010000");
    Put(wire2, 36, "00000003"), Put(api2, 36, "03000000");
    Put(wire2, 40, "0A0B"), Put(api2, 40, "0A0B");
    // The schedule here is 224 bytes long, so 263 is the last byte carried.
    Put(wire2, 263, "EE"), Put(api2, 263, "EE");
    ExpectBothWays(0x105B, wire2, api2);
    // Bytes 264-279 are not transferred.
    Bytes tail = wire2;
    // Both ends of the unused range are filled, and the result must equal the one without them.
    // The same is then done from the application side.
    Put(tail, 264, "FFFF"), Put(tail, 279, "FF");
    ExpectGet(0x105B, tail, api2);
    Bytes apiTail = api2;
    Put(apiTail, 270, "FF");
    ExpectSet(0x105B, apiTail, wire2);
}

// ---- users ----

// The 16-entry old record: entry 0 filled, the other addresses empty.
void OldUsers(Bytes *wireOut, Bytes *apiOut) {
    // Both sizes are 4 + 16 entries: 64 bytes per entry on the wire and 328 in the application
    // record, where each right takes a whole word.
    Bytes wire(1028, 0), api(5252, 0);
    Put(wire, 0, "00000404"), Put(api, 0, "84140000");
    PutText(wire, 4, "admin"), PutText(api, 4, "admin");
    PutText(wire, 36, "12345"), PutText(api, 36, "12345");
    // 0x1801 has bits 0, 11 and 12 set. Bits from 12 up are the remote rights, so bit 12 is remote
    // right 0. Local right 11 goes to 52 + 4 x 11 = 96, and the remote words start at 180.
    Put(wire, 52, "00001801");                            // local 0 and 11, remote 0
    Put(api, 52, "01000000"), Put(api, 96, "01000000"), Put(api, 180, "01000000");
    // The address is stored last octet first: 40 01 A8 C0 reads backwards as 192.168.1.64.
    Put(wire, 56, "4001A8C0"), PutText(api, 308, "192.168.1.64");
    Put(wire, 60, "001122334455"), Put(api, 324, "001122334455");
    // Unused entries are not all zero on the application side, because a zero address still
    // becomes a text.
    for (size_t k = 1; k < 16; ++k) PutText(api, 4 + 328 * k + 304, "0.0.0.0");
    *wireOut = wire;
    *apiOut = api;
}

TEST(UserRecords, OldRecordRightsAndAddress) {
    Bytes wire, api;
    OldUsers(&wire, &api);
    ExpectBothWays(0x100C, wire, api);
}

TEST(UserRecords, ExtendedRecord) {
    Bytes wire(1220, 0), api(5444, 0);
    Put(wire, 0, "000004C4"), Put(api, 0, "44150000");
    PutText(wire, 4, "operator"), PutText(api, 4, "operator");
    PutText(wire, 36, "pw"), PutText(api, 36, "pw");
    // Bit 31 is remote right 31 - 12 = 19, found at 184 + 4 x 19.
    Put(wire, 52, "80001801");  // local 0 and 11, remote 0 and 19
    Put(api, 52, "01000000"), Put(api, 96, "01000000"), Put(api, 184, "01000000"), Put(api, 184 + 76, "01000000");
    Put(wire, 56, "00000011"), Put(api, 180, "11000000");
    // This word and the next cross over: wire 60 goes to 316 and wire 64 to 312. Copying them in
    // sequence would exchange their values.
    Put(wire, 60, "00000022"), Put(api, 316, "22000000");
    Put(wire, 64, "00000033"), Put(api, 312, "33000000");
    Put(wire, 68, "0302010A"), PutText(api, 320, "10.1.2.3");
    Put(wire, 72, "A0A1A2A3A4A5"), Put(api, 336, "A0A1A2A3A4A5");
    for (size_t k = 1; k < 16; ++k) PutText(api, 4 + 340 * k + 316, "0.0.0.0");
    ExpectBothWays(0x1018, wire, api);
}

TEST(UserRecords, DuplicateNamesAreRefusedBeforeTheSize) {
    // One set of an application record with two chosen names; entry is the distance between users
    // in that record.
    struct Case {
        const char *name;
        uint32_t id;
        size_t wireSize, apiSize, entry;
        bool badSize;
        const char *first;
        const char *second;
        SdkErrorCode error;  // 0: accepted
    };
    // The name fills its 32-byte field completely. The table below keeps pointers into this
    // string, so it must live as long as the table does.
    const std::string full32(32, 'u');
    // The second case has both faults and expects 79, which proves that names are compared before
    // the size is looked at. The comparison respects case, so op and Op may stand together.
    const Case cases[] = {
        {"old record", 0x100C, 1028, 5252, 328, false, "admin", "admin", 79},
        {"old record, size field wrong too", 0x100C, 1028, 5252, 328, true, "admin", "admin", 79},
        {"old record, size field wrong", 0x100C, 1028, 5252, 328, true, "admin", "guest", 17},
        {"extended record", 0x1018, 1220, 5444, 340, false, "op", "op", 79},
        {"extended record, other names", 0x1018, 1220, 5444, 340, false, "op", "Op", 0},
        {"32-byte names without a terminator", 0x1018, 1220, 5444, 340, false, full32.c_str(), full32.c_str(), 79},
        {"empty names never clash", 0x100C, 1028, 5252, 328, false, "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes api(c.apiSize, 0);
        const uint32_t size = c.badSize ? (uint32_t)c.apiSize - 4 : (uint32_t)c.apiSize;
        memcpy(api.data(), &size, 4);
        // Entries 3 and 7 are neither first nor adjacent, so a check that compares neighbours, or
        // everything with entry 0, would miss the pair.
        memcpy(api.data() + 4 + 3 * c.entry, c.first, strlen(c.first));
        memcpy(api.data() + 4 + 7 * c.entry, c.second, strlen(c.second));
        Bytes wire(c.wireSize, 0x5A);
        if (c.error) {
            ExpectRefused(c.id, wire, api, 0, c.error);
        } else {
            EXPECT_EQ(Convert(ConvertStep::Base, c.id, wire, api, 0), 0) << LastError();
        }
    }
}

// The V30 record keeps names and passwords scrambled with the XOR word of
// the settings file (90ae2338 in the test file, least significant byte first
// in memory: 38 23 ae 90).
class UserV30 : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SetLoginSecretsFile(m_secrets.Path().c_str()), 0); }
    void TearDown() override { SetLoginSecretsFile(nullptr); }
    // As a member it is constructed before SetUp and destroyed after TearDown, so its path can be
    // used while the test runs.
    PrivateSecrets m_secrets;
};

// A zero word XORed with the key is the key itself, so this is how four unused bytes of a name or
// password look on the wire.
constexpr const char *kScrambledZeros = "3823AE90";

void V30Users(Bytes *wireOut, Bytes *apiOut) {
    Bytes wire(7812, 0), api(25348, 0);
    Put(wire, 0, "00001E84"), Put(api, 0, "04630000");
    for (size_t k = 0; k < 32; ++k) {
        // Twelve words cover the 32 bytes of the name and the 16 of the password; unused users are
        // scrambled like the rest.
        for (size_t w = 0; w < 12; ++w) Put(wire, 4 + 244 * k + 4 * w, kScrambledZeros);
        PutEmptyPair(api, 4 + 792 * k + 624);
    }
    // "admin" and "12345", scrambled.
    Put(wire, 4, "5947C3F9 5623AE90"), PutText(api, 4, "admin");
    Put(wire, 36, "09119DA4 0D23AE90"), PutText(api, 36, "12345");
    Put(wire, 52, "00001801");
    // Here a right takes one byte, not a word: local 11 is at 52 + 11, and the remote rights begin
    // 32 bytes on, at 84.
    Put(api, 52, "01"), Put(api, 63, "01"), Put(api, 84, "01");  // local 0 and 11, remote 0
    Put(wire, 56, "01"), Put(api, 116, "01");                     // channel group 1, bit 0
    // The groups change their order: wire 72 to 79 is the third run of eight bytes from 56, but it
    // goes to 308, the fourth run of 64 from 116.
    Put(wire, 79, "80"), Put(api, 4 + 304 + 63, "01");            // group 4, bit 63
    Put(wire, 168, "02"), Put(api, 4 + 560 + 1, "01");            // group 8, bit 1
    Put(wire, 184, "4001A8C0"), PutText(api, 628, "192.168.1.64");
    Put(wire, 188, "20010DB8000000000000000000000001"), PutText(api, 644, "2001:db8::1");
    Put(wire, 208, "01020304"), Put(api, 772, "01020304");        // value 1, not swapped
    Put(wire, 212, "0506"), Put(api, 776, "0506");                // value 2, not swapped
    Put(wire, 214, "0708090A"), Put(api, 778, "0708090A");
    // Entry 31 named "zz".
    const size_t w31 = 4 + 244 * 31, a31 = 4 + 792 * 31;
    Put(wire, w31, "4259AE90"), PutText(api, a31, "zz");
    *wireOut = wire;
    *apiOut = api;
}

TEST_F(UserV30, NamesAndPasswordsScrambledOnTheDeviceSide) {
    Bytes wire, api;
    V30Users(&wire, &api);
    ExpectBothWays(0x1051, wire, api);
}

TEST_F(UserV30, EmptyAddressTextIsSentAsZero) {
    Bytes wire, api;
    V30Users(&wire, &api);
    // Removes the address text of user 0. A set must take this as zero and not fail on it.
    memset(api.data() + 628, 0, 16);
    Put(wire, 184, "00000000");
    ExpectSet(0x1051, api, wire);
}

TEST_F(UserV30, DuplicateNamesAndSizes) {
    Bytes wire, api;
    V30Users(&wire, &api);
    Bytes twice = api;
    // User 3 now has the name of user 0. The comparison works on the clear names of the
    // application record.
    PutText(twice, 4 + 792 * 3, "admin");
    ExpectRefused(0x1051, Bytes(7812, 0x5A), twice, 0, 79);
    Bytes badSize = api;
    Put(badSize, 0, "00630000");
    ExpectRefused(0x1051, Bytes(7812, 0x5A), badSize, 0, 17);
    Bytes badWire = wire;
    Put(badWire, 0, "00001E80");
    ExpectRefused(0x1051, badWire, Bytes(25348, 0x5A), 1, 6);
}

TEST_F(UserV30, WithoutTheXorWordNothingIsConverted) {
    // Setting a path to a file that does not exist still returns 0; the error appears at the first
    // conversion that needs the key.
    ASSERT_EQ(SetLoginSecretsFile((m_secrets.Dir() + "/missing.conf").c_str()), 0);
    Bytes wire, api;
    V30Users(&wire, &api);
    // The fill proves that a failed get clears the whole output, and not just that it left the
    // buffer untouched.
    Bytes out(25348, 0x5A);
    SetSdkLastError(0);
    EXPECT_EQ(Convert(ConvertStep::Base, 0x1051, wire, out, 1), -1);
    EXPECT_EQ(LastError(), 35);
    EXPECT_EQ(out, Bytes(25348, 0)) << "no half-converted credentials";
    // The same in the other direction, where the source holds clear names and passwords that must
    // not remain in the send buffer.
    Bytes sent(7812, 0x5A);
    EXPECT_EQ(Convert(ConvertStep::Base, 0x1051, sent, api, 0), -1);
    EXPECT_EQ(LastError(), 35);
    EXPECT_EQ(sent, Bytes(7812, 0)) << "no clear password left for the device";
}

}  // namespace
