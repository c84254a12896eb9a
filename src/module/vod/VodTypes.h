// Records of the playback module shared by the engine, the session and the
// exports. Records that hold pointers or window handles use natural 64-bit
// layout (DESIGN.md "Pointer width").
#ifndef VOD_TYPES_H
#define VOD_TYPES_H

#include <stdint.h>

enum { VOD_MAX_SESSIONS = 512 };

// Start kinds.
enum VodKind : int32_t {
    VOD_PLAY_BY_NAME = 1,
    VOD_PLAY_BY_TIME = 2,
    VOD_GET_BY_NAME = 3,
    VOD_GET_BY_TIME = 4,
    VOD_PLAY_BY_TIME_NEW = 5,     // two extra words
    VOD_PLAY_BY_TIME_STREAM = 6,  // stream identifier
};

// Start commands.
enum VodStartCommand : uint32_t {
    VOD_CMD_BYNAME = 0x30101,
    VOD_CMD_BYNAME_EX = 0x11610A,
    VOD_CMD_BYTIME = 0x30102,
    VOD_CMD_REVERSE_BYNAME = 0x30123,
    VOD_CMD_REVERSE_BYTIME = 0x30124,
    VOD_CMD_BYTIME_NEW = 0x3010C,
    VOD_CMD_BYTIME_STREAM = 0x11601A,
    VOD_CMD_BYTIME_PCNVR = 0x116004,
};

// Control commands on the playback link.
enum VodControlCommand : uint32_t {
    VOD_CTRL_START = 0x30103,
    VOD_CTRL_STOP = 0x30104,
    VOD_CTRL_POSITION = 0x30105,
    VOD_CTRL_PAUSE = 0x30107,
    VOD_CTRL_RESUME = 0x30108,
    VOD_CTRL_KEEPALIVE = 0x30109,
    VOD_CTRL_PLAY_FROM_TIME = 0x30120,
    VOD_CTRL_24 = 0x30122,
    VOD_CTRL_FORWARD_FROM_TIME = 0x30125,
    VOD_CTRL_REVERSE_FROM_TIME = 0x30126,
};

// The interface's date-time record (six u32: year, month, day, hour, minute, second).
struct VodTime {
    uint32_t year;
    uint32_t month;
    uint32_t day;
    uint32_t hour;
    uint32_t minute;
    uint32_t second;
};
static_assert(sizeof(VodTime) == 24, "time record is 24 bytes");

// The application's data callback: (handle, data type, buffer, length, user value).
// Types: 1 header, 2 data, 10 / 11 the direction changed to forward / reverse.
typedef void (*VodDataCallBack)(int32_t handle, uint32_t dataType, uint8_t *buffer, uint32_t length, void *user);
// The application's draw callback: (handle, device context, user value).
typedef void (*VodDrawCallBack)(int32_t handle, void *hdc, void *user);

// The 72-byte stream block of the by-time form with a stream identifier.
struct VodStreamBlock {
    uint32_t word;
    char id[32];
    int32_t channel;
    uint8_t rest[32];
};
static_assert(sizeof(VodStreamBlock) == 72, "stream block is 72 bytes");

// The 100-byte selection of a start.
union VodSelection {
    char fileName[100];  // kinds 1 and 3
    struct {
        int32_t channel;
        VodTime start;
        VodTime stop;
        uint32_t extra[2];  // kind 5
        uint8_t streamByte;
    } time;  // kinds 2, 4, 5
    struct {
        VodStreamBlock block;
        VodTime *start;  // separately allocated copies, freed with the session
        VodTime *stop;
    } stream;  // kind 6
    uint8_t raw[100];
};
static_assert(sizeof(VodSelection) == 104 || sizeof(VodSelection) == 100, "selection is 100 bytes (+ pointers)");

// The start record, built zeroed by the exports.
struct PlaybackStartParam {
    int32_t kind;
    uint32_t command;
    int32_t userId;
    VodSelection selection;
    union {
        uintptr_t window;        // playback: the window handle
        char localFile[260];     // downloads: the local file name (read by the export only)
    } target;
    uint32_t linkMode;
    char pcnvrIPv4[16];          // PC-NVR source address record
    char pcnvrIPv6[128];
    uint16_t pcnvrWord;
    char pcnvrText1[64];
    char pcnvrText2[48];
};

// A playback that a device initiated, filled by the listen engine.
struct PassivePlayBackParam {
    int32_t kind;
    uint32_t command;
    int32_t userId;
    intptr_t attachedConnection;
    int32_t headerLength;
    uint32_t totalSize;
    VodSelection selection;
    uint8_t header[100];
    uint32_t totalTime;
    uint32_t totalFrames;
};

// The recording label of InsertRecordLabel (112 bytes).
struct VodRecordLabel {
    uint32_t size;
    VodTime time;
    uint32_t word;
    char text[40];
    uint8_t rest[40];
};
static_assert(sizeof(VodRecordLabel) == 112, "label record is 112 bytes");

#endif  // VOD_TYPES_H
