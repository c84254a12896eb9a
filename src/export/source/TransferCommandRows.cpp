// The one-command exports of the transfer family: the audio control's two
// values, big-endian.
#include <stddef.h>

#include "export/source/ConfigCommandTable.h"

namespace cfgcmd {

namespace {

constexpr Row kRows[] = {
    R("NET_VIG_AudioCtrl", 0x11124B, Request::Words, nullptr, 0, Reply::None, nullptr),
};

}  // namespace

const Row *TransferRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
