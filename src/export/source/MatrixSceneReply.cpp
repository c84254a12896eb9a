/*
 * Turns one received scene reply into the caller's head and three arrays. The counts in the head
 * decide everything after it: they are checked first against the received length, then against the
 * caller's array sizes, and only then does one cursor walk the records in sequence.
 */
#include "export/source/MatrixSceneReply.h"

#include "module/config/RecordEngine.h"

namespace cfgcmd {

namespace {

constexpr size_t kSceneDevHead = 56;

}  // namespace

bool SceneReplyCounts(const uint8_t *reply, size_t returned, cfg::SceneCounts *counts) {
    // The counts are read out of the head, so it must be complete first.
    if (returned < kSceneDevHead) return false;
    *counts = cfg::SceneCountsOfDevice(reply);
    return cfg::SceneWireBytes(*counts) <= returned;
}

int32_t ConvertSceneReply(const uint8_t *reply, size_t returned, const SceneTargets &to, bool oldDevice,
                          bool *headDone) {
    if (headDone) *headDone = false;
    cfg::SceneCounts counts{};
    if (!SceneReplyCounts(reply, returned, &counts)) return cfg::kErrDeviceSize;
    struct Piece {
        const cfg::RecordKind *kind;
        uint8_t *app;
        size_t appLen;
        uint32_t count;
    };
    // Wire order: with two entries, the channel blocks start at 56 plus twice the entry's devSize.
    const Piece pieces[3] = {{&cfg::kMatrixSceneEntryListKind, to.entries, to.entriesLen, counts.blocks},
                             {&cfg::kMatrixSceneChanInfoKind, to.channels, to.channelsLen, counts.channels},
                             {&cfg::kMatrixSceneItemInfoKind, to.items, to.itemsLen, counts.items}};
    // An empty piece may have a null array; the 64-bit product keeps a large count from wrapping
    // past the check.
    for (const Piece &p : pieces)
        if (p.count && (!p.app || (uint64_t)p.count * p.kind->appSize > p.appLen)) return cfg::kErrParameter;

    uint8_t *dev = const_cast<uint8_t *>(reply);
    int32_t error = cfg::ConvertRecord(cfg::kMatrixSceneCfgHeadKind, dev, kSceneDevHead, to.head,
                                       kSceneAppHeadBytes, cfg::kDirGet);
    if (headDone) *headDone = error == 0;
    size_t at = kSceneDevHead;
    for (const Piece &p : pieces) {
        if (error) break;
        for (uint32_t i = 0; i < p.count; ++i) {
            const int32_t r = cfg::ConvertRecord(*p.kind, dev + at, p.kind->devSize,
                                                 p.app + (size_t)i * p.kind->appSize, p.kind->appSize, cfg::kDirGet);
            if (r != 0 && !error) error = r;
            at += p.kind->devSize;
        }
    }
    // Works in place on the converted items, hence last.
    if (!error && oldDevice && counts.items)
        cfg::TranslateSceneItemResolutions(to.items, counts.items, cfg::kDirGet);
    return error;
}

}  // namespace cfgcmd
