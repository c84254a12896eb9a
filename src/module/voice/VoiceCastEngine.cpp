// The broadcast capture (open, close, per-block coding and hand-out) and the
// adding and removing of targets.
#include "module/voice/VoiceCastEngine.h"

#include <string.h>

#include <new>

#include "Brevant.h"
#include "base/codec/VoiceCodecFrame.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/voice/AudioMonopolize.h"

namespace {

constexpr uint32_t kNarrowSamples = 320;  // 40 ms at 8 kHz
constexpr SdkErrorCode kErrSoundDevice = 30;  // the sound device cannot be opened

// Records the error and returns -1, so that a failing path ends in one statement.
int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

}  // namespace

CVoiceCastEngine::CVoiceCastEngine() {
    // Uncompressed 16-bit mono at 16 kHz: 2 bytes per sample, hence 32000 bytes per second. These
    // fields depend on each other and must change together; OnBlock's halving to 8 kHz relies on
    // the rate too.
    m_format.wFormatTag = 1;
    m_format.nChannels = 1;
    m_format.nSamplesPerSec = 16000;
    m_format.nAvgBytesPerSec = 32000;
    m_format.nBlockAlign = 2;
    m_format.wBitsPerSample = 16;
    m_format.cbSize = 0;
    // The logout close goes through the engine so that no capture pass
    // still feeds a target that the close destroys.
    RegisterFuncCloseUIDLink(kModuleId, &CVoiceCastEngine::ForceCloseUser);
}

CVoiceCastEngine::~CVoiceCastEngine() { CloseCapture(); }

bool CVoiceCastEngine::Idle() const { return Module::GetUseCount() == 0; }

// Takes the capture lock, so it waits while a start is still opening the device.
bool CVoiceCastEngine::CaptureOpen() const {
    std::lock_guard<std::mutex> guard(m_captureLock);
    return m_capture != nullptr;
}

// ---- capture ---------------------------------------------------------------------------

int32_t CVoiceCastEngine::ClientAudioStart(VoiceCastDataCallBack callback, void *user) {
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    // Held until the start has succeeded or failed, so a close from another thread, or from the
    // first block's callback, waits and then finds the finished capture.
    std::lock_guard<std::mutex> guard(m_captureLock);
    // Also turns away a second start: the broadcast already owns the input then, so m_capture is
    // not overwritten.
    if (EnterAudioIn(kAudioInOwnerBroadcast) != 0) return -1;  // 69
    Capture *capture = new (std::nothrow) Capture;
    if (!capture) {
        LeaveAudioIn(kAudioInOwnerBroadcast);
        return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
    capture->engine = this;
    capture->g722Encoder = InitG722Encoder();
    void *instance = nullptr;
    // The G.726 coder is not tried once the G.722 coder has failed. Its two results are both kept:
    // the instance is needed for encoding, the state for the release.
    const intptr_t state = capture->g722Encoder == kNoCodecHandle ? kNoCodecHandle : InitG726Encoder(&instance);
    capture->g726Encoder = instance;
    capture->g726State = state;
    if (capture->g722Encoder == kNoCodecHandle || state == kNoCodecHandle) {
        ReleaseCoders(capture);
        LeaveAudioIn(kAudioInOwnerBroadcast);
        return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
    // Set before the capture runs: its first block already goes to the callback.
    capture->callback = callback;
    capture->user = user;
    capture->wave = CreateWaveIn(&m_format, kBlockBytes, &CVoiceCastEngine::CaptureHandler, capture);
    if (!capture->wave) {
        // The error is read before the cleanup, which could replace it, and set again by Fail.
        // Code 30 is the preset for when the call supplies none.
        SdkErrorCode error = kErrSoundDevice;
        GetGlobalCtrl()->GetLastError(&error);
        ReleaseCoders(capture);
        LeaveAudioIn(kAudioInOwnerBroadcast);
        return Fail(error);
    }
    m_capture = capture;
    return 0;
}

// Deletes the capture as well, so it may run only when no capture thread can use it any more:
// after FreeWaveIn, or when the device never opened.
void CVoiceCastEngine::ReleaseCoders(Capture *capture) {
    ReleaseG722Encoder(capture->g722Encoder);
    ReleaseG726Encoder(capture->g726State);
    delete capture;
}

void CVoiceCastEngine::CloseCapture() {
    Capture *capture;
    {
        // The pointer is detached under the lock, so only one of two simultaneous closers gets it.
        // The device is freed outside the lock: FreeWaveIn waits for the capture thread, whose
        // callback may itself be waiting for this lock.
        std::lock_guard<std::mutex> guard(m_captureLock);
        capture = m_capture;
        m_capture = nullptr;
    }
    if (!capture) {
        // Without an open capture only the broadcast's own hold is given back.
        SdkErrorCode kept = NET_VIG_NOERROR;
        // LeaveAudioIn sets an error when the broadcast holds nothing, so the caller's last error
        // is saved and put back around it.
        GetGlobalCtrl()->GetLastError(&kept);
        LeaveAudioIn(kAudioInOwnerBroadcast);
        SetSdkLastError(kept);
        return;
    }
    // From inside the capture's own callback the running block is its last
    // one, and the callback's caller touches the capture no more; from any
    // other thread this returns once the capture thread is gone.
    CCallbackScope::StopInside(capture);
    // The device goes first because its thread uses the coders. The input is given back last, so
    // that another owner cannot take it while this capture is still open.
    FreeWaveIn(capture->wave);
    ReleaseCoders(capture);
    LeaveAudioIn(kAudioInOwnerBroadcast);
}

int32_t CVoiceCastEngine::ClientAudioStop() {
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    // The capture ends before the targets are removed, so no new block is coded for them. Results
    // of the single removals do not affect the return value.
    CloseCapture();
    for (int32_t slot = 0; slot < kMaxSessions; ++slot)
        if (Module::GetSessionUnchecked(slot)) DelDevice(slot);
    return 0;
}

// `user` is the Capture that ClientAudioStart passed to CreateWaveIn; it leads back to the engine.
void CVoiceCastEngine::CaptureHandler(char *buffer, uint32_t bytes, void *user) {
    Capture *capture = static_cast<Capture *>(user);
    capture->engine->OnBlock(capture, buffer, bytes);
}

void CVoiceCastEngine::OnBlock(Capture *capture, char *buffer, uint32_t bytes) {
    // The application gets the block before the size check and before m_feedLock is taken. It may
    // therefore call ClientAudioStop from here, which needs that lock exclusively.
    if (VoiceCastDataCallBack callback = capture->callback) {
        CCallbackScope scope(capture);
        callback(buffer, bytes, capture->user);
        if (scope.Stopped()) return;  // the capture is closed and gone
    }
    if (bytes != kBlockBytes) {
        SDK_DEBUG("Voicecast capture block of %u bytes dropped", bytes);
        return;
    }
    uint8_t *block = capture->lastBlock;
    memcpy(block, buffer, kBlockBytes);
    // 8 kHz by keeping the first sample of every pair.
    int16_t wide[kBlockBytes / 2];
    // Copied rather than cast, since a byte buffer need not be aligned for 16-bit samples.
    memcpy(wide, block, sizeof(wide));
    int16_t narrow[kNarrowSamples];
    // Takes wide[0], wide[2] and so on up to wide[638], without filtering.
    for (uint32_t i = 0; i < kNarrowSamples; ++i) narrow[i] = wide[2 * i];
    uint8_t mulaw[kNarrowSamples];
    uint8_t alaw[kNarrowSamples];
    uint8_t g722[kG722CodedBytes] = {};
    uint8_t g726[kG726CodedBytes] = {};
    // Each block is coded once per format, however many targets listen. The G.722 and G.726 coders
    // belong to the capture, so all targets of a format share one continuous stream.
    EncodeG711Frame(0, kNarrowSamples, narrow, mulaw);
    EncodeG711Frame(1, kNarrowSamples, narrow, alaw);
    EncodeG722Frame(capture->g722Encoder, block, g722);
    G726EncProcessParam param;
    memset(&param, 0, sizeof(param));
    param.input = narrow;
    param.output = g726;
    param.firstFrame = capture->g726FirstFrame;
    EncodeG726Frame(capture->g726Encoder, &param);
    // Cleared only after a block was coded; a dropped block leaves the mark for the next one.
    capture->g726FirstFrame = 0;

    // Held for the whole pass, so StopFeeding cannot return while a session found here is still in
    // use.
    std::shared_lock<std::shared_mutex> pass(m_feedLock);
    for (int32_t slot = 0; slot < kMaxSessions; ++slot) {
        if (!m_feed[slot].load()) continue;
        CVoiceCastSession *session = Module::GetSessionUnchecked(slot);
        if (!session || !session->Sending()) continue;
        switch (session->AudioType()) {
        case VOICE_AUDIO_ULAW: session->SetPacket(mulaw, sizeof(mulaw)); break;
        case VOICE_AUDIO_ALAW: session->SetPacket(alaw, sizeof(alaw)); break;
        case VOICE_AUDIO_G726: session->SetPacket(g726, sizeof(g726)); break;
        // Any other audio type receives G.722.
        default: session->SetPacket(g722, sizeof(g722)); break;
        }
    }
}

// ---- targets ---------------------------------------------------------------------------

void CVoiceCastEngine::StopFeeding(int32_t slot, int32_t user) {
    // Waits for a running pass to end. After the return no pass feeds the cleared slots, so their
    // sessions may be destroyed.
    std::unique_lock<std::shared_mutex> exclusive(m_feedLock);
    // A slot of 0 or more decides alone and `user` is ignored. With slot -1, user 3 clears the
    // slots of user 3, and user -1 clears them all.
    if (slot >= 0) {
        m_feed[slot].store(0);
        return;
    }
    for (int32_t k = 0; k < kMaxSessions; ++k)
        if (user == -1 || Module::GetSlotUser(k) == user) m_feed[k].store(0);
}

int32_t CVoiceCastEngine::AddDevice(int32_t userId, uint32_t command, uint32_t channel, int32_t *handle) {
    // Preset so that every failure leaves -1 in the caller's handle.
    if (handle) *handle = -1;
    int32_t slot = -1;
    const int32_t result = Module::CreateSession(&slot, [&](CVoiceCastSession *session, int32_t index) {
        if (session->Init(index, userId, command, channel) != 0) return -1;
        return session->Start();
    });
    if (result != 0) return -1;
    {
        std::shared_lock<std::shared_mutex> pass(m_feedLock);
        // Set only after Init and Start succeeded, so a pass skips a target that is still being
        // set up.
        m_feed[slot].store(1);
    }
    if (handle) *handle = slot;
    return 0;
}

int32_t CVoiceCastEngine::DelDevice(int32_t handle) {
    if (Module::CheckHandle(handle, nullptr) != 0) return -1;
    // Must come before StopSlot, or a pass could still be handing a packet to the session being
    // stopped.
    StopFeeding(handle, -1);
    return Module::StopSlot(handle);
}

int32_t CVoiceCastEngine::DelDeviceByUser(int32_t userId) {
    if (Idle()) return Fail(NET_VIG_ORDER_ERROR);
    if (GetUserCtrl()->CheckUserIndex(userId) != 0) return -1;
    ForceCloseUser(userId);
    return 0;
}

// Static because it is registered as a plain function for the logout close; DelDeviceByUser uses
// the same path. Feeding stops first here too.
int32_t CVoiceCastEngine::ForceCloseUser(int32_t user) {
    GetVoiceCastEngine()->StopFeeding(-1, user);
    return Module::ForceCloseUserSessions(user);
}

// Built on the first call, so it is ready even when another global's initialisation asks for it.
CVoiceCastEngine *GetVoiceCastEngine() {
    static CVoiceCastEngine engine;
    return &engine;
}

namespace {
// The engine registers its per-user close (module 10) when the library loads.
CVoiceCastEngine *const g_voiceCastEngineAtLoad = GetVoiceCastEngine();
}  // namespace
