/*
 * The checks the device login dialog runs on its fields when OK is pressed,
 * in the order it runs them. Texts are UTF-8.
 */
#ifndef VV_PLAYER_LOGIN_FIELD_RULES_H
#define VV_PLAYER_LOGIN_FIELD_RULES_H

#include "PlatformTypes.h"

#include <string>

/* Longest user name and password in bytes (the device's login record holds no more). */
constexpr size_t kMaxLoginUserNameBytes = 32;
constexpr size_t kMaxLoginPasswordBytes = 16;

/* The values the login fields start with (the password comes from the settings). */
constexpr const char *kDefaultLoginPort = "8000";
constexpr const char *kDefaultLoginUserName = "admin";
constexpr const char *kDefaultLoginChannel = "1";

/* The text with leading and trailing white space removed. */
std::string TrimWhiteSpace(const std::string &text);

/*
 * A dotted IPv4 address: after trimming, only digits and dots, exactly three
 * dots, none first or last, each part at most 255 (an empty part between two
 * dots counts as 0).
 */
bool IsValidDeviceAddress(const std::string &text);

/* True when the text holds none of the characters a device refuses in names and passwords. */
bool IsFreeOfForbiddenChars(const std::string &text);

/*
 * An edit field's integer: the whole trimmed text must be a signed decimal
 * number that fits 32 bits; anything else reads as 0.
 */
LONG ParseFieldInteger(const std::string &text);

/* What the dialog reads from its fields on OK. */
struct LoginFields {
    std::string address;
    std::string userName;
    std::string password;
    LONG port = 0;
    LONG channel = -1;
};

/*
 * Runs the checks in order on the fields: address (text 90), port 1-65535
 * (91), user name not empty and free of forbidden characters (92), user name
 * length (93), password characters (94), password length (95), channel above
 * 0 (96). Address, user name and password are trimmed in place as they are
 * checked. Returns 0 when every check passes, else the string number of the
 * first failure.
 */
DWORD ValidateLoginFields(LoginFields &fields);

#endif
