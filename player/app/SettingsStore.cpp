/*
 * Typed settings file: parsing and rewriting of the value lines.
 */
#include "app/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *kSectionLine = "[Software\\VeyVistrel]";
constexpr const char *kFileName = "VeyVistrel.ini";
constexpr const char *kDwordPrefix = "dword:";

enum class ValueType { Dword, String };

// Only the member matching `type` carries the value: `dword` stays 0 for a string, `text` stays
// empty for a DWORD.
struct ParsedLine {
    std::string name;
    ValueType type;
    DWORD dword = 0;
    std::string text;
};

/* Reads a quoted text starting at pos (on the opening quote); pos ends after the closing quote. */
std::optional<std::string> ReadQuoted(const std::string &line, size_t &pos)
{
    if (pos >= line.size() || line[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            // The caller goes on from here: ParseLine expects '=' after the name and the end of
            // the line after a string value.
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= line.size())
                return std::nullopt;
            // Only the two escapes that Quote writes are known. Any other, such as \n, makes the
            // whole line unparsable rather than being guessed at.
            if (line[pos] != '\\' && line[pos] != '"')
                return std::nullopt;
        }
        out.push_back(line[pos]);
    }
    return std::nullopt;
}

// Inverse of ReadQuoted: a"b\c is stored as "a\"b\\c" and reads back unchanged.
std::string Quote(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

/* A value line, or nothing for section lines, comments and lines that do not parse. */
std::optional<ParsedLine> ParseLine(const std::string &line)
{
    size_t pos = 0;
    auto name = ReadQuoted(line, pos);
    if (!name || name->empty() || pos >= line.size() || line[pos] != '=')
        return std::nullopt;
    ++pos;
    ParsedLine parsed;
    parsed.name = *name;
    // With nothing after the '=', pos equals the line size. compare still accepts that and finds
    // no match, and ReadQuoted then rejects the line.
    if (line.compare(pos, 6, kDwordPrefix) == 0) {
        const std::string digits = line.substr(pos + 6);
        // Exactly eight digits fill the 32 bits, so the shifts below cannot overflow. Trailing
        // blanks or comments fail here as well.
        if (digits.size() != 8)
            return std::nullopt;
        DWORD value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            // Each digit moves the earlier ones up four bits: 0000001a gives 1, then 1 * 16 + 10 =
            // 26.
            value = (value << 4) | static_cast<DWORD>(d);
        }
        parsed.type = ValueType::Dword;
        parsed.dword = value;
        return parsed;
    }
    auto text = ReadQuoted(line, pos);
    if (!text || pos != line.size())
        return std::nullopt;
    parsed.type = ValueType::String;
    parsed.text = *text;
    return parsed;
}

bool ReadLines(const std::string &path, std::vector<std::string> *lines)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends parse too; a later write stores them with plain LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines->push_back(line);
    }
    return true;
}

/* The last well-formed line of that name. */
std::optional<ParsedLine> FindValue(const std::string &path, const char *name)
{
    std::vector<std::string> lines;
    if (name == nullptr || !ReadLines(path, &lines))
        return std::nullopt;
    std::optional<ParsedLine> found;
    for (const std::string &line : lines) {
        auto parsed = ParseLine(line);
        // No break here, so a later duplicate overrides an earlier one. Section lines are not
        // looked at: a name matches wherever it stands in the file.
        if (parsed && parsed->name == name)
            found = std::move(parsed);
    }
    return found;
}

std::string Folder(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool MakeFolders(const std::string &folder)
{
    // Folder gives an empty string for a file directly under the root, and the root needs no
    // making.
    if (folder.empty())
        return true;
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const size_t slash = folder.rfind('/');
    // Parents come first, since mkdir makes one level only. The recursion ends at a folder that
    // exists, at a first-level one such as /a, or at a relative name without a slash.
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    // EEXIST covers another process making the folder between the stat and this call.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

/* Replaces the file with the lines, through a user-only temporary file and a rename. */
bool WriteLines(const std::string &path, const std::vector<std::string> &lines)
{
    if (!MakeFolders(Folder(path)))
        return false;
    // The temporary file sits beside the target because rename replaces atomically only within one
    // file system. mkstemp puts the real name into tmp, which rename and unlink then use.
    std::string tmp = path + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    std::string content;
    for (const std::string &line : lines)
        content += line + "\n";
    bool ok = fchmod(fd, 0600) == 0;
    size_t done = 0;
    // write may take only part of the buffer, so each pass continues at `done`. A return of 0
    // counts as failure, which keeps the loop from spinning.
    while (ok && done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    // close stands first so that the descriptor is released even after a failed write. Its own
    // error also stops the rename, leaving the old file in place.
    ok = (close(fd) == 0) && ok;
    if (ok)
        ok = rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(tmp.c_str());
    return ok;
}

// valueText must already be in file form, either quoted or with the dword prefix.
bool WriteValue(const std::string &path, const char *name, const std::string &valueText)
{
    if (name == nullptr || *name == '\0')
        return false;
    std::vector<std::string> lines;
    ReadLines(path, &lines);
    if (lines.empty())
        lines.push_back(kSectionLine);
    const std::string newLine = Quote(name) + "=" + valueText;
    bool replaced = false;
    std::vector<std::string> out;
    for (const std::string &line : lines) {
        auto parsed = ParseLine(line);
        // The new line takes the place of the first match and later duplicates are dropped: A=1,
        // B=2, A=3 with A set to 5 becomes A=5, B=2. A match of the other type is replaced too,
        // while lines that do not parse are kept as they are.
        if (parsed && parsed->name == name) {
            if (!replaced)
                out.push_back(newLine);
            replaced = true;
            continue;
        }
        out.push_back(line);
    }
    if (!replaced)
        out.push_back(newLine);
    return WriteLines(path, out);
}

} // namespace

CSettingsStore::CSettingsStore() : m_path(DefaultPath()) {}

CSettingsStore::CSettingsStore(std::string filePath) : m_path(std::move(filePath)) {}

std::string CSettingsStore::DefaultPath()
{
    std::string base;
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char *home = std::getenv("HOME");
        // Without an absolute HOME, the home folder comes from the user database.
        if (home == nullptr || home[0] != '/') {
            const passwd *user = getpwuid(getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/veyvistrel/" + kFileName;
}

bool CSettingsStore::OpenOrCreate() const
{
    if (access(m_path.c_str(), F_OK) == 0)
        return true;
    if (!MakeFolders(Folder(m_path)))
        return false;
    // O_EXCL leaves a file made since the access check untouched; EEXIST then counts as success.
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST;
    const std::string line = std::string(kSectionLine) + "\n";
    const bool ok = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    return (close(fd) == 0) && ok;
}

bool CSettingsStore::ReadDword(const char *name, DWORD *value) const
{
    auto found = FindValue(m_path, name);
    if (!found || found->type != ValueType::Dword || value == nullptr)
        return false;
    *value = found->dword;
    return true;
}

bool CSettingsStore::ReadString(const char *name, std::string *value) const
{
    auto found = FindValue(m_path, name);
    if (!found || found->type != ValueType::String || value == nullptr)
        return false;
    *value = found->text;
    return true;
}

bool CSettingsStore::WriteDword(const char *name, DWORD value) const
{
    char digits[16];
    // Padding to eight digits is required, as ParseLine refuses any other length: 4 becomes
    // 00000004.
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
    return WriteValue(m_path, name, std::string(kDwordPrefix) + digits);
}

bool CSettingsStore::WriteString(const char *name, const std::string &value) const
{
    // The explicit length 3 keeps the zero byte in the search set; a plain literal would end
    // before it. A line break would split the value over two lines, and neither would read back.
    if (value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    return WriteValue(m_path, name, Quote(value));
}

std::string CSettingsStore::GetDefaultLoginPassword() const
{
    std::string password;
    // A stored empty string counts as set and is returned as it is; the default applies only when
    // the read fails.
    if (!ReadString(kSettingDefaultLoginPassword, &password))
        password = kDefaultLoginPasswordValue;
    return password;
}
