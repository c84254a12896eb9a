// What the old-device answers' conversions reach beyond memory, for the fuzz
// binary that builds them alone: the device command and the two conversions
// that read the device or the login's record. The entry never calls those
// conversions, so reaching any of these is a broken rule.
#include <stdio.h>
#include <stdlib.h>

#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertNetCfgOld.h"

namespace {
[[noreturn]] void NotReached(const char *what) {
    fprintf(stderr, "rule broken: the conversion reached %s\n", what);
    abort();
}
}  // namespace

int32_t SimpleCommandToDvr(int32_t, uint32_t, const void *, uint32_t, uint32_t, void *, uint32_t, uint32_t *) {
    NotReached("the device");
}

namespace cfg {
int32_t ConvertNetCfgOldToV30(void *, void *, int32_t, int32_t) { NotReached("the old network conversion"); }
int32_t ConvertIpcCfgExToStreamSource(uint8_t *, size_t, uint8_t *, size_t, int32_t, int32_t) {
    NotReached("the stream source conversion");
}
}  // namespace cfg
