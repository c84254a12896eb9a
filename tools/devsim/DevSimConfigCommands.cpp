/*
 * Sets up the configuration responses of a simulated device and fills them with initial values.
 * Records that can be written go into a ConfigStore, lists that do not change become fixed
 * replies, and per-item lists go into a BatchStore. The Put helpers lay out big-endian fields in
 * zeroed buffers. Both stores are returned, so the caller can inspect or change their contents
 * while the simulator uses them.
 */
#include "DevSimConfigCommands.h"

#include <string.h>

#include <string>
#include <vector>

namespace devsim {

namespace {

// Overwrites bytes in place without a bounds check; the buffer must already reach at + 4.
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
// Copies no terminating zero, so the text ends properly because the buffers start out zeroed. The
// caller has to leave room for it.
void PutText(std::vector<uint8_t> &b, size_t at, const char *text) { memcpy(b.data() + at, text, strlen(text)); }

// A record of `size` bytes that begins with its big-endian length.
std::vector<uint8_t> Sized(uint32_t size) {
    std::vector<uint8_t> b(size, 0);
    PutBE32(b, 0, size);
    return b;
}

// The same content answers the command whatever the request carries.
void Fixed(Simulator &simulator, uint32_t command, const std::vector<uint8_t> &content) {
    Reply reply;
    reply.content = content;
    simulator.SetReply(command, reply);
}

}  // namespace

ConfigCommands InstallConfigCommands(Simulator &simulator, int channels) {
    ConfigCommands out;
    out.store = ConfigStore::Create();
    ConfigStore &store = *out.store;
    store.AddRecord(0x20C02, 0x20C03, false);    // RTSP port
    store.AddRecord(0x20A04, 0x20A05, false);    // output scale (older command)
    store.AddRecord(0x110180, 0x110181, false);  // output scale record
    store.AddRecord(0x20A06, 0x20A07, false);    // ATM port
    store.AddRecord(0x1000B9, 0x1000B8, true);   // scene mode per channel
    store.AddRecord(0x20112, 0x20113, false);    // time server
    // Records have to be registered by now, but values may follow, since the store looks them up
    // when a request arrives.
    store.Install(simulator);
    std::vector<uint8_t> rtsp = Sized(60);
    // 554 is 0x022A, so the record begins 00 00 00 3C 02 2A.
    PutBE16(rtsp, 4, 554);
    store.Store(0x20C02, 0, rtsp);
    store.Store(0x20A04, 0, {0, 0, 0, 1});
    std::vector<uint8_t> scale = Sized(20);
    PutBE32(scale, 4, 1);
    store.Store(0x110180, 0, scale);
    // The first two bytes read as a big-endian 16-bit number give 8001.
    store.Store(0x20A06, 0, {0x1F, 0x41, 0, 0});
    // Channels count from 1; no value is stored for channel 0.
    for (int c = 1; c <= channels; ++c) store.Store(0x1000B9, (uint32_t)c, {0, 0, 0, 0});
    // Time server (80 bytes, no size field): server text, interval 60 at 64, port 123 at 70.
    std::vector<uint8_t> ntp(80, 0);
    PutText(ntp, 0, "time.devsim.test");
    PutBE16(ntp, 64, 60);
    PutBE16(ntp, 70, 123);
    store.Store(0x20112, 0, ntp);

    // Lists the device reports.
    std::vector<uint8_t> disks(4 + 52, 0);
    PutBE32(disks, 0, 1);
    PutBE32(disks, 4, 1);
    PutText(disks, 8, "disk 1");
    PutBE32(disks, 40, 500);
    Fixed(simulator, 0x1110E5, disks);
    std::vector<uint8_t> protocols = Sized(1016);
    PutBE32(protocols, 4, 0);
    PutText(protocols, 8, "PRIVATE");
    // Entries are 20 bytes apart from offset 4, a number followed by its text: the second one
    // starts at 24 with its text at 28.
    PutBE32(protocols, 24, 1);
    PutText(protocols, 28, "ONVIF");
    PutBE32(protocols, 1004, 2);
    Fixed(simulator, 0x1110C0, protocols);
    std::vector<uint8_t> nat(1112, 0);
    PutBE32(nat, 0, 1);
    PutBE16(nat, 4, 8000);
    PutBE16(nat, 6, 8000);
    Fixed(simulator, 0x11610D, nat);
    Fixed(simulator, 0x111071, Sized(68));
    Fixed(simulator, 0x116107, Sized(88));

    // Batch lists: stream sources, record plans and states, compression, presets, default video.
    out.batches = BatchStore::Create();
    // These lists start without records, so a get is answered with empty records and status 1
    // until a set or a Store fills them.
    out.batches->AddBatchRecord(0x116017, 0x116018, 72, 260);
    out.batches->AddBatchRecord(0x116019, 0x116020, 72, 512);
    out.batches->AddBatchRecord(0x116021, 0x116022, 72, 20);
    out.batches->AddBatchRecord(0x113012, 0x113013, 112, 116);
    // Has no set command, so records get in through Store, under the 20 condition bytes plus the
    // 4-byte item index.
    out.batches->AddBatchRecord(0x11301B, 0, 20, 44, true);
    out.batches->AddBatchRecord(0x11612D, 0, 44, 36);
    out.batches->Install(simulator);
    return out;
}

}  // namespace devsim
