// Display names of device types.
#ifndef DEVICE_TYPE_NAMES_H
#define DEVICE_TYPE_NAMES_H

#include <stddef.h>
#include <stdint.h>

struct DeviceTypeNameRow {
    uint32_t id;
    char name[24];
};

extern const DeviceTypeNameRow DeviceTypeNameTable[];
extern const size_t kDeviceTypeNameCount;

#endif  // DEVICE_TYPE_NAMES_H
