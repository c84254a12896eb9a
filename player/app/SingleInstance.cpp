/*
 * Single instance: lock file, user-only folder and the hand-over socket.
 */
#include "app/SingleInstance.h"

#include "playlayer/DebugTrace.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

/* Whole-buffer send and receive; false on error, end of stream or time-out. */
bool SendAll(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReceiveAll(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool MakeAddress(const std::string &path, sockaddr_un *addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

/* A folder that is a real directory of this user, closed to everyone else. */
bool IsPrivateFolder(const std::string &folder)
{
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

CSingleInstance::CSingleInstance(std::string folder, std::string appName)
    : m_folder(std::move(folder)), m_appName(std::move(appName))
{
}

CSingleInstance::~CSingleInstance()
{
    StopListening();
    if (m_lockFd >= 0)
        close(m_lockFd);
}

std::string CSingleInstance::DefaultFolder()
{
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/veyvistrel";
    return "/tmp/veyvistrel-" + std::to_string(getuid());
}

std::string CSingleInstance::LockPath() const { return m_folder + "/" + m_appName + ".lock"; }

std::string CSingleInstance::SocketPath() const { return m_folder + "/" + m_appName + ".sock"; }

bool CSingleInstance::PrepareFolder() const
{
    if (mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
        DebugTrace("vtrace::SingleInstance mkdir Fail %d\n", errno);
        return false;
    }
    if (!IsPrivateFolder(m_folder)) {
        DebugTrace("vtrace::SingleInstance folder not private\n");
        return false;
    }
    return true;
}

CSingleInstance::LockResult CSingleInstance::TryLock()
{
    if (m_lockFd >= 0)
        return LockResult::Acquired;
    if (!PrepareFolder())
        return LockResult::Unavailable;
    const int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return LockResult::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? LockResult::HeldByOther : LockResult::Unavailable;
    }
    m_lockFd = fd;
    return LockResult::Acquired;
}

bool CSingleInstance::Listen(Handler handler)
{
    if (m_listenFd >= 0 || m_lockFd < 0)
        return false;
    // The socket is made under a temporary name and renamed once it listens, so that a
    // socket under the real name always accepts.
    sockaddr_un addr;
    const std::string path = SocketPath();
    const std::string building = path + ".new";
    if (!MakeAddress(building, &addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Sockets left behind by an instance that ended without cleaning up; the lock says none runs.
    unlink(building.c_str());
    unlink(path.c_str());
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    umask(old);
    if (!bound || chmod(building.c_str(), 0600) != 0 || listen(fd, 8) != 0 ||
        rename(building.c_str(), path.c_str()) != 0) {
        DebugTrace("vtrace::SingleInstance listen Fail %d\n", errno);
        close(fd);
        unlink(building.c_str());
        return false;
    }
    m_listenFd = fd;
    m_handler = std::move(handler);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { OnConnection(); });
    return true;
}

void CSingleInstance::StopListening()
{
    if (m_listenFd < 0)
        return;
    // Stopping may happen inside a request's nested event loop: the notifier goes later.
    m_notifier->setEnabled(false);
    m_notifier.release()->deleteLater();
    close(m_listenFd);
    m_listenFd = -1;
    unlink(SocketPath().c_str());
    m_handler = nullptr;
}

void CSingleInstance::OnConnection()
{
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    ucred cred{};
    socklen_t credLen = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credLen) != 0 || cred.uid != getuid()) {
        close(fd);
        return;
    }
    // The request is short and sent at once; a peer that stalls is dropped.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    uint32_t length = 0;
    QByteArray path;
    bool ok = ReceiveAll(fd, &length, sizeof length) && length <= kMaxPathBytes;
    if (ok) {
        path.resize(static_cast<qsizetype>(length));
        ok = ReceiveAll(fd, path.data(), length);
    }
    if (!ok || !m_handler) {
        close(fd);
        return;
    }
    // The connection lives as long as a copy of its reply: the handler may answer later.
    const std::shared_ptr<int> connection(new int(fd), [](int *p) {
        if (*p >= 0)
            close(*p);
        delete p;
    });
    const Reply reply = [connection](DWORD answer) {
        if (*connection < 0)
            return;
        SendAll(*connection, &answer, sizeof answer);
        close(*connection);
        *connection = -1;
    };
    // The handler may run a nested event loop (a message box); keep it alive meanwhile.
    Handler handler = m_handler;
    handler(path, reply);
}

bool CSingleInstance::HandOver(const std::string &path, DWORD *answer) const
{
    if (path.size() > kMaxPathBytes)
        return false;
    sockaddr_un addr;
    if (!IsPrivateFolder(m_folder) || !MakeAddress(SocketPath(), &addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool ok = connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    const uint32_t length = static_cast<uint32_t>(path.size());
    ok = ok && SendAll(fd, &length, sizeof length) && SendAll(fd, path.data(), path.size());
    DWORD reply = 0;
    // Synchronous: the running window answers once it has handled the file.
    ok = ok && ReceiveAll(fd, &reply, sizeof reply);
    close(fd);
    if (ok && answer != nullptr)
        *answer = reply;
    return ok;
}
