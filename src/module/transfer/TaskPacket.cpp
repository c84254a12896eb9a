/*
 * Decodes what devices send on task links: ParseTaskPacket splits off the 8-byte head, and the
 * progress and serial readers then interpret the rest by their own layouts. Packet data and serial
 * bytes point into the caller's buffer and last only as long as it does.
 */
#include "module/transfer/TaskPacket.h"

namespace {
constexpr uint32_t kSerialKeepAlive = 2;
constexpr uint32_t kSerialData = 20;
constexpr uint32_t kSerialAlarmHostEvent = 57;
}  // namespace

// Reads byte by byte, so p needs no alignment: 00 00 01 F4 gives 500.
uint32_t TaskLoadBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}

void TaskStoreBE32(uint8_t *p, uint32_t value) {
    p[0] = (uint8_t)(value >> 24);
    p[1] = (uint8_t)(value >> 16);
    p[2] = (uint8_t)(value >> 8);
    p[3] = (uint8_t)value;
}

bool ParseTaskPacket(const void *buffer, uint32_t length, TaskPacket *packet) {
    // Exactly 8 bytes make a valid packet whose length is 0.
    if (!buffer || length < 8) return false;
    const uint8_t *p = static_cast<const uint8_t *>(buffer);
    packet->status = TaskLoadBE32(p + 4);
    packet->data = p + 8;
    packet->length = length - 8;
    return true;
}

bool ReadTaskProgress(const TaskPacket &packet, TaskProgress *progress) {
    if (packet.length < 8) return false;
    progress->step = packet.data[0];
    progress->subStep = packet.data[1];
    // Overlaps the two step bytes: 02 05 00 00 gives step 2, subStep 5 and first 0x02050000.
    progress->first = TaskLoadBE32(packet.data);
    progress->percent = TaskLoadBE32(packet.data + 4);
    return true;
}

SerialPacketContent ReadSerialPacket(const TaskPacket &packet, bool alarmHostForm) {
    SerialPacketContent content;
    if (packet.status == kSerialKeepAlive) {
        content.kind = SerialPacketKind::KeepAlive;
        return content;
    }
    if (!alarmHostForm) {
        if (packet.status != kSerialData) return content;
        content.kind = SerialPacketKind::Data;
        content.bytes = packet.data;
        content.length = packet.length;
        return content;
    }
    if (packet.status != kSerialData && packet.status != kSerialAlarmHostEvent) return content;
    // A data packet without its 4-byte value carries nothing to deliver.
    if (packet.length < 4) {
        content.kind = SerialPacketKind::Short;
        return content;
    }
    content.kind = packet.status == kSerialData ? SerialPacketKind::Data : SerialPacketKind::AlarmHostEvent;
    content.value = (int32_t)TaskLoadBE32(packet.data);
    // The value is cut off the front: a 10-byte packet delivers 6 bytes.
    content.bytes = packet.data + 4;
    content.length = packet.length - 4;
    return content;
}

bool ReadAudioDownloadReply(const uint8_t *reply, uint32_t length, uint32_t *total) {
    // The minimum length must stay at 32 or more, because the total is read from bytes 28 to 31.
    if (length < kAudioDownloadReplyLen) return false;
    *total = TaskLoadBE32(reply + 28);
    return true;
}

// Both ends of the range count, so 400, the lost-link status of PolledTask.h, is an end too.
bool IsBackupEndStatus(uint32_t status) { return status == 100 || status == 101 || (status >= 400 && status <= 600); }
