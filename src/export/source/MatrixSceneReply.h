// A video-wall scene read from the device: the 56-byte head, then its scene
// entries, channel blocks and items, converted into the caller's head and
// arrays. A pure function of the received bytes, shared by the export and
// the fuzz target.
#ifndef MATRIX_SCENE_REPLY_H
#define MATRIX_SCENE_REPLY_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/ConvertMatrixScene.h"

namespace cfgcmd {

// Bytes of the head the converter writes (the application head without its array pointers).
constexpr size_t kSceneAppHeadBytes = 68;

struct SceneTargets {
    uint8_t *head;  // kSceneAppHeadBytes
    uint8_t *entries;
    size_t entriesLen;
    uint8_t *channels;
    size_t channelsLen;
    uint8_t *items;
    size_t itemsLen;
};

// The counts a reply of `returned` bytes names; false when the head or the
// pieces those counts name lie beyond the received bytes.
bool SceneReplyCounts(const uint8_t *reply, size_t returned, cfg::SceneCounts *counts);

// Converts the reply (its counts already checked by SceneReplyCounts) into
// `to`, whose arrays must hold the counts' records (else 17, nothing
// written). A failing record fails the call; the rest of its array is still
// converted, the later arrays are not. `oldDevice`: the items' resolution
// codes become resolution words. 0 or the first error; `*headDone` tells
// whether the head was converted (when given).
int32_t ConvertSceneReply(const uint8_t *reply, size_t returned, const SceneTargets &to, bool oldDevice,
                          bool *headDone = nullptr);

}  // namespace cfgcmd

#endif  // MATRIX_SCENE_REPLY_H
