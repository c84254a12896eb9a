// Records of like entries (four, eight, sixteen or thirty-three), the device
// record of SDK 100/101 and three records of a few bytes.
#include <string.h>

#include "module/config/ConvertBaseFamily.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr Field kFourU16Fields[] = {U16(0, 0, 4), Copy(8, 8, 44)};
constexpr RecordKind kFourU16 = Plain("four-u16 entry", 52, 52, kFourU16Fields);
constexpr Field kCmd130Fields[] = {Sub(kFourU16, 4, 4, 4)};
constexpr Field kCmd238Fields[] = {Sub(kFourU16, 4, 4, 8)};

constexpr Field kCmd140Fields[] = {U32(4, 4, 2), U32(12, 12, 4), Copy(28, 28, 64)};
constexpr Field kCmd1032Fields[] = {U32(4, 4, 2), U32(12, 12, 16), Copy(76, 76, 256)};

// Entry of the thirty-three-entry record (144 bytes; +32 to +143 not converted).
constexpr Field kEntry33Fields[] = {U32(0, 0, 4), Copy(16, 16, 3), U32(20, 20), Copy(24, 24, 1), U32(28, 28)};
constexpr RecordKind kEntry33 = Plain("entry of the thirty-three-entry record", 144, 144, kEntry33Fields);

// A set sends an entry only when its mode byte is at most 2, its entry
// number below 33 and its u32 at +20 at most 16; any other entry stays zero
// on the device side and is no error. A get converts every entry.
int32_t Entry33(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    if (direction == kDirSet) {
        uint32_t number, limit;
        memcpy(&number, app, 4);
        memcpy(&limit, app + 20, 4);
        if (app[16] > 2 || number >= 33 || limit > 16) return 0;
    }
    return ConvertRecord(kEntry33, dev, kEntry33.devSize, app, kEntry33.appSize, direction, context);
}
constexpr HookDesc kEntry33Hook = {"checked entry of the thirty-three-entry record", 144, 144, Entry33};
constexpr Field kCmd1054Fields[] = {U32(4, 4), {Op::Hook, 8, 8, 33, 144, 144, 0, BOTH, &kEntry33Hook}};

constexpr Field kFlagEntryFields[] = {U32(0, 0), BitsLsb(4, 4, 64), Copy(12, 68, 8)};
constexpr RecordKind kFlagEntry = Plain("sixteen-entry flag entry", 20, 76, kFlagEntryFields);
constexpr Field kCmd1056Fields[] = {U32(4, 4), Sub(kFlagEntry, 8, 8, 16)};

constexpr Field kCmd100Fields[] = {Copy(4, 4, 32), U32(36, 36, 2), Copy(44, 44, 48), U32(92, 92, 6),
                                   Copy(116, 116, 16)};

constexpr Field kCmd1058Fields[] = {Copy(0, 0, 1)};
constexpr Field kCmd3201Fields[] = {Copy(0, 0, 2)};
constexpr Field kCmd3203Fields[] = {Copy(4, 4, 4)};

}  // namespace

constexpr RecordKind kEntry33Kind = kEntry33;

constexpr RecordKind kBaseCfgCmd130Kind = Sized("ConvertBaseCfgCmd130", 212, 212, kCmd130Fields);
constexpr RecordKind kBaseCfgCmd238Kind = Sized("ConvertBaseCfgCmd238", 420, 420, kCmd238Fields);
constexpr RecordKind kBaseCfgCmd1030Kind = Sized("ConvertBaseCfgCmd1030", 420, 420, kCmd238Fields);
constexpr RecordKind kBaseCfgCmd140Kind = Sized("ConvertBaseCfgCmd140", 92, 92, kCmd140Fields);
constexpr RecordKind kBaseCfgCmd1032Kind = Sized("ConvertBaseCfgCmd1032", 356, 356, kCmd1032Fields);
constexpr RecordKind kBaseCfgCmd1054Kind = Sized("ConvertBaseCfgCmd1054", 4760, 4760, kCmd1054Fields);
constexpr RecordKind kBaseCfgCmd1056Kind = Sized("ConvertBaseCfgCmd1056", 328, 1224, kCmd1056Fields);
constexpr RecordKind kBaseCfgCmd100Kind = Sized("ConvertBaseCfgCmd100", 132, 132, kCmd100Fields);
constexpr RecordKind kBaseCfgCmd1058Kind = Plain("ConvertBaseCfgCmd1058", 8, 8, kCmd1058Fields);
constexpr RecordKind kBaseCfgCmd3201Kind = Plain("ConvertBaseCfgCmd3201", 8, 8, kCmd3201Fields);
constexpr RecordKind kBaseCfgCmd3203Kind = Sized("ConvertBaseCfgCmd3203", 12, 12, kCmd3203Fields);

}  // namespace cfg
