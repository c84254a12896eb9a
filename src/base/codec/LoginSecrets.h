// The device-shared secrets of the login encodings: the login block-cipher
// key, the password scrambler's multiplier and digit table, and the XOR word
// of the credential fields in configuration records, and the key that firmware
// package headers are scrambled with. They are settings, read
// from a small file that the device simulator reads too, and never logged.
//
// File format (UTF-8/ASCII text, at most 4096 bytes, mode 0600 or stricter):
//   # comment line
//   login_key           = 32 hex digits (16 bytes, two-key triple DES)
//   scramble_multiplier = 8 hex digits (32-bit value)
//   scramble_digits     = 10 printable characters (no space): those of 0..9
//   xor_word            = 8 hex digits (32-bit value)
//   package_key         = 32 hex digits (16 bytes, firmware package headers)
// Blank lines and lines starting with '#' are skipped; spaces around keys and
// values are ignored; every key may appear once; any other line refuses the
// whole file. A value may be left out: the operations that need it then fail.
//
// The file is found, in this order: the path set by SetLoginSecretsFile, the
// environment variable BREVANT_SECRETS_FILE, then
// "$XDG_CONFIG_HOME/brevant/login_secrets.conf" (or
// "$HOME/.config/brevant/login_secrets.conf"). A file that group or other
// users may access is refused.
#ifndef CODEC_LOGIN_SECRETS_H
#define CODEC_LOGIN_SECRETS_H

#include <stdint.h>

// One bit per value, for LOGIN_SECRETS::present and the `needed` masks.
enum LoginSecretId : uint32_t {
    LOGIN_SECRET_LOGIN_KEY = 1u,
    LOGIN_SECRET_SCRAMBLE_MULTIPLIER = 2u,
    LOGIN_SECRET_SCRAMBLE_DIGITS = 4u,
    LOGIN_SECRET_XOR_WORD = 8u,
    LOGIN_SECRET_PACKAGE_KEY = 16u,
};

struct LOGIN_SECRETS {
    uint32_t present;             // LoginSecretId bits of the values read
    uint8_t loginKey[16];
    uint32_t scrambleMultiplier;
    char scrambleDigits[10];      // character of the digit 0, 1, ... 9
    uint32_t xorWord;
    uint8_t packageKey[16];
};

extern const char kLoginSecretsFileVariable[];  // "BREVANT_SECRETS_FILE"

// Why the last load on the calling thread failed.
enum LoginSecretsFault : int32_t {
    LOGIN_SECRETS_SOUND = 0,       // the last load succeeded (or none ran)
    LOGIN_SECRETS_NO_PATH,         // no file can be named (no setting, no variable, no home)
    LOGIN_SECRETS_NOT_FOUND,       // the file does not exist
    LOGIN_SECRETS_REFUSED,         // not a regular file, or open to other users
    LOGIN_SECRETS_UNREADABLE,      // exists but cannot be opened or read
    LOGIN_SECRETS_DAMAGED,         // too large, a malformed line, or a needed value left out
};
// The library errors of the faults: the file cannot be used (35, the error of a
// file that cannot be opened) or its content is unsound (39, the error of a
// wrong file format); 0 for LOGIN_SECRETS_SOUND.
constexpr int32_t kLoginSecretsFileError = 35;
constexpr int32_t kLoginSecretsFormatError = 39;
int32_t LoginSecretsFaultError(LoginSecretsFault fault);
// A short English phrase for the log ("file not found", ...).
const char *LoginSecretsFaultText(LoginSecretsFault fault);
// The fault of the calling thread's last load, and the path it tried (empty
// for LOGIN_SECRETS_NO_PATH and after a success).
LoginSecretsFault GetLastLoginSecretsFault();
const char *GetLastLoginSecretsPath();

// Reads the current settings file into `secrets`. Returns 0 when the file is
// sound and holds every value named in `needed`; else -1 with one log line
// that names the file and the problem (never a value), `secrets` cleared and
// the fault kept for GetLastLoginSecretsFault.
// Callers clear the values with WipeLoginSecrets once used.
int32_t LoadLoginSecrets(LOGIN_SECRETS *secrets, uint32_t needed);
// The same for a given file.
int32_t LoadLoginSecretsFrom(const char *path, LOGIN_SECRETS *secrets, uint32_t needed);
void WipeLoginSecrets(LOGIN_SECRETS *secrets);

// Sets the file path; null or empty returns to the environment and default.
// Returns 0, or -1 for a path of 4096 characters or more.
int32_t SetLoginSecretsFile(const char *path);
// Copies the path in use into `buffer`; 0, or -1 when there is none (no
// setting, no variable, no home directory) or the buffer is too small.
int32_t GetLoginSecretsFile(char *buffer, uint32_t capacity);

#endif  // CODEC_LOGIN_SECRETS_H
