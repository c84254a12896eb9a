// One input for what a long configuration reads from the device and queues
// for the application: the input as a result packet of the stream-information
// list (72-byte records) and of the GPS query (68-byte records), checked
// against an independent reading of the packet layout; then the input as a
// series of ring operations (writes and reads of varying sizes), checked
// against a plain byte queue that keeps the ring's rule of one free byte.
#include "FuzzCheck.h"

#include <string.h>

#include <deque>
#include <vector>

#include "module/longcfg/LongCfgPacket.h"
#include "module/longcfg/LongCfgRing.h"

namespace {

FUZZ_REFERENCE uint32_t Be32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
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
// 1 + (bytes 1-2 scaled) bytes, up to 72 KiB so that the ring fills and wraps.
void CheckRing(const uint8_t *data, size_t size) {
    CLongCfgRing ring;
    FUZZ_CHECK(ring.Allocate());
    std::deque<uint8_t> model;
    std::vector<uint8_t> buffer;
    uint8_t next = 0;
    for (size_t i = 0; i + 3 <= size && i < 3 * 400; i += 3) {
        const bool write = (data[i] & 0x80) == 0;
        const uint32_t n = 1 + ((((uint32_t)data[i + 1] << 8) | data[i + 2]) % (72u * 1024u));
        buffer.resize(n);
        if (write) {
            for (uint32_t k = 0; k < n; ++k) buffer[k] = next++;
            const bool fits = model.size() + n <= CLongCfgRing::kSize - 1;
            FUZZ_CHECK(ring.Write(buffer.data(), n) == fits);
            if (fits) model.insert(model.end(), buffer.begin(), buffer.end());
            else next = (uint8_t)(next - n);
        } else {
            const bool enough = model.size() >= n;
            FUZZ_CHECK(ring.Read(buffer.data(), n) == enough);
            if (enough) {
                for (uint32_t k = 0; k < n; ++k) {
                    FUZZ_CHECK(buffer[k] == model.front());
                    model.pop_front();
                }
            }
        }
        FUZZ_CHECK(ring.Queued() == model.size());
    }
}

}  // namespace

int LongCfgFuzzOne(const uint8_t *data, size_t size) {
    CheckPacket(data, size, 1001, 72);
    CheckPacket(data, size, 20, 68);
    CheckRing(data, size);
    return 0;
}
