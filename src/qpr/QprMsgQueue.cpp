// Message-queue table. (The queues themselves are added with this module.)
#include "QprStartup.h"

int32_t QPR_InitMsgQTable_Local() { return 0; }
void QPR_FiniMsgQTable_Local() {}
