// One input for the video-wall controllers' list replies: the input read as
// the reply of every list (a count, then entries; and the older input-signal
// list of entries alone). The count stays inside the input and the list's
// bound, a converted entry buffer is written whole or not at all, and copied
// screen entries carry their size.
#include "FuzzCheck.h"

#include <string.h>

#include <vector>

#include "export/source/WallListReply.h"
#include "module/config/ConvertVideoWall.h"

int WallListFuzzOne(const uint8_t *data, size_t size) {
    const wall::ListForm forms[] = {
        {&cfg::kScreenWinInfoKind, 44, 44, 465},        {&cfg::kScreenInputStatusKind, 80, 80, 224},
        {&cfg::kInputSignalInfoKind, 344, 584, 512},    {&cfg::kPlanInfoKind, 1608, 1608, 32},
        {&cfg::kDevListKind, 1748, 2468, 1024},         {nullptr, 28, 28, 512},
    };
    for (const wall::ListForm &form : forms) {
        const uint32_t count = wall::CountedEntries(data, size, form);
        FUZZ_CHECK(count <= form.most);
        FUZZ_CHECK(count == 0 || 4 + (uint64_t)count * form.devEntry <= size);
        std::vector<uint8_t> out((size_t)count * form.appEntry + 1, 0xEE);
        const int32_t r = wall::ConvertEntries(form, data, size, 4, count, out.data(), out.size() - 1);
        FUZZ_CHECK(out.back() == 0xEE);
        if (r != 0) {
            for (uint8_t b : out) FUZZ_CHECK(b == 0xEE);
        } else if (!form.kind) {
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t word;
                memcpy(&word, out.data() + (size_t)i * form.appEntry, 4);
                FUZZ_CHECK(word == form.appEntry);
            }
        }
        // Entries from offset 0: those the input holds convert or are refused whole; one more is refused.
        const uint64_t held = size / form.devEntry;
        const uint32_t whole = (uint32_t)(held < form.most ? held : form.most);
        std::vector<uint8_t> all(((size_t)whole + 1) * form.appEntry, 0xEE);
        wall::ConvertEntries(form, data, size, 0, whole, all.data(), all.size());
        if (held < form.most)
            FUZZ_CHECK(wall::ConvertEntries(form, data, size, 0, whole + 1, all.data(), all.size()) ==
                       cfg::kErrDeviceSize);
    }
    return 0;
}
