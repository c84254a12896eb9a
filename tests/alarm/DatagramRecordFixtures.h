// Literal device records of the alarm types that only arrive in datagrams and
// the application records they must become: the snapshot statistics, the
// traffic record 0x5069, the mobile V30 alarm and the mobile data record.
// Every byte not listed is 0. Shared by the converter tests and the datagram
// tests of the listen server.
#ifndef DATAGRAM_RECORD_FIXTURES_H
#define DATAGRAM_RECORD_FIXTURES_H

#include <vector>

#include "alarm/AlarmFixtures.h"

namespace alarmfix {

struct RecordFixture {
    const char *name;
    uint8_t datagramType;
    uint32_t wireSize;
    std::vector<Bytes> wire;
    uint32_t command;
    uint32_t apiSize;
    std::vector<Bytes> api;
};

inline std::vector<uint8_t> Build(uint32_t size, const std::vector<Bytes> &list) {
    std::vector<uint8_t> out(size, 0);
    PutAll(out, list);
    return out;
}

// 25.5 and 1.5 as little-endian floats.
#define F_25_5 "00 00 CC 41"
#define F_1_5 "00 00 C0 3F"

inline const std::vector<RecordFixture> &DatagramRecordFixtures() {
    static const std::vector<RecordFixture> table = {
        {"snapshot statistics (datagram 39)", 39, 356,
         {{0, "00 00 01 64"}, {4, "'plate-A'"}, {52, "'lane-2'"}, {100, "01 02 03 EE EE EE EE EE"},
          {108, "00 01 00 02 00 03 00 04 00 05 00 06 00 07 EE EE"}, {124, "00 00 01 00"},
          // item 0: kind, three values, 255 tenths, two values, bytes not read
          {128, "05 EE EE EE 00 0A 00 0B 00 0C 00 FF 01 00 02 00"}, {144, "EE", 18, 1},
          // item 5: 15 tenths
          {298, "07"}, {308, "00 0F"}, {332, "EE", 24, 1}},
         0x3051, 368,
         {{0, "70 01 00 00"}, {4, "'plate-A'"}, {52, "'lane-2'"}, {100, "01 02 03"},
          {108, "01 00 02 00 03 00 04 00 05 00 06 00 07 00"}, {124, "00 01 00 00"},
          {128, "05 00 00 00 0A 00 0B 00 0C 00 00 00"}, {140, F_25_5}, {144, "00 01 00 02"},
          {308, "07"}, {320, F_1_5}}},
        {"traffic record 0x5069 (datagram 40)", 40, 3712,
         {{0, "00 00 0E 80"}, {4, "00 00 00 07"}, {8, "09 EE EE EE"}, {12, "00 00 01 02"}, {16, "'first-48'"},
          {64, "'second-48'"},
          {112, "00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04"}, {128, "'entry-32'"}, {160, "'entry-48'"},
          {3584, "00 00 00 2A"}},
         0x4500, 3712,
         {{0, "80 0E 00 00"}, {4, "07 00 00 00"}, {8, "09"}, {12, "02 01 00 00"}, {16, "'first-48'"},
          {64, "'second-48'"},
          {112, "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"}, {128, "'entry-32'"}, {160, "'entry-48'"},
          {3584, "2A 00 00 00"}}},
        {"mobile alarm info V30 (datagram 143)", 143, 111,
         {{0, "00 6F 01"}, {4, "00 00 00 02"}, {8, "08"}, {40, "01"}, {56, "80"}, {72, "02"},
          {88, "00 00 00 00 01"}, {107, "03"}, {108, "'abc'"}},
         0x1201, 300,
         {{0, "02 00 00 00"}, {4, "03 00 00 00"}, {8, "01"}, {111, "01"}, {169, "01"}, {264, "01"},
          {268, "'abc'"}}},
    };
    return table;
}

// The mobile data record (datagram 141): head, the text "hi", 4 data bytes.
// The length word is not tested for this record, even with the marker 1.
inline std::vector<Bytes> MobileDataWire() {
    return {{0, "00 00 01"}, {4, "05 0A 0B 0C"}, {8, "'block-one'"}, {40, "00 00 00 04"},
            {44, "'block-two'"}, {75, "02"}, {76, "'hi'"}, {78, "DE AD BE EF"}};
}
constexpr uint32_t kMobileDataWireSize = 82;
constexpr uint32_t kMobileDataAt = 78;
// The 64-bit record: size 120, the bytes of the head, the text, the blocks,
// the data length; the data pointer at 112.
inline std::vector<Bytes> MobileDataApi() {
    return {{0, "78 00 00 00"}, {4, "05 0A 0B 0C"}, {8, "'hi'"}, {40, "'block-one'"}, {72, "04 00 00 00"},
            {76, "'block-two'"}};
}
constexpr uint32_t kMobileDataApiSize = 120;
constexpr uint32_t kMobileDataPointerAt = 112;

}  // namespace alarmfix

#endif  // DATAGRAM_RECORD_FIXTURES_H
