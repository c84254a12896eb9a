/*
 * Turns the raw bytes of a device's request into field structs, and lays some of those fields out
 * again as the records that callbacks and the login receive. Numbers go through bounds-checked
 * readers, chained with && so that the first missing field ends the read. Members such as block,
 * fields, data and passwordBlock point into the request's own bytes, so a filled struct is usable
 * only as long as that data lives. The build functions check nothing themselves: they need a
 * struct that its reader accepted and, for a push logon, a password the caller has filled in
 * between.
 */
#include "module/monitor/ListenRequestFields.h"

#include <string.h>

namespace listensvc {

namespace {

// Stands for the key the device's logins do not have.
constexpr const char kNoKeyMarker[] = "PlainVideoMarker";

// True when `count` bytes from `at` lie inside the request. Compares without
// subtracting from a length that may be smaller than the offset.
bool Inside(const ListenRequest &r, size_t at, size_t count) {
    // With length 30, four bytes at 28 fail because 4 > 2. An offset of 40 already fails the first
    // test, so the subtraction never wraps.
    return at <= r.length && count <= r.length - at;
}

}  // namespace

bool ReadBE32(const ListenRequest &r, size_t at, uint32_t *value) {
    if (!Inside(r, at, 4)) return false;
    // The first byte is the most significant: 00 03 01 01 gives 0x30101. Each byte is widened
    // before its shift, because a first byte of 0x80 or more would not fit a signed int.
    const uint8_t *p = r.data + at;
    *value = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
    return true;
}

bool ReadBE16(const ListenRequest &r, size_t at, uint16_t *value) {
    if (!Inside(r, at, 2)) return false;
    *value = (uint16_t)(r.data[at] << 8 | r.data[at + 1]);
    return true;
}

bool ReadByte(const ListenRequest &r, size_t at, uint8_t *value) {
    if (!Inside(r, at, 1)) return false;
    *value = r.data[at];
    return true;
}

bool ReadPreviewRequest(const ListenRequest &r, PreviewRequestFields *f) {
    *f = PreviewRequestFields();
    // Offsets 20-23 and 42-47 are not read; the block starts at 48.
    constexpr size_t kBlockAt = 48;
    // The order of the chain matters: a request of 34 bytes still yields the index at 32-33 and
    // fails at the UDP port.
    const bool fields = ReadBE32(r, 24, &f->user) && ReadBE16(r, 28, &f->channel) && ReadByte(r, 30, &f->stream) &&
                        ReadByte(r, 31, &f->reconnect) && ReadBE16(r, 32, &f->index) &&
                        ReadBE16(r, 34, &f->udpPort) && ReadBE32(r, 36, &f->tag) && ReadBE16(r, 40, &f->blockLength);
    // The upper limit also bounds the handler's copy of the block into its start record. A full
    // block of 100 bytes needs a request of at least 148.
    if (!fields || f->blockLength == 0 || f->blockLength > kMaxRequestBlock || !Inside(r, kBlockAt, f->blockLength))
        return false;
    f->block = r.data + kBlockAt;
    return true;
}

bool ReadPlaybackRequest(const ListenRequest &r, PlaybackRequestFields *f) {
    *f = PlaybackRequestFields();
    PassivePlayBackParam &param = f->param;
    uint8_t *info = f->info;
    uint8_t version = 0;
    if (!ReadByte(r, 4, &version) || !ReadBE32(r, 20, &f->user)) return false;
    const bool version2 = version >= 2;
    uint32_t extra = 0;
    if (r.command == 0x30101) {
        constexpr size_t kNameAt = 24, kNameLength = 100, kBlockAt = 140;
        uint16_t blockLength = 0;
        if (!Inside(r, kNameAt, kNameLength) || !ReadBE32(r, 124, &param.totalSize) ||
            !ReadBE32(r, 128, &param.totalTime) || !ReadBE32(r, 132, &param.totalFrames) ||
            !ReadBE16(r, 136, &blockLength))
            return false;
        if (blockLength > kMaxRequestBlock || !Inside(r, kBlockAt, blockLength)) return false;
        // The extra word moves with the block: a block of 40 bytes puts it at 180.
        if (version2 && !ReadBE32(r, kBlockAt + blockLength, &extra)) return false;
        param.kind = 1;
        memcpy(param.selection.fileName, r.data + kNameAt, sizeof(param.selection.fileName));
        // The name need not end in a zero byte. A name that fills fileName loses its last
        // character here, while the copy in info keeps all 100 bytes as received.
        param.selection.fileName[sizeof(param.selection.fileName) - 1] = 0;
        param.headerLength = blockLength;
        memcpy(param.header, r.data + kBlockAt, blockLength);
        info[0] = 1;
        memcpy(info + 4, r.data + kNameAt, kNameLength);
    } else {
        uint16_t channel = 0;
        uint32_t times[12] = {0};
        bool ok = ReadBE16(r, 24, &channel) && ReadBE32(r, 76, &param.totalSize) &&
                  ReadBE32(r, 80, &param.totalTime) && ReadBE32(r, 84, &param.totalFrames) &&
                  (!version2 || ReadBE32(r, 100, &extra));
        // Words 0-5 are the start time at 28-51 and words 6-11 the stop time at 52-75, which ends
        // right before the total size at 76.
        for (int i = 0; ok && i < 12; ++i) ok = ReadBE32(r, 28 + 4 * i, &times[i]);
        if (!ok) return false;
        param.kind = 2;
        param.selection.time.channel = channel;
        // Both copies rely on VodTime being no larger than six words: a larger one would make the
        // second copy read past the end of times.
        memcpy(&param.selection.time.start, times, sizeof(VodTime));
        memcpy(&param.selection.time.stop, times + 6, sizeof(VodTime));
        info[0] = 2;
        const uint32_t ch = channel;
        memcpy(info + 4, &ch, 4);
        memcpy(info + 8, times, 24);
        memcpy(info + 32, times + 6, 24);
    }
    // Offset 104 lies right behind the 100-byte name at 4-103. By time the info is filled only up
    // to 55, so the gap stays zero, as does this word for versions below 2.
    if (version2) memcpy(info + 104, &extra, 4);
    return true;
}

bool ReadAlarmSetupRequest(const ListenRequest &r, uint32_t *user, uint32_t *deviceCommand) {
    // A request that reaches the user id at 20-23 also holds the word at 12-15, so the two outputs
    // are set together or not at all.
    return ReadBE32(r, 20, user) && ReadBE32(r, 12, deviceCommand);
}

bool ReadTaskRequest(const ListenRequest &r, uint32_t *user, uint16_t *value) {
    return ReadBE32(r, 20, user) && ReadBE16(r, 24, value);
}

bool ReadVoiceRequest(const ListenRequest &r, uint32_t *user, uint8_t *channel, uint8_t *audioType) {
    return ReadBE32(r, 20, user) && ReadByte(r, 24, channel) && ReadByte(r, 28, audioType);
}

bool ReadPicViewRequest(const ListenRequest &r, PicViewRequestFields *f) {
    *f = PicViewRequestFields();
    constexpr size_t kFieldsAt = 32, kDataAt = 68;
    uint32_t dataWord = 0;
    // Reading the word at 64-67 also proves that the 16 bytes at 32-47 are present, so they need
    // no check of their own.
    if (!ReadBE32(r, 24, &f->user) || !ReadBE16(r, 28, &f->value) || !ReadBE32(r, 64, &dataWord)) return false;
    f->dataLength = (uint16_t)dataWord;  // the low 16 bits
    // The info holds at most 132 data bytes; a longer block is answered like
    // an over-long live-view block.
    if (f->dataLength > kMaxPicViewData || !Inside(r, kDataAt, f->dataLength)) return false;
    f->fields = r.data + kFieldsAt;
    f->data = r.data + kDataAt;
    return true;
}

void BuildPicViewInfo(const PicViewRequestFields &f, int32_t handle, uint8_t info[kPicViewInfoSize]) {
    memset(info, 0, kPicViewInfoSize);
    memcpy(info, &f.user, 4);
    memcpy(info + 4, f.fields, 16);
    memcpy(info + 20, &handle, 4);
    memcpy(info + 24, &f.value, 2);
    memcpy(info + 26, &f.dataLength, 2);
    memcpy(info + kPicViewInfoData, f.data, f.dataLength);
}

bool ReadPushLogon(const ListenRequest &r, PushLogonFields *f) {
    *f = PushLogonFields();
    // This one check covers every offset below, which is why the results of the later reads are
    // not looked at.
    if (!Inside(r, 0, kLogonContentEnd)) return false;
    const uint8_t *d = r.data;
    memcpy(f->deviceId, d + 28, 32);
    f->passwordBlock = d + 60;
    memcpy(f->serial, d + 76, sizeof(f->serial));
    memcpy(f->address, d + 132, 4);
    ReadBE32(r, 24, &f->devUserId);
    ReadBE32(r, 156, &f->word156);
    ReadBE32(r, 160, &f->version);
    f->byte164 = d[164];
    return true;
}

void BuildPushLoginRecord(const PushLogonFields &f, QPR_SOCK_T sock, USER_LOGIN_RECORD *record) {
    memset(record, 0, sizeof(*record));
    record->devUserId = f.devUserId;
    memcpy(record->userName, f.deviceId, 32);
    memcpy(record->password, f.password, sizeof(f.password));
    record->devProtocol = 0;
    // The marker is 16 characters and a closing zero, so the key length must not exceed 17.
    memcpy(record->streamKey, kNoKeyMarker, USER_STREAM_KEY_LEN);
    USER_DEVICE_SUMMARY &s = record->summary;
    memcpy(s.serial, f.serial, sizeof(s.serial));
    // One word feeds two members of different width: 0x0123 is stored as 0x23 here and as 0x0123
    // in value62.
    s.byte48 = (uint8_t)f.word156;
    s.value62 = (uint16_t)f.word156;
    s.zero68 = f.byte164;
    s.pushLogin = 1;
    s.pushSocket = (uint32_t)sock;
    s.heartLinkIndex = -1;
    record->devVersion = f.version;
    // The device's own IPv4 address, sent in reverse byte order.
    const uint8_t ip[4] = {f.address[3], f.address[2], f.address[1], f.address[0]};
    uint32_t addr4 = 0;
    // Copying bytes instead of shifting keeps the order in memory the same on any host: received
    // 1, 2, 3, 4 is stored as 4, 3, 2, 1.
    memcpy(&addr4, ip, 4);
    record->devAddress.family = 2;
    record->devAddress.port = 0;
    record->devAddress.addr4 = addr4;
}

void BuildPushDeviceRecord(const PushLogonFields &f, uint16_t value62, uint8_t newLogin,
                           uint8_t out[kLogonDeviceRecordSize]) {
    memset(out, 0, kLogonDeviceRecordSize);
    memcpy(out, f.deviceId, 32);
    memcpy(out + 32, f.password, 16);
    memcpy(out + 48, f.serial, 48);
    // This value comes from the caller and not from word156, so it can differ from what the logon
    // itself carried.
    memcpy(out + 96, &value62, 2);
    out[100] = newLogin;
    out[101] = f.byte164;
}

}  // namespace listensvc
