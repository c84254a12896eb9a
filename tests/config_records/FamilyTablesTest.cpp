// The lookup rows that point at the picture, compression, alarm-input,
// schedule, user, IP-channel, channel-flag, address, list, text and
// entry-list records reach a converter that is built, and the family's kinds
// validate.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/LookupCfgCmd.h"

namespace {

using namespace cfg;

// The conversion ids of the family's records.
const std::set<uint32_t> kFamilyIds = {
    0x1002, 0x100F, 0x104F, 0x1003, 0x101B, 0x1067,                  // pictures, compression
    0x1004, 0x1050,                                                  // record schedules
    0x1005, 0x1068, 0x1006, 0x1065,                                  // channel flags, addresses
    0x1007, 0x105A, 0x1008, 0x105B,                                  // alarm inputs, schedules
    0x100C, 0x1018, 0x1051,                                          // users
    0x1069, 0x1078, 0x107D,                                          // IP channels
    0x1028, 0x1066, 0x1070, 0x102C, 0x1054, 0x1058, 0x1071, 0x1072,  // server lists, texts, copied
    0x1042, 0x1025, 0x1026,
    0x1015, 0x1039, 0x105F, 0x101A, 0x1060, 0x1073, 0x1074, 0x1000,  // entry lists, small records
    0x1077, 0x3025, 0x302A,
};

bool Built(uint32_t id) {
    for (ConvertStep step : {ConvertStep::Base, ConvertStep::Ipc}) {
        const ConverterRow *row = FindConverter(step, id);
        if (row && (row->kind || FindFamilyConverter(step, id))) return true;
    }
    return false;
}

TEST(FamilyTables, EveryLookupRowOfTheFamilyReachesABuiltConverter) {
    std::string why;
    EXPECT_TRUE(ValidateFamilyConverters(&why)) << why;
    EXPECT_TRUE(ValidateConverterTables(&why)) << why;
    size_t count = 0;
    const SingleRow *rows = SingleRows(&count);
    std::set<uint32_t> seen;
    for (size_t i = 0; i < count; ++i) {
        if (!kFamilyIds.count(rows[i].interComm)) continue;
        seen.insert(rows[i].interComm);
        EXPECT_TRUE(Built(rows[i].interComm))
            << "SDK command " << rows[i].sdkGet << "/" << rows[i].sdkSet << ": conversion id " << std::hex
            << rows[i].interComm << " has no converter";
    }
    EXPECT_EQ(seen, kFamilyIds) << "every record of the family has its lookup rows";
}

TEST(FamilyTables, KindsOfTheFamilyValidate) {
    size_t count = 0;
    const RecordKind *const *kinds = FamilyKinds(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
    }
}

}  // namespace
