/*
 * Forwards the operations of one soft-decode player to the play-control library, which knows the
 * player by its port. TakePort must succeed first: it claims the port and enters the player in a
 * process-wide table. Call then tests the bound function, runs it with the port and turns a
 * failure into the thread's last error. File-end, decoded and display callbacks run the other way:
 * the library calls an adapter with a port, the adapter finds the player in the table, and a
 * Deliver method calls the function stored in the player's slot.
 */
#include "module/player/SoftDecodePlayer.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/SoftPlayerCaps.h"
#include "module/player/SoftPlayerDLinker.h"

namespace {

constexpr SdkErrorCode kPlayerCallFailed = 51;
// Added to the library's own error code, so library code 7 becomes last error 507.
constexpr SdkErrorCode kPlayerErrorBase = 500;
// Source buffer of every opened stream.
constexpr DWORD kSourceBufferSize = 0x200000;

// The player of each play port, for the callback adapters.
std::atomic<ISoftDecodePlayer *> SoftPlayerPortTable[kSoftPlayerMaxPorts];

// The table's entries are null for names the library lacks, so each user tests its entry before
// calling it.
SoftPlayerFunctionTable &Fns() { return *GetSoftPlayerFunctions(); }

// Shortens an address for the log's %#08x: 0x7f12345678 is printed as 0x12345678. The result
// serves only as a label and cannot be turned back into a pointer.
unsigned LowWord(const void *pointer) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(pointer)); }

template <typename Fn>
unsigned LowWordOf(Fn fn) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(fn));
}

// Takes the place of the log lambda in Call where a failure sets the last error but writes no
// line.
struct NoLog {
    void operator()(uint32_t) const {}
};

// The context is the player that registered the callback. Comparing it with the table entry drops
// an end notice meant for an earlier holder of the same port.
void CALLBACK FileEndAdapter(LONG port, void *context) {
    ISoftDecodePlayer *player = SoftPlayerByPort(port);
    if (player && player == context) player->DeliverFileEnd();
}

// This callback carries no context that is used, so the port alone selects the player; a port with
// no table entry drops the picture.
void CALLBACK DecodedAdapter(LONG port, char *buffer, LONG size, VIDMO_FRAME_INFO *frameInfo, LONG, LONG) {
    if (ISoftDecodePlayer *player = SoftPlayerByPort(port)) player->DeliverDecoded(buffer, size, frameInfo);
}

void CALLBACK DisplayAdapter(LONG port, char *buffer, LONG size, LONG width, LONG height, LONG stamp, LONG type,
                             LONG) {
    if (ISoftDecodePlayer *player = SoftPlayerByPort(port))
        player->DeliverDisplay(buffer, size, width, height, stamp, type);
}

}  // namespace

// Blocks of one player's size, 32 per chunk and at most 512. Built on first use;
// CreateSoftDecodePlayer returns null once the pool gives no more.
CMemoryPool &SoftPlayerPool() {
    static CMemoryPool pool(sizeof(ISoftDecodePlayer), 32, 512);
    return pool;
}

// The range test comes before the index because the port arrives from the library. Null also means
// that no player holds the port.
ISoftDecodePlayer *SoftPlayerByPort(int32_t port) {
    if (port < 0 || port >= kSoftPlayerMaxPorts) return nullptr;
    return SoftPlayerPortTable[port].load();
}

// The order matters to a delivery on another thread, which loads the function before the user
// value. Emptying the function first makes a delivery that starts midway find nothing to call, and
// storing the new function last means that its user value is already in place.
template <typename Callback>
void ISoftDecodePlayer::Slot<Callback>::Store(Callback newCallBack, void *newUser) {
    callBack.store(nullptr);
    user.store(newCallBack ? newUser : nullptr);
    callBack.store(newCallBack);
}

// Leaves the player without a port; TakePort is separate so that it can return a failure.
ISoftDecodePlayer::ISoftDecodePlayer() = default;

ISoftDecodePlayer::~ISoftDecodePlayer() {
    if (m_port >= 0) {
        // The entry goes first, so that an adapter running now finds no player.
        SoftPlayerPortTable[m_port].store(nullptr);
        if (auto fn = Fns().Vidmo_FreePort) fn(m_port);
    }
    m_port = -1;
    m_fileEnd.Store(nullptr, nullptr);
    m_decoded.Store(nullptr, nullptr);
    m_display.Store(nullptr, nullptr);
}

// A missing function and a failed call give the same last error, 51; the log tells them apart,
// since a missing function prints as 0. The port is stored before the player enters the table, so
// a callback that finds the player finds it complete.
int32_t ISoftDecodePlayer::TakePort() {
    auto fn = Fns().Vidmo_GetPort;
    LONG port = -1;
    if (fn && fn(&port)) {
        if (port >= 0 && port < kSoftPlayerMaxPorts) {
            m_port = port;
            SoftPlayerPortTable[port].store(this);
            return 0;
        }
        // A port the table cannot hold is given back: no callback could
        // find this player.
        if (auto freePort = Fns().Vidmo_FreePort) freePort(port);
    }
    SetSdkLastError(kPlayerCallFailed);
    SDK_ERROR("ISoftDecodePlayer[%#08x] get player port failed", LowWordOf(fn));
    return -1;
}

// Returns -1 so that callers can return its result directly. A library code of 0 still gives last
// error 500.
int32_t ISoftDecodePlayer::Failed(uint32_t code) {
    SetSdkLastError(kPlayerErrorBase + static_cast<SdkErrorCode>(code));
    return -1;
}

// A null function sets error 65 and never reaches the library. Otherwise a nonzero result is
// success. On failure the library's code is read once, before logging, so the log line and the
// last error agree; GetLastError here is the member function, which asks about this player's port
// even when the failed call took none.
template <typename Fn, typename OnFail, typename... Args>
int32_t ISoftDecodePlayer::CallWithoutPort(Fn fn, OnFail onFail, Args... args) {
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return -1;
    }
    if (fn(args...)) return 0;
    const uint32_t code = GetLastError();
    onFail(code);
    return Failed(code);
}

// Puts the port in front of the arguments, as the library's per-player functions expect.
template <typename Fn, typename OnFail, typename... Args>
int32_t ISoftDecodePlayer::Call(Fn fn, OnFail onFail, Args... args) {
    return CallWithoutPort(fn, onFail, static_cast<LONG>(m_port), args...);
}

int32_t ISoftDecodePlayer::SetOverlayModeOn(uint32_t, uint32_t colourKey) {
    // The lambda runs inside Call, and only on failure, so it can hold the arguments by reference.
    // Overlay off uses the same library function with 0 for both values.
    return Call(Fns().Vidmo_SetOverlayMode, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetOverlayMode 1 key[%#08x] failed[%d]", m_port, colourKey, (int)code);
    }, BOOL(1), DWORD(colourKey));
}

int32_t ISoftDecodePlayer::SetOverlayModeOff() {
    return Call(Fns().Vidmo_SetOverlayMode, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetOverlayMode 0 failed[%d]", m_port, (int)code);
    }, BOOL(0), DWORD(0));
}

int32_t ISoftDecodePlayer::OpenFile(const char *path) {
    // The empty text replaces a null path in the log line only, where %s needs a real string; the
    // library still receives the null.
    return Call(Fns().Vidmo_OpenFile, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_OpenFile[%s] failed[%d]", m_port, path ? path : "", (int)code);
    }, path);
}

int32_t ISoftDecodePlayer::CloseFile() {
    return Call(Fns().Vidmo_CloseFile,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_CloseFile failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::SetStreamOpenMode(uint32_t mode) {
    return Call(Fns().Vidmo_SetStreamOpenMode, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetStreamOpenMode[%d] failed[%d]", m_port, (int)mode, (int)code);
    }, DWORD(mode));
}

int32_t ISoftDecodePlayer::OpenStream(const uint8_t *header, uint32_t length) {
    // The last argument asks for a source buffer of 0x200000 bytes, which is 2 MiB; OpenStreamEx
    // asks for the same.
    return Call(Fns().Vidmo_OpenStream, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_OpenStream[%#08x-%d] failed[%d]", m_port, LowWord(header), (int)length, (int)code);
    }, header, DWORD(length), kSourceBufferSize);
}

int32_t ISoftDecodePlayer::CloseStream() {
    return Call(Fns().Vidmo_CloseStream,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_CloseStream failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::SetSecretKey(int32_t keyType, const char *key, int32_t keyBits) {
    // The key itself is never logged.
    return Call(Fns().Vidmo_SetSecretKey,
                [&](uint32_t code) { SDK_DEBUG("[%d]SetSecretKey failed[%d]", m_port, (int)code); },
                LONG(keyType), key, LONG(keyBits));
}

int32_t ISoftDecodePlayer::OpenStreamEx(const uint8_t *header, uint32_t length) {
    return Call(Fns().Vidmo_OpenStreamEx, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_OpenStreamEx[%#08x-%d] failed[%d]", m_port, LowWord(header), (int)length, (int)code);
    }, header, DWORD(length), kSourceBufferSize);
}

int32_t ISoftDecodePlayer::CloseStreamEx() {
    return Call(Fns().Vidmo_CloseStreamEx,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_CloseStreamEx failed[%d]", m_port, (int)code); });
}

// The target is the address of a window handle, not the handle itself. The handle is read out
// before the call, so the caller's variable need not outlive Play.
int32_t ISoftDecodePlayer::Play(void *target) {
    // A null target plays without a window (the library then decodes only).
    HWND window = target ? *static_cast<HWND *>(target) : nullptr;
    return Call(Fns().Vidmo_Play, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_Play[%#08x] failed[%d]", m_port, LowWord(window), (int)code);
    }, window);
}

int32_t ISoftDecodePlayer::ReversePlay() { return Call(Fns().Vidmo_ReversePlay, NoLog()); }

int32_t ISoftDecodePlayer::Stop() {
    return Call(Fns().Vidmo_Stop, [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_Stop failed[%d]", m_port, (int)code); });
}

// A refused block is reported only through the result and the last error, so a feeding loop has to
// check the result.
int32_t ISoftDecodePlayer::InputData(const uint8_t *buffer, uint32_t length) {
    return Call(Fns().Vidmo_InputData, NoLog(), buffer, DWORD(length));
}

int32_t ISoftDecodePlayer::InputAudioData(const uint8_t *buffer, uint32_t length) {
    return Call(Fns().Vidmo_InputAudioData, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_InputAudioData[%#08x-%d] failed[%d]", m_port, LowWord(buffer), (int)length, (int)code);
    }, buffer, DWORD(length));
}

int32_t ISoftDecodePlayer::GetSystemTime(void *timeRecord) {
    // The record must really be a VIDMO_SYSTEM_TIME, since the void pointer hides its type and
    // nothing here can check it.
    return Call(Fns().Vidmo_GetSystemTime, NoLog(), static_cast<VIDMO_SYSTEM_TIME *>(timeRecord));
}

int32_t ISoftDecodePlayer::SetPlayedTimeEx(uint32_t time) {
    return Call(Fns().Vidmo_SetPlayedTimeEx, NoLog(), DWORD(time));
}

int32_t ISoftDecodePlayer::GetPictureSize(int32_t *width, int32_t *height) {
    return Call(Fns().Vidmo_GetPictureSize,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_GetPictureSize failed[%d]", m_port, (int)code); }, width,
                height);
}

int32_t ISoftDecodePlayer::RefreshPlay() {
    return Call(Fns().Vidmo_RefreshPlay,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_RefreshPlay failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::SetDisplayBuf(uint32_t count) {
    return Call(Fns().Vidmo_SetDisplayBuf, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetDisplayBuf[%d] failed[%d]", m_port, (int)count, (int)code);
    }, DWORD(count));
}

// Does not go through Call because the library returns the count itself, not success or failure.
// The only failure reported is a missing function, and a null pointer just discards the value.
int32_t ISoftDecodePlayer::GetDisplayBuf(uint32_t *count) {
    auto fn = Fns().Vidmo_GetDisplayBuf;
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return -1;
    }
    const DWORD value = fn(m_port);
    if (count) *count = value;
    return 0;
}

int32_t ISoftDecodePlayer::ThrowBFrameNum(uint32_t count) {
    return Call(Fns().Vidmo_ThrowBFrameNum, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_ThrowBFrameNum[%d] failed[%d]", m_port, (int)count, (int)code);
    }, DWORD(count));
}

int32_t ISoftDecodePlayer::PlaySound() {
    const int32_t result = Call(Fns().Vidmo_PlaySound, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_PlaySound failed[%d]", m_port, (int)code);
    });
    // Noted only after the library accepted the call, so a failed start leaves the sound state as
    // it was.
    if (result == 0) SoftPlayerSetExclusiveSound();
    return result;
}

// Passes neither player nor port, unlike StopSoundShare, so the stop is not addressed to this
// player in particular.
int32_t ISoftDecodePlayer::StopSound() { return SoftPlayerStopSound(); }

int32_t ISoftDecodePlayer::PlaySoundShare() {
    const int32_t result = Call(Fns().Vidmo_PlaySoundShare, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_PlaySoundShare failed[%d]", m_port, (int)code);
    });
    if (result == 0) m_soundShared.store(1);
    return result;
}

int32_t ISoftDecodePlayer::StopSoundShare() {
    const int32_t result = Call(Fns().Vidmo_StopSoundShare, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_StopSoundShare failed[%d]", m_port, (int)code);
    });
    if (result == 0) m_soundShared.store(0);
    return result;
}

// Exclusive sound is asked about first and without naming a player, so a player that shares sound
// still answers 1 while exclusive sound is on. The shared flag belongs to this player and changes
// only when the library accepted the start or stop.
int32_t ISoftDecodePlayer::GetSoundMode() {
    if (SoftPlayerExclusiveSoundOn()) return 1;
    return m_soundShared.load() ? 2 : 0;
}

int32_t ISoftDecodePlayer::SetVolume(uint16_t volume) {
    return Call(Fns().Vidmo_SetVolume, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetVolume[%d] failed[%d]", m_port, (int)volume, (int)code);
    }, WORD(volume));
}

// Like GetDisplayBuf, takes the library's return value as the answer, so a volume of 0 is a result
// and not a failure.
int32_t ISoftDecodePlayer::GetVolume(uint16_t *volume) {
    auto fn = Fns().Vidmo_GetVolume;
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return -1;
    }
    const WORD value = fn(m_port);
    if (volume) *volume = value;
    return 0;
}

int32_t ISoftDecodePlayer::CheckDiscontinuousFrameNum(int32_t on) {
    return Call(Fns().Vidmo_CheckDiscontinuousFrameNum, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_CheckDiscontinuousFrameNum failed[%d]", m_port, (int)code);
    }, BOOL(on));
}

// Value queries: the library's value, or 65 and the operation's failure value
// when the library lacks the function.
#define SOFT_PLAYER_QUERY(name, failure)                    \
    auto fn = Fns().name;                                   \
    if (!fn) {                                              \
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);   \
        return failure;                                     \
    }                                                       \
    return fn(m_port)

// In this group of queries the library's value is returned as it comes; the last error is set only
// when the function is missing, so a 0 alone does not prove a failure.
uint32_t ISoftDecodePlayer::GetPlayedTime() { SOFT_PLAYER_QUERY(Vidmo_GetPlayedTime, 0); }

uint32_t ISoftDecodePlayer::GetPlayedFrames() { SOFT_PLAYER_QUERY(Vidmo_GetPlayedFrames, 0); }

uint32_t ISoftDecodePlayer::GetSourceBufferRemain() { SOFT_PLAYER_QUERY(Vidmo_GetSourceBufferRemain, 0); }

float ISoftDecodePlayer::GetPlayPos() { SOFT_PLAYER_QUERY(Vidmo_GetPlayPos, 0.0f); }

uint32_t ISoftDecodePlayer::GetFileTime() { SOFT_PLAYER_QUERY(Vidmo_GetFileTime, 0); }

uint32_t ISoftDecodePlayer::GetFileTotalFrames() { SOFT_PLAYER_QUERY(Vidmo_GetFileTotalFrames, 0); }

#undef SOFT_PLAYER_QUERY

int32_t ISoftDecodePlayer::GetSpecialData() {
    auto fn = Fns().Vidmo_GetSpecialData;
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return -1;
    }
    const DWORD word = fn(m_port);
    // The library returns the word itself, so 0 and 0xFFFFFFFF are the two values taken as
    // failure. Any other word is returned with its bits unchanged and may therefore be negative.
    if (word == 0 || word == DWORD(-1)) return Failed(GetLastError());
    return static_cast<int32_t>(word);
}

// The slot is filled before the library learns of the adapter, so the first picture already finds
// its receiver. With a null callback the slot is emptied first, and pictures that still arrive are
// dropped. The slot keeps its new content even when the library call fails.
int32_t ISoftDecodePlayer::SetDecCallBack(PlayerDecCallBack callBack, void *user) {
    m_decoded.Store(callBack, user);
    return Call(Fns().Vidmo_SetDecCallBack,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_SetDecCallBack failed[%d]", m_port, (int)code); },
                callBack ? &DecodedAdapter : nullptr);
}

int32_t ISoftDecodePlayer::SetDisplayCallBack(PlayerDisplayCallBack callBack, void *user) {
    m_display.Store(callBack, user);
    return Call(Fns().Vidmo_SetDisplayCallBack,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_SetDisplayCallBack failed[%d]", m_port, (int)code); },
                callBack ? &DisplayAdapter : nullptr);
}

// The library gets the caller's function and user value directly, with no slot or adapter between,
// so clearing the slots in the destructor does not affect this callback.
int32_t ISoftDecodePlayer::RigisterDrawFun(PlayerDrawFun callBack, void *user) {
    return Call(Fns().Vidmo_RigisterDrawFun, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_RigisterDrawFun[%#08x-%d] failed[%d]", m_port, LowWordOf(callBack), (int)LowWord(user),
                  (int)code);
    }, callBack, user);
}

int32_t ISoftDecodePlayer::ResetSourceBuffer() {
    return Call(Fns().Vidmo_ResetSourceBuffer,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_ResetSourceBuffer failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::ResetBuffer(uint32_t bufferType) {
    return Call(Fns().Vidmo_ResetBuffer, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_ResetBuffer[%d] failed[%d]", m_port, (int)bufferType, (int)code);
    }, DWORD(bufferType));
}

// Pause and Resume share one library function: 1 pauses and 0 resumes.
int32_t ISoftDecodePlayer::Pause() {
    return Call(Fns().Vidmo_Pause, [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_Pause 1 failed[%d]", m_port, (int)code); },
                DWORD(1));
}

int32_t ISoftDecodePlayer::Resume() {
    return Call(Fns().Vidmo_Pause, [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_Pause 0 failed[%d]", m_port, (int)code); },
                DWORD(0));
}

int32_t ISoftDecodePlayer::Fast() {
    return Call(Fns().Vidmo_Fast, [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_Fast failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::Slow() {
    return Call(Fns().Vidmo_Slow, [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_Slow failed[%d]", m_port, (int)code); });
}

int32_t ISoftDecodePlayer::OneByOne() {
    return Call(Fns().Vidmo_OneByOne,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_OneByOne failed[%d]", m_port, (int)code); });
}

// The position is passed on without a range check; if the library refuses it, the result is -1
// with 500 plus its code.
int32_t ISoftDecodePlayer::SetPlayPos(float position) {
    return Call(Fns().Vidmo_SetPlayPos, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_SetPlayPos[%5.3f] failed[%d]", m_port, (double)position, (int)code);
    }, position);
}

int32_t ISoftDecodePlayer::OneByOneBack() {
    return Call(Fns().Vidmo_OneByOneBack,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_OneByOneBack failed[%d]", m_port, (int)code); });
}

// The library is given this player as context, for FileEndAdapter to compare with the table. The
// caller's own user value stays in the slot and is added at delivery.
int32_t ISoftDecodePlayer::SetFileEndCallback(PlayerFileEndCallBack callBack, void *user) {
    m_fileEnd.Store(callBack, user);
    return Call(Fns().Vidmo_SetFileEndCallback,
                [&](uint32_t code) { SDK_DEBUG("[%d]Vidmo_SetFileEndCallback failed[%d]", m_port, (int)code); },
                callBack ? &FileEndAdapter : nullptr, callBack ? static_cast<void *>(this) : nullptr);
}

// The conversion works on the picture passed in and takes no port. The player's port serves only
// the log line and the lookup of the error code.
int32_t ISoftDecodePlayer::ConvertToBmpFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                                            const char *path) {
    return CallWithoutPort(Fns().Vidmo_ConvertToBmpFile, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_ConvertToBmpFile[%#08x-%d-%d-%d-%d-%s] failed[%d]", m_port, LowWord(picture), (int)size,
                  (int)width, (int)height, (int)type, path ? path : "", (int)code);
    }, picture, LONG(size), LONG(width), LONG(height), LONG(type), path);
}

int32_t ISoftDecodePlayer::ConvertToJpegFile(char *picture, int32_t size, int32_t width, int32_t height, int32_t type,
                                             const char *path) {
    return CallWithoutPort(Fns().Vidmo_ConvertToJpegFile, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_ConvertToJpegFile[%#08x-%d-%d-%d-%d-%s] failed[%d]", m_port, LowWord(picture), (int)size,
                  (int)width, (int)height, (int)type, path ? path : "", (int)code);
    }, picture, LONG(size), LONG(width), LONG(height), LONG(type), path);
}

// Accepts a null pointer and still returns 0.
int32_t ISoftDecodePlayer::GetPort(int32_t *port) {
    if (port) *port = m_port;
    return 0;
}

// Sets no last error when the function is missing, because Call uses it while reporting another
// failure; 0 is returned and the caller then reports 500.
uint32_t ISoftDecodePlayer::GetLastError() {
    auto fn = Fns().Vidmo_GetLastError;
    return fn ? fn(m_port) : 0;
}

int32_t ISoftDecodePlayer::GetBMP(uint8_t *buffer, uint32_t size, uint32_t *written) {
    return Call(Fns().Vidmo_GetBMP, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_GetBMP[%#08x - %d] failed[%d]", m_port, LowWord(buffer), (int)size, (int)code);
    }, buffer, DWORD(size), written);
}

int32_t ISoftDecodePlayer::GetJPEG(uint8_t *buffer, uint32_t size, uint32_t *written) {
    return Call(Fns().Vidmo_GetJPEG, [&](uint32_t code) {
        SDK_DEBUG("[%d]Vidmo_GetJPEG[%#08x - %d] failed[%d]", m_port, LowWord(buffer), (int)size, (int)code);
    }, buffer, DWORD(size), written);
}

// The version belongs to the library and needs no port. A missing function gives 0xFFFFFFFF, since
// the result is unsigned, so compare with that before using the word.
uint32_t ISoftDecodePlayer::GetSdkVersion() {
    auto fn = Fns().Vidmo_GetSdkVersion;
    if (!fn) {
        SetSdkLastError(NET_VIG_LOADPLAYERSDKPROC_ERROR);
        return static_cast<uint32_t>(-1);
    }
    return fn();
}

// The function is loaded once and kept in a local, so the one tested is the one called even if the
// slot is emptied in between.
void ISoftDecodePlayer::DeliverFileEnd() {
    if (PlayerFileEndCallBack callBack = m_fileEnd.callBack.load()) callBack(m_fileEnd.user.load());
}

// The buffer and the frame information are passed on uncopied, as the library supplied them.
void ISoftDecodePlayer::DeliverDecoded(char *buffer, int32_t size, VIDMO_FRAME_INFO *frameInfo) {
    if (PlayerDecCallBack callBack = m_decoded.callBack.load()) callBack(buffer, size, frameInfo, m_decoded.user.load());
}

void ISoftDecodePlayer::DeliverDisplay(char *buffer, int32_t size, int32_t width, int32_t height, int32_t stamp,
                                       int32_t type) {
    // An empty slot drops the picture silently. The user value is read after the function, which
    // is the order that Store relies on.
    if (PlayerDisplayCallBack callBack = m_display.callBack.load())
        callBack(buffer, size, width, height, stamp, type, m_display.user.load());
}
