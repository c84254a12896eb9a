// A live-view session that records what the engine asks of it.
#ifndef FAKE_PREVIEW_SESSION_H
#define FAKE_PREVIEW_SESSION_H

#include <atomic>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/preview/NetPreviewSessionIface.h"

namespace previewtest {

// Implements the live-view session interface by recording calls instead of doing network or player
// work. Calls are counted by name, data is kept as lengths, and the start parameters are stored in
// public members for a test to read. Process-wide atomics steer and watch the fakes: one counts
// living objects, one makes starts fail and one decides whether player calls succeed or answer -2.
// They keep their values between tests, so a test that changes one has to set it back.
inline std::atomic<int> g_alive{0};
// Any value other than 0 makes both start methods return -1; the value itself is not passed on.
inline std::atomic<int> g_startResult{0};
inline std::atomic<int> g_hasPlayer{0};

// A test can preset m_link, m_rtsp, m_osdWord and m_osdResult. The containers have no lock, so a
// test must not read them while another thread calls the session.
class FakePreviewSession : public INetPreviewSession {
public:
    FakePreviewSession() { ++g_alive; }
    ~FakePreviewSession() override { --g_alive; }
    int32_t GetUserID() override { return m_user; }
    int32_t Stop() override {
        ++m_calls["Stop"];
        return 0;
    }
    int32_t Fini() override { return 0; }

    // Stores the ids before it looks at the result, so a refused start still shows what it was
    // given. A failure also sets the last error to 7, which Preview3GStart does not do. The
    // parameter block must not be null.
    int32_t PreviewStart(int32_t handle, const PreviewStartParam *param) override {
        m_handle = handle;
        m_user = param->userId;
        m_channel = param->channel;
        if (g_startResult.load() != 0) {
            GetGlobalCtrl()->SetLastError(7);
            return -1;
        }
        return 0;
    }
    int32_t Preview3GStart(int32_t handle, const PassivePreviewParam *param, CommandDataCallBack sharedRecv,
                           int32_t sharing) override {
        m_handle = handle;
        m_user = param->userId;
        m_channel = param->channel;
        m_sharedRecv = sharedRecv;
        m_sharing = sharing;
        ++m_calls["Preview3GStart"];
        return g_startResult.load() != 0 ? -1 : 0;
    }
    int32_t GetChannel() override { return m_channel; }
    int32_t GetMainLink() override { return m_link; }
    int32_t IsRtsp() override { return m_rtsp; }
    // Adds up lengths only: blocks of 100 and 40 bytes give 140.
    int32_t SaveRealDataBlock(const uint8_t *, uint32_t length) override {
        m_saved += length;
        return 0;
    }
    // Keeps type and length in order of arrival, but not the pointer, so the caller's buffer may
    // go away.
    int32_t Dispatch(uint32_t type, uint8_t *, uint32_t length) override {
        m_dispatched.push_back({type, length});
        return 0;
    }
    int32_t SetRealDataCallBack(PreviewDataCallBack, void *) override { return Count("SetRealDataCallBack"); }
    int32_t SetStandardDataCallBack(PreviewDataCallBack, void *) override { return Count("SetStandardDataCallBack"); }
    int32_t SaveRealData(const char *, int32_t) override { return Count("SaveRealData"); }
    int32_t StopSaveRealData() override { return Count("StopSaveRealData"); }
    int32_t CapturePicture(const char *) override { return Count("CapturePicture"); }
    int32_t CapturePictureBlock(const char *, intptr_t) override { return Count("CapturePictureBlock"); }
    // Without a player the word is left unwritten. With one it is written even if m_osdResult is
    // set to a failure.
    int32_t GetPlayerSpecialData(uint32_t *word) override {
        if (!g_hasPlayer) return -2;
        *word = m_osdWord;
        return m_osdResult;
    }
    int32_t RealPlayPause() override { return Player("RealPlayPause"); }
    // Counted with or without a player, unlike the pause and sound calls, which go through Player.
    int32_t RealPlayRestart(const PreviewDisplayParam *) override { return Count("RealPlayRestart"); }
    int32_t SetPlayerBufNumber(uint32_t) override { return Count("SetPlayerBufNumber"); }
    int32_t ThrowBFrame(uint32_t) override { return Count("ThrowBFrame"); }
    int32_t PlaySound() override { return Player("PlaySound"); }
    int32_t PlaySoundShare() override { return Player("PlaySoundShare"); }
    int32_t StopSound() override { return Player("StopSound"); }
    int32_t StopSoundShare() override { return Player("StopSoundShare"); }
    int32_t SetVolume(uint16_t) override { return Player("SetVolume"); }
    int32_t GetPlayerPort(int32_t *port) override {
        if (!g_hasPlayer) return -2;
        *port = 33;
        return 0;
    }
    int32_t RigisterDrawFun(PreviewDrawCallBack, void *) override { return Player("RigisterDrawFun"); }
    int32_t ResetParaCard(const PreviewDisplayParam *) override { return Player("ResetParaCard"); }
    int32_t CapturePictureCard(const char *) override { return Player("CapturePictureCard"); }
    int32_t GetChanHandleCard(intptr_t *) override { return Player("GetChanHandleCard"); }
    int32_t AudioPreviewCard(int32_t) override { return Player("AudioPreviewCard"); }

    int32_t Count(const char *name) {
        ++m_calls[name];
        return 0;
    }
    // A call refused with -2 is not counted, so m_calls shows only those that found a player.
    int32_t Player(const char *name) {
        if (!g_hasPlayer) return -2;
        return Count(name);
    }

    int32_t m_handle = -1;
    int32_t m_user = -1;
    int32_t m_channel = -1;
    int32_t m_link = -1;
    int32_t m_rtsp = 0;
    uint32_t m_osdWord = 0;
    int32_t m_osdResult = 0;
    CommandDataCallBack m_sharedRecv = nullptr;
    int32_t m_sharing = 0;
    uint32_t m_saved = 0;
    std::vector<std::pair<uint32_t, uint32_t>> m_dispatched;
    std::map<std::string, int> m_calls;
};

// Builds the object in the caller's block, which must be large enough and aligned for it. The
// block stays the caller's, so the object is ended by a destructor call and not by delete.
inline INetPreviewSession *MakeFake(void *block) { return new (block) FakePreviewSession(); }

}  // namespace previewtest

#endif  // FAKE_PREVIEW_SESSION_H
