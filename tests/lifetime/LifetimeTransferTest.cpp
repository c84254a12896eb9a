// Transfer sessions ended from inside their own callbacks: the picture view
// (screen pictures and picture previews), the device-side upgrade, the file
// download to a callback and the face-database search. From the first
// callback the application calls the session's own stop export or logs the
// user out; the call returns its result there, no callback follows it, and
// the session and the link it used are freed once the callback is back (a picture view outlives
// the logout and ends by its own stop afterwards). Plus the replacement of
// the picture callback from inside that callback while another thread stops
// the session.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "DevSimAudioFile.h"
#include "DevSimFaceSearch.h"
#include "DevSimPicture.h"
#include "DevSimUpgrade.h"
#include "InsideCallProbe.h"
#include "LoginTestUtil.h"
#include "WaitDeadline.h"
#include "base/common/SessionLifetime.h"
#include "module/transfer/AudioUpDownEngine.h"
#include "module/transfer/DVCSUpgradeEngine.h"
#include "module/transfer/FaceSearchEngine.h"
#include "module/transfer/PicUploadEngine.h"

namespace {

using logintest::LastError;
using Bytes = std::vector<uint8_t>;

constexpr int kGuardMs = 20000;

using lifetimetest::Ending;
using lifetimetest::InsideCallProbe;
using lifetimetest::Name;

void CALLBACK OnPicture(LONG, DWORD, BYTE *, DWORD, void *user) { static_cast<InsideCallProbe *>(user)->Enter(); }
void CALLBACK OnPictureIgnored(LONG, DWORD, BYTE *, DWORD, void *) {}
void CALLBACK OnUpgrade(LONG, void *, DWORD, void *user) { static_cast<InsideCallProbe *>(user)->Enter(); }
void CALLBACK OnDownload(LONG, LONG, char *, DWORD, void *user) { static_cast<InsideCallProbe *>(user)->Enter(); }
void CALLBACK OnFaceRecord(LONG, DWORD, DWORD, char *, DWORD, void *user) {
    static_cast<InsideCallProbe *>(user)->Enter();
}

Bytes Text(const char *s) { return Bytes(s, s + strlen(s)); }

Bytes UpgradeRecord() {
    Bytes record(56, 0);
    record[0] = 56;  // the size field, host order
    return record;
}

class LifetimeTransferTest : public logintest::LoginTest {
protected:
    void TearDown() override {
        EndDevice();
        logintest::LoginTest::TearDown();
    }
    void EndDevice() {
        if (m_user >= 0) NET_VIG_Logout_V30(m_user);
        m_user = -1;
        if (m_sim) m_sim->Stop();
    }

    // A simulated device with the handler that `install` puts on it; the user.
    LONG StartTransferDevice(const std::function<void(devsim::Simulator &)> &install) {
        StartDevice(devsim::LoginConfig());
        install(*m_sim);
        m_user = LoginAdmin();
        return m_user;
    }

    LONG m_user = -1;
};

constexpr uint32_t kAudioIndex = 3;

// The devices of the session kinds. Each keeps its handler alive as long as the simulator.
void InstallPictureSource(devsim::Simulator &sim) {
    devsim::PicturePreviewConfig preview;
    for (int i = 0; i < 5; ++i) preview.payloads.push_back(devsim::PicturePayload(1, Text("picture")));
    devsim::PicturePreviewSource::Create(preview)->Install(sim);
}
void InstallUpgradeDevice(devsim::Simulator &sim) {
    devsim::UpgradeConfig upgrade;
    upgrade.deviceReports = {10, 50, 90};
    devsim::UpgradeDevice::Create(upgrade)->Install(sim);
}
void InstallAudioStore(devsim::Simulator &sim) {
    auto store = devsim::AudioStoreDevice::Create(devsim::AudioStoreConfig());
    store->Store(kAudioIndex, Bytes(5000, 0x5A));  // five data packets
    store->Install(sim);
}
void InstallFaceDb(devsim::Simulator &sim) { devsim::FaceDbDevice::Create(devsim::FaceDbConfig())->Install(sim); }

// A session kind: its device, its start with a callback that reaches
// `inside`, its own stop export, its module's session count and whether a
// logout ends it (picture-view links are counted for the login under a
// module that nothing closes at a logout, so they outlive it).
struct SessionKind {
    const char *name;
    bool logoutEnds;
    std::function<void(devsim::Simulator &)> install;
    std::function<LONG(LONG user, InsideCallProbe *inside)> start;
    std::function<BOOL(LONG user, LONG handle)> stop;
    std::function<int32_t()> sessions;
};

std::vector<SessionKind> Kinds() {
    static Bytes s_upgradeRecord = UpgradeRecord();
    static Bytes s_previewRecord = [] {
        Bytes r(56, 0);
        r[0] = 56;
        return r;
    }();
    static Bytes s_faceCondition(328, 0);
    const auto pictures = [] { return CPicUploadEngine::GetSessionCount(); };
    return {
        {"screen picture", false, &InstallPictureSource,
         [](LONG u, InsideCallProbe *in) { return NET_VIG_StartScreenPic(u, 1, &OnPicture, in); },
         [](LONG, LONG h) { return NET_VIG_StopScreenPic(h); }, pictures},
        {"picture preview", false, &InstallPictureSource,
         [](LONG u, InsideCallProbe *in) { return NET_VIG_StartPicPreview(u, s_previewRecord.data(), &OnPicture, in); },
         [](LONG, LONG h) { return NET_VIG_CloseUploadHandle(h); }, pictures},
        {"device-side upgrade", true, &InstallUpgradeDevice,
         [](LONG u, InsideCallProbe *in) { return NET_VIG_StartUpgrade(u, s_upgradeRecord.data(), &OnUpgrade, in); },
         [](LONG u, LONG h) { return NET_VIG_StopUpgrade(u, s_upgradeRecord.data(), h); },
         [] { return CDVCSUpgradeEngine::GetSessionCount(); }},
        {"file download to a callback", true, &InstallAudioStore,
         [](LONG u, InsideCallProbe *in) {
             AudioDownloadFileParam p;
             memset(&p, 0, sizeof(p));
             p.byDestination = 2;
             p.byAudioIndex = kAudioIndex;
             p.fnDataCallBack = &OnDownload;
             p.pUser = in;
             return NET_VIG_StartDownloadFile(u, &p);
         },
         [](LONG, LONG h) { return NET_VIG_StopDownloadFile(h); },
         [] { return CAudioUploadDownloadEngine::GetSessionCount(); }},
        {"face database search", true, &InstallFaceDb,
         [](LONG u, InsideCallProbe *in) { return NET_VIG_SearchFaceDB(u, s_faceCondition.data(), &OnFaceRecord, in); },
         [](LONG, LONG h) { return NET_VIG_StopSearchDB(h); },
         [] { return CFaceSearchEngine::GetSessionCount(); }},
    };
}

TEST_F(LifetimeTransferTest, AStopOrLogoutFromInsideTheCallbackEndsTheSession) {
    for (const SessionKind &kind : Kinds()) {
        for (Ending action : {Ending::OwnStop, Ending::Logout}) {
            SCOPED_TRACE(std::string(kind.name) + ", " + Name(action));
            const LONG u = StartTransferDevice(kind.install);
            ASSERT_GE(u, 0);
            InsideCallProbe inside(action, u, [&](LONG handle) { return kind.stop(u, handle); });
            const LONG h = kind.start(u, &inside);
            ASSERT_GE(h, 0) << LastError();
            inside.Arm(h);
            ASSERT_TRUE(inside.WaitReturned()) << "the call from inside the callback never returned";
            EXPECT_TRUE(inside.Result()) << inside.Error();
            if (action == Ending::Logout) m_user = -1;
            if (action == Ending::Logout && !kind.logoutEnds) {
                // The session outlives the logout and still ends by its own stop.
                EXPECT_EQ(kind.sessions(), 1);
                EXPECT_TRUE(kind.stop(u, h)) << LastError();
                EXPECT_EQ(kind.sessions(), 0);
                EndDevice();
                continue;
            }
            // The session and its link are freed on a thread of their own once the callback is back; it ends.
            EXPECT_TRUE(WaitForLaterWork(kGuardMs * kWaitScale));
            EXPECT_EQ(kind.sessions(), 0);
            EXPECT_EQ(inside.Late(), 0);
            if (action == Ending::OwnStop) {
                EXPECT_FALSE(kind.stop(u, h));
            }
            EndDevice();
        }
    }
}

// The application replaces the picture callback from inside it while another
// thread stops the session: the stop waits for the callback, so the
// replacement must not wait for the stop.
TEST_F(LifetimeTransferTest, TheCallbackReplacedFromInsideWhileAnotherThreadStops) {
    const LONG u = StartTransferDevice(&InstallPictureSource);
    ASSERT_GE(u, 0);
    struct Meeting {
        std::mutex lock;
        std::condition_variable changed;
        LONG handle = -1;
        bool inCallback = false;
        bool setterReturned = false;
        BOOL setterResult = TRUE;
        DWORD setterError = 0;
        bool stopReturned = false;
    } meeting;
    const auto onPicture = [](LONG handle, DWORD, BYTE *, DWORD, void *user) {
        Meeting *m = static_cast<Meeting *>(user);
        {
            std::unique_lock<std::mutex> lock(m->lock);
            if (m->inCallback) return;  // only the first delivery meets the stop
            m->inCallback = true;
            m->changed.notify_all();
        }
        // The stop has begun once the slot no longer names a user; it waits
        // for this callback from then on.
        const auto deadline = WaitDeadline(kGuardMs);
        while (CPicUploadEngine::GetSlotUser(handle) != -1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const BOOL result = NET_VIG_SetPicViewDataCallBack(handle, &OnPictureIgnored, nullptr);
        const DWORD error = NET_VIG_GetLastError();
        std::lock_guard<std::mutex> guard(m->lock);
        m->setterReturned = true;
        m->setterResult = result;
        m->setterError = error;
        m->changed.notify_all();
    };
    const LONG h = NET_VIG_StartScreenPic(u, 1, onPicture, &meeting);
    ASSERT_GE(h, 0) << LastError();
    {
        std::unique_lock<std::mutex> lock(meeting.lock);
        ASSERT_TRUE(meeting.changed.wait_until(lock, WaitDeadline(kGuardMs), [&] { return meeting.inCallback; }));
    }
    BOOL stopped = FALSE;
    std::thread stopper([&] {
        stopped = NET_VIG_StopScreenPic(h);
        std::lock_guard<std::mutex> guard(meeting.lock);
        meeting.stopReturned = true;
        meeting.changed.notify_all();
    });
    bool bothReturned;
    {
        std::unique_lock<std::mutex> lock(meeting.lock);
        bothReturned = meeting.changed.wait_until(lock, WaitDeadline(kGuardMs),
                                                  [&] { return meeting.setterReturned && meeting.stopReturned; });
    }
    if (!bothReturned) {
        // The two threads wait for each other: nothing of the library can be used or ended any more.
        fprintf(stderr, "the replacement of the callback and the stop wait for each other\n");
        abort();
    }
    stopper.join();
    EXPECT_TRUE(stopped);
    // The session was being stopped: there is no session to give the callback to.
    EXPECT_FALSE(meeting.setterResult);
    EXPECT_EQ(meeting.setterError, 12u);
    EXPECT_EQ(CPicUploadEngine::GetSessionCount(), 0);
}

}  // namespace
