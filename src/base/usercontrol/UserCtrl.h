// The table of logged-in devices.
#ifndef USER_CTRL_H
#define USER_CTRL_H

#include <stdint.h>

enum { USER_TABLE_SIZE = 2048 };

// Number of logins in the table.
int32_t GetSdkLoginCount();

#endif  // USER_CTRL_H
