#include "ability/AbilityAnalyze.h"

#include <dlfcn.h>
#include <stdarg.h>
#include <stdio.h>

#include <memory>
#include <mutex>
#include <string>

#include <tinyxml.h>

#include "QprUtil.h"
#include "ability/LocalXmlPackage.h"

namespace {

struct AbilityComponent {
    std::mutex lock;
    AbilityLogFunc log = nullptr;
    std::unique_ptr<TiXmlDocument> deviceList;
    std::string testDir;
};

AbilityComponent &Component() {
    static AbilityComponent component;
    return component;
}

void Log(int32_t level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void Log(int32_t level, const char *format, ...) {
    AbilityLogFunc log;
    {
        std::lock_guard<std::mutex> guard(Component().lock);
        log = Component().log;
    }
    if (!log) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    log(level, text);
}

std::string DirectoryOf(std::string path) {
    for (char &c : path)
        if (c == '\\') c = '/';
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Directory of the library that holds this component.
std::string LibraryDirectory() {
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&AbilityAnalyze_Init), &info) == 0 || !info.dli_fname) return {};
    return DirectoryOf(info.dli_fname);
}

std::string ProgramDirectory() {
    char path[4096];
    if (QPR_GetCurExePath(path, sizeof(path)) != 0) return {};
    return DirectoryOf(path);
}

}  // namespace

int32_t AbilityAnalyze_SetLogCallBack(AbilityLogFunc func) {
    if (!func) return -1;
    std::lock_guard<std::mutex> guard(Component().lock);
    Component().log = func;
    return 0;
}

bool AbilityAnalyze_Init() {
    Log(3, "Init-- start");
    std::string testDir;
    {
        std::lock_guard<std::mutex> guard(Component().lock);
        testDir = Component().testDir;
    }
    const std::string candidates[] = {testDir, LibraryDirectory(), ProgramDirectory()};
    for (const std::string &dir : candidates) {
        if (dir.empty()) continue;
        std::string xml;
        if (!ReadLocalXmlMember(dir + "/LocalXml.zip", "DeviceList.xml", &xml)) continue;
        auto doc = std::make_unique<TiXmlDocument>();
        doc->Parse(xml.c_str());
        if (doc->Error()) {
            Log(1, "Init-- parse DeviceList.xml failed [%s]", doc->ErrorDesc());
            return false;
        }
        std::lock_guard<std::mutex> guard(Component().lock);
        Component().deviceList = std::move(doc);
        return true;
    }
    Log(1, "Init-- load DeviceList.xml failed");
    return false;
}

bool AbilityAnalyze_Fini() { return true; }

bool AbilityAnalyzeHasDeviceList() {
    std::lock_guard<std::mutex> guard(Component().lock);
    return Component().deviceList != nullptr;
}

void AbilityAnalyzeTestSetDirectory(const char *dir) {
    std::lock_guard<std::mutex> guard(Component().lock);
    Component().testDir = dir ? dir : "";
}
