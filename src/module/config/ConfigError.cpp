// The converters' way to the calling thread's last error. Kept apart so that
// the converters build on their own (the fuzz target gives its own store).
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/config/ConfigBaseFun.h"

void SetConfigLastError(int32_t code) { SetSdkLastError((SdkErrorCode)code); }
