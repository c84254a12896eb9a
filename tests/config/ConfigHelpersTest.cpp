// The shared field conversions: IPv4 in both byte orders, IPv6, address
// pairs, thousandths with their rounding, points and rectangles, integer
// rectangles, device times and the built-in ability lists.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/ConfigBaseFun.h"

namespace {

using configtest::Bytes;
using configtest::Hex;

TEST(ConfigHelpers, Ipv4TextInBothByteOrders) {
    struct Case {
        int order;
        const char *wire;
    };
    for (const Case &c : {Case{kIpv4NetworkOrder, "C0A80140"}, Case{kIpv4ReversedOrder, "4001A8C0"}}) {
        SCOPED_TRACE(c.order);
        uint8_t wire[4] = {0};
        char text[16] = "192.168.1.64";
        ConvertIPv4Text(wire, text, 0, c.order);
        EXPECT_EQ(Bytes(wire, wire + 4), Hex(c.wire));
        char back[16];
        // The text takes 12 of the 16 characters. Filling the field with 'x' first means a zero in
        // the last byte can only come from the converter, which has to clear the whole field and
        // not just end the text.
        memset(back, 'x', sizeof(back));
        ConvertIPv4Text(wire, back, 1, c.order);
        EXPECT_STREQ(back, "192.168.1.64");
        EXPECT_EQ(back[15], 0) << "the rest of the field is zero";
    }
}

TEST(ConfigHelpers, BadIpv4TextsGiveZero) {
    // Each text breaks a different rule: an octet above 255, only three numbers, a minus sign, an
    // empty field, and letters. The wire starts as 1, 2, 3, 4, so the zeros show that a failed
    // parse still writes all four bytes.
    for (const char *text : {"192.168.1.256", "1.2.3", "-1.2.3.4", "", "a.b.c.d"}) {
        SCOPED_TRACE(text);
        uint8_t wire[4] = {1, 2, 3, 4};
        char field[16] = {0};
        strncpy(field, text, sizeof(field) - 1);
        ConvertIPv4Text(wire, field, 0, kIpv4NetworkOrder);
        EXPECT_EQ(Bytes(wire, wire + 4), Hex("00000000"));
    }
    // Leading blanks and text behind the fourth number are taken.
    uint8_t wire[4] = {0};
    char field[16] = " 10.1.2.3xyz";
    ConvertIPv4Text(wire, field, 0, kIpv4NetworkOrder);
    EXPECT_EQ(Bytes(wire, wire + 4), Hex("0A010203"));
}

TEST(ConfigHelpers, UnterminatedIpv4FieldIsReadWithinItsSixteenBytes) {
    struct {
        char field[16];
        char after[4];
    } record;
    // The two char arrays lie next to each other without padding, so a parser that ran past the
    // field would go on into the 5555 behind it.
    memcpy(record.field, "1.2.3.4444444444", 16);  // 16 characters, no terminator
    memcpy(record.after, "5555", 4);
    uint8_t wire[4] = {9, 9, 9, 9};
    ConvertIPv4Text(wire, record.field, 0, kIpv4NetworkOrder);
    EXPECT_EQ(Bytes(wire, wire + 4), Hex("00000000")) << "4444444444 is no octet; the bytes behind are not read";
}

TEST(ConfigHelpers, Ipv6AndAddressPair) {
    Bytes api(144, 0);
    memcpy(api.data(), "10.0.0.1", 8);
    memcpy(api.data() + 16, "2001:db8::1", 11);
    Bytes wire(20, 0xEE);
    ConvertIpAddress(wire.data(), api.data(), 0, kIpv4ReversedOrder);
    EXPECT_EQ(wire, Hex("0100000A 20010DB8000000000000000000000001"));
    // The 0x55 fill leaves no terminator in the buffer, so the string comparisons hold only if the
    // converter ends both texts itself.
    Bytes back(144, 0x55);
    ConvertIpAddress(wire.data(), back.data(), 1, kIpv4ReversedOrder);
    EXPECT_STREQ((const char *)back.data(), "10.0.0.1");
    EXPECT_STREQ((const char *)back.data() + 16, "2001:db8::1");
    // Not an IPv6 address: sixteen zero bytes.
    Bytes bad(144, 0);
    // The IPv4 field in front is left empty and gives four zero bytes of its own, so all 20 bytes
    // must lose their 0xEE fill.
    memcpy(bad.data() + 16, "not-an-address", 14);
    Bytes w2(20, 0xEE);
    ConvertIpAddress(w2.data(), bad.data(), 0, kIpv4NetworkOrder);
    EXPECT_EQ(w2, Bytes(20, 0));
}

TEST(ConfigHelpers, ThousandthsRoundAtTheFourthDecimal) {
    // The value is scaled by 1000 and rounded, not cut off: 1.2345 is 1234.5 thousandths and
    // becomes 1235 (0x04D3), while 1.2344 becomes 1234 (0x04D2). 65.535 is the largest value that
    // fits 16 bits.
    struct Case {
        float x;
        const char *u16;
    };
    // 1234, 1235, 20001, 65535 thousandths
    for (const Case &c : {Case{1.2345f, "04D3"}, Case{1.2344f, "04D2"}, Case{20.0006f, "4E21"}, Case{65.535f, "FFFF"},
                          Case{0.0f, "0000"}}) {
        SCOPED_TRACE(c.x);
        uint8_t w[2];
        FloatToMilliU16(w, c.x);
        EXPECT_EQ(Bytes(w, w + 2), Hex(c.u16));
    }
    uint8_t w[4];
    FloatToMilliU32(w, 1.2345f);
    EXPECT_EQ(Bytes(w, w + 4), Hex("000004D3"));
    // Halves round away from zero on the negative side too: -1234.5 becomes -1235. Adding a half
    // and truncating, which works for positive values, would give -1234 here.
    FloatToMilliI32(w, -1.2345f);  // -1235
    EXPECT_EQ(Bytes(w, w + 4), Hex("FFFFFB2D"));
    FloatToMilliI32(w, -1.2344f);  // -1234
    EXPECT_EQ(Bytes(w, w + 4), Hex("FFFFFB2E"));
    FloatToMilliI32(w, 1.2345f);
    EXPECT_EQ(Bytes(w, w + 4), Hex("000004D3"));
    EXPECT_FLOAT_EQ(MilliToFloat(65535), 65.535f);
    EXPECT_FLOAT_EQ(MilliToFloat(1500), 1.5f);
}

TEST(ConfigHelpers, RectangleRangeChecksOnSet) {
    uint8_t wire[8];
    struct Case {
        float r[4];
        bool ok;
    };
    // Only width and height are range checked. A width of 65.536 is 65536 thousandths, one more
    // than 16 bits hold, and a height of -0.001 is negative; both are refused. An x of 70.0 is
    // also too large for 16 bits but is accepted.
    const Case cases[] = {
        {{0.1f, 0.2f, 65.536f, 1.0f}, false},
        {{0.1f, 0.2f, 1.0f, -0.001f}, false},
        {{70.0f, 0.2f, 1.0f, 1.0f}, true},
        {{0.0f, 0.0f, 65.5f, 0.0f}, true},
    };
    for (const Case &c : cases) {
        memset(wire, 0xAB, sizeof(wire));
        float api[4];
        memcpy(api, c.r, sizeof(api));
        // The last error is cleared before each call, so the 17 read below must come from this
        // conversion and not from an earlier case.
        SetSdkLastError(0);
        const BOOL r = ConvertRectF(wire, api, 0);
        EXPECT_EQ(r, c.ok ? TRUE : FALSE);
        if (!c.ok) {
            SdkErrorCode code = 0;
            GetGlobalCtrl()->GetLastError(&code);
            EXPECT_EQ(code, 17);
            EXPECT_EQ(Bytes(wire, wire + 8), Hex("ABABABABABABABAB")) << "the wire is untouched";
        }
    }
    // x = 70.0 goes out as the low 16 bits of 70000 (0x11170).
    float api[4] = {70.0f, 0.5f, 1.0f, 2.0f};
    ASSERT_EQ(ConvertRectF(wire, api, 0), TRUE);
    EXPECT_EQ(Bytes(wire, wire + 8), Hex("1170 01F4 03E8 07D0"));
    float back[4];
    // Going back, x would be 4.464, because 0x1170 is 4464. A position of 65.536 or more therefore
    // does not survive the round trip, while y and height do.
    ConvertRectF(wire, back, 1);
    EXPECT_FLOAT_EQ(back[1], 0.5f);
    EXPECT_FLOAT_EQ(back[3], 2.0f);

    uint16_t rect[4] = {1, 0x0203, 0xFFFF, 7};
    // This converter reports success as 0, whereas ConvertRectF reports it as TRUE, so the two
    // results must not be tested in the same way. The values are only byte-swapped, without
    // scaling or a range check, and 0xFFFF passes.
    ASSERT_EQ(ConvertRectU16(wire, rect, 0), 0);
    EXPECT_EQ(Bytes(wire, wire + 8), Hex("0001 0203 FFFF 0007"));
}

// TZ belongs to the whole process, so the fixture saves it, fixes it for one test and puts it
// back. Otherwise the local-time results would depend on the machine, and later tests would
// inherit the changed zone.
class ConfigTime : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tz = getenv("TZ");
        // Whether TZ existed is kept apart from its text, because an unset TZ and an empty one
        // mean different things to the C library.
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        // POSIX zone strings count offsets westward, so -1 means one hour ahead of UTC. The tzset
        // call after it makes the C library take up the new value.
        setenv("TZ", "CET-1", 1);  // a fixed offset of one hour, no daylight saving
        tzset();
    }
    void TearDown() override {
        if (m_hadTz)
            setenv("TZ", m_tz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    bool m_hadTz = false;
    std::string m_tz;
};

TEST_F(ConfigTime, SecondsAndTheSixFields) {
    // 2011-03-04 05:06:07 UTC = 0x4D70733F seconds
    uint8_t wire[4];
    memcpy(wire, Hex("4D70733F").data(), 4);
    uint32_t utc[6] = {0};
    // The third argument is the direction, 1 for wire to fields. The fourth picks the clock: 1
    // gives UTC and 0 gives local time, which is why the hour is 5 here and 6 in the next read.
    ASSERT_EQ(ConvertTimeSeconds(wire, utc, 1, 1), 0);
    const uint32_t wantUtc[6] = {2011, 3, 4, 5, 6, 7};
    EXPECT_EQ(memcmp(utc, wantUtc, sizeof(utc)), 0);
    uint32_t local[6] = {0};
    ASSERT_EQ(ConvertTimeSeconds(wire, local, 1, 0), 0);
    const uint32_t wantLocal[6] = {2011, 3, 4, 6, 6, 7};
    EXPECT_EQ(memcmp(local, wantLocal, sizeof(local)), 0);
    // A set reads the fields as local time.
    uint8_t out[4] = {0};
    // The local 06:06:07 goes back to 05:06:07 UTC, the same seconds the test started from.
    ASSERT_EQ(ConvertTimeSeconds(out, local, 0, 0), 0);
    EXPECT_EQ(Bytes(out, out + 4), Hex("4D70733F"));
    // No time on the wire: -1 and the record untouched.
    uint8_t zero[4] = {0, 0, 0, 0};
    uint32_t kept[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(ConvertTimeSeconds(zero, kept, 1, 1), -1);
    EXPECT_EQ(kept[0], 1u);
    EXPECT_EQ(ConvertTimeSeconds(nullptr, kept, 1, 1), -1);
}

TEST_F(ConfigTime, YearOrMonthBeyondTheCalendarRecordGivesTheFailureValue) {
    // Year - 1900 and month - 1 of these do not fit the calendar record: the
    // conversion fails and its -1 is stored.
    struct Case {
        const char *what;
        uint32_t year, month;
    };
    // Read as signed 32-bit numbers, these values drop below the range of int once the offset is
    // taken away. 0x80000000 + 1899 is -2147481749, and minus 1900 that is -2147483649, just one
    // below the smallest int, so this case marks the edge.
    const Case cases[] = {
        {"year 0x80000000", 0x80000000u, 1},
        {"year 0x80000000 + 1899", 0x80000000u + 1899, 1},
        {"month 0x80000000", 2011, 0x80000000u},
        {"both", 0x80000000u, 0x80000000u},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t api[6] = {c.year, c.month, 4, 5, 6, 7};
        uint8_t wire[4] = {0};
        // The converter still returns 0 for such a date, so a caller can tell the failure only by
        // the FFFFFFFF on the wire.
        ASSERT_EQ(ConvertTimeSeconds(wire, api, 0, 0), 0);
        EXPECT_EQ(Bytes(wire, wire + 4), Hex("FFFFFFFF"));
    }
}

TEST(ConfigHelpers, IndexNameItem) {
    Bytes wire = Hex("00000007 56474100000000000000000000000000000000000000000000000000000000 00 000000FF");
    ASSERT_EQ(wire.size(), 40u);
    // The application item is 52 bytes: the index at 0, the name at 4, the value at 36 and 12 more
    // bytes from 40. The device item ends after the value, at 40 bytes.
    Bytes api(52, 0xCC);
    ASSERT_EQ(ConvertIndexNameItem(wire.data(), api.data(), 1), 0);
    uint32_t index, value;
    memcpy(&index, api.data(), 4);
    memcpy(&value, api.data() + 36, 4);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(value, 255u);
    EXPECT_STREQ((const char *)api.data() + 4, "VGA");
    EXPECT_EQ(api[40], 0xCC) << "the trailing 12 bytes are not touched";
    Bytes back(40, 0);
    ConvertIndexNameItem(back.data(), api.data(), 0);
    EXPECT_EQ(back, wire);
}

TEST(ConfigHelpers, BuiltInAbilityLists) {
    // The record opens with its size and the number of lists, and the lists start at offset 8.
    // Each takes 13352 bytes, a 40-byte head plus 256 items of 52 bytes. The size word 160232 is 8
    // + 12 * 13352, so there is room for twelve lists although seven are filled.
    Bytes record(kAbilityListRecordSize, 0);
    ASSERT_EQ(BuildAbilityType0400Default(record.data()), 0);
    auto u32 = [&](size_t offset) {
        uint32_t v;
        memcpy(&v, record.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(u32(0), 160232u);
    EXPECT_EQ(u32(4), 7u);
    const uint32_t counts[7] = {3, 31, 31, 31, 17, 2, 27};
    for (uint32_t i = 0; i < 7; ++i) {
        const size_t list = 8 + i * 13352;
        EXPECT_EQ(u32(list), i) << "list type";
        EXPECT_EQ(u32(list + 36), counts[i]);
    }
    const size_t bitrates = 8 + 6 * 13352;
    // List 6 has 27 items, so the last is item 26. An item starts with its index, and its name
    // follows 4 bytes later.
    const size_t last = bitrates + 40 + 26 * 52;
    EXPECT_EQ(u32(last), 0xFFFFFFFFu);
    EXPECT_STREQ((const char *)record.data() + last + 4, "SelfDef");
    // Resolution list: index 41 is the last, "HD_Q".
    const size_t resolutions = 8 + 1 * 13352;
    // The index stored in an item is not its position: the 31st resolution, at position 30,
    // carries index 41.
    EXPECT_EQ(u32(resolutions + 40 + 30 * 52), 41u);
    EXPECT_STREQ((const char *)record.data() + resolutions + 40 + 30 * 52 + 4, "HD_Q");

    Bytes ex(kAbilityListRecordSize, 0);
    ASSERT_EQ(BuildAbilityType0402Default(ex.data()), 0);
    // The u32 helper reads from `record`, so the first 16 bytes of the second result are copied
    // there to reuse it. The rest of `record` still holds the first result, which is why the
    // values further in are read from `ex` directly.
    memcpy(record.data(), ex.data(), 16);
    EXPECT_EQ(u32(0), 160232u);
    EXPECT_EQ(u32(4), 1u);
    uint32_t type, count;
    memcpy(&type, ex.data() + 8, 4);
    memcpy(&count, ex.data() + 8 + 36, 4);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(count, 23u);
    EXPECT_STREQ((const char *)ex.data() + 8 + 40 + 9 * 52 + 4, "HD1080(1920*1080)");
}

}  // namespace
