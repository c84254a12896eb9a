// Entry points of the alarm, voice and transfer engines while their sessions
// are not built: they answer as engines that hold no session, with the errors
// that the callers rely on (12 idle or no such session, 17 out of range).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/alarm/AlarmEngine.h"
#include "module/transfer/TransferEngine.h"
#include "module/voice/VoiceEngine.h"

namespace {

// The initial -1 keeps an unwritten code from looking like success.
SdkErrorCode LastError() {
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

// One call and what it must give: result and last error.
struct Call {
    std::string name;
    // Runs when Expect reaches it, not when the table is built, so the order of entries is the
    // order of calls on the engine.
    std::function<int32_t()> run;
    int32_t result;
    SdkErrorCode error;
};

void Expect(const std::vector<Call> &calls) {
    for (const Call &call : calls) {
        // Cleared before each call, so an error left by the entry before cannot satisfy this one.
        GetGlobalCtrl()->SetLastError(0);
        EXPECT_EQ(call.run(), call.result) << call.name;
        EXPECT_EQ(LastError(), call.error) << call.name;
    }
}

// A start on an engine without sessions: -1, handle -1, the given error.
std::function<int32_t()> Start(std::function<int32_t(int32_t *)> start, bool *handleCleared) {
    // The handle starts at 7, so finding -1 afterwards proves that the engine wrote it. The flag
    // is set anew on each run and is held by pointer, so it must outlive the returned function.
    return [start, handleCleared] {
        int32_t handle = 7;
        int32_t rc = start(&handle);
        *handleCleared = handle == -1;
        return rc;
    };
}

TEST(Neighbours, PushLinkIndexesAreCheckedAndNoneExists) {
    CCmsEngine *cms = GetCmsEngine();
    ASSERT_EQ(cms, GetCmsEngine());
    // Valid indexes run from 0 to 2047. The values just outside give 17, while both ends of the
    // range pass that check and give 12 because no link exists.
    Expect({
        {"send -1", [cms] { return cms->SendCommandUseHeartLink(-1, nullptr); }, -1, 17},
        {"send 2048", [cms] { return cms->SendCommandUseHeartLink(2048, nullptr); }, -1, 17},
        {"send 0", [cms] { return cms->SendCommandUseHeartLink(0, nullptr); }, -1, 12},
        {"send 2047", [cms] { return cms->SendCommandUseHeartLink(2047, nullptr); }, -1, 12},
        {"stop 2048", [cms] { return cms->StopCmsWork(2048); }, -1, 17},
        {"stop 5", [cms] { return cms->StopCmsWork(5); }, -1, 12},
    });
}

TEST(Neighbours, AlarmEngineRefusesWhileIdleThenHasNoSessions) {
    CAlarmEngine *alarm = GetAlarmEngine();
    ASSERT_EQ(alarm, GetAlarmEngine());
    bool cleared = false;
    // Used both before and after Init, to compare the same call on an idle and on a running
    // engine.
    auto create = Start([alarm](int32_t *h) { return alarm->CreateSession(3, 0x30400, h, -1, nullptr); }, &cleared);
    Expect({
        {"create idle", create, -1, 12},
        {"destroy idle", [alarm] { return alarm->DestroySession(0); }, -1, 12},
    });
    // Even the idle engine sets the handle to -1, so a caller never keeps an old value.
    EXPECT_TRUE(cleared);
    ASSERT_EQ(alarm->Init(), 0);
    // Reset so that the check at the end speaks for the second create and not for the idle one.
    cleared = false;
    // Handles run from 0 to 1023: 1024 is out of range, 1023 merely has no session. Fini stands
    // last because the entries run in order and those before it need the engine initialised.
    Expect({
        {"create for a user without login", create, -1, 47},
        {"create without handle", [alarm] { return alarm->CreateSession(3, 0, nullptr, -1, nullptr); }, -1, 17},
        {"destroy -1", [alarm] { return alarm->DestroySession(-1); }, -1, 17},
        {"destroy 1024", [alarm] { return alarm->DestroySession(1024); }, -1, 17},
        {"destroy 1023", [alarm] { return alarm->DestroySession(1023); }, -1, 12},
        {"fini", [alarm] { return alarm->Fini(); }, 0, 0},
    });
    EXPECT_TRUE(cleared);
}

TEST(Neighbours, VoiceTalkChecksHandles) {
    CVoiceTalkEngine *talk = GetVoiceTalkEngine();
    VoiceTalkStartParam param = {};
    param.userId = 1;
    param.command = 0x30500;
    bool cleared = false;
    auto create = Start([talk, &param](int32_t *h) { return talk->CreateSession(&param, h); }, &cleared);
    // The idle state is checked before the range: 600 is above the last handle 511, yet the answer
    // is 12 and not 17.
    Expect({
        {"create idle", create, -1, 12},
        {"volume idle", [talk] { return talk->SetClientVolume(600, 5); }, -1, 12},
    });
    ASSERT_EQ(talk->Init(), 0);
    char data[4] = {};
    // After Init the range counts: 512 and -1 give 17, while 511, 3 and 0 are valid numbers
    // without a session and give 12.
    Expect({
        {"create without record", [talk] { int32_t h; return talk->CreateSession(nullptr, &h); }, -1, 17},
        {"destroy 512", [talk] { return talk->DestroySession(512); }, -1, 17},
        {"destroy 0", [talk] { return talk->DestroySession(0); }, -1, 12},
        {"volume 511", [talk] { return talk->SetClientVolume(511, 5); }, -1, 12},
        {"send -1", [talk, &data] { return talk->SendData(-1, data, 4); }, -1, 17},
        {"send 3", [talk, &data] { return talk->SendData(3, data, 4); }, -1, 12},
        {"callback 3", [talk, &param] { return talk->SetVoiceDataCallBack(3, &param); }, -1, 12},
    });
    // Refers to the create on the idle engine, the only run of that function in this test.
    EXPECT_TRUE(cleared);
}

TEST(Neighbours, TransferStartsCheckTheirKindsAndData) {
    // Starts at 0, a value that could be a real handle, so the -1 at the end must have been
    // written by a refused start.
    int32_t handle = 0;
    char data[4] = {};
    ASSERT_EQ(GetBackupEngine()->Init(), 0);
    ASSERT_EQ(GetFaceSearchEngine()->Init(), 0);
    // Data, length and handle are usable in each call, which leaves the kind as the reason for the
    // 17. For backup, 0 and 6 are both refused.
    Expect({
        {"backup kind 0", [&] { return GetBackupEngine()->StartBackup(data, 4, 0, &handle); }, -1, 17},
        {"backup kind 6", [&] { return GetBackupEngine()->StartBackup(data, 4, 6, &handle); }, -1, 17},
        {"face kind 5", [&] { return GetFaceSearchEngine()->Start(data, 4, 5, nullptr, nullptr, &handle); }, -1, 17},
    });
    EXPECT_EQ(handle, -1);
}

}  // namespace
