// Work-state answers of a simulated device: the first-generation state
// (command 0x40000, 700 bytes for devices below version word 0x010214CF,
// else 796), the V30 state (0x111070, 11704 bytes) and the state of a
// video-analysis device (0x111240, 1000 bytes). The sample records carry the
// values listed below, so that a test can name what it expects.
//
// First generation (offsets of the 796-byte form; the 700-byte form has the
// same values with 8 first-table entries, second table from 100):
//   word 0 = 1; first-table entry k (k < 16, or < 8) = {k, 0x100 + k, 0x200 + k};
//   second-table entry 0: bytes 01 02 03 04, words 5 and 6, client words
//   04 01 A8 C0 and 0A 00 00 01 (as they lie on the wire); status bytes 0x10..0x1F,
//   then AA BB CC DD; last word 0x12345678.
// V30: word 0 = 2; first-table entry k (k < 33) = {k, 0x100 + k, 0x200 + k};
//   second-table entries 0 and 63: bytes 01 02 03 04, words 5 and 6, client 0
//   04 01 A8 C0 with IPv6 fe80::1, word 7 at 156, byte 9 at 160; the 256 bytes
//   at 11408 hold their index; word 11664 = 0x0BADF00D; flag byte 0x02.
// VCA: size 1000; bytes 3 and 4; channel 0: byte 1, address 192.168.0.20
//   (first octet first), words 0x0102 and 0x0304, byte 5.
#ifndef DEVSIM_WORK_STATE_H
#define DEVSIM_WORK_STATE_H

#include <stdint.h>

#include <vector>

#include "DevSim.h"

namespace devsim {

constexpr uint32_t kCmdWorkState = 0x40000;
constexpr uint32_t kCmdWorkStateV30 = 0x111070;
constexpr uint32_t kCmdVcaWorkState = 0x111240;

// The sample first-generation record of a device of `deviceVersion`.
std::vector<uint8_t> SampleWorkState(uint32_t deviceVersion);
std::vector<uint8_t> SampleWorkStateV30();
std::vector<uint8_t> SampleVcaWorkState();

// Answers the three commands with the sample records of a device of `deviceVersion`.
void InstallWorkState(Simulator &simulator, uint32_t deviceVersion);

}  // namespace devsim

#endif  // DEVSIM_WORK_STATE_H
