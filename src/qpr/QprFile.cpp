/*
 * Wraps POSIX descriptors, path operations and directory streams in calls that report failure with
 * -1, QPR_INVALID_FILE or null and leave the cause in errno. Bad arguments are refused up front
 * with an errno set by hand, and cleanup paths save errno first, because the closing calls could
 * overwrite it. Open and close share one process-wide table, keyed by descriptor, that carries the
 * delete-when-closed request from one to the other. File information and directory entries both
 * come from statx and go through the same time and attribute helpers, so their fields are
 * comparable.
 */
#include "QprFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace {

// Files opened with the delete-when-closed attribute: descriptor -> the
// absolute path and identity of the file, so that QPR_CloseFile removes the
// file only when the path still names it.
class DeleteOnCloseTable {
public:
    // Overwrites an entry already stored under the same descriptor number.
    void Set(int fd, const std::string &path, dev_t dev, ino_t ino) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[fd] = Entry{path, dev, ino};
    }
    void Forget(int fd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(fd);
    }
    // Removes the entry of the descriptor; true with the entry when there was one.
    bool Take(int fd, std::string *path, dev_t *dev, ino_t *ino) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_entries.find(fd);
        if (it == m_entries.end()) return false;
        *path = std::move(it->second.path);
        *dev = it->second.dev;
        *ino = it->second.ino;
        m_entries.erase(it);
        return true;
    }

private:
    struct Entry {
        std::string path;
        dev_t dev;
        ino_t ino;
    };
    // Guards m_entries; each method holds it for its whole body, so files may be opened and closed
    // on several threads at once.
    std::mutex m_mutex;
    std::unordered_map<int, Entry> m_entries;
};

// The table is built on first use, so it is ready even when a file is opened during static
// initialisation.
DeleteOnCloseTable &DeleteOnClose() {
    static DeleteOnCloseTable table;
    return table;
}

// Anchors a relative path to the current directory now, so that a later chdir does not make the
// delete on close look elsewhere. When getcwd fails, the path is kept as given.
std::string AbsolutePath(const char *path) {
    if (path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof(cwd))) return path;
    std::string result(cwd);
    if (result.empty() || result.back() != '/') result += '/';
    result += path;
    return result;
}

// Gives microseconds since the epoch, dropping the remainder: 5 s and 1999 ns give 5000001. Times
// before 1970 work too, as tv_nsec counts forward from tv_sec: -1 s and 500000000 ns give -500000.
QPR_TIME_T ToTime(const struct statx_timestamp &ts) {
    return (QPR_TIME_T)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// statx can succeed without supplying a birth time, so the returned mask has to be checked before
// stx_btime is used.
QPR_TIME_T CreationTime(const struct statx &st) {
    return (st.stx_mask & STATX_BTIME) ? ToTime(st.stx_btime) : ToTime(st.stx_ctime);
}

// Only the owner write bit counts, not whether the caller may write. For example, mode 0444 with
// the name ".cfg" gives 0x1000 | 0x8000 = 0x9000, and mode 0644 with "a" gives 0x6000. A null name
// is never hidden.
uint32_t AttributeBits(uint32_t mode, const char *name) {
    uint32_t bits = (mode & S_IWUSR) ? QPR_FILE_PERM_READWRITE : QPR_FILE_PERM_READONLY;
    if (name && name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) bits |= QPR_FILE_PERM_HIDDEN;
    return bits;
}

// The path is resolved relative to dirfd; with an empty path and AT_EMPTY_PATH the call describes
// dirfd itself.
int StatxAt(int dirfd, const char *path, int flags, struct statx *st) {
    return statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, st);
}

// Writes the whole buffer; false on failure.
bool WriteAll(int fd, const char *data, size_t size) {
    // write may accept only part of the data, so the loop moves on by what was taken; a signal
    // before any byte was written just repeats the call.
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Inode numbers are unique only within one device, so both fields must match.
bool SameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Translates the flags to those of open. For example, 0x02 | 0x04 | 0x10 becomes O_WRONLY |
// O_CREAT | O_TRUNC. Contradictory combinations fail with EINVAL before the file system is
// touched.
QPR_FILE_T QPR_OpenFile(const char *path, uint32_t openFlags, uint32_t attributeFlags) {
    if (!path) {
        errno = EINVAL;
        return QPR_INVALID_FILE;
    }
    const bool create = openFlags & QPR_FILE_CREATE;
    const bool truncate = openFlags & QPR_FILE_TRUNCATE;
    const bool exclusive = openFlags & QPR_FILE_EXCLUSIVE;
    const bool write = openFlags & QPR_FILE_WRITE;
    if (exclusive && !create) {
        errno = EINVAL;
        return QPR_INVALID_FILE;
    }
    if (truncate && !create && !write) {
        errno = EINVAL;
        return QPR_INVALID_FILE;
    }

    int flags = O_CLOEXEC;
    if (write)
        flags |= (openFlags & QPR_FILE_READ) ? O_RDWR : O_WRONLY;
    else
        flags |= O_RDONLY;
    if (create) {
        flags |= O_CREAT;
        // Exclusive wins over truncate: a file that has to be new is empty anyway.
        if (exclusive)
            flags |= O_EXCL;
        else if (truncate)
            flags |= O_TRUNC;
    } else if (truncate) {
        flags |= O_TRUNC;
    }
    mode_t mode = (attributeFlags & QPR_FILE_ATTR_READONLY) ? 0444 : 0666;

    int fd;
    do {
        fd = open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return QPR_INVALID_FILE;

    // Moves the position once and does not set O_APPEND, so a later QPR_SeekFile also moves where
    // writes land. On something that cannot seek, such as a pipe, the whole open fails.
    if ((openFlags & QPR_FILE_APPEND) && lseek(fd, 0, SEEK_END) < 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return QPR_INVALID_FILE;
    }
    if (attributeFlags & QPR_FILE_ATTR_DELONCLOSE) {
        struct stat st;
        // The identity is taken from the descriptor and not from the path, which could already
        // name another file.
        if (fstat(fd, &st) == 0)
            DeleteOnClose().Set(fd, AbsolutePath(path), st.st_dev, st.st_ino);
        else
            DeleteOnClose().Forget(fd);
    } else {
        // The system reuses descriptor numbers. If an earlier holder of this number was closed
        // without QPR_CloseFile, its entry would otherwise delete a file when this one is closed.
        DeleteOnClose().Forget(fd);
    }
    return fd;
}

int32_t QPR_CloseFile(QPR_FILE_T file) {
    if (file == QPR_INVALID_FILE) {
        errno = EBADF;
        return -1;
    }
    std::string path;
    dev_t dev = 0;
    ino_t ino = 0;
    // The entry must leave the table before close: once the number is free, another thread may
    // open a file under it and store an entry of its own.
    bool unlinkAfter = DeleteOnClose().Take(file, &path, &dev, &ino);
    if (unlinkAfter) {
        // Remove the name while the descriptor still pins the file, and only
        // when the name still refers to it.
        struct stat byPath, byFd;
        if (stat(path.c_str(), &byPath) == 0 && fstat(file, &byFd) == 0 && byPath.st_dev == dev &&
            byPath.st_ino == ino && SameFile(byPath, byFd))
            unlink(path.c_str());
    }
    // close() is not retried on EINTR: the descriptor is released either way.
    if (close(file) != 0 && errno != EINTR) return -1;
    return 0;
}

// Makes one successful read call, so fewer bytes than asked for may arrive before the end of the
// file, for instance from a pipe. Callers that need an exact amount must loop on countRead.
int32_t QPR_ReadFile(QPR_FILE_T file, void *buffer, uint32_t count, uint32_t *countRead) {
    if (countRead) *countRead = 0;
    if (file == QPR_INVALID_FILE || !buffer) {
        errno = file == QPR_INVALID_FILE ? EBADF : EINVAL;
        return -1;
    }
    ssize_t n;
    do {
        n = read(file, buffer, count);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return -1;
    if (n == 0 && count > 0) errno = ENODATA;  // end of file, for QPR_FileIsEOF
    if (countRead) *countRead = (uint32_t)n;
    return 0;
}

// A null buffer is refused even for a count of 0. When a later part of the write fails, earlier
// bytes may already be in the file although the count stays 0.
int32_t QPR_WriteFile(QPR_FILE_T file, const void *buffer, uint32_t count, uint32_t *countWritten) {
    if (countWritten) *countWritten = 0;
    if (file == QPR_INVALID_FILE || !buffer) {
        errno = file == QPR_INVALID_FILE ? EBADF : EINVAL;
        return -1;
    }
    if (!WriteAll(file, static_cast<const char *>(buffer), count)) return -1;
    if (countWritten) *countWritten = count;
    return 0;
}

int32_t QPR_SeekFile(QPR_FILE_T file, uint32_t offsetLow, int32_t offsetHigh, int32_t origin, int64_t *newPosition) {
    static const int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (file == QPR_INVALID_FILE || origin < 0 || origin > 2) {
        errno = file == QPR_INVALID_FILE ? EBADF : EINVAL;
        return -1;
    }
    // Joins the two halves into one signed 64-bit offset. For example, high -1 and low 0xFFFFFFF0
    // give -16, which with origin 2 is 16 bytes before the end.
    int64_t offset = (int64_t)(((uint64_t)(uint32_t)offsetHigh << 32) | offsetLow);
    off_t pos = lseek(file, (off_t)offset, kWhence[origin]);
    if (pos < 0) return -1;
    if (newPosition) *newPosition = pos;
    return 0;
}

// Looks at the calling thread's errno, so it must follow the read directly, before another call
// can change errno.
int32_t QPR_FileIsEOF(int32_t readResult) { return (readResult != -1 && errno == ENODATA) ? 1 : 0; }

int32_t QPR_FlushFile(QPR_FILE_T file) {
    if (file == QPR_INVALID_FILE) {
        errno = EBADF;
        return -1;
    }
    return fsync(file) == 0 ? 0 : -1;
}

int32_t QPR_GetFileInfo(QPR_FILE_T file, QPR_FILE_INFO_T *info) {
    if (file == QPR_INVALID_FILE || !info) {
        errno = file == QPR_INVALID_FILE ? EBADF : EINVAL;
        return -1;
    }
    struct statx st;
    // Works on the open descriptor, so the result is right even after the file was renamed or
    // unlinked. On failure info is left untouched.
    if (StatxAt(file, "", AT_EMPTY_PATH, &st) != 0) return -1;
    const uint32_t mode = st.stx_mode;
    if (S_ISREG(mode) || S_ISDIR(mode) || S_ISBLK(mode))
        info->kind = QPR_FILE_KIND_DISK;
    else if (S_ISCHR(mode))
        info->kind = QPR_FILE_KIND_CHAR;
    else if (S_ISFIFO(mode) || S_ISSOCK(mode))
        info->kind = QPR_FILE_KIND_PIPE;
    else
        info->kind = QPR_FILE_KIND_OTHER;
    info->owner = nullptr;
    info->group = nullptr;

    // The name decides whether the file counts as hidden.
    char link[64];
    char target[PATH_MAX];
    // The link in /proc gives the path the kernel now knows for the descriptor. readlink adds no
    // terminator, hence the byte kept free for it. If the link cannot be read, name stays null and
    // the hidden bit is left out.
    snprintf(link, sizeof(link), "/proc/self/fd/%d", file);
    ssize_t n = readlink(link, target, sizeof(target) - 1);
    const char *name = nullptr;
    if (n > 0) {
        target[n] = '\0';
        const char *slash = strrchr(target, '/');
        name = slash ? slash + 1 : target;
    }
    info->attributes = AttributeBits(mode, name);
    // Packs major and minor into one number and keeps the low 32 bits: major 8, minor 1 gives
    // 0x801.
    info->volumeSerial = (uint32_t)makedev(st.stx_dev_major, st.stx_dev_minor);
    info->linkCount = st.stx_nlink;
    info->fileIndex = st.stx_ino;
    info->size = st.stx_size;
    info->accessTime = ToTime(st.stx_atime);
    info->creationTime = CreationTime(st);
    info->writeTime = ToTime(st.stx_mtime);
    return 0;
}

int32_t QPR_DeleteFile(const char *path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return unlink(path) == 0 ? 0 : -1;
}

// Works in stages: open the source, get a target descriptor, copy the bytes, then set mode and
// times. The first failure clears ok and keeps its errno in saved, so that the shared cleanup at
// the end can report it.
int32_t QPR_CopyFile(const char *source, const char *target, int32_t failIfExists) {
    if (!source || !target) {
        errno = EINVAL;
        return -1;
    }
    int src = open(source, O_RDONLY | O_CLOEXEC);
    if (src < 0) return -1;
    struct stat srcStat;
    if (fstat(src, &srcStat) != 0) {
        int saved = errno;
        close(src);
        errno = saved;
        return -1;
    }
    // A directory can be opened for reading, so it has to be turned away here, before a target is
    // created.
    if (S_ISDIR(srcStat.st_mode)) {
        close(src);
        errno = EISDIR;
        return -1;
    }

    // Create the target when it is new; otherwise (allowed to replace) open
    // it without cutting it until it is known not to be the source itself.
    const mode_t mode = srcStat.st_mode & 07777;
    bool created = true;
    // O_EXCL tells whether this call made the target, which decides later if a failed copy may
    // remove it. The added owner write bit is temporary; fchmod sets the source's exact bits
    // below.
    int dst = open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR);
    if (dst < 0 && errno == EEXIST && !failIfExists) {
        created = false;
        dst = open(target, O_WRONLY | O_CLOEXEC);
    }
    int saved = 0;
    bool ok = dst >= 0;
    if (!ok) saved = errno;
    if (ok && !created) {
        struct stat dstStat;
        if (fstat(dst, &dstStat) != 0) {
            ok = false;
            saved = errno;
        } else if (SameFile(srcStat, dstStat)) {
            ok = false;
            saved = EINVAL;
        } else if (ftruncate(dst, 0) != 0) {
            ok = false;
            saved = errno;
        }
    }
    if (ok) {
        char buffer[64 * 1024];
        for (;;) {
            ssize_t n = read(src, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 || (n > 0 && !WriteAll(dst, buffer, (size_t)n))) {
                ok = false;
                saved = errno;
                break;
            }
            if (n == 0) break;
        }
    }
    // Must come after the last write, since writing changes the modification time and can clear
    // set-user-ID bits. fchmod also undoes the effect of the umask. Failures here do not fail the
    // copy.
    if (ok) {
        struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
        fchmod(dst, mode);
        futimens(dst, times);
    }
    // Some file systems report a delayed write error only at close, so its result counts, but it
    // does not replace an earlier error.
    if (dst >= 0 && close(dst) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    close(src);
    if (!ok) {
        // A target that existed before is left in place, even though its old content may already
        // be gone.
        if (dst >= 0 && created) unlink(target);
        errno = saved;
        return -1;
    }
    return 0;
}

// Tries a rename that refuses to replace, then a check followed by a plain rename, then copy and
// delete. A directory cannot take the last route, as QPR_CopyFile refuses it with EISDIR.
int32_t QPR_MoveFile(const char *source, const char *target) {
    if (!source || !target) {
        errno = EINVAL;
        return -1;
    }
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return 0;
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        struct stat st;
        // lstat does not follow links, so a dangling symbolic link also counts as an existing
        // target.
        if (lstat(target, &st) == 0) {
            errno = EEXIST;
            return -1;
        }
        if (rename(source, target) == 0) return 0;
    }
    // errno comes from whichever rename ran last; only EXDEV leads on to the copy.
    if (errno != EXDEV) return -1;
    // Another file system: copy, then delete the source.
    if (QPR_CopyFile(source, target, 1) != 0) return -1;
    // If the source cannot be removed, the copy is withdrawn so that the file does not end up in
    // both places.
    if (unlink(source) != 0) {
        int saved = errno;
        unlink(target);
        errno = saved;
        return -1;
    }
    return 0;
}

int32_t QPR_AccessFile(const char *path, int32_t mode) {
    if (!path || (mode & ~6) != 0) {
        errno = EINVAL;
        return -1;
    }
    // The accepted bits equal W_OK (2) and R_OK (4), and 0 is F_OK, so mode passes through
    // unchanged. access checks against the real user ID, not the effective one.
    return access(path, mode) == 0 ? 0 : -1;
}

int32_t QPR_MakeDir(const char *path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // The umask reduces these permissions. Missing parent directories are not created.
    return mkdir(path, 0777) == 0 ? 0 : -1;
}

int32_t QPR_RemoveDir(const char *path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // rmdir removes only an empty directory.
    return rmdir(path) == 0 ? 0 : -1;
}

// ---- directory listings --------------------------------------------------------

struct QPR_DIR_REC {
    DIR *dir = nullptr;
    QPR_DIR_ENTRY_T first{};  // fetched by QPR_OpenDir
    // True until the first QPR_FindFileInDir has handed out `first`.
    bool firstPending = false;
};

namespace {

// Fetches the next entry; false at the end or on failure.
bool FetchEntry(DIR *dir, QPR_DIR_ENTRY_T *entry) {
    // readdir returns null both at the end and on failure; clearing errno first lets the caller
    // tell them apart, as it stays 0 at the end.
    errno = 0;
    struct dirent *d = readdir(dir);
    if (!d) return false;
    memset(entry, 0, sizeof(*entry));
    snprintf(entry->name, sizeof(entry->name), "%s", d->d_name);

    struct statx st;
    // Links are not followed, so a symbolic link is reported with its own kind, size and times.
    if (StatxAt(dirfd(dir), d->d_name, AT_SYMLINK_NOFOLLOW, &st) != 0) {
        // The entry went away since it was listed: hand out what is known.
        entry->kind = d->d_type == DT_DIR ? QPR_ENTRY_KIND_DIR
                      : d->d_type == DT_LNK ? QPR_ENTRY_KIND_LINK
                                            : QPR_ENTRY_KIND_OTHER;
        // The mode is unknown here, so the entry is reported as writable (0x6000); size and times
        // keep the zeros from the memset.
        entry->attributes = AttributeBits(S_IWUSR, d->d_name);
        return true;
    }
    const uint32_t mode = st.stx_mode;
    if (S_ISLNK(mode))
        entry->kind = QPR_ENTRY_KIND_LINK;
    else if (S_ISDIR(mode))
        entry->kind = QPR_ENTRY_KIND_DIR;
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        entry->kind = QPR_ENTRY_KIND_DEVICE;
    else
        entry->kind = QPR_ENTRY_KIND_OTHER;
    entry->attributes = AttributeBits(mode, d->d_name);
    entry->size = st.stx_size;
    entry->accessTime = ToTime(st.stx_atime);
    entry->creationTime = CreationTime(st);
    entry->writeTime = ToTime(st.stx_mtime);
    return true;
}

}  // namespace

// Reads the first entry at once, so a directory that cannot be listed fails here and not at the
// first find. That entry is kept for the first QPR_FindFileInDir. The listing must be released
// with QPR_CloseDir.
QPR_DIR_T QPR_OpenDir(const char *path) {
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
    QPR_DIR_T listing = new (std::nothrow) QPR_DIR_REC;
    if (!listing) {
        errno = ENOMEM;
        return nullptr;
    }
    listing->dir = opendir(path);
    if (!listing->dir || !FetchEntry(listing->dir, &listing->first)) {
        // errno is 0 when the directory gave no entry at all; ENOENT then stands for the empty
        // result.
        int saved = errno ? errno : ENOENT;
        if (listing->dir) closedir(listing->dir);
        delete listing;
        errno = saved;
        return nullptr;
    }
    listing->firstPending = true;
    return listing;
}

// Hands out the stored first entry, then reads on. The end of the listing is -1 with errno 0;
// after a failed read errno holds the cause.
int32_t QPR_FindFileInDir(QPR_DIR_T dir, QPR_DIR_ENTRY_T *entry) {
    if (!dir || !entry) {
        errno = EINVAL;
        return -1;
    }
    if (dir->firstPending) {
        *entry = dir->first;
        dir->firstPending = false;
        return 0;
    }
    return FetchEntry(dir->dir, entry) ? 0 : -1;
}

// Frees the listing as well, so the handle must not be used afterwards.
int32_t QPR_CloseDir(QPR_DIR_T dir) {
    if (!dir) {
        errno = EINVAL;
        return -1;
    }
    closedir(dir->dir);
    delete dir;
    return 0;
}

int32_t QPR_GetCurExePath(char *buffer, uint32_t capacity) {
    if (!buffer) {
        errno = EINVAL;
        return -1;
    }
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n < 0) return -1;
    path[n] = '\0';
    // The terminator needs room too: an 8-character path needs a capacity of 9. When it does not
    // fit, the buffer is left untouched.
    if ((uint32_t)n + 1 > capacity) {
        errno = ERANGE;
        return -1;
    }
    memcpy(buffer, path, (size_t)n + 1);
    return 0;
}
