/*
 * Appends finished lines to a numbered log file and starts a fresh one when the size limit would
 * be passed. Configure only stores the settings and makes the directory; the first Write opens the
 * file. Before a line that would not fit, Write calls Roll, which closes and renames the file and
 * moves the number on, and then Open creates the next one. The number survives Close, so a target
 * enabled later continues the count.
 */
#include "SdkLogFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

namespace {

const char kPrefix[] = "PrivateSdkLog_";
const char kExtension[] = ".log";

void MakeDirectory(const std::string &directory, bool createParents) {
    if (directory.empty()) return;
    if (createParents) {
        // Every level below the root, so that a default directory under the
        // user's state directory exists on first use.
        for (size_t pos = directory.find('/', 1); pos != std::string::npos; pos = directory.find('/', pos + 1)) {
            mkdir(directory.substr(0, pos).c_str(), 0700);
        }
    }
    mkdir(directory.c_str(), 0700);  // failure ignored: opening the file reports it
}

}  // namespace

void SdkLogFile::Configure(const std::string &directory, uint32_t sizeLimit, bool numbered, bool createParents) {
    // For an unchanged directory the open file is kept, and a new limit applies from the next
    // line.
    if (m_fd >= 0 && directory != m_directory) {
        close(m_fd);
        m_fd = -1;
    }
    m_directory = directory;
    m_sizeLimit = sizeLimit;
    m_numbered = numbered;
    MakeDirectory(m_directory, createParents);
}

void SdkLogFile::Close() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_directory.clear();
    m_sizeLimit = 0;
    m_numbered = true;
}

std::string SdkLogFile::CurrentName(uint32_t number) const {
    char name[64];
    snprintf(name, sizeof(name), "%s%u%s%s", kPrefix, number, "_W", kExtension);
    return m_directory + name;
}

std::string SdkLogFile::RolledNumberedName(uint32_t number) const {
    char name[64];
    snprintf(name, sizeof(name), "%s%u%s", kPrefix, number, kExtension);
    return m_directory + name;
}

std::string SdkLogFile::RolledTimeStampName(uint32_t number) const {
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    char name[96];
    snprintf(name, sizeof(name), "%s%u_%02d%02d_%02d%02d%02d%03d%s", kPrefix, number, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, (int)now.tv_usec, kExtension);
    return m_directory + name;
}

void SdkLogFile::Roll() {
    close(m_fd);
    m_fd = -1;
    m_size = 0;
    // Taken before the counter moves, because the rename must name the file just closed.
    const uint32_t number = m_number + 1;
    const std::string rolled = m_numbered ? RolledNumberedName(number) : RolledTimeStampName(number);
    rename(CurrentName(number).c_str(), rolled.c_str());
    if (m_numbered) {
        // The counter runs from 0 to 9 and then returns to 1, so files are numbered 1 to 10, then
        // 2 to 10 again.
        m_number = (m_number + 1) % 10;
        if (m_number == 0) m_number = 1;
    } else {
        m_number = m_number + 1;
    }
}

bool SdkLogFile::Open() {
    const uint32_t number = m_number + 1;
    // Removes the older rolled file whose number is now being used again.
    unlink(RolledNumberedName(number).c_str());
    // Replace any file of the current name with a new one that only the owner
    // can read; never follow a link planted under that name.
    const std::string current = CurrentName(number);
    unlink(current.c_str());
    m_fd = open(current.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    m_size = 0;
    return m_fd >= 0;
}

int32_t SdkLogFile::Write(const char *text, uint32_t length) {
    // With a limit of 100 and 60 bytes written, 40 more still fit and 41 roll. A fresh file is not
    // checked, so a line longer than the limit is still written whole.
    if (m_fd >= 0 && m_size + length > (uint64_t)m_sizeLimit) Roll();
    if (m_fd < 0 && !Open()) return -8;
    uint32_t written = 0;
    while (written < length) {
        ssize_t n = write(m_fd, text + written, length - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -8;
        }
        written += (uint32_t)n;
    }
    m_size += length;
    return 0;
}
