/*
 * Reads a video-wall list reply in two steps: the big-endian count is cut down to what the reply
 * can really hold, then that many entries are converted into the caller's layout. Conversion works
 * on private copies of input and output, so a failing entry leaves the caller's buffer as it was.
 */
#include "export/source/WallListReply.h"

#include <string.h>

#include <new>
#include <vector>

namespace wall {

namespace {

uint32_t LoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

}  // namespace

uint32_t CountedEntries(const uint8_t *reply, size_t replyLen, const ListForm &form) {
    if (!reply || replyLen < 4 || form.devEntry == 0) return 0;
    uint64_t count = LoadBE32(reply);
    // Only whole entries count: 100 bytes with 20-byte entries give 96 / 20 = 4, so a stated count
    // of 7 becomes 4.
    const uint64_t inside = (replyLen - 4) / form.devEntry;
    if (count > inside) count = inside;
    if (count > form.most) count = form.most;
    return (uint32_t)count;
}

int32_t ConvertEntries(const ListForm &form, const uint8_t *reply, size_t replyLen, size_t at, uint32_t count,
                       uint8_t *out, size_t outLen) {
    if (count == 0) return 0;
    if (!reply || !out || form.devEntry == 0 || form.appEntry < 4) return cfg::kErrParameter;
    const uint64_t devBytes = (uint64_t)count * form.devEntry;
    const uint64_t appBytes = (uint64_t)count * form.appEntry;
    // Testing `at` first keeps the subtraction from wrapping below zero.
    if (at > replyLen || devBytes > replyLen - at) return cfg::kErrDeviceSize;
    if (appBytes > outLen) return cfg::kErrParameter;
    try {
        std::vector<uint8_t> dev(reply + at, reply + at + devBytes);
        std::vector<uint8_t> app(appBytes, 0);
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t *from = dev.data() + (size_t)i * form.devEntry;
            uint8_t *to = app.data() + (size_t)i * form.appEntry;
            if (!form.kind) {
                // The smaller size bounds the copy; the first word is then overwritten with the
                // entry size in host order, which needs appEntry to be at least 4.
                memcpy(to, from, form.devEntry < form.appEntry ? form.devEntry : form.appEntry);
                const uint32_t size = form.appEntry;
                memcpy(to, &size, 4);
                continue;
            }
            const int32_t r = cfg::ConvertRecord(*form.kind, from, form.devEntry, to, form.appEntry, cfg::kDirGet);
            if (r != 0) return r;
        }
        memcpy(out, app.data(), app.size());
        return 0;
    } catch (const std::bad_alloc &) {
        return cfg::kErrParameter;
    }
}

}  // namespace wall
