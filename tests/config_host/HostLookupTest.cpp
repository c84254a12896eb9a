// The lookup rows of the matrix, snap-camera and alarm-host steps: device
// commands, sizes and channel prefixes by command, the version rules of the
// snap camera (prefix from 3.0 build 2008-02-28, the CCD answer below 2.2
// build 2011-05-18), commands that serve both directions, and prefixes left
// as the request holds them.
#include <gtest/gtest.h>
#include <string.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "config/ConfigTestUtil.h"
#include "module/config/LookupCfgCmd.h"

namespace {

using namespace cfg;

CFG_PARAM Request(uint32_t command, int32_t direction, uint32_t version, int32_t prefix = 0) {
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    p.dwCommand = command;
    p.dwDirection = direction;
    p.dwDevVersion = version;
    p.bSendChannel = prefix;
    p.struOutBuf.dwBufSize = 100000;
    p.struSdkBuf.dwBufSize = 100000;
    return p;
}

TEST(HostLookup, Rows) {
    struct Case {
        uint32_t command;
        int32_t direction;
        uint32_t version;
        int32_t prefixBefore;
        uint32_t id, device, wire, api;  // api 100000: the caller's length is kept
        int32_t prefix;
    };
    const uint32_t v3 = 0x0300209C, old = 0x0300209B, kept = 100000;
    const Case cases[] = {
        {1110, 1, v3, 0, 405, 0x1111E0, 1052, 3980, 0},
        {1111, 0, v3, 1, 405, 0x1111E1, 1052, kept, 1},  // left as the request holds it
        {1131, 0, v3, 0, 406, 0x1111E3, 924, kept, 0},
        {1140, 1, v3, 0, 411, 0x111205, 1232, 1232, 1},
        {1202, 0, v3, 0, 501, 0x111313, 40, kept, 1},
        {1302, 1, v3, 1, 551, 0x210015, 4, 4, 0},
        {1307, 0, v3, 0, 553, 0x210020, 44, 44, 0},
        {1321, 0, v3, 0, 554, 0x210012, 56, kept, 0},
        {1322, 1, v3, 0, 555, 0x210013, 56, 176, 1},
        {1503, 1, v3, 0, 502, 0x111902, 1308, 1308, 1},
        {1512, 0, v3, 0, 418, 0x111921, 28, 28, 1},
        {9013, 1, v3, 0, 9010, 0x111930, 1316, 1316, 0},
        {134, 1, v3, 0, 0x1016, 0x20002, 96, 108, 0},
        {6104, 0, v3, 0, 0x1016, 0x116104, 96, 108, 0},
        {1092, 1, old, 0, 0x3019, 0x1110B4, 132, 172, 0},
        {1092, 1, v3, 0, 0x3019, 0x1110B4, 132, 172, 1},
        {1085, 0, v3, 0, 0x3017, 0x1110B1, 204, 204, 1},
        {1096, 1, v3, 0, 0x3021, 0x1110B9, 584, 2504, 0},
        {3001, 1, 0x02022D52, 0, 0x3023, 0x113001, 320, 320, 0},
        {3004, 0, v3, 0, 0x3026, 0x113502, 3188, 4388, 1},
        {3013, 1, v3, 0, 0x3027, 0x113507, 3152, 4352, 1},
        {3101, 0, v3, 0, 0x3024, 0x300001, 96, 144, 0},
        {1180, 0, v3, 0, 0x4000, 0x111221, 188, 188, 1},
        {1181, 1, v3, 0, 0x4000, 0x111220, 188, 188, 1},
        {1186, 0, v3, 0, 0x4005, 0x1111D0, 172, 620, 1},
        {1193, 1, v3, 1, 0x4002, 0x1111D7, 80, 172, 0},
        {1197, 0, v3, 0, 0x4020, 0x111243, 72, 72, 1},
        {1205, 0, v3, 0, 0x4026, 0x11125B, 20, 20, 0},
        {2002, 0, v3, 0, 0x4023, 0x111251, 120, 664, 1},
        // One device command in both directions; the conversion id is the command.
        {2005, 1, v3, 0, 2005, 0x11125C, 744, 1344, 0},
        {2005, 0, v3, 1, 2005, 0x11125C, 744, 1344, 1},
        {2020, 0, v3, 0, 2020, 0x11126E, 8, 8, 1},
        {2022, 1, v3, 0, 2022, 0x111270, 660, 660, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " on " + std::to_string(c.version));
        CFG_PARAM p = Request(c.command, c.direction, c.version, c.prefixBefore);
        ASSERT_EQ(LookupCfgCmdChain(&p), 0);
        EXPECT_EQ(p.dwInterComm, c.id);
        EXPECT_EQ(p.dwCommToDVR, c.device);
        EXPECT_EQ(p.struTempBuf.dwBufSize, c.wire);
        EXPECT_EQ(c.direction == 1 ? p.struSdkBuf.dwBufSize : c.api, c.api);
        EXPECT_EQ(p.bSendChannel, c.prefix);
    }
}

// Below 2.2 build 2011-05-18 the CCD record is answered without its device
// command: here without a login the answer fails, and nothing is set for a device.
TEST(HostLookup, CcdAnswerForOlderCameras) {
    CFG_PARAM p = Request(3001, 1, 0x02022D51);
    EXPECT_EQ(LookupCfgCmdChain(&p), -1);
    EXPECT_EQ(p.dwCommToDVR, 0u);
    EXPECT_EQ(p.dwInterComm, 0x3023u);
    EXPECT_EQ(p.struSdkBuf.dwBufSize, 320u);
}

// Commands the steps do not have are not claimed; 9009 and 9010 take the
// condition-record form with fixed sizes.
TEST(HostLookup, UnclaimedAndFixedForms) {
    for (uint32_t command : {1203u, 1320u, 2013u, 4002u}) {
        CFG_PARAM p = Request(command, 1, 0x0300209C);
        EXPECT_EQ(LookupCfgCmdChain(&p), -2) << command;
    }
    CFG_PARAM p = Request(9009, 1, 0x0300209C);
    p.dwItemCount = 1;
    p.struSendProBuf.dwBufSize = 28;
    ASSERT_EQ(LookupCfgCmdChain(&p), 0);
    EXPECT_EQ(p.dwCommToDVR, 0x11192Eu);
    EXPECT_EQ(p.struTempBuf.dwBufSize, 60u);
    EXPECT_EQ(p.struSendProBuf.dwBufSize, 8u);
    EXPECT_EQ(p.struRecvProBuf.dwBufSize, 60u);
    EXPECT_EQ(p.struStatusBuf.dwBufSize, 0u);
    CFG_PARAM q = Request(9010, 1, 0x0300209C);
    q.dwItemCount = 1;
    ASSERT_EQ(LookupCfgCmdChain(&q), 0);
    EXPECT_EQ(q.struSendProBuf.dwBufSize, 16u);
    EXPECT_EQ(q.struRecvProBuf.dwBufSize, 144u);
}

}  // namespace
