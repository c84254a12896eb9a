// The QoS binder against the pass-through libqualtide.so and the scripted fakes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BinderTestSupport.h"
#include "base/codec/QosInterface.h"

using namespace bindertest;

namespace {

// Exercises the QoS binder through its counted, static library load and its per-client wrappers.
// Most tests script return codes into a fake library, call a wrapper on a local CQosOperate, and
// read back the result, the last error and what the fake recorded. The library path has to be set
// before the load, since the load opens whatever file that path names. The load count is static
// and outlives a test, so the fixture drains it at the end. The last test uses the pass-through
// library instead and follows packets from the add call to the raw-data callback.
class QosOperateTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    // Unwinds whatever loads a test left open, also when a failed ASSERT made it return early. The
    // binder's loads go first, then the test's own handle, and the global control last.
    void TearDown() override {
        while (CQosOperate::GetInitCount() > 0) CQosOperate::UnloadQosLib();
        // Does nothing if the test opened no fake, because Close checks the handle first.
        m_fake.Close();
        GetGlobalCtrl()->Fini();
    }
    // Points the binder and the test's handle at the same file, so results scripted through m_fake
    // reach the copy the binder calls. Open overwrites the handle without freeing the old one, so
    // a second use within a test needs a Close before it.
    void UseFake(const std::string &name = "fakequaltide") {
        std::string path = Fake(name);
        ASSERT_EQ(GetGlobalCtrl()->SetQualtidePath(path.c_str()), 0);
        m_fake.Open(path);
    }
    int32_t Calls(const char *entry) { return m_fake.callCount(entry); }
    // Client index the fake recorded for the last call of the entry. The symbol is looked up on
    // each call, so no pointer is kept across a Close and a reopen.
    int32_t LastIndex(const char *entry) {
        return m_fake.Symbol<int32_t (*)(const char *)>("FakeQualtide_LastIndex")(entry);
    }
    // Last non-index argument of the entry, widened to 64 bits so that it can carry a user pointer
    // as well as a small error number.
    int64_t LastValue(const char *entry) {
        return m_fake.Symbol<int64_t (*)(const char *)>("FakeQualtide_LastValue")(entry);
    }

    FakeControl m_fake;
};

// Gives fnSend a real address, which the creation test compares with what the library received.
int32_t NoSend(const uint8_t *, uint32_t, void *) { return 0; }

TEST_F(QosOperateTest, TheFirstLoadInitialisesAndTheLastUnloadFinalises) {
    UseFake();
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    // The second load only raises the count: it reads 2 while the library's init has run once.
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    EXPECT_EQ(CQosOperate::GetInitCount(), 2);
    EXPECT_EQ(Calls("vey_qos_lib_init"), 1);

    EXPECT_TRUE(CQosOperate::UnloadQosLib());
    EXPECT_EQ(Calls("vey_qos_lib_fini"), 0);
    EXPECT_TRUE(CQosOperate::UnloadQosLib());
    // The fake's counter can still be read after the binder's last unload because m_fake holds its
    // own handle on the library.
    EXPECT_EQ(Calls("vey_qos_lib_fini"), 1);
    EXPECT_EQ(CQosOperate::GetInitCount(), 0);

    EXPECT_TRUE(CQosOperate::UnloadQosLib()) << "an unload without a load changes nothing";
    EXPECT_EQ(CQosOperate::GetInitCount(), 0);
    EXPECT_EQ(Calls("vey_qos_lib_fini"), 1);
    CQosOperate qos;
    EXPECT_EQ(qos.private_qos_client_set_mode(0, 1), -1) << "nothing loaded";
}

TEST_F(QosOperateTest, MissingLibraryFailsWithError85) {
    // Setting the path succeeds although no such file exists; the failure shows only at the load.
    ASSERT_EQ(GetGlobalCtrl()->SetQualtidePath("/nonexistent/dir/libqualtide.so"), 0);
    EXPECT_FALSE(CQosOperate::LoadQosLib());
    EXPECT_EQ(LastError(), 85);
    EXPECT_EQ(CQosOperate::GetInitCount(), 0);
}

TEST_F(QosOperateTest, AFailedInitialisationGivesTheReferenceBack) {
    UseFake();
    // The binder reports library codes as 700 plus the code, so 5 becomes 705.
    m_fake.setResult("vey_qos_lib_init", 5);
    EXPECT_FALSE(CQosOperate::LoadQosLib());
    EXPECT_EQ(LastError(), 705);
    EXPECT_EQ(CQosOperate::GetInitCount(), 0);

    m_fake.setResult("vey_qos_lib_init", 0);
    ASSERT_TRUE(CQosOperate::LoadQosLib()) << "the next load initialises again";
    // Two calls: the failed one and this one. The failed load left the count at 0, so this load
    // counts as a first load again.
    EXPECT_EQ(Calls("vey_qos_lib_init"), 2);
    EXPECT_EQ(CQosOperate::GetInitCount(), 1);
}

TEST_F(QosOperateTest, LibraryCodesBecomeError700PlusCode) {
    UseFake();
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    CQosOperate qos;
    VEY_QOS_INFO info{};
    const uint8_t packet[12] = {};
    struct Case {
        const char *entry;
        std::function<int32_t()> call;
    };
    // The strings key the scripted result and the recorded index, so they must match the library's
    // export names letter for letter.
    const Case cases[] = {
        {"vey_qos_client_destroy", [&] { return qos.private_qos_client_destroy(4); }},
        {"vey_qos_client_set_mode", [&] { return qos.private_qos_client_set_mode(4, 1); }},
        {"vey_qos_client_add_pacekt", [&] { return qos.private_qos_client_add_pacekt(4, packet, 12); }},
        {"vey_qos_client_set_cb_for_raw_data",
         [&] { return qos.private_qos_client_set_cb_for_raw_data(4, nullptr, nullptr); }},
        {"vey_qos_get_qos_info", [&] { return qos.private_qos_get_qos_info(4, &info); }},
        {"vey_qos_lib_fini", [] { return CQosOperate::private_qos_lib_fini(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        m_fake.setResult(c.entry, 3);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(LastError(), 703);
        m_fake.setResult(c.entry, 0);
        // Clears the 703 of the failing call, so that the 0 read below shows that a success sets
        // no code.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(LastError(), 0);
        // The finalisation takes no client index, so 0 is expected there; the other entries were
        // called with client 4.
        EXPECT_EQ(LastIndex(c.entry), c.entry == std::string("vey_qos_lib_fini") ? 0 : 4);
    }
}

TEST_F(QosOperateTest, ClientCreationKeepsTheIndexOrSetsError699) {
    UseFake();
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    CQosOperate qos;
    int session = 0;
    const VEY_QOS_CLIENT_PARAM param{&NoSend, &session, 8, 10, 0};

    // The same sum applies to a negative result: 700 + (-1) = 699. No index is stored.
    m_fake.setResult("vey_qos_client_create", -1);
    EXPECT_EQ(qos.private_qos_client_create(&param), -1);
    EXPECT_EQ(LastError(), 699);
    EXPECT_EQ(qos.GetClientIndex(), -1);

    m_fake.setResult("vey_qos_client_create", 7);
    EXPECT_EQ(qos.private_qos_client_create(&param), 7);
    EXPECT_EQ(qos.GetClientIndex(), 7);
    VEY_QOS_CLIENT_PARAM seen{};
    m_fake.Symbol<void (*)(VEY_QOS_CLIENT_PARAM *)>("FakeQualtide_LastParam")(&seen);
    EXPECT_EQ(seen.fnSend, &NoSend);
    EXPECT_EQ(seen.pUser, &session);
    EXPECT_EQ(seen.iReorderPackets, 8);
    EXPECT_EQ(seen.iFeedbackInterval, 10);
    EXPECT_EQ(seen.iReserved, 0);

    ASSERT_EQ(qos.private_qos_client_set_cb_for_raw_data(7, nullptr, &session), 0);
    EXPECT_EQ(LastValue("vey_qos_client_set_cb_for_raw_data"), (int64_t)(intptr_t)&session);
    ASSERT_EQ(qos.private_qos_client_destroy(7), 0);
    // Destroying the client also makes the binder forget index 7.
    EXPECT_EQ(qos.GetClientIndex(), -1);
}

TEST_F(QosOperateTest, TextsOfTheLibraryArePassedOn) {
    UseFake();
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    CQosOperate qos;
    const char *text = nullptr;
    ASSERT_EQ(qos.private_qos_get_err_string(3, &text), 0);
    EXPECT_STREQ(text, "fake error text");
    EXPECT_EQ(LastValue("vey_qos_get_err_string"), 3);
    // Reset so that the next comparison cannot pass on the pointer left by the error text.
    text = nullptr;
    ASSERT_EQ(qos.private_qos_lib_get_version(&text), 0);
    EXPECT_STREQ(text, "fake version");
    EXPECT_EQ(qos.private_qos_lib_get_version(nullptr), 0);
    EXPECT_EQ(Calls("vey_qos_lib_get_version"), 1) << "nothing asked, nothing called";
}

// A library without one entry point loads (unless it lacks its initialisation);
// only the wrapper of the missing entry fails, and sets no error code.
TEST_F(QosOperateTest, AMissingEntryPointFailsOnlyItsWrapper) {
    // The binder is a parameter here because each pass loads another library and makes a fresh
    // object.
    struct Case {
        const char *entry;
        std::function<int32_t(CQosOperate &)> call;
    };
    VEY_QOS_INFO info{};
    const uint8_t packet[4] = {};
    const VEY_QOS_CLIENT_PARAM param{&NoSend, nullptr, 8, 10, 0};
    const char *text = nullptr;
    const Case cases[] = {
        {"vey_qos_lib_fini", [](CQosOperate &) { return CQosOperate::private_qos_lib_fini(); }},
        {"vey_qos_client_create", [&](CQosOperate &q) { return q.private_qos_client_create(&param); }},
        {"vey_qos_client_destroy", [](CQosOperate &q) { return q.private_qos_client_destroy(0); }},
        {"vey_qos_client_add_pacekt", [&](CQosOperate &q) { return q.private_qos_client_add_pacekt(0, packet, 4); }},
        {"vey_qos_client_set_cb_for_raw_data",
         [](CQosOperate &q) { return q.private_qos_client_set_cb_for_raw_data(0, nullptr, nullptr); }},
        {"vey_qos_client_set_mode", [](CQosOperate &q) { return q.private_qos_client_set_mode(0, 1); }},
        {"vey_qos_get_qos_info", [&](CQosOperate &q) { return q.private_qos_get_qos_info(0, &info); }},
        {"vey_qos_get_err_string", [&](CQosOperate &q) { return q.private_qos_get_err_string(1, &text); }},
        {"vey_qos_lib_get_version", [&](CQosOperate &q) { return q.private_qos_lib_get_version(&text); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // Each row has its own library, for example libfakequaltide_no_vey_qos_client_create.so.
        UseFake(std::string("fakequaltide_no_") + c.entry);
        ASSERT_TRUE(CQosOperate::LoadQosLib());
        CQosOperate qos;
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(c.call(qos), -1);
        EXPECT_EQ(LastError(), 0);
        // Control call: setting the mode still works with the other entries missing and fails only
        // in its own row.
        EXPECT_EQ(qos.private_qos_client_set_mode(0, 1), std::string(c.entry) == "vey_qos_client_set_mode" ? -1 : 0);
        // The unload makes the next pass a first load, which opens the new path, and Close frees
        // the handle before UseFake replaces it.
        CQosOperate::UnloadQosLib();
        m_fake.Close();
    }

    // The initialisation is the exception: without it the load itself fails and no reference is
    // kept.
    UseFake("fakequaltide_no_vey_qos_lib_init");
    EXPECT_FALSE(CQosOperate::LoadQosLib());
    EXPECT_EQ(CQosOperate::GetInitCount(), 0);
}

struct Collected {
    std::vector<std::vector<uint8_t>> packets;
    void *user = nullptr;
    // Static so that it fits a plain function pointer; the object comes back through the user
    // argument. The bytes are copied, so they can be compared after the call has returned.
    static int32_t Raw(const uint8_t *buffer, uint32_t length, void *user) {
        auto *self = static_cast<Collected *>(user);
        self->packets.emplace_back(buffer, buffer + length);
        return 0;
    }
};

TEST_F(QosOperateTest, PassThroughHandsEveryPacketToTheRawDataCallback) {
    std::string path = StandIn("qualtide");
    ASSERT_EQ(GetGlobalCtrl()->SetQualtidePath(path.c_str()), 0);
    ASSERT_TRUE(CQosOperate::LoadQosLib());
    CQosOperate qos;
    Collected collected;
    const VEY_QOS_CLIENT_PARAM param{&NoSend, &collected, 8, 10, 0};
    const int32_t index = qos.private_qos_client_create(&param);
    ASSERT_GE(index, 0);
    ASSERT_EQ(qos.private_qos_client_set_mode(index, 1), 0);
    ASSERT_EQ(qos.private_qos_client_set_cb_for_raw_data(index, &Collected::Raw, &collected), 0);

    const std::vector<uint8_t> p1 = {0x80, 0x60, 0, 1, 1, 2, 3};
    const std::vector<uint8_t> p2(1400, 0x33);
    ASSERT_EQ(qos.private_qos_client_add_pacekt(index, p1.data(), (uint32_t)p1.size()), 0);
    ASSERT_EQ(qos.private_qos_client_add_pacekt(index, p2.data(), (uint32_t)p2.size()), 0);
    // Checked without waiting: the callback runs inside the add call.
    ASSERT_EQ(collected.packets.size(), 2u);
    EXPECT_EQ(collected.packets[0], p1);
    EXPECT_EQ(collected.packets[1], p2);

    VEY_QOS_INFO info{};
    ASSERT_EQ(qos.private_qos_get_qos_info(index, &info), 0);
    EXPECT_EQ(info.iMode, 1);
    EXPECT_EQ(info.iReorderPackets, 8);
    EXPECT_EQ(info.dwPacketsIn, 2u);
    // 7 + 1400 = 1407 bytes. The mode above comes from the set-mode call and the reorder value
    // from the creation parameters.
    EXPECT_EQ(info.dwBytesIn, (uint32_t)(p1.size() + p2.size()));

    ASSERT_EQ(qos.private_qos_client_destroy(index), 0);
    // The old index is no longer valid, and the library's own code for that arrives through the
    // usual sum.
    EXPECT_EQ(qos.private_qos_client_add_pacekt(index, p1.data(), (uint32_t)p1.size()), -1);
    EXPECT_EQ(LastError(), 700 + VEY_QOS_E_NO_CLIENT);
}

}  // namespace
