// Test fake of the decode-card library: every entry point counts its calls,
// keeps its last arguments and returns the result a test scripted for it (0
// by default). Output values come from a scripted value per entry. Built
// whole, as a minimal library that has only HW_InitDecDevice and
// HW_ChannelOpen (FAKE_MINIMAL), and without HW_ChannelOpen
// (FAKE_DROP_HW_ChannelOpen), so that tests reach every "not bound" path.
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "Decaro.h"

// C linkage keeps the names unmangled, so they can be looked up by their plain text, and default
// visibility exports them even when the build hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The position of a name here is its index in every per-entry array of Fake. The spelling must
// match the string an entry passes to Enter, because Index compares whole names; two of them carry
// no HW_ prefix.
const char *const kEntries[] = {
    "HW_InitDecDevice",     "HW_ReleaseDecDevice",  "HW_InitDirectDraw",      "HW_ReleaseDirectDraw",
    "HW_ChannelOpen",       "HW_ChannelClose",      "HW_OpenStream",          "HW_CloseStream",
    "HW_InputData",         "HW_OpenFile",          "HW_CloseFile",           "HW_SetDisplayPara",
    "HW_Play",              "HW_Stop",              "HW_Pause",               "HW_PlaySound",
    "HW_StopSound",         "HW_SetVolume",         "HW_GetPictureSize",      "HW_GetYV12Image",
    "HW_ConvertToBmpFile",  "GetJpegImage",         "HW_GetSpeed",            "HW_SetSpeed",
    "HW_SetPlayPos",        "HW_GetPlayPos",        "HW_GetFileTotalFrames",  "HW_GetFileTime",
    "HW_GetCurrentFrameTime", "HW_GetPlayedFrames", "HW_SetStreamOpenMode",   "SetDecoderAudioOutput",
    "HW_SetAudioPreview",   "HW_OpenStreamEx",      "HW_CloseStreamEx",       "HW_InputAudioData",
    "HW_InputVideoData",    "HW_RegisterDrawFun",   "HW_StopRegisterDrawFun", "HW_RefreshSurface",
    "HW_RestoreSurface",    "HW_ClearSurface",      "HW_ResetDsp",            "HW_SetDspDeadlockMsg",
    "HW_GetDeviceSerialNo"};
constexpr int kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);
// Also catches a lost comma in the table: adjacent string literals would silently join into one
// name and the count would drop to 44.
static_assert(kEntryCount == 45, "every decode-card function");
// Wide enough for the longest recorded call, the seven record values of HW_SetDisplayPara.
constexpr int kArgs = 7;

// State shared by the scripting functions and the entries. The mutex guards all the other fields
// and is also the one FakeDecaro_WaitCalls waits with.
struct Fake {
    std::mutex lock;
    std::condition_variable called;
    int32_t results[kEntryCount] = {};
    int64_t values[kEntryCount] = {};
    // Tells a scripted 0 from no script at all; without it a test could not override a non-zero
    // fallback with 0.
    bool valueSet[kEntryCount] = {};
    int32_t calls[kEntryCount] = {};
    // Enter overwrites only as many slots as the call passes, so the remaining slots keep what an
    // earlier call left, or 0 after a reset.
    int64_t lastArgs[kEntryCount][kArgs] = {};
    // Sequence of HW_ChannelOpen results: the n-th call (from 0) gets failAt's result.
    int32_t channelOpenFailAt = -1;
};

// A function-local static is built on first use, and C++11 makes that thread-safe, so the first
// caller may come from any thread.
Fake &F() {
    static Fake fake;
    return fake;
}

// Linear search by exact name; a null or unknown name gives -1, which the scripting functions
// check for before they touch an array.
int Index(const char *name) {
    for (int i = 0; i < kEntryCount; ++i)
        if (name && strcmp(kEntries[i], name) == 0) return i;
    return -1;
}

// Counts a call, keeps its arguments and gives the scripted result.
template <typename... Args>
int32_t Enter(const char *name, Args... args) {
    // The name has to be in kEntries, because the index is used below without a check.
    const int entry = Index(name);
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    // The extra 0 keeps the array from having no elements when an entry takes no arguments. The
    // loop below stops at the real argument count, so this 0 is not recorded.
    const int64_t values[] = {static_cast<int64_t>(args)..., 0};
    for (size_t i = 0; i < sizeof...(Args) && i < static_cast<size_t>(kArgs); ++i) f.lastArgs[entry][i] = values[i];
    f.calls[entry]++;
    // Wakes every waiter, since different threads may be waiting for different entries; each one
    // tests its own count again.
    f.called.notify_all();
    return f.results[entry];
}

// Takes the lock itself, and std::mutex is not recursive, so it must be called with the lock free.
// The entries therefore call it after Enter has returned.
int64_t Value(const char *name, int64_t fallback) {
    const int entry = Index(name);
    std::lock_guard<std::mutex> guard(F().lock);
    return F().valueSet[entry] ? F().values[entry] : fallback;
}

// Enter converts with static_cast, which does not accept a pointer, so pointers are turned into
// integers here first. Null becomes 0.
int64_t Word(const void *pointer) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(pointer)); }

}  // namespace

// The result holds for all later calls of the entry until it is replaced or reset. An unknown name
// is ignored.
FAKE_EXPORT void FakeOutside_SetResult(const char *entry, int32_t result) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    if (i >= 0) F().results[i] = result;
}

// An unknown name gives -1, which keeps it apart from 0 for an entry that was not called.
FAKE_EXPORT int32_t FakeOutside_CallCount(const char *entry) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    return i >= 0 ? F().calls[i] : -1;
}

// Clearing the counts also restarts the call numbers that HW_ChannelOpen compares with
// channelOpenFailAt. Waiting threads are not woken; they go on waiting for the count to build up
// from 0.
FAKE_EXPORT void FakeOutside_Reset() {
    Fake &f = F();
    std::lock_guard<std::mutex> guard(f.lock);
    for (int i = 0; i < kEntryCount; ++i) {
        f.results[i] = f.calls[i] = 0;
        f.values[i] = 0;
        f.valueSet[i] = false;
        for (int64_t &a : f.lastArgs[i]) a = 0;
    }
    f.channelOpenFailAt = -1;
}

// The value an entry writes to its output (channel count, handle base, sizes,
// times, positions, accepted bytes of HW_InputData).
FAKE_EXPORT void FakeDecaro_SetValue(const char *entry, int64_t value) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    if (i < 0) return;
    F().values[i] = value;
    F().valueSet[i] = true;
}

// Argument n (from 0) of the entry's last call; pointers as their address.
// HW_SetDisplayPara keeps the seven record values instead of the pointer.
FAKE_EXPORT int64_t FakeDecaro_LastArg(const char *entry, int32_t n) {
    int i = Index(entry);
    std::lock_guard<std::mutex> guard(F().lock);
    // An unknown name or an index outside 0 to 6 gives -1, which an argument that really was -1
    // gives as well.
    return i >= 0 && n >= 0 && n < kArgs ? F().lastArgs[i][n] : -1;
}

// Waits until the entry was called at least `count` times; false after the
// time-out.
FAKE_EXPORT bool FakeDecaro_WaitCalls(const char *entry, int32_t count, int32_t timeoutMs) {
    const int i = Index(entry);
    if (i < 0) return false;
    // A unique_lock is needed because wait_for releases the mutex while it sleeps; otherwise Enter
    // could not get in to count the call.
    std::unique_lock<std::mutex> guard(F().lock);
    // The condition is tested before sleeping, so earlier calls count too: with 3 calls made,
    // waiting for 2 returns true at once.
    return F().called.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return F().calls[i] >= count; });
}

// HW_ChannelOpen call number n (from 0) returns the scripted result of
// HW_ChannelOpen; the others succeed.
FAKE_EXPORT void FakeDecaro_FailChannelOpenAt(int32_t n) {
    // The number counts from the last reset, not from this call: after two opens, n = 2 picks the
    // next one. A negative n turns the selection off.
    std::lock_guard<std::mutex> guard(F().lock);
    F().channelOpenFailAt = n;
}

// ---- the entries every variant has ----------------------------------------------------------------

FAKE_EXPORT int32_t HW_InitDecDevice(int32_t *count) {
    const int32_t result = Enter("HW_InitDecDevice", Word(count));
    // Written whatever the scripted result is, so a failing init still delivers a count; 4 unless
    // scripted.
    if (count) *count = static_cast<int32_t>(Value("HW_InitDecDevice", 4));
    return result;
}

#ifndef FAKE_DROP_HW_ChannelOpen
FAKE_EXPORT int32_t HW_ChannelOpen(int32_t index, int32_t *handle) {
    const int32_t scripted = Enter("HW_ChannelOpen", index, Word(handle));
    int32_t failAt = -1;
    int32_t call = 0;
    {
        // This block ends before Value is called below, which locks the same mutex again and would
        // otherwise deadlock.
        std::lock_guard<std::mutex> guard(F().lock);
        failAt = F().channelOpenFailAt;
        // Enter has already counted this call, so one is taken off to number it from 0.
        call = F().calls[Index("HW_ChannelOpen")] - 1;
    }
    // With failAt 1 and a scripted -1, calls 0, 1 and 2 return 0, -1 and 0. With failAt -1 each of
    // them returns -1.
    const int32_t result = failAt < 0 ? scripted : call == failAt ? scripted : 0;
    // The handle is the base plus the channel index, so index 3 gives 0x203 by default. A failed
    // open leaves the output untouched.
    if (result == 0 && handle) *handle = static_cast<int32_t>(Value("HW_ChannelOpen", 0x200)) + index;
    return result;
}
#endif

#ifndef FAKE_MINIMAL

FAKE_EXPORT int32_t HW_ReleaseDecDevice(void) { return Enter("HW_ReleaseDecDevice"); }
FAKE_EXPORT int32_t HW_InitDirectDraw(uintptr_t first, uint32_t second) {
    return Enter("HW_InitDirectDraw", first, second);
}
FAKE_EXPORT int32_t HW_ReleaseDirectDraw(void) { return Enter("HW_ReleaseDirectDraw"); }
FAKE_EXPORT int32_t HW_ChannelClose(int32_t handle) { return Enter("HW_ChannelClose", handle); }
FAKE_EXPORT int32_t HW_OpenStream(int32_t handle, const uint8_t *header, uint32_t length) {
    // Only the address of the header is kept, not its bytes; the same goes for the other buffers
    // and paths passed through Word.
    return Enter("HW_OpenStream", handle, Word(header), length);
}
FAKE_EXPORT int32_t HW_CloseStream(int32_t handle) { return Enter("HW_CloseStream", handle); }
FAKE_EXPORT int32_t HW_InputData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    // The result of Enter is dropped: this entry returns the accepted byte count, so
    // FakeDecaro_SetValue steers it and FakeOutside_SetResult has no effect. Unscripted, a length
    // of 100 returns 100.
    Enter("HW_InputData", handle, Word(buffer), length);
    return static_cast<int32_t>(Value("HW_InputData", length));
}
FAKE_EXPORT int32_t HW_OpenFile(int32_t handle, const char *path) {
    return Enter("HW_OpenFile", handle, Word(path));
}
FAKE_EXPORT int32_t HW_CloseFile(int32_t handle) { return Enter("HW_CloseFile", handle); }
FAKE_EXPORT int32_t HW_SetDisplayPara(int32_t handle, const DECARO_DISPLAY_PARA *para) {
    // Without a record only slot 0 is written, with the handle; slots 1 to 6 keep their old
    // contents.
    if (!para) return Enter("HW_SetDisplayPara", handle);
    // The handle is not recorded here: slots 0 and 1 hold the card words, 2 to 5 the region and 6
    // the reserved value.
    return Enter("HW_SetDisplayPara", para->nCardWord[0], para->nCardWord[1], para->nRegion[0], para->nRegion[1],
                 para->nRegion[2], para->nRegion[3], para->nReserved);
}
FAKE_EXPORT int32_t HW_Play(int32_t handle) { return Enter("HW_Play", handle); }
FAKE_EXPORT int32_t HW_Stop(int32_t handle) { return Enter("HW_Stop", handle); }
FAKE_EXPORT int32_t HW_Pause(int32_t handle, uint32_t pause) { return Enter("HW_Pause", handle, pause); }
FAKE_EXPORT int32_t HW_PlaySound(int32_t handle) { return Enter("HW_PlaySound", handle); }
FAKE_EXPORT int32_t HW_StopSound(int32_t handle) { return Enter("HW_StopSound", handle); }
FAKE_EXPORT int32_t HW_SetVolume(int32_t handle, uint16_t volume) {
    return Enter("HW_SetVolume", handle, volume);
}
FAKE_EXPORT int32_t HW_GetPictureSize(int32_t handle, int32_t *width, int32_t *height) {
    const int32_t result = Enter("HW_GetPictureSize", handle);
    // One value carries both sizes, width in the upper 32 bits and height in the lower; the
    // fallback unpacks to 16 by 8. A script for 704 by 576 is (704 << 32) | 576.
    const int64_t size = Value("HW_GetPictureSize", (int64_t(16) << 32) | 8);
    if (result == 0 && width && height) {
        *width = static_cast<int32_t>(size >> 32);
        *height = static_cast<int32_t>(size & 0xFFFFFFFF);
    }
    return result;
}
FAKE_EXPORT int32_t HW_GetYV12Image(int32_t handle, uint8_t *buffer, uint32_t size) {
    const int32_t result = Enter("HW_GetYV12Image", handle, Word(buffer), size);
    // Fills all of the stated size, so the buffer must really be that long. The fixed byte lets a
    // test see that the image was written.
    if (result == 0 && buffer) memset(buffer, 0x5A, size);
    return result;
}
FAKE_EXPORT int32_t HW_ConvertToBmpFile(char *buffer, int32_t size, int32_t width, int32_t height, const char *path,
                                        int32_t handle) {
    // The handle comes last in this entry, so it is argument 5 and not 0.
    return Enter("HW_ConvertToBmpFile", Word(buffer), size, width, height, Word(path), handle);
}
FAKE_EXPORT int32_t GetJpegImage(int32_t handle, uint8_t *, uint32_t, uint32_t *) {
    // The output parameters are neither written nor recorded, even when the result is 0.
    return Enter("GetJpegImage", handle);
}
FAKE_EXPORT int32_t HW_GetSpeed(int32_t handle, int32_t *) { return Enter("HW_GetSpeed", handle); }
FAKE_EXPORT int32_t HW_SetSpeed(int32_t handle, int32_t speed) { return Enter("HW_SetSpeed", handle, speed); }
FAKE_EXPORT int32_t HW_SetPlayPos(int32_t handle, uint32_t percent) {
    return Enter("HW_SetPlayPos", handle, percent);
}

namespace {
// Shared by the entries that return one number through a pointer. The output is written only on
// result 0 and with a non-null pointer, and the 64-bit script value is narrowed to the type of the
// output.
template <typename T>
int32_t WriteValue(const char *name, int32_t handle, T *out, int64_t fallback) {
    const int32_t result = Enter(name, handle, Word(out));
    if (result == 0 && out) *out = static_cast<T>(Value(name, fallback));
    return result;
}
}  // namespace

FAKE_EXPORT int32_t HW_GetPlayPos(int32_t handle, uint32_t *percent) {
    return WriteValue("HW_GetPlayPos", handle, percent, 0);
}
FAKE_EXPORT int32_t HW_GetFileTotalFrames(int32_t handle, int32_t *frames) {
    return WriteValue("HW_GetFileTotalFrames", handle, frames, 0);
}
FAKE_EXPORT int32_t HW_GetFileTime(int32_t handle, int32_t *seconds) {
    return WriteValue("HW_GetFileTime", handle, seconds, 0);
}
FAKE_EXPORT int32_t HW_GetCurrentFrameTime(int32_t handle, int32_t *seconds) {
    return WriteValue("HW_GetCurrentFrameTime", handle, seconds, 0);
}
FAKE_EXPORT int32_t HW_GetPlayedFrames(int32_t handle, int32_t *frames) {
    return WriteValue("HW_GetPlayedFrames", handle, frames, 0);
}
FAKE_EXPORT int32_t HW_SetStreamOpenMode(int32_t handle, uint32_t mode) {
    return Enter("HW_SetStreamOpenMode", handle, mode);
}
FAKE_EXPORT int32_t SetDecoderAudioOutput(int32_t handle, int32_t output, int32_t pair) {
    return Enter("SetDecoderAudioOutput", handle, output, pair);
}
FAKE_EXPORT int32_t HW_SetAudioPreview(int32_t handle, int32_t enable) {
    return Enter("HW_SetAudioPreview", handle, enable);
}
FAKE_EXPORT int32_t HW_OpenStreamEx(int32_t handle, const uint8_t *header, uint32_t length) {
    return Enter("HW_OpenStreamEx", handle, Word(header), length);
}
FAKE_EXPORT int32_t HW_CloseStreamEx(int32_t handle) { return Enter("HW_CloseStreamEx", handle); }
FAKE_EXPORT int32_t HW_InputAudioData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    return Enter("HW_InputAudioData", handle, Word(buffer), length);
}
FAKE_EXPORT int32_t HW_InputVideoData(int32_t handle, const uint8_t *buffer, uint32_t length) {
    return Enter("HW_InputVideoData", handle, Word(buffer), length);
}
FAKE_EXPORT int32_t HW_RegisterDrawFun(int32_t handle, DECARO_DRAW_CALLBACK draw, void *user) {
    // The callback is recorded but not called here. Its address is argument 1 and the user pointer
    // argument 2, so a test can read both back.
    return Enter("HW_RegisterDrawFun", handle, Word(reinterpret_cast<void *>(draw)), Word(user));
}
FAKE_EXPORT int32_t HW_StopRegisterDrawFun(int32_t handle) { return Enter("HW_StopRegisterDrawFun", handle); }
FAKE_EXPORT int32_t HW_RefreshSurface(void) { return Enter("HW_RefreshSurface"); }
FAKE_EXPORT int32_t HW_RestoreSurface(void) { return Enter("HW_RestoreSurface"); }
FAKE_EXPORT int32_t HW_ClearSurface(void) { return Enter("HW_ClearSurface"); }
FAKE_EXPORT int32_t HW_ResetDsp(int32_t index) { return Enter("HW_ResetDsp", index); }
FAKE_EXPORT int32_t HW_SetDspDeadlockMsg(uintptr_t first, uint32_t second) {
    return Enter("HW_SetDspDeadlockMsg", first, second);
}
FAKE_EXPORT int32_t HW_GetDeviceSerialNo(int32_t handle, uint8_t *serial) {
    const int32_t result = Enter("HW_GetDeviceSerialNo", handle, Word(serial));
    // The literal has 16 characters and a terminator, so DECARO_SERIAL_LEN must not exceed 17; a
    // length of 16 copies no terminator.
    if (result == 0 && serial) memcpy(serial, "FAKESERIAL000000", DECARO_SERIAL_LEN);
    return result;
}

#endif  // FAKE_MINIMAL
