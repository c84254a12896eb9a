/*
 * Builds sample work-state answers for three commands and registers them as ready-made replies.
 * Each sample starts as a zero-filled buffer of its final size, and the Put helpers then overwrite
 * fields at fixed offsets; they do not grow the vector, so the size has to be right first.
 */
#include "DevSimWorkState.h"

#include <string.h>

namespace devsim {

namespace {

void PutBE32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    b[at] = (uint8_t)(v >> 24);
    b[at + 1] = (uint8_t)(v >> 16);
    b[at + 2] = (uint8_t)(v >> 8);
    b[at + 3] = (uint8_t)v;
}
void PutBE16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = (uint8_t)(v >> 8);
    b[at + 1] = (uint8_t)v;
}
void PutBytes(std::vector<uint8_t> &b, size_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t v : bytes) b[at++] = v;
}

// Items of 12 bytes start at offset 4. Item 2 sits at 28 and holds 2, 0x102 and 0x202, so a reader
// that is off by an item gets visibly different values.
void PutItems(std::vector<uint8_t> &b, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
        PutBE32(b, 4 + 12 * k, k);
        PutBE32(b, 8 + 12 * k, 0x100 + k);
        PutBE32(b, 12 + 12 * k, 0x200 + k);
    }
}

void Fixed(Simulator &simulator, uint32_t command, const std::vector<uint8_t> &content) {
    Reply reply;
    reply.content = content;
    simulator.SetReply(command, reply);
}

}  // namespace

std::vector<uint8_t> SampleWorkState(uint32_t deviceVersion) {
    // Versions below this limit have 8 items instead of 16, and the 8 * 12 = 96 bytes less move
    // all that follows: 196 becomes 100, 772 becomes 676 and the size 796 becomes 700.
    const bool old = deviceVersion < 0x010214CF;
    std::vector<uint8_t> b(old ? 700 : 796, 0);
    const size_t links = old ? 100 : 196;
    const size_t status = old ? 676 : 772;
    PutBE32(b, 0, 1);
    PutItems(b, old ? 8 : 16);
    PutBytes(b, links, {1, 2, 3, 4});
    PutBE32(b, links + 4, 5);
    PutBE32(b, links + 8, 6);
    PutBytes(b, links + 12, {0x04, 0x01, 0xA8, 0xC0});
    PutBytes(b, links + 16, {0x0A, 0x00, 0x00, 0x01});
    for (size_t i = 0; i < 16; ++i) b[status + i] = (uint8_t)(0x10 + i);
    PutBytes(b, status + 16, {0xAA, 0xBB, 0xCC, 0xDD});
    PutBE32(b, status + 20, 0x12345678);
    return b;
}

std::vector<uint8_t> SampleWorkStateV30() {
    std::vector<uint8_t> b(11704, 0);
    PutBE32(b, 0, 2);
    PutItems(b, 33);
    // Only the first and last of 64 entries are filled. The last starts at 400 + 172 * 63 = 11236
    // and ends at 11408, where the 256-byte run begins.
    for (size_t entry : {(size_t)0, (size_t)63}) {
        const size_t at = 400 + 172 * entry;
        PutBytes(b, at, {1, 2, 3, 4});
        PutBE32(b, at + 4, 5);
        PutBE32(b, at + 8, 6);
        PutBytes(b, at + 12, {0x04, 0x01, 0xA8, 0xC0});
        PutBytes(b, at + 16, {0xFE, 0x80});
        b[at + 31] = 1;
        PutBE32(b, at + 156, 7);
        b[at + 160] = 9;
    }
    for (size_t i = 0; i < 256; ++i) b[11408 + i] = (uint8_t)i;
    PutBE32(b, 11664, 0x0BADF00D);
    b[11668] = 0x02;
    return b;
}

std::vector<uint8_t> SampleVcaWorkState() {
    std::vector<uint8_t> b(1000, 0);
    // The first word repeats the buffer size, so the two must change together.
    PutBE32(b, 0, 1000);
    PutBytes(b, 4, {3, 4});
    b[8] = 1;
    PutBytes(b, 12, {192, 168, 0, 20});
    PutBE16(b, 36, 0x0102);
    PutBE16(b, 38, 0x0304);
    b[40] = 5;
    return b;
}

// The version changes only the first of the three answers.
void InstallWorkState(Simulator &simulator, uint32_t deviceVersion) {
    Fixed(simulator, kCmdWorkState, SampleWorkState(deviceVersion));
    Fixed(simulator, kCmdWorkStateV30, SampleWorkStateV30());
    Fixed(simulator, kCmdVcaWorkState, SampleVcaWorkState());
}

}  // namespace devsim
