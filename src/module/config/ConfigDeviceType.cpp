// The converters' way to the library's device-type names. Kept apart so that
// the converters build on their own (the fuzz target gives its own table).
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/ConvertCfgRecords.h"

namespace cfg {

const char *ConfigDeviceTypeName(uint32_t deviceType) { return GetGlobalCtrl()->GetDeviceTypeName(deviceType); }

}  // namespace cfg
