#include "ability/AbilityPackage.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <new>
#include <vector>

#include <unzip.h>

#include "ability/AbilityAnalyze.h"

namespace {

constexpr uint32_t kNameBufferSize = 256;

std::string AfterLastSlash(const char *name) {
    const char *slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

// The library's directory with a trailing '/'; "" when the path has none.
std::string DirectoryWithSlash(std::string path) {
    for (char &c : path)
        if (c == '\\') c = '/';
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

class ZipPackage {
public:
    explicit ZipPackage(const std::string &path) : m_zip(unzOpen64(path.c_str())) {}
    ~ZipPackage() {
        if (m_zip) unzClose(m_zip);
    }
    ZipPackage(const ZipPackage &) = delete;
    ZipPackage &operator=(const ZipPackage &) = delete;
    unzFile Get() const { return m_zip; }

private:
    unzFile m_zip;
};

// Reads the open member into `buffer` (capacity kPackageMemberMax + 1);
// false with a log line when reading fails or the member is too large.
bool ReadCurrentMember(unzFile zip, char *buffer, const char *name) {
    int opened = unzOpenCurrentFile(zip);
    if (opened != UNZ_OK) {
        AbilityLog(1, "open single file in zip package error[%d], filename %s", opened, name);
        return false;
    }
    memset(buffer, 0, kPackageMemberMax + 1);
    size_t total = 0;
    bool ok = true;
    // One byte more than the buffer keeps for text tells a member that is too large.
    while (total < kPackageMemberMax + 1) {
        const int n = unzReadCurrentFile(zip, buffer + total, (unsigned)(kPackageMemberMax + 1 - total));
        if (n < 0) {
            AbilityLog(1, "read single file in zip package error[%d], filename %s", n, name);
            ok = false;
            break;
        }
        if (n == 0) break;
        total += (size_t)n;
    }
    if (ok && total > kPackageMemberMax) {
        AbilityLog(1, "single file in zip package larger than %d bytes, filename %s", (int)kPackageMemberMax, name);
        ok = false;
    }
    // A member whose check sum does not match was damaged: it is not used.
    const int closed = unzCloseCurrentFile(zip);
    if (ok && closed != UNZ_OK) {
        AbilityLog(1, "read single file in zip package error[%d], filename %s", closed, name);
        ok = false;
    }
    buffer[kPackageMemberMax] = '\0';
    return ok;
}

// The item `value` contains `item` as a whole comma-separated entry, judged by
// its first occurrence only.
bool FirstOccurrenceIsListItem(const std::string &value, const std::string &item) {
    if (item.empty()) return false;
    const size_t at = value.find(item);
    if (at == std::string::npos) return false;
    const size_t end = at + item.size();
    return (at == 0 || value[at - 1] == ',') && (end == value.size() || value[end] == ',');
}

// A file name from a `File` element: "" names no template.
std::string Member(const std::string &directory, const std::string &name) {
    return name.empty() ? std::string() : directory + name;
}

}  // namespace

bool ReadZipMember(CXmlDoc &doc, const std::string &path) {
    doc.Parse(nullptr);  // a failed read leaves no earlier content behind
    const size_t slash = path.rfind('/');
    const std::string member = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string package = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                                "LocalXml.zip";
    ZipPackage zip(package);
    if (!zip.Get()) {
        AbilityLog(1, "open zip package error, package path %s", package.c_str());
        return false;
    }
    unz_global_info64 global;
    int result = unzGetGlobalInfo64(zip.Get(), &global);
    if (result != UNZ_OK) {
        AbilityLog(1, "get zip package info error[%d], package path %s", result, package.c_str());
        return false;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kPackageMemberMax + 1]);
    if (!buffer) {
        AbilityLog(1, "alloc memory error, memory size[%d]", (int)kPackageMemberMax);
        return false;
    }
    for (ZPOS64_T i = 0; i < global.number_entry; ++i) {
        char name[kNameBufferSize];
        unz_file_info64 info;
        // One byte kept back: a stored name that fills the buffer is still terminated.
        result = unzGetCurrentFileInfo64(zip.Get(), &info, name, kNameBufferSize - 1, nullptr, 0, nullptr, 0);
        name[kNameBufferSize - 1] = '\0';
        if (result != UNZ_OK) {
            AbilityLog(1, "get single file in zip package error[%d], filename %s", result, name);
            return false;
        }
        if (AfterLastSlash(name) == member) {
            if (!ReadCurrentMember(zip.Get(), buffer.get(), name)) return false;
            const bool parsed = doc.ParseChecked(buffer.get());
            return doc.ResetToRoot() && parsed;
        }
        if (i + 1 >= global.number_entry || unzGoToNextFile(zip.Get()) != UNZ_OK) return false;
    }
    return false;
}

void FormatVersionText(uint32_t version, char *buffer) {
    uint32_t major, minor;
    if (version >> 24) {
        major = version >> 24;
        minor = (version >> 16) & 0xFF;
    } else {
        major = version >> 16;
        minor = version & 0xFF;
    }
    snprintf(buffer, 16, "v%d%d", (int)major, (int)minor);
}

std::string LookupDeviceTemplate(const DeviceConfigRecord &record, const CXmlDoc &deviceList,
                                 const std::string &libraryPath) {
    CXmlDoc list(deviceList);
    const uint8_t narrowType = record.bytes[kDevRecDeviceType];
    const std::string typeText =
        std::to_string(narrowType ? (uint32_t)narrowType : (uint32_t)DevRecU16(record, kDevRecWideType));
    char version[16];
    FormatVersionText(DevRecU32(record, kDevRecVersion), version);
    const uint32_t date = DevRecU32(record, kDevRecBuildDate);
    char buildDate[32];
    snprintf(buildDate, sizeof buildDate, "%02d%02d%02d", (int)(date >> 16), (int)((date >> 8) & 0xFF),
             (int)(date & 0xFF));
    const std::string serial = DevRecSerial(record);
    const std::string directory = DirectoryWithSlash(libraryPath);

    if (!list.FindElement("DeviceList") || !list.EnterElement()) return {};

    // Level 1: a file for every device, or the first group listing the device type.
    for (;;) {
        if (list.GetTagName() == "File") return Member(directory, list.GetText());
        if (FirstOccurrenceIsListItem(list.GetFirstAttributeValue(), typeText)) break;
        if (!list.NextElement()) return {};
    }
    if (!list.EnterElement()) return {};

    // Level 2: a file for every version, or the first group naming the version.
    for (;;) {
        if (list.GetTagName() == "File") return Member(directory, list.GetText());
        if (list.GetFirstAttributeValue().find(version) != std::string::npos) break;
        if (!list.NextElement()) return {};
    }
    if (!list.EnterElement()) return {};

    // Level 3 and deeper: serial numbers, files and build-date groups. Every
    // step goes either forward among siblings or one level down, so the walk ends.
    for (;;) {
        const std::string tag = list.GetTagName();
        if (tag == "SerialNumber") {
            const std::string items = list.GetFirstAttributeValue();
            size_t start = 0;
            for (;;) {
                const size_t comma = items.find(',', start);
                const std::string item = items.substr(start, comma == std::string::npos ? std::string::npos
                                                                                        : comma - start);
                if (serial.find(item) != std::string::npos) {
                    // The file is the text of the entry's first child element.
                    if (!list.EnterElement()) return {};
                    return Member(directory, list.GetText());
                }
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (tag == "File") {
            return Member(directory, list.GetText());
        } else if (tag == "BuildDate") {
            if (list.GetFirstAttributeValue().find(buildDate) != std::string::npos) {
                if (!list.EnterElement()) return {};
                continue;
            }
        } else {
            return {};
        }
        if (!list.NextElement()) return {};
    }
}
