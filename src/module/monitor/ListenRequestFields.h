// The fields of the requests a device sends on a link it opened to a listen
// server (live view, playback, alarm channel, tasks, voice, picture view, push
// logon), read from the request's bytes before any session is started. A
// reader answers false when the request is too short for a field, a stated
// length is out of range or a block does not lie inside the request: the
// handler then answers status 14. No reader looks at a byte past the
// request's length, whatever the lengths in it say, and every check compares
// an offset and a count with the length without subtracting from a length
// that may be smaller. None does I/O, so that the handlers and the fuzz
// target read requests the same way.
#ifndef LISTEN_REQUEST_FIELDS_H
#define LISTEN_REQUEST_FIELDS_H

#include <stddef.h>
#include <stdint.h>

#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenSession.h"
#include "module/preview/PreviewTypes.h"
#include "module/vod/VodTypes.h"

namespace listensvc {

// Largest stream header block a live-view or playback request may carry.
constexpr uint32_t kMaxRequestBlock = 100;

// Field readers: false when the field does not lie inside the request.
bool ReadBE32(const ListenRequest &r, size_t at, uint32_t *value);
bool ReadBE16(const ListenRequest &r, size_t at, uint16_t *value);
bool ReadByte(const ListenRequest &r, size_t at, uint8_t *value);

// Live view (0x30000, 0x30001).
struct PreviewRequestFields {
    uint32_t user = 0;
    uint16_t channel = 0;
    uint8_t stream = 0;
    uint8_t reconnect = 0;
    uint16_t index = 0;  // fields are set in message order up to the first missing one: the refusal echoes the index
    uint16_t udpPort = 0;
    uint32_t tag = 0;
    uint16_t blockLength = 0;
    const uint8_t *block = nullptr;  // the stream header block at 48
};
// False when a field is missing or the block is empty, longer than 100 bytes
// or not inside the request.
bool ReadPreviewRequest(const ListenRequest &r, PreviewRequestFields *f);

// Playback by file (0x30101) or by time (0x30102, every other command): the
// start record, the 152-byte information the response callback receives and
// the user id. By file: name char[100] at 24, three words, the block length
// at 136, the block at 140 and, from header version 2 on, a word right behind
// the block. By time: channel, start and stop times of six words each, three
// words and, from version 2 on, a word at 100.
constexpr uint32_t kPlaybackInfoSize = 152;
struct PlaybackRequestFields {
    uint32_t user = 0;
    PassivePlayBackParam param{};
    uint8_t info[kPlaybackInfoSize] = {0};
};
// False when a field, the stream header block or the word behind it is not
// inside the request, or the block is longer than 100 bytes.
bool ReadPlaybackRequest(const ListenRequest &r, PlaybackRequestFields *f);

// Alarm channel (0x30400, 0x111020): the user id and the device's command word.
bool ReadAlarmSetupRequest(const ListenRequest &r, uint32_t *user, uint32_t *deviceCommand);

// Device tasks and searches: the user id and the 16-bit value at 24.
bool ReadTaskRequest(const ListenRequest &r, uint32_t *user, uint16_t *value);

// Voice talk (0x30500, 0x111030).
bool ReadVoiceRequest(const ListenRequest &r, uint32_t *user, uint8_t *channel, uint8_t *audioType);

// Picture view (0x1119D0).
constexpr uint32_t kPicViewInfoSize = 160;
constexpr uint32_t kPicViewInfoData = 28;  // the data follows the fixed fields of the info
// Longest data block: what the info holds behind its fixed fields.
constexpr uint32_t kMaxPicViewData = kPicViewInfoSize - kPicViewInfoData;
struct PicViewRequestFields {
    uint32_t user = 0;
    uint16_t value = 0;
    uint16_t dataLength = 0;
    const uint8_t *fields = nullptr;  // the 16 bytes at 32, passed on as they came
    const uint8_t *data = nullptr;    // the data at 68
};
// False when a field is missing or the data is longer than the info holds
// (132 bytes) or not inside the request.
bool ReadPicViewRequest(const ListenRequest &r, PicViewRequestFields *f);
// The info the response callback receives: user id, the 16 bytes as they
// came, the handle, the value, the data length, the data.
void BuildPicViewInfo(const PicViewRequestFields &f, int32_t handle, uint8_t info[kPicViewInfoSize]);

// Push-device logon (0x10000, 0x10010): its content ends at byte 172.
constexpr uint32_t kLogonContentEnd = 20 + 152;
constexpr uint32_t kLogonDeviceRecordSize = 116;
struct PushLogonFields {
    char deviceId[33] = {0};
    const uint8_t *passwordBlock = nullptr;  // 16 encrypted bytes at 60
    uint8_t password[16] = {0};              // the decrypted block (set by the caller)
    uint8_t serial[48] = {0};
    uint32_t devUserId = 0;
    uint32_t word156 = 0;
    uint32_t version = 0;
    uint8_t byte164 = 0;
    uint8_t address[4] = {0};
};
// False when the request is shorter than the logon content.
bool ReadPushLogon(const ListenRequest &r, PushLogonFields *f);
// The login the logon adds, on the device's socket.
void BuildPushLoginRecord(const PushLogonFields &f, QPR_SOCK_T sock, USER_LOGIN_RECORD *record);
// The 116-byte record the register callback receives.
void BuildPushDeviceRecord(const PushLogonFields &f, uint16_t value62, uint8_t newLogin,
                           uint8_t out[kLogonDeviceRecordSize]);

}  // namespace listensvc

#endif  // LISTEN_REQUEST_FIELDS_H
