// Literal frame-format records for the export tests: each device record with
// the application record it stands for, written field by field from the
// record layouts (big-endian on the device, host order in the application).
#ifndef FRAME_FORMAT_FIXTURES_H
#define FRAME_FORMAT_FIXTURES_H

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "common/HexBytes.h"

namespace framefix {

using Bytes = std::vector<uint8_t>;

inline void Put(Bytes &b, size_t offset, const std::string &hex) {
    const Bytes v = testhex::Hex(hex);
    memcpy(b.data() + offset, v.data(), v.size());
}
inline void PutText(Bytes &b, size_t offset, const std::string &text) {
    memcpy(b.data() + offset, text.data(), text.size());
}

struct Pair {
    Bytes wire;
    Bytes api;
};

// Client frame format: device 180 bytes, application 192.
inline Pair Client() {
    Bytes wire(180, 0), api(192, 0);
    Put(wire, 0, "000000B4"), Put(api, 0, "C0000000");
    Put(wire, 4, "00000001"), Put(api, 24, "01000000");
    Put(wire, 8, "0302010A"), PutText(api, 4, "10.1.2.3");
    Put(wire, 12, "00000002"), Put(api, 20, "02000000");
    Put(wire, 16, "00000003 00000004"), Put(api, 28, "03000000 04000000");
    Put(wire, 24, "0A0B0C0D"), Put(api, 36, "0A0B0C0D");
    Put(wire, 36, "00000005"), Put(api, 48, "05000000");
    Put(wire, 56, "00000006"), Put(api, 68, "06000000");
    Put(wire, 60, "AA"), Put(api, 72, "AA");
    Put(wire, 179, "BB"), Put(api, 191, "BB");
    return {wire, api};
}

// Client frame format V30: device 228 bytes, application 348.
inline Pair ClientV30() {
    Bytes wire(228, 0), api(348, 0);
    Put(wire, 0, "000000E4"), Put(api, 0, "5C010000");
    Put(wire, 4, "0302010A"), PutText(api, 4, "10.1.2.3"), PutText(api, 20, "::");
    Put(wire, 28, "00000001"), Put(api, 148, "01000000");
    Put(wire, 40, "00000004"), Put(api, 160, "04000000");
    Put(wire, 44, "0A0B0C0D"), Put(api, 164, "0A0B0C0D");
    Put(wire, 56, "00000005"), Put(api, 176, "05000000");
    Put(wire, 80, "AA"), Put(api, 200, "AA");
    Put(wire, 199, "BB"), Put(api, 319, "BB");
    Put(wire, 200, "0102 0304"), Put(api, 320, "0201 0403");
    return {wire, api};
}

// The client record of Client() as the older record of a V30 caller: the
// address text, the ranges 20-71 and 72-191 moved up, both 16-bit values 0xFFFF.
inline Bytes ClientAsV30() {
    Bytes v30(348, 0);
    Put(v30, 0, "5C010000");
    PutText(v30, 4, "10.1.2.3");
    Put(v30, 148, "02000000 01000000 03000000 04000000 0A0B0C0D");
    Put(v30, 176, "05000000");
    Put(v30, 196, "06000000");
    Put(v30, 200, "AA");
    Put(v30, 319, "BB");
    Put(v30, 320, "FFFF FFFF");
    return v30;
}

// ATM frame format V30: device 1908 bytes, application 2084.
inline Pair Atm() {
    Bytes wire(1908, 0), api(2084, 0);
    Put(wire, 0, "00000774"), Put(api, 0, "24080000");
    Put(wire, 4, "01 01"), Put(api, 4, "01 02");  // input type 1 is the application's 2
    PutText(wire, 8, "atm"), PutText(api, 8, "atm");
    Put(wire, 40, "0302010A"), PutText(api, 40, "10.1.2.3"), PutText(api, 56, "::");
    Put(wire, 64, "0102"), Put(api, 184, "0201");
    Put(wire, 68, "00000401"), Put(api, 188, "01040000");
    Put(wire, 72, "0102 0000 00000001"), Put(api, 192, "0102 0000 00000001");
    Put(wire, 112, "010203 00 00000002"), Put(api, 232, "010203 00 00000002");
    Put(wire, 144, "05 000000 00000007"), Put(api, 264, "05 000000 07000000");
    Put(wire, 176, "02 000000 00000008"), Put(api, 296, "02 000000 08000000");
    Put(wire, 224, "03 000000 00000009"), Put(api, 344, "03 000000 09000000");
    Put(wire, 244, "0000000A"), Put(api, 364, "0000000A");
    Put(wire, 1264, "0E"), Put(api, 1384, "0E");
    Put(wire, 1396, "0000000A"), Put(api, 1516, "0A000000");
    Put(wire, 1512, "01"), Put(api, 1632, "01");
    Put(wire, 1519, "80"), Put(api, 1695, "01");
    Put(wire, 1520, "0000000B 0C"), Put(api, 1696, "0B000000 0C");
    Put(wire, 1568, "0D"), Put(api, 1744, "0D");
    Put(wire, 1592, "01020304"), Put(api, 1768, "01020304");
    Put(wire, 1632, "00000010"), Put(api, 1808, "10000000");
    Put(wire, 1724, "11"), Put(api, 1900, "11");
    Put(wire, 1752, "00000012"), Put(api, 1928, "12000000");
    return {wire, api};
}

// ATM protocol list: 36920 bytes on both sides.
inline Pair AtmProtocols() {
    Bytes wire(36920, 0), api(36920, 0);
    Put(wire, 0, "00009038"), Put(api, 0, "38900000");
    Put(wire, 4, "00000001"), PutText(wire, 8, "p0"), Put(api, 8, "01000000"), PutText(api, 12, "p0");
    Put(wire, 9220, "00000002"), PutText(wire, 9224, "p256"), Put(api, 9228, "02000000"), PutText(api, 9232, "p256");
    Put(wire, 36868, "00000005"), PutText(wire, 36872, "last"), Put(api, 36884, "05000000");
    PutText(api, 36888, "last");
    Put(wire, 36904, "00000001 00000002 00000003 00000101"), Put(api, 4, "01000000");
    Put(api, 9224, "02000000"), Put(api, 18444, "03000000"), Put(api, 27664, "01010000");
    return {wire, api};
}

// Older devices: a client record whose fields the ATM record spreads over its
// blocks, the ATM record it becomes with the port 0x1F41 read apart, and the
// client record that ATM record goes back down to.
inline Bytes OlderClientForAtm() {
    Bytes wire(180, 0);
    Put(wire, 0, "000000B4 00000001 0302010A 00000401 00000003 00000004 0A0B0C0D");
    Put(wire, 36, "00000005 00000007 00000008 00000009 0000000C 00000006");
    Put(wire, 60, "AABBCC");
    Put(wire, 72, "DD");
    return wire;
}
inline Bytes OlderClientAsAtm(bool withPort) {
    Bytes atm(2084, 0);
    Put(atm, 0, "24080000 01 01");
    PutText(atm, 40, "10.1.2.3");
    if (withPort) Put(atm, 184, "411F");
    Put(atm, 188, "01040000 FF");
    Put(atm, 232, "01 00 03 00 0A0B0C0D");
    Put(atm, 264, "01 000000 08000000");
    Put(atm, 296, "02 000000 09000000");
    Put(atm, 328, "05000000 07000000");
    for (size_t i = 0; i < 12; ++i) Put(atm, 384 + 84 * i, "01 000000 0C000000");
    Put(atm, 856, "AABBCC");
    Put(atm, 940, "DD");
    Put(atm, 1424, "FF");
    Put(atm, 1544, "FF");
    Put(atm, 1700, "FF");
    return atm;
}
// Back down: the protocol 1025 is not carried (the field stays 0); the
// application words at 32 and 68 become the lengths of the texts at 36 (4)
// and 72 (3).
inline Bytes AtmAsOlderClient() {
    Bytes wire(180, 0);
    Put(wire, 0, "000000B4 00000001 0302010A 00000000 00000003 00000004 0A0B0C0D");
    Put(wire, 36, "00000005 00000007 00000008 00000009 0000000C 00000003");
    Put(wire, 60, "AABBCC");
    Put(wire, 72, "DD");
    return wire;
}

}  // namespace framefix

#endif  // FRAME_FORMAT_FIXTURES_H
