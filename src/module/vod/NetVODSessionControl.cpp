// The playback's player (attach, detach, input, end of stream), its recording
// file, captures, the control operations and the recording label.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>

#include "QprSysInfo.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/player/PlayerInterface.h"
#include "module/player/SessionPlayerHelpers.h"
#include "module/vod/NetVODSession.h"

namespace {

// Carries out the control operations on a running playback and passes what the link delivers to
// the soft player and the recording file. Stream data enter the player through InputToPlayer; at
// the end EndOfStream lets the player run dry and marks the normal exit that GetPos reports.
// Controls that arrive before a player is open are kept as pending values and replayed by
// ApplyPendingControls. m_playerLock covers the player and those values, m_saveLock the file, and
// m_controlLock the seeks and direction changes, which pause delivery, redirect the device and
// then resume it.
enum : SdkErrorCode {
    kErrOrder = 12,
    kErrParameter = 17,
    kErrNoSupport = 23,
    kErrCreateFile = 34,
    kErrAlloc = 41,
    kErrLoadPlayer = 64,
    kErrAllFilesEnd = 73,
    kErrWriteFile = 77,
};

enum : uint32_t {
    // Versions compare as plain integers: the high half holds major and minor, the low half the
    // build date as year since 2000 from bit 10, month from bit 6 and day below. 0x209C is 8 << 10
    // | 2 << 6 | 28, hence 2008-02-28.
    kVersionStartOffset = 0x0300209C,  // 3.0 build 2008-02-28
    kVersionSeekToTime = 0x040028C1,   // 4.0 build 2010-03-01
    // With the 10 ms wait, a full player holds a block for about 40 seconds before it is dropped.
    kInputTries = 4000,
    kInputWaitMs = 10,
    kEndPollMs = 10,
    kCmdLabelInsert = 0x111156,
    kCmdLabelQuery = 0x111154,
};

// The playback that owns each soft player's port (ports 0..511).
std::atomic<CVodPlayback *> g_portTable[512];

// Writes 24 bytes, six 32-bit words from year to second, so `p` needs that much room; the minute,
// for instance, starts at byte 16.
void PutTimeBE(uint8_t *p, const VodTime &t) {
    const uint32_t f[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
    for (int i = 0; i < 6; ++i) VodPutBE32(p + 4 * i, f[i]);
}

}  // namespace

// The player's draw callback identifies itself only by port, so the playback is looked up in
// g_portTable; a port without an entry draws nothing.
struct VodDrawAccess {
    static void Draw(LONG port, HDC hdc, void *) {
        if (port < 0 || port >= 512) return;
        CVodPlayback *session = g_portTable[port].load();
        if (!session) return;
        // Taken once into a local, so the pointer that was tested is the one called even if
        // RigisterDrawFun changes the field meanwhile.
        VodDrawCallBack fn = session->m_drawCallBack;
        if (!fn) return;
        CCallbackScope scope(session);
        fn(session->m_handle, hdc, session->m_drawUser);
    }
};

// The answer holds only for the moment of the call: the lock is released on return, so code that
// goes on to use the player must test m_player again under the lock, as ChangeDirection does.
bool CVodPlayback::HasPlayer() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    return m_player != nullptr;
}

// ---- player ---------------------------------------------------------------------------

int32_t CVodPlayback::AttachPlayer() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    // Without a window there is nothing to show: this succeeds with no player, m_playerOpen stays
    // 0 and later controls are merely remembered.
    if (m_param.target.window == 0) return 0;
    if (!Running()) return -1;
    if (!m_player) {
        m_player = CreateSoftDecodePlayer();
        if (!m_player) {
            SetSdkLastError(kErrLoadPlayer);
            SDK_ERROR("[%d] vod create player failed!", m_handle);
            return -1;
        }
        const uint32_t v = m_player->GetSdkVersion();
        // One byte per part, printed in hex: 0x06010203 appears as v6.1.2.3.
        SDK_DEBUG("[%d]playback create player success, version is[v%x.%x.%x.%x]", m_handle, v >> 24,
                  (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    ApplyUserStreamKey(m_player, m_param.userId);
    m_player->SetDisplayCallBack(&CVodPlayback::DisplayCallBack, this);
    m_player->SetStreamOpenMode(1);
    // The player is opened with the stream header, so m_header must have been filled before this
    // runs. On failure the player is destroyed and the pointer cleared, so other methods see no
    // player rather than a half-open one.
    if (m_player->OpenStream(m_header, m_headerLen) != 0) {
        DestroySoftDecodePlayer(m_player);
        m_player = nullptr;
        return -1;
    }
    m_player->SetDisplayBuf(15);
    m_player->ResetSourceBuffer();
    uintptr_t display[6] = {m_param.target.window, 0, 0, 0, 0, 0};
    // Direction 2 is reverse: playing is started normally first and then turned round. If either
    // call fails, the steps are undone in reverse order: stop, close the stream, destroy.
    if (m_player->Play(display) != 0 || (m_direction.load() == 2 && m_player->ReversePlay() != 0)) {
        m_player->Stop();
        m_player->CloseStream();
        DestroySoftDecodePlayer(m_player);
        m_player = nullptr;
        return -1;
    }
    int32_t port = -1;
    m_player->GetPort(&port);
    // Draw finds the playback through this entry. A port outside the table gets none, and its draw
    // calls are not forwarded.
    if (port >= 0 && port < 512) g_portTable[port] = this;
    // From here on the controls act on the player directly instead of being stored as pending.
    m_playerOpen = 1;
    return 0;
}

void CVodPlayback::DetachPlayer() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    SDK_INFO("vod %d in closePlay%x ", m_handle, (uint32_t)(uintptr_t)m_player);
    if (!m_player) return;
    m_player->Stop();
    m_player->CloseStream();
    int32_t port = -1;
    // The port must be asked for while the player still exists, as it is the only way back to the
    // table entry.
    m_player->GetPort(&port);
    if (port >= 0 && port < 512) {
        CVodPlayback *self = this;
        // Clears the entry only while it still names this playback, so a playback that has since
        // registered the same port keeps its own.
        g_portTable[port].compare_exchange_strong(self, nullptr);
    }
    DestroySoftDecodePlayer(m_player);
    m_player = nullptr;
    m_playerOpen = 0;
}

// Replays what the controls stored while no player was open. Without a player it returns early and
// the stored values stay for a later call.
void CVodPlayback::ApplyPendingControls() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return;
    // The sign selects the loop: -2 calls Slow twice and Fast not at all, 3 calls Fast three
    // times.
    const int32_t steps = m_speedSteps;
    for (int32_t i = 0; i < -steps; ++i) m_player->Slow();
    for (int32_t i = 0; i < steps; ++i) m_player->Fast();
    if (m_pendingFrame) {
        m_player->OneByOne();
        m_pendingFrame = 0;
    }
    // The count serves as its own flag: 0 means nothing is pending.
    if (m_pendingBDrop) {
        m_player->ThrowBFrameNum(m_pendingBDrop);
        m_pendingBDrop = 0;
    }
    if (m_pendingSoundOff) {
        m_player->StopSound();
        m_pendingSoundOff = 0;
    }
    if (m_pendingSoundOn) {
        m_player->PlaySound();
        m_pendingSoundOn = 0;
    }
    if (m_pendingShareOff) {
        m_player->StopSoundShare();
        m_pendingShareOff = 0;
    }
    if (m_pendingShareOn) {
        m_player->PlaySoundShare();
        m_pendingShareOn = 0;
    }
    // Volume needs a separate flag because 0 is a valid volume.
    if (m_pendingVolumeFlag) {
        m_player->SetVolume(m_pendingVolume);
        m_pendingVolumeFlag = 0;
    }
}

// Holds the receive thread while the player is full, as long as the session
// runs, no direction change or reposition is in progress and it is not paused.
void CVodPlayback::InputToPlayer(const uint8_t *buffer, uint32_t length) {
    for (uint32_t tries = 0; tries < kInputTries; ++tries) {
        {
            // The lock covers a single try, not the wait below, so that controls can reach the
            // player between tries.
            std::lock_guard<std::recursive_mutex> guard(m_playerLock);
            if (!m_player) return;
            if (m_player->InputData(buffer, length) == 0) return;
        }
        const int32_t state = m_state.load();
        // In these cases the block is dropped instead of retried. State 4 is paused, where the
        // player may take nothing for a long time, and state 7 is a requested reposition, which
        // makes the old data worthless.
        if (!Running() || m_switching.load() || state == 4 || state == 7) return;
        // WaitEither leaves the counts untouched, so the exit or position signal that ends this
        // wait is still there for the command thread.
        if (m_signals.WaitEither(kInputWaitMs)) return;
    }
}

void CVodPlayback::EndOfStream() {
    {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        // The empty input tells the player that no more data will come. With no player, or if it
        // refuses, there is nothing to wait for and the playback has ended normally at once.
        if (!m_player || m_player->InputData(nullptr, 0) != 0) {
            m_normalExit = 1;
            return;
        }
        // A paused player would not use up its buffered data, so they are dropped here; otherwise
        // the loop below could poll for as long as the pause lasts.
        if (m_state.load() == 4) {
            m_player->ResetSourceBuffer();
            m_player->ResetBuffer(1);
        }
    }
    while (Running()) {
        // Waiting comes before the lock is taken, so the player stays free for controls between
        // polls.
        if (m_signals.WaitEither(kEndPollMs)) return;  // left set for the command thread
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        // A player detached in the meantime counts as empty, which ends the stream normally.
        const uint32_t remain = m_player ? m_player->GetSourceBufferRemain() : 0;
        // The play library reports the bytes left in its source buffer (0 on
        // failure); it never reports -1 here. Nothing left ends the stream as
        // -1 does: waiting for -1 alone would hold a playback whose data have
        // all been played until the application stops it, never reaching its
        // end (position 100).
        if (remain == 0 || remain == UINT32_MAX) {
            SDK_INFO("vod %d no data remain", m_handle);
            m_normalExit = 1;
            return;
        }
    }
    // Reached only when the playback stopped running during the wait; what is left is discarded
    // and m_normalExit is not set here.
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_player) m_player->ResetSourceBuffer();
}

// All buffers are emptied under one hold of the lock, so no InputData call can slip new data
// between the resets.
void CVodPlayback::ResetPlayerBuffers() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return;
    m_player->ResetSourceBuffer();
    for (uint32_t type : {1u, 3u, 2u, 4u}) m_player->ResetBuffer(type);
}

void CVodPlayback::DisplayCallBack(char *buffer, int32_t size, int32_t width, int32_t height, int32_t,
                                     int32_t type, void *user) {
    CVodPlayback *self = static_cast<CVodPlayback *>(user);
    if (!self->m_capturePending.load() || (type != 1 && type != 3 && type != 7)) return;
    // The exchange lets exactly one caller take the request, so each CaptureFile call yields at
    // most one picture even if frames arrive concurrently.
    if (self->m_capturePending.exchange(0) == 0) return;
    int32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    // The same lock guards m_capturePath, which CaptureFile writes.
    std::lock_guard<std::recursive_mutex> guard(self->m_playerLock);
    if (!self->m_player) return;
    // Mode 0 writes BMP and 1 JPEG; with another mode the request is used up without a file.
    if (mode == 0) self->m_player->ConvertToBmpFile(buffer, size, width, height, type, self->m_capturePath);
    else if (mode == 1) self->m_player->ConvertToJpegFile(buffer, size, width, height, type, self->m_capturePath);
}

// ---- recording file ---------------------------------------------------------------------

void CVodPlayback::SaveBlock(const uint8_t *buffer, uint32_t length) {
    std::lock_guard<std::mutex> guard(m_saveLock);
    // Having no recording open is normal, so the data are skipped without an error.
    if (m_saveFile < 0) return;
    // A failed write sets the error but leaves the file open, so the next block is tried again.
    if (!WriteAll(m_saveFile, buffer, length)) {
        SDK_ERROR("[%d] vod write save file err[%d] len[%u]", m_handle, errno, length);
        SetSdkLastError(kErrWriteFile);
    }
}

int32_t CVodPlayback::SaveData(const char *fileName) {
    if (!fileName || fileName[0] == '\0') {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_saveLock);
    // A recording already running is closed before the new name is tried, so if the new file
    // cannot be opened, no recording remains.
    if (m_saveFile >= 0) {
        close(m_saveFile);
        m_saveFile = -1;
    }
    const int fd = OpenForWriting(fileName);
    if (fd < 0) {
        SetSdkLastError(kErrCreateFile);
        return -1;
    }
    // The header goes in first so that a recording begun in mid-stream still starts with it;
    // m_saveLock keeps SaveBlock from writing ahead of it. If no header has arrived yet, the file
    // starts empty.
    if (HeaderKnown() && !WriteAll(fd, m_header, m_headerLen)) {
        close(fd);
        SetSdkLastError(kErrWriteFile);
        return -1;
    }
    m_saveFile = fd;
    // Releases a thread blocked in WaitSaveReadyOrExit, so it must come after m_saveFile is set;
    // otherwise the first blocks could find no file.
    m_signals.PostSaveReady();
    return 0;
}

int32_t CVodPlayback::StopSaveData() {
    std::lock_guard<std::mutex> guard(m_saveLock);
    if (m_saveFile < 0) {
        // For the two download kinds a missing file returns -1 but leaves the last error
        // unchanged.
        if (m_param.kind != VOD_GET_BY_NAME && m_param.kind != VOD_GET_BY_TIME) SetSdkLastError(kErrOrder);
        return -1;
    }
    close(m_saveFile);
    m_saveFile = -1;
    return 0;
}

// ---- callbacks, captures, player queries ----------------------------------------------------

int32_t CVodPlayback::SetPlayDataCallBack(int32_t which, VodDataCallBack callBack, void *user) {
    // A callback set after the stream has begun would have missed the header, so it is handed over
    // at once as type 1. A null callback skips this and just clears the slot below.
    if (callBack && HeaderKnown()) {
        // A copy: the receive thread may take a new header meanwhile.
        uint8_t header[VOD_HEADER_MAX];
        const uint32_t length = m_headerLen;
        memcpy(header, m_header, length);
        // No lock is held while the application's code runs, so it may call controls; the scope
        // records whether it stopped the playback.
        CCallbackScope scope(this);
        callBack(m_handle, 1, header, length, user);
        // Stopped from inside the callback: the playback is ending and the
        // callback is not kept.
        if (scope.Stopped()) return 0;
    }
    std::lock_guard<std::mutex> guard(m_callBackLock);
    if (!Running()) return 0;  // a stop cleared the callbacks: none is kept after it
    if (which == 1) {
        m_callBack1 = callBack;
        m_user1 = user;
    } else {
        m_callBack2 = callBack;
        m_user2 = user;
    }
    return 0;
}

int32_t CVodPlayback::RigisterDrawFun(VodDrawCallBack callBack, void *user) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    // The application's function and user pointer are stored before the player learns of Draw, so
    // the first draw call already finds them. The player only ever gets Draw, or null to end
    // drawing.
    m_drawCallBack = callBack;
    m_drawUser = user;
    return m_player->RigisterDrawFun(callBack ? &VodDrawAccess::Draw : nullptr, nullptr);
}

int32_t CVodPlayback::CaptureFile(const char *fileName) {
    // The 256-character limit fits the 260-byte path buffer with its terminating zero.
    if (!fileName || fileName[0] == '\0' || strlen(fileName) > 256) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    const int32_t state = m_state.load();
    // The capture is taken from the next displayed frame, which may not come while paused (4) or
    // stepping by frame (8), so both states are refused.
    if (state == 4 || state == 8) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    strncpy(m_capturePath, fileName, sizeof(m_capturePath) - 1);
    // Set after the path, because DisplayCallBack uses the path as soon as it sees the flag.
    m_capturePending = 1;
    return 0;
}

// Unlike CaptureFile, this fetches the current picture and writes the file before it returns.
int32_t CVodPlayback::CapturePictureBlock(const char *fileName) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (!fileName || fileName[0] == '\0') {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    int32_t width = 0, height = 0;
    if (m_player->GetPictureSize(&width, &height) != 0 || width <= 0 || height <= 0) return -1;
    // A 704-wide picture of 288 or 240 lines has half the full height, so the buffer is sized for
    // twice that: 704 x 288 becomes 704 x 576.
    if (width == 704 && (height == 288 || height == 240)) height *= 2;
    // Four bytes per pixel plus 100 spare: 704 x 576 gives 1622116 bytes. The 64-bit product
    // cannot wrap for large sizes; a result over 32 bits becomes 0 and ends as an allocation
    // failure.
    const uint64_t size64 = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 + 100;
    const uint32_t size = size64 > UINT32_MAX ? 0 : static_cast<uint32_t>(size64);
    std::unique_ptr<uint8_t[]> image(size ? new (std::nothrow) uint8_t[size] : nullptr);
    if (!image) {
        SDK_ERROR("[%d] preview capture block alloc[%u] failed", m_handle, size);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    int32_t mode = 0;
    GetGlobalCtrl()->GetCapturePictureMode(&mode);
    uint32_t got = 0;
    int32_t result = -1;
    if (mode == 0) result = m_player->GetBMP(image.get(), size, &got);
    else if (mode == 1) result = m_player->GetJPEG(image.get(), size, &got);
    else SetSdkLastError(kErrNoSupport);
    if (result != 0) return -1;
    // The file is created only once the picture has been obtained, so a failed capture leaves no
    // empty file behind.
    const int fd = OpenForWriting(fileName);
    if (fd < 0) {
        SetSdkLastError(kErrCreateFile);
        return -1;
    }
    // Never writes more than the buffer holds, whatever length the player reported.
    const bool ok = WriteAll(fd, image.get(), got < size ? got : size);
    close(fd);
    if (!ok) {
        SetSdkLastError(kErrWriteFile);
        return -1;
    }
    return 0;
}

int32_t CVodPlayback::GetPlayerIndex(int32_t *port) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    if (!port) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    return m_player->GetPort(port);
}

int32_t CVodPlayback::RefreshPlay() {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    return m_player->RefreshPlay();
}

int32_t CVodPlayback::GetOsdTime(VodTime *time) {
    if (!time) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    const int32_t value = m_player->GetSpecialData();
    if (value == -1) {
        SDK_ERROR("[%d] GetSpecialData failed", m_handle);
        return -1;
    }
    // Made unsigned so that the shifts bring in zeros: years from 2032 set the top bit, and a
    // signed shift would yield a negative year.
    const uint32_t word = static_cast<uint32_t>(value);
    // The word packs year since 2000 (6 bits), month (4), day (5), hour (5), minute (6) and second
    // (6). 0x60DEA51E, for example, reads as 2024-03-15 10:20:30.
    time->year = (word >> 26) + 2000;
    time->month = (word >> 22) & 0xF;
    time->day = (word >> 17) & 0x1F;
    time->hour = (word >> 12) & 0x1F;
    time->minute = (word >> 6) & 0x3F;
    time->second = word & 0x3F;
    return 0;
}

// ---- controls ---------------------------------------------------------------------------

int32_t CVodPlayback::PlayStart(uint32_t offset, uint32_t *totalSize) {
    // Only a nonzero offset depends on the device version; starting from 0 works with any.
    if (offset != 0 && GetUserCtrl()->GetDevVersion(m_param.userId) < kVersionStartOffset) {
        SetSdkLastError(kErrNoSupport);
        return -1;
    }
    if (totalSize) *totalSize = m_totalSize;
    m_state = 1;
    // The counters are set before the command goes out, so data that arrive right after it are
    // counted from the offset.
    m_bytesSincePos = offset;
    m_allFilesEnd = 0;
    return SendControl(VOD_CTRL_START, offset);
}

int32_t CVodPlayback::PlayStop() {
    m_state = 2;
    return SendControl(VOD_CTRL_STOP, 0);
}

int32_t CVodPlayback::PlayPause() {
    // A second pause succeeds without sending anything.
    if (m_state.load() == 4) return 0;
    SDK_DEBUG("[%d]VOD_PAUSE", m_handle);
    // Set before the player is paused, so a receive thread waiting in InputToPlayer gives up
    // instead of retrying against a paused player.
    m_state = 4;
    {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        if (m_player) m_player->Pause();
    }
    return SendControl(VOD_CTRL_PAUSE, 0);
}

int32_t CVodPlayback::PlayResume() {
    m_state = 9;
    {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        if (m_player) m_player->Resume();
    }
    return SendControl(VOD_CTRL_RESUME, 0);
}

int32_t CVodPlayback::PlayFast() {
    // Speed is changed in the player alone, so a paused device must first be told to send again.
    if (m_state.load() == 4) SendControl(VOD_CTRL_RESUME, 0);
    m_state = 5;
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_playerOpen.load()) return m_player ? m_player->Fast() : -2;
    // Fast and slow share one signed counter held within -4 to 4: two fast and three slow calls
    // leave -1, and a fifth fast call in a row adds nothing.
    if (m_speedSteps < 4) ++m_speedSteps;
    return 0;
}

int32_t CVodPlayback::PlaySlow() {
    if (m_state.load() == 4) SendControl(VOD_CTRL_RESUME, 0);
    m_state = 6;
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_playerOpen.load()) return m_player ? m_player->Slow() : -2;
    if (m_speedSteps > -4) --m_speedSteps;
    return 0;
}

int32_t CVodPlayback::PlayNormal() {
    if (m_state.load() == 4) SendControl(VOD_CTRL_RESUME, 0);
    m_state = 1;
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_playerOpen.load()) return 0;
    if (!m_player) return -2;
    // In reverse, calling Play would turn the picture forward again, so normal speed is restored
    // with ReversePlay.
    if (m_direction.load() == 2) return m_player->ReversePlay();
    uintptr_t display[6] = {m_param.target.window, 0, 0, 0, 0, 0};
    return m_player->Play(display);
}

int32_t CVodPlayback::PlayFrame() {
    if (m_state.load() == 4) SendControl(VOD_CTRL_RESUME, 0);
    m_state = 8;
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_playerOpen.load()) return m_player ? m_player->OneByOne() : -2;
    m_pendingFrame = 1;
    return 0;
}

// Once a player was opened the call goes straight to it; before that a flag is set for
// ApplyPendingControls.
int32_t CVodPlayback::Sound(int32_t which) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_playerOpen.load()) {
        if (!m_player) return -2;
        switch (which) {
            case 0: return m_player->PlaySound();
            case 1: return m_player->PlaySoundShare();
            case 2: return m_player->StopSound();
            default: return m_player->StopSoundShare();
        }
    }
    switch (which) {
        case 0: m_pendingSoundOn = 1; break;
        case 1: m_pendingShareOn = 1; break;
        case 2: m_pendingSoundOff = 1; break;
        default: m_pendingShareOff = 1; break;
    }
    return 0;
}

int32_t CVodPlayback::SetVolume(uint16_t volume) {
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_playerOpen.load()) return m_player ? m_player->SetVolume(volume) : -2;
    m_pendingVolumeFlag = 1;
    m_pendingVolume = volume;
    return 0;
}

int32_t CVodPlayback::SetPos(uint32_t percent) {
    if (percent > 100) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // Only records the request: the move itself happens later on the command thread, and 0 means
    // accepted, not done. State 7 also makes a waiting InputToPlayer drop its block.
    m_state = 7;
    m_repositioning = 1;
    // The base counts in playing order: in reverse, 30 is stored as 70, and GetPos turns it back
    // into 30.
    m_posBase = m_direction.load() == 2 ? 100 - percent : percent;
    // Posted last, so the thread it wakes finds the new base and flags in place.
    m_signals.PostPosition();
    return 0;
}

int32_t CVodPlayback::GetPos(uint32_t *position) {
    if (!position) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    uint32_t result = 0;
    const uint32_t base = m_posBase.load();
    // An unhealthy session reports only how it ended: 100 after a normal exit (0 in reverse) and
    // 200 otherwise, in either direction.
    if (m_healthy.load() == 0) {
        SDK_INFO("[%d] not NormalExit finish %d", m_handle, m_normalExit.load());
        *position = m_normalExit.load() ? 100 : 200;
        if (*position == 100 && m_direction.load() == 2) *position = 0;
        return 0;
    }
    if (m_normalExit.load()) {
        result = 100;
    } else if (IsByName()) {
        // By name, progress is bytes received against the file size; by time, it is the played
        // length against the total length. For other kinds the result stays 0 until the normal
        // exit.
        result = VodRunningPercent(base, m_bytesSincePos.load(), m_totalSize);
        SDK_DEBUG("[%d] vod %d cur %d", m_handle, (int32_t)result, (int32_t)base);
    } else if (IsByTime()) {
        const uint64_t total = m_totalLength.load();
        const uint64_t played = m_playedLength.load();
        result = VodRunningPercent(base, played, total);
        SDK_DEBUG("[%d] time vod %d cur %d, m_nTimePlayLen[%d], m_nTimeTotalLen[%lld]", m_handle, (int32_t)result,
                  (int32_t)base, (int32_t)played, (long long)total);
    }
    // Reverse play runs towards the start, so the value is mirrored: 25 percent done reads as 75,
    // and a normal end as 0.
    if (m_direction.load() == 2) result = 100 - result;
    *position = result;
    return 0;
}

// The player's getter comes in as a member pointer, so each counter shares the same null test,
// lock and -2 result.
int32_t CVodPlayback::PlayerQuery(uint32_t *out, uint32_t (IPlayerInterface::*query)()) {
    if (!out) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (!m_player) return -2;
    *out = (m_player->*query)();
    return 0;
}

int32_t CVodPlayback::GetPlayedTime(uint32_t *time) { return PlayerQuery(time, &IPlayerInterface::GetPlayedTime); }

int32_t CVodPlayback::GetPlayedFrames(uint32_t *frames) {
    return PlayerQuery(frames, &IPlayerInterface::GetPlayedFrames);
}

// Contains the return statements of the function that uses it, so nothing after it would run; the
// last one takes its semicolon from the place of use.
#define VOD_VALUE_QUERY(out, value)             \
    if (!(out)) {                               \
        SetSdkLastError(kErrParameter);         \
        return -1;                              \
    }                                           \
    *(out) = (value);                           \
    return 0

int32_t CVodPlayback::GetTotalFrames(uint32_t *frames) { VOD_VALUE_QUERY(frames, m_totalFrames); }
int32_t CVodPlayback::GetTotalTime(uint32_t *time) { VOD_VALUE_QUERY(time, m_totalTime); }
int32_t CVodPlayback::GetTotalSize(uint32_t *size) { VOD_VALUE_QUERY(size, m_totalSize); }

int32_t CVodPlayback::GetTotalLength(uint32_t *lowHigh) {
    if (!lowHigh) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    const uint64_t total = m_totalLength.load();
    // Low word first: a total of 0x100000005 gives 5 and then 1.
    lowHigh[0] = static_cast<uint32_t>(total);
    lowHigh[1] = static_cast<uint32_t>(total >> 32);
    return 0;
}

int32_t CVodPlayback::Control18() {
    ResetPlayerBuffers();
    return 0;
}

int32_t CVodPlayback::ThrowBFrame(uint32_t count) {
    // Accepts 0 to 2.
    if (count >= 3) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> guard(m_playerLock);
    if (m_player) return m_player->ThrowBFrameNum(count);
    // Storing 0 cancels an earlier pending count, as ApplyPendingControls skips 0.
    m_pendingBDrop = count;
    return 0;
}

int32_t CVodPlayback::Control24(uint32_t value) { return SendControl(VOD_CTRL_24, value); }

int32_t CVodPlayback::SeekToTime(const VodTime *time) {
    if (!time) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    if (GetUserCtrl()->GetDevVersion(m_param.userId) < kVersionSeekToTime) {
        SetSdkLastError(kErrNoSupport);
        return -1;
    }
    // With no link or command thread left, the call reports success and sends nothing.
    if (m_link.load() < 0 || m_threadEnded.load()) return 0;
    std::lock_guard<std::recursive_mutex> control(m_controlLock);
    // As for a direction change: a receive thread waiting for room in the
    // player gives up, so that the pause of the delivery is not held up.
    m_switching = 1;
    // On failure PauseAndDrain has already resumed delivery, so only the switching flag needs to
    // be put back.
    if (!PauseAndDrain(SDK_LOG_DEBUG, "vod set time release buffer failed")) {
        m_switching = 0;
        return -1;
    }
    SDK_DEBUG("[%d] vod set Time: %4d-%2d-%2d %2d:%2d:%2d", m_handle, (int32_t)time->year, (int32_t)time->month,
              (int32_t)time->day, (int32_t)time->hour, (int32_t)time->minute, (int32_t)time->second);
    uint8_t content[24];
    PutTimeBE(content, *time);
    SendControlData(VOD_CTRL_PLAY_FROM_TIME, content, sizeof(content));
    // The player is emptied only after the delivery was paused and the socket drained, so no data
    // from the old position can follow the reset.
    ResetPlayerBuffers();
    m_bytesSincePos = 0;
    SendControl(VOD_CTRL_RESUME, 0);
    // Delivery is turned on last, so the first data received count from the zeroed total and reach
    // emptied buffers.
    CommandCallBackContrl(m_link.load(), 1);
    m_switching = 0;
    return 0;
}

int32_t CVodPlayback::ChangeDirection(int32_t direction, const VodTime *time) {
    if (m_direction.load() == direction) {
        SetSdkLastError(kErrOrder);
        return -1;
    }
    if (m_allFilesEnd.load()) {
        SetSdkLastError(kErrAllFilesEnd);
        return -1;
    }
    // With a player, the time of the picture on show decides where to turn round and the caller's
    // time is ignored; without one the caller must supply it.
    const bool player = HasPlayer();
    if (!player && !time) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    VodTime at{};
    if (player) {
        {
            std::lock_guard<std::recursive_mutex> guard(m_playerLock);
            // Paused first so that the picture does not move on while its time is read.
            if (m_player) m_player->Pause();
        }
        if (GetOsdTime(&at) != 0) {
            SdkErrorCode error = 0;
            GetGlobalCtrl()->GetLastError(&error);
            // GetOsdTime can fail without setting an error, so one is supplied only if none is
            // present.
            if (error == 0) SetSdkLastError(kErrOrder);
            return -1;
        }
    } else {
        at = *time;
    }
    if (m_link.load() < 0 || m_threadEnded.load()) return 0;
    std::unique_lock<std::recursive_mutex> control(m_controlLock);
    m_switching = 1;
    if (!PauseAndDrain(SDK_LOG_DEBUG, "vod set time release buffer failed")) {
        m_switching = 0;
        return -1;
    }
    uint8_t content[24];
    PutTimeBE(content, at);
    SendControlData(direction == 1 ? VOD_CTRL_FORWARD_FROM_TIME : VOD_CTRL_REVERSE_FROM_TIME, content,
                    sizeof(content));
    {
        std::lock_guard<std::recursive_mutex> guard(m_playerLock);
        // Tested again because the player may have been detached since HasPlayer answered.
        if (m_player) {
            uintptr_t display[6] = {m_param.target.window, 0, 0, 0, 0, 0};
            if (direction == 1) m_player->Play(display);
            else m_player->ReversePlay();
        }
    }
    // Changed while delivery is still paused, so data in the new direction never meet the old
    // value in GetPos.
    m_direction = direction;
    SendControl(VOD_CTRL_RESUME, 0);
    CommandCallBackContrl(m_link.load(), 1);
    m_switching = 0;
    // Released by hand before the callback: a lock still held would touch m_controlLock on return,
    // when the playback may already be gone.
    control.unlock();
    // Last: an application that stops the playback from inside this callback
    // ends it, so nothing of it is touched afterwards.
    CallDataCallBacksStopped(direction == 1 ? 10 : 11, nullptr, 0);
    return 0;
}

// ---- recording label ----------------------------------------------------------------------

int32_t CVodPlayback::InsertRecordLabel(const VodRecordLabel *label, uint8_t *result) {
    if (!label || !result) {
        SetSdkLastError(kErrParameter);
        return -1;
    }
    // The new identifier links the two commands: the label is inserted under it and the query then
    // asks for the result by the same value.
    QPR_GUID_T guid;
    if (QPR_CreateGuid(&guid) != 0) return -1;
    uint8_t request[128] = {};
    memcpy(request, &guid, 16);
    // 112 is what follows the 16-byte identifier in the 128-byte request. The time fills bytes 20
    // to 43, the word 44 to 47 and the text starts at 48.
    VodPutBE32(request + 16, 112);
    PutTimeBE(request + 20, label->time);
    // Copied byte for byte, unlike the length and time, which are converted to big-endian.
    memcpy(request + 44, &label->word, 4);
    memcpy(request + 48, label->text, sizeof(label->text));
    if (SendControlData(kCmdLabelInsert, request, sizeof(request)) != 0) return -1;
    uint8_t query[36] = {};
    memcpy(query, &guid, 16);
    uint8_t reply[72] = {};
    uint32_t got = 0;
    // The insert goes over the playback's link, but the query is a separate command sent for the
    // user.
    if (SimpleCommandToDvr(m_param.userId, kCmdLabelQuery, query, sizeof(query), 0, reply, sizeof(reply), &got) != 0)
        return -1;
    // Hands back the first 64 of the 72 reply bytes, so `result` must have room for 64.
    memcpy(result, reply, 64);
    return 0;
}
