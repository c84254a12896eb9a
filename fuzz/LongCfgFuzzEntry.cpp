// One input for what a long configuration reads from the device and queues
// for the application: the input as a result packet of the stream-information
// list (72-byte records) and of the GPS query (68-byte records), checked
// against an independent reading of the packet layout; then the input as a
// series of ring operations (writes and reads of varying sizes), checked
// against a plain byte queue that keeps the ring's rule of one free byte.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "module/longcfg/LongCfgPacket.h"
#include "module/longcfg/LongCfgRing.h"

namespace {

FUZZ_REFERENCE uint32_t Be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// The running counter bytes: byte k of the table is k modulo 256, so the
// counter from any first value is a slice of it, written and compared whole.
constexpr uint32_t kMaxStep = 32 * 1024;
FUZZ_REFERENCE const uint8_t *CounterTable() {
    static uint8_t table[kMaxStep + 256];
    static const bool filled = [] {
        for (uint32_t k = 0; k < sizeof(table); ++k) table[k] = (uint8_t)k;
        return true;
    }();
    (void)filled;
    return table;
}

// The ring's write position, which the entry's writes alone move.
uint32_t g_ringPosition = 0;

// One ring for every input, its 1 MiB buffer taken once: before each input it
// is emptied and its positions brought back to 0 (through writes and reads of
// its own), so that every input starts from the state of a new ring.
CLongCfgRing &EmptyRingAtZero() {
    static CLongCfgRing ring;
    static std::unique_ptr<uint8_t[]> scratch(new uint8_t[CLongCfgRing::kSize]);
    FUZZ_CHECK(ring.Allocate());
    const uint32_t queued = ring.Queued();
    if (queued) FUZZ_CHECK(ring.Read(scratch.get(), queued));
    const uint32_t back = (CLongCfgRing::kSize - g_ringPosition) & CLongCfgRing::kMask;
    if (back) FUZZ_CHECK(ring.Write(scratch.get(), back) && ring.Read(scratch.get(), back));
    g_ringPosition = 0;
    FUZZ_CHECK(ring.Queued() == 0);
    return ring;
}

void CheckPacket(const uint8_t *data, size_t size, uint32_t recordStatus, uint32_t recordSize) {
    // The reader takes a copy of exactly the input, so that ASan sees any read past it.
    std::vector<uint8_t> copy(data, data + size);
    LongCfgPacket p;
    const uint32_t length = (uint32_t)size;
    const bool ok = LongCfgParsePacket(copy.empty() ? nullptr : copy.data(), length, recordStatus, recordSize, &p);
    const bool framed = size >= 8 && Be32(data) == length;
    if (!framed) {
        FUZZ_CHECK(!ok);
        return;
    }
    const uint32_t status = Be32(data + 4);
    if (status != recordStatus) {
        FUZZ_CHECK(ok);
        FUZZ_CHECK(p.status == status && p.count == 0 && p.records == nullptr);
        return;
    }
    const bool fits = size >= 12 && (uint64_t)Be32(data + 8) * recordSize <= size - 12;
    FUZZ_CHECK(ok == fits);
    if (!ok) return;
    FUZZ_CHECK(p.status == status && p.count == Be32(data + 8));
    FUZZ_CHECK(p.records == copy.data() + 12);
    FUZZ_CHECK(p.records + (size_t)p.count * recordSize <= copy.data() + copy.size());
}

// Each 3-byte step: a write (top bit of byte 0 clear) or a read, of
// 1 + (bytes 1-2 scaled) bytes, up to 32 KiB so that the ring fills and
// wraps. The bytes written are a running counter, so the reference is just
// how many bytes are queued and the counter value of the oldest one.
void CheckRing(const uint8_t *data, size_t size) {
    CLongCfgRing &ring = EmptyRingAtZero();
    const uint8_t *counter = CounterTable();
    static uint8_t buffer[kMaxStep];
    uint64_t queued = 0;
    uint8_t oldest = 0, next = 0;
    for (size_t i = 0; i + 3 <= size && i < 3 * 300; i += 3) {
        const bool write = (data[i] & 0x80) == 0;
        const uint32_t n = 1 + ((((uint32_t)data[i + 1] << 8) | data[i + 2]) % kMaxStep);
        if (write) {
            const bool fits = queued + n <= CLongCfgRing::kSize - 1;
            FUZZ_CHECK(ring.Write(counter + next, n) == fits);
            if (fits) {
                queued += n;
                next = (uint8_t)(next + n);
                g_ringPosition = (g_ringPosition + n) & CLongCfgRing::kMask;
            }
        } else {
            const bool enough = queued >= n;
            FUZZ_CHECK(ring.Read(buffer, n) == enough);
            if (enough) {
                FUZZ_CHECK(memcmp(buffer, counter + oldest, n) == 0);
                queued -= n;
                oldest = (uint8_t)(oldest + n);
            }
        }
        FUZZ_CHECK(ring.Queued() == queued);
    }
}

}  // namespace

int LongCfgFuzzOne(const uint8_t *data, size_t size) {
    CheckPacket(data, size, 1001, 72);
    CheckPacket(data, size, 20, 68);
    CheckRing(data, size);
    return 0;
}
