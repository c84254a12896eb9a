// The live-view engine over a fake session: slots and handles,
// the common checks, the engine-side checks of the operations, the
// passive-preview table and its shared receive function, video levels.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/common/ModuleRegistry.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "FakePreviewSession.h"
#include "module/preview/NetPreviewEngine.h"

using namespace previewtest;

namespace {

// Drives the live-view engine through its public calls while a fake session stands in for the real
// one, so no device is needed. Most tests run the same path: Init, a start that fills a slot and
// yields its handle, operations on that handle, then PreviewStop, with each refusal read back as a
// return value plus the last-error code. The fake's behaviour is steered by globals such as
// g_startResult and g_hasPlayer and by fields of the session, so a test that changes a global has
// to put it back. Handle numbers written into the tests count on an engine whose slot search has
// not moved yet.
SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

class PreviewEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = GetNetPreviewEngine();
        ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(FakePreviewSession), &MakeFake), 0);
    }
    // The cast is unchecked and holds only while MakeFake is the installed maker. The pointer must
    // not be used after PreviewStop on that handle.
    FakePreviewSession *Session(int32_t h) {
        return static_cast<FakePreviewSession *>(engine->GetSessionUnchecked(h));
    }
    // Calls Init before each start because a stop gives one use back, as HandlesChecksAndStop
    // checks; on an engine without Init the start would end in 12. Parameters not passed in stay
    // zero, so the view has no window and no callback.
    int32_t Start(int32_t user, int32_t channel, int32_t *handle) {
        PreviewStartParam p;
        memset(&p, 0, sizeof(p));
        p.userId = user;
        p.channel = channel;
        engine->Init();
        return engine->PreviewStart(&p, handle);
    }
    CNetPreviewEngine *engine = nullptr;
};

// Returning null is how a maker reports that it made no session; the engine turns that into error
// 41.
INetPreviewSession *RefuseSession(void *) { return nullptr; }

TEST(PreviewEngineNoMaker, StartFailsWith41WithoutSession) {
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    // Whether or not a session maker is installed at load: one that makes no
    // session stands for a pool that is exhausted.
    ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(64, &RefuseSession), 0);
    // The module name is not the engine's class name. The forced-close log line carries the same
    // text.
    EXPECT_STREQ(CNetPreviewEngine::GetModuleName(), "CNetPreviewSession");
    engine->Init();
    PreviewStartParam p;
    memset(&p, 0, sizeof(p));
    // Starts at 3 so that the -1 expected below can only have been written by the failed start.
    int32_t h = 3;
    EXPECT_EQ(engine->PreviewStart(&p, &h), -1);
    EXPECT_EQ(LastError(), 41);
    EXPECT_EQ(h, -1);
}

// Must run without any Init. The last error is set to 0 before each call, otherwise the 12 of one
// operation would satisfy the check of the next.
TEST_F(PreviewEngineTest, EveryOperationBeforeInitFailsWith12) {
    PreviewStartParam p;
    memset(&p, 0, sizeof(p));
    int32_t h = 0;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(engine->PreviewStart(&p, &h), -1);
    EXPECT_EQ(LastError(), 12);
    PassivePreviewParam pp;
    memset(&pp, 0, sizeof(pp));
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(engine->PassivePreviewStart(&pp, &h), -1);
    EXPECT_EQ(LastError(), 12);
    uint32_t a, b, c, d;
    PreviewOsdTime t;
    int32_t idx;
    // The outputs a to d, t and idx are left without values on purpose, as each call has to be
    // refused before it reads or fills them. The index printed on a failure is the position in
    // this list.
    std::vector<std::function<int32_t()>> ops = {
        [&] { return engine->PreviewStop(0); },
        [&] { return engine->GetVideoEffect(0, &a, &b, &c, &d); },
        [&] { return engine->SetVideoEffect(0, 1, 1, 1, 1); },
        [&] { return engine->SetRealDataCallBack(0, nullptr, nullptr); },
        [&] { return engine->GetUserAndChannel(0, nullptr, nullptr); },
        [&] { return engine->SendPTZCommand(0, 1, nullptr, 0); },
        [&] { return engine->SaveRealData(0, "x", 0); },
        [&] { return engine->StopSaveRealData(0); },
        [&] { return engine->GetRealPlayOsdTime(0, &t); },
        [&] { return engine->RealPlayPause(0); },
        [&] { return engine->ThrowBFrame(0, 1); },
        [&] { return engine->OpenSound(0); },
        [&] { return engine->GetPlayerIndex(0, &idx); },
        [&] { return engine->CapturePicture(0, "x"); },
        [&] { return engine->AudioPreviewCard(0, 1); },
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(ops[i](), -1) << i;
        EXPECT_EQ(LastError(), 12) << i;
    }
}

// Init comes first because a start without it is answered with 12, which would hide the 17 looked
// for here.
TEST_F(PreviewEngineTest, NullHandlePointerGives17) {
    engine->Init();
    PreviewStartParam p;
    memset(&p, 0, sizeof(p));
    EXPECT_EQ(engine->PreviewStart(&p, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    PassivePreviewParam pp;
    memset(&pp, 0, sizeof(pp));
    EXPECT_EQ(engine->PassivePreviewStart(&pp, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
}

TEST_F(PreviewEngineTest, HandlesChecksAndStop) {
    int32_t h0 = -1, h1 = -1;
    ASSERT_EQ(Start(5, 2, &h0), 0);
    ASSERT_EQ(Start(6, 3, &h1), 0);
    // The handle is the slot index. 0 and 1 come out only if no earlier start has moved the slot
    // search on.
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 1);
    EXPECT_EQ(engine->GetSlotUser(h1), 6);
    int32_t u = -1, ch = -1;
    EXPECT_EQ(engine->GetUserAndChannel(h1, &u, &ch), 0);
    EXPECT_EQ(u, 6);
    EXPECT_EQ(ch, 3);
    // Both outputs are optional here, unlike those of GetPlayerIndex and GetRealPlayOsdTime, where
    // null is error 17.
    EXPECT_EQ(engine->GetUserAndChannel(h1, nullptr, nullptr), 0);
    // Handles outside 0..511: 17; empty slot: 12.
    EXPECT_EQ(engine->SetPlayerBufNumber(512, 3), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->SetPlayerBufNumber(-1, 3), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->SetPlayerBufNumber(7, 3), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->SetPlayerBufNumber(h0, 3), 0);
    EXPECT_EQ(Session(h0)->m_calls["SetPlayerBufNumber"], 1);

    // Read while both views run, so it includes the use taken by the Init of each start; one stop
    // has to lower it by exactly one.
    int32_t use = engine->GetUseCount();
    EXPECT_EQ(engine->PreviewStop(h0), 0);
    EXPECT_EQ(engine->GetUseCount(), use - 1);
    GetGlobalCtrl()->SetLastError(0);
    // h1 still runs and keeps the engine initialised, so this 12 comes from the emptied slot and
    // not from a missing Init.
    EXPECT_EQ(engine->PreviewStop(h0), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->PreviewStop(600), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->PreviewStop(h1), 0);
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(PreviewEngineTest, FailedStartFreesSlotWithItsError) {
    // Makes the fake session's start fail after a slot has been taken, so the engine has to undo
    // the allocation.
    g_startResult = 1;
    int32_t h = 0;
    EXPECT_EQ(Start(1, 0, &h), -1);
    // The code has to outlive the clean-up: freeing the slot must not overwrite the error that
    // tells why the start failed.
    EXPECT_EQ(LastError(), 7);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(engine->GetSessionCount(), 0);
    g_startResult = 0;
    ASSERT_EQ(Start(1, 0, &h), 0);
    // Slot 0 is free again, yet the next start gets 1: the search goes on after the slot used last
    // instead of returning to the lowest free one.
    EXPECT_EQ(h, 1);
    EXPECT_EQ(engine->PreviewStop(h), 0);
}

// Fills handles 0 to 511, so the 513th start finds no slot. That start must set its handle to -1
// and leave the 512 running views as they are.
TEST_F(PreviewEngineTest, FullEngineGives46) {
    std::vector<int32_t> handles;
    for (int i = 0; i < 512; ++i) {
        int32_t h = -1;
        ASSERT_EQ(Start(1, i, &h), 0);
        handles.push_back(h);
    }
    int32_t h = 0;
    EXPECT_EQ(Start(1, 0, &h), -1);
    EXPECT_EQ(LastError(), 46);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(engine->GetSessionCount(), 512);
    for (int32_t x : handles) EXPECT_EQ(engine->PreviewStop(x), 0);
    EXPECT_EQ(g_alive.load(), 0);
}

TEST_F(PreviewEngineTest, EngineSideChecksOfOperations) {
    int32_t h = -1;
    ASSERT_EQ(Start(1, 0, &h), 0);
    // Valid until the PreviewStop near the end of the test; after that only the engine is asked
    // about h.
    FakePreviewSession *s = Session(h);
    // ThrowBFrame: above 2 is 17; 2 goes to the session (kept for the next player).
    EXPECT_EQ(engine->ThrowBFrame(h, 3), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->ThrowBFrame(h, 2), 0);
    // A count of 1 after two calls shows that the refused value 3 never reached the session.
    EXPECT_EQ(s->m_calls["ThrowBFrame"], 1);
    // Null outputs: 17.
    EXPECT_EQ(engine->GetRealPlayOsdTime(h, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->GetPlayerIndex(h, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(engine->RealPlayRestart(h, nullptr), -1);
    EXPECT_EQ(LastError(), 17);
    // No player: 12 with -2 (or -1 where the Part says so).
    g_hasPlayer = 0;
    PreviewOsdTime t;
    int32_t port = -1;
    intptr_t chan = 0;
    // Mode 0 is the exclusive one, which OpenSound needs. In shared mode it would stop at 42 and
    // not get as far as the missing player.
    GetGlobalCtrl()->SetAudioMode(0);
    EXPECT_EQ(engine->GetRealPlayOsdTime(h, &t), -2);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->OpenSound(h), -2);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->SetVolume(h, 100), -2);
    EXPECT_EQ(engine->GetPlayerIndex(h, &port), -2);
    EXPECT_EQ(engine->RealPlayPause(h), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->GetChanHandleCard(h, &chan), -1);
    EXPECT_EQ(LastError(), 12);
    EXPECT_EQ(engine->CapturePictureCard(h, "x.bmp"), -2);
    // With a player.
    g_hasPlayer = 1;
    EXPECT_EQ(engine->GetPlayerIndex(h, &port), 0);
    EXPECT_EQ(port, 33);
    // Time word: year 26 (2026), month 12, day 16, 23:34:59.
    s->m_osdWord = (26u << 26) | (12u << 22) | (16u << 17) | (23u << 12) | (34u << 6) | 59u;
    ASSERT_EQ(engine->GetRealPlayOsdTime(h, &t), 0);
    EXPECT_EQ(t.year, 2026);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 16);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 34);
    EXPECT_EQ(t.second, 59);
    s->m_osdResult = -1;
    // A player that exists but cannot tell its time gives -1, while a missing player gave -2
    // above.
    EXPECT_EQ(engine->GetRealPlayOsdTime(h, &t), -1);
    // Sound modes: exclusive operations in shared mode and the reverse give 42.
    GetGlobalCtrl()->SetAudioMode(1);
    EXPECT_EQ(engine->OpenSound(h), -1);
    EXPECT_EQ(LastError(), 42);
    EXPECT_EQ(engine->CloseSound(h), -1);
    EXPECT_EQ(LastError(), 42);
    EXPECT_EQ(engine->OpenSoundShare(h), 0);
    EXPECT_EQ(engine->CloseSoundShare(h), 0);
    GetGlobalCtrl()->SetAudioMode(0);
    EXPECT_EQ(engine->OpenSoundShare(h), -1);
    EXPECT_EQ(LastError(), 42);
    EXPECT_EQ(engine->CloseSoundShare(h), -1);
    EXPECT_EQ(LastError(), 42);
    // The same call failed with 42 in mode 1, so the mode is looked up at each call and not fixed
    // when the view starts.
    EXPECT_EQ(engine->OpenSound(h), 0);
    EXPECT_EQ(engine->CloseSound(h), 0);
    // PTZ on the live view's link: no link 12, RTSP 23.
    EXPECT_EQ(engine->SendPTZCommand(h, 0x30200, "abc", 3), -1);
    EXPECT_EQ(LastError(), 12);
    s->m_link = 5;
    // The link set just before would pass the first check, so 23 can only come from the RTSP check
    // behind it.
    s->m_rtsp = 1;
    EXPECT_EQ(engine->SendPTZCommand(h, 0x30200, "abc", 3), -1);
    EXPECT_EQ(LastError(), 23);
    s->m_link = -1;
    // Forwarders.
    EXPECT_EQ(engine->StopSaveRealData(h), 0);
    EXPECT_EQ(s->m_calls["StopSaveRealData"], 1);
    EXPECT_EQ(engine->SaveRealData(h, "f", 0), 0);
    // A null callback is accepted and is not an error.
    EXPECT_EQ(engine->SetRealDataCallBack(h, nullptr, nullptr), 0);
    EXPECT_EQ(engine->SetStandardDataCallBack(h, nullptr, nullptr), 0);
    EXPECT_EQ(engine->CapturePicture(h, "p"), 0);
    EXPECT_EQ(engine->CapturePictureBlock(h, "p", 1), 0);
    EXPECT_EQ(engine->PreviewStop(h), 0);
    // The slot is empty again, so the operation that succeeded a few lines up now gives 12.
    EXPECT_EQ(engine->StopSaveRealData(h), -1);
    EXPECT_EQ(LastError(), 12);
}

// The values tested fit steps of 25: byte 99 gives 99 / 25 + 1 = 4 and byte 100 gives 5. At the
// top, 255 / 25 + 1 would be 11 and is held at 10. The way back is (level - 1) * 25, so 5 gives
// 100, except that level 10 gives 255 and not 225, and level 0 counts as 1.
TEST(PreviewVideoLevels, BytesAndLevels) {
    EXPECT_EQ(PreviewVideoByteToLevel(100), 5u);
    EXPECT_EQ(PreviewVideoByteToLevel(101), 5u);
    EXPECT_EQ(PreviewVideoByteToLevel(99), 4u);
    EXPECT_EQ(PreviewVideoByteToLevel(0), 1u);
    EXPECT_EQ(PreviewVideoByteToLevel(24), 1u);
    EXPECT_EQ(PreviewVideoByteToLevel(25), 2u);
    EXPECT_EQ(PreviewVideoByteToLevel(255), 10u);
    EXPECT_EQ(PreviewVideoLevelToByte(0), 0);
    EXPECT_EQ(PreviewVideoLevelToByte(1), 0);
    EXPECT_EQ(PreviewVideoLevelToByte(2), 25);
    EXPECT_EQ(PreviewVideoLevelToByte(5), 100);
    EXPECT_EQ(PreviewVideoLevelToByte(10), 255);
    EXPECT_EQ(PreviewVideoLevelToByte(11), 255);
    // The largest value shows that the limit is applied before any multiplication, which would
    // wrap round here.
    EXPECT_EQ(PreviewVideoLevelToByte(0xFFFFFFFFu), 255);
}

// The start succeeds although user 5 has no login, since the engine does not ask for one at that
// point. The login is first needed when the video levels have to be exchanged with the device. The
// test asks only that some error is set, not which one.
TEST_F(PreviewEngineTest, VideoEffectForAUserNotLoggedIn) {
    int32_t h = -1;
    ASSERT_EQ(Start(5, 1, &h), 0);
    uint32_t a = 0, b = 0, c = 0, d = 0;
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(engine->GetVideoEffect(h, &a, &b, &c, &d), -1);
    EXPECT_NE(LastError(), 0);
    GetGlobalCtrl()->SetLastError(0);
    EXPECT_EQ(engine->SetVideoEffect(h, 1, 2, 3, 4), -1);
    EXPECT_NE(LastError(), 0);
    EXPECT_EQ(engine->PreviewStop(h), 0);
}

// The tag is given as a plain number; in a datagram the same value is read from bytes 4 to 7,
// highest byte first. The restart field stays 0, which means a new view.
PassivePreviewParam Passive(int32_t user, int32_t mode, uint32_t tag) {
    PassivePreviewParam p;
    memset(&p, 0, sizeof(p));
    p.userId = user;
    p.linkMode = mode;
    p.streamTag = tag;
    return p;
}

TEST_F(PreviewEngineTest, PassivePreviewTableAndSharedReceive) {
    // Only the first byte is 1, and that is the one that turns sharing on; the rest are zero.
    uint8_t push[GLOBAL_PUSH_PARAM_LEN] = {1};
    GetGlobalCtrl()->SetPushModeParam(push);  // sharing on
    // One Init for each of the three views, because the passive starts below are called directly
    // and not through Start.
    engine->Init();
    engine->Init();
    engine->Init();
    PassivePreviewParam p1 = Passive(4, 1, 0x11223344), p2 = Passive(4, 1, 0x55667788), pt = Passive(4, 0, 9);
    int32_t h1 = -1, h2 = -1, ht = -1;
    ASSERT_EQ(engine->PassivePreviewStart(&p1, &h1), 0);
    ASSERT_EQ(engine->PassivePreviewStart(&p2, &h2), 0);
    ASSERT_EQ(engine->PassivePreviewStart(&pt, &ht), 0);
    EXPECT_EQ(engine->GetSlotUser(h1), 4);
    // The first UDP live view takes the shared receive function, the second does not.
    EXPECT_EQ(Session(h1)->m_sharedRecv, &CNetPreviewEngine::SharedRecvCallBack);
    EXPECT_EQ(Session(h1)->m_sharing, 1);
    EXPECT_EQ(Session(h2)->m_sharedRecv, nullptr);
    EXPECT_EQ(engine->GetSharePending(), 0);
    EXPECT_EQ(engine->GetPassiveEntry(h1).streamTag, 0x11223344u);
    // The table is indexed by handle, and an entry in use holds its own handle; -1 marks a free
    // one.
    EXPECT_EQ(engine->GetPassiveEntry(h2).handle, h2);
    EXPECT_EQ(engine->GetPassiveEntry(ht).handle, -1);  // TCP: no entry

    // Bytes 4 to 7 spell 0x55667788, the tag of p2. The datagram must therefore go to h2, although
    // h1 is the view that owns the shared receive function.
    uint8_t dgram[20] = {0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(CNetPreviewEngine::SharedRecvCallBack(nullptr, dgram, sizeof(dgram), 0), 0);
    ASSERT_EQ(Session(h2)->m_dispatched.size(), 1u);
    // Delivered as data type 2 and with all 20 bytes, so the bytes in front of the tag and the tag
    // itself are not cut off.
    EXPECT_EQ(Session(h2)->m_dispatched[0].first, 2u);
    EXPECT_EQ(Session(h2)->m_dispatched[0].second, 20u);
    EXPECT_EQ(Session(h2)->m_saved, 20u);
    EXPECT_TRUE(Session(h1)->m_dispatched.empty());
    // Unknown tag, short datagram, error status: nobody.
    dgram[7] = 0x89;
    CNetPreviewEngine::SharedRecvCallBack(nullptr, dgram, sizeof(dgram), 0);
    // With a length of 7 the tag's last byte lies outside the datagram, so no tag can be read.
    CNetPreviewEngine::SharedRecvCallBack(nullptr, dgram, 7, 0);
    // Brings the known tag back, which leaves the status 10 as the only reason for the next
    // datagram to be dropped.
    dgram[7] = 0x88;
    CNetPreviewEngine::SharedRecvCallBack(nullptr, dgram, sizeof(dgram), 10);
    CNetPreviewEngine::SharedRecvCallBack(nullptr, nullptr, 0, 0);
    EXPECT_EQ(Session(h2)->m_dispatched.size(), 1u);
    EXPECT_TRUE(Session(h1)->m_dispatched.empty());

    // Restart: handle checks, no allocation.
    PassivePreviewParam r = Passive(4, 1, 0x55667788);
    // With restart set, the handle is an input: 512 is out of range and gives 17, 100 is in range
    // but empty and gives 12, and h2 is started again in its own slot.
    r.restart = 1;
    int32_t bad = 512;
    EXPECT_EQ(engine->PassivePreviewStart(&r, &bad), -1);
    EXPECT_EQ(LastError(), 17);
    bad = 100;
    EXPECT_EQ(engine->PassivePreviewStart(&r, &bad), -1);
    EXPECT_EQ(LastError(), 12);
    int32_t count = engine->GetSessionCount();
    int32_t again = h2;
    EXPECT_EQ(engine->PassivePreviewStart(&r, &again), 0);
    EXPECT_EQ(again, h2);
    EXPECT_EQ(engine->GetSessionCount(), count);
    // Two starts on the same session object, the first one and the restart, show that it was kept
    // and not replaced.
    EXPECT_EQ(Session(h2)->m_calls["Preview3GStart"], 2);

    // Stop resets the entry: the tag no longer reaches anyone.
    EXPECT_EQ(engine->PreviewStop(h2), 0);
    EXPECT_EQ(engine->GetPassiveEntry(h2).handle, -1);
    EXPECT_EQ(engine->GetPassiveEntry(h2).streamTag, 0u);
    // The datagram still carries the tag of h2. With the entry gone it must be dropped and not
    // fall to h1, the owner of the receive function.
    CNetPreviewEngine::SharedRecvCallBack(nullptr, dgram, sizeof(dgram), 0);
    EXPECT_TRUE(Session(h1)->m_dispatched.empty());
    EXPECT_EQ(engine->PreviewStop(h1), 0);
    EXPECT_EQ(engine->PreviewStop(ht), 0);
    EXPECT_EQ(g_alive.load(), 0);
}

// The entry has to be cleared along with the slot; if tag 77 stayed, a later datagram with it
// would be matched to a session that no longer exists.
TEST_F(PreviewEngineTest, FailedPassiveStartClearsItsEntry) {
    engine->Init();
    g_startResult = 1;
    PassivePreviewParam p = Passive(2, 1, 77);
    int32_t h = -1;
    EXPECT_EQ(engine->PassivePreviewStart(&p, &h), -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(engine->GetPassiveEntry(0).handle, -1);
    EXPECT_EQ(engine->GetPassiveEntry(0).streamTag, 0u);
    EXPECT_EQ(engine->GetSessionCount(), 0);
    g_startResult = 0;
}

TEST_F(PreviewEngineTest, LogoutClosesThatUsersLiveViews) {
    int32_t a = -1, b = -1, c = -1;
    ASSERT_EQ(Start(10, 0, &a), 0);
    ASSERT_EQ(Start(11, 0, &b), 0);
    ASSERT_EQ(Start(10, 1, &c), 0);
    IncModuleLinkCount(0);
    int32_t use = engine->GetUseCount();
    // Closes slots a and c, both of user 10, and leaves b of user 11 running.
    EXPECT_EQ(CallRigisteredFuncCloseUIDLink(10), 0);
    EXPECT_EQ(engine->GetSessionCount(), 1);
    // A forced close gives back the use of each view it ends, just as PreviewStop does.
    EXPECT_EQ(engine->GetUseCount(), use - 2);
    EXPECT_NE(Session(b), nullptr);
    // -1 matches no single user but closes the views that are left, here b.
    EXPECT_EQ(CallRigisteredFuncCloseUIDLink(-1), 0);
    EXPECT_EQ(engine->GetSessionCount(), 0);
    DecModuleLinkCount(0);
    EXPECT_EQ(g_alive.load(), 0);
}

}  // namespace
