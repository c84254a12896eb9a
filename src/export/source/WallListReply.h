// The entries of a video-wall controller's list reply: how many lie inside
// the bytes received, and their conversion into the caller's entry layout.
// Pure functions over byte spans (no device, no last error).
#ifndef WALL_LIST_REPLY_H
#define WALL_LIST_REPLY_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace wall {

// One list: its entries' kind (null: each entry copied with its first word
// set to the entry size), the device and application entry sizes and the
// most entries a reply may carry.
struct ListForm {
    const cfg::RecordKind *kind;
    uint32_t devEntry;
    uint32_t appEntry;
    uint32_t most;
};

// A reply of a big-endian count, then entries: the count, bounded by
// `form.most` and by the whole entries inside the `replyLen` bytes.
uint32_t CountedEntries(const uint8_t *reply, size_t replyLen, const ListForm &form);

// Converts `count` entries lying from `at` in the reply into `out`
// (`outLen` bytes, at least count x form.appEntry). The reply bytes are
// copied first (converters may rearrange their source); `out` is written only
// when every entry converted. 0; 6 for entries reaching past `replyLen`; 17
// for an output too small; else the converter's result (an error code, or
// cfg::kNoError for a failure without one).
int32_t ConvertEntries(const ListForm &form, const uint8_t *reply, size_t replyLen, size_t at, uint32_t count,
                       uint8_t *out, size_t outLen);

}  // namespace wall

#endif  // WALL_LIST_REPLY_H
