/*
 * The player's command line:
 *
 *   veyvistrel [FILE]
 *   veyvistrel --live ADDRESS [--port N] [--user NAME] [--channel N]
 *
 * FILE is the first argument that is not an option. --live logs in to the
 * device at ADDRESS at start-up and shows its live stream, as the Real Stream
 * login dialog does with the same fields; port, user name and channel default
 * to the dialog's pre-filled values. The password is never taken from the
 * command line (others can read a process's arguments): it is the password the
 * dialog pre-fills, the DefaultLoginPassword setting. An option's value is
 * the next argument or follows '='. Other arguments starting with '-' are left
 * to the toolkit and ignored here.
 */
#ifndef VV_PLAYER_START_OPTIONS_H
#define VV_PLAYER_START_OPTIONS_H

#include "dialogs/LoginFieldRules.h"

#include <string>

struct StartOptions {
    std::string file;
    bool live = false;
    /* The live login's fields as given (the password stays empty here). */
    LoginFields login;
};

/*
 * Reads the command line into `options`. False with `error` set (a sentence
 * for the user) when an option lacks its value, a live-only option comes
 * without --live, a file and --live are both given, or a password is offered.
 * Field values are checked later, by the login dialog's rules.
 */
bool ParseStartOptions(int argc, char **argv, StartOptions *options, std::string *error);

#endif /* VV_PLAYER_START_OPTIONS_H */
