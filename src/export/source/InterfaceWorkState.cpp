// The work-state exports: the device's status snapshot in its first-generation
// form, its V30 form (built from the first-generation reply for older
// devices) and the state of a video-analysis device. Each sends one command
// without content, takes a reply of the exact record length and converts it.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConvertWorkState.h"

// Fetches a device's state by command and hands the caller a finished record. The exports check
// initialisation, user and pointer, in that order, then call a helper inside a try block. Each
// helper reads the reply into its own buffer, converts it into a second one and copies that to the
// caller last, so a failure on the way leaves the caller's record unchanged. ReadWorkState serves
// both the first-generation export and the V30 export for older devices. These asserts tie the
// public records to the sizes the converters write, which the final copies depend on.
static_assert(sizeof(NET_VIG_WORKSTATE) == cfg::kWorkStateApiSize, "work-state record size");
static_assert(sizeof(NET_VIG_WORKSTATE_V30) == cfg::kWorkStateV30ApiSize, "V30 work-state record size");
// A size check alone would miss fields that moved within the record, so two offsets are pinned as
// well.
static_assert(offsetof(NET_VIG_WORKSTATE_V30, struLink) == 400 && offsetof(NET_VIG_WORKSTATE_V30, dwValue) == 57744,
              "V30 work-state layout");
static_assert(sizeof(NET_VIG_VCA_DEV_WORKSTATE) == cfg::kVcaWorkStateApiSize, "VCA work-state record size");
static_assert(offsetof(NET_VIG_VCA_DEV_WORKSTATE, struChan) == 6, "VCA work-state layout");

namespace {

constexpr uint32_t kCmdWorkState = 0x40000;
constexpr uint32_t kCmdWorkStateV30 = 0x111070;
constexpr uint32_t kCmdVcaWorkState = 0x111240;

// The buffers come from malloc and calloc, so they must go back through free; the default deleter
// of unique_ptr would use delete.
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Reads the first-generation work state into the 796-byte application record
// `out`; false with the last error set.
bool ReadWorkState(LONG u, uint8_t *out) {
    const uint32_t version = GetUserCtrl()->GetDevVersion(u);
    // The version decides both the reply length and the converter, and the two must agree. A
    // device exactly at kWorkStateFullVersion already uses the full form.
    const bool old = version < cfg::kWorkStateFullVersion;
    const uint32_t replyLen = old ? cfg::kWorkStateOldDevSize : cfg::kWorkStateDevSize;
    // Sized for the full form and used for both; an old device fills only the first replyLen
    // bytes.
    uint8_t reply[cfg::kWorkStateDevSize];
    if (SimpleCommandToDvrExact(u, kCmdWorkState, nullptr, 0, 0, reply, replyLen) != 0) return false;
    const int32_t r = old ? cfg::ConvertWorkStateOld(reply, replyLen, out, cfg::kWorkStateApiSize, 1)
                          : cfg::ConvertWorkState(reply, replyLen, out, cfg::kWorkStateApiSize, 1);
    return r == 0;
}

BOOL GetWorkState(LONG u, NET_VIG_WORKSTATE *record) {
    uint8_t api[cfg::kWorkStateApiSize];
    if (!ReadWorkState(u, api)) return FALSE;
    memcpy(record, api, sizeof(api));
    return ExportSuccess();
}

BOOL GetWorkStateV30(LONG u, NET_VIG_WORKSTATE_V30 *record) {
    // The V30 record is over 57,000 bytes, so it is kept off the stack. It starts zeroed, so
    // whatever a converter does not write reaches the caller as 0.
    Buffer api(static_cast<uint8_t *>(calloc(cfg::kWorkStateV30ApiSize, 1)));
    if (!api) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    // The limit is the last old version itself, so a device exactly at it still takes the older
    // path below.
    if (GetUserCtrl()->GetDevVersion(u) > cfg::kWorkStateV30LastOldVersion) {
        Buffer reply(static_cast<uint8_t *>(malloc(cfg::kWorkStateV30DevSize)));
        if (!reply) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
        if (SimpleCommandToDvrExact(u, kCmdWorkStateV30, nullptr, 0, 0, reply.get(), cfg::kWorkStateV30DevSize) != 0)
            return FALSE;
        if (cfg::ConvertWorkStateV30(reply.get(), cfg::kWorkStateV30DevSize, api.get(), cfg::kWorkStateV30ApiSize, 1) !=
            0)
            return FALSE;
    } else {
        // Older devices are converted in two steps: the reply into the first-generation
        // application record, then that record into the V30 layout.
        uint8_t older[cfg::kWorkStateApiSize];
        if (!ReadWorkState(u, older)) return FALSE;
        if (cfg::ConvertWorkStateToV30(older, sizeof(older), api.get(), cfg::kWorkStateV30ApiSize, 1) != 0)
            return FALSE;
    }
    memcpy(record, api.get(), cfg::kWorkStateV30ApiSize);
    return ExportSuccess();
}

BOOL GetVcaWorkState(LONG u, NET_VIG_VCA_DEV_WORKSTATE *record) {
    uint8_t reply[cfg::kVcaWorkStateDevSize];
    if (SimpleCommandToDvrExact(u, kCmdVcaWorkState, nullptr, 0, 0, reply, sizeof(reply)) != 0) return FALSE;
    uint8_t api[cfg::kVcaWorkStateApiSize];
    if (cfg::ConvertVcaDevWorkState(reply, sizeof(reply), api, sizeof(api), 1) != 0) return FALSE;
    memcpy(record, api, sizeof(api));
    return ExportSuccess();
}

constexpr SdkErrorCode kErrorException = 76;

}  // namespace

extern "C" {

BOOL NET_VIG_GetDVRWorkState(LONG lUserID, NET_VIG_WORKSTATE *lpWorkState) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    if (!lpWorkState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // Exceptions must not cross into C callers of this export, so any that escapes the helper
    // becomes a failure with error 76.
    try {
        return GetWorkState(lUserID, lpWorkState);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_GetDVRWorkState_V30(LONG lUserID, NET_VIG_WORKSTATE_V30 *lpWorkState) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    if (!lpWorkState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    try {
        return GetWorkStateV30(lUserID, lpWorkState);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_GetVcaDevWorkState(LONG lUserID, NET_VIG_VCA_DEV_WORKSTATE *lpWorkState) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    if (!lpWorkState) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    try {
        // Both buffers of this helper are fixed arrays on the stack, so unlike the V30 path it has
        // no allocation to fail.
        return GetVcaWorkState(lUserID, lpWorkState);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

}  // extern "C"
