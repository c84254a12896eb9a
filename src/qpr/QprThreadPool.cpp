// Thread-pool table. (The pools themselves are added with this module.)
#include "QprStartup.h"

int32_t QPR_InitThreadPoolTable_Local() { return 0; }
void QPR_FiniThreadPoolTable_Local() {}
