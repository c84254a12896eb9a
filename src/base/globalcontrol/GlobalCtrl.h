// The library's global control: reference-counted start-up and shut-down,
// the per-thread last error and its texts, the local address tables, the
// library-wide settings, the outside-library paths and their loader.
//
// One instance exists in the process; every module reaches it through
// GetGlobalCtrl(). Results are 0 for success and -1 for failure; yes-or-no
// queries return 0 for yes and -1 for no.
#ifndef GLOBAL_CTRL_H
#define GLOBAL_CTRL_H

#include <stdint.h>

#include "QprBase.h"
#include "base/globalcontrol/SdkErrorCode.h"

// Index of an outside library in the path table and the loader.
enum OutsideLibIndex : int32_t {
    OUTSIDE_LIB_VIDMOCTL = 0,   // play control
    OUTSIDE_LIB_DECARO = 1,     // decode card
    OUTSIDE_LIB_CONVEXO = 2,    // stream conversion
    OUTSIDE_LIB_FERROCAST = 3,  // stream transport
    OUTSIDE_LIB_QUALTIDE = 4,   // QoS
    OUTSIDE_LIB_COUNT = 5,
};

enum {
    GLOBAL_LOCAL_ADDR_COUNT = 16,
    GLOBAL_PATH_LEN = 260,
    GLOBAL_PATH_MAX_SET = 256,
    GLOBAL_LOCAL_CONFIG_LEN = 512,
    GLOBAL_PUSH_PARAM_LEN = 20,
};

// Version word 4.2.0.4.
constexpr uint32_t kSdkVersionWord = 0x04020004u;

struct LocalIPv4Entry {
    uint8_t mac[6];
    uint8_t reserved;
    uint8_t valid;
    uint32_t address;  // host byte order
    char text[16];
};

struct LocalIPv6Entry {
    uint8_t mac[6];
    uint8_t reserved;
    uint8_t valid;
    uint8_t address[16];
};

class GlobalCtrl {
public:
    virtual ~GlobalCtrl() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t SetLastError(SdkErrorCode code) = 0;
    virtual int32_t GetLastError(SdkErrorCode *code) = 0;
    virtual const char *GetErrorMsg(SdkErrorCode *code) = 0;
    virtual int32_t GetLocalIP() = 0;
    virtual int32_t RefreshLocalIPv6() = 0;
    virtual int32_t GetValidIPv4(uint32_t *address) = 0;
    virtual int32_t GetValidIPv4Text(char text[16]) = 0;
    virtual int32_t GetValidMac(uint8_t mac[6]) = 0;
    virtual int32_t GetValidIPv6(uint8_t address[16]) = 0;
    virtual int32_t IsBindEnabled() = 0;
    virtual int32_t GetLocalIPList(char list[16][16], uint32_t *count, int32_t *bind) = 0;
    virtual int32_t SetValidIP(uint32_t index, int32_t bind) = 0;
    virtual int32_t GetLocalIPv6List(uint8_t list[16][16], uint32_t *count, int32_t *bind) = 0;
    virtual int32_t SetValidIPv6(uint32_t index, int32_t bind) = 0;
    virtual int32_t SetReconnect(int32_t enable, int32_t interval) = 0;
    virtual int32_t GetReconnect(int32_t *enable, int32_t *interval) = 0;
    virtual int32_t SetSDKLocalConfig(const void *record) = 0;
    virtual int32_t GetSDKLocalConfig(void *record) = 0;
    virtual int32_t SetConnectTime(uint32_t waitMs, int32_t tries) = 0;
    virtual int32_t GetConnectTime(uint32_t *waitMs, int32_t *tries) = 0;
    virtual int32_t SetPushModeParam(const uint8_t record[GLOBAL_PUSH_PARAM_LEN]) = 0;
    virtual int32_t GetPushModeParam(uint8_t record[GLOBAL_PUSH_PARAM_LEN]) = 0;
    virtual uint32_t GetCurrentTick() = 0;
    virtual int32_t SetRecvTimeOut(uint32_t ms) = 0;
    virtual uint32_t GetRecvTimeOut() = 0;
    virtual int32_t SetCapturePictureMode(int32_t mode) = 0;
    virtual int32_t GetCapturePictureMode(int32_t *mode) = 0;
    virtual int32_t SetNetworkEnvironment(int32_t value) = 0;
    virtual int32_t GetNetworkEnvironment(int32_t *value) = 0;
    virtual uint32_t GetScaledRecvTimeOut() = 0;
    virtual int32_t EnableRelogon(int32_t flag) = 0;
    virtual int32_t IsRelogonEnabled() = 0;
    virtual int32_t SetShowMode(int32_t mode, uint32_t colourKey) = 0;
    virtual int32_t GetShowMode(int32_t *mode, uint32_t *colourKey) = 0;
    virtual int32_t SetAudioMode(int32_t flag) = 0;
    virtual int32_t IsAudioShared() = 0;
    virtual int32_t SetVidmoctlPath(const char *path) = 0;
    virtual const char *GetVidmoctlPath() = 0;
    virtual int32_t SetDecaroPath(const char *path) = 0;
    virtual const char *GetDecaroPath() = 0;
    virtual int32_t SetConvexoPath(const char *path) = 0;
    virtual const char *GetConvexoPath() = 0;
    virtual int32_t SetFerrocastPath(const char *path) = 0;
    virtual const char *GetFerrocastPath() = 0;
    virtual int32_t SetQualtidePath(const char *path) = 0;
    virtual const char *GetQualtidePath() = 0;
    virtual QPR_HANDLE LoadOutsideLib(int32_t index) = 0;
    virtual uint32_t GetSDKVersion() = 0;
    virtual int32_t CheckInit() = 0;
    virtual const char *GetDeviceTypeName(uint32_t deviceType) = 0;
    virtual uint32_t GetInitCount() = 0;
    virtual int32_t SetUpgradeType(uint8_t type) = 0;
    virtual uint8_t GetUpgradeType() = 0;
    virtual int32_t ResetDefaults() = 0;
};

GlobalCtrl *GetGlobalCtrl();

// Sets the calling thread's last error; the form every module uses.
inline void SetSdkLastError(SdkErrorCode code) { GetGlobalCtrl()->SetLastError(code); }

// Display name of a device type; "UNKNOWN TYPE" when no row holds the id.
const char *LookupDeviceTypeName(uint32_t deviceType);

// Default file name of an outside library (index 0..4), and of this library.
const char *OutsideLibDefaultName(int32_t index);
extern const char kSdkLibraryFileName[];

// Test hooks (not exported from the shared library).
// Replaces the local-address refresh's clock (microseconds); null restores it.
void GlobalCtrlTestSetClock(int64_t (*clock)());
// Forgets the time of the last address refresh.
void GlobalCtrlTestResetRefreshTime();
// Replaces the adapter-list source of the address refresh; nulls restore it.
struct QPR_ADAPTER_INFO_T;
void GlobalCtrlTestSetAdapterSource(int32_t (*get)(QPR_ADAPTER_INFO_T **), int32_t (*release)(QPR_ADAPTER_INFO_T *));

#endif  // GLOBAL_CTRL_H
