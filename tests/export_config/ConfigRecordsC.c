/* The public header compiled as C: the configuration records have the same
 * sizes and offsets in a C application as in the library. */
#include <stddef.h>

#include "Brevant.h"

_Static_assert(sizeof(NET_VIG_NETCFG_V30) == 1956, "network record");
_Static_assert(offsetof(NET_VIG_NETCFG_V30, struAddr8) == 1748, "network record: address pair 8");
_Static_assert(sizeof(NET_VIG_NETCFG_MULTI) == 3848, "multi-interface record");
_Static_assert(offsetof(NET_VIG_NETCFG_MULTI, dwValue7) == 3628, "multi-interface record: value 7");
_Static_assert(sizeof(NET_VIG_NETCFG) == 376, "old network record");
_Static_assert(offsetof(NET_VIG_NETCFG, wValue6) == 372, "old network record: value 6");
_Static_assert(sizeof(NET_VIG_NETSERVICECFG) == 692, "network-service record");
_Static_assert(offsetof(NET_VIG_NETSERVICECFG, struNtp.wPort) == 90, "network-service record: port");
_Static_assert(sizeof(NET_VIG_CFG_RECORD_1028) == 1372, "record 1028");
_Static_assert(sizeof(NET_VIG_CFG_RECORD_1034) == 3204, "record 1034");
_Static_assert(offsetof(NET_VIG_IPC_DEVINFO, wValue) == 260, "IP-device entry: u16 at 260");

/* Fills a network record the way a C application does. */
void ConfigFillNetworkRecordC(NET_VIG_NETCFG_V30 *record) {
    static const NET_VIG_NETCFG_V30 zero;
    *record = zero;
    record->dwSize = sizeof *record;
    record->struInterface[1].wMTU = 1400;
    record->wValue6 = 8000;
}
