// Basic and Digest (MD5, qop "auth" or none) authentication of RTSP requests. The
// credentials stay inside this object; nothing here logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ferrocast {

bool Base64Decode(const std::string &text, std::string &out);
std::string Base64Encode(const uint8_t *data, size_t length);

class Authenticator {
public:
    // base64Credentials: base64 of "user:password" (empty: none). False when not decodable or
    // without the colon.
    bool SetCredentials(const std::string &base64Credentials);
    bool HasCredentials() const { return m_hasCredentials; }

    // Takes the WWW-Authenticate headers of a 401: Digest (MD5) when offered, else Basic.
    // False when neither is usable. stale: the server marked the previous nonce stale.
    bool TakeChallenge(const std::vector<std::string> &challenges, bool &stale);
    bool Active() const { return m_scheme != Scheme::kNone; }

    // Value of the Authorization header for this request (empty when not authenticating).
    std::string Authorization(const std::string &method, const std::string &uri);

    void Clear();

private:
    enum class Scheme { kNone, kBasic, kDigest };
    Scheme m_scheme = Scheme::kNone;
    bool m_hasCredentials = false;
    std::string m_user, m_password, m_basic;
    std::string m_realm, m_nonce, m_opaque, m_algorithm;
    bool m_qopAuth = false;
    uint32_t m_nonceCount = 0;
};

// Lower-case hexadecimal MD5 of the text.
std::string Md5Hex(const std::string &text);

} // namespace ferrocast
