// User table: id allocation, checks, deletion, the login record and device
// summary, link counters, address lookup and refresh, the login count in the
// library state, and the close-all at shut-down.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "QprSocket.h"
#include "base/common/ModuleRegistry.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"

namespace {

USER_LOGIN_RECORD MakeRecord(const char *address, uint16_t port = 8000, uint8_t pushLogin = 0) {
    USER_LOGIN_RECORD record;
    // Clears the bytes behind the short texts as well, which matters because a test compares whole
    // records with memcmp.
    memset(&record, 0, sizeof(record));
    record.devUserId = 0x1234;
    // A colon marks an IPv6 text such as "fe80::1"; everything else is taken as IPv4.
    QPR_MakeAddrByString(strchr(address, ':') ? QPR_AF_INET6 : QPR_AF_INET, address, port, &record.devAddress);
    snprintf(record.userName, sizeof(record.userName), "%s", "operator");
    snprintf(record.password, sizeof(record.password), "%s", "s3cret-pass");
    snprintf(record.hostText, sizeof(record.hostText), "%s", address);
    record.devVersion = 0x0300209C;
    record.devProtocol = 0x0F0F;
    record.summary.pushLogin = pushLogin;
    return record;
}

SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

class UserCtrlTest : public ::testing::Test {
protected:
    UserCtrl *users = GetUserCtrl();
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override {
        while (GetGlobalCtrl()->GetInitCount() > 0) GetGlobalCtrl()->Fini();
    }
    int32_t Add(const char *address = "10.0.0.1", uint8_t pushLogin = 0) {
        USER_LOGIN_RECORD record = MakeRecord(address, 8000, pushLogin);
        // -2 is neither a valid id nor the -1 used for failures.
        int32_t id = -2;
        EXPECT_EQ(users->AddUser(&record, &id), 0);
        return id;
    }
    uint32_t Count() {
        uint32_t count = 0;
        users->GetUserNum(&count);
        return count;
    }
};

TEST_F(UserCtrlTest, IdsAreGivenOutRoundRobinAndWrapToTheLowestFreeSlot) {
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(Add(), 1);
    EXPECT_EQ(Add(), 2);
    ASSERT_EQ(users->DelUser(1), 0);
    EXPECT_EQ(Add(), 3) << "a freed id is not reused before the search comes round";
    // Fills ids 4 to 2047. Slot 1 is still free, so 2047 logins exist when the search reaches the
    // end of the table.
    for (int32_t expected = 4; expected < USER_TABLE_SIZE; ++expected) ASSERT_EQ(Add(), expected);
    EXPECT_EQ(Count(), 2047u);
    EXPECT_EQ(Add(), 1) << "after 2047 the search wraps to the lowest free id";
    EXPECT_EQ(Count(), 2048u);

    USER_LOGIN_RECORD record = MakeRecord("10.0.0.9");
    // 77 is a marker: a refused login must leave the caller's variable alone.
    int32_t id = 77;
    EXPECT_EQ(users->AddUser(&record, &id), -1) << "the 2049th login";
    EXPECT_EQ(LastError(), 46);
    EXPECT_EQ(id, 77) << "no id handed out";
    EXPECT_EQ(Count(), 2048u);
    EXPECT_EQ(GetSdkLoginCount(), 2048);

    // In a full table the freed slot is the only one left, so the search has to find it wherever
    // it starts.
    ASSERT_EQ(users->DelUser(5), 0);
    EXPECT_EQ(Add(), 5);
}

TEST_F(UserCtrlTest, AnEmptiedTableStartsAgainAtIdZero) {
    EXPECT_EQ(Add(), 0);
    EXPECT_EQ(Add(), 1);
    // While login 1 remains, the next id would be 2. Only deleting the last login sets the search
    // back to 0.
    ASSERT_EQ(users->DelUser(0), 0);
    ASSERT_EQ(users->DelUser(1), 0);
    EXPECT_EQ(Add(), 0);
}

TEST_F(UserCtrlTest, CheckUserIndexTellsRangeFromFreeSlot) {
    int32_t id = Add();
    struct Case {
        int32_t u;
        int32_t result;
        SdkErrorCode error;
    } cases[] = {{-1, -1, 17}, {2048, -1, 17}, {id + 1, -1, 47}, {id, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.u);
        // Clears the code left by the case before, so the last row also shows that a successful
        // check sets no error.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(users->CheckUserIndex(c.u), c.result);
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST_F(UserCtrlTest, LoginRecordIsStoredWholeAndWipedAtDeletion) {
    USER_LOGIN_RECORD record = MakeRecord("192.168.1.64", 8000);
    // Set on purpose, to see AddUser reset it; the other fields must come back as given.
    record.summary.exceptionPosted = 1;
    record.summary.heartLinkIndex = 9;
    memset(record.streamKey, 0xA5, sizeof(record.streamKey));
    int32_t id = -1;
    ASSERT_EQ(users->AddUser(&record, &id), 0);

    USER_LOGIN_RECORD copy;
    ASSERT_EQ(users->GetLoginRecord(id, &copy), 0);
    EXPECT_EQ(copy.summary.exceptionPosted, 0) << "AddUser clears the exception-posted flag";
    // Brings the expected record in line with the one change AddUser makes, so the rest can be
    // compared byte for byte.
    record.summary.exceptionPosted = 0;
    EXPECT_EQ(memcmp(&copy, &record, sizeof(record)), 0);
    EXPECT_STREQ(users->GetUserName(id), "operator");
    EXPECT_STREQ(users->GetPassword(id), "s3cret-pass");
    EXPECT_EQ(users->GetDevUserID(id), 0x1234u);
    EXPECT_EQ(users->GetDevVersion(id), 0x0300209Cu);
    EXPECT_EQ(users->GetDevProtocol(id), 0x0F0Fu);
    EXPECT_EQ(users->GetHeartLinkIndex(id), 9);
    // The last of the 16 key bytes, which would be missing from a key copied short.
    EXPECT_EQ(users->GetStreamKey(id)[15], 0xA5);

    // Each setter gets a value different from the record's, so a getter that still returned the
    // old one would fail.
    users->SetDevUserID(id, 77);
    users->SetDevVersion(id, 0x04012E05);
    users->SetDevProtocol(id, 0xF00F);
    users->SetHeartLinkIndex(id, 12);
    uint8_t key[16];
    memset(key, 0x3C, sizeof(key));
    EXPECT_EQ(users->SetStreamKey(id, key), 0);
    EXPECT_EQ(users->GetDevUserID(id), 77u);
    EXPECT_EQ(users->GetDevVersion(id), 0x04012E05u);
    EXPECT_EQ(users->GetDevProtocol(id), 0xF00Fu);
    EXPECT_EQ(users->GetHeartLinkIndex(id), 12);
    EXPECT_EQ(memcmp(users->GetStreamKey(id), key, 16), 0);

    ASSERT_EQ(users->DelUser(id), 0);
    // The copy made earlier does not help here: the call checks the slot again and refuses with
    // 47.
    EXPECT_EQ(users->GetLoginRecord(id, &copy), -1);
    EXPECT_EQ(LastError(), 47);
    // The text getters give an empty string for a freed slot, not null, so the result can be
    // compared directly.
    EXPECT_STREQ(users->GetPassword(id), "") << "the freed slot holds no password";
    EXPECT_STREQ(users->GetUserName(id), "");
    EXPECT_EQ(users->DelUser(id), -1);
    EXPECT_EQ(LastError(), 47);
    EXPECT_EQ(users->DelUser(2048), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(Count(), 0u);
}

TEST_F(UserCtrlTest, DeviceSummaryRearrangesTheDeviceInformation) {
    uint8_t info[80];
    // The values run from 0x80 to 0xCF, all different and none zero, so a byte put in the wrong
    // place or left out is noticed.
    for (int i = 0; i < 80; ++i) info[i] = (uint8_t)(0x80 + i);  // D[n] = 0x80 + n
    USER_DEVICE_SUMMARY summary;
    memset(&summary, 0, sizeof(summary));
    // These four fields do not come from the device information. They are filled beforehand to
    // show that BuildDeviceSummary leaves them alone.
    summary.pushSocket = 33;
    summary.pushLogin = 1;
    summary.exceptionPosted = 1;
    summary.heartLinkIndex = 5;
    BuildDeviceSummary(info, &summary);

    const uint8_t *s = reinterpret_cast<const uint8_t *>(&summary);
    EXPECT_EQ(memcmp(s, info, 48), 0) << "serial number";
    // Bytes 48..58 hold D[51], D[52], D[53], D[48], D[49], D[50], D[54], D[59], D[60], D[64], D[65].
    const int from[] = {51, 52, 53, 48, 49, 50, 54, 59, 60, 64, 65};
    // For example, summary byte 48 takes D[51], which is 0xB3, and byte 51 takes D[48], which is
    // 0xB0.
    for (int i = 0; i < 11; ++i) EXPECT_EQ(s[48 + i], info[from[i]]) << "summary byte " << 48 + i;
    EXPECT_EQ(s[59], 0);
    EXPECT_EQ(s[60], 0);
    EXPECT_EQ(s[61], 0);
    // Bytes 62 and 63 keep their positions, unlike the rearranged ones before them.
    EXPECT_EQ(s[62], info[62]);
    EXPECT_EQ(s[63], info[63]);
    EXPECT_EQ(s[76], info[55]);
    // The OR of the three bytes is 0 only if each of them is 0.
    EXPECT_EQ(s[77] | s[78] | s[79], 0);
    EXPECT_EQ(summary.channelCount, info[52]);
    EXPECT_EQ(summary.pushSocket, 33u) << "push and keep-alive fields stay";
    EXPECT_EQ(summary.pushLogin, 1);
    EXPECT_EQ(summary.exceptionPosted, 1);
    EXPECT_EQ(summary.heartLinkIndex, 5);

    int32_t id = Add();
    users->SetDeviceInfo(id, &summary);
    // The numbers in these getters' names count bytes of the summary, not of the device
    // information: byte 55 is the eighth of the list above and holds D[59].
    EXPECT_EQ(users->GetDevInfoByte55(id), info[59]);
    EXPECT_EQ(users->GetDevInfoByte56(id), info[60]);
    EXPECT_EQ(users->GetDevInfoByte57(id), info[64]);
    EXPECT_EQ(users->GetDevInfoByte58(id), info[65]);
    const USER_DEVICE_SUMMARY *stored = users->GetDeviceInfo(id);
    EXPECT_EQ(memcmp(stored->serial, info, 48), 0);
    EXPECT_EQ(stored->value62, summary.value62);
    EXPECT_EQ(stored->byte76, info[55]);
    // The stored login's own push and keep-alive fields are not replaced.
    EXPECT_EQ(stored->pushSocket, 0u);
    // The summary passed in had 33, 1, 1 and 5 in these fields. The zeros are those of the login
    // made by Add, so SetDeviceInfo copies only the device's part.
    EXPECT_EQ(stored->pushLogin, 0);
    EXPECT_EQ(stored->exceptionPosted, 0);
    EXPECT_EQ(stored->heartLinkIndex, 0);
}

TEST_F(UserCtrlTest, LinkCountersFollowTheRegistryAndTheLogin) {
    int32_t id = Add();
    int32_t count = -1;
    // Module ids go up to 25, so 26 is the first one refused.
    EXPECT_EQ(users->IncLinkNum(26, id), -1) << "module id above 25";
    EXPECT_EQ(users->IncLinkNum(3, id + 1), -1);
    EXPECT_EQ(LastError(), 47);

    ASSERT_EQ(users->IncLinkNum(3, id), 0);
    ASSERT_EQ(users->IncLinkNum(3, id), 0);
    // A link of a second module: the login's total becomes 3 while module 3 stays at 2.
    ASSERT_EQ(users->IncLinkNum(0, id), 0);
    ASSERT_EQ(users->GetModuleLinkNum(3, &count), 0);
    EXPECT_EQ(count, 2);
    // The user table and the module registry report the same counter.
    EXPECT_EQ(GetModuleLinkCount(3), 2);
    EXPECT_EQ(users->GetUserLinkNum(id), 3);

    ASSERT_EQ(users->DecLinkNum(3, id), 0);
    EXPECT_EQ(users->GetUserLinkNum(id), 2);
    // Deletes the login with two links still counted, one of module 3 and one of module 0.
    ASSERT_EQ(users->DelUser(id), 0);
    // A link may end after its login. The call then succeeds and lowers only the module's counter,
    // which would otherwise stay too high for good.
    EXPECT_EQ(users->DecLinkNum(3, id), 0) << "a login deleted meanwhile";
    EXPECT_EQ(GetModuleLinkCount(3), 0) << "the registry counter still goes down";
    EXPECT_EQ(users->DecLinkNum(26, id), -1);

    EXPECT_EQ(users->GetModuleLinkNum(26, &count), -1);
    EXPECT_EQ(users->GetModuleLinkNum(3, nullptr), -1);
    // 0 is the only global link type used here with success; 1 is refused by all three calls.
    EXPECT_EQ(users->IncGlobalLinkNum(1), -1);
    ASSERT_EQ(users->IncGlobalLinkNum(0), 0);
    ASSERT_EQ(users->GetGlobalLinkNum(0, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(users->GetGlobalLinkNum(1, &count), -1);
    EXPECT_EQ(users->DecGlobalLinkNum(1), -1);
    ASSERT_EQ(users->DecGlobalLinkNum(0), 0);
    EXPECT_EQ(GetGlobalLinkCount(0), 0);
    // Takes back the module 0 link left over from above, since the registry counter outlives the
    // deleted login.
    users->DecLinkNum(0, id);
}

TEST_F(UserCtrlTest, FindUserByAddressGivesTheFirstLoginInIdOrder) {
    int32_t a = Add("10.0.0.1");
    int32_t b = Add("10.0.0.2");
    // A second login at the same address, with id b + 1. The lookup must pass over it as long as b
    // exists.
    Add("10.0.0.2");
    int32_t c = Add("fe80::1");
    // -5 makes it visible that a failed lookup writes -1 and does not leave the variable as it
    // was.
    int32_t found = -5;
    EXPECT_EQ(users->FindUserByAddress("10.0.0.2", &found), 0);
    EXPECT_EQ(found, b);
    EXPECT_EQ(users->FindUserByAddress("10.0.0.1", &found), 0);
    EXPECT_EQ(found, a);
    EXPECT_EQ(users->FindUserByAddress("fe80::1", &found), 0);
    EXPECT_EQ(found, c);
    EXPECT_EQ(users->FindUserByAddress("10.0.0.3", &found), -1);
    EXPECT_EQ(found, -1);
    ASSERT_EQ(users->DelUser(b), 0);
    EXPECT_EQ(users->FindUserByAddress("10.0.0.2", &found), 0);
    EXPECT_EQ(found, b + 1);
}

TEST_F(UserCtrlTest, RefreshUserAddressResolvesTheHostTextAgainAndKeepsThePort) {
    struct Case {
        const char *host;
        int32_t result;
        const char *address;  // address text afterwards
        int32_t family;
    } cases[] = {
        {"127.0.0.1", 0, "127.0.0.1", QPR_AF_INET},
        {"localhost", 0, "127.0.0.1", QPR_AF_INET},
        {"::2", 0, "::2", QPR_AF_INET6},
        {"::1", -1, "10.9.9.9", QPR_AF_INET},      // the only address is "::1"
        {"0.0.0.0", -1, "10.9.9.9", QPR_AF_INET},  // a text beginning with '0'
        {"", -1, "10.9.9.9", QPR_AF_INET},         // no address at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        // The stored address differs from every host text, so a changed address can only come from
        // the refresh. Port 8123 differs from the default 8000 for the same reason.
        USER_LOGIN_RECORD record = MakeRecord("10.9.9.9", 8123);
        snprintf(record.hostText, sizeof(record.hostText), "%s", c.host);
        int32_t id = -1;
        ASSERT_EQ(users->AddUser(&record, &id), 0);
        // AddUser ran just before; clearing the code ties the 17 below to the refresh.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(users->RefreshUserAddress(id), c.result);
        if (c.result != 0) {
            EXPECT_EQ(LastError(), 17);
        }
        // Read back after failures too: a refused refresh must leave the old address, family and
        // port in place.
        QPR_ADDR_T address;
        ASSERT_EQ(users->GetUserAddress(id, &address), 0);
        EXPECT_STREQ(QPR_GetAddrString(&address), c.address);
        EXPECT_EQ(QPR_GetAddrType(&address), c.family);
        EXPECT_EQ(QPR_GetAddrPort(&address), 8123);
        // Each round deletes its login, so the table is empty again after the loop and slot 3
        // below is free.
        ASSERT_EQ(users->DelUser(id), 0);
    }
    EXPECT_EQ(users->RefreshUserAddress(3), -1);
    EXPECT_EQ(LastError(), 47);
}

TEST_F(UserCtrlTest, ForEachUserVisitsLoginsInIdOrderUntilTold) {
    Add("10.0.0.1");
    Add("10.0.0.2");
    Add("10.0.0.3");
    ASSERT_EQ(users->DelUser(1), 0);
    struct Visit {
        std::vector<int32_t> ids;
        // The number of visits after which the visitor ends the walk. 10 is more than the logins
        // present, so the first walk runs to the end.
        size_t stopAfter;
    } visit{{}, 10};
    // The lambda captures nothing and so converts to a plain function pointer; its state travels
    // through the context argument.
    auto visitor = [](int32_t u, const USER_LOGIN_RECORD *record, void *context) {
        auto *v = static_cast<Visit *>(context);
        EXPECT_EQ(record->devUserId, 0x1234u);
        v->ids.push_back(u);
        // True asks for the next login. With stopAfter 1 the first visit already gives 1 < 1,
        // false, and the walk ends.
        return v->ids.size() < v->stopAfter;
    };
    ASSERT_EQ(users->ForEachUser(visitor, &visit), 0);
    // Id 1 was deleted and is skipped; the visitor never sees free slots.
    EXPECT_EQ(visit.ids, (std::vector<int32_t>{0, 2}));
    visit = {{}, 1};
    // Ending early is no failure, so the call still returns 0.
    ASSERT_EQ(users->ForEachUser(visitor, &visit), 0);
    EXPECT_EQ(visit.ids, (std::vector<int32_t>{0}));
}

TEST_F(UserCtrlTest, LibraryStateReportsTheLoginCount) {
    Add();
    // A push login counts in the total like any other.
    Add("10.0.0.2", 1);
    NET_VIG_SDK_STATE state;
    ASSERT_EQ(NET_VIG_GetSDKState(&state), TRUE);
    EXPECT_EQ(state.dwTotalLoginNum, 2u);
    ASSERT_EQ(users->DelUser(0), 0);
    ASSERT_EQ(NET_VIG_GetSDKState(&state), TRUE);
    EXPECT_EQ(state.dwTotalLoginNum, 1u);
}

// Global because the close function receives only a user id and no context of the test.
std::vector<int32_t> g_closedUsers;
int32_t CloseModule4(int32_t userId) {
    g_closedUsers.push_back(userId);
    // Gives back the link as a closing module would, so the counter can reach 0. One call is
    // enough, since the test gives a login at most one link of this module.
    if (userId >= 0) GetUserCtrl()->DecLinkNum(4, userId);
    return 0;
}

TEST_F(UserCtrlTest, ShutDownClosesTheLinksOfEveryLoginAndDeletesIt) {
    RegisterFuncCloseUIDLink(4, CloseModule4);
    // The first login gets no link, so the close function must not be called for it, yet it has to
    // be deleted all the same.
    int32_t a = Add("10.0.0.1");
    int32_t b = Add("10.0.0.2");
    int32_t c = Add("10.0.0.3", 1);
    ASSERT_EQ(users->IncLinkNum(4, b), 0);
    ASSERT_EQ(users->IncLinkNum(4, c), 0);
    // Drops anything recorded earlier, so the list holds only the calls made by the Fini below.
    g_closedUsers.clear();
    ASSERT_EQ(GetGlobalCtrl()->Fini(), 0);
    EXPECT_EQ(g_closedUsers, (std::vector<int32_t>{b, c})) << "only logins with links, in id order";
    // The table can still be asked after shut-down and reports no logins.
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(users->CheckUserIndex(a), -1);
    EXPECT_EQ(GetModuleLinkCount(4), 0);
    // Removes the function again, so that shut-downs in later tests of the same process do not
    // call it.
    RegisterFuncCloseUIDLink(4, nullptr);
}

}  // namespace
