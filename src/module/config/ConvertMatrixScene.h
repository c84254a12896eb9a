// Later matrix-decoder records: the scene configuration (a head and three
// arrays of blocks, channels and items), the V41 remote-play request read as
// the older remote-play record, and the older device status lifted into the
// V41 device layout.
#ifndef CONVERT_MATRIX_SCENE_H
#define CONVERT_MATRIX_SCENE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kMatrixSceneCfgHeadKind;       // ConvertMatrixSceneCfgHead, 56 / 68
extern const RecordKind kMatrixSceneEntryListKind;     // ConvertMatrixSceneEntryList, 2516
extern const RecordKind kMatrixSceneChanInfoKind;      // ConvertMatrixSceneChanInfo, 2000 / 5840
extern const RecordKind kMatrixSceneItemInfoKind;      // ConvertMatrixSceneItemInfo, 140
// ConvertMatrixRemotePlayV41: the 444-byte V41 request ("device" side) into
// the 252-byte remote-play application record; direction 1 only.
extern const RecordKind kMatrixRemotePlayV41Kind;
// ConvertMatrixDeviceStatusV41: the 3492-byte status ("device" side) into
// the 5316-byte V41 device layout; direction 1 only, a wrong size fails with 17.
extern const RecordKind kMatrixDeviceStatusV41Kind;

// Devices below this version word keep display-resolution codes in the
// scene items.
constexpr uint32_t kSceneResolutionWordVersion = 0x04012E05;

// The scene head's counts: blocks (byte 36), channels (u16 at 40), items
// (u16 at 42) of a device head (big-endian) or an application head.
struct SceneCounts {
    uint32_t blocks;
    uint32_t channels;
    uint32_t items;
};
SceneCounts SceneCountsOfDevice(const uint8_t *head);
SceneCounts SceneCountsOfApp(const uint8_t *head);
// Bytes of the scene pieces on the wire: 56 + 2516 a + 2000 b + 140 c.
uint64_t SceneWireBytes(const SceneCounts &counts);

// Resolution codes of `count` application items (140 bytes each) of an old
// device: direction 1 replaces each code in the word at 12 by its packed
// word, direction 0 the word by its code. The table type comes from the
// item's byte at 4 (1-8: 1, 25-28: 2, 29 and above: 3; another value keeps
// the previous item's type; before the first type nothing is translated).
// A word the table does not know stays as it is.
void TranslateSceneItemResolutions(uint8_t *items, uint32_t count, int32_t direction);

const RecordKind *const *MatrixSceneKinds(size_t *count);
bool ValidateMatrixSceneKinds(std::string *why);

}  // namespace cfg

#endif  // CONVERT_MATRIX_SCENE_H
