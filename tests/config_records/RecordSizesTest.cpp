// Every record of the family against the sizes of its layout: a device
// record whose size word is wrong (error 6) or an application record whose
// size word is wrong (error 17) leaves the target untouched, and spans
// shorter than the record are refused before anything is read.
#include "RecordFixtures.h"

namespace {

using namespace recordtest;

// Runs table rows of conversion id, version and record sizes through one sequence of checks. A
// zeroed record with correct size words is first converted to the application form, and that
// result is the input of the conversion back. Size words off by one and buffers one byte short
// must then be refused with the target unchanged. Rows without a size field skip the size word
// checks but still go through both conversions and the short buffers.
struct SizeCase {
    uint32_t id;
    // Selects the converter: Ipc goes to ConvertIpcCfgParam, anything else to ConvertBaseCfgParam.
    ConvertStep step;
    // Full record lengths in bytes, size word included. They are also the values expected in the
    // size words.
    uint32_t wireSize, apiSize;
    bool sizeWords;  // false: no size field, nothing checked
    // The version can change the device layout: 0x1002 takes 532 wire bytes on kV30 but 196 on
    // 0x01031500, with 868 application bytes on both.
    uint32_t version;
};

const SizeCase kCases[] = {
    {0x1002, ConvertStep::Base, 532, 868, true, kV30},       {0x1002, ConvertStep::Base, 196, 868, true, 0x01031500},
    {0x100F, ConvertStep::Base, 556, 892, true, kV30},       {0x104F, ConvertStep::Base, 1968, 7752, true, kV30},
    {0x1003, ConvertStep::Base, 28, 28, true, kV30},         {0x101B, ConvertStep::Base, 36, 36, true, kV30},
    {0x1067, ConvertStep::Base, 116, 116, true, kV30},       {0x1004, ConvertStep::Base, 268, 268, true, kV30},
    {0x1050, ConvertStep::Base, 508, 508, true, kV30},       {0x1005, ConvertStep::Base, 64, 400, true, kV30},
    {0x1005, ConvertStep::Base, 64, 400, true, 0x01040000},  {0x1068, ConvertStep::Base, 112, 784, true, kV30},
    {0x1006, ConvertStep::Base, 116, 152, true, kV30},       {0x1065, ConvertStep::Base, 240, 492, true, kV30},
    {0x1007, ConvertStep::Base, 272, 272, true, kV30},       {0x105A, ConvertStep::Base, 876, 1020, true, kV30},
    {0x1008, ConvertStep::Base, 152, 152, true, kV30},       {0x105B, ConvertStep::Base, 280, 280, true, kV30},
    {0x100C, ConvertStep::Base, 1028, 5252, true, kV30},     {0x1018, ConvertStep::Base, 1220, 5444, true, kV30},
    {0x1069, ConvertStep::Ipc, 4744, 8612, true, kV30},      {0x1078, ConvertStep::Ipc, 6792, 10660, true, 0x030125DE},
    {0x107D, ConvertStep::Ipc, 27696, 50792, true, kV30},    {0x1028, ConvertStep::Base, 1060, 1156, true, kV30},
    {0x1066, ConvertStep::Base, 3588, 5508, true, kV30},     {0x1070, ConvertStep::Base, 1900, 1900, false, kV30},
    {0x102C, ConvertStep::Base, 196, 196, false, kV30},      {0x1054, ConvertStep::Base, 660, 564, true, kV30},
    {0x1058, ConvertStep::Base, 196, 148, true, kV30},       {0x1071, ConvertStep::Base, 2564, 2564, true, kV30},
    {0x1072, ConvertStep::Base, 1284, 1284, true, kV30},     {0x1042, ConvertStep::Base, 344, 344, true, kV30},
    {0x1025, ConvertStep::Base, 128, 128, false, kV30},      {0x1026, ConvertStep::Base, 464, 464, false, kV30},
    {0x1015, ConvertStep::Base, 212, 212, true, kV30},       {0x1039, ConvertStep::Base, 420, 420, true, kV30},
    {0x105F, ConvertStep::Base, 420, 420, true, kV30},       {0x101A, ConvertStep::Base, 92, 92, true, kV30},
    {0x1060, ConvertStep::Base, 356, 356, true, kV30},       {0x1073, ConvertStep::Base, 4760, 4760, true, kV30},
    {0x1074, ConvertStep::Base, 328, 1224, true, kV30},      {0x1000, ConvertStep::Base, 132, 132, true, kV30},
    {0x1077, ConvertStep::Base, 8, 8, false, kV30},          {0x3025, ConvertStep::Base, 8, 8, false, kV30},
    {0x302A, ConvertStep::Base, 12, 12, true, kV30},
};

// Writes the device's size word, high byte first: 532 is 0x214 and becomes 00 00 02 14. The buffer
// must hold at least four bytes.
void PutBE(Bytes &b, uint32_t v) {
    b[0] = (uint8_t)(v >> 24), b[1] = (uint8_t)(v >> 16), b[2] = (uint8_t)(v >> 8), b[3] = (uint8_t)v;
}
// The application's size word is in host order, so the bytes are copied as they lie in memory.
void PutHost(Bytes &b, uint32_t v) { memcpy(b.data(), &v, 4); }

TEST(RecordSizes, WrongSizeWordsAndShortSpans) {
    for (const SizeCase &c : kCases) {
        // Both numbers are printed in decimal: 0x1002 appears as 4098.
        SCOPED_TRACE(std::to_string(c.id) + " on version " + std::to_string(c.version));
        // A record of the right sizes converts both ways.
        Bytes wire(c.wireSize, 0), api(c.apiSize, 0);
        if (c.sizeWords) PutBE(wire, c.wireSize), PutHost(api, c.apiSize);
        Bytes got(c.apiSize, 0xEE);
        // A failure has to end the test here, because `got` is the source of the conversion back.
        // Its size word must have been set to apiSize, or that conversion would be refused with
        // 17.
        ASSERT_EQ(Convert(c.step, c.id, wire, got, 1, c.version), 0) << LastError();
        if (c.sizeWords) {
            uint32_t size;
            memcpy(&size, got.data(), 4);
            EXPECT_EQ(size, c.apiSize);
        }
        Bytes sent(c.wireSize, 0xEE);
        ASSERT_EQ(Convert(c.step, c.id, sent, got, 0, c.version), 0) << LastError();
        if (c.sizeWords) {
            // Only the size word is compared, not the rest of the record.
            EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), Bytes(wire.begin(), wire.begin() + 4));
            Bytes badWire = wire, badApi = api;
            // For a 532-byte record the word says 533, while the buffer keeps its correct length.
            // This separates a wrong size word from a short span.
            PutBE(badWire, c.wireSize + 1);
            PutHost(badApi, c.apiSize - 1);
            ExpectRefused(c.id, badWire, Bytes(c.apiSize, 0x5A), 1, 6, c.version, c.step);
            ExpectRefused(c.id, Bytes(c.wireSize, 0x5A), badApi, 0, 17, c.version, c.step);
        }
        // Spans one byte short of the record.
        Bytes shortWire(c.wireSize - 1, 0), shortApi(c.apiSize - 1, 0);
        // The short record is all zeros, so its size word is wrong as well. Expecting 17 and not 6
        // shows that the span is checked before the size word is read.
        ExpectRefused(c.id, shortWire, Bytes(c.apiSize, 0x5A), 1, 17, c.version, c.step);
        ExpectRefused(c.id, Bytes(c.wireSize, 0x5A), shortApi, 0, 17, c.version, c.step);
    }
}

}  // namespace
