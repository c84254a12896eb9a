/*
 * Plays the login side of a simulated device: it answers login and logout requests and keeps the
 * set of open session ids. A login passes through OnLogin, which tries scripted refusals, body
 * length, command, client version and challenge in that order before CheckCredentials compares the
 * two fields and Accept opens a session. The helpers above the device compute the expected field
 * bytes for each login kind, using secrets that must be loaded from a file before a device can be
 * created. Sessions, counters, used refusals and pending challenges share one mutex, which is
 * released before each reply is sent.
 */
#include "DevSimLogin.h"

#include <nettle/des.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace devsim {
namespace {

constexpr uint32_t kCmdLogin = 0x10000;
constexpr uint32_t kCmdLoginEncrypted = 0x10010;
constexpr uint32_t kCmdLogout = 0x10100;
// The two versions are tested differently: a scrambled login needs at least this value, a plain
// login exactly the next one.
constexpr uint32_t kClientVersionScrambled = 0x010214CF;
constexpr uint32_t kClientVersionPlain = 0x01001284;
constexpr uint32_t kStatusOk = 1;
constexpr uint32_t kStatusWrongCredentials = 3;
constexpr uint32_t kStatusSessionUnknown = 30;
constexpr uint32_t kStatusEncryptedLogin = 39;
constexpr uint32_t kStatusChallenge = 100;
constexpr size_t kUserField = 32;
constexpr size_t kPasswordField = 16;
constexpr size_t kLoginBody = kUserField + kPasswordField;

// The carriage return is in the set so that files with CRLF line ends parse the same; getline has
// already taken the newline.
std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Needs exactly two digits per byte in either case, with no prefix or spaces: "1aF0" with bytes =
// 2 gives 0x1A, 0xF0. On a bad digit the bytes before it are already written, so callers must not
// use the output after false.
bool ParseHex(const std::string &text, uint8_t *out, size_t bytes) {
    if (text.size() != bytes * 2) return false;
    for (size_t i = 0; i < bytes; ++i) {
        unsigned v = 0;
        for (size_t k = 0; k < 2; ++k) {
            char c = text[i * 2 + k];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + (unsigned)d;
        }
        out[i] = (uint8_t)v;
    }
    return true;
}

// A field of `size` bytes holding the first `size` bytes of `text`, zero-filled.
std::vector<uint8_t> Field(const std::string &text, size_t size) {
    std::vector<uint8_t> f(size, 0);
    memcpy(f.data(), text.data(), std::min(size, text.size()));
    return f;
}

// Compares as many bytes as `expected` holds; the caller must make sure that `bytes` is at least
// that long.
bool Equal(const uint8_t *bytes, const std::vector<uint8_t> &expected) {
    return memcmp(bytes, expected.data(), expected.size()) == 0;
}

// Exchanges bytes 4..7 with 8..11, so each 8-byte half then holds four bytes of both former
// halves. Applying it twice restores the block, which is why encryption and decryption can share
// it.
void SwapMiddleWords(uint8_t block[16]) {
    uint8_t t[4];
    memcpy(t, block + 4, 4);
    memcpy(block + 4, block + 8, 4);
    memcpy(block + 8, t, 4);
}

// Both 8-byte halves through one DES key in one direction.
void DesHalves(const uint8_t key[8], bool encrypt, uint8_t block[16]) {
    des_ctx ctx;
    des_set_key(&ctx, key);  // weak keys are used as they are
    if (encrypt)
        des_encrypt(&ctx, 16, block, block);
    else
        des_decrypt(&ctx, 16, block, block);
}

}  // namespace

// ---------------------------------------------------------------------------
// Secrets and encoders

bool LoadLoginSecretsFile(const std::string &path, LoginSecrets *out, std::string *error) {
    *out = LoginSecrets();
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot read the secrets file " + path;
        return false;
    }
    bool key = false, multiplier = false, digits = false;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        // Only the first '=' splits the line, so a value may contain more of them. Lines without
        // one and unknown names are skipped, and a repeated name overrides the earlier one.
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (name == "login_key") {
            key = ParseHex(value, out->loginKey, 16);
        } else if (name == "scramble_multiplier") {
            uint8_t b[4];
            multiplier = ParseHex(value, b, 4);
            out->scrambleMultiplier = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
        } else if (name == "scramble_digits") {
            // Exactly ten characters are needed, one for each decimal digit, because
            // ScrambleCredential indexes this table by digit.
            digits = value.size() == 10;
            if (digits) memcpy(out->scrambleDigits, value.data(), 10);
        } else if (name == "package_key") {
            // The package key is optional: a missing or malformed one only leaves the flag false
            // and does not fail the load.
            out->hasPackageKey = ParseHex(value, out->packageKey, 16);
        }
    }
    if (!key || !multiplier || !digits) {
        if (error) *error = "the secrets file " + path + " lacks a login value";
        *out = LoginSecrets();
        return false;
    }
    out->loaded = true;
    return true;
}

// Sums a position-weighted value of each byte, multiplies by the secret modulo 2^32 and replaces
// each decimal digit through the table. The result has at most 10 characters, so it fits even the
// 16-byte password field. For "ab" the sum is (1 ^ 97) + (2 ^ 196) = 96 + 198 = 294; empty text
// stays empty instead of becoming the digit for 0.
std::string ScrambleCredential(const LoginSecrets &secrets, const std::string &text) {
    if (text.empty()) return std::string();
    uint32_t sum = 0;
    for (size_t k = 0; k < text.size(); ++k) {
        const uint32_t i = (uint32_t)(k + 1);
        // The byte is taken as signed, so 0xE9 counts as -23. Reading it as unsigned would change
        // the result for text outside ASCII.
        const int32_t b = (int8_t)text[k];
        sum += i ^ (uint32_t)((int64_t)i * b);
    }
    const uint32_t product = sum * secrets.scrambleMultiplier;
    std::string digits = std::to_string(product);
    for (char &c : digits) c = secrets.scrambleDigits[c - '0'];
    return digits;
}

// Encrypts with the first 8 key bytes, decrypts with the last 8, then encrypts with the first
// again. The swaps between the passes make the two halves depend on each other; without them each
// half would be a separate two-key triple DES block. Working on a copy lets `in` and `out` be the
// same buffer.
void LoginBlockEncrypt(const LoginSecrets &secrets, const uint8_t in[16], uint8_t out[16]) {
    uint8_t b[16];
    memcpy(b, in, 16);
    DesHalves(secrets.loginKey, true, b);
    SwapMiddleWords(b);
    DesHalves(secrets.loginKey + 8, false, b);
    SwapMiddleWords(b);
    DesHalves(secrets.loginKey, true, b);
    memcpy(out, b, 16);
}

// Undoes LoginBlockEncrypt by running its steps backwards with each DES direction reversed. A
// change to one function needs the mirrored change in the other.
void LoginBlockDecrypt(const LoginSecrets &secrets, const uint8_t in[16], uint8_t out[16]) {
    uint8_t b[16];
    memcpy(b, in, 16);
    DesHalves(secrets.loginKey, false, b);
    SwapMiddleWords(b);
    DesHalves(secrets.loginKey + 8, true, b);
    SwapMiddleWords(b);
    DesHalves(secrets.loginKey, false, b);
    memcpy(out, b, 16);
}

// Nettle takes each length before its pointer, the reverse of this signature, so keep the
// arguments in this order.
void HmacMd5Digest(const uint8_t *key, size_t keyLength, const uint8_t *text, size_t textLength, uint8_t out[16]) {
    hmac_md5_ctx ctx;
    hmac_md5_set_key(&ctx, keyLength, key);
    hmac_md5_update(&ctx, textLength, text);
    hmac_md5_digest(&ctx, MD5_DIGEST_SIZE, out);
}

std::string Base64Encode(const uint8_t *bytes, size_t length, bool lineBreaks) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t lineChars = 0;
    for (size_t i = 0; i < length; i += 3) {
        const size_t n = std::min<size_t>(3, length - i);
        // Missing bytes of the last group count as zero and their characters become '='; the
        // single byte 0x4D gives "TQ==".
        const uint32_t v = (uint32_t)bytes[i] << 16 | (n > 1 ? (uint32_t)bytes[i + 1] << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        lineChars += 4;
        // A line is full after 57 input bytes (19 groups of 4 characters). Input of exactly 57
        // bytes therefore ends with a line break, while a padded last group is never followed by
        // one.
        if (lineBreaks && n == 3 && lineChars == 76) {
            out += "\r\n";
            lineChars = 0;
        }
    }
    return out;
}

// Bytes 0..3 stay zero here because Accept writes the session id there. The serial takes bytes
// 4..51, is cut at 48 bytes and has no terminator when it fills them.
std::vector<uint8_t> DefaultLoginContent(const std::string &serial, uint8_t channels) {
    std::vector<uint8_t> c(80, 0);
    memcpy(c.data() + 4, serial.data(), std::min<size_t>(48, serial.size()));
    c[52] = 0;         // 0: the 16-bit field at 64 is the value of D[62..63]
    c[53] = channels;  // channel count
    c[54] = 1;
    c[55] = 4;
    c[56] = 2;
    c[57] = 1;
    c[58] = 0xF0;  // main-stream protocol
    c[59] = 0x0F;  // sub-stream protocol
    c[62] = 3;
    c[63] = 5;
    c[64] = 0x00;
    c[65] = 0x21;
    c[66] = 2;
    return c;
}

// ---------------------------------------------------------------------------
// The login device

class LoginDevice::Handler : public devsim::Handler {
public:
    Handler(std::shared_ptr<LoginDevice> device, bool logout) : m_device(std::move(device)), m_logout(logout) {}
    void OnRequest(const Request &request, Connection &connection) override {
        if (m_logout)
            m_device->OnLogout(request, connection);
        else
            m_device->OnLogin(request, connection);
    }

private:
    // Shared ownership keeps the device alive for as long as a handler exists, even if the creator
    // drops its own pointer.
    std::shared_ptr<LoginDevice> m_device;
    bool m_logout;
};

// Returns null, with the loader's message in `error`, when the secrets are incomplete, whatever
// the login kind. The device must be owned by a shared_ptr because Install calls shared_from_this.
std::shared_ptr<LoginDevice> LoginDevice::Create(const LoginConfig &config, const std::string &secretsFile,
                                                 std::string *error) {
    LoginSecrets secrets;
    if (!LoadLoginSecretsFile(secretsFile, &secrets, error)) return nullptr;
    return std::shared_ptr<LoginDevice>(new LoginDevice(config, secrets));
}

void LoginDevice::Install(Simulator &simulator) {
    // Both login commands share one handler; OnLogin and CheckCredentials tell them apart by
    // request.command.
    auto login = std::make_shared<Handler>(shared_from_this(), false);
    simulator.SetHandler(kCmdLogin, login);
    simulator.SetHandler(kCmdLoginEncrypted, login);
    simulator.SetHandler(kCmdLogout, std::make_shared<Handler>(shared_from_this(), true));
}

bool LoginDevice::Knows(uint32_t sessionId) const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions.count(sessionId) != 0;
}

size_t LoginDevice::SessionCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sessions.size();
}

// Counts logins over the device's life; logouts and ForgetSessions do not lower it.
size_t LoginDevice::AcceptedLogins() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_accepted;
}

size_t LoginDevice::LogoutCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_logouts;
}

// Makes the device act as if its sessions were lost: a logout with an old id then gets status 30.
// Counters and pending challenges are kept.
void LoginDevice::ForgetSessions() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_sessions.clear();
}

// Refusals carry the device version in `value`, as accepted logins do. OnLogin also builds the
// challenge reply from this.
Reply LoginDevice::Refuse(uint32_t status) const {
    Reply r;
    r.status = status;
    r.value = m_config.deviceVersion;
    return r;
}

void LoginDevice::OnLogin(const Request &request, Connection &connection) {
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // Scripted refusals come before every check, one per login request in list order, so even
        // a malformed request uses one up. Normal handling starts once the list is exhausted.
        if (m_refusalsUsed < m_config.refusals.size()) {
            Reply r = m_config.refusals[m_refusalsUsed++];
            lock.unlock();
            connection.SendReply(r);
            return;
        }
    }
    // CheckCredentials reads the 32-byte user and 16-byte password fields without checking
    // lengths, so this test must come first.
    if (request.contentLength != kLoginBody) {
        connection.SendReply(Refuse(kStatusWrongCredentials));
        return;
    }
    // Status 39 is given only for the ordinary command on an encrypted device. In the opposite
    // case, the encrypted command on another kind of device, CheckCredentials refuses with status
    // 3.
    if (m_config.kind == LoginKind::Encrypted && request.command == kCmdLogin) {
        connection.SendReply(Refuse(kStatusEncryptedLogin));
        return;
    }
    if (request.clientVersion > m_config.maxClientVersion) {
        connection.SendReply(Refuse(m_config.versionStatus));
        return;
    }
    if (m_config.kind == LoginKind::Challenge) {
        bool answer = false;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            answer = m_challenged.count(connection.Id()) != 0;
        }
        // The first login on a connection gets the challenge and the next one is taken as its
        // answer. With challengeTwice set, no login gets past this point.
        if (!answer || m_config.challengeTwice) {
            Reply r = Refuse(kStatusChallenge);
            std::string text = m_config.rawChallengeContent
                                   ? m_config.rawChallenge
                                   : Base64Encode(m_config.challenge.data(), m_config.challenge.size(),
                                                  m_config.challengeLineBreaks);
            r.content.assign(text.begin(), text.end());
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The configured challenge is stored even when raw content was sent, so the
                // expected digests are always keyed with m_config.challenge.
                m_challenged[connection.Id()] = m_config.challenge;
            }
            connection.SendReply(r);
            return;
        }
    }
    if (!CheckCredentials(request, connection.Id())) {
        connection.SendReply(Refuse(kStatusWrongCredentials));
        return;
    }
    Accept(connection);
}

bool LoginDevice::CheckCredentials(const Request &request, uint64_t connectionId) {
    const uint8_t *user = request.content.data();
    const uint8_t *password = user + kUserField;
    // Configured credentials are cut to the field sizes before scrambling or hashing, so
    // characters beyond 32 and 16 do not affect the result.
    const std::string name = m_config.userName.substr(0, kUserField);
    const std::string pass = m_config.password.substr(0, kPasswordField);
    switch (m_config.kind) {
        case LoginKind::Plain:
            return request.command == kCmdLogin && request.clientVersion == kClientVersionPlain &&
                   Equal(user, Field(name, kUserField)) && Equal(password, Field(pass, kPasswordField));
        case LoginKind::Scrambled:
            return request.command == kCmdLogin && request.clientVersion >= kClientVersionScrambled &&
                   Equal(user, Field(ScrambleCredential(m_secrets, name), kUserField)) &&
                   Equal(password, Field(ScrambleCredential(m_secrets, pass), kPasswordField));
        case LoginKind::Encrypted: {
            if (request.command != kCmdLoginEncrypted) return false;
            uint8_t plain[16];
            LoginBlockDecrypt(m_secrets, user, plain);
            // An encrypted user name fills one 16-byte block, so only the first 16 characters of
            // the name count, and the rest of the 32-byte field must be zero.
            if (memcmp(plain, Field(name, 16).data(), 16) != 0) return false;
            for (size_t i = 16; i < kUserField; ++i)
                if (user[i] != 0) return false;
            LoginBlockDecrypt(m_secrets, password, plain);
            return memcmp(plain, Field(pass, 16).data(), 16) == 0;
        }
        case LoginKind::Challenge: {
            std::vector<uint8_t> challenge;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                auto it = m_challenged.find(connectionId);
                if (it == m_challenged.end()) return false;
                challenge = it->second;
                // A challenge is good for one answer: after a wrong one, the next login on this
                // connection gets the challenge again. The copy lets the digests be computed
                // without the lock.
                m_challenged.erase(it);
            }
            // The key is the challenge text up to its first zero byte.
            size_t keyLength = std::find(challenge.begin(), challenge.end(), 0) - challenge.begin();
            uint8_t digest[16];
            HmacMd5Digest(challenge.data(), keyLength, (const uint8_t *)name.data(), name.size(), digest);
            // The user field must hold the 16-byte digest followed by 16 zero bytes, whereas the
            // password digest fills its field exactly.
            std::vector<uint8_t> expectUser(kUserField, 0);
            memcpy(expectUser.data(), digest, 16);
            HmacMd5Digest(challenge.data(), keyLength, (const uint8_t *)pass.data(), pass.size(), digest);
            return request.command == kCmdLogin && Equal(user, expectUser) &&
                   memcmp(password, digest, 16) == 0;
        }
    }
    return false;
}

void LoginDevice::Accept(Connection &connection) {
    uint32_t id = 0;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // sessionSource runs with m_lock held, so it must not call device methods that take the
        // lock, such as Knows.
        id = m_config.sessionSource ? m_config.sessionSource() : m_nextId++;
        // The session is recorded before the reply goes out, so a client that logs out at once
        // finds its id known.
        m_sessions.insert(id);
        ++m_accepted;
    }
    Reply r;
    r.status = kStatusOk;
    r.value = m_config.deviceVersion;
    r.content = m_config.content;
    // The id goes in big-endian, 0x01020304 as 01 02 03 04, over whatever the configured content
    // has there. Content shorter than 4 bytes is sent unchanged, without an id.
    if (r.content.size() >= 4) {
        r.content[0] = (uint8_t)(id >> 24);
        r.content[1] = (uint8_t)(id >> 16);
        r.content[2] = (uint8_t)(id >> 8);
        r.content[3] = (uint8_t)id;
    }
    connection.SendReply(r);
}

void LoginDevice::OnLogout(const Request &request, Connection &connection) {
    Reply r;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Looks the session up by id alone, so a logout may arrive on a different connection from
        // the login. Erasing it means a repeated logout gets status 30 and is not counted.
        if (m_sessions.erase(request.userId)) {
            ++m_logouts;
            r.status = kStatusOk;
        } else {
            r.status = kStatusSessionUnknown;
        }
    }
    connection.SendReply(r);
}

}  // namespace devsim
