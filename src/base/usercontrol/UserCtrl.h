// The table of logged-in devices: 2048 slots indexed by user id, each with the
// login record, a recursive user lock and the per-module link counters.
//
// Results are 0 for success and -1 for failure with the reason in the calling
// thread's last error; yes-or-no queries return 0 for yes and -1 for no.
#ifndef USER_CTRL_H
#define USER_CTRL_H

#include <stdint.h>

#include "QprSocket.h"

enum {
    USER_TABLE_SIZE = 2048,
    USER_NAME_LEN = 64,
    USER_PASSWORD_LEN = 64,
    USER_STREAM_KEY_LEN = 16,
    USER_SERIAL_LEN = 48,
    USER_DEVICE_INFO_LEN = 80,  // NET_VIG_DEVICE_INFO and the device summary
    USER_HOST_TEXT_LEN = 128,
};

// The login's device summary: the device-information record rearranged, plus
// the push-login and keep-alive fields. D[n] is byte n of NET_VIG_DEVICE_INFO.
struct USER_DEVICE_SUMMARY {
    uint8_t serial[USER_SERIAL_LEN];  // D[0..47]
    uint8_t byte48;                   // D[51]
    uint8_t channelCount;             // D[52]
    uint8_t byte50;                   // D[53]
    uint8_t byte51;                   // D[48]
    uint8_t byte52;                   // D[49]
    uint8_t byte53;                   // D[50]
    uint8_t byte54;                   // D[54]
    uint8_t byte55;                   // D[59]
    uint8_t byte56;                   // D[60]
    uint8_t byte57;                   // D[64]
    uint8_t byte58;                   // D[65]
    uint8_t zero59[3];
    uint16_t value62;  // D[62..63]
    uint32_t pushSocket;       // socket of a device-initiated push login, else 0
    uint8_t zero68;
    uint8_t pushLogin;         // 1: a login that a device started through the listen module
    uint8_t exceptionPosted;   // set by the keep-alive after reporting a lost device
    uint8_t zero71;
    int32_t heartLinkIndex;    // push-link session of a push login
    uint8_t byte76;            // D[55]
    uint8_t zero77[3];
};
static_assert(sizeof(USER_DEVICE_SUMMARY) == USER_DEVICE_INFO_LEN, "device summary is 80 bytes");

// What a login stores in the table (exchanged whole by AddUser and GetLoginRecord).
struct USER_LOGIN_RECORD {
    uint32_t devUserId;                  // session id the device returned at login
    QPR_ADDR_T devAddress;
    char userName[USER_NAME_LEN];
    char password[USER_PASSWORD_LEN];
    uint32_t devVersion;                 // device version word
    uint32_t devProtocol;                // main protocol byte << 8 | sub protocol byte
    uint8_t streamKey[USER_STREAM_KEY_LEN];
    USER_DEVICE_SUMMARY summary;
    char hostText[USER_HOST_TEXT_LEN];   // address or host name as the application gave it
};

// Fills the summary fields that come from an 80-byte NET_VIG_DEVICE_INFO and
// leaves the push and keep-alive fields as they are.
void BuildDeviceSummary(const uint8_t deviceInfo[USER_DEVICE_INFO_LEN], USER_DEVICE_SUMMARY *summary);

class UserCtrl {
public:
    virtual ~UserCtrl() = default;
    // 17 for u outside 0..2047, 47 for a slot not in use.
    virtual int32_t CheckUserIndex(int32_t u) = 0;
    // Stores the record in the next free slot after the last id given out
    // (round-robin); 46 when the table is full, 41 when the keep-alive cannot start.
    virtual int32_t AddUser(const USER_LOGIN_RECORD *record, int32_t *userId) = 0;
    // Frees the slot (credentials wiped). The caller closes the login's links first.
    virtual int32_t DelUser(int32_t u) = 0;
    // The login's recursive user lock. The locks live as long as the table, so a
    // slot freed meanwhile never leaves a caller with a destroyed lock: the lock
    // operations fail with 47 once the slot is free, and with 17 outside 0..2047.
    virtual int32_t LockUserByIndex(int32_t u) = 0;
    virtual int32_t TryLockUserByIndex(int32_t u) = 0;  // -1 when another thread holds it
    virtual int32_t UnlockUserByIndex(int32_t u) = 0;
    // Setters and getters of one login's fields: the caller holds the login.
    virtual int32_t SetDevUserID(int32_t u, uint32_t id) = 0;
    virtual int32_t SetDevVersion(int32_t u, uint32_t version) = 0;
    virtual int32_t SetDevProtocol(int32_t u, uint32_t value) = 0;
    virtual int32_t SetHeartLinkIndex(int32_t u, int32_t index) = 0;
    virtual int32_t GetHeartLinkIndex(int32_t u) = 0;
    // Replaces the summary's device-information fields (those BuildDeviceSummary
    // fills); the push and keep-alive fields stay as they are.
    virtual int32_t SetDeviceInfo(int32_t u, const USER_DEVICE_SUMMARY *summary) = 0;
    // Id of the first login (in id order) whose device address reads as `text`.
    virtual int32_t FindUserByAddress(const char *text, int32_t *userId) = 0;
    virtual uint32_t GetDevUserID(int32_t u) = 0;
    virtual int32_t GetUserAddress(int32_t u, QPR_ADDR_T *address) = 0;
    // Resolves the host text again; 17 when it gives no usable address.
    virtual int32_t RefreshUserAddress(int32_t u) = 0;
    virtual const char *GetUserName(int32_t u) = 0;
    virtual const char *GetPassword(int32_t u) = 0;
    virtual uint32_t GetDevVersion(int32_t u) = 0;
    virtual uint32_t GetDevProtocol(int32_t u) = 0;
    virtual const uint8_t *GetStreamKey(int32_t u) = 0;
    virtual int32_t SetStreamKey(int32_t u, const uint8_t key[USER_STREAM_KEY_LEN]) = 0;
    virtual uint8_t GetDevInfoByte55(int32_t u) = 0;
    virtual uint8_t GetDevInfoByte56(int32_t u) = 0;
    virtual uint8_t GetDevInfoByte57(int32_t u) = 0;
    virtual uint8_t GetDevInfoByte58(int32_t u) = 0;
    virtual int32_t GetLoginRecord(int32_t u, USER_LOGIN_RECORD *record) = 0;
    // The summary in place (its first 48 bytes are the serial number).
    virtual USER_DEVICE_SUMMARY *GetDeviceInfo(int32_t u) = 0;
    virtual int32_t GetUserNum(uint32_t *count) = 0;
    // Link counters: the module registry's counter and the login's own.
    virtual int32_t IncLinkNum(int32_t moduleId, int32_t u) = 0;
    virtual int32_t DecLinkNum(int32_t moduleId, int32_t u) = 0;
    virtual int32_t IncGlobalLinkNum(int32_t index) = 0;
    virtual int32_t DecGlobalLinkNum(int32_t index) = 0;
    virtual int32_t GetModuleLinkNum(int32_t moduleId, int32_t *count) = 0;
    virtual int32_t GetGlobalLinkNum(int32_t index, int32_t *count) = 0;

    // Changes each time the slot is filled or freed. A holder of a user id that
    // may have been logged out and given out again compares it with
    // IsSameLogin (0: the slot still holds the login it read the value from).
    virtual uint32_t GetUserGeneration(int32_t u) = 0;
    virtual int32_t IsSameLogin(int32_t u, uint32_t generation) = 0;
    // The login's link count of all modules.
    virtual int32_t GetUserLinkNum(int32_t u) = 0;
    // Calls visit(u, context) for every login in id order under the table lock
    // while it returns true (the keep-alive round). The visitor must not wait.
    virtual int32_t ForEachUser(bool (*visit)(int32_t u, const USER_LOGIN_RECORD *record, void *context),
                                void *context) = 0;
};

UserCtrl *GetUserCtrl();

// Number of logins in the table.
int32_t GetSdkLoginCount();

// The keep-alive of the logins that devices did not start themselves. The
// keep-alive module registers these at static initialisation; the table starts
// it with the first keep-alive login and stops it when the last one is deleted.
struct UserKeepAliveHooks {
    // Called under the table lock: starts the keep-alive (it must not wait for
    // the keep-alive thread) and returns it, or null when it cannot start.
    void *(*start)();
    // Called without the table lock, before DelUser returns: stops what start
    // returned and waits for its thread to end.
    void (*stop)(void *keepAlive);
};
// A null pointer or null members unregister.
void SetUserKeepAliveHooks(const UserKeepAliveHooks *hooks);

#endif  // USER_CTRL_H
