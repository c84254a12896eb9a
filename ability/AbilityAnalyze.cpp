#include "ability/AbilityAnalyze.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "QprUtil.h"
#include "ability/AbilityPackage.h"
#include "ability/XmlDoc.h"

namespace {

// The component's process-wide state: the device list and the library path
// are written by the start-up (inside the library's initialisation) and only
// read by the queries; the log output is stored under the lock and read
// without it.
struct AbilityComponent {
    std::mutex lock;
    std::atomic<AbilityLogFunc> log{nullptr};
    CXmlDoc deviceList;
    bool hasDeviceList = false;
    std::string libraryPath;
    std::string testDir;
};

AbilityComponent &Component() {
    static AbilityComponent component;
    return component;
}

std::string Slashed(std::string path) {
    for (char &c : path)
        if (c == '\\') c = '/';
    return path;
}

// Full path of the file that holds this component (the library, or the
// program it is linked into).
std::string LibraryFile() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&AbilityAnalyze_Init), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

std::string ProgramFile() {
    char path[4096];
    if (QPR_GetCurExePath(path, sizeof(path)) != 0) return {};
    return path;
}

}  // namespace

void AbilityLog(int32_t level, const char *format, ...) {
    AbilityLogFunc log = Component().log.load();
    if (!log) return;
    static const char kPrefix[] = "AbilityAnalyze---";
    char line[1024];
    memcpy(line, kPrefix, sizeof kPrefix);
    va_list args;
    va_start(args, format);
    vsnprintf(line + sizeof kPrefix - 1, sizeof line - (sizeof kPrefix - 1), format, args);
    va_end(args);
    log(level, line);
}

int32_t AbilityAnalyze_SetLogCallBack(AbilityLogFunc func) {
    if (!func) return -1;
    std::lock_guard<std::mutex> guard(Component().lock);
    Component().log.store(func);
    return 0;
}

bool AbilityAnalyze_Init() {
    AbilityLog(3, "Init-- start");
    AbilityComponent &c = Component();
    std::string testDir;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        testDir = c.testDir;
    }
    // The package lies beside the library; a program that links the library
    // statically finds it beside itself.
    const std::string candidates[] = {testDir.empty() ? std::string() : testDir + "/", LibraryFile(),
                                      ProgramFile()};
    std::string firstPath;
    for (const std::string &candidate : candidates) {
        if (candidate.empty()) continue;
        const std::string path = Slashed(candidate);
        const size_t slash = path.rfind('/');
        const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
        if (firstPath.empty()) firstPath = candidate;
        CXmlDoc list;
        if (!ReadZipMember(list, directory + "/DeviceList.xml")) continue;
        std::lock_guard<std::mutex> guard(c.lock);
        c.deviceList = list;
        c.hasDeviceList = true;
        c.libraryPath = candidate;
        return true;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    c.deviceList = CXmlDoc();
    c.hasDeviceList = false;
    c.libraryPath = firstPath;
    return false;
}

bool AbilityAnalyze_Fini() { return true; }

const CXmlDoc &AbilityDeviceList() { return Component().deviceList; }

std::string AbilityLibraryPath() {
    std::lock_guard<std::mutex> guard(Component().lock);
    return Component().libraryPath;
}

bool AbilityAnalyzeHasDeviceList() {
    std::lock_guard<std::mutex> guard(Component().lock);
    return Component().hasDeviceList;
}

void AbilityAnalyzeTestSetDirectory(const char *dir) {
    std::lock_guard<std::mutex> guard(Component().lock);
    Component().testDir = dir ? dir : "";
}
