/* The public header compiled as C: the alarm-input, user, picture and
 * IP-channel records have the documented sizes and offsets in a C
 * application too. */
#include <stddef.h>

#include "Brevant.h"

/* Pins the sizes and field offsets of the public configuration records at compile time, then fills
   one of them from plain C code. A layout that shifts under the C compiler stops the build with
   the quoted text, so there is nothing to run for the layout part. */
_Static_assert(sizeof(NET_VIG_ALARMINCFG) == 272, "alarm input");
_Static_assert(offsetof(NET_VIG_ALARMINCFG, byFlag2) == 160, "alarm input: flags 2");
_Static_assert(sizeof(NET_VIG_ALARMINCFG_V30) == 1020, "alarm input V30");
_Static_assert(offsetof(NET_VIG_ALARMINCFG_V30, wValue) == 620, "alarm input V30: u16 list");
_Static_assert(sizeof(NET_VIG_USER) == 5252, "users");
_Static_assert(offsetof(NET_VIG_USER_INFO, sIpV4) == 304, "user: address");
_Static_assert(sizeof(NET_VIG_USER_EX) == 5444, "extended users");
_Static_assert(offsetof(NET_VIG_USER_INFO_EX, dwChannelBits3) == 312, "extended user: channel bits 3");
/* The same 25348 bytes that ConfigFillUsersC stores in dwSize through sizeof. */
_Static_assert(sizeof(NET_VIG_USER_V30) == 25348, "users V30");
_Static_assert(offsetof(NET_VIG_USER_INFO_V30, struAddr) == 624, "user V30: address");
_Static_assert(offsetof(NET_VIG_USER_INFO_V30, bySettings) == 774, "user V30: settings");
_Static_assert(sizeof(NET_VIG_PICCFG_V30) == 7752, "picture V30");
_Static_assert(offsetof(NET_VIG_PICCFG_V30, byGrid) == 768, "picture V30: grid");
_Static_assert(offsetof(NET_VIG_PICCFG_V30, wRect4) == 7308, "picture V30: rectangle");
_Static_assert(offsetof(NET_VIG_PICCFG_V30, wMaskRect) == 7644, "picture V30: masking rectangles");
_Static_assert(offsetof(NET_VIG_PICCFG_V30, byDisplay2) == 7684, "picture V30: display bytes");
_Static_assert(sizeof(NET_VIG_IPC_CFG) == 8612, "IP channels");
_Static_assert(offsetof(NET_VIG_IPC_CFG, struChannel) == 7460, "IP channels: channel entries");
_Static_assert(sizeof(NET_VIG_IPC_CFG_EX) == 10660, "extended IP channels");
_Static_assert(offsetof(NET_VIG_IPC_CFG_EX, byEnable) == 9476, "extended IP channels: flags");
_Static_assert(sizeof(NET_VIG_STREAM_SOURCE_CFG) == 50792, "stream sources");
/* With the total above, this leaves 31764 bytes from the first entry to the record's end, so
   growth before or after that point shows. */
_Static_assert(offsetof(NET_VIG_STREAM_SOURCE_CFG, struSource) == 19028, "stream sources: entries");

/* A user table filled the way a C application does: one account. */
void ConfigFillUsersC(NET_VIG_USER_V30 *users, const char *name) {
    /* Static storage starts zeroed without an initializer and keeps a 25348-byte record off the
       stack. */
    static const NET_VIG_USER_V30 zero;
    size_t i;
    *users = zero;
    /* Has to follow the clearing copy, which would reset it. */
    users->dwSize = sizeof *users;
    /* Stops at the field width or the name's terminator; a name that fills the field gets no
       terminating zero. */
    for (i = 0; i < sizeof users->struUser[0].sUserName && name[i]; ++i) users->struUser[0].sUserName[i] = (BYTE)name[i];
    users->struUser[0].byLocalRight[0] = 1;
}
