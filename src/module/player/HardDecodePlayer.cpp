/*
 * Drives one channel of the decode card for a player. The object keeps the index that TakeChannel
 * obtained from the card table, and the methods that work on the channel look up its current
 * handle and pass it to a function from the bound library table. Most of them go through Call or
 * Query, which store the raw card result and turn a failure into an SDK error code. The destructor
 * gives the channel back.
 */
#include "module/player/HardDecodePlayer.h"

#include "Decaro.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/HardDecodeCard.h"
#include "module/player/HardPlayerDLinker.h"

namespace {

constexpr SdkErrorCode kErrorFunctionMissing = 67;
constexpr SdkErrorCode kErrorCardCall = 68;
// Stream open modes of the card: paced like a file, or real time.
constexpr uint32_t kCardModeFile = 0;
constexpr uint32_t kCardModeRealTime = 3;

HardPlayerFunctionTable &Fns() { return *GetHardPlayerFunctions(); }

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

// The display record from six pointer-sized values in the card's order.
DECARO_DISPLAY_PARA Record(const uintptr_t values[6]) {
    DECARO_DISPLAY_PARA record{};
    record.nCardWord[0] = static_cast<int32_t>(values[0]);
    record.nCardWord[1] = static_cast<int32_t>(values[1]);
    // Slots 2 to 5 become regions 0 to 3. Every slot is narrowed to 32 bits on the way.
    for (int i = 0; i < 4; ++i) record.nRegion[i] = static_cast<int32_t>(values[2 + i]);
    record.nReserved = 0;
    return record;
}

}  // namespace

// Built on the first call; later calls return the same pool.
CMemoryPool &HardPlayerPool() {
    static CMemoryPool pool(sizeof(IHardDecodePlayer), 64, 64);
    return pool;
}

// Giving the channel back only clears its in-use flag. The handle stays open in the card table,
// ready for the next player that takes this index.
IHardDecodePlayer::~IHardDecodePlayer() {
    if (m_channel >= 0) CardGiveChannel(m_channel);
    m_channel = -1;
}

// A negative index asks for the first free channel: with 0 and 1 in use, -1 yields 2. m_channel
// changes only on success, so a failed attempt leaves nothing for the destructor to give back.
int32_t IHardDecodePlayer::TakeChannel(int32_t channelIndex) {
    const int32_t index = CardTakeChannel(channelIndex);
    if (index < 0) return -1;
    m_channel = index;
    return 0;
}

// Looked up afresh for each call rather than cached, because a DSP reset replaces the handle in
// the table with -1. A negative m_channel also gives -1.
int32_t IHardDecodePlayer::Handle() const { return CardChannelHandle(m_channel); }

// Puts the channel handle in front of the given arguments. An unbound function fails with 67
// before anything is recorded, so the stored card result still belongs to an earlier call.
template <typename Fn, typename... Args>
int32_t IHardDecodePlayer::Call(Fn fn, Args... args) {
    if (!fn) return Fail(kErrorFunctionMissing);
    const int32_t result = fn(Handle(), args...);
    CardRecordResult(result);
    return result == 0 ? 0 : Fail(kErrorCardCall);
}

// Like Call, but for functions that write one value through a pointer. The caller picks the value
// that means failure; where that is 0, the return value alone does not tell a failure from a real
// zero.
template <typename T, typename Fn>
T IHardDecodePlayer::Query(Fn fn, T failed) {
    if (!fn) {
        SetSdkLastError(kErrorFunctionMissing);
        return failed;
    }
    int32_t value = 0;
    const int32_t result = fn(Handle(), &value);
    CardRecordResult(result);
    if (result != 0) {
        SetSdkLastError(kErrorCardCall);
        return failed;
    }
    return static_cast<T>(value);
}

int32_t IHardDecodePlayer::OpenFile(const char *path) { return Call(Fns().HW_OpenFile, path); }
int32_t IHardDecodePlayer::CloseFile() { return Call(Fns().HW_CloseFile); }

// Only mode 1 selects file pacing; every other value, 0 included, selects real time.
int32_t IHardDecodePlayer::SetStreamOpenMode(uint32_t mode) {
    return Call(Fns().HW_SetStreamOpenMode, mode == 1 ? kCardModeFile : kCardModeRealTime);
}

int32_t IHardDecodePlayer::OpenStream(const uint8_t *header, uint32_t length) {
    return Call(Fns().HW_OpenStream, header, length);
}
int32_t IHardDecodePlayer::CloseStream() { return Call(Fns().HW_CloseStream); }

int32_t IHardDecodePlayer::OpenStreamEx(const uint8_t *header, uint32_t length) {
    return Call(Fns().HW_OpenStreamEx, header, length);
}
int32_t IHardDecodePlayer::CloseStreamEx() { return Call(Fns().HW_CloseStreamEx); }

int32_t IHardDecodePlayer::Play(void *target) {
    auto setDisplay = Fns().HW_SetDisplayPara;
    auto play = Fns().HW_Play;
    // Both functions are checked before the first card call, so a missing play function leaves the
    // display settings untouched.
    if (!setDisplay || !play) return Fail(kErrorFunctionMissing);
    if (!target) return Fail(NET_VIG_PARAMETER_ERROR);
    // The session holds the four region values first and the two card words
    // after them; the card wants the card words first.
    const uintptr_t *held = static_cast<const uintptr_t *>(target);
    // Held values {10, 20, 300, 200, 7, 8} become {7, 8, 10, 20, 300, 200}, which gives card words
    // 7 and 8 and region 10, 20, 300, 200.
    const uintptr_t values[6] = {held[4], held[5], held[0], held[1], held[2], held[3]};
    DECARO_DISPLAY_PARA record = Record(values);
    const int32_t result = setDisplay(Handle(), &record);
    CardRecordResult(result);
    if (result != 0) {
        SDK_DEBUG("card channel [%d] HW_SetDisplayPara[%d-%d-%d-%d] failed[%#08x]", (int)m_channel,
                  (int)record.nRegion[0], (int)record.nRegion[1], (int)record.nRegion[2], (int)record.nRegion[3],
                  (unsigned)result);
        return Fail(kErrorCardCall);
    }
    return Call(play);
}

int32_t IHardDecodePlayer::Stop() { return Call(Fns().HW_Stop); }

int32_t IHardDecodePlayer::InputData(const uint8_t *buffer, uint32_t length) {
    auto fn = Fns().HW_InputData;
    if (!fn) return Fail(kErrorFunctionMissing);
    // Not recorded: the result is a byte count, not a card result.
    const int32_t accepted = fn(Handle(), buffer, length);
    // Zero accepted bytes counts as a refusal and gives -1 with error 68.
    return accepted != 0 ? accepted : Fail(kErrorCardCall);
}

int32_t IHardDecodePlayer::InputAudioData(const uint8_t *buffer, uint32_t length) {
    return Call(Fns().HW_InputAudioData, buffer, length);
}

int32_t IHardDecodePlayer::SetAudioPreview(int32_t on) {
    auto output = Fns().SetDecoderAudioOutput;
    auto preview = Fns().HW_SetAudioPreview;
    if (!output || !preview) return Fail(kErrorFunctionMissing);
    // Switching on first routes the decoder's sound to an output numbered by half the handle:
    // handles 6 and 7 both use output 3. If that is refused the preview is not touched. Switching
    // off skips the routing.
    if (on) {
        const int32_t handle = Handle();
        const int32_t result = output(handle, 1, handle >> 1);
        CardRecordResult(result);
        if (result != 0) return Fail(kErrorCardCall);
    }
    return Call(preview, on);
}

int32_t IHardDecodePlayer::GetPictureSize(int32_t *width, int32_t *height) {
    return Call(Fns().HW_GetPictureSize, width, height);
}

int32_t IHardDecodePlayer::GetYV12Image(uint8_t *buffer, uint32_t size) {
    return Call(Fns().HW_GetYV12Image, buffer, size);
}

// Expects the six values already in card order, card words first, unlike Play. A null record is
// passed on to the card as null.
int32_t IHardDecodePlayer::SetDisplayPara(void *displayRecord) {
    if (!displayRecord) return Call(Fns().HW_SetDisplayPara, static_cast<const DECARO_DISPLAY_PARA *>(nullptr));
    DECARO_DISPLAY_PARA record = Record(static_cast<const uintptr_t *>(displayRecord));
    return Call(Fns().HW_SetDisplayPara, static_cast<const DECARO_DISPLAY_PARA *>(&record));
}

// The sound flag follows the card: it changes only after the call succeeded, here and in
// StopSound.
int32_t IHardDecodePlayer::PlaySound() {
    if (Call(Fns().HW_PlaySound) != 0) return -1;
    m_sound.store(1);
    return 0;
}

int32_t IHardDecodePlayer::StopSound() {
    if (Call(Fns().HW_StopSound) != 0) return -1;
    m_sound.store(0);
    return 0;
}

int32_t IHardDecodePlayer::SetVolume(uint16_t volume) { return Call(Fns().HW_SetVolume, volume); }

uint32_t IHardDecodePlayer::GetPlayedTime() { return Query<uint32_t>(Fns().HW_GetCurrentFrameTime, 0u); }
uint32_t IHardDecodePlayer::GetPlayedFrames() { return Query<uint32_t>(Fns().HW_GetPlayedFrames, 0u); }
// Reads the same card function as GetPlayedTime but reports failure as -1 instead of 0.
int32_t IHardDecodePlayer::GetSpecialData() { return Query<int32_t>(Fns().HW_GetCurrentFrameTime, -1); }
uint32_t IHardDecodePlayer::GetFileTime() { return Query<uint32_t>(Fns().HW_GetFileTime, 0u); }
uint32_t IHardDecodePlayer::GetFileTotalFrames() { return Query<uint32_t>(Fns().HW_GetFileTotalFrames, 0u); }

// A null callback unregisters the current one. Both functions must be bound, whichever is needed.
int32_t IHardDecodePlayer::RigisterDrawFun(PlayerDrawFun callBack, void *user) {
    auto registerFn = Fns().HW_RegisterDrawFun;
    auto stopFn = Fns().HW_StopRegisterDrawFun;
    if (!registerFn || !stopFn) return Fail(kErrorFunctionMissing);
    if (!callBack) return Call(stopFn);
    return Call(registerFn, static_cast<DECARO_DRAW_CALLBACK>(callBack), user);
}

int32_t IHardDecodePlayer::Pause() { return Call(Fns().HW_Pause, 1u); }
int32_t IHardDecodePlayer::Resume() { return Call(Fns().HW_Pause, 0u); }

float IHardDecodePlayer::GetPlayPos() {
    auto fn = Fns().HW_GetPlayPos;
    if (!fn) {
        SetSdkLastError(kErrorFunctionMissing);
        return 0.0f;
    }
    uint32_t percent = 0;
    const int32_t result = fn(Handle(), &percent);
    CardRecordResult(result);
    if (result != 0) {
        SetSdkLastError(kErrorCardCall);
        return 0.0f;
    }
    // The card counts in whole per cent: 37 becomes 0.37.
    return static_cast<float>(percent) * 0.01f;
}

// Fractions of a per cent are lost: 0.375 becomes 3750, then 37, so the card is sent 37.
int32_t IHardDecodePlayer::SetPlayPos(float position) {
    // Whole per cent: the position times 10000, cut, divided by 100.
    const int32_t percent = static_cast<int32_t>(position * 10000.0f) / 100;
    return Call(Fns().HW_SetPlayPos, static_cast<uint32_t>(percent));
}

// The unnamed fifth parameter is ignored. Call cannot be used because it would pass the handle
// first, so the result is recorded here.
int32_t IHardDecodePlayer::ConvertToBmpFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t,
                                            const char *path) {
    auto fn = Fns().HW_ConvertToBmpFile;
    if (!fn) return Fail(kErrorFunctionMissing);
    // The card converts without a channel: no handle goes with the call.
    const int32_t result = fn(picture, size, width, height, path, 0);
    CardRecordResult(result);
    return result == 0 ? 0 : Fail(kErrorCardCall);
}

// Reports the table index, not the card handle; a null pointer is ignored and still returns 0.
int32_t IHardDecodePlayer::GetPort(int32_t *port) {
    if (port) *port = m_channel;
    return 0;
}

int32_t IHardDecodePlayer::GetChannelHandle(int32_t *handle) {
    if (handle) *handle = Handle();
    return 0;
}

// Returns the raw result of the last recorded card call in the whole process, which may come from
// another player. Codes 67 and 68 are in the SDK's last error instead.
uint32_t IHardDecodePlayer::GetLastError() { return static_cast<uint32_t>(CardLastResult()); }
