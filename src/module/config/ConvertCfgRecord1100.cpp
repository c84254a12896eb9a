#include "module/config/ConvertCfgRecord1100.h"

#include <string.h>

#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/RecordRows.h"

namespace cfg {

namespace {

using namespace rows;

// Bytes 123-163: the one-byte device type and the bytes after it (copied),
// the 16-bit device type at 138 and the 24-byte type name at 140. A device
// that reports its one-byte type gets that type as the 16-bit one, and the
// library's name for it when it sent no name.
constexpr uint32_t kTypeSpan = 164 - 123;
constexpr uint32_t kWideAt = 138 - 123;
constexpr uint32_t kNameAt = 140 - 123;
constexpr uint32_t kNameLen = 24;

int32_t ConvertDeviceType(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &) {
    if (direction == kDirGet) {
        memcpy(app, dev, kTypeSpan);
        const uint8_t type = dev[0];
        uint16_t wide;
        if (type != 0) {
            wide = type;
            if (dev[kNameAt] == 0) {
                const char *name = LookupDeviceTypeName(type);
                memset(app + kNameAt, 0, kNameLen);
                if (name) memcpy(app + kNameAt, name, strnlen(name, kNameLen));
            }
        } else {
            wide = CfgLoadBE16(dev + kWideAt);
        }
        memcpy(app + kWideAt, &wide, sizeof wide);
    } else {
        memcpy(dev, app, kTypeSpan);
        uint16_t wide;
        memcpy(&wide, app + kWideAt, sizeof wide);
        CfgStoreBE16(dev + kWideAt, wide);
    }
    return 0;
}

constexpr HookDesc kDeviceTypeHook = {"device type and name", kTypeSpan, kTypeSpan, ConvertDeviceType};

constexpr Field kCfgRecord1100Fields[] = {
    Copy(4, 4, 32),    // device name
    U32(36, 36, 2),
    Copy(44, 44, 48),  // serial number
    U32(92, 92, 6),    // software, DSP, panel and hardware versions and dates
    Copy(116, 116, 7), // port, disk and controller counts
    {Op::Hook, 123, 123, 1, 0, 0, 0, BOTH, &kDeviceTypeHook},
    Copy(164, 164, 16),
};

}  // namespace

const RecordKind kCfgRecord1100 = Sized("ConvertCfgRecord1100", 180, 180, kCfgRecord1100Fields);

}  // namespace cfg
