/*
 * CSingleInstance: one running player per user.
 *
 * The first instance holds an exclusive lock on a lock file for as long as it
 * runs. While its main window exists it also listens on an AF_UNIX stream
 * socket beside the lock file. A later start finds the lock held, connects,
 * sends the absolute path of its command-line file (or nothing) and waits for
 * the running window's answer, as a synchronous hand-over.
 *
 * Both files live in a folder that only the user can reach:
 * $XDG_RUNTIME_DIR/veyvistrel, or /tmp/veyvistrel-<uid> when that variable is
 * unset. The folder must be a real directory owned by the user with no access
 * for others; the socket is user-only as well, and the listener drops
 * connections from other users (peer credentials).
 *
 * Request: u32 length (host order, at most kMaxPathBytes) then the path bytes,
 * no terminator. Answer: a u32 result from the window's handler, sent when the
 * handler answers, which may be long after the request came (the second
 * instance waits for it).
 */
#ifndef VV_PLAYER_SINGLE_INSTANCE_H
#define VV_PLAYER_SINGLE_INSTANCE_H

#include "PlatformTypes.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

class CSingleInstance {
public:
    static constexpr size_t kMaxPathBytes = 64 * 1024;

    enum class LockResult {
        Acquired,      /* this is the first instance */
        HeldByOther,   /* another instance runs */
        Unavailable,   /* no safe folder or lock file: run without the single-instance guard */
    };

    /*
     * Answers one request, at once or later; only the first call sends. When
     * every copy is gone unanswered the connection closes and the second
     * instance's HandOver fails.
     */
    using Reply = std::function<void(DWORD answer)>;
    /* Runs for every request on the listener's thread; answers through reply. */
    using Handler = std::function<void(const QByteArray &path, const Reply &reply)>;

    /* appName names the lock file and the socket (the program's file name). */
    CSingleInstance(std::string folder, std::string appName);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance &) = delete;
    CSingleInstance &operator=(const CSingleInstance &) = delete;

    /* $XDG_RUNTIME_DIR/veyvistrel or /tmp/veyvistrel-<uid>. */
    static std::string DefaultFolder();

    /* Takes the lock; it stays held until this object is destroyed (the process ends). */
    LockResult TryLock();

    /* Starts listening (the window exists); needs a Qt event loop on the calling thread. */
    bool Listen(Handler handler);
    /* Stops listening and removes the socket (the window is gone). */
    void StopListening();
    bool IsListening() const { return m_listenFd >= 0; }

    /*
     * Second instance: hands `path` (may be empty) to the listening instance
     * and waits for its answer. False when no instance listens or the
     * exchange fails.
     */
    bool HandOver(const std::string &path, DWORD *answer) const;

    std::string LockPath() const;
    std::string SocketPath() const;

private:
    bool PrepareFolder() const;
    void OnConnection();

    std::string m_folder;
    std::string m_appName;
    int m_lockFd = -1;
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
};

#endif /* VV_PLAYER_SINGLE_INSTANCE_H */
