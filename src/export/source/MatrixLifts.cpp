/*
 * Adapts matrix status and join records between device generations by moving bytes at fixed
 * offsets. The status helpers edit a buffer in place, one for 68-byte and one for 108-byte output
 * entries. The join helpers build new records and can be chained, the V40 result being the input
 * for V41.
 */
#include "export/source/MatrixLifts.h"

#include <string.h>

#include "module/config/RecordRows.h"

namespace matrixlift {

namespace {

using namespace cfg;
using namespace cfg::rows;

// ---- the newest device status ----
constexpr Field kChanStatusV41Fields[] = {Copy(0, 0, 8), U32(12, 12, 2), U16(20, 20, 2), Copy(24, 24, 1)};
constexpr RecordKind kChanStatusV41 = Plain("matrix channel status V41", 52, 52, kChanStatusV41Fields);
constexpr Field kOutputStatusV41Fields[] = {Copy(0, 0, 77)};
constexpr RecordKind kOutputStatusV41 = Plain("matrix output status V41", 108, 108, kOutputStatusV41Fields);
// 1668 + 32 * 108 = 5124, and 192 more bytes end at 5316.
constexpr Field kStatusV41Fields[] = {Sub(kChanStatusV41, 4, 4, 32), Sub(kOutputStatusV41, 1668, 1668, 32),
                                      Copy(5124, 5124, 192)};
constexpr RecordKind kStatusV41 = {"MatrixDeviceStatusV41", 5316, 5316, SizeWord::U32BE, SizeWord::U32Host,
                                   TO_APP, kErrParameter, true, kErrParameter, kErrParameter, kStatusV41Fields,
                                   sizeof(kStatusV41Fields) / sizeof(kStatusV41Fields[0])};

constexpr size_t kOutputAt = 1668;
constexpr size_t kOldOutput = 68, kMovedFrom = kOutputAt + 8 * kOldOutput;
constexpr size_t kOutput = 108, kOutputs = 32;
constexpr size_t kAbilityCounts[] = {12, 144, 276, 408};

constexpr size_t kJoinSize = 3532, kJoinEntries = 80, kJoinEntry = 44;
constexpr size_t kJoinV40Size = 12532, kJoinV40Entries = 120, kJoinV40Entry = 104;
constexpr size_t kJoinV41Size = 85492, kJoinV41Entry = 712;

}  // namespace

const RecordKind &StatusV41Kind() { return kStatusV41; }

void MoveOlderOutputs(uint8_t *status, size_t len, uint8_t first, uint8_t count) {
    const size_t to = kOutputAt + kOldOutput * first;
    if (!status || to >= len || kMovedFrom >= len) return;
    size_t n = kOldOutput * (size_t)count;
    // Source and target must both end within len, so the later start sets the limit. With len
    // 3492, first 4 and count 24, 1632 bytes are wanted but 3492 - 2212 = 1280 are moved.
    const size_t end = to > kMovedFrom ? to : kMovedFrom;
    if (n > len - end) n = len - end;
    // The ranges may overlap, hence memmove; the source entries are not cleared.
    memmove(status + to, status + kMovedFrom, n);
}

void MarkUncountedOutputs(uint8_t *status, size_t len, const uint8_t *ability, size_t abilityLen) {
    if (!status) return;
    size_t used = 0;
    if (ability && abilityLen > kAbilityCounts[3])
        for (size_t at : kAbilityCounts) used += ability[at];
    // Counts adding up to 8 put the first mark at 1668 + 864 + 1 = 2533; a sum of 32 or more marks
    // nothing.
    for (size_t i = used; i < kOutputs; ++i) {
        const size_t at = kOutputAt + kOutput * i + 1;
        if (at < len) status[at] = 255;
    }
}

bool JoinV40FromOlder(const uint8_t *reply, size_t replyLen, uint8_t *v40, size_t v40Len) {
    if (!reply || !v40 || replyLen < kJoinSize || v40Len < kJoinV40Size) return false;
    // Entries 80 to 119 have no older counterpart and stay zero, byte 41 included.
    memset(v40, 0, kJoinV40Size);
    for (size_t i = 0; i < kJoinEntries; ++i) {
        uint8_t *entry = v40 + 4 + kJoinV40Entry * i;
        memcpy(entry, reply + 4 + kJoinEntry * i, kJoinEntry);
        // Byte 41: the entry's index when it is in use, else 255.
        entry[41] = entry[0] ? (uint8_t)i : 255;
    }
    const uint32_t size = kJoinV40Size;
    memcpy(v40, &size, 4);
    return true;
}

bool JoinV41FromV40(const uint8_t *v40, size_t v40Len, uint8_t *v41, size_t v41Len) {
    if (!v40 || !v41 || v40Len < kJoinV40Size || v41Len < kJoinV41Size) return false;
    // Clearing comes before reading, so the two buffers must not overlap.
    memset(v41, 0, kJoinV41Size);
    for (size_t i = 0; i < kJoinV40Entries; ++i) {
        const uint8_t *from = v40 + 4 + kJoinV40Entry * i;
        uint8_t *to = v41 + 4 + kJoinV41Entry * i;
        memcpy(to, from, 4);
        // Four 20-byte slots: four bytes each from the V40 entry, the fifth its byte 38.
        for (size_t k = 0; k < 4; ++k) {
            // Slot 3, for example, takes V40 bytes 28 to 31 to offset 64, and byte 38 to 68.
            memcpy(to + 4 + 20 * k, from + 4 + 8 * k, 4);
            to[4 + 20 * k + 4] = from[38];
        }
        memcpy(to + 644, from + 36, 2);
        // 39 + 65 = 104 reaches the end of the V40 entry, so the index byte 41 lands at 648.
        memcpy(to + 646, from + 39, 65);
    }
    return true;
}

}  // namespace matrixlift
