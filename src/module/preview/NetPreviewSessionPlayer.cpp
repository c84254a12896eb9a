// The live view's player (attach, detach, input and the player operations of
// the engine), its recording file and its picture captures.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>
#include <thread>

#include "base/codec/StreamConvertStdToVey.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/player/PlayerInterface.h"
#include "module/player/SessionPlayerHelpers.h"
#include "module/preview/NetPreviewSession.h"

namespace {

// Gives a live view its picture and its files: a player that decodes the stream, a recording of
// the stream, and single captured pictures. Stream blocks go in through InputDataToPlayer and
// SaveRealDataBlock, and decoded frames come back from the player through DisplayCallBack.
// Starting a recording or an ordinary capture only stores a path and raises a flag; the next block
// or suitable frame does the work. The player pointer is guarded by m_playerLock, the recording by
// m_saveLock and the stored data callbacks by m_callBackLock. AttachPlayer opens the player with
// the stored stream header, so that header has to be in place first.
enum : SdkErrorCode {
    kErrOrder = 12,
    kErrParameter = 17,
    kErrNoSupport = 23,
    kErrCreateFile = 34,
    kErrAlloc = 41,
    kErrLoadPlayer = 64,
    kErrWriteFile = 77,
};

// The live view that owns each soft player's port (ports 0..511).
std::atomic<CNetPreviewSession *> g_portTable[512];

void DrawFun(LONG port, HDC hdc, void *user);

}  // namespace

// The draw hook needs the session's handle and the application's callback.
struct PreviewDrawAccess {
    static void Draw(CNetPreviewSession *session, HDC hdc);
};

namespace {
// The player reports a draw by port alone, so the port table leads back to the session. The user
// argument is ignored, and a port outside 0..511 or with an empty slot draws nothing.
void DrawFun(LONG port, HDC hdc, void *) {
    if (port < 0 || port >= 512) return;
    CNetPreviewSession *session = g_portTable[port].load();
    if (session) PreviewDrawAccess::Draw(session, hdc);
}
}  // namespace

bool CNetPreviewSession::HasPlayer() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    return m_player != nullptr;
}

// Returns 0 without making a player when the window words are missing: window[0] for the soft
// player, both window[2] and window[3] in card mode. A caller that needs to know whether a player
// exists must ask HasPlayer. The lock is recursive because RealPlayRestart calls this while
// holding it.
int32_t CNetPreviewSession::AttachPlayer() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_param.cardMode && m_param.window[0] == 0) return 0;
    if (m_param.cardMode && (m_param.window[2] == 0 || m_param.window[3] == 0)) return 0;
    // Tested under the player lock, so once the stop flag is up no new player is built here.
    if (Stopping()) return -1;
    if (!m_player) {
        m_player = m_param.cardMode ? CreateHardDecodePlayer(m_param.cardDisplayChannel) : CreateSoftDecodePlayer();
        if (!m_player) {
            SetSdkLastError(kErrLoadPlayer);
            SDK_LOG(SDK_LOG_ERROR, "[%d] preview create player[%d] failed", m_handle, m_param.cardMode);
            return -1;
        }
        const uint32_t v = m_player->GetSdkVersion();
        SDK_LOG(SDK_LOG_DEBUG, "[%d]preview create player success, version is[v%x.%x.%x.%x]", m_handle, v >> 24,
                (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    // The session itself is passed as the user pointer; DisplayCallBack casts it back, being a
    // static function.
    m_player->SetDisplayCallBack(&CNetPreviewSession::DisplayCallBack, this);
    int32_t showMode = 0;
    uint32_t colourKey = 0;
    GetGlobalCtrl()->GetShowMode(&showMode, &colourKey);
    if (showMode == 0) m_player->SetOverlayModeOff();
    else m_player->SetOverlayModeOn(0, colourKey);
    ApplyUserStreamKey(m_player, m_param.userId);
    m_player->SetStreamOpenMode(0);
    // Separate audio takes precedence over RTSP in choosing how to open, and only the plain RTSP
    // case uses the standard header. The close has to follow the same separateAudio choice, here
    // and in DetachPlayer.
    const int32_t opened = m_param.separateAudio ? m_player->OpenStreamEx(m_header, m_headerLen)
                           : m_rtsp              ? m_player->OpenStream(m_stdHeader, m_stdHeaderLen)
                                                 : m_player->OpenStream(m_header, m_headerLen);
    // No stream is open at this point, so the player is destroyed without a close. Clearing the
    // pointer makes HasPlayer report false and lets a later attach create a fresh player.
    if (opened != 0) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d] preview player open stream[%d] failed!", m_handle, opened);
        if (m_param.cardMode) DestroyHardDecodePlayer(m_player);
        else DestroySoftDecodePlayer(m_player);
        m_player = nullptr;
        return -1;
    }
    // SetPlayerBufNumber may have stored 0, which here falls back to 15.
    m_player->SetDisplayBuf(m_displayBuf ? m_displayBuf : 15);
    // A count given to ThrowBFrame while there was no player is handed over once, then cleared so
    // that the next player does not get it again.
    if (m_pendingBDrop > 0) {
        m_player->ThrowBFrameNum(m_pendingBDrop);
        m_pendingBDrop = 0;
    }
    m_player->ResetSourceBuffer();
    // Four window words followed by two card words, the same order in which RealPlayRestart reads
    // them from display[0] to display[5].
    uintptr_t display[6] = {m_param.window[0], m_param.window[1], m_param.window[2],
                            m_param.window[3], m_param.cardWords[0], m_param.cardWords[1]};
    if (m_player->Play(display) == 0) {
        if (!m_param.cardMode) {
            // Only soft players get a slot, since DrawFun finds its session by port. A draw that
            // arrives before the slot is filled is dropped.
            int32_t port = -1;
            m_player->GetPort(&port);
            if (port >= 0 && port < 512) g_portTable[port] = this;
        }
        SDK_LOG(SDK_LOG_INFO, "[%d] preview open player[%d] success!", m_handle, m_param.cardMode);
        return 0;
    }
    SDK_LOG(SDK_LOG_DEBUG, "[%d] preview player play[%d] failed!", m_handle, m_param.cardMode);
    // The stream was opened above, so it is closed in the matching way before the player is
    // destroyed.
    if (m_param.separateAudio) m_player->CloseStreamEx();
    else m_player->CloseStream();
    if (m_param.cardMode) DestroyHardDecodePlayer(m_player);
    else DestroySoftDecodePlayer(m_player);
    m_player = nullptr;
    return -1;
}

// Taking the pointer out under the lock means that of several callers only one stops and destroys
// the player; the others find null and return. Do not call this with m_playerLock held: the mutex
// is recursive, so the inner block would not release it, and the stop would wait for a decoder
// thread that is itself waiting for the lock.
void CNetPreviewSession::DetachPlayer() {
    // The player leaves the session under the lock and stops outside it: its
    // stop waits for the decoder's thread, whose display callback takes the lock.
    IPlayerInterface *player;
    {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        player = m_player;
        m_player = nullptr;
    }
    if (!player) return;
    player->Stop();
    if (m_param.separateAudio) player->CloseStreamEx();
    else player->CloseStream();
    if (m_param.cardMode) {
        DestroyHardDecodePlayer(player);
    } else {
        int32_t port = -1;
        // The port must be read before the player is destroyed.
        player->GetPort(&port);
        if (port >= 0 && port < 512) {
            CNetPreviewSession *self = this;
            // Clears the slot only if it still names this session, so an entry that another
            // session has since stored under the same port survives.
            g_portTable[port].compare_exchange_strong(self, nullptr);
        }
        DestroySoftDecodePlayer(player);
    }
}

// Offers a block up to ten times, 2 ms apart, and returns 0 even if the player never takes it;
// what is left is then dropped. The lock stays held through the sleeps, so other player operations
// wait meanwhile. A stop ends the retries early.
int32_t CNetPreviewSession::InputDataToPlayer(const uint8_t *buffer, uint32_t length) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return 0;
    uint32_t left = length;
    for (int tries = 0; tries < 10 && left > 0 && !Stopping(); ++tries) {
        if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const uint8_t *p = buffer + (length - left);
        const int32_t r = m_param.separateAudio ? m_player->InputAudioData(p, left) : m_player->InputData(p, left);
        // The soft player takes a block whole or not at all: 0 ends the loop, and otherwise the
        // same bytes are offered again.
        if (!m_param.cardMode) {
            if (r == 0) break;
        } else {
            // The card player returns how many bytes it took. Of 1000 bytes with 600 taken, left
            // becomes 400 and the next try starts at buffer + 600. A negative result gives up, and
            // a count of at least left means the block is finished.
            if (r < 0 || static_cast<uint32_t>(r) >= left) break;
            left -= static_cast<uint32_t>(r);
        }
    }
    return 0;
}

void CNetPreviewSession::DisplayCallBack(char *buffer, int32_t size, int32_t width, int32_t height, int32_t,
                                         int32_t type, void *user) {
    CNetPreviewSession *self = static_cast<CNetPreviewSession *>(user);
    // Runs for each displayed frame, so the cheap test comes first. A frame of another type leaves
    // the request pending for a later one.
    if (!self->m_capturePending || (type != 1 && type != 3 && type != 7)) return;
    // The exchange makes one request yield at most one picture, even if two frames pass the test
    // above together.
    if (self->m_capturePending.exchange(0) == 0) return;
    int32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    // CapturePicture writes the path under this lock, so the path is read here complete. The
    // request is already used up: if the player has gone, or the mode is neither 0 nor 1, no
    // picture is written.
    std::lock_guard<std::recursive_mutex> guard(self->m_playerLock);
    if (!self->m_player) return;
    if (mode == 0) self->m_player->ConvertToBmpFile(buffer, size, width, height, type, self->m_capturePath);
    else if (mode == 1) self->m_player->ConvertToJpegFile(buffer, size, width, height, type, self->m_capturePath);
}

// The application gets the session's handle and its own user pointer, not the player's port. A
// null callback means drawing was switched off.
void PreviewDrawAccess::Draw(CNetPreviewSession *session, HDC hdc) {
    PreviewDrawCallBack fn = session->m_drawCallBack;
    if (fn) fn(session->m_handle, hdc, session->m_drawUser);
}

// ---- player operations -----------------------------------------------------------------

int32_t CNetPreviewSession::GetPlayerSpecialData(uint32_t *word) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    const int32_t value = m_player->GetSpecialData();
    // The value -1 is the player's failure mark; word is then left untouched.
    if (value == -1) return -1;
    *word = static_cast<uint32_t>(value);
    return 0;
}

// Pausing destroys the player instead of halting it, and RealPlayRestart builds a new one.
// HasPlayer gives the lock back before DetachPlayer runs, as DetachPlayer requires.
int32_t CNetPreviewSession::RealPlayPause() {
    if (!HasPlayer()) return -2;
    DetachPlayer();
    return 0;
}

// Works only while no player exists, normally after RealPlayPause. The new window words stay in
// m_param, so later attaches use them too. Holding the lock across the test and AttachPlayer keeps
// another thread from attaching in between.
int32_t CNetPreviewSession::RealPlayRestart(const PreviewDisplayParam *display) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_player) return -2;
    for (int i = 0; i < 4; ++i) m_param.window[i] = display->display[i];
    m_param.cardWords[0] = display->display[4];
    m_param.cardWords[1] = display->display[5];
    return AttachPlayer();
}

int32_t CNetPreviewSession::SetPlayerBufNumber(uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    // Stored even without a player, so that the next AttachPlayer applies it; the call then
    // returns 0.
    m_displayBuf = count;
    return m_player ? m_player->SetDisplayBuf(count) : 0;
}

int32_t CNetPreviewSession::ThrowBFrame(uint32_t count) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) {
        // Kept for the next AttachPlayer. With a player present the count goes straight to it and
        // is not stored.
        m_pendingBDrop = count;
        return 0;
    }
    return m_player->ThrowBFrameNum(count);
}

// Expands to a whole function body: the guard lives until the return expression has been
// evaluated, and expr is evaluated only after the null test, so it may use m_player freely.
// Nothing can follow it in the function.
#define PREVIEW_PLAYER_OP(expr)                                 \
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);  \
    if (!m_player) return -2;                                   \
    return (expr)

int32_t CNetPreviewSession::PlaySound() { PREVIEW_PLAYER_OP(m_player->PlaySound()); }
int32_t CNetPreviewSession::PlaySoundShare() { PREVIEW_PLAYER_OP(m_player->PlaySoundShare()); }
int32_t CNetPreviewSession::StopSound() { PREVIEW_PLAYER_OP(m_player->StopSound()); }
int32_t CNetPreviewSession::StopSoundShare() { PREVIEW_PLAYER_OP(m_player->StopSoundShare()); }
int32_t CNetPreviewSession::SetVolume(uint16_t volume) { PREVIEW_PLAYER_OP(m_player->SetVolume(volume)); }
int32_t CNetPreviewSession::GetPlayerPort(int32_t *port) { PREVIEW_PLAYER_OP(m_player->GetPort(port)); }

int32_t CNetPreviewSession::RigisterDrawFun(PreviewDrawCallBack callBack, void *user) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    // Refused in card mode because draws are traced to a session through the soft player's port.
    if (!m_player || m_param.cardMode) return -2;
    // Both fields are set before the hook is registered, so the first draw already finds them. The
    // player is given DrawFun rather than the application's function, and null when the callback
    // is being removed.
    m_drawCallBack = callBack;
    m_drawUser = user;
    return m_player->RigisterDrawFun(callBack ? &DrawFun : nullptr, callBack ? user : nullptr);
}

int32_t CNetPreviewSession::ResetParaCard(const PreviewDisplayParam *display) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player || !m_param.cardMode || !display) return -2;
    // The player works on a copy, so the caller's const structure stays unchanged.
    PreviewDisplayParam copy = *display;
    return m_player->SetDisplayPara(&copy);
}

int32_t CNetPreviewSession::GetChanHandleCard(intptr_t *value) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player || !m_param.cardMode) return -2;
    int32_t channel = -1;
    const int32_t r = m_player->GetChannelHandle(&channel);
    // Written even when the player call fails; channel starts at -1, which is what the caller sees
    // if the player did not set it.
    if (value) *value = channel;
    return r;
}

int32_t CNetPreviewSession::AudioPreviewCard(int32_t on) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player || !m_param.cardMode) return -2;
    return m_player->SetAudioPreview(on);
}

// ---- callbacks set later ----------------------------------------------------------------

int32_t CNetPreviewSession::SetRealDataCallBack(PreviewDataCallBack callBack, void *user) {
    // An RTSP stream reaches the data callbacks through the stream converter.
    if (callBack && DeviceStreamsRtsp() && CreateStreamConvert() != 0) return -1;
    // A callback set after the header arrived would otherwise miss it, so it is sent now, before
    // the pointer is stored and data blocks can reach it. A header whose first four bytes are all
    // zero counts as absent: 00 00 00 01 is sent, 00 00 00 00 is not. The call runs outside
    // m_callBackLock, which is not recursive, so the application may set callbacks from inside it.
    if (callBack && m_headerLen != 0 && (m_header[0] | m_header[1] | m_header[2] | m_header[3]) != 0) {
        SDK_LOG(SDK_LOG_INFO, "headdata:m_nSessionIndex[%d],m_nHeadLen[%d], nUser[%d]", m_handle,
                (int32_t)m_headerLen, (int32_t)(intptr_t)user);
        callBack(m_handle, 1, m_header, m_headerLen, user);
    }
    std::lock_guard<std::mutex> guard(m_callBackLock);
    m_param.dataCallBack2 = callBack;
    m_param.user2 = user;
    return 0;
}

int32_t CNetPreviewSession::SetStandardDataCallBack(PreviewDataCallBack callBack, void *user) {
    // Only standard streams have one: an RTSP stream, or a standard stream
    // the device itself sent.
    if (!DeviceStreamsRtsp() && !(m_deviceInitiated && m_streamKind == 4)) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    // Works as in SetRealDataCallBack, but with the standard header: the callback gets it first,
    // outside the lock, and only then is stored.
    const uint8_t *header = m_stdHeader;
    const uint32_t headerLen = m_stdHeaderLen;
    if (callBack && headerLen != 0 && (header[0] | header[1] | header[2] | header[3]) != 0)
        callBack(m_handle, 1, const_cast<uint8_t *>(header), headerLen, user);
    std::lock_guard<std::mutex> guard(m_callBackLock);
    m_param.standardCallBack = callBack;
    m_param.standardUser = user;
    return 0;
}

// ---- recording -------------------------------------------------------------------------

int32_t CNetPreviewSession::SaveRealData(const char *fileName, int32_t fileType) {
    // The 256-character limit keeps the path and its terminator within the 260-byte m_savePath.
    if (!fileName || fileName[0] == '\0' || strlen(fileName) > 256) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (m_reconnecting) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    // Opened and closed at once only to report an unwritable path to the caller now. The recording
    // itself is opened by OpenRecording when the next block arrives.
    const int fd = OpenForWriting(fileName);
    if (fd < 0) {
        SetSdkLastError(kErrCreateFile);
        return -1;
    }
    close(fd);
    std::lock_guard<std::mutex> guard(m_saveLock);
    // Copies at most 259 bytes, so the last byte keeps its initial zero. strncpy also pads with
    // zeros, so nothing of a longer earlier path remains.
    strncpy(m_savePath, fileName, sizeof(m_savePath) - 1);
    // Type 0 is stored as 1, type 2 as 5 and any other as 2, so a fileType of 1 gives 2.
    m_saveType = fileType == 0 ? 1 : fileType == 2 ? 5 : 2;
    // Raised last, once path and type are in place; SaveRealDataBlock takes it under the same
    // lock.
    m_saveReopen = 1;
    return 0;
}

// Expects m_saveLock held, as SaveRealDataBlock does. If the open fails, m_saveFile stays -1 and
// later blocks are skipped without error.
int32_t CNetPreviewSession::OpenRecording() {
    if (m_rtsp) return OpenRtspRecording();
    // SaveRealData may be called again without a stop, so the file of the earlier recording is
    // closed before the new one is opened.
    if (m_saveFile >= 0) {
        close(m_saveFile);
        m_saveFile = -1;
    }
    const int fd = OpenForWriting(m_savePath);
    if (fd < 0) {
        SetSdkLastError(kErrCreateFile);
        return -1;
    }
    // The stream header goes in ahead of the data, unless its first four bytes show that none has
    // arrived.
    if (m_headerLen != 0 && (m_header[0] | m_header[1] | m_header[2] | m_header[3]) != 0) {
        uint32_t written = 0;
        WriteAll(fd, m_header, m_headerLen, &written);
    }
    m_saveFile = fd;
    return 0;
}

int32_t CNetPreviewSession::SaveRealDataBlock(const uint8_t *buffer, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_saveLock);
    // The exchange uses up the request, so a failed open returns -1 for this one block and is not
    // tried again on the next.
    if (m_saveReopen.exchange(0) != 0 && OpenRecording() != 0) return -1;
    if (m_rtsp || m_streamKind == 4) {
        // Standard streams are recorded through a converter: RTSP ones through the
        // save converter, device-sent ones from the stream converter's output.
        if (m_saveConvert) m_saveConvert->Convert(buffer, length);
        return 0;
    }
    return WriteSaveFileLocked(buffer, length);
}

// m_saveLock is not recursive: code that already holds it must call WriteSaveFileLocked, since
// locking again here would hang.
int32_t CNetPreviewSession::WriteSaveFile(const uint8_t *buffer, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_saveLock);
    return WriteSaveFileLocked(buffer, length);
}

int32_t CNetPreviewSession::WriteSaveFileLocked(const uint8_t *buffer, uint32_t length) {
    // Having no recording is not an error, so blocks can be passed in whether or not one is
    // running.
    if (m_saveFile < 0) return 0;
    uint32_t written = 0;
    if (WriteAll(m_saveFile, buffer, length, &written)) {
        SDK_LOG(SDK_LOG_INFO, "[%d]QPR_WriteFile [%d][%d]", m_handle, (int32_t)written, (int32_t)length);
        return 0;
    }
    // A failed write leaves the file open, so the next block is tried again.
    SDK_LOG(SDK_LOG_ERROR, "[%d]QPR_WriteFile err[%d] writ[%d][%d]", m_handle, errno, (int32_t)written,
            (int32_t)length);
    SetSdkLastError(kErrWriteFile);
    return -1;
}

int32_t CNetPreviewSession::StopSaveRealData() {
    // The recording leaves the session under the save lock; the converter's
    // stop (which waits for its thread) and the close run after the lock is
    // given back, so a receive thread never waits behind them.
    CStreamConvert *convert;
    int file;
    bool pending;
    {
        std::lock_guard<std::mutex> guard(m_saveLock);
        // Also cancels a recording that was requested but has not yet seen a block, so it cannot
        // start after this stop.
        pending = m_saveReopen.exchange(0) != 0;
        convert = m_saveConvert;
        m_saveConvert = nullptr;
        // With a save converter, only the converter is taken out and m_saveFile is left as it is;
        // otherwise the descriptor moves to this call, which alone closes it.
        file = convert ? -1 : m_saveFile;
        if (!convert) m_saveFile = -1;
    }
    if (convert) {
        StopRtspRecording(convert);
        return 0;
    }
    if (file < 0) {
        // Cancelling a waiting request counts as success. Error 12 is set only when there was no
        // converter, no open file and no request.
        if (pending) return 0;
        SetSdkLastError(kErrOrder);
        return -1;
    }
    close(file);
    return 0;
}

// ---- captures --------------------------------------------------------------------------

int32_t CNetPreviewSession::CapturePicture(const char *fileName) {
    if (!HasPlayer()) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!fileName || fileName[0] == '\0' || strlen(fileName) > 256) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (m_reconnecting) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    // The result 0 means accepted, not written: DisplayCallBack writes the picture from the next
    // suitable frame. A second request before that frame replaces the path. The flag is raised
    // after the path, both under the lock that DisplayCallBack takes before reading it.
    strncpy(m_capturePath, fileName, sizeof(m_capturePath) - 1);
    m_capturePending = 1;
    return 0;
}

// Unlike CapturePicture, fetches and writes the picture before returning, with the player locked
// throughout. The path is not stored, so no length limit is needed.
int32_t CNetPreviewSession::CapturePictureBlock(const char *fileName, intptr_t) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!fileName || fileName[0] == '\0') {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // Opened before the picture is fetched, so an unwritable path fails early. When a later step
    // fails, the file is closed but not removed.
    const int fd = OpenForWriting(fileName);
    if (fd < 0) {
        SetSdkLastError(kErrCreateFile);
        return -1;
    }
    int32_t width = 0, height = 0;
    if (m_player->GetPictureSize(&width, &height) != 0 || width <= 0 || height <= 0) {
        close(fd);
        return -1;
    }
    // Affects only the buffer size: 704x288 is sized as 704x576, and 704x240 as 704x480.
    if (width == 704 && (height == 288 || height == 240)) height *= 2;
    // Four bytes per pixel plus 100 spare, computed in 64 bits so it cannot wrap: 704x576 gives
    // 1622116. A size beyond 32 bits becomes 0, which leaves image null and takes the allocation
    // error path.
    const uint64_t size64 = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 + 100;
    const uint32_t size = size64 > UINT32_MAX ? 0 : static_cast<uint32_t>(size64);
    std::unique_ptr<uint8_t[]> image(size ? new (std::nothrow) uint8_t[size] : nullptr);
    if (!image) {
        close(fd);
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview capture block alloc[%u] failed[syserr: %d]", m_handle, size, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    int32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    uint32_t got = 0;
    // Stays -1 for a mode other than 0 or 1, so that case passes the write, still closes the file
    // and returns -1 with error 23.
    int32_t result = -1;
    if (mode == 0) result = m_player->GetBMP(image.get(), size, &got);
    else if (mode == 1) result = m_player->GetJPEG(image.get(), size, &got);
    else SetSdkLastError(kErrNoSupport);
    if (result == 0) {
        uint32_t written = 0;
        // The reported length is capped at the buffer size, so the write cannot read past the
        // image.
        if (!WriteAll(fd, image.get(), got < size ? got : size, &written)) SetSdkLastError(kErrWriteFile);
        else SetSdkLastError(0);
    }
    close(fd);
    return result;
}

int32_t CNetPreviewSession::CapturePictureCard(const char *fileName) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player || !m_param.cardMode) return -2;
    int32_t width = 0, height = 0;
    if (m_player->GetPictureSize(&width, &height) != 0 || width <= 0 || height <= 0) {
        SetSdkLastError(68);
        return -1;
    }
    // YV12 holds a full brightness plane and two quarter-size colour planes, 1.5 bytes per pixel:
    // 704x576 needs 608256 bytes.
    const uint64_t size64 = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3 / 2;
    const uint32_t size = size64 > UINT32_MAX ? 0 : static_cast<uint32_t>(size64);
    std::unique_ptr<uint8_t[]> image(size ? new (std::nothrow) uint8_t[size] : nullptr);
    if (!image) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview card capture[%s] alloc[%u] failed[syserr: %d]", m_handle,
                fileName ? fileName : "", size, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    // The raw frame is fetched first and then converted by the player, so the result is a BMP
    // whatever capture mode is set.
    int32_t result = m_player->GetYV12Image(image.get(), size);
    if (result == 0)
        result = m_player->ConvertToBmpFile(reinterpret_cast<char *>(image.get()), (int32_t)size, width, height, 0,
                                            fileName);
    return result;
}
