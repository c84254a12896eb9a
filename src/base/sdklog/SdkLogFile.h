// Rolling log file of the log module: writes lines into the current file
// "PrivateSdkLog_<n>_W.log" of the configured directory and, when the size
// limit would be passed, renames it to its rolled name and opens the next one.
// Not locked: the log module guards it with its file lock.
#ifndef SDK_LOG_FILE_H
#define SDK_LOG_FILE_H

#include <stdint.h>

#include <string>

class SdkLogFile {
public:
    SdkLogFile() = default;
    ~SdkLogFile() { Close(); }
    SdkLogFile(const SdkLogFile &) = delete;
    SdkLogFile &operator=(const SdkLogFile &) = delete;

    // Stores the directory (already normalised, ending in '/'), the size limit
    // and the numbered-files flag, and creates the directory (mode 0700). A file
    // opened in another directory is closed so that the next line goes to the
    // new one. `createParents` also creates missing parent directories.
    void Configure(const std::string &directory, uint32_t sizeLimit, bool numbered, bool createParents);
    // Closes the file and forgets directory and limit; numbered mode again.
    // The file number is kept for the whole process.
    void Close();
    // Appends `length` bytes, rolling first when needed. 0, or -8 when the file
    // cannot be opened or written (the line is lost; the next line tries again).
    int32_t Write(const char *text, uint32_t length);

    // Names of file number `number` (the n + 1 of the current counter).
    std::string CurrentName(uint32_t number) const;
    std::string RolledNumberedName(uint32_t number) const;
    std::string RolledTimeStampName(uint32_t number) const;

private:
    void Roll();
    bool Open();

    int m_fd = -1;
    uint32_t m_number = 0;  // file names carry m_number + 1
    bool m_numbered = true;
    uint32_t m_sizeLimit = 0;
    uint64_t m_size = 0;
    std::string m_directory;
};

#endif  // SDK_LOG_FILE_H
