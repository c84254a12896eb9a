/*
 * CFileVidmoctl: plays a local recording (*.mp4, *.264) through the
 * play-control library. It holds one play port while a file is open; files
 * loop (at the end playback goes on from the beginning). CheckFile is a
 * test-open that takes a port only for the time of the check.
 */
#ifndef VV_PLAYER_FILE_VIDMOCTL_H
#define VV_PLAYER_FILE_VIDMOCTL_H

#include "playlayer/VidmoctlSource.h"

#include <string>

class CFileVidmoctl : public CVidmoctlSource {
public:
    explicit CFileVidmoctl(std::shared_ptr<const CVidmoctlLib> lib = CVidmoctlLib::Default());
    /* Releases the port and whatever is open on it. */
    ~CFileVidmoctl() override;

    /* The login record is ignored. True when the file is open. */
    bool Open(const char *path, const StreamLoginInfo *login) override;
    bool Close() override;
    bool Play(HWND window) override;
    bool Pause(DWORD pause) override;
    bool Stop() override;
    bool OneByOne() override;
    bool OneByOneBack() override;
    bool PlaySound() override;
    bool SetPlayedTimeEx(DWORD milliseconds) override;
    DWORD GetFileTime() override;
    DWORD GetPlayedTimeEx() override;
    bool RegisterDrawFun(VIDMO_DRAW_CALLBACK drawFun, void *user) override;

    /* Whether the library can open the file; leaves no port behind. */
    bool CheckFile(const char *path);
    /* Why the last CheckFile failed, naming the file (traced as well); empty after a check that
     * passed or had no path. */
    const std::string &GetCheckFailure() const { return m_strCheckFailure; }

private:
    static void CALLBACK FileRefCB(LONG port, void *user);
    static void CALLBACK FileEndCB(LONG port, void *user);
    void ReleasePlayResource() noexcept;
    void SetCheckFailure(const char *path, DWORD error);

    std::string m_strCheckFailure;
};

#endif
