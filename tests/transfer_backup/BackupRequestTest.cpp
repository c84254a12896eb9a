// Device requests of the backup kinds, built from caller records filled field
// by field; the expected bytes are written from the device layouts.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <vector>

#include "module/transfer/BackupRequest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills caller records by offset, converts them with BuildBackupRequest and compares the result
// with request bytes written out by hand. Put32, Put16 and PutDateTime write in host order for the
// record side, while PutBE32 writes the big-endian numbers of the request side. Record bytes that
// must not be sent get non-zero values, so a leak shows up as a difference. The last tests cover
// refused kinds and lengths, and the agreement between the two descriptions of each kind.
void Put32(Bytes &b, size_t at, uint32_t v) { memcpy(b.data() + at, &v, 4); }
void Put16(Bytes &b, size_t at, uint16_t v) { memcpy(b.data() + at, &v, 2); }
void PutBE32(Bytes &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}
// Copies no terminating zero; the zeroed buffer around the text provides it.
void PutText(Bytes &b, size_t at, const char *text) { memcpy(b.data() + at, text, strlen(text)); }
void PutDateTime(Bytes &b, size_t at, uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi, uint32_t s) {
    const uint32_t f[6] = {y, mo, d, h, mi, s};
    for (int i = 0; i < 6; ++i) Put32(b, at + 4 * i, f[i]);
}
// The rising values reveal a shifted copy. They wrap past 0xFF: 32 bytes from 0xF0 end at 0x0F.
void Fill(Bytes &b, size_t at, size_t n, uint8_t first) {
    for (size_t i = 0; i < n; ++i) b[at + i] = (uint8_t)(first + i);
}

// 2020-01-02 03:04:05 and 2020-01-02 04:00:00 in UTC.
constexpr uint32_t kStartSeconds = 1577934245;
constexpr uint32_t kEndSeconds = 1577937600;

// The expected seconds are UTC, so each test runs with TZ set to UTC; a conversion through the
// local zone then gives the same numbers on any machine.
class BackupRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tz = getenv("TZ");
        m_hadTz = tz != nullptr;
        // Copied before setenv, which may invalidate the pointer. m_hadTz separates an unset
        // variable from an empty one.
        if (tz) m_tz = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library takes up the restored zone only once tzset runs after the change.
        tzset();
    }
    static Bytes Build(int32_t kind, const Bytes &record) {
        // A byte the builder leaves unwritten stays 0xEE, so gaps in a request must be written as
        // zeros to match.
        Bytes out(kBackupRequestMax, 0xEE);
        const uint32_t n = BuildBackupRequest(kind, record.data(), (uint32_t)record.size(), out.data());
        // A refused request has length 0 and comes back as an empty vector.
        out.resize(n);
        return out;
    }
    static void ExpectSame(const Bytes &got, const Bytes &want) {
        // Unequal sizes end this function here, so the loop cannot read past the shorter vector.
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i]) {
                ADD_FAILURE() << "first difference at byte " << i << ": " << (int)got[i] << " != " << (int)want[i];
                return;
            }
    }
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(BackupRequestTest, ByNameSendsShortNamesAndSecondsPerEntry) {
    // A count, 20 entries of 188 bytes ending at 4 + 188 * 20 = 3764, then a 68-byte tail.
    Bytes r(3832, 0);
    Put32(r, 0, 3);
    // Entry 0: a 40-character name, both date-times, a value, a 32-character text, a byte.
    const size_t e = 4;
    PutText(r, e, "abcdefghijklmnopqrstuvwxyz0123456789WXYZ");
    PutDateTime(r, e + 100, 2020, 1, 2, 3, 4, 5);
    PutDateTime(r, e + 124, 2020, 1, 2, 4, 0, 0);
    Put32(r, e + 148, 0x01020304);
    Fill(r, e + 152, 32, 'A');
    r[e + 184] = 9;
    // Entry 19: a short name only.
    PutText(r, 4 + 188 * 19, "last");
    Fill(r, 3764, 32, 0x40);
    r[3796] = 0x71;
    r[3797] = 0x72;
    Fill(r, 3798, 34, 0x90);  // reserved: never sent

    Bytes w(1672, 0);
    PutBE32(w, 0, 3);
    // The 40-character name is cut to 32 bytes with no terminator; the start time follows directly
    // at 36.
    PutText(w, 4, "abcdefghijklmnopqrstuvwxyz012345");
    PutBE32(w, 36, kStartSeconds);
    PutBE32(w, 40, kEndSeconds);
    PutBE32(w, 44, 0x01020304);
    Fill(w, 48, 32, 'A');
    w[80] = 9;
    // Entry 19 lies beyond the count of 3 but is still expected, so the count does not limit what
    // is converted. Its empty date-times must become 0 seconds.
    PutText(w, 4 + 80 * 19, "last");
    Fill(w, 1604, 32, 0x40);
    w[1636] = 0x71;
    w[1637] = 0x72;
    ExpectSame(Build(BACKUP_BY_NAME, r), w);
}

TEST_F(BackupRequestTest, ByTimeMovesItsLastTwoBytesPastAZeroByte) {
    Bytes r(120, 0);
    Put32(r, 0, 5);
    PutDateTime(r, 4, 2020, 1, 2, 3, 4, 5);
    PutDateTime(r, 28, 2020, 1, 2, 4, 0, 0);
    Fill(r, 52, 32, 0x20);
    r[84] = 0x11;
    r[85] = 0x22;
    r[86] = 0x33;
    Fill(r, 87, 33, 0x80);  // never sent

    Bytes w(124, 0);
    // Unlike the by-name request, this one keeps each date-time as six separate words.
    const uint32_t words[13] = {5, 2020, 1, 2, 3, 4, 5, 2020, 1, 2, 4, 0, 0};
    for (int i = 0; i < 13; ++i) PutBE32(w, 4 * i, words[i]);
    Fill(w, 52, 32, 0x20);
    w[84] = 0x11;
    // Byte 85 stays zero, so the record's bytes 85 and 86 land one place later. Everything from 88
    // to 123 must be zero too.
    w[86] = 0x22;
    w[87] = 0x33;
    ExpectSame(Build(BACKUP_BY_TIME, r), w);
}

TEST_F(BackupRequestTest, PictureRequestCarriesItsOwnSizeAndRecordLabels) {
    Bytes r(8276, 0);
    Put32(r, 0, 12345);  // not sent: the request's size takes its place
    Put32(r, 4, 2);
    // First and last of the 50 entries, which proves the stride at both ends: 164 bytes in the
    // record, 144 in the request. Entry 49 is sent despite the count of 2.
    for (size_t i : {size_t(0), size_t(49)}) {
        const size_t e = 8 + 164 * i;
        Fill(r, e, 64, (uint8_t)(0x10 + i));
        PutDateTime(r, e + 64, 2020, 1, 2, 3, 4, 5);
        Put32(r, e + 88, 0xA0B0C0D0);
        Fill(r, e + 92, 40, 0x60);
        Fill(r, e + 132, 32, 0xF0);  // past the label: never sent
    }
    Fill(r, 8208, 32, 0x30);
    r[8240] = 0x55;  // never sent
    r[8241] = 0x66;

    Bytes w(7276, 0);
    PutBE32(w, 0, 7276);
    PutBE32(w, 4, 2);
    for (size_t i : {size_t(0), size_t(49)}) {
        const size_t o = 8 + 144 * i;
        Fill(w, o, 64, (uint8_t)(0x10 + i));
        PutBE32(w, o + 64, kStartSeconds);
        PutBE32(w, o + 68, 0xA0B0C0D0);
        Fill(w, o + 72, 40, 0x60);
    }
    Fill(w, 7208, 32, 0x30);
    // Byte 7240, in the place of the unsent 0x55, must be zero.
    w[7241] = 0x66;
    ExpectSame(Build(BACKUP_PICTURE, r), w);
}

TEST_F(BackupRequestTest, EventRestoreSwapsEachSegmentsFields) {
    Bytes r(364, 0);
    Put32(r, 0, 2);
    for (size_t i = 0; i < 2; ++i) {
        const size_t s = 4 + 80 * i;
        // Segments hold 1 to 12 and 101 to 112, so a mixed-up word or segment is noticed.
        for (size_t k = 0; k < 12; ++k) Put32(r, s + 4 * k, (uint32_t)(100 * i + k + 1));
        r[s + 48] = (uint8_t)(0x31 + i);
        r[s + 49] = (uint8_t)(0x41 + i);
        Put16(r, s + 50, (uint16_t)(0x1234 + i));
        Put32(r, s + 52, (uint32_t)(0x0A0B0C0D + i));
        Fill(r, s + 56, 24, 0x99);  // never sent
    }
    Bytes w(364, 0);
    PutBE32(w, 0, 2);
    for (size_t i = 0; i < 2; ++i) {
        const size_t o = 4 + 80 * i;
        for (size_t k = 0; k < 12; ++k) PutBE32(w, o + 4 * k, (uint32_t)(100 * i + k + 1));
        w[o + 48] = (uint8_t)(0x31 + i);
        w[o + 49] = (uint8_t)(0x41 + i);
        // The 16-bit field is swapped on its own: 0x1234 becomes 12 34, and 0x1235 in the second
        // segment 12 35.
        w[o + 50] = 0x12;
        w[o + 51] = (uint8_t)(0x34 + i);
        PutBE32(w, o + 52, (uint32_t)(0x0A0B0C0D + i));
    }
    ExpectSame(Build(BACKUP_INQUEST_RESUME, r), w);
}

TEST_F(BackupRequestTest, FileRecordCopiesItsTextsBehindItsSize) {
    Bytes r(196, 0);
    Put32(r, 0, 77);
    Fill(r, 4, 160, 1);
    r[164] = 0xC1;
    r[165] = 0xC2;
    Fill(r, 166, 30, 0xD0);  // never sent
    Bytes w(196, 0);
    // The request's own length, 196, replaces the 77 in the record.
    PutBE32(w, 0, 196);
    Fill(w, 4, 160, 1);
    w[164] = 0xC1;
    w[165] = 0xC2;
    ExpectSame(Build(BACKUP_FILE_RECORD, r), w);
}

TEST_F(BackupRequestTest, WrongKindsAndLengthsBuildNothing) {
    struct Case {
        int32_t kind;
        size_t length;
    };
    // Kinds 0 and 6 lie just outside the valid range and come with lengths that other kinds
    // accept, so the kind alone must cause the refusal. The remaining rows miss a valid length by
    // one byte.
    for (const Case &c : {Case{0, 120}, Case{6, 196}, Case{2, 121}, Case{2, 119}, Case{1, 3831}, Case{3, 8277}}) {
        SCOPED_TRACE(testing::Message() << c.kind << "/" << c.length);
        EXPECT_TRUE(Build(c.kind, Bytes(c.length, 0)).empty());
    }
    BackupKindInfo info;
    EXPECT_FALSE(GetBackupKindInfo(0, &info));
    EXPECT_FALSE(GetBackupKindInfo(6, &info));
}

}  // namespace

namespace {

TEST(BackupRequestRows, EveryKindValidates) {
    for (int32_t kind = BACKUP_BY_NAME; kind <= BACKUP_FILE_RECORD; ++kind) {
        const cfg::RecordKind *rows = GetBackupRequestKind(kind);
        ASSERT_NE(rows, nullptr);
        BackupKindInfo info;
        // Stops the test on failure, because info has no defined content to compare otherwise.
        ASSERT_TRUE(GetBackupKindInfo(kind, &info));
        // The conversion rows and BackupKindInfo both state the sizes of a kind; changing one
        // without the other fails here.
        EXPECT_EQ(rows->devSize, info.wireLength);
        EXPECT_EQ(rows->appSize, info.recordLength);
        std::string why;
        EXPECT_TRUE(cfg::ValidateRecordKind(*rows, &why)) << rows->name << ": " << why;
    }
    EXPECT_EQ(GetBackupRequestKind(0), nullptr);
    EXPECT_EQ(GetBackupRequestKind(6), nullptr);
}

}  // namespace
