// What the converters take from the rest of the library, for the fuzz binary
// that builds them alone: the thread's last error and the runtime's IPv6
// address record.
#include <arpa/inet.h>
#include <string.h>

#include "QprSocket.h"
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
