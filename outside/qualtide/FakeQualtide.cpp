// Test fake of the QoS library: every entry point counts its calls and returns
// the result a test scripted for it (0 by default; vey_qos_client_create
// returns its scripted value as the client index). Built once whole and once
// per entry point with that entry point left out (FAKE_DROP_<name>).
#include <string.h>

#include <mutex>

#include "Qualtide.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The position of a name in this table is the number that its entry point passes to Enter, from 0
// for vey_qos_lib_init to 9 for vey_qos_lib_get_version. Reordering it without changing those
// numbers would book calls under the wrong name.
const char *const kEntries[] = {"vey_qos_lib_init",
                                "vey_qos_lib_fini",
                                "vey_qos_client_create",
                                "vey_qos_client_destroy",
                                "vey_qos_client_add_pacekt",
                                "vey_qos_client_set_cb_for_raw_data",
                                "vey_qos_client_set_mode",
                                "vey_qos_get_qos_info",
                                "vey_qos_get_err_string",
                                "vey_qos_lib_get_version"};
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

// Scripted results and recorded calls, held in parallel arrays that share the index of kEntries.
struct Fake {
    std::mutex lock;
    int32_t results[kEntryCount] = {};
    int32_t calls[kEntryCount] = {};
    // Last arguments: the index and the value each call received.
    int32_t lastIndex[kEntryCount] = {};
    // 64 bits wide, so that a user pointer fits as well as a mode or a length.
    int64_t lastValue[kEntryCount] = {};
    VEY_QOS_CLIENT_PARAM lastParam = {};
};

Fake &F() {
    static Fake fake;
    return fake;
}

// Gives -1 for a null or unknown name; the callers test for it before they touch an array.
int Index(const char *name) {
    for (int i = 0; i < kEntryCount; ++i)
        if (name && strcmp(kEntries[i], name) == 0) return i;
    return -1;
}

// Common body of the entry points: it books the call and its arguments and picks the scripted
// result under one lock, so calls from several threads are not lost.
int32_t Enter(int entry, int32_t index, int64_t value) {
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    f.calls[entry]++;
    f.lastIndex[entry] = index;
    f.lastValue[entry] = value;
    return f.results[entry];
}

}  // namespace

// The result stays in force for later calls until it is set again or reset. An unknown name is
// ignored.
FAKE_EXPORT void FakeOutside_SetResult(const char *entry, int32_t result) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    if (i >= 0) F().results[i] = result;
}

// An unknown name gives -1, which tells a misspelt name from an entry point that was not called
// (0).
FAKE_EXPORT int32_t FakeOutside_CallCount(const char *entry) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    return i >= 0 ? F().calls[i] : -1;
}

// Clears the scripted results too, so a test has to script them again after a reset.
FAKE_EXPORT void FakeOutside_Reset() {
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    // The comma makes both assignments part of the loop body; lastValue stands apart because its
    // type is wider.
    for (int i = 0; i < kEntryCount; ++i) f.results[i] = f.calls[i] = f.lastIndex[i] = 0, f.lastValue[i] = 0;
    f.lastParam = {};
}

// The index and the value (mode, length, user value, ...) of the last call of
// an entry point, and the last creation record.
FAKE_EXPORT int32_t FakeQualtide_LastIndex(const char *entry) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    return i >= 0 ? F().lastIndex[i] : -1;
}
FAKE_EXPORT int64_t FakeQualtide_LastValue(const char *entry) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    return i >= 0 ? F().lastValue[i] : -1;
}
// The caller must pass a valid record, as out is written without a test.
FAKE_EXPORT void FakeQualtide_LastParam(VEY_QOS_CLIENT_PARAM *out) {
    std::lock_guard<std::mutex> guard(F().lock);
    *out = F().lastParam;
}

#ifndef FAKE_DROP_vey_qos_lib_init
FAKE_EXPORT int32_t vey_qos_lib_init(void) { return Enter(0, 0, 0); }
#endif
#ifndef FAKE_DROP_vey_qos_lib_fini
FAKE_EXPORT int32_t vey_qos_lib_fini(void) { return Enter(1, 0, 0); }
#endif
#ifndef FAKE_DROP_vey_qos_client_create
FAKE_EXPORT int32_t vey_qos_client_create(const VEY_QOS_CLIENT_PARAM *param) {
    // Enter takes and releases the lock itself, so it has to run before the guard below:
    // std::mutex is not recursive. A null param still counts as a call but leaves the previous
    // record in place.
    int32_t result = Enter(2, 0, 0);
    std::lock_guard<std::mutex> guard(F().lock);
    if (param) F().lastParam = *param;
    return result;
}
#endif
#ifndef FAKE_DROP_vey_qos_client_destroy
FAKE_EXPORT int32_t vey_qos_client_destroy(int32_t index) { return Enter(3, index, 0); }
#endif
#ifndef FAKE_DROP_vey_qos_client_add_pacekt
// The packet is neither read nor handed to a callback; its length is what FakeQualtide_LastValue
// reports.
FAKE_EXPORT int32_t vey_qos_client_add_pacekt(int32_t index, const uint8_t *, uint32_t length) {
    return Enter(4, index, length);
}
#endif
#ifndef FAKE_DROP_vey_qos_client_set_cb_for_raw_data
// The callback is dropped, so the fake does not deliver data. The user pointer is kept as a number
// that a test can compare.
FAKE_EXPORT int32_t vey_qos_client_set_cb_for_raw_data(int32_t index, VEY_QOS_RAW_DATA_CALLBACK, void *user) {
    return Enter(5, index, (int64_t)(intptr_t)user);
}
#endif
#ifndef FAKE_DROP_vey_qos_client_set_mode
FAKE_EXPORT int32_t vey_qos_client_set_mode(int32_t index, int32_t mode) { return Enter(6, index, mode); }
#endif
#ifndef FAKE_DROP_vey_qos_get_qos_info
// The info record is left as the caller filled it, whatever result is scripted.
FAKE_EXPORT int32_t vey_qos_get_qos_info(int32_t index, VEY_QOS_INFO *) { return Enter(7, index, 0); }
#endif
#ifndef FAKE_DROP_vey_qos_get_err_string
// Returns fixed text; a result scripted for this entry point has no effect on it.
FAKE_EXPORT const char *vey_qos_get_err_string(int32_t code) {
    Enter(8, 0, code);
    return "fake error text";
}
#endif
#ifndef FAKE_DROP_vey_qos_lib_get_version
FAKE_EXPORT const char *vey_qos_lib_get_version(void) {
    Enter(9, 0, 0);
    return "fake version";
}
#endif
