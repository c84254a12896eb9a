#include "SearchFuzzEntry.h"

#include <string.h>

#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "module/search/SearchFormats.h"
#include "module/search/SearchPacket.h"

namespace {

using namespace search;

// Caller sizes the exports pass, and a few others.
constexpr uint32_t kCallerSizes[] = {40, 64, 100, 148, 152, 164, 168, 176, 184, 188, 196, 312, 448, 456, 6196,
                                     12060, 12072, 1, 0};
// Slots of the fuzzed array (the sessions keep up to their capacity).
constexpr uint32_t kSlots = 4;

bool ValidResult(int32_t r) { return r == 0 || r == 6 || r == 17 || r == -1; }

}  // namespace

int SearchFuzzOne(const uint8_t *data, size_t size) {
    if (size < 2) return 0;
    size_t count = 0;
    const SearchCommandInfo *commands = SearchCommands(&count);
    const SearchCommandInfo &info = commands[data[0] % count];
    const uint32_t callerSize = kCallerSizes[data[1] % (sizeof(kCallerSizes) / sizeof(kCallerSizes[0]))];
    const size_t length = size - 2;
    // Exactly the bytes received, so that ASan sees any read past them.
    std::unique_ptr<uint8_t[]> packet(new uint8_t[length ? length : 1]);
    if (length) memcpy(packet.get(), data + 2, length);

    SearchPacket p;
    if (ParseSearchPacket(packet.get(), (uint32_t)length, &p) && p.records) {
        FUZZ_CHECK(p.records >= packet.get() && p.records + p.recordBytes == packet.get() + length);
        const uint32_t slot = info.recordSize;
        std::vector<uint8_t> array((size_t)kSlots * slot, 0xA5);
        const bool partial = info.command == CMD_FINDLOG_SMART;
        const uint32_t stored =
            StoreSearchRecords(array.data(), kSlots, slot, 0, p.records, p.recordBytes, p.count, partial);
        FUZZ_CHECK(stored <= kSlots && stored <= p.count);
        if (!partial) FUZZ_CHECK((uint64_t)stored * slot <= p.recordBytes);
        if (stored && !partial) FUZZ_CHECK(memcmp(array.data(), p.records, (size_t)stored * slot) == 0);

        const RecordLayout *layout = SelectRecordLayout(info, callerSize);
        if (info.sizeSelects && layout) FUZZ_CHECK(layout->kind->appSize == callerSize);
        for (uint32_t i = 0; i < stored && layout; ++i) {
            const uint8_t *record = array.data() + (size_t)i * slot;
            std::vector<uint8_t> before(record, record + slot);
            std::vector<uint8_t> api(layout->kind->appSize, 0x5A);
            const int32_t r = ConvertSearchRecord(info, *layout, record, slot, api.data(), (uint32_t)api.size());
            FUZZ_CHECK(ValidResult(r));
            FUZZ_CHECK(memcmp(before.data(), record, slot) == 0);  // a record is only read
            if (r == 6)
                for (uint8_t b : api) FUZZ_CHECK(b == 0x5A);  // a refused record leaves the target as it was
        }
    }

    // The same bytes as the caller's condition, and the request made from it.
    std::vector<uint8_t> area(info.conditionSize);
    const int32_t stored = StoreSearchCondition(info, packet.get(), (uint32_t)length, area.data());
    FUZZ_CHECK(stored == 0 || stored == 17);
    if (stored == 0) {
        std::unique_ptr<uint8_t[]> request(new uint8_t[info.requestSize]);
        FUZZ_CHECK(ValidResult(BuildSearchRequest(info, area.data(), request.get())));
    }
    return 0;
}
