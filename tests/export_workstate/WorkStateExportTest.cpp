// The work-state exports against simulated devices of every generation: the
// oldest devices' 700-byte state, the 796-byte state, the V30 state built
// from the older reply up to 3.0 build 2008-02-27 and read natively after,
// the video-analysis device's state, and short replies and bad arguments.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimWorkState.h"
#include "LoginTestUtil.h"

namespace {

using devsim::LoginConfig;
using logintest::Bytes;
using logintest::LastError;

class WorkStateExportTest : public logintest::LoginTest {
protected:
    LONG LoginTo(uint32_t version) {
        LoginConfig config;
        config.deviceVersion = version;
        StartDevice(config);
        devsim::InstallWorkState(*m_sim, version);
        return LoginAdmin();
    }
    void Answer(uint32_t command, const Bytes &content) {
        devsim::Reply reply;
        reply.content = content;
        m_sim->SetReply(command, reply);
    }
};

// The sample device record's values as the first-generation record holds them.
void ExpectFirstGeneration(const NET_VIG_WORKSTATE &s, uint32_t items) {
    EXPECT_EQ(s.dwState, 1u);
    for (uint32_t k = 0; k < 16; ++k) {
        SCOPED_TRACE(k);
        const bool filled = k < items;
        EXPECT_EQ(s.struItem[k].dwValue[0], filled ? k : 0);
        EXPECT_EQ(s.struItem[k].dwValue[1], filled ? 0x100 + k : 0);
        EXPECT_EQ(s.struItem[k].dwValue[2], filled ? 0x200 + k : 0);
    }
    const BYTE bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(memcmp(s.struLink[0].byValue, bytes, 4), 0);
    EXPECT_EQ(s.struLink[0].dwValue1, 5u);
    EXPECT_EQ(s.struLink[0].dwValue2, 6u);
    EXPECT_EQ(s.struLink[0].dwClientIp[0], 0x0401A8C0u);
    EXPECT_EQ(s.struLink[0].dwClientIp[1], 0x0A000001u);
    EXPECT_EQ(s.byStatus1[0], 0x10);
    EXPECT_EQ(s.byStatus1[15], 0x1F);
    EXPECT_EQ(s.byStatus2[3], 0xDD);
    EXPECT_EQ(s.dwValue, 0x12345678u);
}

TEST_F(WorkStateExportTest, FirstGenerationByDeviceVersion) {
    struct Case {
        uint32_t version;
        uint32_t items;
    } const cases[] = {{0x01020000, 8}, {0x010214CE, 8}, {0x010214CF, 16}, {0x0300209C, 16}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.version));
        const LONG u = LoginTo(c.version);
        ASSERT_GE(u, 0);
        NET_VIG_WORKSTATE state;
        memset(&state, 0xEE, sizeof state);
        ASSERT_EQ(NET_VIG_GetDVRWorkState(u, &state), TRUE) << LastError();
        EXPECT_EQ(LastError(), 0);
        ExpectFirstGeneration(state, c.items);
        ASSERT_EQ(Sent(devsim::kCmdWorkState).size(), 1u);
        EXPECT_TRUE(Sent(devsim::kCmdWorkState)[0].content.empty());
        NET_VIG_Logout(u);
    }
}

TEST_F(WorkStateExportTest, V30FromTheOlderReplyUpTo2008_02_27) {
    for (uint32_t version : {0x01020000u, 0x0300209Bu}) {
        SCOPED_TRACE(std::to_string(version));
        const LONG u = LoginTo(version);
        ASSERT_GE(u, 0);
        std::vector<NET_VIG_WORKSTATE_V30> holder(1);
        NET_VIG_WORKSTATE_V30 &s = holder[0];
        memset(&s, 0xEE, sizeof s);
        ASSERT_EQ(NET_VIG_GetDVRWorkState_V30(u, &s), TRUE) << LastError();
        EXPECT_EQ(Sent(0x111070).size(), 0u);
        EXPECT_EQ(Sent(devsim::kCmdWorkState).size(), 1u);
        EXPECT_EQ(s.dwState, 1u);
        EXPECT_EQ(s.struItem[7].dwValue[2], 0x207u);
        EXPECT_EQ(s.struItem[15].dwValue[2], version < 0x010214CF ? 0u : 0x20Fu);
        EXPECT_EQ(s.struItem[16].dwValue[0], 0u);
        EXPECT_EQ(s.struLink[0].dwValue1, 5u);
        EXPECT_STREQ(s.struLink[0].struClient[0].sIpV4, "192.168.1.4");
        EXPECT_STREQ(s.struLink[0].struClient[1].sIpV4, "1.0.0.10");
        EXPECT_STREQ(s.struLink[0].struClient[0].sIpV6, "");
        EXPECT_STREQ(s.struLink[15].struClient[5].sIpV4, "0.0.0.0");
        EXPECT_STREQ(s.struLink[16].struClient[0].sIpV4, "") << "entries 16..63 stay zero";
        EXPECT_EQ(s.byStatus[0], 0x10);
        EXPECT_EQ(s.byStatus[160], 0xAA);
        EXPECT_EQ(s.dwValue, 0x12345678u);
        EXPECT_EQ(s.byFlag1, 0xFF);
        EXPECT_EQ(s.byFlag2, 0xFF);
        NET_VIG_Logout(u);
    }
}

TEST_F(WorkStateExportTest, V30NativeAfter2008_02_27) {
    const LONG u = LoginTo(0x0300209C);
    ASSERT_GE(u, 0);
    std::vector<NET_VIG_WORKSTATE_V30> holder(1);
    NET_VIG_WORKSTATE_V30 &s = holder[0];
    ASSERT_EQ(NET_VIG_GetDVRWorkState_V30(u, &s), TRUE) << LastError();
    EXPECT_EQ(Sent(devsim::kCmdWorkState).size(), 0u);
    EXPECT_EQ(s.dwState, 2u);
    EXPECT_EQ(s.struItem[32].dwValue[1], 0x120u);
    for (int entry : {0, 63}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(s.struLink[entry].dwValue2, 6u);
        EXPECT_STREQ(s.struLink[entry].struClient[0].sIpV4, "192.168.1.4");
        EXPECT_STREQ(s.struLink[entry].struClient[0].sIpV6, "fe80::1");
        EXPECT_EQ(s.struLink[entry].dwValue3, 7u);
        EXPECT_EQ(s.struLink[entry].byValue4, 9);
    }
    EXPECT_EQ(s.byStatus[255], 255);
    EXPECT_EQ(s.dwValue, 0x0BADF00Du);
    EXPECT_EQ(s.byFlag1, 0);
    EXPECT_EQ(s.byFlag2, 1);
}

TEST_F(WorkStateExportTest, VcaDeviceState) {
    const LONG u = LoginTo(0x0300209C);
    ASSERT_GE(u, 0);
    NET_VIG_VCA_DEV_WORKSTATE s;
    memset(&s, 0xEE, sizeof s);
    ASSERT_EQ(NET_VIG_GetVcaDevWorkState(u, &s), TRUE) << LastError();
    EXPECT_EQ(s.dwSize, 2920u);
    EXPECT_EQ(s.byValue1, 3);
    EXPECT_EQ(s.byValue2, 4);
    EXPECT_EQ(s.struChan[0].byState, 1);
    EXPECT_STREQ(s.struChan[0].struAddr.sIpV4, "192.168.0.20");
    EXPECT_EQ(s.struChan[0].wValue1, 0x0102);
    EXPECT_EQ(s.struChan[0].wValue2, 0x0304);
    EXPECT_EQ(s.struChan[0].byValue3, 5);
    EXPECT_EQ(s.byRes[0], 0);

    // A reply whose size word is not 1000 fails with 6 and leaves the record.
    Bytes wrong = devsim::SampleVcaWorkState();
    wrong[3] = 0xE7;
    Answer(devsim::kCmdVcaWorkState, wrong);
    memset(&s, 0xEE, sizeof s);
    EXPECT_EQ(NET_VIG_GetVcaDevWorkState(u, &s), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(s.dwSize, 0xEEEEEEEEu);
}

TEST_F(WorkStateExportTest, ShortRepliesAndBadArguments) {
    const LONG u = LoginTo(0x0300209C);
    ASSERT_GE(u, 0);
    std::vector<NET_VIG_WORKSTATE_V30> v30(1);
    NET_VIG_WORKSTATE first;
    NET_VIG_VCA_DEV_WORKSTATE vca;
    // Replies one byte short (a 796-byte device sending 700 is short too).
    Answer(devsim::kCmdWorkState, Bytes(700, 0));
    Answer(devsim::kCmdWorkStateV30, Bytes(11703, 0));
    Answer(devsim::kCmdVcaWorkState, Bytes(999, 0));
    memset(&first, 0xEE, sizeof first);
    EXPECT_EQ(NET_VIG_GetDVRWorkState(u, &first), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(first.dwState, 0xEEEEEEEEu);
    EXPECT_EQ(NET_VIG_GetDVRWorkState_V30(u, v30.data()), FALSE);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(NET_VIG_GetVcaDevWorkState(u, &vca), FALSE);
    EXPECT_EQ(LastError(), 6);
    // Null records and unknown users.
    const size_t before = Requests().size();
    EXPECT_EQ(NET_VIG_GetDVRWorkState(u, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetDVRWorkState_V30(u, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetVcaDevWorkState(u, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetDVRWorkState(u + 1, &first), FALSE);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(Requests().size(), before);
}

}  // namespace
