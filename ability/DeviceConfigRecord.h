// The device's 180-byte configuration record (configuration command 1100 in
// application form) as the ability builders read it: a template is chosen by
// device type, software version, build date and serial number, and the soft-
// and hardware answer takes the channel and disk counts from it.
#ifndef ABILITY_DEVICE_CONFIG_RECORD_H
#define ABILITY_DEVICE_CONFIG_RECORD_H

#include <stdint.h>
#include <string.h>

#include <string>

constexpr uint32_t kDeviceConfigRecordSize = 180;

// Byte offsets of the fields read here.
constexpr uint32_t kDevRecSerial = 44;         // char[48], zero-terminated unless full
constexpr uint32_t kDevRecSerialLen = 48;
constexpr uint32_t kDevRecVersion = 92;        // u32 software version
constexpr uint32_t kDevRecBuildDate = 96;      // u32: year << 16 | month << 8 | day
constexpr uint32_t kDevRecDiskCount = 122;     // u8
constexpr uint32_t kDevRecDeviceType = 123;    // u8
constexpr uint32_t kDevRecChannelCount = 124;  // u8 analogue channels
constexpr uint32_t kDevRecFirstChannel = 125;  // u8
constexpr uint32_t kDevRecWideType = 138;      // u16, used when the u8 type is 0

struct DeviceConfigRecord {
    uint8_t bytes[kDeviceConfigRecordSize];
};

inline uint32_t DevRecU32(const DeviceConfigRecord &r, uint32_t offset) {
    uint32_t v;
    memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}
inline uint16_t DevRecU16(const DeviceConfigRecord &r, uint32_t offset) {
    uint16_t v;
    memcpy(&v, r.bytes + offset, sizeof v);
    return v;
}
inline std::string DevRecSerial(const DeviceConfigRecord &r) {
    const uint8_t *p = r.bytes + kDevRecSerial;
    const void *zero = memchr(p, 0, kDevRecSerialLen);
    const size_t n = zero ? (size_t)(static_cast<const uint8_t *>(zero) - p) : kDevRecSerialLen;
    return std::string(reinterpret_cast<const char *>(p), n);
}

#endif  // ABILITY_DEVICE_CONFIG_RECORD_H
