// One packet as a device sends it on a task link, read as the task sessions
// read it: the head, the progress of format and upgrade packets, the serial
// link's packets in both command forms, the audio download's start reply and
// data, a backup's ending statuses and a picture link's packet. Whatever a
// reader hands on must lie inside the packet.
#include "FuzzCheck.h"

#include "module/transfer/PicViewPacket.h"
#include "module/transfer/TaskPacket.h"

namespace {

FUZZ_REFERENCE uint32_t Word(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

void Touch(const uint8_t *p, uint32_t n) {
    volatile uint8_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum = (uint8_t)(sum + p[i]);
}

void CheckSerial(const TaskPacket &packet, bool alarmHost) {
    const SerialPacketContent c = ReadSerialPacket(packet, alarmHost);
    const uint32_t status = packet.status;
    if (status == 2) {
        FUZZ_CHECK(c.kind == SerialPacketKind::KeepAlive);
        return;
    }
    if (!alarmHost) {
        FUZZ_CHECK(c.kind == (status == 20 ? SerialPacketKind::Data : SerialPacketKind::Ignored));
        if (c.kind == SerialPacketKind::Data) FUZZ_CHECK(c.bytes == packet.data && c.length == packet.length);
    } else if (status != 20 && status != 57) {
        FUZZ_CHECK(c.kind == SerialPacketKind::Ignored);
    } else if (packet.length < 4) {
        FUZZ_CHECK(c.kind == SerialPacketKind::Short);
    } else {
        FUZZ_CHECK(c.kind == (status == 20 ? SerialPacketKind::Data : SerialPacketKind::AlarmHostEvent));
        FUZZ_CHECK(c.value == (int32_t)Word(packet.data));
        FUZZ_CHECK(c.bytes == packet.data + 4 && c.length == packet.length - 4);
    }
    if (c.kind == SerialPacketKind::Data || c.kind == SerialPacketKind::AlarmHostEvent) Touch(c.bytes, c.length);
}

}  // namespace

int TaskPacketFuzzOne(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu) return 0;
    const uint32_t length = (uint32_t)size;

    // The audio download's start reply is read from the same bytes.
    uint32_t total = 0;
    FUZZ_CHECK(ReadAudioDownloadReply(data, length, &total) == (length >= kAudioDownloadReplyLen));
    if (length >= kAudioDownloadReplyLen) FUZZ_CHECK(total == Word(data + 28));

    const PicViewPacket picture = ReadPicViewPacket(data, length);
    if (picture.payload) {
        FUZZ_CHECK(picture.payload >= data && picture.length <= length - (uint32_t)(picture.payload - data));
        Touch(picture.payload, picture.length);
    }

    TaskPacket packet;
    const bool parsed = ParseTaskPacket(data, length, &packet);
    FUZZ_CHECK(parsed == (length >= 8));
    if (!parsed) return 0;
    FUZZ_CHECK(packet.status == Word(data + 4) && packet.data == data + 8 && packet.length == length - 8);

    TaskProgress progress;
    const bool hasProgress = ReadTaskProgress(packet, &progress);
    FUZZ_CHECK(hasProgress == (length >= 16));
    if (hasProgress) {
        FUZZ_CHECK(progress.step == data[8] && progress.subStep == data[9]);
        FUZZ_CHECK(progress.first == Word(data + 8) && progress.percent == Word(data + 12));
    }

    CheckSerial(packet, false);
    CheckSerial(packet, true);

    // A download's data is taken only within what is left of it.
    const uint32_t remaining = length >= 12 ? Word(data + 8) : 0;
    FUZZ_CHECK(DownloadDataFits(packet, remaining) == (packet.length <= remaining));

    const uint32_t s = packet.status;
    FUZZ_CHECK(IsBackupEndStatus(s) == (s == 100 || s == 101 || (s >= 400 && s <= 600)));
    return 0;
}
