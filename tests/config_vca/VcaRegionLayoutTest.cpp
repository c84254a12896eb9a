// The layouts of the analysis region and parameter records, pinned with
// literal fixtures: each record's device bytes and application bytes are
// written at the offsets of its layout (first and last item of every list,
// so a wrong stride shows too) and must convert into each other both ways.
// A get-then-set round trip alone cannot see an offset that is wrong the same
// way in both directions; these fixtures can.
#include <gtest/gtest.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertVcaCfg.h"

namespace {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;

int32_t Step(uint32_t id, Bytes &wire, Bytes &api, int32_t direction) {
    return cfg::ConvertVcaCfgParam(id, wire.data(), (uint32_t)wire.size(), api.data(), (uint32_t)api.size(),
                                   direction);
}

// ---- the pieces, each written at device offset d and application offset p ----

// The same bytes on both sides.
void Same(Bytes &w, size_t d, Bytes &a, size_t p, const std::string &hex) { Put(w, d, hex), Put(a, p, hex); }

// 0x1234 as a big-endian device word and a host-order application word.
void Word16(Bytes &w, size_t d, Bytes &a, size_t p) { Put(w, d, "1234"), PutLE16(a, p, 0x1234); }
void Word32(Bytes &w, size_t d, Bytes &a, size_t p) { Put(w, d, "12345678"), PutLE32(a, p, 0x12345678); }

// Two points: (0.5, 0.25) is 01F4 00FA in thousandths, (1.0, 0.125) is 03E8 007D.
void Line(Bytes &w, size_t d, Bytes &a, size_t p) {
    Put(w, d, "01F400FA" "03E8007D");
    PutFloat(a, p, 0.5f), PutFloat(a, p + 4, 0.25f), PutFloat(a, p + 8, 1.0f), PutFloat(a, p + 12, 0.125f);
}

// Polygon: the count word, point 0 and point 9 (the last).
void Polygon(Bytes &w, size_t d, Bytes &a, size_t p) {
    Put(w, d, "00000003" "01F400FA"), PutLE32(a, p, 3);
    PutFloat(a, p + 4, 0.5f), PutFloat(a, p + 8, 0.25f);
    Put(w, d + 40, "03E8007D");
    PutFloat(a, p + 76, 1.0f), PutFloat(a, p + 80, 0.125f);
}

// Filter: two bytes, rectangles (0.5, 0.25, 0.1, 0.2) at device 4 / application 4
// and (0, 0, 1, 1) at device 12 / application 20.
void Filter(Bytes &w, size_t d, Bytes &a, size_t p) {
    Same(w, d, a, p, "0203");
    Put(w, d + 4, "01F400FA006400C8" "0000000003E803E8");
    PutFloat(a, p + 4, 0.5f), PutFloat(a, p + 8, 0.25f), PutFloat(a, p + 12, 0.1f), PutFloat(a, p + 16, 0.2f);
    PutFloat(a, p + 28, 1.0f), PutFloat(a, p + 32, 1.0f);
}

// Schedule of 7 x 2 segments (56 bytes): the first and the last segment.
void Schedule(Bytes &w, size_t d, Bytes &a, size_t p) {
    Same(w, d, a, p, "01020304"), Same(w, d + 52, a, p + 52, "0A0B0C0D");
}

// Handling block: word 5, flags 0 and 95.
void Handling(Bytes &w, size_t d, Bytes &a, size_t p) {
    Put(w, d, "00000005" "010000000000000000000080"), PutLE32(a, p, 5);
    a[p + 4] = 1, a[p + 4 + 95] = 1;
}

// 64 channel flags: 0 and 63.
void Channels(Bytes &w, size_t d, Bytes &a, size_t p) {
    Put(w, d, "0100000000000080");
    a[p] = 1, a[p + 63] = 1;
}

// Address pair, reversed-octet form: 192.168.1.64 and fe80::1.
void Address(Bytes &w, size_t d, Bytes &a, size_t p) {
    Put(w, d, "4001A8C0" "FE800000000000000000000000000001");
    PutText(a, p, "192.168.1.64"), PutText(a, p + 16, "fe80::1");
}
// An address pair of zero bytes reads as these texts.
void ZeroAddress(Bytes &a, size_t p) { PutText(a, p, "0.0.0.0"), PutText(a, p + 16, "::"); }

// ---- the records ----

// 0x2022: 8 region items at device 4 + 168i / application 4 + 304i.
void Fill2022(Bytes &w, Bytes &a) {
    Put(w, 0, "0000056C"), PutLE32(a, 0, 2476);
    for (size_t i : {0, 7}) {
        const size_t d = 4 + 168 * i, p = 4 + 304 * i;
        Same(w, d, a, p, "11"), Same(w, d + 1, a, p + 1, "22");
        Word32(w, d + 4, a, p + 4);
        Filter(w, d + 8, a, p + 8);
        Polygon(w, d + 28, a, p + 44);
        Schedule(w, d + 72, a, p + 128);
        Handling(w, d + 128, a, p + 184);
    }
}

// 0x2023: 8 line items at device 4 + 96i / application 4 + 144i.
void Fill2023(Bytes &w, Bytes &a) {
    Put(w, 0, "0000032C"), PutLE32(a, 0, 1196);
    for (size_t i : {0, 7}) {
        const size_t d = 4 + 96 * i, p = 4 + 144 * i;
        Same(w, d, a, p, "33");
        PutText(w, d + 12, "gate line"), PutText(a, p + 12, "gate line");
        Line(w, d + 44, a, p + 44);
        Polygon(w, d + 52, a, p + 60);
    }
}

void Fill2024(Bytes &w, Bytes &a) {
    Put(w, 0, "000000F4"), PutLE32(a, 0, 428);
    Same(w, 4, a, 4, "04050607");
    Same(w, 8, a, 8, "A1"), Same(w, 39, a, 39, "A2");  // first and last of the 32 bytes
    Polygon(w, 40, a, 40);
    Same(w, 84, a, 124, "54"), Same(w, 85, a, 125, "55");
    Word16(w, 86, a, 126);
    Put(w, 88, "0001" "0002"), PutLE16(a, 128, 1), PutLE16(a, 130, 2);
    Filter(w, 92, a, 132);
    Schedule(w, 112, a, 168);
    Handling(w, 168, a, 224);
    Channels(w, 188, a, 324);
    Same(w, 204, a, 388, "CC");
}

// 0x2025: 8 filtered regions at device 16 + 68i / application 16 + 124i.
void Fill2025(Bytes &w, Bytes &a) {
    Put(w, 0, "00000294"), PutLE32(a, 0, 1108);
    Same(w, 4, a, 4, "0405060708090A0B");
    Put(w, 12, "0001" "0002"), PutLE16(a, 12, 1), PutLE16(a, 14, 2);
    for (size_t i : {0, 7}) {
        const size_t d = 16 + 68 * i, p = 16 + 124 * i;
        Same(w, d, a, p, "44");
        Filter(w, d + 4, a, p + 4);
        Polygon(w, d + 24, a, p + 40);
    }
}

// 0x2028: 33 items of 24 bytes at 4.
void Fill2028(Bytes &w, Bytes &a) {
    Put(w, 0, "00000344"), PutLE32(a, 0, 836);
    for (size_t i : {0, 32}) {
        const size_t at = 4 + 24 * i;
        Same(w, at, a, at, "5566");
        Word32(w, at + 8, a, at + 8);
        Put(w, at + 12, "0000ABCD"), PutLE32(a, at + 12, 0xABCD);
    }
}

void Fill2029(Bytes &w, Bytes &a) {
    Put(w, 0, "0000008C"), PutLE32(a, 0, 260);
    Address(w, 4, a, 4);
    Word16(w, 28, a, 148);
    Same(w, 30, a, 150, "77");
    Same(w, 32, a, 152, "B1"), Same(w, 63, a, 183, "B2");  // first and last of the 32 bytes
    Same(w, 64, a, 184, "C1"), Same(w, 79, a, 199, "C2");  // first and last of the 16 bytes
}

// 0x200E: 7 x 4 x 8 rule items at device 12 + 140i / application 12 + 240i.
// Event type 2 takes a polygon and the byte at union offset 44 (device) / 84.
void Fill200E(Bytes &w, Bytes &a) {
    Put(w, 0, "00007A8C"), PutLE32(a, 0, 53772);
    Same(w, 4, a, 4, "66");
    Put(w, 8, "0001" "0002"), PutLE16(a, 8, 1), PutLE16(a, 10, 2);
    for (size_t i : {0, 223}) {
        const size_t d = 12 + 140 * i, p = 12 + 240 * i;
        Same(w, d, a, p, "01");
        Same(w, d + 8, a, p + 8, "D1"), Same(w, d + 39, a, p + 39, "D2");
        Put(w, d + 40, "00000002"), PutLE32(a, p + 40, 2);
        Polygon(w, d + 44, a, p + 44);
        Same(w, d + 88, a, p + 128, "09");
        Filter(w, d + 104, a, p + 136);
    }
}

// 0x2007: 7 x 4 items at device 4 + 256i / application 4 + 496i: four bytes,
// then a stream-source block (device 252 / application 492 bytes) at 4 that
// writes its own size and holds two address blocks: the head block at 4
// (byte, address pair, u16 at device 28 / application 148, byte at 30 / 150)
// and the address block at device 104 / application 224.
void Fill2007(Bytes &w, Bytes &a) {
    Put(w, 0, "00001C04"), PutLE32(a, 0, 13892);
    for (size_t i = 0; i < 28; ++i) {
        const size_t d = 4 + 256 * i + 4, p = 4 + 496 * i + 4;
        Put(w, d, "000000FC"), PutLE32(a, p, 492);
        ZeroAddress(a, p + 4 + 4);
        ZeroAddress(a, p + 224);
    }
    for (size_t i : {0, 27}) {
        const size_t d = 4 + 256 * i, p = 4 + 496 * i;
        Same(w, d, a, p, "01020304");
        const size_t hd = d + 4 + 4, hp = p + 4 + 4;  // head block
        Same(w, hd, a, hp, "E1");
        Address(w, hd + 4, a, hp + 4);
        Word16(w, hd + 28, a, hp + 148);
        Same(w, hd + 30, a, hp + 150, "E2");
        const size_t bd = d + 4 + 104, bp = p + 4 + 224;  // address block
        Address(w, bd, a, bp);
        Put(w, bd + 24, "0102"), PutLE16(a, bp + 144, 0x0102);
        Same(w, bd + 26, a, bp + 146, "F1F2F3");
        Same(w, bd + 30, a, bp + 150, "F4F5F6F7");
        Same(w, bd + 36, a, bp + 156, "A1"), Same(w, bd + 99, a, bp + 219, "A2");
        Same(w, bd + 100, a, bp + 220, "B1"), Same(w, bd + 131, a, bp + 251, "B2");
        Same(w, bd + 132, a, bp + 252, "C1"), Same(w, bd + 147, a, bp + 267, "C2");
    }
}

struct LayoutCase {
    uint32_t id;
    size_t dev, app;
    void (*fill)(Bytes &w, Bytes &a);
    bool clearsOnGet;  // the application record is zero-filled before a get
    bool clearsOnSet;  // the device record is zero-filled before a set
};

const LayoutCase kLayouts[] = {
    {0x2022, 1388, 2476, &Fill2022, false, false},  {0x2023, 812, 1196, &Fill2023, false, false},
    {0x2024, 244, 428, &Fill2024, false, false},    {0x2025, 660, 1108, &Fill2025, true, true},
    {0x2028, 836, 836, &Fill2028, false, true},     {0x2029, 140, 260, &Fill2029, false, true},
    {0x200E, 31372, 53772, &Fill200E, false, false}, {0x2007, 7172, 13892, &Fill2007, false, false},
};

TEST(VcaRegionLayout, LiteralDeviceBytesAtTheLayoutOffsets) {
    for (const LayoutCase &c : kLayouts) {
        SCOPED_TRACE(std::to_string(c.id));
        Bytes wire(c.dev, 0), api(c.app, 0);
        c.fill(wire, api);

        Bytes w = wire, got(c.app, 0);
        ASSERT_EQ(Step(c.id, w, got, 1), 0) << "error " << LastError();
        EXPECT_EQ(FirstDifference(got, api), -1) << "get: first difference at this application offset";
        Bytes a = api, put(c.dev, 0);
        ASSERT_EQ(Step(c.id, put, a, 0), 0) << "error " << LastError();
        EXPECT_EQ(FirstDifference(put, wire), -1) << "set: first difference at this device offset";

        // Records that clear their target leave nothing of what it held.
        if (c.clearsOnGet) {
            Bytes dirty(c.app, 0xEE);
            ASSERT_EQ(Step(c.id, w, dirty, 1), 0);
            EXPECT_EQ(FirstDifference(dirty, api), -1) << "get into a used record";
        }
        if (c.clearsOnSet) {
            Bytes dirty(c.dev, 0xEE);
            ASSERT_EQ(Step(c.id, dirty, a, 0), 0);
            EXPECT_EQ(FirstDifference(dirty, wire), -1) << "set into a used record";
        }
    }
}

}  // namespace
