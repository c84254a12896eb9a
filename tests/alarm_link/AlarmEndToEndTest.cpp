// Every device alarm type of the fixture table pushed by the simulated device
// over a real alarm channel (the snapshot with its clip in chunks among them),
// and the record the application's message callback receives compared with
// the fixture's bytes.
#include "AlarmLinkTestUtil.h"
#include "module/alarm/AlarmEngine.h"

namespace alarmtest {
namespace {

// The fixture's expected record against the delivered one; pointer fields
// are left out (checked in the callback).
void ExpectRecord(const alarmfix::Fixture &f, const Message &got) {
    EXPECT_EQ((uint32_t)got.command, f.command);
    ASSERT_EQ(got.record.size(), f.length);
    Bytes want(f.length, 0);
    alarmfix::PutAll(want, f.api);
    std::vector<bool> compared(f.length, f.exact);
    if (!f.exact)
        for (const alarmfix::Bytes &b : f.api) {
            const size_t n = alarmfix::Decode(b.hex).size();
            for (uint32_t r = 0; r < b.repeat; ++r)
                for (size_t i = 0; i < n; ++i)
                    if (b.at + r * b.stride + i < f.length) compared[b.at + r * b.stride + i] = true;
        }
    for (const alarmfix::PointerCheck &c : f.pointers)
        for (size_t i = 0; i < sizeof(void *) && c.at + i < f.length; ++i) compared[c.at + i] = false;
    for (size_t i = 0; i < f.length; ++i)
        if (compared[i] && got.record[i] != want[i]) {
            ADD_FAILURE() << "byte " << i << ": got " << (int)got.record[i] << ", want " << (int)want[i];
            return;
        }
    for (const std::string &fault : got.pointerFaults) ADD_FAILURE() << fault;
}

class AlarmEndToEndTest : public AlarmLinkTest {
protected:
    // Pushes the fixture's messages (each in a send of its own, or all in
    // one), then an alarm-info message as an end mark, and returns what the
    // application received before the mark.
    std::vector<Message> Deliver(const alarmfix::Fixture &f, bool oneSend, uint32_t mark) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_pointerChecks = &f.pointers;
        }
        const size_t before = Messages().size();
        Bytes all;
        for (const alarmfix::Message &m : f.messages) {
            const Bytes bytes = alarmfix::Encode(m);
            if (oneSend) all.insert(all.end(), bytes.begin(), bytes.end());
            else EXPECT_TRUE(m_pusher->Push(bytes));
        }
        const Bytes end = devsim::EncodeAlarmMessage(kAlarmInfoType, AlarmInfoRecord(mark));
        all.insert(all.end(), end.begin(), end.end());
        EXPECT_TRUE(m_pusher->Push(all));
        std::vector<Message> got;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            const bool marked = m_cond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] {
                return m_messages.size() > before && m_messages.back().command == kAlarmInfoCommand &&
                       FirstWord(m_messages.back().record) == mark;
            });
            EXPECT_TRUE(marked) << "the end mark arrived";
            m_pointerChecks = nullptr;
            if (marked) got.assign(m_messages.begin() + (long)before, m_messages.end() - 1);
        }
        return got;
    }
    void RunTable(bool oneSend) {
        const LONG user = StartAlarmDevice();
        ASSERT_GE(user, 0);
        const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
        ASSERT_GE(handle, 0);
        uint32_t mark = 1000;
        for (const alarmfix::Fixture &f : alarmfix::Fixtures()) {
            SCOPED_TRACE(f.name);
            const std::vector<Message> got = Deliver(f, oneSend, ++mark);
            if (f.command == 0) {
                EXPECT_TRUE(got.empty());
                continue;
            }
            ASSERT_EQ(got.size(), 1u);
            ExpectRecord(f, got[0]);
        }
        EXPECT_TRUE(Exceptions().empty()) << "the channel stayed up";
        EXPECT_EQ(m_pusher->SetupCount(), 1u);
        EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
    }
};

TEST_F(AlarmEndToEndTest, EveryAlarmTypeReachesTheApplicationMessageByMessage) { RunTable(false); }

TEST_F(AlarmEndToEndTest, EveryAlarmTypeReachesTheApplicationWithMessagesSentTogether) { RunTable(true); }

// A clip being collected when the link drops is not finished with chunks of
// the new link: the relinked channel starts without it.
TEST_F(AlarmEndToEndTest, AClipCutByARelinkIsDropped) {
    const alarmfix::Fixture *clip = nullptr;
    for (const alarmfix::Fixture &f : alarmfix::Fixtures())
        if (f.messages.size() > 2 && f.messages[1].type == 0x20001) clip = &f;
    ASSERT_NE(clip, nullptr) << "the table holds a snapshot with its clip";
    const LONG user = StartAlarmDevice();
    const LONG handle = NET_VIG_SetupAlarmChan_V30(user);
    ASSERT_GE(handle, 0);
    // The snapshot and the first chunk, then the device drops the link.
    ASSERT_TRUE(m_pusher->Push(alarmfix::Encode(clip->messages[0])));
    ASSERT_TRUE(m_pusher->Push(alarmfix::Encode(clip->messages[1])));
    PushAndReceive(1);  // the first two have been handled
    m_pusher->CloseLink();
    CAlarmSession *session = GetAlarmEngine()->GetSessionUnchecked(handle);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->WaitLinkFailures(1, kGuardMs));
    Tick(1);
    ASSERT_TRUE(WaitException(kReconnected));
    ASSERT_TRUE(m_pusher->WaitForLinks(2, kGuardMs));
    // The rest of the clip on the new link completes nothing.
    for (size_t i = 2; i < clip->messages.size(); ++i) ASSERT_TRUE(m_pusher->Push(alarmfix::Encode(clip->messages[i])));
    PushAndReceive(2);
    std::vector<LONG> commands;
    for (const Message &m : Messages()) commands.push_back(m.command);
    EXPECT_EQ(commands, std::vector<LONG>({kAlarmInfoCommand, kAlarmInfoCommand}));
    EXPECT_TRUE(NET_VIG_CloseAlarmChan_V30(handle));
}

}  // namespace
}  // namespace alarmtest
