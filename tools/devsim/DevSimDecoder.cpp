/*
 * Builds fixed binary ability records and hands a responder those that fit the device version.
 * Each record starts as a zero-filled block of its full size, into which short hex or text pieces
 * are placed at byte offsets. The version decides only whether the two newer types are added, so a
 * query for a type left out finds no record.
 */
#include "DevSimDecoder.h"

#include <string.h>

#include <utility>
#include <vector>

namespace devsim {

namespace {

constexpr uint32_t kVersion40Build20100301 = 0x040028C1;
constexpr uint32_t kVersion41Build20110805 = 0x04012E05;

// Hex bytes or, after "t:", a text, at an offset.
using Places = std::vector<std::pair<size_t, const char *>>;

// Bytes that no place covers stay zero, and texts are copied without a terminator. A place must
// end within `size`, as the copying does not check it. Later places overwrite earlier ones where
// they overlap.
std::string Record(size_t size, const Places &places) {
    std::string r(size, '\0');
    for (const auto &p : places) {
        const char *what = p.second;
        if (strncmp(what, "t:", 2) == 0) {
            memcpy(&r[p.first], what + 2, strlen(what + 2));
            continue;
        }
        size_t at = p.first;
        // Takes two digits per byte, so "0102" fills two bytes; a single digit left at the end is
        // ignored.
        for (const char *c = what; c[0] && c[1]; c += 2) {
            // Setting bit 0x20 folds capitals to small letters: 'C' becomes 'c', which gives 12.
            // Only hex digits may be passed.
            auto nibble = [](char h) { return (uint8_t)(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10); };
            r[at++] = (char)(nibble(c[0]) << 4 | nibble(c[1]));
        }
    }
    return r;
}

}  // namespace

std::string DecoderAbilityRecord(uint32_t type) {
    switch (type) {
        case 0x200:  // decoder outputs: counts, names, resolution flags 1, 3, 10, 22 and 37
            return Record(196, {{4, "02030201"}, {8, "t:BNC-1"}, {20, "t:BNC-2"}, {104, "t:VGA"}, {108, "060100"},
                                {124, "0040040a00000020"}, {132, "t:HDMI"}});
        case 0x210:  // 80 subsystem entries: types 3, 6 and 9 with their 16-bit fields
            return Record(17304, {{0, "00004398"}, {24, "03"}, {32, "123456789abc"}, {232, "06"},
                                  {240, "123456789abc"}, {440, "09"}, {448, "123456789abc"}, {16664, "aabbcc"}});
        case 0x211:
            return Record(46, {{4, "000000010000000200000003"}, {16, "0a0b0c"}, {44, "0d0e"}});
        case 0x220:  // six outputs; output 1 with resolution flags 0, 2 and 33
            return Record(552, {{4, "0102abcd"}, {88, "0102030405"}, {93, "05000000020000000000"}, {103, "81"},
                                {104, "t:OUT-1"}});
        case 0x230:  // 120 subsystem entries; entry 119 of type 9
            // The first word repeats the record size (0x6238 is 25144). Entries are 208 bytes long
            // and start at 24, so entry 119 begins at 24776 and its "1234" lies at 24788.
            return Record(25144, {{0, "00006238"}, {24 + 208 * 119, "09"}, {24 + 208 * 119 + 12, "1234"},
                                  {24990, "01020304"}});
        case 0x240:
            return Record(868, {{0, "00000364"}, {4, "0000000100000002"}, {32, "0102030405"}});
        case 0x260:
            return Record(1184, {{0, "000004a0"}, {12, "0102abcd00000001"}, {540, "t:SCREEN-1"}});
        case 0x600:
            return Record(554, {{4, "01"}, {24, "00000001"}, {550, "00010002"}});
        case 0x610:
            return Record(432, {{4, "0102030405"}, {28, "01020003"}, {32, "00000005"}});
        default:
            return std::string();
    }
}

void AddDecoderAbilities(AbilityResponder &responder, uint32_t deviceVersion) {
    for (uint32_t type : {0x200u, 0x210u, 0x211u, 0x220u, 0x240u, 0x600u, 0x610u})
        responder.Answer(type, DecoderAbilityRecord(type));
    // The versions compare as plain numbers because the version part lies above the build part.
    // The second limit is the higher one, so a device that gets 0x260 also gets 0x230.
    if (deviceVersion >= kVersion40Build20100301) responder.Answer(0x230, DecoderAbilityRecord(0x230));
    if (deviceVersion >= kVersion41Build20110805) responder.Answer(0x260, DecoderAbilityRecord(0x260));
}

}  // namespace devsim
