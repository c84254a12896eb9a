// What a device sends on a task link: the packet (big-endian total length,
// big-endian status, data) and the contents the task sessions read from its
// data. Pure functions over the received bytes, so that the sessions and the
// fuzz target read packets the same way.
#ifndef TASK_PACKET_H
#define TASK_PACKET_H

#include <stdint.h>

// One device packet on a task link: big-endian total length, big-endian status, data.
struct TaskPacket {
    uint32_t status = 0;
    const uint8_t *data = nullptr;  // the bytes after the status
    uint32_t length = 0;
};
// False when the buffer is shorter than its 8-byte head.
bool ParseTaskPacket(const void *buffer, uint32_t length, TaskPacket *packet);
uint32_t TaskLoadBE32(const uint8_t *p);
void TaskStoreBE32(uint8_t *p, uint32_t value);

// The progress a packet's data carries: the format's current disk and
// percent (two big-endian words), an upgrade's step and sub-step bytes and
// percent (the word at 4). False when the data is shorter than its 8 bytes.
struct TaskProgress {
    uint8_t step = 0;
    uint8_t subStep = 0;
    uint32_t first = 0;   // big-endian word at 0 (the format's current disk)
    uint32_t percent = 0; // big-endian word at 4
};
bool ReadTaskProgress(const TaskPacket &packet, TaskProgress *progress);

// A packet of a serial link, by the link's command form.
enum class SerialPacketKind {
    KeepAlive,       // status 2
    Data,            // status 20: the port's bytes (the alarm-host form: a value, then the bytes)
    AlarmHostEvent,  // status 57 of the alarm-host form: a value, then the bytes
    Short,           // an alarm-host data packet without its value: nothing to deliver
    Ignored,         // any other status
};
struct SerialPacketContent {
    SerialPacketKind kind = SerialPacketKind::Ignored;
    int32_t value = 0;               // the alarm-host form's value
    const uint8_t *bytes = nullptr;  // inside the packet
    uint32_t length = 0;
};
SerialPacketContent ReadSerialPacket(const TaskPacket &packet, bool alarmHostForm);

// The audio download's start reply (at least 32 bytes): the total length at
// 28. False when the reply is shorter.
constexpr uint32_t kAudioDownloadReplyLen = 32;
bool ReadAudioDownloadReply(const uint8_t *reply, uint32_t length, uint32_t *total);
// A download data packet is taken when it does not exceed what is left of
// the announced length.
inline bool DownloadDataFits(const TaskPacket &packet, uint32_t remaining) { return packet.length <= remaining; }

// A backup's device status that ends it: 100, 101 or 400 to 600.
bool IsBackupEndStatus(uint32_t status);

#endif  // TASK_PACKET_H
