// One input for the play-control library's MP4 index check: the bytes of a
// file that failed to open as a recording. The box walk reads the file only
// through its reader; every read must lie inside the file, and the answer
// must agree with the file's first box.
#include "FuzzCheck.h"

#include <string.h>

#include "Mp4Index.h"

int Mp4IndexFuzzOne(const uint8_t *data, size_t size) {
    const bool lacks = vidmo::Mp4LacksIndex(size, [&](uint64_t offset, unsigned char *out, size_t n) {
        FUZZ_CHECK(offset <= size && n <= size - offset);
        memcpy(out, data + offset, n);
        return true;
    });
    if (size < 8) FUZZ_CHECK(!lacks);
    // A file whose first box is not one an MP4 starts with is never taken for a cut recording.
    bool leading = false;
    if (size >= 8)
        for (const char *t : {"ftyp", "free", "skip", "wide", "mdat"}) leading = leading || memcmp(data + 4, t, 4) == 0;
    if (!leading) FUZZ_CHECK(!lacks);
    return 0;
}
