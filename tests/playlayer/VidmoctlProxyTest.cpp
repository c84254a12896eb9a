// The proxy: every slot reaches the owned source with the same arguments and gives back its result;
// without a source every slot answers false or 0; deleting the proxy deletes the source.
#include "playlayer/VidmoctlProxy.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using ::testing::_;
using ::testing::Return;

namespace {

// Tests a forwarding wrapper against a gMock object that implements the play-control interface. A
// table pairs, for each slot, one function that sets the expected call on the mock with one that
// makes that call through the proxy, so a single loop can run them all with a true and a false
// answer. Pointer arguments refer to file-level objects, so an expectation compares addresses
// rather than contents. The mock is moved into the proxy, so expectations are set before the move,
// while the test still holds the pointer. Further tests cover a proxy built on a null pointer and
// the single destruction of the wrapped object.
class MockSource : public CPlayControl {
public:
    MOCK_METHOD(bool, Open, (const char *, const StreamLoginInfo *), (override));
    MOCK_METHOD(bool, Close, (), (override));
    MOCK_METHOD(bool, Play, (HWND), (override));
    MOCK_METHOD(bool, Pause, (DWORD), (override));
    MOCK_METHOD(bool, Stop, (), (override));
    MOCK_METHOD(bool, OneByOne, (), (override));
    MOCK_METHOD(bool, OneByOneBack, (), (override));
    MOCK_METHOD(bool, RefreshPlay, (), (override));
    MOCK_METHOD(bool, PlaySound, (), (override));
    MOCK_METHOD(bool, SetVolume, (WORD), (override));
    MOCK_METHOD(bool, SetPlayedTimeEx, (DWORD), (override));
    MOCK_METHOD(DWORD, GetFileTime, (), (override));
    MOCK_METHOD(DWORD, GetPlayedTimeEx, (), (override));
    MOCK_METHOD(bool, RegisterDrawFun, (VIDMO_DRAW_CALLBACK, void *), (override));
    MOCK_METHOD(bool, FEC_Enable, (), (override));
    MOCK_METHOD(bool, FEC_Disable, (), (override));
    MOCK_METHOD(bool, FEC_GetPort, (LONG *, DWORD, DWORD), (override));
    MOCK_METHOD(bool, FEC_DelPort, (LONG), (override));
    MOCK_METHOD(bool, FEC_SetParam, (LONG, VIDMO_FEC_PARAM *), (override));
    MOCK_METHOD(bool, FEC_GetParam, (LONG, VIDMO_FEC_PARAM *), (override));
    MOCK_METHOD(bool, FEC_SetWnd, (LONG, HWND), (override));
    MOCK_METHOD(bool, FEC_SetCallBack, (LONG, VIDMO_FEC_DRAW_CALLBACK, void *), (override));
    MOCK_METHOD(bool, FEC_Scan, (LONG, float, float *, float *, DWORD), (override));
    MOCK_METHOD(bool, FEC_PTZ2Window, (LONG, float, float, float, float, float, float, float *, float *),
                (override));
    MOCK_METHOD(void, Destroyed, ());
    // Reports the destruction as a mock call, so a test can expect it like a slot. The call is
    // made in the destructor body, while the mock's members still exist, and is therefore counted
    // before gMock verifies the expectations.
    ~MockSource() override { Destroyed(); }
};

// The two callbacks have empty bodies because only their addresses matter: the mock compares the
// pointer it receives and does not call it.
void CALLBACK Draw(LONG, HDC, void *) {}
void CALLBACK FecDraw(void *, LONG, void *, HDC, LONG, LONG) {}

// Arguments handed through the proxy.
const StreamLoginInfo kLogin{"operator", "secret", 8000, 2};
// An arbitrary non-null value. It is only compared, so no window has to exist.
const HWND kWindow = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x4000));
// These live at file scope so that both functions of a slot, which capture nothing, can name the
// same address. The mock only returns an answer and writes nothing through them, so the slots can
// share them.
VIDMO_FEC_PARAM g_block{};
LONG g_subPort = 0;
float g_x = 0.0f;
float g_y = 0.0f;
int g_user = 0;

// The two functions of a slot must use the same arguments, and expect has to run before call. Its
// WillOnce allows exactly one matching call, so a slot that forwarded twice or not at all fails.
struct Slot {
    const char *name;
    // Sets the expectation on the mock with the exact arguments, answering `result`.
    std::function<void(MockSource &, bool result)> expect;
    // Calls the slot; gives 1/0 for bool slots and the value for the times.
    std::function<long(CPlayControl &)> call;
};

// Lists the slots in the order in which the mock declares them; a new slot needs an entry here to
// be covered by the loop. The host text is compared with StrEq because two equal literals need not
// share an address. The two time slots return a DWORD, so the wanted result is mapped to a value:
// for true the mock answers 75000, and the call gives 1 only if exactly 75000 comes back. A value
// cut to 16 bits would arrive as 9464 and give 0.
std::vector<Slot> Slots()
{
    return {
        {"Open", [](MockSource &m, bool r) { EXPECT_CALL(m, Open(::testing::StrEq("10.0.0.8"), &kLogin)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.Open("10.0.0.8", &kLogin); }},
        {"Close", [](MockSource &m, bool r) { EXPECT_CALL(m, Close()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.Close(); }},
        {"Play", [](MockSource &m, bool r) { EXPECT_CALL(m, Play(kWindow)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.Play(kWindow); }},
        {"Pause", [](MockSource &m, bool r) { EXPECT_CALL(m, Pause(1u)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.Pause(1); }},
        {"Stop", [](MockSource &m, bool r) { EXPECT_CALL(m, Stop()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.Stop(); }},
        {"OneByOne", [](MockSource &m, bool r) { EXPECT_CALL(m, OneByOne()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.OneByOne(); }},
        {"OneByOneBack", [](MockSource &m, bool r) { EXPECT_CALL(m, OneByOneBack()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.OneByOneBack(); }},
        {"RefreshPlay", [](MockSource &m, bool r) { EXPECT_CALL(m, RefreshPlay()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.RefreshPlay(); }},
        {"PlaySound", [](MockSource &m, bool r) { EXPECT_CALL(m, PlaySound()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.PlaySound(); }},
        {"SetVolume", [](MockSource &m, bool r) { EXPECT_CALL(m, SetVolume(0xFFFF)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.SetVolume(0xFFFF); }},
        {"SetPlayedTimeEx", [](MockSource &m, bool r) { EXPECT_CALL(m, SetPlayedTimeEx(90000u)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.SetPlayedTimeEx(90000); }},
        {"GetFileTime", [](MockSource &m, bool r) { EXPECT_CALL(m, GetFileTime()).WillOnce(Return(r ? 75000u : 0u)); },
         [](CPlayControl &p) -> long { return p.GetFileTime() == 75000u ? 1 : 0; }},
        {"GetPlayedTimeEx", [](MockSource &m, bool r) { EXPECT_CALL(m, GetPlayedTimeEx()).WillOnce(Return(r ? 1240u : 0u)); },
         [](CPlayControl &p) -> long { return p.GetPlayedTimeEx() == 1240u ? 1 : 0; }},
        {"RegisterDrawFun", [](MockSource &m, bool r) { EXPECT_CALL(m, RegisterDrawFun(&Draw, &g_user)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.RegisterDrawFun(&Draw, &g_user); }},
        {"FEC_Enable", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_Enable()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_Enable(); }},
        {"FEC_Disable", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_Disable()).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_Disable(); }},
        {"FEC_GetPort", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_GetPort(&g_subPort, 2u, 0x200u)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_GetPort(&g_subPort, 2, 0x200); }},
        {"FEC_DelPort", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_DelPort(9)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_DelPort(9); }},
        {"FEC_SetParam", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_SetParam(4, &g_block)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_SetParam(4, &g_block); }},
        {"FEC_GetParam", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_GetParam(4, &g_block)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_GetParam(4, &g_block); }},
        {"FEC_SetWnd", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_SetWnd(4, kWindow)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_SetWnd(4, kWindow); }},
        {"FEC_SetCallBack", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_SetCallBack(4, &FecDraw, &g_user)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_SetCallBack(4, &FecDraw, &g_user); }},
        {"FEC_Scan", [](MockSource &m, bool r) { EXPECT_CALL(m, FEC_Scan(4, 0.012f, &g_x, &g_y, 1u)).WillOnce(Return(r)); },
         [](CPlayControl &p) -> long { return p.FEC_Scan(4, 0.012f, &g_x, &g_y, 1); }},
        {"FEC_PTZ2Window",
         [](MockSource &m, bool r) {
             // Six different floats make a swapped pair show, and the two output addresses differ
             // as well. Exact comparison works because both sides use the same literals.
             EXPECT_CALL(m, FEC_PTZ2Window(4, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, &g_x, &g_y)).WillOnce(Return(r));
         },
         [](CPlayControl &p) -> long { return p.FEC_PTZ2Window(4, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, &g_x, &g_y); }},
    };
}

// Each slot runs once with true and once with false, so a slot that returned a constant instead of
// the source's answer fails one of the two rounds.
TEST(VidmoctlProxyTest, EverySlotReachesTheSourceWithTheSameArgumentsAndResult)
{
    for (const Slot &slot : Slots()) {
        SCOPED_TRACE(slot.name);
        for (const bool result : {true, false}) {
            // The proxy takes the mock with it, so each round needs a new one. StrictMock turns a
            // call without an expectation into a failure, which catches a slot wired to a
            // neighbouring method.
            auto inner = std::make_unique<::testing::StrictMock<MockSource>>();
            slot.expect(*inner, result);
            // The proxy is a local of the loop body, so the mock is destroyed at the end of this
            // round. The expectation must come before the move, since inner is empty afterwards.
            EXPECT_CALL(*inner, Destroyed());
            CVidmoctlProxy proxy(std::move(inner));
            EXPECT_EQ(slot.call(proxy), result ? 1 : 0);
        }
    }
}

TEST(VidmoctlProxyTest, WithoutASourceEverySlotAnswersFalseOrZero)
{
    CVidmoctlProxy proxy(nullptr);
    // The outputs start with values other than 0, so the checks at the end can tell an untouched
    // output from one that a slot had cleared.
    float x = 0.5f, y = 0.5f;
    LONG subPort = 7;
    VIDMO_FEC_PARAM block{};
    EXPECT_FALSE(proxy.Open("/media/ceiling.mp4", nullptr));
    EXPECT_FALSE(proxy.Close());
    EXPECT_FALSE(proxy.Play(kWindow));
    EXPECT_FALSE(proxy.Pause(0));
    EXPECT_FALSE(proxy.Stop());
    EXPECT_FALSE(proxy.OneByOne());
    EXPECT_FALSE(proxy.OneByOneBack());
    EXPECT_FALSE(proxy.RefreshPlay());
    EXPECT_FALSE(proxy.PlaySound());
    EXPECT_FALSE(proxy.SetVolume(100));
    EXPECT_FALSE(proxy.SetPlayedTimeEx(0));
    EXPECT_EQ(proxy.GetFileTime(), 0u);
    EXPECT_EQ(proxy.GetPlayedTimeEx(), 0u);
    EXPECT_FALSE(proxy.RegisterDrawFun(&Draw, nullptr));
    EXPECT_FALSE(proxy.FEC_Enable());
    EXPECT_FALSE(proxy.FEC_Disable());
    EXPECT_FALSE(proxy.FEC_GetPort(&subPort, 3, 0x100));
    EXPECT_FALSE(proxy.FEC_DelPort(1));
    EXPECT_FALSE(proxy.FEC_SetParam(1, &block));
    EXPECT_FALSE(proxy.FEC_GetParam(1, &block));
    EXPECT_FALSE(proxy.FEC_SetWnd(1, nullptr));
    EXPECT_FALSE(proxy.FEC_SetCallBack(1, &FecDraw, nullptr));
    EXPECT_FALSE(proxy.FEC_Scan(1, 0.004f, &x, &y, 3));
    EXPECT_FALSE(proxy.FEC_PTZ2Window(1, 0, 0, 0, 0, 0, 0, &x, &y));
    // A refused call must leave the caller's outputs alone: still 7 and 0.5 after FEC_GetPort,
    // FEC_Scan and FEC_PTZ2Window.
    EXPECT_EQ(subPort, 7);
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    // Unlike the two time getters, GetPort reports the lack of a source with -1 and not with 0.
    EXPECT_EQ(proxy.GetPort(), -1);
}

TEST(VidmoctlProxyTest, DeletingTheProxyDeletesTheSourceOnce)
{
    auto inner = std::make_unique<::testing::StrictMock<MockSource>>();
    // A source left alive would leave this expectation unmet, and a second destruction would
    // exceed it.
    EXPECT_CALL(*inner, Destroyed()).Times(1);
    auto proxy = std::make_unique<CVidmoctlProxy>(std::move(inner));
    // gMock verifies a mock when it is destroyed, so this line both causes the deletion and has it
    // checked.
    proxy.reset();
}

} // namespace
