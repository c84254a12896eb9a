// Login and logout of a simulated device with real credential checks.
//
// The device knows one user name and password and checks what a client sends
// the way a device of the chosen kind does:
//   - Scrambled: the login command with client version 0x010214CF or more,
//     both fields scrambled one way;
//   - Plain: only the oldest client version 0x01001284 with both fields in
//     clear (newer client versions get the version refusal);
//   - Encrypted: the login command is answered with 39; the encrypted login
//     command must carry both fields through the login block cipher;
//   - Challenge: the login command is answered with 100 and a base64
//     challenge; the next login request on the same connection must carry the
//     HMAC-MD5 digests keyed with it.
// Wrong credentials get status 3 with the device version as the value.
// Scripted refusals answer the first login requests before any check. A
// logout of a known session answers 1 and forgets it; of an unknown one, 30.
//
// The encoders below are the simulator's own (the digests and DES rounds come
// from nettle); the secrets come from the same settings file the library
// reads, parsed here again.
#ifndef DEVSIM_LOGIN_H
#define DEVSIM_LOGIN_H

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DevSim.h"

namespace devsim {

// ---------------------------------------------------------------------------
// Secrets and encoders

struct LoginSecrets {
    uint8_t loginKey[16] = {0};
    uint32_t scrambleMultiplier = 0;
    char scrambleDigits[10] = {0};
    bool loaded = false;
    // The firmware package header key (package_key), when the file has it.
    uint8_t packageKey[16] = {0};
    bool hasPackageKey = false;
};

// Reads "key = value" lines (login_key, scramble_multiplier, scramble_digits,
// and package_key when present; other keys are skipped). False with `*error` when the file cannot be read or
// a needed value is missing or malformed.
bool LoadLoginSecretsFile(const std::string &path, LoginSecrets *out, std::string *error);

// One-way scrambler of the middle client versions: at most 10 characters.
std::string ScrambleCredential(const LoginSecrets &secrets, const std::string &text);
// The login block cipher over one 16-byte block, both directions.
void LoginBlockEncrypt(const LoginSecrets &secrets, const uint8_t in[16], uint8_t out[16]);
void LoginBlockDecrypt(const LoginSecrets &secrets, const uint8_t in[16], uint8_t out[16]);
// HMAC-MD5 (RFC 2104).
void HmacMd5Digest(const uint8_t *key, size_t keyLength, const uint8_t *text, size_t textLength, uint8_t out[16]);
// Base64 with CR LF after every 76 characters (when `lineBreaks`).
std::string Base64Encode(const uint8_t *bytes, size_t length, bool lineBreaks);

// The bytes of a login reply content in the 80-byte form, ready to edit.
std::vector<uint8_t> DefaultLoginContent(const std::string &serial, uint8_t channels);

// ---------------------------------------------------------------------------
// The login device

enum class LoginKind { Scrambled, Plain, Encrypted, Challenge };

struct LoginConfig {
    LoginKind kind = LoginKind::Scrambled;
    std::string userName = "admin";
    std::string password = "12345";
    uint32_t deviceVersion = 0x0300209C;      // value word of every login answer
    // Client versions above this get `versionStatus` (Plain devices: 0x01001284).
    uint32_t maxClientVersion = 0xFFFFFFFF;
    uint32_t versionStatus = 6;
    // Challenge kind: the raw challenge bytes (sent base64-encoded), or the
    // exact reply content when `rawChallenge` is set.
    std::vector<uint8_t> challenge = {'d', 'e', 'v', 's', 'i', 'm', '-', 'n', 'o', 'n', 'c', 'e'};
    bool challengeLineBreaks = true;
    bool rawChallengeContent = false;
    std::string rawChallenge;
    // A second 100 instead of checking the challenge answer.
    bool challengeTwice = false;
    // Content of the accepting answer; its first four bytes are replaced by
    // the session id when it has at least four.
    std::vector<uint8_t> content = DefaultLoginContent("DEVSIM-LOGIN-0001", 4);
    // Answers to the first login requests, in order, before any check.
    std::vector<Reply> refusals;
    // Session ids for accepted logins; none: 0x10001, 0x10002, ...
    std::function<uint32_t()> sessionSource;
};

class LoginDevice : public std::enable_shared_from_this<LoginDevice> {
public:
    // Fails (null, `*error` set) when the secrets file cannot be used.
    static std::shared_ptr<LoginDevice> Create(const LoginConfig &config, const std::string &secretsFile,
                                               std::string *error);

    // Installs the handlers of 0x10000, 0x10010 and 0x10100.
    void Install(Simulator &simulator);

    bool Knows(uint32_t sessionId) const;
    size_t SessionCount() const;
    size_t AcceptedLogins() const;
    size_t LogoutCount() const;  // logouts of known sessions
    void ForgetSessions();

private:
    LoginDevice(const LoginConfig &config, const LoginSecrets &secrets) : m_config(config), m_secrets(secrets) {}
    class Handler;
    void OnLogin(const Request &request, Connection &connection);
    void OnLogout(const Request &request, Connection &connection);
    bool CheckCredentials(const Request &request, uint64_t connection);
    void Accept(Connection &connection);
    Reply Refuse(uint32_t status) const;

    const LoginConfig m_config;
    const LoginSecrets m_secrets;
    mutable std::mutex m_lock;
    size_t m_refusalsUsed = 0;
    std::set<uint32_t> m_sessions;
    std::map<uint64_t, std::vector<uint8_t>> m_challenged;  // connection -> challenge sent on it
    uint32_t m_nextId = 0x10001;
    size_t m_accepted = 0;
    size_t m_logouts = 0;
};

}  // namespace devsim

#endif  // DEVSIM_LOGIN_H
