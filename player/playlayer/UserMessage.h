/*
 * Messages the play layer shows to the user (login failures of the live
 * source), given by their number in the string library (CVeyStrSrc).
 *
 * The play layer has no user interface of its own: the front end installs a
 * sink that looks the text up in its string source and shows it in a message
 * box with an OK button. Without a sink the message is written to the debug
 * trace as "vtrace::UserMessage %u\n". The sink is called on the thread that
 * raises the message and may block there (a modal message box).
 */
#ifndef VV_PLAYER_USER_MESSAGE_H
#define VV_PLAYER_USER_MESSAGE_H

#include "PlatformTypes.h"

/* String numbers the play layer shows. */
constexpr DWORD kTextLoginRefused = 54;   // "Username or Password Error !"
constexpr DWORD kTextNetError = 55;       // "Net error or DVR is busy !"
constexpr DWORD kTextChannelError = 57;   // "Channel Error !"

using UserMessageSink = void (*)(void *user, DWORD textNumber);

/* Shows string number `textNumber` through the installed sink. */
void ShowUserMessage(DWORD textNumber);

/* A null sink puts the default (the debug trace) back. */
void SetUserMessageSink(UserMessageSink sink, void *user);

#endif
