/*
 * What the user learns about a failed device login beyond "Net error or DVR is busy !": a login
 * that the network library ends before anything reaches the device because it cannot use its
 * login secrets file (error 35: the file cannot be opened or is refused; error 39: its content is
 * damaged). The cause names the file and what is wrong with it; other errors have no cause text.
 */
#ifndef VV_PLAYER_LOGIN_FAILURE_CAUSE_H
#define VV_PLAYER_LOGIN_FAILURE_CAUSE_H

#include "PlatformTypes.h"

#include <string>

/* Errors of NET_VIG_Login_V30 that come from the login secrets file. */
constexpr DWORD kLoginErrorSecretsFile = 35;
constexpr DWORD kLoginErrorSecretsFormat = 39;

/* The login secrets file the network library reads, by its documented lookup: the variable
 * BREVANT_SECRETS_FILE, else $XDG_CONFIG_HOME/brevant/login_secrets.conf, else
 * $HOME/.config/brevant/login_secrets.conf; empty when none can be named. */
std::string LoginSecretsFilePath();

/* The cause of a failed login with library error `error`, one English sentence or two; empty
 * when the error does not come from the secrets file. */
std::string LoginFailureCause(DWORD error);

#endif
