// The log lines of the framework, the live-view engine and the proxy.
#include <gtest/gtest.h>
#include <string.h>

#include "FakePreviewSession.h"
#include "PreviewLogCapture.h"
#include "base/common/ModuleRegistry.h"
#include "module/preview/ExchangeProxy.h"
#include "module/preview/NetPreviewEngine.h"

using namespace previewtest;

namespace {

// Runs starts, stops, failures and a forced close, and looks for the expected text among the
// captured log lines. Each test creates its capture before the calls it checks, so that their
// lines are collected. The comparison is by fragment, which lets the expected text stop where a
// changing value, such as an instance address, begins. Slot numbers are part of the text, so the
// order of the starts within a test matters.
PreviewStartParam Param(int32_t user, int32_t channel) {
    PreviewStartParam p;
    memset(&p, 0, sizeof(p));
    p.userId = user;
    p.channel = channel;
    return p;
}

INetPreviewSession *RefuseSession(void *) { return nullptr; }

TEST(PreviewLog, AllocationFailureWithoutSession) {
    LogCapture log;
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(64, &RefuseSession), 0);
    engine->Init();
    PreviewStartParam p = Param(1, 0);
    int32_t h = -1;
    EXPECT_EQ(engine->PreviewStart(&p, &h), -1);
    // The number in the text is the slot: it had been picked before the maker refused.
    EXPECT_TRUE(log.Contains("AllocSession alloc _M_KerSession_[0] failed"));
}

TEST(PreviewLog, StartStopAndForcedClose) {
    LogCapture log;
    CNetPreviewEngine *engine = GetNetPreviewEngine();
    ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(FakePreviewSession), &MakeFake), 0);
    PreviewStartParam p = Param(5, 2);
    int32_t h = 3;
    // No Init yet, so the refusal is logged with 12 before any slot is taken.
    EXPECT_EQ(engine->PreviewStart(&p, &h), -1);
    EXPECT_TRUE(log.Contains("]PreviewStart err[12]"));

    engine->Init();
    ASSERT_EQ(engine->PreviewStart(&p, &h), 0);
    EXPECT_TRUE(log.Contains("BaseEngine[CNetPreviewSession / 1 / 1]::AllocSession[0] get instance["));
    EXPECT_TRUE(log.Contains("[0]PreviewStartchan[2], AllocSession, UserID[5]"));
    EXPECT_EQ(engine->PreviewStop(h), 0);
    EXPECT_TRUE(log.Contains("[0]PreviewStop begin"));
    EXPECT_TRUE(log.Contains("BaseEngine[CNetPreviewSession / 512 / 1 / 1]::DestroySessionByIndex[0] instance["));

    g_startResult = 1;
    engine->Init();
    EXPECT_EQ(engine->PreviewStart(&p, &h), -1);
    // Slot 1, although slot 0 was freed by the stop above, because the slot search moves on.
    EXPECT_TRUE(log.Contains("[1]PreviewStart failed, UserID[5]"));
    EXPECT_TRUE(log.Contains("PreviewStart failed return, UserID[5]"));
    g_startResult = 0;

    engine->Init();
    ASSERT_EQ(engine->PreviewStart(&p, &h), 0);
    IncModuleLinkCount(0);
    CallRigisteredFuncCloseUIDLink(5);
    DecModuleLinkCount(0);
    // Slots 0 and 1 went to the two earlier starts, so the view that is closed by force sits in
    // slot 2.
    EXPECT_TRUE(log.Contains("force close [CNetPreviewSession][type:0] link[2] of user[5]"));
}

TEST(PreviewLog, ProxyRegistrationLines) {
    LogCapture log;
    IExchangeProxy *proxy = GetExchangeProxy();
    ExchangeProxyEntry e = {3, 9, nullptr, reinterpret_cast<void *>(0xAB), 0};
    ASSERT_EQ(proxy->RigisterCommandIndex(&e), 0);
    // The index is already taken, so the second registration fails and logs the entry; its pointer
    // 0xAB appears as plain hex digits, "ab".
    EXPECT_EQ(proxy->RigisterCommandIndex(&e), -1);
    EXPECT_TRUE(log.Contains("(IExchangeProxy::RigisterCommandIndex)this preview[3][ab] is registered."));
    EXPECT_EQ(proxy->UnRigisterCommandIndex(3), 0);
    // The first removal emptied the index, so repeating it is an error and not a silent success.
    EXPECT_EQ(proxy->UnRigisterCommandIndex(3), -1);
    EXPECT_TRUE(log.Contains("(IExchangeProxy::RigisterCommandIndex)this preview[3] is not registered."));
}

}  // namespace
