// Simulated matrix switches, alarm hosts and snap (traffic capture) cameras:
// their login answers (device type word and version), the configuration
// records they keep (per channel where the request carries one), the
// records that one device command reads and writes (a request with a record
// is a set, one without is a get), the wall-scene, wall-output and
// video-trigger batch lists, and a snap camera's ability record.
#ifndef DEVSIM_CONFIG_HOST_H
#define DEVSIM_CONFIG_HOST_H

#include <stdint.h>

#include <memory>
#include <string>

#include "DevSim.h"
#include "DevSimBatchConfig.h"
#include "DevSimConfig.h"
#include "DevSimLogin.h"

namespace devsim {

enum class HostDeviceKind { Matrix, AlarmHost, SnapCamera };

// The device type words this simulator gives its host devices.
constexpr uint16_t kMatrixDeviceType = 30;
constexpr uint16_t kAlarmHostDeviceType = 1001;
constexpr uint16_t kSnapCameraDeviceType = 602;

// The login of such a device with `deviceVersion`.
LoginConfig HostDeviceLogin(HostDeviceKind kind, uint32_t deviceVersion);

struct HostDeviceStores {
    std::shared_ptr<ConfigStore> store;     // records by device get command and channel (0: none sent)
    std::shared_ptr<BatchStore> batches;    // batch lists by condition
};

// Installs the device's records on `simulator`; the stores start empty. The
// snap camera's records that carry the channel from version 3.0 build
// 2008-02-28 on carry it when `deviceVersion` is at least that.
HostDeviceStores InstallHostDeviceConfig(HostDeviceKind kind, uint32_t deviceVersion, Simulator &simulator);

// A snap camera's 40-byte ability record (type 0x300) whose byte 10 is `form`.
std::string SnapCameraAbility(uint8_t form);

}  // namespace devsim

#endif  // DEVSIM_CONFIG_HOST_H
