// Batch configuration: the condition lists a batch request sends, the status
// list a device answers with, and the batch record lists, each against
// literal device and application records (a get and a set of the same
// fixture), plus the item counts and sizes a list refuses.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "common/SdkLogCapture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/CfgParam.h"
#include "module/config/ConfigChain.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertBatchCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::Cat;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;
using configtest::Repeat;

// The converters' log lines, at debug level.
class ConverterLog : public SdkLogCapture {
public:
    ConverterLog() {
        InitSdkLog();
        SetSdkLogLevel(SDK_LOG_DEBUG);
    }
};

// ---- conditions ----------------------------------------------------------------------------------------------

// Runs the condition conversion of `command` into a send buffer of `sendLen` bytes.
int32_t Conditions(uint32_t command, uint32_t count, Bytes &cond, Bytes *send, size_t sendLen) {
    // The buffer starts as zeros, so a byte the converter leaves alone reads as zero, and a write
    // past the expected data shows up when the caller compares the tail.
    send->assign(sendLen, 0);
    CFG_PARAM p;
    memset(&p, 0, sizeof p);
    p.dwCommand = command;
    p.dwItemCount = count;
    // An empty condition goes in as a null pointer with length 0, because data() of an empty
    // vector need not be null. The "no conditions" case depends on this to get the NULL line
    // logged.
    p.struCondBuf = {cond.empty() ? nullptr : cond.data(), (uint32_t)cond.size()};
    p.struSendProBuf = {send->data(), (uint32_t)send->size()};
    return ConvertCfgCondHostToNet(&p);
}

// An application condition of `size` bytes: its size word, then the words
// and bytes given (host order).
Bytes ApiCond(uint32_t size, uint32_t sizeWord, uint32_t w4, uint32_t w8) {
    // `size` is the real length and `sizeWord` the length the record claims, so a case can pass 20
    // bytes that say 21. `size` must be at least 12, or the word at 8 would fall outside the
    // record.
    Bytes b(size, 0);
    PutLE32(b, 0, sizeWord);
    PutLE32(b, 4, w4);
    PutLE32(b, 8, w8);
    return b;
}

TEST(BatchConditions, EachConditionRecordOnTheWire) {
    // Stream identifier (72): 32 bytes, a word, the rest zero.
    Bytes stream(72, 0xCC);
    // Bytes 40-71 keep the 0xCC filler while the wire record expects zeros there, so a converter
    // that copied the whole record would fail.
    PutLE32(stream, 0, 72);
    // The text is shorter than its 32 bytes. Clearing them first keeps 0xCC from following it,
    // since the wire side has zero padding up to byte 35.
    memset(stream.data() + 4, 0, 32);
    PutText(stream, 4, "stream-id-1");
    PutLE32(stream, 36, 0x01020304);
    Bytes streamWire(72, 0);
    Put(streamWire, 0, "00000048");
    PutText(streamWire, 4, "stream-id-1");
    Put(streamWire, 36, "01020304");

    // Filler remains at 44-75 and 80-111, where the wire record is zero: the size, the word at 4,
    // the text and the words at 40 and 76 are all that may travel.
    Bytes compression(112, 0xCC);
    PutLE32(compression, 0, 112);
    PutLE32(compression, 4, 2);
    memset(compression.data() + 8, 0, 32);
    PutText(compression, 8, "multi");
    PutLE32(compression, 40, 0x11);
    PutLE32(compression, 76, 0x22);
    Bytes compressionWire(112, 0);
    Put(compressionWire, 0, "00000070 00000002");
    PutText(compressionWire, 8, "multi");
    Put(compressionWire, 40, "00000011");
    Put(compressionWire, 76, "00000022");

    Bytes channel = ApiCond(28, 28, 5, 6);
    Bytes cond9010 = Hex("01000000 02000000 7F");

    struct Case {
        const char *name;
        uint32_t command;
        uint32_t count;
        Bytes cond;
        size_t sendLen;
        Bytes expected;  // the start of the send buffer; the rest stays zero
    };
    // With a count prefix the send buffer is 4 bytes plus the wire conditions: 4 + 2 x 72 = 148
    // for two stream identifiers, 4 + 2 x 4 = 12 for two list words. 3224 sends a single condition
    // even for count 3, hence 4 + 20 = 24. Commands 6405, 9009, 9010 and 1147 write no prefix, so
    // their data starts at byte 0.
    const Case cases[] = {
        {"6017 count 0: prefix 0 and one stream identifier", 6017, 0, stream, 76, Cat({Hex("00000000"), streamWire})},
        {"6020 count 2", 6020, 2, Cat({stream, stream}), 148, Cat({Hex("00000002"), streamWire, streamWire})},
        {"3216 compression condition", 3216, 1, compression, 116, Cat({Hex("00000001"), compressionWire})},
        {"3224 count 3: prefix 3 and exactly one condition", 3224, 3, ApiCond(20, 20, 1, 2), 24,
         Hex("00000003 00000014 00000001 00000002")},
        {"3225 count 1", 3225, 1, ApiCond(20, 20, 7, 8), 24, Hex("00000001 00000014 00000007 00000008")},
        {"3017 video trigger: bytes 12-27 not written", 3017, 1, ApiCond(28, 28, 9, 10), 32,
         Cat({Hex("00000001 0000001C 00000009 0000000A"), Bytes(16, 0)})},
        {"5073 overlap", 5073, 1, ApiCond(28, 28, 3, 4), 32, Hex("00000001 0000001C 00000003 00000004")},
        {"6105 default video", 6105, 1, ApiCond(44, 44, 1, 2), 48, Hex("00000001 0000002C 00000001 00000002")},
        {"6405 channel condition: 12 bytes, no prefix", 6405, 1, channel, 28, Hex("0000001C 00000005 00000006")},
        {"9009: the two words alone", 9009, 1, ApiCond(28, 28, 0xA, 0xB), 8, Hex("0000000A 0000000B")},
        {"9010: words swapped, byte kept", 9010, 1, cond9010, 9, Hex("00000001 00000002 7F")},
        {"1147: the first word alone", 1147, 1, Hex("04030201 FFFFFFFF"), 4, Hex("01020304")},
        {"9001 u32 list", 9001, 2, Hex("01000000 02000000"), 12, Hex("00000002 00000001 00000002")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, while Conditions takes a buffer it can pass on as writable, so each
        // case works on a copy.
        Bytes cond = c.cond;
        Bytes send;
        ASSERT_EQ(Conditions(c.command, c.count, cond, &send, c.sendLen), 0) << "error " << LastError();
        // Both slices are cut at the length of `expected`, which therefore must not exceed
        // sendLen. Together they cover the whole buffer: first the converted bytes, then the zeros
        // left from the allocation.
        EXPECT_EQ(FirstDifference(Bytes(send.begin(), send.begin() + (long)c.expected.size()), c.expected), -1);
        EXPECT_EQ(Bytes(send.begin() + (long)c.expected.size(), send.end()),
                  Bytes(send.size() - c.expected.size(), 0));
    }
}

TEST(BatchConditions, AllItemsWritesThePrefixAlone) {
    Bytes none;
    Bytes send;
    // For this command 0xFFFFFFFF stands for all items: no condition is needed and 4 bytes of
    // buffer are enough. It is not general, as 6017 refuses the same count with error 17 in
    // RefusedConditions.
    ASSERT_EQ(Conditions(9001, 0xFFFFFFFF, none, &send, 4), 0);
    EXPECT_EQ(send, Hex("FFFFFFFF"));
}

TEST(BatchConditions, RefusedConditions) {
    Bytes stream(72, 0);
    PutLE32(stream, 0, 72);
    // The first record stays valid and the size word of the second, at byte 72, becomes 71. The
    // refusal thus shows that the size is checked per condition and not just on the first.
    Bytes shortSecond = Cat({stream, stream});
    PutLE32(shortSecond, 72, 71);
    struct Case {
        const char *name;
        uint32_t command;
        uint32_t count;
        Bytes cond;
        size_t sendLen;
        SdkErrorCode error;  // -1: the converter sets none of its own
        const char *log;     // the line logged, or null
    };
    // Each case breaks one thing and keeps the rest large enough. Two stream identifiers need 144
    // bytes of conditions and 148 of send buffer, so 72 bytes of conditions fail although the
    // buffer would do; one identifier needs 76 bytes, so 75 is the nearest length that fails.
    const Case cases[] = {
        {"6019 second condition of size 71", 6019, 2, shortSecond, 148, -1,
         "ConvertStreamInfoHostToNet size[71] is wrong"},
        {"3224 condition size 21", 3224, 1, ApiCond(20, 21, 0, 0), 24, 6, "ConvertPrestcfgHostToNet size[21] is wrong"},
        {"6405 condition size 27", 6405, 1, ApiCond(28, 27, 0, 0), 28, 17, nullptr},
        {"9009 condition size 8", 9009, 1, ApiCond(28, 8, 0, 0), 8, 6, nullptr},
        {"6017 conditions shorter than the count", 6017, 2, stream, 148, 17, nullptr},
        {"6017 send buffer one byte short", 6017, 1, stream, 75, 17, nullptr},
        {"6017 a count the buffers cannot hold", 6017, 0xFFFFFFFF, stream, 148, 17, nullptr},
        {"6017 no conditions", 6017, 1, Bytes(), 76, 17, "ConvertCfgCondHostToNet buffer is NULL"},
        {"a command without condition converter", 1234, 1, stream, 76, 17, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConverterLog log;
        // Set before each call so that a refusal which sets no error can be told from one that
        // does: in the 6019 case the -1 must still be there afterwards.
        SetSdkLastError(-1);
        Bytes cond = c.cond;
        Bytes send;
        EXPECT_EQ(Conditions(c.command, c.count, cond, &send, c.sendLen), -1);
        EXPECT_EQ(LastError(), c.error);
        // A case without a log text asserts the reverse, that no line containing "is wrong" was
        // logged. This separates a size refusal that only sets an error, as for 6405, from one
        // that also logs, as for 3224.
        EXPECT_EQ(log.Contains(c.log ? c.log : "is wrong"), c.log != nullptr);
    }
}

TEST(BatchConditions, StatusListBecomesErrorCodes) {
    // Device statuses 1 (done) and 13 (not supported): SDK codes 0 and 23.
    const Bytes wire = Hex("00000001 0000000D");
    uint32_t api[2] = {99, 99};
    ASSERT_EQ(ConvertCfgStatusNetToHost(2, wire.data(), api, 8), 0);
    EXPECT_EQ(api[0], 0u);
    EXPECT_EQ(api[1], 23u);
    EXPECT_EQ(LastError(), 23) << "the last item's code";
    // Count 0 converts one status; a list shorter than the count is read as far as it goes.
    uint32_t one[2] = {99, 99};
    // The input starts at the second status, 13, so the result 23 cannot come from the first one.
    // The second output word must keep its 99, as only one status is converted.
    ASSERT_EQ(ConvertCfgStatusNetToHost(0, wire.data() + 4, one, 4), 0);
    EXPECT_EQ(one[0], 23u);
    EXPECT_EQ(one[1], 99u);
    EXPECT_EQ(ConvertCfgStatusNetToHost(1, nullptr, api, 4), -1);
    EXPECT_EQ(ConvertCfgStatusNetToHost(1, wire.data(), nullptr, 4), -1);
}

// ---- batch records -------------------------------------------------------------------------------------------

// Both directions of a list through the batch step.
void ExpectListBothWays(uint32_t getCommand, uint32_t setCommand, uint32_t count, const Bytes &wire, const Bytes &api) {
    // Builds one step per command. The inner lambda holds command and count by value because it is
    // returned from the outer one and used after that has ended. The wire list is the first buffer
    // and the application list the second in both directions; only `direction` tells which is
    // read.
    auto step = [count](uint32_t command) -> configtest::ConvertFn {
        return [command, count](Bytes &w, Bytes &a, int32_t direction) {
            return ConvertBatchCfgParam(command, count, w.data(), (uint32_t)w.size(), a.data(), (uint32_t)a.size(),
                                        direction);
        };
    };
    configtest::ExpectGet(step(getCommand), wire, api);
    // A set command of 0 means that the list is tested in the get direction only, as for the
    // default video record.
    if (setCommand) configtest::ExpectSet(step(setCommand), api, wire);
}

// Stream source of the address variant (type 0).
void StreamSourceAddress(Bytes *wireOut, Bytes *apiOut) {
    // The two sides differ in length, so each carries its own size word: 0x104 = 260 on the wire,
    // 304 in the application. Up to byte 123 the offsets agree. The addresses then take 24 bytes
    // on the wire and 144 as text, which moves the following fields from 148 to 268.
    Bytes wire(260, 0), api(304, 0);
    Put(wire, 0, "00000104 00");
    PutLE32(api, 0, 304);
    Put(wire, 8, "0102");
    Put(api, 8, "0102");
    PutText(wire, 12, "source name");
    PutText(api, 12, "source name");
    PutText(wire, 44, "user");
    PutText(api, 44, "user");
    PutText(wire, 60, "rtsp://cam/1");
    PutText(api, 60, "rtsp://cam/1");
    Put(wire, 124, "0A01A8C0");  // 192.168.1.10, octets reversed
    PutText(api, 124, "192.168.1.10");
    // The 16 wire bytes after the IPv4 address stay zero, and the application side expects them as
    // the text "::", not as an empty field.
    PutText(api, 140, "::");
    Put(wire, 148, "0229 03 04 00000005");
    PutLE16(api, 268, 0x0229);
    Put(api, 270, "0304");
    PutLE32(api, 272, 5);
    *wireOut = wire;
    *apiOut = api;
}

// Stream source of the text variant (type 4): bytes 8-248.
void StreamSourceText(Bytes *wireOut, Bytes *apiOut) {
    Bytes wire(260, 0), api(304, 0);
    Put(wire, 0, "00000104 04");
    PutLE32(api, 0, 304);
    api[4] = 4;
    wire[8] = 9;
    api[8] = 9;
    // The longest text the variant is tested with: 239 characters from byte 9 end at byte 247,
    // which leaves byte 248 as the terminating zero.
    const std::string url(239, 'u');
    PutText(wire, 9, url);
    PutText(api, 9, url);
    *wireOut = wire;
    *apiOut = api;
}

TEST(BatchRecords, StreamSourceVariantsByTypeByte) {
    Bytes w0, a0, w4, a4;
    StreamSourceAddress(&w0, &a0);
    StreamSourceText(&w4, &a4);
    // Both variants stand in one list, so the layout has to be chosen for each record by its own
    // type byte, and the second record must start at 260 on the wire and 304 in the application.
    ExpectListBothWays(6017, 6018, 2, Cat({w0, w4}), Cat({a0, a4}));
    // Another type converts the size and the type byte only.
    Bytes w7(260, 0), a7(304, 0);
    Put(w7, 0, "00000104 07");
    PutText(w7, 12, "ignored");
    PutLE32(a7, 0, 304);
    a7[4] = 7;
    // Filled with 0xEE so that the zeros in `a7` must come from the converter: the text at 12 is
    // not copied, and the rest of the record is cleared rather than left as it was.
    Bytes got(304, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(6017, 1, w7.data(), 260, got.data(), 304, 1), 0);
    EXPECT_EQ(got, a7);
}

TEST(BatchRecords, RecordPlanMapsType9To6) {
    // Both sides have the same 512-byte layout. Days take 4 bytes each from byte 12, segments 8
    // bytes each from byte 40 with the type at offset 4. Segment 55 is the last: 40 + 8 x 56 =
    // 488, where the three closing words begin. Setting the first and last entries checks stride
    // and bounds.
    Bytes wire(512, 0), api(512, 0);
    Put(wire, 0, "00000200");
    PutLE32(api, 0, 512);
    Put(wire, 8, "00000003");
    PutLE32(api, 8, 3);
    // Day 0: word 0x0102, type 9 (6 in the application); day 6: type 7 both sides.
    Put(wire, 12, "0102 09");
    PutLE16(api, 12, 0x0102);
    api[14] = 6;
    Put(wire, 36, "0000 07");
    api[38] = 7;
    // Segment 0 (day 0): bytes 08 00 12 00, type 9; segment 55: type 1.
    Put(wire, 40, "08001200 09");
    Put(api, 40, "08001200 06");
    Put(wire, 40 + 8 * 55, "00000000 01");
    api[44 + 8 * 55] = 1;
    Put(wire, 488, "00000001 00000002 00000003 0405");
    PutLE32(api, 488, 1);
    PutLE32(api, 492, 2);
    PutLE32(api, 496, 3);
    Put(api, 500, "0405");
    ExpectListBothWays(6019, 6020, 1, wire, api);
    // Bytes that are not converted do not travel.
    Bytes noisy = wire;
    // The noise sits between converted fields: after the size word, in the fourth byte of day 0,
    // in the last three bytes of segment 0 and after the two closing bytes. The result must equal
    // `api`, which has zeros there.
    Put(noisy, 4, "FFFFFFFF");
    Put(noisy, 15, "FF");
    Put(noisy, 45, "FFFFFF");
    Put(noisy, 502, "FFFF");
    Bytes got(512, 0);
    ASSERT_EQ(ConvertBatchCfgParam(6019, 1, noisy.data(), 512, got.data(), 512, 1), 0);
    EXPECT_EQ(got, api);
}

TEST(BatchRecords, RecordStatusAndDefaultVideo) {
    ExpectListBothWays(6021, 6022, 2, Hex("00000014 01 000000 0000000A 00000000 00000000"
                                          "00000014 00 000000 0000000B 00000000 00000000"),
                       Hex("14000000 01 000000 0A000000 00000000 00000000"
                           "14000000 00 000000 0B000000 00000000 00000000"));
    // The default video record swaps six words, the size word among them, whatever it is.
    const Bytes wire = Cat({Hex("00000024 00000001 00000002 00000003 00000004 00000005"), Bytes(12, 0)});
    const Bytes api = Cat({Hex("24000000 01000000 02000000 03000000 04000000 05000000"), Bytes(12, 0)});
    ExpectListBothWays(6105, 0, 1, wire, api);
    // A size word of 0x99 is passed through swapped and is no error, unlike the stream record
    // status, where a wrong size word stops the conversion with error 6.
    Bytes other = wire;
    Put(other, 0, "00000099");
    Bytes got(36, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(6105, 1, other.data(), 36, got.data(), 36, 1), 0);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), Hex("99000000"));
    EXPECT_EQ(Bytes(got.begin() + 24, got.end()), Bytes(12, 0));
}

TEST(BatchRecords, MultiStreamFlagKeepsBit7ForStreamType2) {
    // Record 1: type 2, flag 0x81 -> 0x80; record 2: type 2, flag 0x03 -> 0x01.
    auto wire = [](const char *type, const char *flag) {
        Bytes w(116, 0);
        Put(w, 0, "00000074");
        Put(w, 4, type);
        Put(w, 8, flag);
        Put(w, 9, "0A0B0C 00000001 00000002 0304 1112131415");
        return w;
    };
    auto api = [](uint32_t type, uint8_t flag) {
        Bytes a(116, 0);
        PutLE32(a, 0, 116);
        PutLE32(a, 4, type);
        a[8] = flag;
        Put(a, 9, "0A0B0C 01000000 02000000 0403 1112131415");
        return a;
    };
    Bytes got(232, 0xEE);
    Bytes w = Cat({wire("00000002", "81"), wire("00000002", "03")});
    // For type 2 the flag is split: 0x81 is bit 7 plus the value 1, the value maps to 0 and bit 7
    // is put back, giving 0x80. In 0x03 bit 7 is clear and 3 maps to 1.
    ASSERT_EQ(ConvertBatchCfgParam(3216, 2, w.data(), 232, got.data(), 232, 1), 0);
    EXPECT_EQ(got, Cat({api(2, 0x80), api(2, 0x01)}));
    // Other stream types: 1 -> 0, anything else -> 1; and back 0 -> 1, non-zero -> 3.
    ExpectListBothWays(3216, 3217, 2, Cat({wire("00000001", "01"), wire("00000000", "03")}),
                       Cat({api(1, 0), api(0, 1)}));
    // The round trip for type 2 with bit 7 set: 0x83 becomes 0x81 on a get, and on a set the 1
    // goes back to 3 while bit 7 stays.
    ExpectListBothWays(3216, 3217, 1, wire("00000002", "83"), api(2, 0x81));
    // A wrong size word is error 6 in both directions.
    Bytes bad = wire("00000002", "01");
    Put(bad, 0, "00000073");
    EXPECT_EQ(ConvertBatchCfgParam(3216, 1, bad.data(), 116, got.data(), 116, 1), -1);
    EXPECT_EQ(LastError(), 6);
    // On a set the application record is the input, so its size word is the one that has to be
    // wrong, 115 instead of 116; `bad` is merely the output buffer here.
    Bytes badApi = api(1, 0);
    PutLE32(badApi, 0, 115);
    EXPECT_EQ(ConvertBatchCfgParam(3217, 1, bad.data(), 116, badApi.data(), 116, 0), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(BatchRecords, PresetAndCruiseThousandths) {
    // Preset: 1234 thousandths -> 1234 x 0.001 in single precision, 500 -> 0.5.
    Bytes wire = Hex("0000002C 00000007 04D2 01F4 0102");
    wire.resize(44, 0);
    // The application record is 4 bytes longer than the wire's 44, because two 16-bit thousandths
    // each become a 4-byte float. The word after them therefore moves from byte 12 to byte 16.
    Bytes api(48, 0);
    PutLE32(api, 0, 48);
    PutLE32(api, 4, 7);
    // Computed by the multiplication instead of written as 1.234f: the records are compared byte
    // by byte, and the two forms may differ in the last bit.
    PutFloat(api, 8, 1234 * 0.001f);
    PutFloat(api, 12, 500 * 0.001f);
    PutLE16(api, 16, 0x0102);
    Bytes got(48, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(3224, 1, wire.data(), 44, got.data(), 48, 1), 0);
    EXPECT_EQ(got, api);

    // Cruise route, count 0: exactly one record of 32 points; points 0 and 31 set.
    Bytes cw(1448, 0), ca(1576, 0);
    Put(cw, 0, "000005A8 00000002");
    PutLE32(ca, 0, 1576);
    PutLE32(ca, 4, 2);
    // The first and last points check stride and bound. A point takes 44 bytes on the wire and 48
    // in the application, again because of two floats, so point 31 starts at 8 + 44 x 31 = 1372
    // and at 8 + 48 x 31 = 1496.
    for (size_t i : {(size_t)0, (size_t)31}) {
        Put(cw, 8 + 44 * i, "00000001 00000002 07D0 0064 0506 0708");
        PutLE32(ca, 8 + 48 * i, 1);
        PutLE32(ca, 12 + 48 * i, 2);
        PutFloat(ca, 16 + 48 * i, 2000 * 0.001f);
        PutFloat(ca, 20 + 48 * i, 100 * 0.001f);
        Put(ca, 24 + 48 * i, "0506");
        PutLE16(ca, 26 + 48 * i, 0x0708);
    }
    Bytes cGot(1576, 0xEE);
    ASSERT_EQ(ConvertBatchCfgParam(3225, 0, cw.data(), 1448, cGot.data(), 1576, 1), 0);
    EXPECT_EQ(FirstDifference(cGot, ca), -1);
}

TEST(BatchRecords, CountsAndSizeWords) {
    const Bytes one = Hex("00000014 01 000000 0000000A 00000000 00000000");
    const Bytes oneApi = Hex("14000000 01 000000 0A000000 00000000 00000000");
    struct Case {
        const char *name;
        int32_t direction;
        uint32_t count;
        Bytes wire;
        size_t apiLen;
        int32_t result;
        SdkErrorCode error;
        const char *log;  // the line logged, or null
    };
    Bytes secondBad = Cat({one, one});
    Put(secondBad, 20, "00000015");
    // 0x40000000 x 20 is 5 x 2^32, whose low 32 bits are 0, so a length check in 32-bit arithmetic
    // would accept any list. Short lists give error 6 on a get, but a short application list on a
    // set gives 17.
    const Case cases[] = {
        {"count 0 is one record", 1, 0, one, 20, 0, 0, nullptr},
        {"count 256", 1, 256, Repeat(one, 256), 20 * 256, 0, 0, nullptr},
        {"second size word wrong", 1, 2, secondBad, 40, -1, 6, "ConvertStreamRecordStatus IDCount[2] size[21] is wrong"},
        {"device list shorter than the count", 1, 3, Cat({one, one}), 60, -1, 6, nullptr},
        {"a device count larger than the application list", 1, 2, Cat({one, one}), 39, -1, 6, nullptr},
        {"a count whose product leaves 32 bits", 1, 0x40000000, one, 20, -1, 6, nullptr},
        {"set: application list shorter than the count", 0, 2, Cat({one, one}), 20, -1, 17, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConverterLog log;
        SetSdkLastError(0);
        Bytes wire = c.wire;
        // On a get the application list is output and starts as 0xEE, so a match proves the record
        // was written. On a set it is input and needs valid records, or the size word would be
        // refused before the list length mattered.
        Bytes api = c.direction == 1 ? Bytes(c.apiLen, 0xEE) : Repeat(oneApi, c.apiLen / 20);
        if (c.direction == 0) api.resize(c.apiLen, 0);
        EXPECT_EQ(ConvertBatchCfgParam(c.direction == 1 ? 6021 : 6022, c.count, wire.data(), (uint32_t)wire.size(),
                                       api.data(), (uint32_t)api.size(), c.direction),
                  c.result);
        EXPECT_EQ(LastError(), c.error);
        if (c.result == 0 && c.direction == 1) {
            EXPECT_EQ(Bytes(api.begin(), api.begin() + 20), oneApi);
        }
        EXPECT_EQ(log.Contains(c.log ? c.log : "is wrong"), c.log != nullptr);
    }
}

TEST(BatchRecords, TablesAreValid) {
    std::string why;
    // `why` receives the reason for a failed validation and is printed with the assertion.
    EXPECT_TRUE(ValidateBatchCfgTables(&why)) << why;
    EXPECT_TRUE(ValidateConverterTables(&why)) << why;
}

}  // namespace
