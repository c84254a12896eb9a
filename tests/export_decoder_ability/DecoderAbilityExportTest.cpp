// The ability export against simulated decoders of three generations: the
// binary decoder and matrix ability records converted, the older types asked
// of older decoders and lifted into the newer records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimAbility.h"
#include "DevSimDecoder.h"
#include "LoginTestUtil.h"
#include "config_decoder/DecoderFixture.h"

namespace {

using decodertest::Build;
using decodertest::Place;
using logintest::Bytes;
using logintest::LastError;

// Three firmware versions pick the generation of ability record the simulated decoder knows; the
// version is also what makes the export ask for an older type.
constexpr uint32_t kOldDecoder = 0x04000000;
constexpr uint32_t kV40Decoder = 0x040028C1;
constexpr uint32_t kV41Decoder = 0x04012E05;

class DecoderAbilityExport : public logintest::LoginTest {
protected:
    // Called once for each case, so a case talks to a device of its own version. The ability
    // records are installed before the login, so a request made by the login itself would already
    // find them. The responder is kept in m_device because Ask reads from it what the device was
    // asked for.
    LONG LoginTo(uint32_t version) {
        devsim::LoginConfig config;
        config.deviceVersion = version;
        StartDevice(config);
        m_device = devsim::AbilityResponder::Create();
        devsim::AddDecoderAbilities(*m_device, version);
        m_device->Install(*m_sim);
        const LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Asks `type` into a buffer of `outLen` bytes; the type the device was asked for in `*asked`.
    bool Ask(LONG u, uint32_t type, size_t outLen, Bytes *out, uint32_t *asked) {
        // Eight guard bytes of 0x77 follow the outLen bytes the export is told about; a changed
        // guard byte shows a write past the caller's length.
        Bytes buffer(outLen + 8, 0x77);
        const bool ok = NET_VIG_GetDeviceAbility(u, type, nullptr, 0, reinterpret_cast<char *>(buffer.data()),
                                                 (DWORD)outLen);
        EXPECT_EQ(Bytes(buffer.begin() + outLen, buffer.end()), Bytes(8, 0x77)) << "nothing behind the output";
        // Copied after a failure too, since RefusedRecords checks what a refused call leaves in
        // the buffer.
        out->assign(buffer.begin(), buffer.begin() + outLen);
        // The last request counts, because earlier ones may come from the login or a former Ask.
        // If an export refuses without asking the device, this still names an earlier request, so
        // `asked` has a meaning only after a call that did ask.
        const auto requests = m_device->Requests();
        *asked = requests.empty() ? 0 : requests.back().type;
        return ok;
    }
    std::shared_ptr<devsim::AbilityResponder> m_device;
};

// `type` is what the caller asks for and `asked` what the device must see; they differ where an
// older record is converted. `want` lists expected bytes as {offset, hex}, in the order they lie
// in memory.
struct AskCase {
    const char *name;
    uint32_t version;
    uint32_t type;
    uint32_t asked;
    size_t outLen;
    std::vector<Place> want;
};

std::vector<Place> OldSubsystems() {
    std::vector<Place> p = {{0, "00004398"}, {24, "03000000"}, {32, "341256789abc"}, {232, "06000001"},
                            {240, "341278569abc"}, {440, "09000002"}, {448, "12345678bc9a"}, {24984, "aabbcc"}};
    // Entries are 208 bytes from offset 24, so entry 1 starts at 232 and entry 2 at 440. Their
    // fourth byte holds the number 0, 1 or 2; entries 3 to 79 hold ff there, the first at 24 + 624
    // + 3 = 651. The place at 24984 lies behind 120 entries: 24 + 208 * 120.
    for (size_t e = 3; e < 80; ++e) p.push_back({24 + 208 * e + 3, "ff"});
    return p;
}

// Type 0x230 stands here twice: the old decoder is asked for 0x210, the V40 one for 0x230 itself,
// and both fill the same 25624 bytes. Entry 119 in the V40 row is the last one before the tail at
// 24984.
const AskCase kCases[] = {
    {"0x230 of an old decoder: its 0x210 record, entries numbered", kOldDecoder, 0x230, 0x210, 25624, OldSubsystems()},
    {"0x260 of an old decoder: built from its 0x200 record", kOldDecoder, 0x260, 0x200, 1184,
     {{4, "060203"}, {12, "0201"}, {16, "3c2c21033c800104"}, {144, "0109"}, {276, "0119"}, {280, "3c800104"},
      {408, "001d"}, {412, "3c8001043c680105"}, {540, "00010000"}, {544, "t:VGA"}, {556, "01010000"},
      {560, "t:BNC-1"}, {572, "01020000"}, {576, "t:BNC-2"}, {588, "02010000"}, {592, "t:HDMI"}}},
    {"0x270 of an old decoder: built from its 0x220 record", kOldDecoder, 0x270, 0x220, 4032,
     {{4, "0102"}, {668, "0102030405"}, {676, "3c2c21033c8001043ce00105"}, {1188, "0100000000000001"},
      {1196, "t:OUT-1"}}},
    {"0x230 of a V40 decoder", kV40Decoder, 0x230, 0x230, 25624,
     {{0, "00006238"}, {24 + 208 * 119, "09"}, {24 + 208 * 119 + 12, "3412"}, {24990, "02010403"}}},
    {"0x260 of a V41 decoder", kV41Decoder, 0x260, 0x260, 1184, {{12, "0102abcd01000000"}, {540, "t:SCREEN-1"}}},
    {"0x240", kV41Decoder, 0x240, 0x240, 868, {{4, "0100000002000000"}, {32, "0201040305"}}},
    {"0x211", kV41Decoder, 0x211, 0x211, 144, {{4, "010000000200000003000000"}, {16, "0a0b0c"}, {44, "0d0e"}}},
    {"0x600", kV41Decoder, 0x600, 0x600, 608, {{4, "01"}, {24, "01000000"}, {550, "01000200"}}},
    {"0x610", kV41Decoder, 0x610, 0x610, 456, {{4, "0102030405"}, {28, "01020300"}, {32, "05000000"}}},
};

TEST_F(DecoderAbilityExport, RecordsOfEveryGeneration) {
    for (const AskCase &c : kCases) {
        SCOPED_TRACE(c.name);
        const LONG u = LoginTo(c.version);
        ASSERT_GE(u, 0);
        Bytes out;
        uint32_t asked = 0;
        ASSERT_TRUE(Ask(u, c.type, c.outLen, &out, &asked)) << "error " << LastError();
        EXPECT_EQ(asked, c.asked);
        // FirstDifference gives -1 when the two records are equal.
        EXPECT_EQ(configtest::FirstDifference(out, Build(c.outLen, c.want)), -1);
        NET_VIG_Logout(u);
    }
}

TEST_F(DecoderAbilityExport, RefusedRecords) {
    const LONG u = LoginTo(kV41Decoder);
    ASSERT_GE(u, 0);
    Bytes out;
    uint32_t asked = 0;
    // The caller's buffer must hold the whole 0x600 record.
    EXPECT_FALSE(Ask(u, 0x600, 600, &out, &asked));
    // 600 is 8 bytes short of the 608 the table uses for this type.
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // A 0x240 record whose size word is wrong: error 6, the record stays zero.
    std::string bad = devsim::DecoderAbilityRecord(0x240);
    // 868 is 0x0364 with the high byte first, so turning byte 3 from 0x64 into 0x63 makes the size
    // word 867 while the length of the reply stays right.
    bad[3] = 0x63;
    m_device->Answer(0x240, bad);
    EXPECT_FALSE(Ask(u, 0x240, 868, &out, &asked));
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(out, Bytes(868, 0));
    // A V41 decoder answers 0x270 with the newer record, which is not converted: refused.
    m_device->Answer(0x270, std::string(4032, '\1'));
    // 4032 bytes is the length with which 0x270 succeeds on the old decoder, so the size of the
    // buffer is not what is refused here.
    EXPECT_FALSE(Ask(u, 0x270, 4032, &out, &asked));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
}

}  // namespace
