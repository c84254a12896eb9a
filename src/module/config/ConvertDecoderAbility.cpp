/*
 * Turns a device's binary ability reply into the application record, with the ability type and the
 * device version together choosing the route. FindAbilityRow asks DecoderAbilityRequestType which
 * type the device answers and picks the row for that pair. ConvertDecoderAbility then pads or cuts
 * the reply to the record size and converts it through the row's kind. When the device answers an
 * older type, that result may be only an intermediate record, from which a second step builds the
 * newer one: ConvertAbilityType0260FromOld for 0x260, a second table for 0x270. Callers must ask
 * the device for the type DecoderAbilityRequestType returns, since the reply itself is not
 * inspected to find its type.
 */
#include "module/config/ConvertDecoderAbility.h"

#include <string.h>

#include <vector>

#include "module/config/ConvertMatrix.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

constexpr uint32_t kVersion40Build20100301 = 0x040028C1;
constexpr uint32_t kVersion41Build20110805 = 0x04012E05;
// Capacity of one resolution list, 128 bytes. Both list builders stop at it, which keeps them from
// running into the next list or group.
constexpr uint32_t kListWords = 32;

// Device to application only; a set converts nothing and succeeds.
template <size_t N>
constexpr RecordKind Ability(const char *name, uint32_t devSize, uint32_t appSize, const Field (&fields)[N],
                             SizeWord devWord = SizeWord::None) {
    // The device size word is checked only for kinds that pass a SizeWord; the others accept
    // whatever the first word holds.
    return KindE(name, devSize, appSize, devWord, SizeWord::None, kErrDeviceSize, kErrParameter, true, TO_APP,
                 fields, 0);
}

// ---- 0x200 ----
constexpr Field k0200[] = {Copy(4, 4, 120), BitsBE32(124, 124, 64), Copy(132, 188, 32), Copy(164, 220, 32)};

// ---- 0x211 ----
constexpr Field k0211[] = {U32(4, 4, 3), Copy(16, 16, 3), Copy(20, 20, 24), Copy(44, 44, 2)};

// ---- 0x220: six outputs, one flag per resolution code ----
constexpr Field kOutput0220Fields[] = {Copy(0, 0, 5), BitsLsb(5, 5, 80), BitsLsb(15, 85, 8), Copy(16, 93, 32)};
// One device bit becomes one application byte: the 10 bytes at 5 fill 80 flags at 5 to 84 and the
// byte at 15 fills 8 more at 85 to 92. The 32 copied bytes therefore start at 93 and end at 125.
constexpr RecordKind kOutput0220 = Plain("decoder output ability", 48, 125, kOutput0220Fields);
// The entries are spaced wider (80 / 160) than the 48 / 125 bytes they convert. Six of them end at
// 488 / 968, where the closing 64 bytes begin.
constexpr Field k0220[] = {Copy(4, 4, 4), SubS(kOutput0220, 8, 8, 6, 80, 160), Copy(488, 968, 64)};

// ---- 0x210 / 0x230: entries whose u16 fields are swapped by the entry type ----
constexpr Field kSwap8Fields[] = {U16(8, 8)};
// This kind and the next two reach only as far as their last u16; the other bytes of an entry come
// from the plain copy made before.
constexpr RecordKind kSwap8 = Plain("entry u16 at 8", 10, 10, kSwap8Fields);
constexpr Field kSwap8And10Fields[] = {U16(8, 8, 2)};
constexpr RecordKind kSwap8And10 = Plain("entry u16 at 8 and 10", 12, 12, kSwap8And10Fields);
constexpr Field kSwap12x16Fields[] = {U16(12, 12, 16)};
constexpr RecordKind kSwap12x16 = Plain("entry 16 u16 at 12", 44, 44, kSwap12x16Fields);
constexpr UnionMember kEntry0210Members[] = {{3, &kSwap8}, {4, &kSwap8}, {6, &kSwap8And10}};
// The selector is the type byte at offset 0 of the entry, one byte wide and at the same place on
// both sides.
constexpr UnionDesc kEntry0210Union = {"ability entry by type", 44, 44, 0, 0, 1, kEntry0210Members, 3};
constexpr UnionMember kEntry0230Members[] = {{3, &kSwap8}, {4, &kSwap8}, {6, &kSwap8And10}, {9, &kSwap12x16}};
constexpr UnionDesc kEntry0230Union = {"ability entry by type, V40", 44, 44, 0, 0, 1, kEntry0230Members, 4};
constexpr Field kEntry0210Fields[] = {UnionOf(kEntry0210Union, 0, 0)};
constexpr RecordKind kEntry0210 = Plain("ability entry", 208, 208, kEntry0210Fields);
constexpr Field kEntry0230Fields[] = {UnionOf(kEntry0230Union, 0, 0)};
constexpr RecordKind kEntry0230 = Plain("ability entry V40", 208, 208, kEntry0230Fields);

// The copy must stay first: it carries all bytes unchanged, and the marked fields then write the
// u16 values again in application order. Moved behind them, it would put the device order back.
// The 80 entries end at 24 + 80 * 208 = 16664.
constexpr Field k0210[] = {Copy(0, 0, 17304), Rewrite(SubS(kEntry0210, 24, 24, 80, 208, 208))};
// With 120 entries the array ends at 24 + 120 * 208 = 24984, so the two u16 at 24990 and 24992
// belong to the tail behind it.
constexpr Field k0230[] = {Copy(0, 0, 25144), Rewrite(SubS(kEntry0230, 24, 24, 120, 208, 208)),
                           Rewrite(U16(24990, 24990, 2))};

// Byte 3 of each of the 80 entries: its index when its type byte is set, else 255.
int32_t EntryIndexes(uint8_t *, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction != kDirGet) return 0;
    // Here app points at the first entry, not at the record. Entry 5 with a type byte set gets 5
    // at 208 * 5 + 3 = 1043; 255 cannot be mistaken for an index, as the highest is 79.
    for (uint32_t i = 0; i < 80; ++i) app[208 * i + 3] = app[208 * i] != 0 ? (uint8_t)i : 255;
    return 0;
}
constexpr HookDesc kEntryIndexes = {"ability entry indexes", 0, 80 * 208, EntryIndexes};
// The 0x210 reply holds 80 entries and the application record has room for 120, so the three bytes
// behind the entries move from 16664 to 24984. The index hook comes last because it reads the type
// bytes already copied and overwrites byte 3 of each entry.
constexpr Field k0230Old[] = {Copy(0, 0, 16664), Copy(16664, 24984, 3),
                              Rewrite(SubS(kEntry0230, 24, 24, 80, 208, 208)),
                              {Op::Hook, 24, 24, 1, 0, 0, 0, TO_APP | REWRITE, &kEntryIndexes}};

// ---- 0x240 ----
constexpr Field kEntry0240Fields[] = {U16(0, 0, 2), Copy(4, 4, 16)};
constexpr RecordKind kEntry0240 = Plain("ability 0x240 entry", 20, 20, kEntry0240Fields);
constexpr Field k0240[] = {U32(4, 4, 2),  U16(12, 12, 6), Copy(24, 24, 4), U32(28, 28),
                           SubS(kEntry0240, 32, 32, 20, 20, 20), U32(432, 432), SubS(kEntry0240, 436, 436, 20, 20, 20)};

// ---- 0x260 ----
constexpr Field kGroup0260Fields[] = {Copy(0, 0, 4), U32(4, 4, 32)};
constexpr RecordKind kGroup0260 = Plain("ability 0x260 group", 132, 132, kGroup0260Fields);
// Four groups of 132 bytes fill 12 to 539. ConvertAbilityType0260FromOld writes the same layout by
// hand, so a change of offsets here has to be made there too.
constexpr Field k0260[] = {Copy(4, 4, 8), SubS(kGroup0260, 12, 12, 4, 132, 132), Copy(540, 540, 644)};

// ---- 0x270 from the 0x220 application record ----

// Writes the words of `codes` (one per set flag; `flags` points at the entry's
// flag array) and the extra words, in order, into a list of 32 words.
int32_t ResolutionList(const uint8_t *entry, uint8_t *list, uint32_t firstFlag, uint32_t lastFlag, uint32_t codeBias,
                       const uint32_t *extraFlags, const uint32_t *extraWords, uint32_t extras) {
    uint32_t n = 0;
    // Appends one word, or returns false without writing once the list is full.
    auto put = [&](uint32_t word) {
        if (n >= kListWords) return false;
        memcpy(list + 4 * n++, &word, 4);
        return true;
    };
    for (uint32_t k = firstFlag; k <= lastFlag; ++k) {
        if (entry[5 + k] == 0) continue;
        uint8_t code = (uint8_t)(k + codeBias);
        uint32_t word = 0;
        // A refused code or a full list ends the work at once; the words already written stay in
        // the list.
        if (ConvertDisplayResolution(&code, &word, kDirGet, 1) != 0 || !put(word)) return kNoError;
    }
    for (uint32_t e = 0; e < extras; ++e)
        if (entry[5 + extraFlags[e]] != 0 && !put(extraWords[e])) return kNoError;
    return 0;
}

// In the first three words the named values are packed as width << 16, height << 7 and rate: 1280
// << 16 is 0x05000000, 960 << 7 is 0x1E000 and 60 is 0x3C, together 0x0501E03C. The fourth also
// has bit 28 set.
constexpr uint32_t kRes1280x960at60 = 0x0501E03C;
constexpr uint32_t kRes1920x1080at24 = 0x07821C18;
constexpr uint32_t kRes1280x720at60 = 0x0501683C;
constexpr uint32_t kRes1920x1080at60Marked = 0x17821C3C;

// Flags 0 to 8 stand for codes 1 to 9, because the bias of 1 is added to the flag number. Flag 33
// lies outside the run and adds its fixed word at the end, so this list has at most 10 words.
int32_t List1(uint8_t *e, uint8_t *l, int32_t, const ConvertContext &) {
    const uint32_t flags[] = {33}, words[] = {kRes1280x960at60};
    return ResolutionList(e, l, 0, 8, 1, flags, words, 1);
}
int32_t List2(uint8_t *e, uint8_t *l, int32_t, const ConvertContext &) {
    const uint32_t flags[] = {34}, words[] = {kRes1920x1080at24};
    return ResolutionList(e, l, 9, 20, 1, flags, words, 1);
}
int32_t List3(uint8_t *e, uint8_t *l, int32_t, const ConvertContext &) {
    const uint32_t flags[] = {35}, words[] = {kRes1920x1080at24};
    return ResolutionList(e, l, 21, 32, 1, flags, words, 1);
}
// The range 1 to 0 is empty on purpose, so no code is looked up and only flags 36 and 37 can add
// words.
int32_t List4(uint8_t *e, uint8_t *l, int32_t, const ConvertContext &) {
    const uint32_t flags[] = {36, 37}, words[] = {kRes1280x720at60, kRes1920x1080at60Marked};
    return ResolutionList(e, l, 1, 0, 0, flags, words, 2);
}
// Each list hook reads the 0x220 entry's 80 flags (entry 5..84) and writes 32 words.
constexpr HookDesc kList1 = {"resolution list 1", 85, 4 * kListWords, List1};
constexpr HookDesc kList2 = {"resolution list 2", 85, 4 * kListWords, List2};
constexpr HookDesc kList3 = {"resolution list 3", 85, 4 * kListWords, List3};
constexpr HookDesc kList4 = {"resolution list 4", 85, 4 * kListWords, List4};
// The device offset is 0 and not 5 because ResolutionList adds the 5 itself and expects a pointer
// to the whole entry.
constexpr Field ListOf(const HookDesc &h, uint32_t at) { return {Op::Hook, 0, at, 1, 0, 0, 0, TO_APP, &h}; }

// The four lists lie 128 bytes apart and end at 520. The 32 bytes that were together at 93 are
// split into four pieces of 8, placed 12 bytes apart from 528 on.
constexpr Field kOutput0270Fields[] = {Copy(0, 0, 5),      ListOf(kList1, 8),  ListOf(kList2, 136), ListOf(kList3, 264),
                                       ListOf(kList4, 392), Copy(85, 520, 8),   Copy(93, 528, 8),    Copy(101, 540, 8),
                                       Copy(109, 552, 8),   Copy(117, 564, 8)};
constexpr RecordKind kOutput0270 = Plain("decoder output ability V41", 160, 660, kOutput0270Fields);
// The device side of this table is the 0x220 application record, not a reply, so its words are
// already in application order and copies are enough.
constexpr Field k0270FromOld[] = {Copy(4, 4, 2), SubS(kOutput0270, 8, 8, 6, 160, 660)};

// ---- 0x600, 0x610 ----
constexpr Field kGroup0600Fields[] = {U32(0, 0, 32), Copy(128, 128, 2)};
// The group is 130 bytes although the stride is 132. The last one starts at 24 + 3 * 132 = 420 and
// ends at 550, exactly where the two closing u16 begin, so a size of 132 would overlap them.
constexpr RecordKind kGroup0600 = Plain("ability 0x600 group", 130, 130, kGroup0600Fields);
constexpr Field k0600[] = {Copy(4, 4, 18), SubS(kGroup0600, 24, 24, 4, 132, 132), U16(550, 550, 2)};
constexpr Field kEntry0610Fields[] = {U32(0, 0), Copy(4, 4, 16)};
constexpr RecordKind kEntry0610 = Plain("ability 0x610 entry", 20, 20, kEntry0610Fields);
constexpr Field k0610[] = {Copy(4, 4, 5), Copy(28, 28, 2), U16(30, 30), SubS(kEntry0610, 32, 32, 20, 20, 20)};

}  // namespace

// The 8 bytes of bits at 124 widen to 64 flag bytes, which moves everything behind them by 56:
// device 132 goes to 188 and 164 to 220.
const RecordKind kAbilityType0200Kind = Ability("ConvertAbilityType0200", 196, 276, k0200);
const RecordKind kAbilityType0210Kind = Ability("ConvertAbilityType0210", 17304, 17304, k0210);
const RecordKind kAbilityType0211Kind = Ability("ConvertAbilityType0211", 46, 144, k0211);
const RecordKind kAbilityType0220Kind = Ability("ConvertAbilityType0220", 552, 1032, k0220);
const RecordKind kAbilityType0230Kind = Ability("ConvertAbilityType0230", 25144, 25624, k0230);
const RecordKind kAbilityType0230OldKind = Ability("ConvertAbilityType0230Old", 16667, 25624, k0230Old);
const RecordKind kAbilityType0240Kind = Ability("ConvertAbilityType0240", 868, 868, k0240, SizeWord::U32BE);
const RecordKind kAbilityType0260Kind = Ability("ConvertAbilityType0260", 1184, 1184, k0260, SizeWord::U32BE);
const RecordKind kAbilityType0270FromOldKind = Ability("ConvertAbilityType0270FromOld", 1032, 4032, k0270FromOld);
const RecordKind kAbilityType0600Kind = Ability("ConvertAbilityType0600", 554, 608, k0600);
const RecordKind kAbilityType0610Kind = Ability("ConvertAbilityType0610", 432, 456, k0610);

namespace {

constexpr uint32_t kNameEntries = 32;
constexpr uint32_t kNameEntrySize = 16;
constexpr uint32_t kNameChars = 12;

// One group of name entries of one kind: `count` entries named by texts of
// `textLen` bytes at `textAt` + `textStride` * n, of which the 0x200 record
// holds `texts` (entries beyond them get an empty name).
struct NameGroup {
    uint8_t kind;
    uint32_t countAt;
    uint32_t textAt;
    uint32_t textStride;
    uint32_t textLen;
    uint32_t texts;
};
// The first group has a stride of 0, so all its entries share the one 4-byte text at 104. The
// second reads 12-byte texts from 8 on, and its eighth ends just before 104.
constexpr NameGroup kNameGroups[] = {
    {0, 7, 104, 0, 4, 1}, {1, 6, 8, 12, 12, 8}, {2, 109, 188, 8, 8, 4}, {3, 110, 220, 8, 8, 4}};

constexpr uint32_t kOld200Size = 276;
constexpr uint32_t k0260Size = 1184;

// Words of the codes of the set flags first..last (flag i is code i) into a list of 32 words at `list`.
int32_t CodeList(const uint8_t *flags, uint32_t first, uint32_t last, uint8_t *list) {
    uint32_t n = 0;
    for (uint32_t i = first; i <= last; ++i) {
        if (flags[i] == 0) continue;
        uint8_t code = (uint8_t)i;
        uint32_t word = 0;
        // Unlike in ResolutionList the flag number is the code itself, with no bias. The limit
        // matters here: flags 22 to 63 can ask for 42 words, and the 33rd makes the result
        // kNoError.
        if (ConvertDisplayResolution(&code, &word, kDirGet, 1) != 0 || n >= kListWords) return kNoError;
        memcpy(list + 4 * n++, &word, 4);
    }
    return 0;
}

}  // namespace

// Builds the record in order: header bytes, group counts, resolution lists, names. A list that
// fails ends the function there, so the later lists and all name entries stay zero.
int32_t ConvertAbilityType0260FromOld(const uint8_t *old, size_t oldLen, uint8_t *out, size_t outLen) {
    if (!old || !out || oldLen < kOld200Size || outLen < k0260Size) return kErrParameter;
    memset(out, 0, k0260Size);
    out[4] = old[108];
    out[5] = old[4];
    out[6] = old[5];
    // The groups start at 12, 144, 276 and 408, 132 bytes apart, each with a count and a fixed
    // second byte. A group's word list begins 4 bytes in, hence 16, 280 and 412 below; the group
    // at 144 gets no list.
    out[12] = old[6], out[13] = 1;
    out[144] = old[7], out[145] = 9;
    out[276] = old[109], out[277] = 25;
    out[408] = old[110], out[409] = 29;
    const uint8_t *flags = old + 124;
    if (CodeList(flags, 0, 9, out + 16) != 0) return kNoError;
    if (CodeList(flags, 10, 21, out + 280) != 0) return kNoError;
    if (CodeList(flags, 22, 63, out + 412) != 0) return kNoError;
    // Name entries, at most 32; a name holds at most 12 characters of its text.
    uint32_t written = 0;
    for (const NameGroup &g : kNameGroups) {
        // The written counter runs on across the groups, so together they fill at most 32 entries,
        // ending at 540 + 32 * 16 = 1052. The entry number n starts again in each group.
        for (uint32_t n = 0; n < old[g.countAt] && written < kNameEntries; ++n, ++written) {
            uint8_t *entry = out + 540 + kNameEntrySize * written;
            entry[0] = g.kind;
            entry[1] = (uint8_t)(n + 1);
            // The entry keeps its kind and number and still counts as written; only its name stays
            // empty. A stride of 0 is exempt because its single text serves every n.
            if (n >= g.texts && g.textStride != 0) continue;
            const char *text = reinterpret_cast<const char *>(old + g.textAt + g.textStride * n);
            const uint32_t limit = g.textLen < kNameChars ? g.textLen : kNameChars;
            // The text may fill its field without a terminator, so the length is bounded. A name
            // of 12 characters fills the entry to its end and has no terminator either.
            memcpy(entry + 4, text, strnlen(text, limit));
        }
    }
    return 0;
}

// Versions are compared as plain numbers, and a device exactly at the threshold is asked for the
// newer type. Type 0x230 switches at an earlier version than 0x260 and 0x270.
uint32_t DecoderAbilityRequestType(uint32_t type, uint32_t version) {
    switch (type) {
        case 0x230: return version < kVersion40Build20100301 ? 0x210 : 0x230;
        case 0x260: return version < kVersion41Build20110805 ? 0x200 : 0x260;
        case 0x270: return version < kVersion41Build20110805 ? 0x220 : 0x270;
        default: return type;
    }
}

namespace {

struct AbilityRow {
    uint32_t type;     // ability type asked by the caller
    uint32_t asked;    // ability type the device answers
    const RecordKind *kind;  // converts the reply
    const RecordKind *lift;  // then builds the record from the kind's result (or null)
    bool lift0260;           // the 0x260 record from the 0x200 record
};

// A type may have one row for each type the device can answer. For 0x270 only the 0x220 answer has
// a row, so from the version at which the device is asked for 0x270 itself, no row matches and the
// type counts as not converted here.
const AbilityRow kAbilityRows[] = {
    {0x200, 0x200, &kAbilityType0200Kind, nullptr, false},
    {0x210, 0x210, &kAbilityType0210Kind, nullptr, false},
    {0x211, 0x211, &kAbilityType0211Kind, nullptr, false},
    {0x220, 0x220, &kAbilityType0220Kind, nullptr, false},
    {0x230, 0x210, &kAbilityType0230OldKind, nullptr, false},
    {0x230, 0x230, &kAbilityType0230Kind, nullptr, false},
    {0x240, 0x240, &kAbilityType0240Kind, nullptr, false},
    {0x260, 0x200, &kAbilityType0200Kind, nullptr, true},
    {0x260, 0x260, &kAbilityType0260Kind, nullptr, false},
    {0x270, 0x220, &kAbilityType0220Kind, &kAbilityType0270FromOldKind, false},
    {0x600, 0x600, &kAbilityType0600Kind, nullptr, false},
    {0x610, 0x610, &kAbilityType0610Kind, nullptr, false},
};

const AbilityRow *FindAbilityRow(uint32_t type, uint32_t version) {
    const uint32_t asked = DecoderAbilityRequestType(type, version);
    for (const AbilityRow &row : kAbilityRows)
        if (row.type == type && row.asked == asked) return &row;
    return nullptr;
}

const RecordKind *const kAbilityKinds[] = {
    &kAbilityType0200Kind, &kAbilityType0210Kind, &kAbilityType0211Kind, &kAbilityType0220Kind,
    &kAbilityType0230Kind, &kAbilityType0230OldKind, &kAbilityType0240Kind, &kAbilityType0260Kind,
    &kAbilityType0270FromOldKind, &kAbilityType0600Kind, &kAbilityType0610Kind};

}  // namespace

bool IsDecoderAbilityType(uint32_t type, uint32_t version) { return FindAbilityRow(type, version) != nullptr; }

int32_t ConvertDecoderAbility(uint32_t type, uint32_t version, const uint8_t *reply, size_t replyLen, uint8_t *out,
                              size_t outLen) {
    const AbilityRow *row = FindAbilityRow(type, version);
    // A null reply is accepted when its length is 0 and then converts as an all-zero record,
    // unless the kind checks the size word, which zero does not satisfy.
    if (!row || !out || (!reply && replyLen)) return kErrParameter;
    const RecordKind &kind = *row->kind;
    // The space needed is that of the last step, not of the first: 0x270 built from a 0x220 reply
    // needs 4032 bytes, although the first conversion yields 1032.
    const uint32_t finalSize = row->lift0260 ? k0260Size : row->lift ? row->lift->appSize : kind.appSize;
    if (outLen < finalSize) return kErrParameter;
    // The reply as a record of the kind's device size: bytes the device did not send read as zero.
    std::vector<uint8_t> dev(kind.devSize, 0);
    if (replyLen) memcpy(dev.data(), reply, replyLen < dev.size() ? replyLen : dev.size());
    if (!row->lift && !row->lift0260) return ConvertRecord(kind, dev.data(), dev.size(), out, outLen, kDirGet);
    // Holds the older application record between the two steps, so out is not touched when the
    // first conversion fails.
    std::vector<uint8_t> older(kind.appSize, 0);
    int32_t result = ConvertRecord(kind, dev.data(), dev.size(), older.data(), older.size(), kDirGet);
    if (result != 0) return result;
    if (row->lift0260) return ConvertAbilityType0260FromOld(older.data(), older.size(), out, outLen);
    // The intermediate record takes the place of the device side, which fits because the second
    // table declares 1032 device bytes, the application size of 0x220.
    return ConvertRecord(*row->lift, older.data(), older.size(), out, outLen, kDirGet);
}

// The list also holds the 0x270 kind, whose device side is an application record. The count
// pointer must not be null.
const RecordKind *const *DecoderAbilityKinds(size_t *count) {
    *count = sizeof(kAbilityKinds) / sizeof(kAbilityKinds[0]);
    return kAbilityKinds;
}

}  // namespace cfg
