// The work-state records against literal device and application bytes: the
// first-generation record in both device forms, the V30 record with its
// linked clients as address texts, the first-generation record lifted into
// the V30 one, and the video-analysis device's state with its size check.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertWorkState.h"

namespace {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::LastError;
using configtest::Put;
using configtest::PutLE32;
using configtest::PutText;

using Converter = std::function<int32_t(uint8_t *, size_t, uint8_t *, size_t, int32_t)>;

// First-generation application record as the sample below converts: word 0
// = 1, entries {k, 0x100 + k, 0x200 + k} for k < `items`, second-table entry
// 0 and the trailing fields.
Bytes FirstGenApi(uint32_t items) {
    // Word 0 takes 4 bytes and 16 entries of 12 bytes follow, so the second table starts at 4 +
    // 192 = 196. With eight items the bytes 100..195 stay zero.
    Bytes a(796, 0);
    PutLE32(a, 0, 1);
    for (uint32_t k = 0; k < items; ++k) {
        PutLE32(a, 4 + 12 * k, k);
        PutLE32(a, 8 + 12 * k, 0x100 + k);
        PutLE32(a, 12 + 12 * k, 0x200 + k);
    }
    // Byte fields keep their order on both sides, while words are swapped: the device's 00 00 00
    // 05 is 05 00 00 00 here.
    Put(a, 196, "01020304");
    PutLE32(a, 200, 5);
    PutLE32(a, 204, 6);
    PutLE32(a, 208, 0x0401A8C0);  // client words in host order
    PutLE32(a, 212, 0x0A000001);
    Put(a, 772, "101112131415161718191A1B1C1D1E1F AABBCCDD");
    PutLE32(a, 792, 0x12345678);
    return a;
}

// The device form of it: 796 bytes, or 700 with eight first-table entries.
Bytes FirstGenWire(bool old) {
    Bytes w(old ? 700 : 796, 0);
    const uint32_t items = old ? 8 : 16;
    // Eight entries fewer move the rest down by 96 bytes: 4 + 12 * 8 = 100 against 4 + 12 * 16 =
    // 196. The second table spans 576 bytes in both forms.
    const size_t links = old ? 100 : 196, status = old ? 676 : 772;
    Put(w, 0, "00000001");
    for (uint32_t k = 0; k < items; ++k) {
        char hex[32];
        // Eight hex digits per word spell the big-endian device bytes: k = 1 gives 00000001
        // 00000101 00000201.
        snprintf(hex, sizeof hex, "%08X%08X%08X", k, 0x100 + k, 0x200 + k);
        Put(w, 4 + 12 * k, hex);
    }
    Put(w, links, "01020304 00000005 00000006 0401A8C0 0A000001");
    Put(w, status, "101112131415161718191A1B1C1D1E1F AABBCCDD 12345678");
    return w;
}

struct GetCase {
    const char *name;
    Converter convert;
    Bytes wire;
    Bytes api;
};

TEST(WorkStateRecords, FirstGenerationFormsReadIntoTheSameRecord) {
    const GetCase cases[] = {
        {"796-byte device form", cfg::ConvertWorkState, FirstGenWire(false), FirstGenApi(16)},
        {"700-byte device form: entries 8..15 stay zero", cfg::ConvertWorkStateOld, FirstGenWire(true),
         FirstGenApi(8)},
    };
    for (const GetCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts as 0xEE, so a byte that the converter leaves unwritten differs from an
        // expected zero.
        Bytes wire = c.wire, api(796, 0xEE);
        ASSERT_EQ(c.convert(wire.data(), wire.size(), api.data(), api.size(), 1), 0) << LastError();
        EXPECT_EQ(FirstDifference(api, c.api), -1);
        // A get must leave the device record as it was, with no swapping in place.
        EXPECT_EQ(wire, c.wire);
    }
}

// V30 device entry 0 and 63 and the application bytes they become.
Bytes V30Wire() {
    // The 33 entries end at 4 + 396 = 400, the 64 device entries of 172 bytes at 11408, and the
    // 256 single bytes at 11664.
    Bytes w(11704, 0);
    Put(w, 0, "00000002");
    for (uint32_t k = 0; k < 33; ++k) {
        char hex[32];
        snprintf(hex, sizeof hex, "%08X%08X%08X", k, 0x100 + k, 0x200 + k);
        Put(w, 4 + 12 * k, hex);
    }
    // Filling just the first and the last entry makes a wrong stride show: entry 63 lies at 400 +
    // 10836 = 11236.
    for (size_t at : {(size_t)400, (size_t)400 + 172 * 63}) {
        // An entry has 12 leading bytes, six clients of 24 bytes up to 155, and the trailing
        // fields from 156.
        Put(w, at, "01020304 00000005 00000006");
        Put(w, at + 12, "0401A8C0 FE800000000000000000000000000001");  // client 0
        Put(w, at + 36, "C0A80105");                                    // client 1, no IPv6
        Put(w, at + 156, "00000007 09");
    }
    for (size_t i = 0; i < 256; ++i) w[11408 + i] = (uint8_t)i;
    Put(w, 11664, "0BADF00D 02");
    return w;
}
Bytes V30Api() {
    Bytes a(57760, 0);
    PutLE32(a, 0, 2);
    for (uint32_t k = 0; k < 33; ++k) {
        PutLE32(a, 4 + 12 * k, k);
        PutLE32(a, 8 + 12 * k, 0x100 + k);
        PutLE32(a, 12 + 12 * k, 0x200 + k);
    }
    for (size_t entry = 0; entry < 64; ++entry) {
        // An application entry takes 12 + 6 * 144 + 16 = 892 bytes, so the 64 entries end at
        // 57488.
        const size_t at = 400 + 892 * entry;
        // Every client's pair is written: empty words read as 0.0.0.0 and "::".
        for (size_t i = 0; i < 6; ++i) {
            PutText(a, at + 12 + 144 * i, "0.0.0.0");
            PutText(a, at + 28 + 144 * i, "::");
        }
        if (entry != 0 && entry != 63) continue;
        Put(a, at, "01020304");
        PutLE32(a, at + 4, 5);
        PutLE32(a, at + 8, 6);
        // Clears the default texts of clients 0 and 1 before their own are written; client 1 gets
        // its "::" back below.
        memset(a.data() + at + 12, 0, 144 * 2);
        PutText(a, at + 12, "192.168.1.4");
        PutText(a, at + 28, "fe80::1");
        // The IPv4 bytes of this record are printed last to first: C0 A8 01 05 reads 5.1.168.192.
        // The IPv6 bytes keep their order.
        PutText(a, at + 156, "5.1.168.192");
        PutText(a, at + 172, "::");
        PutLE32(a, at + 876, 7);
        a[at + 880] = 9;
    }
    for (size_t i = 0; i < 256; ++i) a[57488 + i] = (uint8_t)i;
    PutLE32(a, 57744, 0x0BADF00D);
    // The single device byte 02 is spread over two application bytes, lowest bit first.
    Put(a, 57748, "0001");  // bit 0 clear, bit 1 set
    return a;
}

TEST(WorkStateRecords, V30RecordWithClientAddressTexts) {
    Bytes wire = V30Wire();
    const Bytes before = wire;
    Bytes api(57760, 0xEE);
    ASSERT_EQ(cfg::ConvertWorkStateV30(wire.data(), wire.size(), api.data(), api.size(), 1), 0) << LastError();
    EXPECT_EQ(FirstDifference(api, V30Api()), -1);
    EXPECT_EQ(wire, before);
}

TEST(WorkStateRecords, FirstGenerationRecordLiftedIntoV30) {
    // The lift starts from the converted application record, not from device bytes, so its numeric
    // words go over unchanged.
    Bytes older = FirstGenApi(16);
    Bytes want(57760, 0);
    PutLE32(want, 0, 1);
    for (uint32_t k = 0; k < 16; ++k) {
        PutLE32(want, 4 + 12 * k, k);
        PutLE32(want, 8 + 12 * k, 0x100 + k);
        PutLE32(want, 12 + 12 * k, 0x200 + k);
    }
    for (size_t entry = 0; entry < 16; ++entry) {
        const size_t at = 400 + 892 * entry;
        // Only the 16 entries of the older record get default texts, and only for IPv4, since that
        // record holds no IPv6 address. Entries 16..63 stay zero, unlike after a V30 get.
        for (size_t i = 0; i < 6; ++i) PutText(want, at + 12 + 144 * i, "0.0.0.0");
    }
    Put(want, 400, "01020304");
    PutLE32(want, 404, 5);
    PutLE32(want, 408, 6);
    memset(want.data() + 412, 0, 32);
    PutText(want, 412, "192.168.1.4");  // device bytes 04 01 A8 C0
    PutText(want, 556, "1.0.0.10");     // device bytes 0A 00 00 01
    Put(want, 57488, "101112131415161718191A1B1C1D1E1F");
    // The first 16 bytes open the 256-byte table, and the four after them land 160 bytes in: 57488
    // + 160 = 57648.
    Put(want, 57648, "AABBCCDD");
    PutLE32(want, 57744, 0x12345678);
    // The lift writes FF to both flag bytes, where the V30 get above gives 00 or 01.
    Put(want, 57748, "FFFF");
    Bytes v30(57760, 0xEE);
    ASSERT_EQ(cfg::ConvertWorkStateToV30(older.data(), older.size(), v30.data(), v30.size(), 1), 0);
    EXPECT_EQ(FirstDifference(v30, want), -1);
}

Bytes VcaWire() {
    Bytes w(1000, 0);
    // The record starts with its own length: 0x3E8 = 1000.
    Put(w, 0, "000003E8 0304");
    Put(w, 8, "01000000 C0A80014");
    Put(w, 36, "0102 0304 05");
    return w;
}
Bytes VcaApi() {
    Bytes a(2920, 0);
    // The length word is the application record's own size, not the 1000 that came from the
    // device.
    PutLE32(a, 0, 2920);
    Put(a, 4, "0304");
    for (size_t k = 0; k < 16; ++k) {
        PutText(a, 6 + 172 * k + 4, "0.0.0.0");
        PutText(a, 6 + 172 * k + 20, "::");
    }
    a[6] = 1;
    memset(a.data() + 10, 0, 16);
    // Here the IPv4 bytes are printed first to last, unlike in the V30 record: C0 A8 00 14 reads
    // 192.168.0.20.
    PutText(a, 10, "192.168.0.20");
    // Two 16-bit values are swapped one by one, 01 02 to 02 01, and the last byte is copied.
    Put(a, 6 + 148, "0201 0403 05");
    return a;
}

TEST(WorkStateRecords, VcaDeviceStateAndItsSizeCheck) {
    Bytes wire = VcaWire(), api(2920, 0xEE);
    ASSERT_EQ(cfg::ConvertVcaDevWorkState(wire.data(), wire.size(), api.data(), api.size(), 1), 0) << LastError();
    EXPECT_EQ(FirstDifference(api, VcaApi()), -1);

    // The buffer still has 1000 bytes but the length word now says 999. That mismatch alone must
    // fail with error 6, before any output is written.
    Put(wire, 0, "000003E7");
    Bytes untouched(2920, 0xEE);
    EXPECT_EQ(cfg::ConvertVcaDevWorkState(wire.data(), wire.size(), untouched.data(), untouched.size(), 1), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(untouched, Bytes(2920, 0xEE));
}

TEST(WorkStateRecords, SetsShortRecordsAndTablesAreRefused) {
    std::string why;
    EXPECT_TRUE(cfg::ValidateWorkStateKinds(&why)) << why;
    struct Case {
        const char *name;
        Converter convert;
        size_t wire, api;
    } const cases[] = {
        {"first generation", cfg::ConvertWorkState, 796, 796},
        {"oldest", cfg::ConvertWorkStateOld, 700, 796},
        {"V30", cfg::ConvertWorkStateV30, 11704, 57760},
        {"lift", cfg::ConvertWorkStateToV30, 796, 57760},
        {"VCA", cfg::ConvertVcaDevWorkState, 1000, 2920},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire(c.wire, 0x11), api(c.api, 0x22);
        // A set converts nothing and sets no error.
        SetConfigLastError(0);
        EXPECT_EQ(c.convert(wire.data(), wire.size(), api.data(), api.size(), 0), -1);
        EXPECT_EQ(LastError(), 0);
        EXPECT_EQ(wire, Bytes(c.wire, 0x11));
        // A device record one byte short: 17, nothing written.
        EXPECT_EQ(c.convert(wire.data(), wire.size() - 1, api.data(), api.size(), 1), -1);
        EXPECT_EQ(LastError(), 17);
        // This covers the set as well, because its output was not compared above.
        EXPECT_EQ(api, Bytes(c.api, 0x22));
    }
}

}  // namespace
