// Old-device answers: when a lookup step meets a device too old for the
// newer record (or lacking its ability bit), one of these functions answers
// the request itself. It asks the older SDK command through the library's own
// configuration exports (which the older device understands), converts
// between the older and the newer application record in memory, and returns
// 1 (answered: the export reports success) or -1 (the last error is what the
// failed call or conversion left). The caller's buffer is written only when
// the answer succeeds.
//
// A fallback never runs inside itself on one thread: a request that would
// re-enter a fallback already answering on this thread fails with 17.
#ifndef CONVERT_FALLBACK_H
#define CONVERT_FALLBACK_H

#include <stdint.h>

#include "module/config/CfgParam.h"

namespace cfg {

int32_t OldDeviceCfg1000(CFG_PARAM *p);
int32_t OldDeviceCfg1002(CFG_PARAM *p);
int32_t OldDeviceCfg1004(CFG_PARAM *p);
int32_t OldDeviceCfg1006(CFG_PARAM *p);
int32_t OldDeviceCfg1010(CFG_PARAM *p);
int32_t OldDeviceCfg1012(CFG_PARAM *p);
int32_t OldDeviceCfg1024(CFG_PARAM *p);
int32_t OldDeviceCfg1026(CFG_PARAM *p);
int32_t OldDeviceCfg1028(CFG_PARAM *p);
int32_t OldDeviceCfg1030(CFG_PARAM *p);
int32_t OldDeviceCfg1032(CFG_PARAM *p);
int32_t OldDeviceCfg1034(CFG_PARAM *p);
int32_t OldDeviceCfg1036(CFG_PARAM *p);
int32_t OldDeviceCfg1038(CFG_PARAM *p);
int32_t OldDeviceCfg1040(CFG_PARAM *p);
int32_t OldDeviceCfg1042(CFG_PARAM *p);
int32_t OldDeviceCfg1044(CFG_PARAM *p);
int32_t OldDeviceCfg1046(CFG_PARAM *p);
int32_t OldDeviceCfg1060(CFG_PARAM *p);
int32_t OldDeviceCfg1062(CFG_PARAM *p);
int32_t OldDeviceCfg1100(CFG_PARAM *p);
int32_t OldDeviceCfg1114(CFG_PARAM *p);
int32_t OldDeviceCfg3216(CFG_PARAM *p);

}  // namespace cfg

#endif  // CONVERT_FALLBACK_H
