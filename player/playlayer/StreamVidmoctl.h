/*
 * CStreamVidmoctl: shows the live stream of one channel of a network device.
 *
 * Open logs in with the network library and takes a play port; Play starts a
 * live view whose data callback feeds the play port: the first block (the
 * stream header) opens the stream and starts rendering into the kept window,
 * every later block is input data. Play returns once the header has opened
 * the stream, or false after the header time-out (the live view is then
 * stopped again); Play while the live view runs keeps that view. Pause holds
 * the picture: the play port pauses and the blocks that arrive meanwhile are
 * dropped, so that the picture goes on live, not from a backlog, when the pause
 * ends. Seeking and stepping do not apply to a live stream and answer true
 * without effect. Stop ends the live view; Close logs out and gives the port
 * back. CheckStream is a test login that leaves nothing behind.
 *
 * Login failures are shown to the user (UserMessage.h): text 54 for a wrong
 * user name or password, 55 for any other login error, 57 for a channel the
 * device does not have (CheckStream).
 */
#ifndef VV_PLAYER_STREAM_VIDMOCTL_H
#define VV_PLAYER_STREAM_VIDMOCTL_H

#include "playlayer/VidmoctlSource.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class CStreamVidmoctl : public CVidmoctlSource {
public:
    /* How long Play waits for the stream header unless told otherwise. */
    static constexpr DWORD kDefaultHeaderTimeoutMs = 5000;
    /* Stream buffer size of the play port. */
    static constexpr DWORD kStreamBufferSize = 0x100000;

    explicit CStreamVidmoctl(std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Default());
    /*
     * An owner stops and closes the source first; whatever is still held then
     * (a running live view, the login, the port) is released here, so that no
     * stream data reach a deleted source.
     */
    ~CStreamVidmoctl() override;

    /* Device address text and login record; takes a play port and logs in. */
    bool Open(const char *address, const StreamLoginInfo *login) override;
    /* Logs out and gives the port back; every step runs, false when any failed. */
    bool Close() override;
    /*
     * Starts the live view into `window` and waits for the stream header (at most the time-out);
     * true at once when the live view already runs.
     */
    bool Play(HWND window) override;
    /* Pauses (non-zero) or resumes the play port; while paused, arriving blocks are dropped. */
    bool Pause(DWORD pause) override;
    /* Stops the play port and the live view and turns correction off; every step runs. */
    bool Stop() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    /* Whether the sound came on when the stream opened; no call. */
    bool PlaySound() override;
    bool SetPlayedTimeEx(DWORD milliseconds) override;
    DWORD GetFileTime() override;
    DWORD GetPlayedTimeEx() override;
    bool RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user) override;

    /* Test login: whether the device accepts the login and has the channel; leaves nothing behind. */
    bool CheckStream(const char *address, const StreamLoginInfo *login);

    /* How long Play waits for the stream header (milliseconds, at least 1). */
    void SetHeaderTimeout(DWORD milliseconds);

    /* The login id and live-view handle (-1 when none), for the owner's traces and the tests. */
    LONG GetUserID() const { return m_lUserID; }
    LONG GetRealHandle() const { return m_lRealHandle; }

    /* The stream-data callback of the live view (runs on the network library's thread). */
    static void CALLBACK RealDataCB(LONG realHandle, DWORD dataType, BYTE *buffer, DWORD length, void *user);

private:
    void InputStreamData(DWORD dataType, BYTE *buffer, DWORD length);
    /* Takes a port and logs in (Open's first steps); false after a refused login (message shown). */
    bool LoginDevice(const char *address, const StreamLoginInfo *login, BYTE *channelCount);
    void ReleaseAll() noexcept;

    HWND m_hWnd = nullptr;
    LONG m_lChannel = -1;
    std::atomic<DWORD> m_headerTimeoutMs{kDefaultHeaderTimeoutMs};

    // Guards the stream flags against the data callback: once Stop has set the
    // stopping flag under it, no block is being fed into the port any more.
    std::mutex m_streamLock;
    std::condition_variable m_headerSeenCond;
    bool m_bStopping = false;
    bool m_bHeaderSeen = false;
    bool m_bPaused = false;
    std::atomic<bool> m_bSoundOn{false};
};

#endif
