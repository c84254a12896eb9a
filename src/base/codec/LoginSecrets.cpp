/*
 * Finds, reads and checks a small key = value settings file and hands its secrets to the caller in
 * a LOGIN_SECRETS. A load picks the path, reads the file into a stack buffer, parses it line by
 * line and then checks that the needed values are present. Nothing is cached, so each load reads
 * the file again and a changed file or path takes effect at the next one. The path setting is
 * shared by all threads under a lock, while the outcome of a load is kept per thread. On failure
 * the caller's structure is wiped, so no partial result gets out.
 */
#include "base/codec/LoginSecrets.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "base/sdklog/SdkLog.h"

const char kLoginSecretsFileVariable[] = "BREVANT_SECRETS_FILE";

namespace {

// Bounds the stack buffer in LoadLoginSecretsFrom, which is one byte larger so that an oversized
// file can be noticed.
constexpr size_t kMaxFileSize = 4096;
// Counts the terminator: the longest path SetLoginSecretsFile takes has 4095 characters.
constexpr size_t kMaxPath = 4096;

// Guards g_pathSetting only; it is held for the copy or the assignment, not during file access.
std::mutex g_pathLock;
std::string g_pathSetting;  // empty: environment or default

// The outcome of the calling thread's last load: the codec functions that
// load the secrets return only -1, and their callers look the cause up here.
struct LastLoad {
    // Also the value a thread sees before its first load.
    LoginSecretsFault fault = LOGIN_SECRETS_SOUND;
    // Path of the failed load; empty after a success or when no path was found.
    std::string path;
};
// One per thread, so it needs no lock, but a cause must be looked up on the thread that ran the
// load.
thread_local LastLoad t_lastLoad;

// Ties a key in the file to its bit in `present` and in the `needed` mask.
struct SecretField {
    const char *key;
    uint32_t id;
    const char *form;  // for the log line
};

// Drives both the key lookup and the check for missing values. A new row also needs a case in
// ParseValue, or its value is rejected as malformed.
const SecretField kFields[] = {
    {"login_key", LOGIN_SECRET_LOGIN_KEY, "32 hex digits"},
    {"scramble_multiplier", LOGIN_SECRET_SCRAMBLE_MULTIPLIER, "8 hex digits"},
    {"scramble_digits", LOGIN_SECRET_SCRAMBLE_DIGITS, "10 printable characters"},
    {"xor_word", LOGIN_SECRET_XOR_WORD, "8 hex digits"},
    {"package_key", LOGIN_SECRET_PACKAGE_KEY, "32 hex digits"},
};

// Returns -1 for a character that is no hex digit; ParseHex relies on the negative value.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes exactly 2 * count hex digits into bytes.
bool ParseHex(const char *text, size_t length, uint8_t *bytes, size_t count) {
    // The exact length keeps the loop inside both buffers, since the text has no terminator of its
    // own.
    if (length != 2 * count) return false;
    for (size_t i = 0; i < count; ++i) {
        int high = HexValue(text[2 * i]);
        int low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // The first digit is the high half: "a5" gives 10 << 4 | 5 = 165. Bytes before a bad digit
        // are already stored by then; the load wipes them when it fails.
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// Reads 8 hex digits with the most significant byte first, whatever the machine's byte order:
// "0000012C" gives 300.
bool ParseWord(const char *text, size_t length, uint32_t *word) {
    uint8_t bytes[4];
    if (!ParseHex(text, length, bytes, 4)) return false;
    *word = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
    explicit_bzero(bytes, sizeof(bytes));
    return true;
}

// Despite the name, takes any printable ASCII except the space. The 10 characters are copied
// without a terminator, so the field must not be used as a C string.
bool ParseDigits(const char *text, size_t length, char digits[10]) {
    if (length != 10) return false;
    for (size_t i = 0; i < 10; ++i) {
        // Bytes above 0x7F fail whether char is signed (negative, below 0x21) or unsigned (above
        // 0x7E).
        if (text[i] < 0x21 || text[i] > 0x7E) return false;
    }
    memcpy(digits, text, 10);
    return true;
}

// Picks the parser by field id; the size of the destination array sets how many hex digits are
// required.
bool ParseValue(uint32_t id, const char *text, size_t length, LOGIN_SECRETS *secrets) {
    switch (id) {
        case LOGIN_SECRET_LOGIN_KEY: return ParseHex(text, length, secrets->loginKey, sizeof(secrets->loginKey));
        case LOGIN_SECRET_SCRAMBLE_MULTIPLIER: return ParseWord(text, length, &secrets->scrambleMultiplier);
        case LOGIN_SECRET_SCRAMBLE_DIGITS: return ParseDigits(text, length, secrets->scrambleDigits);
        case LOGIN_SECRET_XOR_WORD: return ParseWord(text, length, &secrets->xorWord);
        case LOGIN_SECRET_PACKAGE_KEY: return ParseHex(text, length, secrets->packageKey, sizeof(secrets->packageKey));
        default: return false;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims blanks (and a final CR) from [begin, end).
void Trim(const char *&begin, const char *&end) {
    while (begin < end && IsBlank(*begin)) ++begin;
    while (end > begin && (IsBlank(end[-1]) || end[-1] == '\r')) --end;
}

// Parses the whole text; logs the first fault (line number and key, never a value).
bool ParseText(const char *path, const char *text, size_t size, LOGIN_SECRETS *secrets) {
    // Counts blank and comment lines too, so the logged number matches the one an editor shows.
    unsigned lineNumber = 0;
    const char *cursor = text;
    const char *last = text + size;
    while (cursor < last) {
        ++lineNumber;
        const char *lineEnd = static_cast<const char *>(memchr(cursor, '\n', last - cursor));
        // The last line may lack its newline.
        if (!lineEnd) lineEnd = last;
        const char *begin = cursor;
        const char *end = lineEnd;
        // Moved on before the line is examined, so the `continue` below cannot loop on the same
        // line.
        cursor = lineEnd < last ? lineEnd + 1 : last;
        Trim(begin, end);
        if (begin == end || *begin == '#') continue;
        if (memchr(begin, '\0', end - begin)) {
            SDK_ERROR("[LoginSecrets] %s line %u: zero byte", path, lineNumber);
            return false;
        }
        // The first equals sign splits the line, so a value may itself contain one. A '#' starts a
        // comment only at the beginning of a line and is otherwise part of the value.
        const char *equals = static_cast<const char *>(memchr(begin, '=', end - begin));
        if (!equals) {
            SDK_ERROR("[LoginSecrets] %s line %u: not a key = value line", path, lineNumber);
            return false;
        }
        const char *keyBegin = begin;
        const char *keyEnd = equals;
        const char *valueBegin = equals + 1;
        const char *valueEnd = end;
        Trim(keyBegin, keyEnd);
        Trim(valueBegin, valueEnd);
        const SecretField *field = nullptr;
        for (const SecretField &candidate : kFields) {
            size_t keyLength = strlen(candidate.key);
            // The length is compared first because the key in the buffer is not terminated; a mere
            // prefix such as "login" does not match. Case matters.
            if ((size_t)(keyEnd - keyBegin) == keyLength && memcmp(keyBegin, candidate.key, keyLength) == 0) {
                field = &candidate;
                break;
            }
        }
        if (!field) {
            SDK_ERROR("[LoginSecrets] %s line %u: unknown key", path, lineNumber);
            return false;
        }
        // A repeated key is an error even when both values agree, so neither line silently wins.
        if (secrets->present & field->id) {
            SDK_ERROR("[LoginSecrets] %s line %u: %s given twice", path, lineNumber, field->key);
            return false;
        }
        if (!ParseValue(field->id, valueBegin, valueEnd - valueBegin, secrets)) {
            SDK_ERROR("[LoginSecrets] %s line %u: %s is not %s", path, lineNumber, field->key, field->form);
            return false;
        }
        // Set only after the value parsed, so a bit in `present` means that its field is filled.
        secrets->present |= field->id;
    }
    // An empty file gets here too; missing values are left to the check in LoadLoginSecretsFrom.
    return true;
}

// Reads the file into `buffer` after checking its kind, access and size;
// LOGIN_SECRETS_SOUND when it was read.
LoginSecretsFault ReadSecretsFile(const char *path, char *buffer, size_t *size) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and O_NOCTTY keeps a
    // terminal from becoming the controlling one. The kind of file is checked only after this.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            SDK_ERROR("[LoginSecrets] %s: file not found", path);
            return LOGIN_SECRETS_NOT_FOUND;
        }
        SDK_ERROR("[LoginSecrets] cannot open %s: %s", path, strerror(errno));
        return LOGIN_SECRETS_UNREADABLE;
    }
    LoginSecretsFault fault = LOGIN_SECRETS_SOUND;
    struct stat info;
    // Queries the open descriptor rather than the path, so the checks apply to the very file that
    // is read, even if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0) {
        SDK_ERROR("[LoginSecrets] cannot read the state of %s: %s", path, strerror(errno));
        fault = LOGIN_SECRETS_UNREADABLE;
    } else if (!S_ISREG(info.st_mode)) {
        SDK_ERROR("[LoginSecrets] %s is not a regular file; refusing it", path);
        fault = LOGIN_SECRETS_REFUSED;
    } else if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        // Any group or other permission bit leads here: 0640 is refused, 0600 and 0400 pass.
        SDK_ERROR("[LoginSecrets] %s is open to other users (mode %04o); refusing it, make it 0600", path,
                  (unsigned)(info.st_mode & 07777));
        fault = LOGIN_SECRETS_REFUSED;
    } else if ((size_t)info.st_size > kMaxFileSize) {
        SDK_ERROR("[LoginSecrets] %s is larger than %zu bytes; refusing it", path, kMaxFileSize);
        fault = LOGIN_SECRETS_DAMAGED;
    } else {
        size_t total = 0;
        // A read may return less than asked, so it repeats until end of file. It asks for up to
        // 4097 bytes: reaching that count shows that the file grew past the limit after fstat.
        while (total <= kMaxFileSize) {
            ssize_t got = read(fd, buffer + total, kMaxFileSize + 1 - total);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                SDK_ERROR("[LoginSecrets] cannot read %s: %s", path, strerror(errno));
                fault = LOGIN_SECRETS_UNREADABLE;
                break;
            }
            if (got == 0) break;
            total += (size_t)got;
        }
        if (fault == LOGIN_SECRETS_SOUND && total > kMaxFileSize) {
            SDK_ERROR("[LoginSecrets] %s is larger than %zu bytes; refusing it", path, kMaxFileSize);
            fault = LOGIN_SECRETS_DAMAGED;
        }
        *size = total;
    }
    close(fd);
    return fault;
}

// Order of choice: the path set by the program, the environment variable, XDG_CONFIG_HOME, then
// HOME. The last two count only when absolute; a relative XDG_CONFIG_HOME falls through to HOME.
// An empty result means that no file is named. Returns a copy, so the caller needs no lock.
std::string CurrentPath() {
    {
        std::lock_guard<std::mutex> guard(g_pathLock);
        if (!g_pathSetting.empty()) return g_pathSetting;
    }
    const char *variable = getenv(kLoginSecretsFileVariable);
    if (variable && variable[0] != '\0') return variable;
    const char *config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/brevant/login_secrets.conf";
    const char *home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/brevant/login_secrets.conf";
    return std::string();
}

}  // namespace

// Uses explicit_bzero because a plain memset before the end of a lifetime may be optimised away.
// It also clears `present`.
void WipeLoginSecrets(LOGIN_SECRETS *secrets) {
    if (secrets) explicit_bzero(secrets, sizeof(*secrets));
}

// Folds the faults into two error codes: bad content is a format error, and any other failure, a
// missing path included, is a file error.
int32_t LoginSecretsFaultError(LoginSecretsFault fault) {
    switch (fault) {
        case LOGIN_SECRETS_SOUND: return 0;
        case LOGIN_SECRETS_DAMAGED: return kLoginSecretsFormatError;
        default: return kLoginSecretsFileError;
    }
}

// Returns string literals, which the caller must not free.
const char *LoginSecretsFaultText(LoginSecretsFault fault) {
    switch (fault) {
        case LOGIN_SECRETS_SOUND: return "sound";
        case LOGIN_SECRETS_NO_PATH: return "no file named (set BREVANT_SECRETS_FILE or HOME)";
        case LOGIN_SECRETS_NOT_FOUND: return "file not found";
        case LOGIN_SECRETS_REFUSED: return "refused (not a regular file, or open to other users: make it 0600)";
        case LOGIN_SECRETS_UNREADABLE: return "cannot be read";
        case LOGIN_SECRETS_DAMAGED: return "damaged (a malformed line or a missing value)";
    }
    return "unknown";
}

LoginSecretsFault GetLastLoginSecretsFault() { return t_lastLoad.fault; }

// The pointer belongs to the thread's record and holds only until the next load on the same
// thread; copy the text to keep it longer.
const char *GetLastLoginSecretsPath() { return t_lastLoad.path.c_str(); }

// `needed` is a mask of field ids. Values outside it may be absent, but if present they must still
// be well formed, since the whole file is parsed.
int32_t LoadLoginSecretsFrom(const char *path, LOGIN_SECRETS *secrets, uint32_t needed) {
    if (!secrets) return -1;
    // Parsing relies on `present` starting at zero; old bits would make first entries look
    // repeated.
    WipeLoginSecrets(secrets);
    t_lastLoad.path = path ? path : "";
    if (!path || path[0] == '\0') {
        SDK_ERROR("[LoginSecrets] no settings file: set %s or HOME", kLoginSecretsFileVariable);
        t_lastLoad.fault = LOGIN_SECRETS_NO_PATH;
        return -1;
    }
    char buffer[kMaxFileSize + 1];
    size_t size = 0;
    LoginSecretsFault fault = ReadSecretsFile(path, buffer, &size);
    if (fault == LOGIN_SECRETS_SOUND && !ParseText(path, buffer, size, secrets)) fault = LOGIN_SECRETS_DAMAGED;
    // Runs whether or not parsing succeeded, as the buffer holds the secrets in plain text.
    explicit_bzero(buffer, sizeof(buffer));
    if (fault == LOGIN_SECRETS_SOUND) {
        for (const SecretField &field : kFields) {
            // Fails on the first needed field that is missing, in table order.
            if ((needed & field.id) && !(secrets->present & field.id)) {
                SDK_ERROR("[LoginSecrets] %s has no %s", path, field.key);
                fault = LOGIN_SECRETS_DAMAGED;
                break;
            }
        }
    }
    t_lastLoad.fault = fault;
    if (fault != LOGIN_SECRETS_SOUND) {
        WipeLoginSecrets(secrets);
        return -1;
    }
    t_lastLoad.path.clear();
    return 0;
}

int32_t LoadLoginSecrets(LOGIN_SECRETS *secrets, uint32_t needed) {
    std::string path = CurrentPath();
    return LoadLoginSecretsFrom(path.c_str(), secrets, needed);
}

// Null or an empty string returns the choice to the environment. The file is not opened here, so a
// wrong path shows up only at the next load. A path that is too long leaves the former setting in
// place.
int32_t SetLoginSecretsFile(const char *path) {
    if (path && strlen(path) >= kMaxPath) return -1;
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_pathSetting = path ? path : "";
    return 0;
}

// Gives the path the next load would use, without checking that the file exists. The capacity
// includes the terminator: a path of 10 characters needs 11 bytes. On -1 the buffer is untouched.
int32_t GetLoginSecretsFile(char *buffer, uint32_t capacity) {
    std::string path = CurrentPath();
    if (!buffer || path.empty() || path.size() + 1 > capacity) return -1;
    memcpy(buffer, path.c_str(), path.size() + 1);
    return 0;
}
