// One request as a device sends it on a link it opened to a listen server
// (20-byte header, content), read by every handler's field reader as the
// handlers read it: live view, playback in both forms, alarm channel, task,
// voice, picture view and push logon, with the records built from the
// fields. Each reader accepts exactly the requests that hold all its fields,
// its block and the word behind the block, with its stated lengths in range,
// and reads nothing past the request (the input is in a buffer of exactly
// its size). The corpus holds requests of each form as the listen target's
// message reader hands them on, pushed or lent, at each length boundary.
#include "FuzzCheck.h"

#include <string.h>

#include "module/monitor/ListenRequestFields.h"

using namespace listensvc;

namespace {

FUZZ_REFERENCE uint32_t Word(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}
FUZZ_REFERENCE uint16_t Half(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

// Reads `n` bytes so that a pointer outside the request shows.
void Touch(const uint8_t *p, size_t n) {
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = (uint8_t)(sum + p[i]);
}

void CheckPreview(const ListenRequest &r) {
    PreviewRequestFields f;
    const bool ok = ReadPreviewRequest(r, &f);
    const uint32_t n = r.length;
    const uint16_t block = n >= 42 ? Half(r.data + 40) : 0;
    FUZZ_CHECK(ok == (n >= 42 && block >= 1 && block <= 100 && n >= 48u + block));
    if (n >= 34) FUZZ_CHECK(f.index == Half(r.data + 32));  // a refusal echoes it
    if (!ok) return;
    FUZZ_CHECK(f.user == Word(r.data + 24) && f.channel == Half(r.data + 28) && f.stream == r.data[30] &&
               f.reconnect == r.data[31] && f.udpPort == Half(r.data + 34) && f.tag == Word(r.data + 36));
    FUZZ_CHECK(f.blockLength == block && f.block == r.data + 48);
    Touch(f.block, f.blockLength);
}

void CheckPlayback(ListenRequest r, uint32_t command) {
    r.command = command;
    PlaybackRequestFields f;
    const bool ok = ReadPlaybackRequest(r, &f);
    const uint32_t n = r.length;
    const bool version2 = r.data[4] >= 2;
    if (command == 0x30101) {
        const uint32_t block = n >= 138 ? Half(r.data + 136) : 0;
        FUZZ_CHECK(ok == (n >= 138 && block <= 100 && n >= 140 + block + (version2 ? 4 : 0)));
        if (!ok) return;
        FUZZ_CHECK(f.param.kind == 1 && f.param.headerLength == (int32_t)block);
        FUZZ_CHECK(memcmp(f.param.header, r.data + 140, block) == 0);
        FUZZ_CHECK(f.param.totalSize == Word(r.data + 124) && f.param.totalTime == Word(r.data + 128) &&
                   f.param.totalFrames == Word(r.data + 132));
        FUZZ_CHECK(f.info[0] == 1 && memcmp(f.info + 4, r.data + 24, 100) == 0);
        FUZZ_CHECK(f.param.selection.fileName[sizeof(f.param.selection.fileName) - 1] == 0);
        if (version2) {
            const uint32_t extra = Word(r.data + 140 + block);
            FUZZ_CHECK(memcmp(f.info + 104, &extra, 4) == 0);
        }
    } else {
        FUZZ_CHECK(ok == (n >= 88 && (!version2 || n >= 104)));
        if (!ok) return;
        FUZZ_CHECK(f.param.kind == 2 && f.param.selection.time.channel == Half(r.data + 24));
        FUZZ_CHECK(f.param.selection.time.start.year == Word(r.data + 28) &&
                   f.param.selection.time.stop.second == Word(r.data + 72));
        FUZZ_CHECK(f.info[0] == 2 && f.param.totalSize == Word(r.data + 76) &&
                   f.param.totalFrames == Word(r.data + 84));
        if (version2) {
            const uint32_t extra = Word(r.data + 100);
            FUZZ_CHECK(memcmp(f.info + 104, &extra, 4) == 0);
        }
    }
    FUZZ_CHECK(f.user == Word(r.data + 20));
}

void CheckSmallRequests(const ListenRequest &r) {
    const uint32_t n = r.length;
    uint32_t user = 0, command = 0;
    FUZZ_CHECK(ReadAlarmSetupRequest(r, &user, &command) == (n >= 24));
    if (n >= 24) FUZZ_CHECK(user == Word(r.data + 20) && command == Word(r.data + 12));
    uint16_t value = 0;
    FUZZ_CHECK(ReadTaskRequest(r, &user, &value) == (n >= 26));
    if (n >= 26) FUZZ_CHECK(value == Half(r.data + 24));
    uint8_t channel = 0, audio = 0;
    FUZZ_CHECK(ReadVoiceRequest(r, &user, &channel, &audio) == (n >= 29));
    if (n >= 29) FUZZ_CHECK(channel == r.data[24] && audio == r.data[28]);
}

void CheckPicView(const ListenRequest &r) {
    PicViewRequestFields f;
    const bool ok = ReadPicViewRequest(r, &f);
    const uint32_t n = r.length;
    const uint16_t data = n >= 68 ? (uint16_t)Word(r.data + 64) : 0;
    FUZZ_CHECK(ok == (n >= 68 && data <= 132 && n >= 68u + data));
    if (!ok) return;
    uint8_t info[kPicViewInfoSize];
    BuildPicViewInfo(f, 7, info);
    const uint32_t user = Word(r.data + 24);
    const int32_t handle = 7;
    FUZZ_CHECK(memcmp(info, &user, 4) == 0 && memcmp(info + 4, r.data + 32, 16) == 0);
    FUZZ_CHECK(memcmp(info + 20, &handle, 4) == 0 && memcmp(info + 26, &data, 2) == 0);
    FUZZ_CHECK(memcmp(info + kPicViewInfoData, r.data + 68, data) == 0);
    for (uint32_t i = kPicViewInfoData + data; i < kPicViewInfoSize; ++i) FUZZ_CHECK(info[i] == 0);
}

void CheckPushLogon(const ListenRequest &r) {
    PushLogonFields f;
    const bool ok = ReadPushLogon(r, &f);
    FUZZ_CHECK(ok == (r.length >= kLogonContentEnd));
    if (!ok) return;
    FUZZ_CHECK(f.deviceId[32] == 0 && memcmp(f.deviceId, r.data + 28, 32) == 0);
    FUZZ_CHECK(f.passwordBlock == r.data + 60);
    memcpy(f.password, f.passwordBlock, sizeof(f.password));  // what the decryption leaves there
    USER_LOGIN_RECORD record;
    BuildPushLoginRecord(f, 5, &record);
    FUZZ_CHECK(record.devUserId == Word(r.data + 24) && record.devVersion == Word(r.data + 160));
    FUZZ_CHECK(memcmp(record.summary.serial, r.data + 76, 48) == 0);
    FUZZ_CHECK(record.summary.value62 == (uint16_t)Word(r.data + 156) && record.summary.zero68 == r.data[164]);
    const uint8_t reversed[4] = {r.data[135], r.data[134], r.data[133], r.data[132]};
    FUZZ_CHECK(record.devAddress.family == 2 && memcmp(&record.devAddress.addr4, reversed, 4) == 0);
    uint8_t device[kLogonDeviceRecordSize];
    BuildPushDeviceRecord(f, record.summary.value62, 1, device);
    FUZZ_CHECK(memcmp(device, r.data + 28, 32) == 0 && memcmp(device + 48, r.data + 76, 48) == 0);
    FUZZ_CHECK(device[100] == 1 && device[101] == r.data[164]);
}

}  // namespace

int ListenRequestsFuzzOne(const uint8_t *data, size_t size) {
    // The listen server hands over requests that have their 20-byte header.
    if (size < kRequestHeadSize || size > 0xFFFFFFFFu) return 0;
    ListenRequest r{nullptr, nullptr, const_cast<uint8_t *>(data), (uint32_t)size, QPR_INVALID_SOCKET, Word(data + 8)};
    CheckPreview(r);
    CheckPlayback(r, 0x30101);
    CheckPlayback(r, 0x30102);
    CheckSmallRequests(r);
    CheckPicView(r);
    CheckPushLogon(r);
    return 0;
}
