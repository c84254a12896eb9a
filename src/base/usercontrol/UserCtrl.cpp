#include "base/usercontrol/UserCtrl.h"

// No login exists until the login module fills the table.
int32_t GetSdkLoginCount() { return 0; }
