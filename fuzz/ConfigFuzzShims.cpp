// What the converters take from the rest of the library, for the fuzz binary
// that builds them alone: the thread's last error, the runtime's IPv6
// address record, the device type names, the credential scrambler with a
// fixed word, and log and debugger output that go nowhere.
#include <arpa/inet.h>
#include <string.h>

#include "QprSocket.h"
#include "QprUtil.h"
#include "base/codec/LoginSecrets.h"
#include "base/codec/Scramble.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertCfgRecords.h"

namespace {
thread_local int32_t g_lastError = 0;
}

void SetConfigLastError(int32_t code) { g_lastError = code; }

namespace cfg {
const char *ConfigDeviceTypeName(uint32_t deviceType) { return deviceType == 5 ? "FUZZ TYPE FIVE" : "UNKNOWN TYPE"; }
}  // namespace cfg

int32_t QPR_MakeAddrByString(int32_t family, const char *text, uint16_t port, QPR_ADDR_T *addr) {
    if (!addr || family != QPR_AF_INET6) return -1;
    uint8_t b[16] = {0};
    if (text && *text && inet_pton(AF_INET6, text, b) != 1) return -1;
    memcpy(addr->addr6, b, 16);
    addr->family = (uint16_t)family;
    addr->port = htons(port);
    return 0;
}

int32_t QPR_MakeAddr6ByBytes(const uint8_t *bytes, uint16_t port, QPR_ADDR_T *addr) {
    if (!addr || !bytes) return -1;
    addr->family = QPR_AF_INET6;
    addr->port = htons(port);
    memcpy(addr->addr6, bytes, 16);
    return 0;
}

int32_t QPR_GetAddr6Bytes(const QPR_ADDR_T *addr, uint8_t *bytes) {
    if (!addr || !bytes) return -1;
    memcpy(bytes, addr->addr6, 16);
    return 0;
}

char *QPR_GetAddrStringEx(const QPR_ADDR_T *addr, char *buffer, uint32_t length) {
    if (!addr || !buffer || length == 0) return nullptr;
    return inet_ntop(AF_INET6, addr->addr6, buffer, length) ? buffer : nullptr;
}

// The secrets file holds a fixed XOR word here.
int32_t LoadLoginSecrets(LOGIN_SECRETS *secrets, uint32_t) {
    memset(secrets, 0, sizeof(*secrets));
    secrets->present = LOGIN_SECRET_XOR_WORD;
    secrets->xorWord = 0xC33CA55Au;
    return 0;
}
void WipeLoginSecrets(LOGIN_SECRETS *secrets) { memset(secrets, 0, sizeof(*secrets)); }

LoginSecretsFault GetLastLoginSecretsFault() { return LOGIN_SECRETS_SOUND; }
int32_t LoginSecretsFaultError(LoginSecretsFault fault) { return fault == LOGIN_SECRETS_SOUND ? 0 : 35; }

int32_t WriteSdkLog(int32_t, const char *, int32_t, const char *, ...) { return 0; }
void QPR_OutputDebug(const char *, ...) {}
