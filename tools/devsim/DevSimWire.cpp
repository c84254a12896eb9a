// The simulator's own reading of request headers and writing of replies,
// taken from the wire description of the command protocol.
#include <string.h>

#include "DevSim.h"

namespace devsim {
namespace {

// Opens a push header and is tested before anything else, because in the other forms these 4 bytes
// are the total length.
constexpr uint8_t kMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};
// Enough bytes to tell every form apart: the command sits at offset 12.
constexpr size_t kFormProbe = 16;

uint32_t Be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
// Low byte first, as the IPv4 fields are stored: bytes 04 03 02 01 give 0x01020304.
uint32_t Le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void PutBe32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}
// With hostOrder the low byte goes first: 164 becomes A4 00 00 00 instead of 00 00 00 A4.
void PutLength(std::vector<uint8_t> &out, uint32_t v, bool hostOrder) {
    if (!hostOrder) return PutBe32(out, v);
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 24));
}

DecodeStatus Malformed(std::string *error, const std::string &why) {
    if (error) *error = why;
    return DecodeStatus::Malformed;
}

// Relies on the caller having checked for kFormProbe bytes, since it reads the version and length
// before comparing n with the header length.
DecodeStatus DecodePush(const uint8_t *p, size_t n, uint32_t maxContent, Request *out, size_t *needed,
                        std::string *error) {
    const uint8_t version = p[4];
    const uint8_t headLength = p[5];
    if (version == 0) return Malformed(error, "push header version 0");
    if (version == 1 && headLength != 20) return Malformed(error, "push header version 1 with length " + std::to_string(headLength));
    if (headLength < 20) return Malformed(error, "push header length " + std::to_string(headLength) + " below 20");
    if (n < headLength) {
        *needed = headLength;
        return DecodeStatus::NeedMore;
    }
    // The content length sits in the last 4 bytes of the header, wherever it ends: offset 16 for a
    // 20-byte header, offset 20 for one of 24 bytes.
    const uint32_t content = Be32(p + headLength - 4);
    if (content > maxContent) return Malformed(error, "push content length " + std::to_string(content) + " too large");
    out->form = HeaderForm::Push;
    out->version = version;
    out->headerLength = headLength;
    out->contentLength = content;
    out->totalLength = headLength + content;
    out->pushKind = p[6];
    out->pushFlags = p[7];
    out->command = Be32(p + 8);
    out->header.assign(p, p + headLength);
    return DecodeStatus::Ok;
}

}  // namespace

const char *HeaderFormName(HeaderForm form) {
    switch (form) {
        case HeaderForm::NormalV4: return "normal-v4";
        case HeaderForm::NormalV6: return "normal-v6";
        case HeaderForm::LoginV4: return "login-v4";
        case HeaderForm::LoginV6: return "login-v6";
        case HeaderForm::Push: return "push";
        case HeaderForm::Raw: return "raw";
    }
    return "?";
}

// Finds the form from the first 16 bytes, then decodes that header; the content need not have
// arrived. On NeedMore, needed is the full number of bytes wanted from p, not the number still to
// come, and the caller tries again with a longer buffer. The Request is written only when the
// result is Ok.
DecodeStatus DecodeRequestHeader(const uint8_t *p, size_t n, uint32_t maxContent, Request *out, size_t *needed,
                                 std::string *error) {
    if (n < kFormProbe) {
        *needed = kFormProbe;
        return DecodeStatus::NeedMore;
    }
    if (memcmp(p, kMagic, 4) == 0) return DecodePush(p, n, maxContent, out, needed, error);

    const uint32_t total = Be32(p);
    const uint8_t version = p[4];
    const uint8_t family = p[5];
    const uint32_t command = Be32(p + 12);
    if (version != 90 && version != 99) return Malformed(error, "version byte " + std::to_string(version));
    if (family > 1) return Malformed(error, "address-family byte " + std::to_string(family));
    const bool login = command == 0x10000 || command == 0x10010;
    const bool v6 = family == 1;
    // A login header is 4 bytes longer than a normal one, and the IPv6 form adds 16 bytes for the
    // address at its end.
    const uint32_t headerLength = login ? (v6 ? 52 : 36) : (v6 ? 48 : 32);
    // Must come before the next test, whose unsigned subtraction would wrap for a small total. A
    // normal IPv4 request with total 36 has 32 header bytes and 4 of content.
    if (total < headerLength)
        return Malformed(error, "total length " + std::to_string(total) + " below header length " + std::to_string(headerLength));
    if (total - headerLength > maxContent)
        return Malformed(error, "total length " + std::to_string(total) + " too large");
    if (n < headerLength) {
        *needed = headerLength;
        return DecodeStatus::NeedMore;
    }

    out->form = login ? (v6 ? HeaderForm::LoginV6 : HeaderForm::LoginV4) : (v6 ? HeaderForm::NormalV6 : HeaderForm::NormalV4);
    out->headerLength = headerLength;
    out->totalLength = total;
    out->contentLength = total - headerLength;
    out->version = version;
    out->family = family;
    out->command = command;
    // Cleared so that an IPv4 request does not keep the IPv6 address of an earlier one decoded
    // into the same object.
    out->clientIPv6.fill(0);
    if (login) {
        out->clientVersion = Be32(p + 16);
        memcpy(out->clientMac.data(), p + 28, 6);
        if (v6) {
            memcpy(out->clientIPv6.data(), p + 36, 16);
        } else {
            out->clientIPv4 = Le32(p + 24);
            out->marker = p[34];
        }
    } else {
        out->userId = Be32(p + 20);
        memcpy(out->clientMac.data(), p + 24, 6);
        if (v6) {
            memcpy(out->clientIPv6.data(), p + 32, 16);
        } else {
            out->clientIPv4 = Le32(p + 16);
        }
    }
    out->header.assign(p, p + headerLength);
    return DecodeStatus::Ok;
}

// The length counts the header too: 8 bytes of content give 24 in the 16-byte form (length, 0,
// status, value) and 12 in the length-prefixed form, which carries no status. An overridden length
// changes only the declared number, so a reply can promise more or less than it holds.
std::vector<uint8_t> EncodeReply(const Reply &reply) {
    std::vector<uint8_t> out;
    const size_t content = reply.content.size();
    if (reply.lengthPrefixed) {
        out.reserve(4 + content);
        PutLength(out, reply.overrideLength ? reply.totalLength : (uint32_t)(4 + content), reply.hostOrder);
    } else {
        out.reserve(16 + content);
        PutLength(out, reply.overrideLength ? reply.totalLength : (uint32_t)(16 + content), reply.hostOrder);
        PutBe32(out, 0);
        PutBe32(out, reply.status);
        PutBe32(out, reply.value);
    }
    out.insert(out.end(), reply.content.begin(), reply.content.end());
    return out;
}

// The prefix counts itself: 8 payload bytes go out as 12 bytes with the length 12.
std::vector<uint8_t> EncodeFramedPacket(const uint8_t *payload, size_t length, bool hostOrder) {
    std::vector<uint8_t> out;
    out.reserve(4 + length);
    PutLength(out, (uint32_t)(4 + length), hostOrder);
    if (length) out.insert(out.end(), payload, payload + length);
    return out;
}

// Writes the version 1 layout that DecodePush reads, with the command at offset 8 and the content
// length at 16. Only the header is returned; the content has to be sent after it.
std::vector<uint8_t> EncodePushHead(uint32_t command, uint32_t contentLength) {
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    out.push_back(1);
    out.push_back(20);
    out.push_back(1);
    out.push_back(0x80);
    PutBe32(out, command);
    PutBe32(out, 0);
    PutBe32(out, contentLength);
    return out;
}

}  // namespace devsim
