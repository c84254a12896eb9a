// Records of the live-view module (Parts 4.102, 4.103) shared by the engine,
// the session and the exports. Records that hold callbacks, user values or
// window handles use natural 64-bit layout (DESIGN.md "Pointer width").
#ifndef PREVIEW_TYPES_H
#define PREVIEW_TYPES_H

#include <stdint.h>

// The application's stream callback: (live-view handle, data type, buffer,
// length, user value); the data types of stream delivery.
typedef void (*PreviewDataCallBack)(int32_t handle, uint32_t dataType, uint8_t *buffer, uint32_t length,
                                    void *user);
// The application's draw callback of RigisterDrawFun: (live-view handle,
// device context, user value).
typedef void (*PreviewDrawCallBack)(int32_t handle, void *hdc, void *user);

enum { PREVIEW_MAX_SESSIONS = 512 };

// The start record, built zeroed by the exports.
struct PreviewStartParam {
    int32_t userId;
    int32_t channel;
    int32_t blocking;          // 1: link in the caller's thread
    int32_t cardMode;          // 1: hardware decode card
    int32_t cardDisplayChannel;
    int32_t linkMode;          // bits 0-30 of the caller's mode word
    int32_t streamType;        // bit 31 of the caller's mode word (0 main, 1 sub; 2-5 further)
    uintptr_t window[4];       // soft player: window in [0]; card mode: four display words
    uintptr_t cardWords[2];
    char multicastIPv4[16];    // no terminator when 16 characters long
    char multicastIPv6[128];
    int32_t separateAudio;
    PreviewDataCallBack dataCallBack;
    void *user;
    PreviewDataCallBack dataCallBack2;
    void *user2;
    PreviewDataCallBack standardCallBack;
    void *standardUser;
    int32_t zeroChannel;
};

// A device-initiated live view, filled by the listen engine.
struct PassivePreviewParam {
    int32_t userId;
    int32_t channel;
    int32_t linkMode;          // 0 TCP, 1 UDP
    int32_t streamType;        // 0 main, 1 sub
    intptr_t attachedConnection;
    int32_t headerLength;
    uint8_t header[100];       // bytes 8-9 (host order): stream kind, 4 = standard stream
    uint16_t udpPort;
    int32_t restart;           // non-zero: restart the live view of the handle passed in
    uint8_t qos;
    uint32_t streamTag;        // bytes 4-7 of each datagram, big-endian
};

// The six display values the player's Play receives (24 bytes in 32-bit
// builds; pointer-sized words here because [0] is a window).
struct PreviewDisplayParam {
    uintptr_t display[6];
};

// The time of the displayed frame (GetRealPlayOsdTime).
struct PreviewOsdTime {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

// One registration with the exchange proxy.
typedef int32_t (*ExchangeProxyCallBack)(void *user, void *buffer, uint32_t length, int32_t status);
struct ExchangeProxyEntry {
    int32_t handle;            // -1 when free
    int32_t commandIndex;      // -1 when free
    ExchangeProxyCallBack callBack;
    void *user;                // the session
    int32_t registered;
};

// Video levels 1..10: level 0 -> 0, 1..10 -> their byte, above -> 255.
uint8_t PreviewVideoLevelToByte(uint32_t level);
// Start at 10 and step down while the level's byte is above `value`; at least 1.
uint32_t PreviewVideoByteToLevel(uint8_t value);

#endif  // PREVIEW_TYPES_H
