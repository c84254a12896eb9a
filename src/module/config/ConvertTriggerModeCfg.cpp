// Trigger-mode records of traffic snapshot cameras: the body's member is
// chosen by the trigger-type code (lanes, coils, loops, video analysis), and
// the video-trigger batch items of the configuration exports.
#include <string.h>

#include "base/sdklog/SdkLog.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"
#include "module/config/RecordRowsVca.h"

namespace cfg {

using namespace rows;

namespace {

// Header: four bytes as they are, one word.
constexpr Field kHeaderFields[] = {Copy(0, 0, 4), U32(4, 4)};
constexpr RecordKind kHeader = Plain("trigger header", 8, 8, kHeaderFields);

// Region: a polygon (point count and 20 points, all converted whatever the
// count) in mode 1, a rectangle in any other mode.
constexpr Field kPolygonFields[] = {U32(0, 0), Points(4, 4, 20)};
constexpr RecordKind kPolygon = Plain("trigger polygon", 84, 164, kPolygonFields);
constexpr Field kRectFields[] = {RectsF(0, 0)};
constexpr RecordKind kRect = Plain("trigger rectangle", 8, 16, kRectFields);
constexpr UnionMember kRegionMembers[] = {{1, &kPolygon}};
// The mode byte at offset 0 of the enclosing region picks the member. The slot is sized for the
// polygon (84 / 164), so a rectangle fills just its first 8 / 16 bytes.
constexpr UnionDesc kRegionUnion = {"trigger region by mode", 84, 164, 0, 0, 1, kRegionMembers, 1, nullptr, &kRect};
constexpr Field kRegionFields[] = {Copy(0, 0, 1), UnionOf(kRegionUnion, 4, 4)};
// The union ends at 88 / 168. The last 16 bytes on either side belong to no field.
constexpr RecordKind kRegion = Plain("trigger region", 104, 184, kRegionFields);

// Flags: four one-byte flags from bits 0-3 of one device byte.
constexpr Field Flags4(uint32_t dev, uint32_t app) { return BitsLsb(dev, app, 4); }

// The flag byte at device offset 36 becomes four application bytes, so the byte after it moves
// from 37 to 40 and the first region from 40 to 44. The second region starts one region size
// later: 40 + 104 = 144 and 44 + 184 = 228.
constexpr Field kLane1Fields[] = {Copy(0, 0, 7),   Copy(12, 12, 5), Copy(19, 19, 1), U32(8, 8), U16(20, 20, 8),
                                  Flags4(36, 36),  Copy(37, 40, 1), Sub(kRegion, 40, 44), Sub(kRegion, 144, 228)};
constexpr RecordKind kLane1 = Plain("trigger lane, type 1", 280, 444, kLane1Fields);
constexpr Field kLane2Fields[] = {Copy(0, 0, 3), Copy(4, 4, 1), U16(8, 8, 4), Flags4(24, 24), Copy(25, 28, 1),
                                  Sub(kRegion, 28, 32), Sub(kRegion, 132, 216)};
constexpr RecordKind kLane2 = Plain("trigger lane, type 2", 268, 432, kLane2Fields);
// Copy does not swap bytes, so the two u16 values at 2-5, which lie between copied bytes, need an
// entry of their own. The entries are grouped by kind, not by offset.
constexpr Field kLane3Fields[] = {Copy(0, 0, 2), Copy(6, 6, 5),  Copy(12, 12, 1), U16(2, 2, 2), U16(16, 16, 4),
                                  Flags4(32, 32), Copy(33, 36, 1), Sub(kRegion, 36, 40), Sub(kRegion, 140, 224)};
constexpr RecordKind kLane3 = Plain("trigger lane, types 4 and 8", 260, 424, kLane3Fields);
constexpr Field kLane4Fields[] = {Copy(0, 0, 13), Copy(15, 15, 1), U16(16, 16, 8), Flags4(32, 32), Copy(33, 36, 1),
                                  Sub(kRegion, 36, 40), Sub(kRegion, 140, 224)};
constexpr RecordKind kLane4 = Plain("trigger lane, type 256", 276, 440, kLane4Fields);
constexpr Field kLane5Fields[] = {Copy(0, 0, 2),  Copy(4, 4, 7),   Copy(12, 12, 2), U16(2, 2), U16(14, 14),
                                  Flags4(28, 28), Copy(29, 32, 1), Sub(kRegion, 32, 36), Sub(kRegion, 136, 220)};
constexpr RecordKind kLane5 = Plain("trigger lane, types 512 and 0x10000", 256, 420, kLane5Fields);
// The block inside a type-16 entry; its second region ends at application
// byte 404.
constexpr Field kLane7Fields[] = {Copy(0, 0, 5), Copy(8, 8, 1), U16(12, 12, 4), Flags4(28, 28), Copy(29, 32, 1),
                                  Sub(kRegion, 32, 36), Sub(kRegion, 136, 220)};
constexpr RecordKind kLane7 = Plain("trigger block of a type-16 entry", 240, 404, kLane7Fields);
// The rectangle doubles from 8 to 16 bytes, which moves everything behind it: byte 8 goes to 16,
// byte 11 to 24, and the block from 12 to 28.
constexpr Field kEntry6Fields[] = {RectsF(0, 0), Copy(8, 16, 2), Copy(11, 24, 1), Sub(kLane7, 12, 28)};
constexpr RecordKind kEntry6 = Plain("trigger entry, type 16", 300, 480, kEntry6Fields);

// Four bytes: two as they are, one u16.
constexpr Field kTailFields[] = {Copy(0, 0, 2), U16(2, 2)};
constexpr RecordKind kTail = Plain("trigger tail", 4, 4, kTailFields);
constexpr Field k16BlockFields[] = {Copy(0, 0, 9),  U16(12, 12, 2), U32(16, 16, 4), Copy(32, 32, 4),
                                    U32(36, 36, 4), Sub(kHeader, 52, 52)};
constexpr RecordKind k16Block = Plain("trigger type-16 block", 92, 92, k16BlockFields);

// The strides given to SubS must equal the size of the lane kind, and the lanes must end at the
// size of the record: 40 + 4 * 280 = 1160 and 40 + 4 * 444 = 1816.
constexpr Field kType1Fields[] = {Sub(kHeader, 0, 0), SubS(kLane1, 40, 40, 4, 280, 444)};
// Eight lanes make this the largest trigger type (40 + 8 * 268 = 2184, 40 + 8 * 432 = 3496), so it
// sets the size of the trigger union.
constexpr Field kType2Fields[] = {Sub(kHeader, 0, 0), SubS(kLane2, 40, 40, 8, 268, 432)};
constexpr Field kType4Fields[] = {Copy(0, 0, 1), Sub(kHeader, 4, 4), SubS(kLane3, 44, 44, 6, 260, 424)};
// Laid out as type 4, with the tail directly behind the sixth lane: 44 + 6 * 260 = 1604 and 44 + 6
// * 424 = 2588.
constexpr Field kType8Fields[] = {Copy(0, 0, 1), Sub(kHeader, 4, 4), SubS(kLane3, 44, 44, 6, 260, 424),
                                  Sub(kTail, 1604, 2588)};
constexpr Field kType16Fields[] = {Sub(k16Block, 0, 0), SubS(kEntry6, 92, 92, 5, 300, 480), Sub(kTail, 1592, 2492)};
constexpr Field kType256Fields[] = {Sub(kHeader, 0, 0), SubS(kLane4, 40, 40, 4, 276, 440)};
constexpr Field kType512Fields[] = {Copy(0, 0, 1), Sub(kHeader, 4, 4), SubS(kLane5, 44, 44, 6, 256, 420)};
constexpr RecordKind kType1 = Plain("trigger type 1", 1160, 1816, kType1Fields);
constexpr RecordKind kType2 = Plain("trigger type 2", 2184, 3496, kType2Fields);
constexpr RecordKind kType4 = Plain("trigger type 4", 1604, 2588, kType4Fields);
constexpr RecordKind kType8 = Plain("trigger type 8", 1608, 2592, kType8Fields);
constexpr RecordKind kType16 = Plain("trigger type 16", 1596, 2496, kType16Fields);
constexpr RecordKind kType256 = Plain("trigger type 256", 1144, 1800, kType256Fields);
constexpr RecordKind kType512 = Plain("trigger types 512 and 0x10000", 1580, 2564, kType512Fields);

// An unknown trigger type leaves the union as it is and is reported as 17
// while the record converts.
constexpr UnionMember kTriggerMembers[] = {{1, &kType1},     {2, &kType2},     {4, &kType4},        {8, &kType8},
                                           {16, &kType16},   {256, &kType256}, {512, &kType512},    {0x10000, &kType512}};
// The selector is the u32 at offset 4 of the body, outside the union itself. A new member must fit
// 2184 / 3496, or the union, the body and the records around them have to grow together.
constexpr UnionDesc kTriggerUnion = {"ConvertTriggerUnion", 2184, 3496, 4, 4, 4, kTriggerMembers, 8,
                                     nullptr,                 nullptr, kErrParameter};
constexpr Field kBodyFields[] = {Copy(0, 0, 1), U32(4, 4), UnionOf(kTriggerUnion, 8, 8)};
constexpr RecordKind kBody = Plain("trigger-mode body", 2192, 3504, kBodyFields);

// The same body serves two records: here it follows the four-byte size word, in the next one it
// starts at offset 0.
constexpr Field kCfgFields[] = {Sub(kBody, 4, 4)};
constexpr Field kBodyRecordFields[] = {Sub(kBody, 0, 0)};

// ---- video-trigger items ----

// A line of two points and a byte.
constexpr Field kLineFields[] = {Points(0, 0, 2), Copy(8, 16, 1)};
constexpr RecordKind kLine = Plain("video-trigger line", 16, 24, kLineFields);
// Five lines end at 172 / 212, well before the polygon at 300 / 404. The offsets of the two sides
// drift apart because each point takes 4 bytes on the device and 8 in the application.
constexpr Field kVideoLaneFields[] = {Copy(0, 0, 1), Copy(4, 4, 2), U32(40, 40), SubS(kLine, 92, 92, 5, 16, 24),
                                      Sub(kPolygon, 300, 404)};
constexpr RecordKind kVideoLane = Plain("video-trigger lane", 448, 632, kVideoLaneFields);
// The six 3-byte entries travel only in modes 0 and 1.
constexpr Field kModeEntriesFields[] = {Copy(0, 0, 18)};
constexpr RecordKind kModeEntries = Plain("video-trigger mode entries", 18, 18, kModeEntriesFields);
constexpr UnionMember kModeMembers[] = {{0, &kModeEntries}, {1, &kModeEntries}};
// The selector is byte 44 of the video body, four bytes ahead of the union. There is no default
// member, so other modes have no entries to convert.
constexpr UnionDesc kModeUnion = {"video-trigger entries by mode", 18, 18, 44, 44, 1, kModeMembers, 2};
constexpr Field kVideoBodyFields[] = {Copy(0, 0, 2),
                                      Sub(kHeader, 4, 4),
                                      Copy(44, 44, 1),
                                      UnionOf(kModeUnion, 48, 48),
                                      SubS(kVideoLane, 472, 568, 6, 448, 632),
                                      SubS(kLine, 3160, 4360, 5, 16, 24)};
constexpr RecordKind kVideoBody = Plain("ConvertVideoTriggerBody", 3240, 4480, kVideoBodyFields);
constexpr uint32_t kVideoTriggerType = 0x20000;
constexpr UnionMember kItemMembers[] = {{kVideoTriggerType, &kVideoBody}};
// This union knows a single type. Any other value raises a soft error, which
// ConvertVideoTriggerParam reads from the context after the item has converted.
constexpr UnionDesc kItemUnion = {"video-trigger body by type", 3240, 4480, 4, 4, 4, kItemMembers, 1,
                                  nullptr, nullptr, kErrParameter};
constexpr Field kItemFields[] = {U32(4, 4), UnionOf(kItemUnion, 8, 8)};

}  // namespace

constexpr RecordKind kTriggerModeCfgKind = Sized("ConvertTriggerModeCfg", 3188, 4388, kCfgFields);
constexpr RecordKind kTriggerModeBodyKind = Plain("ConvertTriggerModeBody", 3152, 4352, kBodyRecordFields);
// A wrong size word fails an item without an error (the list logs it).
constexpr RecordKind kVideoTriggerItemKind = KindE("ConvertVideoTriggerParam", 3496, 4640, SizeWord::U32BE,
                                                   SizeWord::U32Host, kNoError, kNoError, true, BOTH, kItemFields);

namespace {
// Forwards its arguments unchanged, so the list row below gets the same length checks and error
// codes as a direct call.
int32_t VideoTriggerList(uint32_t count, uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen,
                         int32_t direction) {
    return ConvertVideoTriggerParam(count, wire, wireLen, api, apiLen, direction);
}
}  // namespace

constexpr BatchListKind kVideoTriggerList = {"ConvertVideoTriggerParam", &kVideoTriggerItemKind, false, false,
                                             "ConvertVideoTriggerParam", &VideoTriggerList};

// Converts the items one by one at fixed strides of 3496 / 4640 bytes. A hard error or a wrong
// size word ends the call at that item, while a soft error is remembered and the loop goes on.
int32_t ConvertVideoTriggerParam(uint32_t itemCount, uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen,
                                 int32_t direction) {
    const RecordKind &kind = kVideoTriggerItemKind;
    if (!wire || !api) return kErrParameter;
    const bool get = direction == kDirGet;
    // Count 0 stands for one single record. The 64-bit type keeps the products below from wrapping
    // for any 32-bit count; three items, for example, need 10488 / 13920 bytes.
    const uint64_t n = itemCount == 0 ? 1 : itemCount;
    // More items than either list holds: a get's list is the device's reply.
    if (n * kind.devSize > wireLen || n * kind.appSize > apiLen) return get ? kErrDeviceSize : kErrParameter;
    // Clears the target side of a list, after the lengths are known to fit, so bytes that no field
    // covers and items that are never reached read as zero. For a single record this function
    // clears nothing.
    if (itemCount != 0) {
        if (get)
            memset(api, 0, n * kind.appSize);
        else
            memset(wire, 0, n * kind.devSize);
    }
    bool marked = false;
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t *dev = wire + i * kind.devSize;
        uint8_t *app = api + i * kind.appSize;
        uint32_t found = 0;
        // The size word is checked on the side being read. A mismatch ends the whole call: earlier
        // items stay converted, this one and those after it do not convert, and a soft error
        // marked before is not reported.
        if (!ReadSideSizeWordMatches(kind, dev, app, direction, &found)) {
            uint32_t asItStands;
            // Taken without a byte swap, so on a little-endian host a device word of 16 is logged
            // as 268435456.
            memcpy(&asItStands, get ? dev : app, 4);
            SDK_DEBUG("ConvertVideoTriggerParam IDCount[%d] size[%d] is wrong", (int)itemCount, (int)asItStands);
            return kNoError;
        }
        // A fresh context for each item keeps the soft error of one from being counted against the
        // next.
        ConvertContext context;
        const int32_t r = ConvertRecord(kind, dev, kind.devSize, app, kind.appSize, direction, context);
        if (r != 0) return r;
        if (context.softError != 0) {
            // A single record returns its own soft error code; a list returns kErrParameter at the
            // end, whichever item was marked.
            if (itemCount == 0) return context.softError;
            marked = true;  // the next item still converts
        }
    }
    return marked ? kErrParameter : 0;
}

}  // namespace cfg
