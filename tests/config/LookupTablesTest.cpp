// The lookup rows and the converter dispatch: the tables validate (every
// conversion id has a converter row, every field fits both records, no SDK
// command is claimed by two steps), the base steps claim the 235 commands of
// their family, and the lookup chain gives the sizes, device commands and
// fallbacks the rules give for versions, device types, ability bits and
// caller lengths.
#include <gtest/gtest.h>
#include <string.h>

#include <set>
#include <string>

#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/ConvertNetCfgOld.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/ConvertVideoWall.h"
#include "module/config/LookupCfgCmd.h"

namespace {

using namespace cfg;
using configtest::LastError;

TEST(ConfigTables, Validate) {
    // Each validator returns false on a bad table and leaves the reason in `why`, which is printed
    // when the expectation fails.
    std::string why;
    EXPECT_TRUE(ValidateLookupTables(&why)) << why;
    EXPECT_TRUE(ValidateConverterTables(&why)) << why;
    EXPECT_TRUE(ValidateRecordKind(kNetCfgOldToV30Kind, &why)) << why;
    EXPECT_TRUE(ValidateHostFamilies(&why)) << why;
}

TEST(ConfigTables, BaseStepsClaimTheirCommands) {
    size_t singles = 0, batches = 0;
    const SingleRow *s = SingleRows(&singles);
    const BatchRow *b = BatchRows(&batches);
    // One row can claim both a get and a set command, and one step can own many rows. Sets count
    // each command and each step name once, whatever the number of rows.
    std::set<uint32_t> commands;
    std::set<std::string> steps;
    // The base steps only; the later families' steps have tests of their own.
    auto base = [](LookupStep step) { return std::string(LookupStepName(step)).rfind("LookupBaseCfgCmd", 0) == 0; };
    for (size_t i = 0; i < singles; ++i) {
        if (!base(s[i].step)) continue;
        // A command of 0 means the row has no get or no set, so it must not be counted as a
        // command.
        if (s[i].sdkGet) commands.insert(s[i].sdkGet);
        if (s[i].sdkSet) commands.insert(s[i].sdkSet);
        steps.insert(LookupStepName(s[i].step));
    }
    for (size_t i = 0; i < batches; ++i) {
        if (!base(b[i].step)) continue;
        commands.insert(b[i].sdk);
        steps.insert(LookupStepName(b[i].step));
    }
    EXPECT_EQ(steps.size(), 56u);
    EXPECT_EQ(commands.size(), 235u);
    for (const std::string &name : steps) EXPECT_EQ(name.rfind("LookupBaseCfgCmd", 0), 0u) << name;
}

TEST(ConfigTables, EveryConversionIdHasAConverter) {
    size_t singles = 0, batches = 0;
    const SingleRow *s = SingleRows(&singles);
    const BatchRow *b = BatchRows(&batches);
    // Accepts a row if one of the converter tables can handle it. The order follows the conversion
    // steps, and a command that has its own converter passes whatever its conversion id is.
    auto known = [](uint32_t id, uint32_t command) {
        // The by-command step comes before the steps by conversion id.
        if (FindConverter(ConvertStep::BaseByCmd, command)) return true;
        // These two ids do not name a converter of their own, so the command is the key for the
        // lookup instead.
        if (id == 0 || id == kIdIsCommand)
            return FindConverter(ConvertStep::BaseByCmd, command) || FindConverter(ConvertStep::Batch, command) ||
                   FindHostIdRow(command);
        // 0x10A3 is converted by a later family's step.
        return FindConverter(ConvertStep::Base, id) || FindConverter(ConvertStep::Ipc, id) || FindCfg305Row(id) ||
               FindVcaConverter(id) || FindCfg1145Converter(id) ||
               FindVideoWallRow(id) || FindHostIdRow(id) || id == 0x10A3;
    };
    for (size_t i = 0; i < singles; ++i)
        for (uint32_t c : {s[i].sdkGet, s[i].sdkSet}) {
            if (c) {
                EXPECT_TRUE(known(s[i].interComm, c)) << "SDK command " << c;
            }
        }
    for (size_t i = 0; i < batches; ++i) EXPECT_TRUE(known(b[i].interComm, b[i].sdk)) << "SDK command " << b[i].sdk;
}

TEST(ConfigTables, NetworkAndChannelConvertersAreBuilt) {
    for (uint32_t id : {0x1001u, 0x100Au, 0x100Bu, 0x100Du, 0x100Eu, 0x1023u, 0x1024u, 0x102Au, 0x104Eu, 0x1052u,
                        0x105Du, 0x1061u, 0x1076u, 0x1080u}) {
        const ConverterRow *row = FindConverter(ConvertStep::Base, id);
        // This has to stop the test when the row is not found, because the next line dereferences
        // it. A row can exist without a record kind, hence the second check.
        ASSERT_TRUE(row) << std::hex << id;
        EXPECT_TRUE(row->kind) << row->converter;
    }
}

// A request record as an export builds it.
CFG_PARAM Request(uint32_t command, int32_t direction, uint32_t version = 0x0300209C, uint32_t callerSize = 100000) {
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    p.dwCommand = command;
    p.dwDirection = direction;
    p.dwDevVersion = version;
    if (direction == 1)
        p.struOutBuf.dwBufSize = callerSize;
    else
        p.struSdkBuf.dwBufSize = callerSize;
    return p;
}

TEST(ConfigLookup, VersionRules) {
    struct Case {
        uint32_t command;
        uint32_t version;
        int32_t result;  // -1: a fallback (no caller buffer here: 17)
        uint32_t device;
        uint32_t wire;
    };
    // Most cases sit on both sides of a version limit: 1030 is refused at 0x0300209B and accepted
    // at 0x0300209C. For 104 the version changes only the wire size, from 196 to 532 bytes. 204
    // has no single minimum: it accepts 0x01061A0E but refuses the higher 0x0200191B.
    const Case cases[] = {
        {1030, 0x0300209B, -1, 0, 0},
        {1030, 0x0300209C, 0, 0x110130, 420},
        {1040, 0x020224D1, 0, 0x110040, 116},
        {1040, 0x020224D0, -1, 0, 0},
        {104, 0x010214CE, 0, 0x20200, 196},
        {104, 0x010214CF, 0, 0x20200, 532},
        {204, 0x0200191B, -1, 0, 0},
        {204, 0x01061A0D, -1, 0, 0},
        {204, 0x01061A0E, 0, 0x20218, 36},
        {1060, 0x030125DD, -1, 0, 0},
        {1061, 0x030125DE, 0, 0x110153, 6792},
        {1100, 0x040028C0, -1, 0, 0},
        {1101, 0x040028C1, 0, 0x1110C3, 180},
        {1000, 0x0300209C, 0, 0x110000, 492},
        {1001, 0x0300209C, 0, 0x110001, 492},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " on " + std::to_string(c.version));
        // In this table even commands are gets and odd ones are sets, so the direction follows
        // from the number. A new case that breaks this pattern would need a direction of its own.
        CFG_PARAM p = Request(c.command, c.command % 2 == 0 ? 1 : 0, c.version);
        SetSdkLastError(0);
        EXPECT_EQ(LookupCfgCmdChain(&p), c.result);
        if (c.result == 0) {
            EXPECT_EQ(p.dwCommToDVR, c.device);
            EXPECT_EQ(p.struTempBuf.dwBufSize, c.wire);
        } else {
            EXPECT_EQ(LastError(), 17);
            // The request starts with a device command of 0, so this shows that a refused lookup
            // returns before filling it in.
            EXPECT_EQ(p.dwCommToDVR, 0u) << "nothing for the device";
        }
    }
}

TEST(ConfigLookup, SizesPrefixAndConversionId) {
    CFG_PARAM p = Request(1000, 1);
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwInterComm, 0x104Eu);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 1956u);
    EXPECT_EQ(p.bSendChannel, 0);
    // The caller offers 300 bytes, and the lookup replaces that with the 288 of the row.
    p = Request(1105, 0, 0x0300209C, 300);
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwInterComm, 0x1052u);
    EXPECT_EQ(p.dwCommToDVR, 0x1110CCu);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 288u) << "a pair row gives the set its API size";
    EXPECT_EQ(p.bSendChannel, 1);
    p = Request(6119, 0, 0x0300209C, 99);
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwInterComm, 6119u) << "the command itself";
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 99u) << "a set without API size keeps the caller's length";
    p = Request(6001, 1);
    ASSERT_EQ(LookupCfgCmdChain(&p), -1) << "6001 needs exactly 40 bytes";
    EXPECT_EQ(LastError(), 17);
    p = Request(6001, 1, 0x0300209C, 40);
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwInterComm, 0u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 36u);
    // A command that no step knows gives -2, which callers can tell apart from the -1 of a known
    // command whose conditions are not met.
    p = Request(4242, 1);
    EXPECT_EQ(LookupCfgCmdChain(&p), -2);
}

TEST(ConfigLookup, DeviceTypeAndAbilityBits) {
    CFG_PARAM p = Request(1062, 1);
    // The command is the same in both halves and only the device type differs: 2301 is served and
    // 204 is refused.
    p.wDevType = 2301;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x110154u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 27696u);
    EXPECT_EQ(p.bSendChannel, 1);
    p = Request(1062, 1);
    p.wDevType = 204;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1);

    p = Request(1161, 1);
    // 0x08 sets one bit and 0xF7 sets all the others in the byte, so together the two requests
    // show that exactly this bit decides.
    p.dwDevInfoByte55 = 0x08;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x111082u);
    p = Request(1161, 1);
    p.dwDevInfoByte55 = 0xF7;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1);

    p = Request(6122, 1);
    // Here the ability bit chooses between two device commands instead of allowing or refusing the
    // request. With it the command is 0x116119 and the channel is sent; without it the lookup
    // falls back to 0x111050 and no channel.
    p.dwAbility1 = 0x10;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x116119u);
    EXPECT_EQ(p.bSendChannel, 1);
    EXPECT_EQ(p.dwInterComm, 0x1073u);
    p = Request(6122, 1);
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x111050u);
    EXPECT_EQ(p.bSendChannel, 0);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 4760u);

    p = Request(1114, 1);
    // The ability word is still 0, so the command is refused; setting its lowest bit is enough to
    // have it accepted.
    EXPECT_EQ(LookupCfgCmdChain(&p), -1);
    p = Request(1114, 1);
    p.dwAbility1 = 1;
    EXPECT_EQ(LookupCfgCmdChain(&p), 0);
}

TEST(ConfigLookup, BatchSizes) {
    CFG_PARAM p = Request(9002, 1);
    // An item of 9002 takes 56 bytes, and asking for all items makes room for 256 of them: 256 *
    // 56 = 14336. The wire adds a 4-byte count in front, the request carries only that count, and
    // there is no status list.
    p.dwItemCount = kCfgAllItems;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 14336u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 14340u);
    EXPECT_EQ(p.struSendProBuf.dwBufSize, 4u);
    EXPECT_EQ(p.struRecvProBuf.dwBufSize, 14340u);
    EXPECT_EQ(p.struStatusBuf.dwBufSize, 0u);
    EXPECT_EQ(p.dwInterComm, 9002u);

    p = Request(9002, 1);
    // With three items the data is 3 * 56 = 168 bytes and the wire buffer 4 + 168 = 172. The
    // request is the count plus one 4-byte entry per item, 4 + 3 * 4 = 16. The reply adds a 4-byte
    // status per item, 4 + 3 * (4 + 56) = 184.
    p.dwItemCount = 3;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 168u);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 172u);
    EXPECT_EQ(p.struSendProBuf.dwBufSize, 16u);
    EXPECT_EQ(p.struRecvProBuf.dwBufSize, 184u);
    EXPECT_EQ(p.struStatusBuf.dwBufSize, 12u);

    // The export takes a count of 0 as 1.
    p = Request(3017, 1, 0x0300209C, 4640);
    p.dwItemCount = 1;
    // The caller's condition data is 28 bytes, and the lookup puts 4 more in front of it, which
    // gives the 32 bytes expected below.
    p.struSendProBuf.dwBufSize = 28;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.struSendProBuf.dwBufSize, 32u);
    EXPECT_EQ(p.struRecvProBuf.dwBufSize, 3500u);
    p = Request(3017, 1, 0x0300209C, 4641);
    p.dwItemCount = 1;
    p.struSendProBuf.dwBufSize = 28;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1) << "caller buffer other than 4640";

    p = Request(9001, 0);
    p.dwItemCount = kCfgAllItems;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1) << "all items on a set";
    p = Request(6017, 1, 0x0300209C, 304);
    p.dwItemCount = kCfgAllItems;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1) << "all items where the command has no such form";
    p = Request(9002, 1);
    // The item count is still 0 from Request, and that is what marks a request as coming from a
    // single-record export. A count of 1 already means a batch, so the last case fails the other
    // way round.
    EXPECT_EQ(LookupCfgCmdChain(&p), -1) << "a batch command from a single-record export";
    p = Request(1000, 1);
    p.dwItemCount = 1;
    EXPECT_EQ(LookupCfgCmdChain(&p), -1) << "a single-record command from a batch export";
}

}  // namespace
