// Login, logout and relogin of one device over the private command protocol.
//
// LogonDevice follows the device's answers through the credential encodings
// (by client version, block cipher, challenge digest) and the lowered client
// versions, and parses the login reply into the 80-byte device-information
// record. LogoffDevice and ReLogonDevice act on a login of the user table.
//
// Results are 0 for success and -1 for failure with the reason in the calling
// thread's last error. No log line of this module carries a password.
#ifndef USER_LOGON_H
#define USER_LOGON_H

#include <stdint.h>

#include "QprSocket.h"

enum { LOGON_DEVICE_INFO_LEN = 80 };  // NET_VIG_DEVICE_INFO

// Logs in to the device at `address` with the user name and password (texts;
// the first 32 and 16 characters are used). `deviceInfo` (80 bytes, zeroed by
// the caller) receives the device-information record; the device's user id,
// its version word and the protocol value go to the other outputs. Every
// output pointer is required (error 17 otherwise).
int32_t LogonDevice(const QPR_ADDR_T *address, const char *userName, const char *password,
                    uint8_t deviceInfo[LOGON_DEVICE_INFO_LEN], uint32_t *devUserId, uint32_t *devVersion,
                    uint32_t *devProtocol);

// Sends the logout command for login `u`. 0 also when the device no longer
// knows the session (status 30).
int32_t LogoffDevice(int32_t u);

// Logs login `u` in again, keeping the user id, when the device no longer
// knows the session: 0 when the session is valid or was renewed; -1 with 47
// when relogin is switched off, or with the error of the failed step. Takes
// the login's user lock (waits at most 100 x 50 ms for it).
int32_t ReLogonDevice(int32_t u);

// Credentials in clear (the oldest client version, asked for by devices that
// refuse the scrambled forms) are sent only when this setting allows it. The
// default refuses them: such a login fails with the error of the device's
// last refusal (1 for status 3, 6 for status 6). The environment variable
// BREVANT_ALLOW_PLAIN_LOGIN=1 allows them too.
void SetLogonPlainCredentialsAllowed(int32_t allow);
int32_t IsLogonPlainCredentialsAllowed();  // 0 yes, -1 no

// Client version values of the login request and the credential encodings.
constexpr uint32_t kLogonClientVersionFirst = 0x04012E05;      // sent first
constexpr uint32_t kLogonClientVersionScrambled = 0x010214CF;  // from here on, scrambled credentials
constexpr uint32_t kLogonClientVersionPlain = 0x01001284;      // credentials in clear
enum LogonEncoding : int32_t {
    LOGON_ENCODING_BY_VERSION = 0,
    LOGON_ENCODING_CIPHER = 1,
    LOGON_ENCODING_CHALLENGE = 2,
};
enum { LOGON_REQUEST_LEN = 48, LOGON_USER_FIELD = 32, LOGON_PASSWORD_FIELD = 16, LOGON_CHALLENGE_LEN = 64 };

// Writes the 48-byte login request body for the encoding (`challenge`: the
// decoded challenge text, zero-terminated, for LOGON_ENCODING_CHALLENGE).
// Returns 0, or -1 with error 23 when a login secret the encoding needs is
// not available.
int32_t EncodeLogonCredentials(int32_t encoding, uint32_t clientVersion, const char *userName,
                               const char *password, const char *challenge, uint8_t body[LOGON_REQUEST_LEN]);

// Parses a login reply content of `length` bytes (at most 92 are read; the
// bytes not received count as 0) into the device-information record (zeroed
// first), the device's user id and the protocol value.
void ParseLogonReply(const uint8_t *content, uint32_t length, uint8_t deviceInfo[LOGON_DEVICE_INFO_LEN],
                     uint32_t *devUserId, uint32_t *devProtocol);

// Decodes the base64 challenge of a login reply (`length` content bytes, read
// up to the first zero byte; CR and LF between groups are skipped) into
// `challenge` (64 bytes, zeroed first; at most 63 decoded bytes and a zero
// byte). False for a missing, empty, malformed or too long challenge.
bool DecodeLogonChallenge(const uint8_t *content, uint32_t length, char challenge[LOGON_CHALLENGE_LEN]);

// A client or device version word counts as recent: at least 0x02011A0E, or
// at least 0x01061A0E and below 0x0200191B.
bool IsRecentLogonVersion(uint32_t version);

#endif  // USER_LOGON_H
