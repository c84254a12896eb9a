// Literal alarm messages and the records the application must receive for
// them: one row per device alarm type (and the snapshot followed by its clip
// in chunks). The device bytes and the expected application bytes are
// written at the offsets of the record layouts; every byte not listed is 0.
//
// Records with pointers have the natural 64-bit layout; their pointer fields
// are not listed as bytes but as pointer checks: an offset into the delivered
// buffer (the block behind the record), null, or a list the record points to
// outside the buffer.
//
// Shared by the dispatcher's unit tests and the end-to-end channel tests.
#ifndef ALARM_FIXTURES_H
#define ALARM_FIXTURES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace alarmfix {

// Bytes written at `at` (hex pairs, spaces ignored, or text in quotes: "'abc'"),
// `repeat` times with `stride` bytes between the copies.
struct Bytes {
    // Counts from the start of the payload in a message, leaving out its 8-byte head, and from the
    // start of the delivered record in an expected list.
    uint32_t at;
    const char *hex;
    // The defaults write one copy. In the type 105 row, 232 + 52 with repeat 31 and stride 232
    // puts copies at 284, 516 and so on up to 284 + 30 * 232 = 7244.
    uint32_t repeat = 1;
    uint32_t stride = 0;
};

// One device message: type and a payload of `size` bytes.
struct Message {
    uint32_t type;
    // Leaves out the 8-byte head. It may go beyond the last listed byte, since the rest is sent as
    // 0, and it is 0 for a message without payload such as type 2.
    uint32_t size;
    std::vector<Bytes> payload;
};

// Both markers are negative, so they cannot be mistaken for an offset.
constexpr int32_t kNull = -1;      // the pointer is null
constexpr int32_t kOutside = -2;   // the pointer addresses `outsideHex` outside the delivered buffer

struct PointerCheck {
    uint32_t at;                      // offset of the pointer field in the record
    // In the type 102 row with a picture the field at 336 must point to 344, where the last 4 of
    // the 348 bytes hold the picture. An offset is used because the buffer's address is not known
    // in advance.
    int32_t target;                   // offset in the delivered buffer, kNull or kOutside
    // Needed only with kOutside. The type 144 row expects 0A 00 00 01 there: the two 16-bit
    // numbers 10 and 256, low byte first, made from 00 0A 01 00 in the message.
    const char *outsideHex = nullptr;
};

struct Fixture {
    const char *name;
    // Several messages can lead to one delivery. The clip row sends a snapshot, chunks of 600 and
    // 400 bytes and an end message. Each chunk has 20 bytes before its data, hence the sizes 620
    // and 420. The snapshot carries 1000 at offset 52, the sum of both chunks.
    std::vector<Message> messages;  // sent in order
    // Rows with 0 cover messages that must not reach the application, among them the type 170
    // message of exactly 756 bytes; the one of 759 bytes is delivered.
    uint32_t command;               // 0: nothing is delivered
    // Covers the record and what is appended to it: 256 + 600 + 400 = 1256 for the clip row. It
    // can exceed the length inside the record. With type 102 and a picture, the first field holds
    // 344 and the delivery has 348 bytes, 4 of them picture.
    uint32_t length;                // delivered length
    // Numbers are listed low byte first, so 00 00 00 09 in a message becomes 09 00 00 00 here.
    // Offsets can differ from those in the message, for example where a 4-byte address becomes
    // text.
    std::vector<Bytes> api;         // expected bytes (the rest 0 when `exact`)
    std::vector<PointerCheck> pointers;
    // Turned off for types 106 and 108. The type 106 row lists bytes of the alarm inputs and
    // outputs and leaves the others unchecked.
    bool exact = true;              // false: only the listed bytes are compared
};

// Parses hex pairs or a quoted text into bytes.
inline std::vector<uint8_t> Decode(const char *hex) {
    std::vector<uint8_t> out;
    if (hex[0] == '\'') {
        for (const char *p = hex + 1; *p && *p != '\''; ++p) out.push_back((uint8_t)*p);
        return out;
    }
    // Setting bit 0x20 turns a capital letter into a small one: C is 0x43, becomes c at 0x63, and
    // c - a + 10 gives 12. Digits lie below the letters, so the first test separates them. Nothing
    // else is checked, so the input must consist of hex digits.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (const char *p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // Takes two digits at once: 1F gives 1 << 4 | 15 = 31. Digits must therefore come in
        // pairs, with blanks only between pairs. No blank is required, which lets the F_ macros
        // stand side by side.
        out.push_back((uint8_t)(nibble(p[0]) << 4 | nibble(p[1])));
        p += 2;
    }
    return out;
}

inline void Put(std::vector<uint8_t> &buffer, const Bytes &b) {
    const std::vector<uint8_t> v = Decode(b.hex);
    for (uint32_t r = 0; r < b.repeat; ++r) {
        // Widened before the multiplication, so that repeat times stride cannot wrap in 32 bits.
        const size_t at = b.at + (size_t)r * b.stride;
        // A copy that would reach past the end is left out whole, so the buffer keeps its size. A
        // row has to keep offset plus length within that size for its bytes to appear.
        if (at + v.size() <= buffer.size()) memcpy(buffer.data() + at, v.data(), v.size());
    }
}

inline void PutAll(std::vector<uint8_t> &buffer, const std::vector<Bytes> &list) {
    // Entries are written in list order, so where two overlap the later one wins.
    for (const Bytes &b : list) Put(buffer, b);
}

// The whole message: u32 BE total length, u32 BE type, payload.
inline std::vector<uint8_t> Encode(const Message &m) {
    std::vector<uint8_t> out(8 + (size_t)m.size, 0);
    // The total counts the head as well. Type 20 with 24 payload bytes gives 32, so that message
    // starts 00 00 00 20 00 00 00 14.
    const uint32_t total = 8 + m.size;
    const uint8_t head[8] = {(uint8_t)(total >> 24), (uint8_t)(total >> 16), (uint8_t)(total >> 8), (uint8_t)total,
                             (uint8_t)(m.type >> 24), (uint8_t)(m.type >> 16), (uint8_t)(m.type >> 8),
                             (uint8_t)m.type};
    memcpy(out.data(), head, 8);
    // Filled apart from the head, so that a row's offsets count from the payload and no entry can
    // overwrite the length or type.
    std::vector<uint8_t> payload(m.size, 0);
    PutAll(payload, m.payload);
    // An empty vector may return a null pointer, which memcpy must not be given even for 0 bytes.
    if (m.size) memcpy(out.data() + 8, payload.data(), m.size);
    return out;
}

// Common pieces of the expected records.
#define ADDR_ZERO(at) {at, "'0.0.0.0'"}, {(at) + 16, "'::'"}
// The float 0.5, 0x3F000000, low byte first. These device fields hold thousandths: 01 F4 is 500,
// and 500 / 1000 gives 0.5.
#define F_HALF "00 00 00 3F"
// The float 0.25, from 00 FA or 250 thousandths. In the type 102 row 01 F4 00 FA becomes F_HALF
// F_QUARTER: two 2-byte numbers grow into two 4-byte floats, which moves the fields after them.
#define F_QUARTER "00 00 80 3E"
// The float 1.0, from 03 E8. One field of type 124 sends it as E8 03 00 00, low byte first. Sensor
// values use the same scale with a sign: FF FF FC 18 is -1000 and is expected as 00 00 80 BF,
// which is -1.0.
#define F_ONE "00 00 80 3F"

// Some rows unpack bits, lowest bit of a byte first. For type 104 the input bits start at payload
// byte 4, so the 40 in byte 22, which is bit 6, stands for input (22 - 4) * 8 + 6 = 150, or 96 in
// hex. Type 130 spreads its bits over bytes: bit 7 of byte 67 has number (67 - 4) * 8 + 7 = 511
// and lands at 4 + 511 = 515.
inline const std::vector<Fixture> &Fixtures() {
    // Built on the first call and shared by later ones. Byte order in the messages is not uniform:
    // type 105 sends an address with C0 first and type 102 with C0 last, and both are expected as
    // the same text. In the time span of type 103 the second time is 3C, or 60 seconds, after the
    // first, so the expected times differ only in the minute, 1A against 1B.
    static const std::vector<Fixture> table = {
        // ---- alarm inputs and outputs ----
        {"alarm info (type 20)",
         {{20, 24,
           {{0, "00 00 00 03"}, {4, "00 00 00 50"}, {8, "00 00 00 05"}, {12, "00 00 80 01"}, {16, "00 00 00 02"},
            {20, "00 00 01 00"}}}},
         0x1100, 216,
         {{0, "03 00 00 00"}, {4, "04 00 00 00"}, {8, "01 00 00 00"}, {16, "01 00 00 00"}, {24, "01 00 00 00"},
          {84, "01 00 00 00"}, {92, "01 00 00 00"}, {184, "01 00 00 00"}},
         {}},
        {"alarm info, type 9 carries the input number (type 20)",
         {{20, 24, {{0, "00 00 00 09"}, {4, "00 00 00 05"}}}},
         0x1100, 216,
         {{0, "09 00 00 00"}, {4, "05 00 00 00"}},
         {}},
        {"alarm info V30 (type 104)",
         {{104, 100,
           {{0, "00 00 00 01"}, {22, "40"}, {29, "01"}, {36, "81"}, {47, "80"}, {52, "02"}, {75, "80"},
            {88, "01"}}}},
         0x4000, 268,
         {{0, "01 00 00 00"}, {4, "96 00 00 00"}, {8, "01"}, {15, "01"}, {103, "01"}, {105, "01"}, {231, "01"},
          {264, "01"}},
         {}},
        {"alarm info V30, inputs above bit 159 are not scanned (type 104)",
         {{104, 100, {{0, "00 00 00 01"}, {24, "01"}}}},
         0x4000, 268,
         {{0, "01 00 00 00"}},
         {}},
        // ---- IP-channel configuration ----
        {"IP alarm info (type 105)",
         {{105, 8580,
           {{0, "00 00 00 07"}, {4, "'cam'"}, {52, "C0 A8 01 40"}, {76, "1F 40"}, {3584, "05"}, {3588, "AA BB"},
            {4740, "CC"}, {7300, "DD"}, {8579, "EE"}}}},
         0x4001, 12448,
         {{0, "07 00 00 00"}, {4, "'cam'"}, {52, "'192.168.1.64'"}, {68, "'::'"}, {196, "40 1F"},
          {232 + 52, "'0.0.0.0'", 31, 232}, {232 + 68, "'::'", 31, 232}, {7424, "01"}, {7426, "01"},
          {7456, "AA BB"}, {8608, "CC"}, {11168, "DD"}, {12447, "EE"}},
         {}},
        {"IP alarm info V31 (type 106): alarm inputs and outputs keep two bytes",
         {{106, 10628, {{5632, "81 00 00 00"}, {6788, "11 22 33"}, {9348 + 20 * 63, "44 55 66"}}}},
         0x4002, 14496,
         {{9472, "01"}, {9479, "01"}, {10656, "11 22 00"}, {13216 + 20 * 63, "44 55 00"}},
         {},
         false},
        {"IPC auxiliary alarm (type 108)",
         {{108, 340, {{0, "00 00 01 54"}, {4, "00 00 00 09"}, {8, "03"}}}},
         0x2820, 340,
         {{0, "54 01 00 00"}, {4, "09 00 00 00"}, {8, "03"}},
         {},
         false},
        {"IP channel configuration V40 (type 107): logged only", {{107, 16, {}}}, 0, 0, {}, {}},
        {"keep-alive (type 2): dropped silently", {{2, 0, {}}}, 0, 0, {}, {}},
        // ---- video platform, alarm panel, sensors ----
        {"video platform alarm (type 110)",
         {{110, 128,
           {{4, "02 AA BB CC"}, {8, "01 02 03 04 05 06 07 08"}, {16, "00 00 01 00"}, {20, "05"},
            {24, "80 00 00 01"}, {28, "12"}, {43, "34"}, {44, "56"}, {60, "78"}, {127, "9A"}}}},
         0x1104, 156,
         {{0, "9C 00 00 00"}, {4, "02 AA BB CC"}, {8, "01 02 03 04 05 06 07 08"}, {16, "00 01 00 00"}, {20, "05"},
          {24, "01"}, {55, "01"}, {56, "12"}, {71, "34"}, {72, "56"}, {88, "78"}, {155, "9A"}},
         {}},
        {"alarm host alarm (type 130)",
         {{130, 132, {{0, "00 00 00 02"}, {4, "01"}, {67, "80"}, {68, "FF", 64, 1}}}},
         0x1105, 676,
         {{0, "02 00 00 00"}, {4, "01"}, {515, "01"}},
         {}},
        {"sensor value upload (type 131)",
         {{131, 80, {{0, "00 00 00 50"}, {4, "00 00 00 03"}, {8, "'temp'"}, {40, "01 02 03 04"}, {44, "FF FF FC 18"}}}},
         0x1120, 80,
         {{0, "50 00 00 00"}, {4, "03 00 00 00"}, {8, "'temp'"}, {40, "01 02 03 04"}, {44, "00 00 80 BF"}},
         {}},
        {"sensor alarm (type 132)",
         {{132, 80, {{0, "00 00 00 50"}, {44, "00 00 07 D0"}}}},
         0x1121, 80,
         {{0, "50 00 00 00"}, {44, "00 00 00 40"}},
         {}},
        {"switch alarm (type 133)",
         {{133, 80,
           {{0, "00 00 00 50"}, {4, "'door'"}, {36, "01 02 0A 0B"}, {40, "00 00 01 02"}, {44, "00 07"},
            {46, "01 02 03 04 05 06"}}}},
         0x1122, 80,
         {{0, "50 00 00 00"}, {4, "'door'"}, {36, "02 01 0A 0B"}, {40, "02 01 00 00"}, {44, "07 00"},
          {46, "01 02 03 04 05 06"}},
         {}},
        {"alarm host exception (type 134)",
         {{134, 104, {{0, "00 00 00 68"}, {4, "00 00 00 2A"}, {8, "FF"}}}},
         0x1123, 104,
         {{0, "68 00 00 00"}, {4, "2A 00 00 00"}},
         {}},
        {"alarm host short record (type 135)",
         {{135, 76, {{0, "00 00 00 4C"}, {4, "01 02 03 04 05 06 FF"}}}},
         0x1125, 76,
         {{0, "4C 00 00 00"}, {4, "01 02 03 04 05 06"}},
         {}},
        {"alarm host named record (type 136)",
         {{136, 76, {{0, "00 00 00 4C"}, {4, "'zone'"}, {36, "09 FF 01 2C 07"}}}},
         0x1126, 76,
         {{0, "4C 00 00 00"}, {4, "'zone'"}, {36, "09 00 2C 01 07"}},
         {}},
        // ---- mobile devices ----
        {"GPS alarm (type 140)",
         {{140, 52,
           {{0, "00 34 01"}, {4, "00 05 01 02 03 04 05 06"}, {12, "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04"},
            {28, "00 05 00 06 00 00 00 07 00 00 00 08 00 09 AB CD 0C"}, {47, "04"}, {48, "'car1'"}}}},
         0x1202, 76,
         {{0, "'car1'"}, {32, "05 00 01 02 03 04 05 06"},
          {40, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"},
          {56, "05 00 06 00 07 00 00 00 08 00 00 00 09 00 AB CD 0C"}},
         {}},
        {"GPS alarm without the length check (type 140)",
         {{140, 50, {{0, "00 00 00"}, {47, "02"}, {48, "'ab'"}}}},
         0x1202, 76,
         {{0, "'ab'"}},
         {}},
        {"mobile alarm info (type 142)",
         {{142, 35,
           {{0, "00 23 01"}, {4, "00 00 00 09 00 00 00 05 00 00 00 01"}, {31, "03"}, {32, "'bus'"}}}},
         0x1200, 252,
         {{0, "09 00 00 00 05 00 00 00 01 00 00 00"}, {216, "'bus'"}},
         {}},
        {"mobile alarm info V30 (type 143)",
         {{143, 111, {{0, "00 6F 01"}, {4, "00 00 00 02"}, {8, "08"}, {40, "01"}, {92, "01"}, {107, "03"},
                      {108, "'van'"}}}},
         0x1201, 304,
         {{0, "02 00 00 00 03 00 00 00 01"}, {264, "01"}, {265, "'van'"}},
         {}},
        // ---- defend devices ----
        {"defend device alarm with two numbers (type 144)",
         {{144, 36,
           {{0, "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07"},
            {28, "00 00 00 04 00 0A 01 00"}}}},
         0x4004, 72,
         {{0, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 07 00 00 00"},
          {60, "02 00 00 00"}},
         {{64, kOutside, "0A 00 00 01"}}},
        {"defend device alarm without numbers (type 144)",
         {{144, 32, {{0, "00 00 00 01"}}}},
         0x4004, 72,
         {{0, "01 00 00 00"}},
         {{64, kNull}}},
        // ---- status records ----
        {"status record (type 150)",
         {{150, 28, {{4, "01 02 03 04 00 10 00 20 41"}, {27, "5A"}}}},
         0x5000, 28,
         {{0, "1C 00 00 00 01 02 03 04 10 00 20 00 41"}, {27, "5A"}},
         {}},
        {"plain record (type 151)",
         {{151, 104, {{0, "00 00 00 68 11"}, {103, "99"}}}},
         0x5001, 104,
         {{0, "68 00 00 00 11"}, {103, "99"}},
         {}},
        // ---- behaviour analysis and people counting ----
        {"behaviour analysis with a picture (type 102)",
         {{102, 180,
           {{0, "00 00 00 B0 00 00 00 01 00 00 00 02 05"}, {16, "'r1'"}, {48, "00 00 00 01"},
            {52, "01 F4 00 FA 03 E8 00 00 00 00 00 03 07"}, {112, "00 00 00 09 01 F4 00 FA 01 F4 03 E8"},
            {128, "40 01 A8 C0"}, {152, "1F 40 AA BB 00 00 00 04 02"}, {176, "DE AD BE EF"}}}},
         0x1102, 348,
         {{0, "58 01 00 00 01 00 00 00 02 00 00 00 05"}, {16, "'r1'"}, {48, "01 00 00 00"},
          {52, F_HALF F_QUARTER F_ONE "00 00 00 00 03 00 00 00 07"},
          {144, "09 00 00 00" F_HALF F_QUARTER F_HALF F_ONE}, {168, "'192.168.1.64'"}, {184, "'::'"},
          {312, "40 1F AA BB 04 00 00 00 02"}, {344, "DE AD BE EF"}},
         {{336, 344}}},
        {"behaviour analysis, region event with rate and value, no picture (type 102)",
         {{102, 176,
           {{0, "00 00 00 B0"}, {48, "00 00 01 00 00 00 00 03 01 F4 01 F4"}, {96, "03 E8 09 00 00 0C"}}}},
         0x1102, 344,
         {{0, "58 01 00 00"}, {48, "00 01 00 00 03 00 00 00" F_HALF F_HALF}, {136, F_ONE "09 00 0C 00"},
          {168, "'0.0.0.0'"}, {184, "'::'"}},
         {{336, kNull}}},
        {"people counting over a time span (type 103)",
         {{103, 184,
           {{0, "00 00 00 B8 01 07"}, {36, "5F 5E 10 00 5F 5E 10 3C"}, {136, "00 00 00 0B 00 00 00 0C"}}}},
         0x1103, 344,
         {{0, "58 01 00 00 01 07"}, ADDR_ZERO(8),
          {156, "E4 07 00 00 09 00 00 00 0D 00 00 00 0C 00 00 00 1A 00 00 00 28 00 00 00"},
          {180, "E4 07 00 00 09 00 00 00 0D 00 00 00 0C 00 00 00 1B 00 00 00 28 00 00 00"},
          {296, "0B 00 00 00 0C 00 00 00"}},
         {}},
        {"people counting, mode 2 carries no time (type 103)",
         {{103, 184, {{0, "00 00 00 B8 02"}, {36, "5F 5E 10 00 5F 5E 10 3C"}}}},
         0x1103, 344,
         {{0, "58 01 00 00 02"}, ADDR_ZERO(8)},
         {}},
        // ---- rules ----
        {"line rule alarm with a picture (type 120)",
         {{120, 178,
           {{0, "00 00 00 B0 00 00 00 01 00 00 00 02"}, {40, "03"}, {44, "'L'"},
            {76, "00 00 00 01 00 00 01 F4 03 E8 03 E8"}, {128, "00 00 00 02"}, {176, "CA FE"}}}},
         0x1110, 314,
         {{0, "38 01 00 00 01 00 00 00 02 00 00 00"}, ADDR_ZERO(12), {160, "03"}, {164, "'L'"},
          {196, "01 00 00 00 00 00 00 00" F_HALF F_ONE F_ONE}, {256, "02 00 00 00"}, {312, "CA FE"}},
         {{264, 312}}},
        {"statistics alarm (type 121)",
         {{121, 908,
           {{0, "00 00 03 8C"}, {40, "00 00 00 02"}, {44, "'in'"}, {76, "01 02 03"}, {80, "00 00 00 05"},
            {96, "00 00 07 D0 01 F4 01 F4"}, {108, "00 00 00 08 03 E8 00 00"}}}},
         0x1111, 1124,
         {{0, "64 04 00 00"}, ADDR_ZERO(12), {160, "02 00 00 00"}, {164, "'in'"}, {196, "01 02 03"},
          {200, "05 00 00 00"}, {216, "00 00 00 40" F_HALF F_HALF}, {236, "08 00 00 00" F_ONE}},
         {}},
        {"rule snapshot with two pictures (type 123)",
         {{123, 157,
           {{0, "00 00 00 98"}, {12, "'rule'"}, {44, "00 00 00 01 00 00 00 00 03 E8 03 E8"}, {88, "00 00 00 03 0A 0B"},
            {96, "00 00 00 02"}, {152, "01 02 03 04 05"}}}},
         0x1106, 301,
         {{0, "28 01 00 00"}, {12, "'rule'"}, {44, "01 00 00 00 00 00 00 00 00 00 00 00" F_ONE F_ONE},
          ADDR_ZERO(68), {216, "03 00 00 00 0A 0B 00 00 02 00 00 00"}, {296, "01 02 03 04 05"}},
         {{280, 299}, {288, 296}}},
        {"rule list alarm (type 124)",
         {{124, 564,
           {{0, "00 00 02 34"}, {40, "02 00 00 00 01"}, {48, "'a'"}, {80, "00 00 01 00"}, {100, "E8 03 00 00"},
            {104, "02"}, {140, "10 00 00 00"}, {156, "00 00 00 2A"}}}},
         0x1107, 684,
         {{0, "AC 02 00 00"}, ADDR_ZERO(12), {160, "02 00 00 00 01"}, {168, "'a'"}, {200, "00 01 00 00"},
          {220, F_ONE}, {224, "02"}, {260, "00 00 00 10"}, {276, "2A 00 00 00"}},
         {}},
        // ---- face snapshots ----
        {"face snapshot with only a second picture (type 125)",
         {{125, 143,
           {{0, "00 00 00 8C 00 00 00 01"}, {20, "00 00 00 05"}, {36, "01 F4 01 F4 01 F4 01 F4"},
            {72, "00 00 00 00 00 00 00 03"}, {140, "0A 0B 0C"}}}},
         0x1112, 299,
         {{0, "28 01 00 00 01 00 00 00"}, {20, "05 00 00 00"}, {44, F_HALF F_HALF F_HALF F_HALF}, ADDR_ZERO(60),
          {212, "03 00 00 00"}, {296, "0A 0B 0C"}},
         {{280, kNull}, {288, 296}}},
        {"face snapshot match (type 127)",
         {{127, 335,
           {{0, "00 00 01 4C 03 E8 00 00 00 00 00 01"}, {20, "00 00 00 01"}, {76, "00 00 00 05"}, {84, "01 02"},
            {120, "'p'"}, {248, "00 00 00 02"}, {332, "77 88 99"}}}},
         0x2902, 475,
         {{0, "D8 01 00 00" F_ONE "01 00 00 00"}, {20, "01 00 00 00"}, ADDR_ZERO(24), {204, "05 00 00 00"},
          {212, "01 02"}, {248, "'p'"}, {376, "02 00 00 00"}, {472, "77 88 99"}},
         {{192, 472}, {400, 473}}},
        // ---- traffic snapshots ----
        {"new snapshot with pictures 0 and 2 (type 170)",
         {{170, 759,
           {{0, "00 00 02 F4 00 00 00 01 01 02 03 04 05"}, {16, "00 02 11"}, {26, "22 33 00 04"},
            {32, "01 02 03 04 05"}, {72, "01 F4 01 F4 01 F4 01 F4"}, {112, "00 00 00 09"}, {160, "AA"},
            {208, "BB"}, {256, "CC DD"}, {296, "00 00 00 02 00 00 00 02 01 00 00 00 00 00 00 06"}, {312, "'p0'"},
            {344, "03 E8 03 E8 03 E8 03 E8"}, {452, "00 00 00 01"}, {756, "AB CD EF"}}}},
         0x3050, 939,
         {{0, "A8 03 00 00 01 00 00 00 01 02 03 04 05"}, {16, "02 00 11"}, {26, "22 33 04 00"},
          {32, "01 02 03 04 05"}, {72, F_HALF F_HALF F_HALF F_HALF}, {120, "09 00 00 00"}, {168, "AA"},
          {216, "BB"}, {264, "CC DD"}, {304, "02 00 00 00"}, {312, "02 00 00 00 01 00 00 00 06 00 00 00"},
          {324, "'p0'"}, {356, F_ONE F_ONE F_ONE F_ONE}, {520, "01 00 00 00"}, {936, "AB CD EF"}},
         {{392, 936}, {496, kNull}, {600, 938}, {704, kNull}, {808, kNull}, {912, kNull}}},
        {"new snapshot of exactly 756 bytes: dropped (type 170)",
         {{170, 756, {{0, "00 00 02 F4"}}}},
         0, 0, {}, {}},
        {"snapshot in one message (type 23)",
         {{23, 223,
           {{0, "00 00 00 DC 01 02 00 00 00 00 00 05"}, {12, "'plate'"}, {44, "00 00 00 02"}, {60, "00 00 00 01"},
            {92, "0A"}, {180, "00 03"}, {220, "11 22 33"}}}},
         0x2800, 259,
         {{0, "00 01 00 00 01 02 00 00 05 00 00 00"}, {12, "'plate'"}, {44, "02 00 00 00"}, {60, "01 00 00 00"},
          {104, "0A"}, {200, "03 00"}, {256, "11 22 33"}},
         {{72, 258}, {80, kNull}, {88, kNull}, {240, 256}, {248, kNull}}},
        {"snapshot followed by its clip in two chunks (types 23, 0x20001, 0x20002)",
         {{23, 220, {{0, "00 00 00 DC"}, {52, "00 00 03 E8"}}},
          {0x20001, 620, {{0, "00 00 00 01 00 00 02 58"}, {20, "11", 600, 1}}},
          {0x20001, 420, {{0, "00 00 00 02 00 00 01 90"}, {20, "22", 400, 1}}},
          {0x20002, 0, {}}},
         0x2800, 1256,
         {{0, "00 01 00 00"}, {52, "E8 03 00 00"}, {256, "11", 600, 1}, {856, "22", 400, 1}},
         {{240, 256}, {72, kNull}, {80, kNull}, {88, kNull}, {248, kNull}}},
    };
    // The reference stays valid until the program ends. A new row with several pictures must add
    // up the lengths before each one: in the type 170 row picture 0 has 2 bytes at 936, so picture
    // 2 starts at 938, and the pointers of the empty places are null.
    return table;
}

#undef ADDR_ZERO
#undef F_HALF
#undef F_QUARTER
#undef F_ONE

}  // namespace alarmfix

#endif  // ALARM_FIXTURES_H
