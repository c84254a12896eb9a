// The alarm record tables and the converters' own rules: snapshot pointers and
// length check, the rows of every device alarm type.
#include <gtest/gtest.h>
#include <string.h>

#include "alarm/AlarmFixtures.h"
#include "module/alarm/AlarmRecords.h"

namespace {

using namespace alarmrec;

TEST(AlarmRecordTables, EveryKindIsConsistent) {
    std::string why;
    EXPECT_TRUE(ValidateAlarmRecordTables(&why)) << why;
}

TEST(AlarmRecordTables, EveryDeviceTypeOfTheFixturesHasARowOrItsOwnProcessor) {
    for (const alarmfix::Fixture &f : alarmfix::Fixtures()) {
        const uint32_t type = f.messages[0].type;
        if (type == kTypeKeepAlive || type == kTypeSnap || type == kTypeDefendDev) continue;
        const AlarmTypeRow *row = FindAlarmTypeRow(type);
        ASSERT_NE(row, nullptr) << f.name;
        EXPECT_LE(row->apiSize, 16384u) << f.name;
        // A fixture of several messages may deliver under a command that does not belong to its
        // first type, so only single messages are compared with the row.
        if (f.command && f.messages.size() == 1) {
            EXPECT_EQ(row->command, f.command) << f.name;
        }
    }
    EXPECT_EQ(FindAlarmTypeRow(999), nullptr);
}

// A 220-byte snapshot record with the six lengths.
std::vector<uint8_t> SnapRecord(const uint32_t (&lengths)[6], size_t extra) {
    std::vector<uint8_t> w(220 + extra, 0);
    // The size word is big-endian, so 220 fits in its last byte.
    w[3] = 220;
    // The third length, at 52, is the clip's. The word at 56 is not one of the six and stays 0.
    const uint32_t at[6] = {44, 48, 52, 60, 64, 68};
    for (int i = 0; i < 6; ++i) {
        w[at[i]] = (uint8_t)(lengths[i] >> 24);
        w[at[i] + 1] = (uint8_t)(lengths[i] >> 16);
        w[at[i] + 2] = (uint8_t)(lengths[i] >> 8);
        w[at[i] + 3] = (uint8_t)lengths[i];
    }
    return w;
}

// Blocks lie back to back behind the 220 bytes, and a length of 0 gives null and takes no room:
// lengths 1, 2, 3, 4 and 5 start at 0, 1, 3, 6 and 10. A clip alone is reached through block1,
// while a picture together with a clip leaves all five pointers null.
TEST(SnapResult, PointerRules) {
    struct Case {
        const char *name;
        uint32_t lengths[6];
        size_t extra;
        // Offsets behind the record of blocks 1, 2, 4, 5, 6 (-1: null).
        long b1, b2, b4, b5, b6;
    } cases[] = {
        {"no blocks", {0, 0, 0, 0, 0, 0}, 0, -1, -1, -1, -1, -1},
        {"picture 1 and block 4", {1000, 0, 0, 500, 0, 0}, 1500, 0, -1, 1000, -1, -1},
        {"all five blocks", {1, 2, 0, 3, 4, 5}, 15, 0, 1, 3, 6, 10},
        {"the clip alone", {0, 0, 7, 0, 0, 0}, 7, 0, -1, -1, -1, -1},
        {"an incomplete clip", {0, 0, 0xFFFFFFFF, 0, 0, 0}, 0, -1, -1, -1, -1, -1},
        {"a picture and a clip", {3, 0, 4, 0, 0, 0}, 7, -1, -1, -1, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> w = SnapRecord(c.lengths, c.extra);
        ApiSnapResult api;
        // A pointer the converter left unwritten would keep its 0xEE bytes and fail the null
        // comparison.
        memset(&api, 0xEE, sizeof(api));
        // The last argument turns the length check off, which the incomplete clip needs because no
        // 0xFFFFFFFF bytes follow its record. The resulting pointers address w, so w has to
        // outlive their use.
        ASSERT_EQ(ConvertSnapResult(w.data(), w.size(), &api, (uint32_t)w.size(), false), 0);
        EXPECT_EQ(api.size, sizeof(ApiSnapResult));
        const uint8_t *end = w.data() + 220;
        auto at = [&](long off) { return off < 0 ? nullptr : end + off; };
        EXPECT_EQ(api.block1, at(c.b1));
        EXPECT_EQ(api.block2, at(c.b2));
        EXPECT_EQ(api.block4, at(c.b4));
        EXPECT_EQ(api.block5, at(c.b5));
        EXPECT_EQ(api.block6, at(c.b6));
    }
}

// With all six lengths 0 the only total that adds up is 220, so 221 is refused when the check is
// on.
TEST(SnapResult, LengthCheck) {
    const uint32_t none[6] = {0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> w = SnapRecord(none, 0);
    ApiSnapResult api;
    EXPECT_EQ(ConvertSnapResult(w.data(), w.size(), &api, 220, true), 0);
    EXPECT_EQ(ConvertSnapResult(w.data(), w.size(), &api, 221, true), -1);
    EXPECT_EQ(ConvertSnapResult(w.data(), w.size(), &api, 221, false), 0) << "no check without the flag";
    w[3] = 221;
    EXPECT_EQ(ConvertSnapResult(w.data(), w.size(), &api, 220, true), -1) << "size word";
}

}  // namespace
