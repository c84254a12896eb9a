/*
 * Messages the play layer shows to the user (login failures of the live
 * source), given by their number in the string library (CVeyStrSrc).
 *
 * The play layer has no user interface of its own: the front end installs a
 * sink that looks the text up in its string source and shows it in a message
 * box with an OK button. Without a sink the message is written to the debug
 * trace as "vtrace::UserMessage %u\n" ("vtrace::UserMessage %u %s\n" with a
 * detail). The sink is called on the thread that raises the message and may
 * block there (a modal message box).
 *
 * A message may carry a detail: the cause behind the text, when the play layer
 * knows one (the front end shows it below the text, which stays as it is).
 */
#ifndef VV_PLAYER_USER_MESSAGE_H
#define VV_PLAYER_USER_MESSAGE_H

#include "PlatformTypes.h"

#include <string>

/* String numbers the play layer shows. */
constexpr DWORD kTextLoginRefused = 54;   // "Username or Password Error !"
constexpr DWORD kTextNetError = 55;       // "Net error or DVR is busy !"
constexpr DWORD kTextChannelError = 57;   // "Channel Error !"

/* `detail` is never null; empty when the message has none. */
using UserMessageSink = void (*)(void *user, DWORD textNumber, const char *detail);

/* Shows string number `textNumber`, with `detail` when not empty, through the installed sink. */
void ShowUserMessage(DWORD textNumber, const std::string &detail = std::string());

/* A null sink puts the default (the debug trace) back. */
void SetUserMessageSink(UserMessageSink sink, void *user);

#endif
