/*
 * Describes the scene records and two one-way layout conversions as field tables that the record
 * engine walks, so changing a conversion mostly means changing offsets. The counts in a scene head
 * say how many blocks, channels and items go with it, and each piece has its own record kind.
 * Resolution words need a lookup that no field row does, so they are translated separately, on
 * items in application byte order: after conversion on a get, before it on a set. All public kinds
 * are gathered in one list, which the validation walks.
 */
#include "module/config/ConvertMatrixScene.h"

#include <string.h>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// ---- scene pieces ---------------------------------------------------------------------------------------------

constexpr Field kHeadFields[] = {Copy(4, 4, 36), U16(40, 40, 2), Copy(44, 44, 12)};

constexpr Field kEntry40Fields[] = {Copy(4, 4, 4), U16(8, 8, 6), Copy(20, 20, 20)};
constexpr RecordKind kSceneEntry40Kind = Sized("ConvertSceneEntry40", 40, 40, kEntry40Fields);
constexpr Field kSubBlockFields[] = {Copy(4, 4, 8), U32(12, 12), Copy(16, 16, 1216)};
constexpr RecordKind kSceneSubBlockKind = Sized("ConvertSceneSubBlock1232", 1232, 1232, kSubBlockFields);

// The block's inner records convert on their own; a refused one stays zero.
constexpr Field kEntryListFields[] = {Copy(0, 0, 3), SubOwn(kSceneEntry40Kind, 4, 4, 32, 40, 40),
                                      SubOwn(kSceneSubBlockKind, 1284, 1284, 1, 1232, 1232)};

// Channel modes (offsets inside the body from 8): 1 one source, 2 sixteen windows.
constexpr Field kChanMode1[] = {Copy(0, 0, 4), PairRev(4, 4), U16(28, 148), Copy(30, 150, 6), PairRev(36, 156),
                                U16(60, 300), Copy(62, 302, 58)};
// An address pair takes 24 device bytes but 144 application bytes, so each pair pushes later
// offsets 120 further apart: after the first, 28 maps to 148, after the second, 60 maps to 300,
// and 120 bytes become 360.
constexpr RecordKind kChanMode1Kind = Plain("ConvertMatrixSceneChanInfo mode 1", 120, 360, kChanMode1);
constexpr Field kWindow[] = {Copy(0, 0, 2), Copy(3, 3, 3), Copy(7, 7, 1), PairRev(8, 8), U16(32, 152),
                             Copy(34, 154, 6), PairRev(40, 160), U16(64, 304), Copy(66, 306, 58)};
constexpr RecordKind kWindowKind = Plain("ConvertMatrixSceneChanInfo window", 124, 364, kWindow);
// The last copy must start where the sixteen windows end: 4 + 16 * 124 = 1988 on the device side
// and 4 + 16 * 364 = 5828 on the application side.
constexpr Field kChanMode2[] = {U16(0, 0), Copy(2, 2, 2), SubS(kWindowKind, 4, 4, 16, 124, 364),
                                Copy(1988, 5828, 4)};
constexpr RecordKind kChanMode2Kind = Plain("ConvertMatrixSceneChanInfo mode 2", 1992, 5832, kChanMode2);
constexpr UnionMember kChanMembers[] = {{1, &kChanMode1Kind}, {2, &kChanMode2Kind}};
// The body has the size of mode 2, the larger member; mode 1 fills just its first 120 device or
// 360 application bytes.
constexpr UnionDesc kChanUnion = {"ConvertMatrixSceneChanInfo body", 1992, 5832, 0, 0, 1, kChanMembers, 2};
constexpr Field kChanFields[] = {Copy(0, 0, 8), UnionOf(kChanUnion, 8, 8)};

constexpr Field kItemFields[] = {Copy(0, 0, 3), Copy(4, 4, 8), U32(12, 12), Copy(16, 16, 108), Copy(124, 124, 7),
                                 U16(132, 132, 4)};

// ---- older layouts --------------------------------------------------------------------------------------------

// V41 request -> older record: the address text, then everything from the
// port on moves down by 128 bytes; the IPv6 text and the V41 tail are dropped.
constexpr Field kRemotePlayFields[] = {ApiSize<252>(), Copy(4, 4, 16), Copy(148, 20, 232)};

// The new record's size word, big-endian.
int32_t StatusV41Size(uint8_t *, uint8_t *v41, int32_t direction, const ConvertContext &) {
    // The output is itself a device layout, so its size word cannot come from the host-order
    // application size check; hence SizeWord::None on that side of the kind and this hook.
    if (direction == kDirGet) CfgStoreBE32(v41, 5316);
    return 0;
}
constexpr HookDesc kStatusV41Size = {"V41 status size", 0, 4, &StatusV41Size};
constexpr Field kStatusEntry[] = {Copy(0, 0, 20), Copy(20, 40, 16), Copy(37, 77, 31)};
constexpr RecordKind kStatusEntryKind = Plain("ConvertMatrixDeviceStatusV41 entry", 68, 108, kStatusEntry);
// The new layout has room for 32 entries, since 1668 + 32 * 108 = 5124, but the old one supplies
// 24. No field writes the last eight, and the closing 192 bytes must skip over them.
constexpr Field kStatusFields[] = {{Op::Hook, 0, 0, 1, 0, 0, 0, TO_APP, &kStatusV41Size}, Copy(4, 4, 1664),
                                   SubS(kStatusEntryKind, 1668, 1668, 24, 68, 108), Copy(3300, 5124, 192)};

}  // namespace

// A constexpr object at namespace scope is internal by default; these kinds are visible to other
// sources because the header declares them extern first.
constexpr RecordKind kMatrixSceneCfgHeadKind = Sized("ConvertMatrixSceneCfgHead", 56, 68, kHeadFields);
constexpr RecordKind kMatrixSceneEntryListKind = Plain("ConvertMatrixSceneEntryList", 2516, 2516, kEntryListFields);
constexpr RecordKind kMatrixSceneChanInfoKind = Plain("ConvertMatrixSceneChanInfo", 2000, 5840, kChanFields);
constexpr RecordKind kMatrixSceneItemInfoKind = Plain("ConvertMatrixSceneItemInfo", 140, 140, kItemFields);
constexpr RecordKind kMatrixRemotePlayV41Kind =
    KindE("ConvertMatrixRemotePlayV41", 444, 252, SizeWord::None, SizeWord::None, kErrDeviceSize, kErrParameter,
          true, TO_APP, kRemotePlayFields, kNoError);
constexpr RecordKind kMatrixDeviceStatusV41Kind =
    KindE("ConvertMatrixDeviceStatusV41", 3492, 5316, SizeWord::U32BE, SizeWord::None, kErrParameter, kErrParameter,
          true, TO_APP, kStatusFields, kNoError);

SceneCounts SceneCountsOfDevice(const uint8_t *head) {
    return {head[36], CfgLoadBE16(head + 40), CfgLoadBE16(head + 42)};
}

SceneCounts SceneCountsOfApp(const uint8_t *head) {
    uint16_t channels, items;
    memcpy(&channels, head + 40, 2);
    memcpy(&items, head + 42, 2);
    return {head[36], channels, items};
}

// The ull factors keep the products in 64 bits. One block, two channels and three items give 56 +
// 2516 + 4000 + 420 = 6992. These are device sizes; application heads and channels are larger.
uint64_t SceneWireBytes(const SceneCounts &c) {
    return 56 + 2516ull * c.blocks + 2000ull * c.channels + 140ull * c.items;
}

// The type carries over from item to item, so kinds 5, 12, 30 use types 1, 1, 3. Pass the whole
// array in one call: a second call starts again without a type and could leave its first items
// untranslated.
void TranslateSceneItemResolutions(uint8_t *items, uint32_t count, int32_t direction) {
    uint32_t type = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *item = items + 140ull * i;
        const uint8_t kind = item[4];
        if (kind >= 1 && kind <= 8)
            type = 1;
        else if (kind >= 25 && kind <= 28)
            type = 2;
        else if (kind >= 29)
            type = 3;
        if (type == 0) continue;
        uint32_t word;
        memcpy(&word, item + 12, 4);
        uint8_t code = (uint8_t)word;
        if (direction == kDirGet) {
            if (ConvertDisplayResolution(&code, &word, kDirGet, type) != 0) continue;
        } else {
            code = 0;
            // A failed lookup skips the store below, so the item keeps its word whatever the call
            // did to the locals. On success the one-byte code is widened, which clears the word's
            // upper three bytes.
            if (ConvertDisplayResolution(&code, &word, kDirSet, type) != 0) continue;
            word = code;
        }
        memcpy(item + 12, &word, 4);
    }
}

const RecordKind *const *MatrixSceneKinds(size_t *count) {
    // A new kind has to be added here as well, or ValidateMatrixSceneKinds will not check it.
    static const RecordKind *const kKinds[] = {&kMatrixSceneCfgHeadKind, &kMatrixSceneEntryListKind,
                                               &kMatrixSceneChanInfoKind, &kMatrixSceneItemInfoKind,
                                               &kMatrixRemotePlayV41Kind, &kMatrixDeviceStatusV41Kind};
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

bool ValidateMatrixSceneKinds(std::string *why) {
    size_t count = 0;
    const RecordKind *const *kinds = MatrixSceneKinds(&count);
    for (size_t i = 0; i < count; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    return true;
}

}  // namespace cfg
