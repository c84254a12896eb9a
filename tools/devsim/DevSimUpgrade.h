// Upgrade and disk format of a simulated device.
//
// Firmware upgrades (0x30B00 firmware, 0x30B01 network adapter, 0x30B02
// calibration data, 0x210022 optical module): the start command is answered
// (status 30 first a configured number of times, then the configured status);
// the device then reads the upload on the same connection - a big-endian
// count (the bytes to come plus 4), then the bytes - reports progress after
// each piece (status 24: step 1, sub-step and percent by the bytes received),
// reports the configured steps after the upload, compares what it received
// with the bytes it expects and ends with status 1 when they match (22 when
// they do not), or with the configured fault: failure 22, language mismatch
// 38, a connection dropped after some bytes, a device that stops reading,
// or silence.
// The device language query 0x111163 answers the configured language at
// reply offset 20, or is refused.
//
// Alarm host: the probe 0x11124C is taken (alarm host) or refused; the upload
// 0x11124D carries the file length and its first 40 bytes, then the device
// asks for each packet with status 24 (percent) and reads one packet of a
// 4-byte count and at most 1024 bytes, until the file is complete.
//
// Device-side upgrade 0x1119CB: the start is answered and the configured
// values are reported (status 24), then the end status; the first link may
// break after some reports, and the next start reports again from the first
// value. Later 0x1119CB requests (stop orders) get the configured answer.
//
// Disk format 0x30C00: the configured (disk, percent) reports (status 28),
// then the end status (29 finished, 12 or 16 failures; 0 sends nothing more).
//
// Package files for tests: images behind scrambled headers, built from the
// package layout alone.
#ifndef DEVSIM_UPGRADE_H
#define DEVSIM_UPGRADE_H

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdUpgradeFirmware = 0x30B00;
constexpr uint32_t kCmdUpgradeAdapter = 0x30B01;
constexpr uint32_t kCmdUpgradeCalibration = 0x30B02;
constexpr uint32_t kCmdUpgradeOptical = 0x210022;
constexpr uint32_t kCmdDeviceLanguage = 0x111163;
constexpr uint32_t kCmdAlarmHostProbe = 0x11124C;
constexpr uint32_t kCmdAlarmHostUpgrade = 0x11124D;
constexpr uint32_t kCmdDeviceSideUpgrade = 0x1119CB;
constexpr uint32_t kCmdFormatDisk = 0x30C00;

enum class UpgradeOutcome {
    Finish,            // status 1 when the bytes match, else 22
    Fail,              // status 22
    LanguageMismatch,  // status 38
    Drop,              // close the connection after `dropAfter` data bytes
    Stall,             // stop reading after `dropAfter` data bytes (the upload counts as ended;
                       // a small receive buffer; AnswerStalled may still answer)
    Silent,            // report nothing after the upload
};

struct UpgradeConfig {
    bool answerLanguage = true;
    uint32_t language = 0;
    std::vector<uint8_t> expected;  // what the device must receive (the upload's data bytes); empty: anything
    bool keepBytes = true;          // keep each upload's bytes in its record (a long-running device does not)
    UpgradeOutcome outcome = UpgradeOutcome::Finish;
    uint64_t dropAfter = 0;
    uint32_t pieceBytes = 16384;  // progress report after each piece of data
    std::vector<std::pair<uint8_t, uint8_t>> stepsAfterUpload = {{2, 50}, {3, 100}};  // (step, sub-step), percent 100
    uint32_t startStatus = 1;
    uint32_t relogins = 0;  // answer the start with status 30 this many times first
    bool alarmHost = false;
    // Device-side upgrade.
    std::vector<uint32_t> deviceReports;
    uint32_t deviceEnd = 1;
    int32_t deviceBreakAfter = -1;  // the first link closes after this many reports (-1: never)
    uint32_t deviceStopStatus = 1;  // the answer to a stop order
    // Disk format.
    std::vector<std::pair<uint32_t, uint32_t>> formatReports;
    uint32_t formatEnd = 29;
};

// One upload as the device received it.
struct UpgradeUpload {
    uint32_t command = 0;
    std::vector<uint8_t> startContent;
    uint32_t announced = 0;          // the first packet's count (firmware) or the file length (alarm host)
    std::vector<uint8_t> received;   // data bytes (alarm host: the start's 40 bytes and the packets' data),
                                     // when the device keeps them
    uint64_t receivedCount = 0;      // data bytes received
    std::vector<uint32_t> packets;   // alarm host: the size of each upload packet (count included)
    bool complete = false;           // every announced byte arrived
    bool matched = false;            // and they equal the expected bytes (or none were expected)
    uint32_t endStatus = 0;          // the status the device ended with (0: none)
};

class UpgradeDevice : public Handler, public std::enable_shared_from_this<UpgradeDevice> {
public:
    static std::shared_ptr<UpgradeDevice> Create(const UpgradeConfig &config);
    // Handles the commands above on `simulator`.
    void Install(Simulator &simulator);

    std::vector<UpgradeUpload> Uploads() const;
    // Waits until `count` uploads have ended (complete or not); false on time-out.
    bool WaitForUploads(size_t count, uint32_t timeoutMs) const;
    // Device-side starts received (each with its 56-byte content).
    std::vector<std::vector<uint8_t>> DeviceStarts() const;
    bool WaitForDeviceStarts(size_t count, uint32_t timeoutMs) const;
    // A device that stopped reading (Stall) answers `status` on its upgrade
    // link; false when no upload is stalled.
    bool AnswerStalled(uint32_t status);

    void OnRequest(const Request &request, Connection &connection) override;

private:
    explicit UpgradeDevice(const UpgradeConfig &config) : m_config(config) {}
    void Firmware(const Request &request, Connection &connection);
    void AlarmHost(const Request &request, Connection &connection);
    void DeviceSide(const Request &request, Connection &connection);
    void Format(const Request &request, Connection &connection);
    void Finish(UpgradeUpload upload);
    // Takes `n` received bytes: compared with the expected ones at their offset, kept when configured.
    void Take(UpgradeUpload &upload, bool &same, const uint8_t *bytes, size_t n) const;

    UpgradeConfig m_config;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<UpgradeUpload> m_uploads;
    std::vector<std::vector<uint8_t>> m_deviceStarts;
    uint32_t m_reloginsLeft = 0;
    bool m_deviceDone = false;
    bool m_deviceBroken = false;
    int m_stallSocket = -1;  // the stalled upload's socket (a duplicate), -1 when none
};

// One image of a package file.
struct PackageImage {
    uint32_t language = 0;
    std::vector<uint8_t> image;
    uint32_t headerLength = 64;     // at least 64 for a well-formed header
    bool magic = true;              // false: the header lacks the magic
    int64_t packageLength = -1;     // the header's package length; -1: header plus image
};

// The scrambling of package headers (its own inverse); byte i of a header is
// XORed with byte (i mod 16 + i div 16) mod 16 of the 16-byte key (the
// package_key of the secrets file).
void ScramblePackageHeader(const uint8_t key[16], uint8_t *header, uint32_t length);
// The images back to back, each behind its header scrambled with `key`.
std::vector<uint8_t> BuildUpgradePackage(const uint8_t key[16], const std::vector<PackageImage> &images);
// The stretch of a built package that holds image `index` (header included).
std::pair<size_t, size_t> PackageImageRange(const std::vector<PackageImage> &images, size_t index);

}  // namespace devsim

#endif  // DEVSIM_UPGRADE_H
