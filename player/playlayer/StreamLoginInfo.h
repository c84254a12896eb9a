/*
 * What a live source needs to log in to a device besides its address: the
 * texts are owned by whoever built the record (the main window keeps them).
 */
#ifndef VV_PLAYER_STREAM_LOGIN_INFO_H
#define VV_PLAYER_STREAM_LOGIN_INFO_H

#include "PlatformTypes.h"

struct StreamLoginInfo {
    const char *sUserName = nullptr;
    const char *sPassword = nullptr;
    WORD wPort = 0;
    LONG lChannel = 0;
};

#endif
