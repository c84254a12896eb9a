// The alarm records a device sends on an alarm channel and the records the
// application receives for them.
//
// Each device alarm type has one row: its converter (a record kind of the
// record engine, or a small function around one), the message command and
// the application record's size, and the data blocks (pictures, clips,
// number lists) that follow the device record and are laid out behind the
// application record when it is delivered.
//
// Application records without pointers keep their fixed sizes and offsets.
// Records that hold pointers to their data blocks have the natural layout of
// the platform (the C structs below), so an application reads the pointers
// as its compiler lays them out; their size word is the struct's size.
#ifndef ALARM_RECORDS_H
#define ALARM_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace alarmrec {

// ---- application records that hold pointers --------------------------------------------------------------

struct ApiBehaviorResult {  // message 0x1102
    uint32_t size;
    uint32_t value1;
    uint32_t value2;
    uint8_t rule[132];
    uint8_t target[20];
    uint8_t reserved1[4];
    uint8_t device[148];
    uint32_t pictureLength;
    uint8_t pictureKind;
    uint8_t reserved2[15];
    uint8_t *picture;
};

struct ApiVcaLineAlarm {  // message 0x1110
    uint32_t size;
    uint32_t value1;
    uint32_t value2;
    uint8_t device[148];
    uint8_t lineRule[56];
    uint8_t reserved1[40];
    uint32_t pictureLength;
    uint8_t *picture;
    uint8_t reserved2[40];
};

struct ApiVcaSnapAlarm {  // message 0x1106
    uint32_t size;
    uint32_t value1;
    uint32_t value2;
    char ruleName[32];
    uint8_t target[20];
    uint8_t reserved1[4];
    uint8_t device[148];
    uint32_t picture1Length;
    uint8_t bytes[2];
    uint8_t reserved2[2];
    uint32_t picture2Length;
    uint8_t reserved3[48];
    uint8_t *picture2;
    uint8_t *picture1;
};

struct ApiFaceSnapResult {  // message 0x1112
    uint32_t size;
    uint32_t values[4];
    uint8_t target[20];
    uint8_t reserved1[4];
    float faceRect[4];
    uint8_t device[148];
    uint32_t picture1Length;
    uint32_t picture2Length;
    uint8_t reserved2[60];
    uint8_t *picture1;
    uint8_t *picture2;
};

struct ApiFaceSnapMatchAlarm {  // message 0x2902
    uint32_t size;
    float similarity;
    uint32_t values[3];
    uint32_t snapPictureLength;
    uint8_t device[148];
    uint8_t reserved1[20];
    uint8_t *snapPicture;
    uint8_t blackList[176];
    uint32_t blackListPictureLength;
    uint8_t reserved2[20];
    uint8_t *blackListPicture;
    uint8_t reserved3[60];
};

struct ApiSnapResult {  // message 0x2800
    uint32_t size;
    uint8_t bytes1[2];
    uint8_t reserved1[2];
    uint32_t value;
    uint8_t block[32];
    uint32_t length1;  // picture 1
    uint32_t length2;  // picture 2
    uint32_t length3;  // video clip; all ones: the clip is incomplete
    uint8_t bytes2[3];
    uint8_t reserved2;
    uint32_t length4;
    uint32_t length5;
    uint32_t length6;
    uint8_t *block4;
    uint8_t *block5;
    uint8_t *block6;
    uint8_t reserved3[8];
    uint8_t detail[120];
    uint8_t reserved4[16];
    uint8_t *block1;
    uint8_t *block2;
};

struct ApiSnapPicture {
    uint32_t length;
    uint8_t kind;
    uint8_t reserved1[3];
    uint32_t value;
    uint8_t bytes[32];
    float rect1[4];
    float rect2[4];
    uint8_t *data;
    uint8_t reserved2[12];
};

struct ApiSnapNewResult {  // message 0x3050
    uint32_t size;
    uint32_t value1;
    uint8_t bytes1[5];
    uint8_t reserved1[3];
    uint16_t value2;
    uint8_t bytes2[8];
    uint8_t bytes3[2];
    uint16_t value3;
    uint8_t reserved2[2];
    uint8_t detail[120];
    uint8_t reserved3[16];
    uint8_t block1[48];
    uint8_t block2[48];
    uint8_t bytes4[2];
    uint8_t reserved4[38];
    uint32_t pictureCount;
    ApiSnapPicture pictures[6];
};

struct ApiDefendDevAlarm {  // message 0x4004
    uint32_t value;
    uint32_t values[6];
    uint8_t reserved[32];
    uint32_t count;
    uint16_t *numbers;
};

// ---- device alarm types ---------------------------------------------------------------------------------

constexpr uint32_t kTypeKeepAlive = 2;
constexpr uint32_t kTypeSnap = 23;
constexpr uint32_t kTypeDefendDev = 144;
constexpr uint32_t kTypeClipChunk = 0x20001;
constexpr uint32_t kTypeClipEnd = 0x20002;
constexpr uint32_t kSnapCommand = 0x2800;
constexpr uint32_t kSnapWireSize = 220;

// One data block of a record: the application offsets of its length word and
// its pointer. The blocks follow the device record in the order of the table.
struct BlockRef {
    uint32_t lengthAt;
    uint32_t pointerAt;
};

// Converts a device record of `payloadLen` bytes into `api` (zero-filled,
// `apiLen` bytes); 0, or -1 with the last error set (or without one for a
// refused direction). Pointer fields are left null: the caller lays the
// blocks out.
using AlarmConverter = int32_t (*)(const uint8_t *payload, size_t payloadLen, uint8_t *api, size_t apiLen);

struct AlarmTypeRow {
    uint32_t deviceType;
    // Logged at information level before the conversion, or null; formatted
    // with the session index and the record's first word (its alarm type).
    const char *logText;
    uint32_t command;        // message command; 0: nothing is delivered
    uint32_t apiSize;        // size of the application record
    uint32_t wireSize;       // least payload the converter reads
    uint32_t sizeWord;       // the device size word the dispatcher requires first (0: none)
    AlarmConverter convert;  // null: nothing is delivered
    bool deliverOnFailure;   // true: the record is delivered as the converter left it
    const BlockRef *blocks;  // data blocks behind the record, in wire order
    uint32_t blockCount;
    const char *allocText;   // logged when the delivered block cannot be allocated, or null
};

// The row of a device alarm type (not the keep-alive, the snapshot and the
// clip types, which the dispatcher serves itself), or null.
const AlarmTypeRow *FindAlarmTypeRow(uint32_t deviceType);
const AlarmTypeRow *AlarmTypeRows(size_t *count);

// Converters shared with other paths.
int32_t ConvertAlarmInfo(const uint8_t *wire, uint8_t *api);        // 24 -> 216 bytes, big-endian words
int32_t ConvertAlarmInfoV30(const uint8_t *wire, uint8_t *api);     // 100 -> 268 bytes
// The snapshot record: 0, or -1 with error 6 (size word) or, when `check` is
// set, 11 (the lengths do not add up to `length` - 220 in 32-bit arithmetic).
// Pointers are set into `wire` by the rules of the record; `available` is
// the number of bytes readable at `wire`, and a block that would end beyond
// them refuses the record (11, no pointer set).
int32_t ConvertSnapResult(const uint8_t *wire, size_t available, ApiSnapResult *api, uint32_t length, bool check);
// The head of the defend-device record and its number list (count numbers
// into `numbers`).
int32_t ConvertDefendDevAlarm(const uint8_t *wire, ApiDefendDevAlarm *api);
void ConvertDefendDevNumbers(const uint8_t *wire, uint32_t count, uint16_t *numbers);

// Every record kind of the alarm rows is consistent (sizes, fields, unions).
bool ValidateAlarmRecordTables(std::string *why);

// Record kinds of the smart and snapshot records (for the table checks).
const cfg::RecordKind *const *SmartAlarmKinds(size_t *count);
const cfg::RecordKind *const *PlainAlarmKinds(size_t *count);

}  // namespace alarmrec

#endif  // ALARM_RECORDS_H
