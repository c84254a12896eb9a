// Asynchronous I/O engines. (The completion queue is added with this module.)
#include "QprStartup.h"

int32_t QPR_AsyncIO_Init_Local() { return 0; }
void QPR_AsyncIO_Fini_Local() {}
int32_t QPR_AsyncIO2_Init_Local() { return 0; }
void QPR_AsyncIO2_Fini_Local() {}
