/*
 * Turns a play-control error code into one sentence that names the file. The open-file error alone
 * sends the code back to the disk, through stat, to learn more; the other codes map to fixed text
 * or carry their number, and a refusal by file type needs no disk access.
 */
#include "playlayer/FileFailureCause.h"

#include "Vidmoctl.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

/* The library could not open or read the file; the file itself tells which way. */
std::string UnreadableFileCause(const std::string &path)
{
    struct stat info;
    // ENOTDIR counts as not found too: with /a/b.mp4 where /a is a plain file, nothing can exist
    // at that path.
    if (stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? "not found" : "cannot be read";
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_size == 0) return "empty";
    return "cannot be read";
}

} // namespace

std::string FileFailureCause(const std::string &path, DWORD error)
{
    std::string cause;
    switch (error) {
    case VIDMO_ERR_OPEN_FILE:
        cause = UnreadableFileCause(path);
        break;
    case VIDMO_ERR_FILE_HEADER:
        cause = "no index (the recording may have been cut short)";
        break;
    case VIDMO_ERR_CHECK_FILE:
        cause = "not a video stream";
        break;
    default:
        cause = "cannot be played (play-control error " + std::to_string(error) + ")";
        break;
    }
    return "File " + path + ": " + cause + ".";
}

std::string FileTypeFailureCause(const std::string &path, bool tooLong)
{
    return "File " + path + (tooLong ? ": name too long." : ": not an .mp4 or .264 file.");
}
