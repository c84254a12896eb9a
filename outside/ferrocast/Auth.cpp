/*
 * Answers a server's 401 challenges with the Authorization value for later requests.
 * SetCredentials decodes and keeps the user and password, TakeChallenge parses the offered
 * challenges and stores the chosen scheme with its parameters, and Authorization combines both
 * into a Basic or Digest value. Until both steps have succeeded, Authorization returns an empty
 * string. The nonce count ties the calls together: an accepted Digest challenge resets it, and
 * each Digest value built with qop raises it.
 */
#include "Auth.h"

#include <nettle/md5.h>
#include <strings.h>
#include <sys/random.h>

#include <cstring>

namespace ferrocast {

namespace {

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The null character is ruled out first because strchr would find the terminator of kBase64 and
// give 64. 'A' gives 0, 'a' 26, '/' 63, and a character outside the alphabet -1.
int Base64Value(char c) {
    const char *p = c ? strchr(kBase64, c) : nullptr;
    return p ? int(p - kBase64) : -1;
}

// Parameters of one challenge: name=value or name="value", separated by commas.
struct Challenge {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> params;
    // Names are compared without regard to case and the first match wins. A missing parameter and
    // an empty one both give an empty string.
    std::string Param(const char *name) const {
        for (const auto &p : params)
            if (strcasecmp(p.first.c_str(), name) == 0) return p.second;
        return {};
    }
};

// Takes the scheme up to the first space, then one name and value per round. Digest realm="a, b",
// qop=auth gives the scheme Digest, realm as a, b with its comma kept, and qop as auth.
Challenge ParseChallenge(const std::string &text) {
    Challenge c;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    size_t sp = text.find(' ', i);
    c.scheme = text.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    i = sp == std::string::npos ? text.size() : sp + 1;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == ',' || text[i] == '\t')) ++i;
        size_t eq = text.find('=', i);
        if (eq == std::string::npos) break;
        std::string name = text.substr(i, eq - i);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        i = eq + 1;
        while (i < text.size() && text[i] == ' ') ++i;
        std::string value;
        if (i < text.size() && text[i] == '"') {
            ++i;
            while (i < text.size() && text[i] != '"') {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                value.push_back(text[i++]);
            }
            // Steps over the closing quote. When the quote is missing, i ends one past the size,
            // which still stops the outer loop.
            ++i;
        } else {
            size_t comma = text.find(',', i);
            value = text.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
            while (!value.empty() && value.back() == ' ') value.pop_back();
            // Stays on the comma, which the skipping at the top of the next round consumes.
            i = comma == std::string::npos ? text.size() : comma;
        }
        c.params.emplace_back(name, value);
    }
    return c;
}

// Compares whole trimmed items, so "auth-int, auth" matches on its second item while "auth-int"
// alone does not.
bool QopListsAuth(const std::string &qop) {
    size_t start = 0;
    while (start <= qop.size()) {
        size_t comma = qop.find(',', start);
        std::string item = qop.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (strcasecmp(item.c_str(), "auth") == 0) return true;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return false;
}

// A header value must not carry line breaks or quotes taken over from the server.
bool SafeQuoted(const std::string &s) {
    // Going through unsigned char keeps bytes from 0x80 up from turning negative and being refused
    // as control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') return false;
    return true;
}

// Text as the inside of a quoted string: quotes and backslashes escaped.
std::string Quoted(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

} // namespace

// Accepts padded and unpadded text: "YWI=" and "YWI" both give "ab". After a failure, out may hold
// the bytes decoded so far.
bool Base64Decode(const std::string &text, std::string &out) {
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding) return false;
        int v = Base64Value(c);
        if (v < 0) return false;
        // Old bits fall off the top of acc harmlessly, since only the lowest bits are still read.
        // For "YW" the values 24 and 22 make 1558 with 12 bits; shifting right by 4 gives 97, 'a',
        // and leaves 4 bits waiting.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    // Padding is optional, but once present it must bring the length to a multiple of four.
    return padding <= 2 && (text.size() % 4 == 0 || padding == 0);
}

// Each started group of three bytes gives four characters, with '=' for the missing bytes: the
// single byte 'a' becomes "YQ==".
std::string Base64Encode(const uint8_t *data, size_t length) {
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    for (size_t i = 0; i < length; i += 3) {
        uint32_t v = uint32_t(data[i]) << 16;
        if (i + 1 < length) v |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < length) v |= data[i + 2];
        out.push_back(kBase64[v >> 18 & 63]);
        out.push_back(kBase64[v >> 12 & 63]);
        out.push_back(i + 1 < length ? kBase64[v >> 6 & 63] : '=');
        out.push_back(i + 2 < length ? kBase64[v & 63] : '=');
    }
    return out;
}

std::string Md5Hex(const std::string &text) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t *>(text.data()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&ctx, sizeof digest, digest);
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 15]);
    }
    return out;
}

// Old credentials and the old challenge go first, so after a failed call HasCredentials is false.
// Empty input is a success that means no credentials.
bool Authenticator::SetCredentials(const std::string &base64Credentials) {
    Clear();
    m_hasCredentials = false;
    m_user.clear();
    m_password.clear();
    m_basic.clear();
    if (base64Credentials.empty()) return true;
    std::string plain;
    if (!Base64Decode(base64Credentials, plain)) return false;
    // The first colon splits, so a password may contain colons: "user:a:b" gives the password
    // "a:b".
    size_t colon = plain.find(':');
    if (colon == std::string::npos) return false;
    m_user = plain.substr(0, colon);
    for (unsigned char c : m_user)
        if (c < 0x20 || c == 0x7f) return false; // would break the Digest header line
    m_password = plain.substr(colon + 1);
    // Encoded again from the decoded bytes, so the Basic value is padded even when the input was
    // not.
    m_basic = Base64Encode(reinterpret_cast<const uint8_t *>(plain.data()), plain.size());
    m_hasCredentials = true;
    return true;
}

// Forgets the challenge but keeps the credentials, so a new TakeChallenge is enough to
// authenticate again.
void Authenticator::Clear() {
    m_scheme = Scheme::kNone;
    m_realm.clear();
    m_nonce.clear();
    m_opaque.clear();
    m_algorithm.clear();
    m_qopAuth = false;
    m_nonceCount = 0;
}

// The first usable Digest wins wherever it stands in the list; the first Basic is used only when
// no Digest qualifies. When false is returned, the previously stored challenge is unchanged.
bool Authenticator::TakeChallenge(const std::vector<std::string> &challenges, bool &stale) {
    stale = false;
    const Challenge *basic = nullptr;
    std::vector<Challenge> parsed;
    parsed.reserve(challenges.size());
    // Parsing ends before the next loop starts, because basic points into parsed and growing the
    // vector could invalidate it.
    for (const std::string &text : challenges) parsed.push_back(ParseChallenge(text));
    for (const Challenge &c : parsed) {
        if (strcasecmp(c.scheme.c_str(), "Digest") == 0) {
            std::string algorithm = c.Param("algorithm");
            if (!algorithm.empty() && strcasecmp(algorithm.c_str(), "MD5") != 0) continue;
            std::string nonce = c.Param("nonce");
            std::string qop = c.Param("qop");
            // These values are later written between quotes without escaping, so an unfit one
            // rules out the whole challenge. The nonce must not be empty; the realm and opaque may
            // be.
            if (nonce.empty() || !SafeQuoted(nonce) || !SafeQuoted(c.Param("realm")) || !SafeQuoted(c.Param("opaque")))
                continue;
            if (!qop.empty() && !QopListsAuth(qop)) continue; // only auth-int offered
            m_scheme = Scheme::kDigest;
            m_realm = c.Param("realm");
            m_nonce = nonce;
            m_opaque = c.Param("opaque");
            m_algorithm = algorithm;
            m_qopAuth = !qop.empty();
            // Counting starts anew for each nonce, so the first request after a challenge carries
            // nc=00000001.
            m_nonceCount = 0;
            stale = strcasecmp(c.Param("stale").c_str(), "true") == 0;
            return true;
        }
        if (strcasecmp(c.scheme.c_str(), "Basic") == 0 && !basic) basic = &c;
    }
    if (basic) {
        m_scheme = Scheme::kBasic;
        return true;
    }
    return false;
}

// The hash covers the method and the URI, so a value fits one request only and uri must be the
// text used in that request.
std::string Authenticator::Authorization(const std::string &method, const std::string &uri) {
    if (!m_hasCredentials) return {};
    if (m_scheme == Scheme::kBasic) return "Basic " + m_basic;
    if (m_scheme != Scheme::kDigest) return {};
    // The hashes use the raw user and URI; escaping applies only to their quoted form in the
    // header.
    std::string ha1 = Md5Hex(m_user + ":" + m_realm + ":" + m_password);
    std::string ha2 = Md5Hex(method + ":" + uri);
    // The user and the URI may hold quotes (a control URL of the description can); realm, nonce
    // and opaque were taken only without them.
    std::string out = "Digest username=\"" + Quoted(m_user) + "\", realm=\"" + m_realm + "\", nonce=\"" + m_nonce +
                      "\", uri=\"" + Quoted(uri) + "\"";
    if (m_qopAuth) {
        // Eight hexadecimal digits and the terminator.
        char nc[9];
        snprintf(nc, sizeof nc, "%08x", ++m_nonceCount);
        uint8_t random[8] = {};
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            // Fall back on the address of the stack and the count: the cnonce need only vary.
            uint64_t v = reinterpret_cast<uintptr_t>(&random) ^ (uint64_t(m_nonceCount) << 32);
            memcpy(random, &v, sizeof random);
        }
        std::string cnonce = Md5Hex(std::string(reinterpret_cast<char *>(random), sizeof random)).substr(0, 16);
        // The nc and cnonce hashed here must be the same strings as those sent, since the server
        // repeats the calculation from the header.
        std::string response = Md5Hex(ha1 + ":" + m_nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        out += ", response=\"" + response + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\"";
    } else {
        out += ", response=\"" + Md5Hex(ha1 + ":" + m_nonce + ":" + ha2) + "\"";
    }
    if (!m_opaque.empty()) out += ", opaque=\"" + m_opaque + "\"";
    // Named only when the challenge named it; TakeChallenge lets no algorithm but MD5 through.
    if (!m_algorithm.empty()) out += ", algorithm=MD5";
    return out;
}

} // namespace ferrocast
