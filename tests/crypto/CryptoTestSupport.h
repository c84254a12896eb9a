// Shared helpers of the crypto tests: hex conversion, private copies of the
// secrets file and capture of the library's log lines.
#ifndef CRYPTO_TEST_SUPPORT_H
#define CRYPTO_TEST_SUPPORT_H

#include <stdint.h>

#include <string>
#include <vector>

std::vector<uint8_t> FromHex(const std::string &hex);
std::string ToHex(const uint8_t *bytes, size_t length);

// A private temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &Path() const { return m_path; }
    // Writes `text` to a file of the directory with `mode`; returns its path.
    std::string Write(const std::string &name, const std::string &text, unsigned mode = 0600) const;

private:
    std::string m_path;
};

// Text of the committed test secrets file.
std::string TestSecretsText();

// Points the library at a private copy of the test secrets file (or of the
// given text) for the life of the object.
class ScopedSecrets {
public:
    ScopedSecrets();
    explicit ScopedSecrets(const std::string &text);
    ~ScopedSecrets();
    const std::string &File() const { return m_file; }

private:
    TempDir m_dir;
    std::string m_file;
};

// Collects the log lines written while it lives (debugger target).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // Writes out what is queued and returns every line so far.
    std::string Text();

private:
    static void Sink(const char *text, void *user);
    std::string m_text;
};

#endif  // CRYPTO_TEST_SUPPORT_H
