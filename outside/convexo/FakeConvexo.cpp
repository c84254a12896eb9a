// Test fake of the stream-conversion library: every entry point counts its
// calls and returns the result a test scripted for it (0 by default). Built
// once whole and once per entry point with that entry point left out
// (FAKE_DROP_<name>), so that a test can load a library that lacks exactly one.
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>

#include "Convexo.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char *const kEntries[] = {"CONVX_Create",    "CONVX_Start", "CONVX_RegisterOutputDataCallBack",
                                "CONVX_InputData", "CONVX_Stop",  "CONVX_Release"};
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);
constexpr int kHandles = 16;

struct Fake {
    std::mutex lock;
    int32_t results[kEntryCount] = {};
    int32_t calls[kEntryCount] = {};
    CONVX_CREATE_PARAM lastCreate = {};
    std::string lastTarget;
    bool lastTargetNull = true;
    uint32_t lastInputLength = 0;
    // Handles are addresses of these slots, so nothing is allocated.
    char handles[kHandles] = {};
    bool handleUsed[kHandles] = {};
    CONVX_OUTPUT_CALLBACK callback[kHandles] = {};
    void *user[kHandles] = {};
};

Fake &F() {
    static Fake fake;
    return fake;
}

int Index(const char *name) {
    for (int i = 0; i < kEntryCount; ++i)
        if (name && strcmp(kEntries[i], name) == 0) return i;
    return -1;
}

// Counts a call and gives the scripted result.
int32_t Enter(int entry) {
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    f.calls[entry]++;
    return f.results[entry];
}

int Slot(void *handle) {
    Fake &f = F();
    for (int i = 0; i < kHandles; ++i)
        if (handle == &f.handles[i]) return i;
    return -1;
}

}  // namespace

FAKE_EXPORT void FakeOutside_SetResult(const char *entry, int32_t result) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    if (i >= 0) F().results[i] = result;
}

FAKE_EXPORT int32_t FakeOutside_CallCount(const char *entry) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    return i >= 0 ? F().calls[i] : -1;
}

FAKE_EXPORT void FakeOutside_Reset() {
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    for (int i = 0; i < kEntryCount; ++i) f.results[i] = f.calls[i] = 0;
    for (int i = 0; i < kHandles; ++i) {
        f.handleUsed[i] = false;
        f.callback[i] = nullptr;
        f.user[i] = nullptr;
    }
    f.lastCreate = {};
    f.lastTarget.clear();
    f.lastTargetNull = true;
    f.lastInputLength = 0;
}

// What the last CONVX_Create got, the last CONVX_Start's target (null gives
// false) and the length of the last input block.
FAKE_EXPORT void FakeConvexo_LastCreate(CONVX_CREATE_PARAM *out) {
    std::lock_guard<std::mutex> guard(F().lock);
    *out = F().lastCreate;
}
FAKE_EXPORT bool FakeConvexo_LastTarget(char *out, size_t size) {
    std::lock_guard<std::mutex> guard(F().lock);
    snprintf(out, size, "%s", F().lastTarget.c_str());
    return !F().lastTargetNull;
}
FAKE_EXPORT uint32_t FakeConvexo_LastInputLength() {
    std::lock_guard<std::mutex> guard(F().lock);
    return F().lastInputLength;
}
// Live conversions (created and not released).
FAKE_EXPORT int32_t FakeConvexo_LiveHandles() {
    std::lock_guard<std::mutex> guard(F().lock);
    int32_t n = 0;
    for (bool used : F().handleUsed) n += used ? 1 : 0;
    return n;
}
// Calls the output callback registered on every live conversion with one
// record of the given type, as the library's own thread would.
FAKE_EXPORT int32_t FakeConvexo_Emit(uint32_t type, const uint8_t *data, uint32_t length) {
    Fake &f = F();
    CONVX_OUTPUT_CALLBACK callbacks[kHandles];
    void *users[kHandles];
    {
        std::lock_guard<std::mutex> guard(f.lock);
        for (int i = 0; i < kHandles; ++i) {
            callbacks[i] = f.handleUsed[i] ? f.callback[i] : nullptr;
            users[i] = f.user[i];
        }
    }
    int32_t n = 0;
    for (int i = 0; i < kHandles; ++i) {
        if (!callbacks[i]) continue;
        CONVX_OUTPUT_DATA record{data, length, type};
        callbacks[i](&record, users[i]);
        n++;
    }
    return n;
}

#ifndef FAKE_DROP_CONVX_Create
FAKE_EXPORT int32_t CONVX_Create(void **handle, const CONVX_CREATE_PARAM *param) {
    int32_t result = Enter(0);
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    if (param) f.lastCreate = *param;
    if (result != 0) return result;
    for (int i = 0; i < kHandles; ++i) {
        if (f.handleUsed[i]) continue;
        f.handleUsed[i] = true;
        *handle = &f.handles[i];
        return 0;
    }
    return CONVX_E_MEMORY;
}
#endif

#ifndef FAKE_DROP_CONVX_Start
FAKE_EXPORT int32_t CONVX_Start(void *, int32_t, const char *target) {
    int32_t result = Enter(1);
    std::lock_guard<std::mutex> guard(F().lock);
    F().lastTargetNull = target == nullptr;
    F().lastTarget = target ? target : "";
    return result;
}
#endif

#ifndef FAKE_DROP_CONVX_RegisterOutputDataCallBack
FAKE_EXPORT int32_t CONVX_RegisterOutputDataCallBack(void *handle, CONVX_OUTPUT_CALLBACK callback, void *user) {
    int32_t result = Enter(2);
    if (result != 0) return result;
    std::lock_guard<std::mutex> guard(F().lock);
    int slot = Slot(handle);
    if (slot < 0) return CONVX_E_PARAM;
    F().callback[slot] = callback;
    F().user[slot] = user;
    return 0;
}
#endif

#ifndef FAKE_DROP_CONVX_InputData
FAKE_EXPORT int32_t CONVX_InputData(void *, int32_t, const uint8_t *, uint32_t length) {
    int32_t result = Enter(3);
    std::lock_guard<std::mutex> guard(F().lock);
    F().lastInputLength = length;
    return result;
}
#endif

#ifndef FAKE_DROP_CONVX_Stop
FAKE_EXPORT int32_t CONVX_Stop(void *handle) {
    int32_t result = Enter(4);
    if (result != 0) return result;
    std::lock_guard<std::mutex> guard(F().lock);
    int slot = Slot(handle);
    if (slot >= 0) F().callback[slot] = nullptr;
    return 0;
}
#endif

#ifndef FAKE_DROP_CONVX_Release
FAKE_EXPORT int32_t CONVX_Release(void *handle) {
    int32_t result = Enter(5);
    if (result != 0) return result;
    std::lock_guard<std::mutex> guard(F().lock);
    int slot = Slot(handle);
    if (slot < 0) return CONVX_E_PARAM;
    F().handleUsed[slot] = false;
    F().callback[slot] = nullptr;
    return 0;
}
#endif
