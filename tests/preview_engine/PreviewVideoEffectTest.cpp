// Video levels of a live view's channel against the device simulator
// (slots 6 and 7): the request bodies and the byte-to-level turn.
#include <string.h>

#include "FakePreviewSession.h"
#include "SessionTestSupport.h"
#include "module/preview/NetPreviewEngine.h"

using namespace sessiontest;
using namespace previewtest;

namespace {

// Checks how video levels travel between a live view and the simulated device: the session is a
// fake, but the user is a real login on the simulator, so the commands are sent. The view's handle
// supplies user and channel, 0x30007 fetches four bytes that become levels, and 0x30008 sends
// levels turned into bytes. A test sets the simulator's answer before it makes the call, then
// compares the request body the simulator recorded.
class PreviewVideoEffectTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        engine = GetNetPreviewEngine();
        ASSERT_EQ(CNetPreviewEngine::SetSessionMaker(sizeof(FakePreviewSession), &MakeFake), 0);
    }
    int32_t StartView(int32_t user, int32_t channel) {
        PreviewStartParam p;
        memset(&p, 0, sizeof(p));
        p.userId = user;
        p.channel = channel;
        engine->Init();
        int32_t h = -1;
        EXPECT_EQ(engine->PreviewStart(&p, &h), 0);
        return h;
    }
    CNetPreviewEngine *engine = nullptr;
};

TEST_F(PreviewVideoEffectTest, GetTurnsBytesIntoLevels) {
    devsim::Reply reply;
    // One byte per level in the order of the outputs: 100 and 101 both fall into level 5, 99 into
    // 4 and 0 into 1.
    reply.content = {100, 101, 99, 0};
    device->Guard(*sim, 0x30007, reply);
    const int32_t u = AddLogin();
    const int32_t h = StartView(u, 3);
    ASSERT_GE(h, 0);
    uint32_t b = 0, c = 0, s = 0, hue = 0;
    ASSERT_EQ(engine->GetVideoEffect(h, &b, &c, &s, &hue), 0);
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(c, 5u);
    EXPECT_EQ(s, 4u);
    EXPECT_EQ(hue, 1u);
    const std::vector<devsim::Request> seen = RequestsOf(0x30007);
    ASSERT_EQ(seen.size(), 1u);
    // The body is only the view's channel, 3, as four bytes with the highest first.
    EXPECT_EQ(seen[0].content, std::vector<uint8_t>({0, 0, 0, 3}));
    EXPECT_EQ(engine->PreviewStop(h), 0);
}

// Only a reply of exactly 4 bytes holds the levels: a shorter or longer one
// (longer than the reply buffer too) is error 6, and the levels stay as they were.
TEST_F(PreviewVideoEffectTest, GetWithAReplyNotOf4BytesFailsWith6) {
    const int32_t u = AddLogin();
    const int32_t h = StartView(u, 0);
    // Lengths 3, 0, 5 and 4096, on both sides of the one accepted length of 4.
    const std::vector<std::vector<uint8_t>> replies = {
        {100, 101, 99}, {}, {100, 101, 99, 0, 7}, std::vector<uint8_t>(4096, 100)};
    for (const std::vector<uint8_t> &content : replies) {
        SCOPED_TRACE(content.size());
        devsim::Reply reply;
        reply.content = content;
        device->Guard(*sim, 0x30007, reply);
        // 77 is no possible level, as those end at 10, so any write to the output would show.
        uint32_t b = 77;
        EXPECT_EQ(engine->GetVideoEffect(h, &b, nullptr, nullptr, nullptr), -1);
        SdkErrorCode code = 0;
        GetGlobalCtrl()->GetLastError(&code);
        EXPECT_EQ(code, 6);
        EXPECT_EQ(b, 77u);
    }
    EXPECT_EQ(engine->PreviewStop(h), 0);
}

TEST_F(PreviewVideoEffectTest, SetSendsChannelAndLevelBytes) {
    device->Guard(*sim, 0x30008);
    const int32_t u = AddLogin();
    const int32_t h = StartView(u, 2);
    ASSERT_EQ(engine->SetVideoEffect(h, 0, 1, 5, 11), 0);
    const std::vector<devsim::Request> seen = RequestsOf(0x30008);
    ASSERT_EQ(seen.size(), 1u);
    // Channel 2 in four bytes, then one byte per level: 0 and 1 both become 0, 5 becomes 100, and
    // 11 is held at the top value 255.
    EXPECT_EQ(seen[0].content, std::vector<uint8_t>({0, 0, 0, 2, 0, 0, 100, 255}));
    EXPECT_EQ(engine->PreviewStop(h), 0);
}

}  // namespace
