#include "module/config/ConvertNetCfgOld.h"

#include <string.h>

#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr uint32_t kOldSize = 376;
constexpr uint32_t kV30Size = 1956;
constexpr uint32_t kCmdGetNetService = 0x20110;
constexpr uint32_t kCmdSetNetService = 0x20111;
constexpr uint32_t kCmdGetNetOld = 0x20100;
constexpr uint32_t kNetServiceWireSize = 680;
constexpr uint32_t kNetOldWireSize = 264;

// Interface: old 44 bytes, newer 304; the newer record's MTU becomes 1500.
constexpr Field kIfFields[] = {Copy(0, 0, 16),  Copy(16, 144, 16), Copy(32, 288, 4),         Copy(36, 292, 2),
                               Copy(38, 296, 6), Const8(0, 294, 0xDC, TO_APP), Const8(0, 295, 0x05, TO_APP)};
constexpr RecordKind kIf = Plain("interface, old to newer", 44, 304, kIfFields);

constexpr Field kFields[] = {
    Sub(kIf, 4, 4, 2),
    Copy(92, 900, 16),    // IPv4 text 1 <-> pair 3's IPv4 text
    Copy(108, 1048, 2),   // value 3
    Copy(110, 1340, 16),  // IPv4 text 2 <-> the first 16 bytes of the text field
    Copy(372, 1406, 2),   // value 6
    Copy(126, 1408, 16),  // IPv4 text 3 <-> pair 6's IPv4 text
    Copy(142, 1552, 16),  // IPv4 text 4 <-> pair 7's IPv4 text
    Copy(304, 1696, 4),   // value 7
    Copy(308, 1700, 32),  // text field 2
    Copy(340, 1732, 32),  // opaque block and IPv4 text 6 <-> opaque block and pair 8's IPv4 text
    Const8(0, 1050, 255, TO_APP),   // value 4
    Const8(0, 1404, 0x9E, TO_APP),  // value 5 = 7070
    Const8(0, 1405, 0x1B, TO_APP),
};

}  // namespace

constexpr RecordKind kNetCfgOldToV30Kind = {"ConvertNetCfgOldToV30", kOldSize, kV30Size, SizeWord::U32Host,
                                            SizeWord::U32Host, BOTH, kErrParameter, true, kErrParameter,
                                            kErrParameter, kFields, (uint32_t)(sizeof(kFields) / sizeof(kFields[0]))};

int32_t ConvertNetCfgOldToV30(void *oldRecord, void *v30Record, int32_t direction, int32_t userId) {
    uint8_t *oldApi = static_cast<uint8_t *>(oldRecord);
    uint8_t *v30 = static_cast<uint8_t *>(v30Record);
    if (!oldApi || !v30) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    const int32_t result = ConvertRecord(kNetCfgOldToV30Kind, oldApi, kOldSize, v30, kV30Size, direction);
    if (result != 0) {
        if (result > 0) SetConfigLastError(result);
        return -1;
    }
    uint8_t service[kNetServiceWireSize] = {0};
    uint32_t got = 0;
    const bool haveService = SimpleCommandToDvr(userId, kCmdGetNetService, nullptr, 0, 0, service, sizeof(service),
                                                &got) == 0 &&
                             got == sizeof(service);
    if (direction == kDirGet) {
        // The service record's server address is the fourth pair; its outcome is not checked.
        ConvertIPv4Text(service + 4, reinterpret_cast<char *>(v30 + 1052), 1, kIpv4ReversedOrder);
        return 0;
    }
    if (haveService) {
        ConvertIPv4Text(service + 4, reinterpret_cast<char *>(v30 + 1052), 0, kIpv4ReversedOrder);
        SimpleCommandToDvr(userId, kCmdSetNetService, service, sizeof(service), 0);
    }
    // The old record's fields that the newer one does not carry come from the device.
    uint8_t net[kNetOldWireSize] = {0};
    if (SimpleCommandToDvr(userId, kCmdGetNetOld, nullptr, 0, 0, net, sizeof(net), &got) != 0) return -1;
    if (got != sizeof(net)) {
        SetConfigLastError(kErrDeviceSize);
        return -1;
    }
    memcpy(oldApi + 174, net + 76, 128);
    ConvertIPv4Text(net + 72, reinterpret_cast<char *>(oldApi + 158), 1, kIpv4ReversedOrder);
    return 0;
}

}  // namespace cfg
