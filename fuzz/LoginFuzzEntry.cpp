// One input for what a device answers to the login and the codecs the login
// uses on it: the reply content parsed into the device-information record,
// the base64 challenge, base64 both ways, HMAC-MD5 keyed with the challenge,
// and the double-length DES block routine of the login cipher. The expected
// values come from the reply layout and the algorithms' definitions (a
// bit-by-bit base64 reader, HMAC built from MD5 as RFC 2104 describes), not
// from the code under test.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <vector>

#include "base/codec/Base64.h"
#include "base/codec/DesCipher.h"
#include "base/codec/HmacMd5.h"
#include "base/codec/Md5.h"
#include "base/usercontrol/UserLogon.h"

namespace {

constexpr uint32_t kReplyRead = 92;

bool AllZero(const uint8_t *p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The reply layout: the device user id, the serial number, the single bytes
// of the record, and the protocol value, for every length of content.
void CheckReply(const uint8_t *data, size_t size) {
    uint8_t info[LOGON_DEVICE_INFO_LEN];
    memset(info, 0xA5, sizeof(info));
    uint32_t userId = 0xDEADBEEF, protocol = 0xDEADBEEF;
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    ParseLogonReply(data, length, info, &userId, &protocol);

    // What was not received reads as 0.
    uint8_t b[kReplyRead] = {0};
    const size_t n = size < kReplyRead ? size : kReplyRead;
    memcpy(b, data, n);

    FUZZ_CHECK(userId == ((uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]));
    FUZZ_CHECK(memcmp(info, b + 4, 48) == 0);
    FUZZ_CHECK(info[48] == b[55] && info[49] == b[56] && info[50] == b[57]);
    FUZZ_CHECK(info[51] == b[52] && info[52] == b[53] && info[53] == b[54]);
    FUZZ_CHECK(info[61] == 0 && AllZero(info + 66, 14));

    const bool longForm = n > 60 && n != 80;
    const bool form80 = n == 80;
    uint16_t value62 = b[52];
    if (b[52] == 0 && form80) value62 = (uint16_t)(b[64] << 8 | b[65]);
    if (b[52] == 0 && longForm) value62 = (uint16_t)(b[66] << 8 | b[67]);
    uint16_t stored = 0;
    memcpy(&stored, info + 62, 2);
    FUZZ_CHECK(stored == value62);

    if (n < 59) {
        FUZZ_CHECK(protocol == 0x0F0F && info[54] == 1);
        FUZZ_CHECK(AllZero(info + 55, 6) && AllZero(info + 64, 2));
        return;
    }
    const uint8_t mainByte = b[58];
    const uint8_t subByte = longForm ? b[61] : b[59];
    const uint8_t mainValue = mainByte < 16 ? 15 : mainByte;
    const uint8_t subValue = subByte == 0 ? mainValue : subByte;
    FUZZ_CHECK(protocol == ((uint32_t)mainValue << 8 | subValue));
    FUZZ_CHECK((protocol >> 8) >= 15 && (protocol >> 8) <= 0xFF && (protocol & 0xFF) != 0);
    FUZZ_CHECK(info[57] == (mainByte == 0xF0 ? 1 : 0));
    FUZZ_CHECK(info[58] <= 1);
    if (longForm) {
        FUZZ_CHECK(info[54] == b[59] && info[55] == b[60] && info[56] == b[62]);
        FUZZ_CHECK(info[59] == b[63] && info[60] == b[64] && info[64] == b[68] && info[65] == b[69]);
    } else if (form80) {
        FUZZ_CHECK(info[54] == b[66] && info[55] == 0 && info[56] == 0);
        FUZZ_CHECK(info[59] == b[63] && info[60] == b[62] && info[64] == 0 && info[65] == 0);
    } else {
        FUZZ_CHECK(info[54] == 1 && AllZero(info + 55, 2) && AllZero(info + 59, 2) && AllZero(info + 64, 2));
    }
}

int Sextet(char c) {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char *at = c ? strchr(kAlphabet, c) : nullptr;
    return at ? (int)(at - kAlphabet) : -1;
}

// Reads the sextets of a text that the decoder accepted, eight bits at a
// time; line breaks and padding carry no bits.
std::vector<uint8_t> ReferenceDecode(const char *text, size_t length) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i) {
        const int s = Sextet(text[i]);
        if (s < 0) continue;
        bits = bits << 6 | (uint32_t)s;
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back((uint8_t)(bits >> count));
        }
    }
    return out;
}

// The characters a decoded text may hold, and how many bytes its groups give.
bool WellFormed(const char *text, size_t length, size_t *bytes) {
    size_t chars = 0, pads = 0;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') continue;
        if (c == '=') ++pads;
        else if (Sextet(c) < 0) return false;
        ++chars;
    }
    if (chars % 4 != 0 || pads > 2) return false;
    *bytes = chars / 4 * 3 - pads;
    return true;
}

// RFC 2104 from MD5: H((K ^ opad) || H((K ^ ipad) || text)), a key above 64
// bytes replaced by its digest.
void ReferenceHmac(const uint8_t *text, size_t textLength, const uint8_t *key, size_t keyLength, uint8_t out[16]) {
    uint8_t block[64] = {0};
    if (keyLength > 64) {
        MD5_CONTEXT c;
        Md5Init(&c);
        Md5Update(&c, key, keyLength);
        Md5Final(block, &c);
    } else if (keyLength) {
        memcpy(block, key, keyLength);
    }
    uint8_t pad[64];
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x36;
    uint8_t inner[16];
    MD5_CONTEXT c;
    Md5Init(&c);
    Md5Update(&c, pad, 64);
    Md5Update(&c, text, textLength);
    Md5Final(inner, &c);
    for (int i = 0; i < 64; ++i) pad[i] = block[i] ^ 0x5C;
    Md5Init(&c);
    Md5Update(&c, pad, 64);
    Md5Update(&c, inner, 16);
    Md5Final(out, &c);
}

// The challenge: at most 63 bytes and a zero byte, exactly the bits of the
// text; a refused one leaves the 64 bytes zero.
void CheckChallenge(const uint8_t *data, size_t size) {
    char challenge[LOGON_CHALLENGE_LEN];
    memset(challenge, 0x5A, sizeof(challenge));
    const uint32_t length = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    const bool ok = DecodeLogonChallenge(data, length, challenge);
    const char *text = (const char *)data;
    const size_t textLength = strnlen(text, size);
    if (!ok) {
        FUZZ_CHECK(AllZero((const uint8_t *)challenge, sizeof(challenge)));
        return;
    }
    size_t expected = 0;
    FUZZ_CHECK(textLength > 0 && WellFormed(text, textLength, &expected));
    FUZZ_CHECK(expected < LOGON_CHALLENGE_LEN);
    const std::vector<uint8_t> bytes = ReferenceDecode(text, textLength);
    FUZZ_CHECK(bytes.size() == expected);
    FUZZ_CHECK(bytes.empty() || memcmp(challenge, bytes.data(), bytes.size()) == 0);
    FUZZ_CHECK(AllZero((const uint8_t *)challenge + expected, LOGON_CHALLENGE_LEN - expected));

    // The digest the login sends: HMAC-MD5 keyed with the challenge text.
    uint8_t got[16], want[16];
    const size_t keyLength = strlen(challenge);
    FUZZ_CHECK(HmacMd5(data, size, (const uint8_t *)challenge, keyLength, got) == 0);
    ReferenceHmac(data, size, (const uint8_t *)challenge, keyLength, want);
    FUZZ_CHECK(memcmp(got, want, 16) == 0);
}

// Base64 of any bytes: the length and line layout of the text, and its
// decoding gives the bytes back; the decoder never writes past its output.
void CheckBase64(const uint8_t *data, size_t size) {
    if (size == 0 || size > 3000) return;
    const size_t groups = (size + 2) / 3;
    const size_t fullLines = (size / 3) * 4 / 76;
    const size_t textLength = groups * 4 + fullLines * 2;
    std::unique_ptr<char[]> text(new char[textLength]);
    FUZZ_CHECK(Base64EncodeWithLineBreaks(data, (uint32_t)size, text.get()) == (int32_t)textLength);
    size_t column = 0;
    for (size_t i = 0; i < textLength; ++i) {
        if (text[i] == '\r') {
            FUZZ_CHECK(column == 76 && i + 1 < textLength && text[i + 1] == '\n');
            ++i;
            column = 0;
            continue;
        }
        FUZZ_CHECK(Sextet(text[i]) >= 0 || (text[i] == '=' && i >= textLength - 2));
        ++column;
    }
    std::unique_ptr<uint8_t[]> back(new uint8_t[size + 1]);
    FUZZ_CHECK(Base64Decode(text.get(), (uint32_t)textLength, back.get(), (uint32_t)size + 1) == (int32_t)size);
    FUZZ_CHECK(memcmp(back.get(), data, size) == 0 && back[size] == 0);
    // One byte short of room for the zero byte: refused.
    FUZZ_CHECK(Base64Decode(text.get(), (uint32_t)textLength, back.get(), (uint32_t)size) == -1);

    // The input as a text, into an output of a size the input chooses.
    const uint32_t room = data[0] % 64;
    std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
    const int32_t got = Base64Decode((const char *)data, (uint32_t)size, out.get(), room);
    FUZZ_CHECK(got < (int32_t)room);
    if (got >= 0) FUZZ_CHECK(out[got] == 0);
}

// HMAC-MD5 with the input split into key and text at a point it chooses,
// and MD5 fed in pieces gives the digest of the whole.
void CheckDigests(const uint8_t *data, size_t size) {
    if (size == 0) return;
    const size_t split = data[0] % (size + 1);
    const uint8_t *key = data;
    const uint8_t *text = data + split;
    uint8_t got[16], want[16];
    FUZZ_CHECK(HmacMd5(size - split ? text : nullptr, size - split, split ? key : nullptr, split, got) == 0);
    ReferenceHmac(text, size - split, key, split, want);
    FUZZ_CHECK(memcmp(got, want, 16) == 0);

    uint8_t whole[16], pieces[16];
    MD5_CONTEXT c;
    Md5Init(&c);
    Md5Update(&c, data, size);
    Md5Final(whole, &c);
    Md5Init(&c);
    Md5Update(&c, data, split);
    Md5Update(&c, data + split, size - split);
    Md5Final(pieces, &c);
    FUZZ_CHECK(memcmp(whole, pieces, 16) == 0);
}

// The double-length block routine: a key's decryption schedules undo its
// encryption, block by block.
void CheckBlockCipher(const uint8_t *data, size_t size) {
    if (size < 16) return;
    DES_BLOCK_CIPHER_CONTEXT encrypt, decrypt;
    Des2Key(&encrypt, data, DES_ENCRYPT);
    Des2Key(&decrypt, data, DES_DECRYPT);
    for (size_t offset = 16; offset + 16 <= size && offset < 16 * 64; offset += 16) {
        uint8_t block[16], back[16];
        D2des(&encrypt, data + offset, block);
        D2des(&decrypt, block, back);
        FUZZ_CHECK(memcmp(back, data + offset, 16) == 0);
    }
    DesWipe(&encrypt);
    DesWipe(&decrypt);
}

}  // namespace

int LoginReplyFuzzOne(const uint8_t *data, size_t size) {
    CheckReply(data, size);
    CheckChallenge(data, size);
    CheckBase64(data, size);
    CheckDigests(data, size);
    CheckBlockCipher(data, size);
    return 0;
}
