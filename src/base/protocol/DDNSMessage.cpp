// The DDNS service's request and reply, without a link: see DDNSLookup.h.
#include <stdio.h>
#include <string.h>

#include <string>

#include "Brevant.h"
#include "base/protocol/DDNSLookup.h"

namespace {

constexpr int32_t kErrUnknownDevice = 96;
constexpr int32_t kErrDdnsReply = 97;
// Nine digits give at most 999999999, so the sum in DecodeDdnsReply cannot overflow 32 bits.
constexpr uint32_t kPortTextMax = 9;

// The fixed text takes 82 bytes, so with DDNS_DOCUMENT_MAX at 200, terminator included, an escaped
// serial number may have up to 117 bytes.
const char kDocumentBySerial[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\"%s\" version=\"1.0\"></request>";
const char kDocumentByNickName[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request nickname=\"%s\" version=\"1.0\"></request>";
const char kRequestBySerial[] =
    "POST /deviceService/queryDeviceInfoBySerial.do HTTP/1.1\r\nHost: %s\r\nContent-Type: text/xml; "
    "charset=utf-8\r\nContent-Length: %d\r\n\r\n%s";
const char kRequestByNickName[] =
    "POST /deviceService/queryDeviceInfoByNickName.do HTTP/1.1\r\nHost: %s\r\nContent-Type: text/xml; "
    "charset=utf-8\r\nContent-Length: %d\r\n\r\n%s";

// The name as XML attribute text: the characters XML reserves become entities.
std::string EscapeAttribute(const char *text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        switch (text[i]) {
        // Working character by character into a new string means the ampersands of inserted
        // entities are not escaped again. `A&B` becomes `A&amp;B`, so the result can be longer
        // than the name.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += text[i]; break;
        }
    }
    return out;
}

// The text between `open` and the next `close` behind it, inside [from, end).
bool Between(const char *from, const char *end, const char *open, const char *close, const char **text,
             size_t *length) {
    const size_t openLen = strlen(open);
    const char *start = static_cast<const char *>(memmem(from, (size_t)(end - from), open, openLen));
    if (!start) return false;
    start += openLen;
    const char *stop = static_cast<const char *>(memmem(start, (size_t)(end - start), close, strlen(close)));
    if (!stop) return false;
    *text = start;
    *length = (size_t)(stop - start);
    return true;
}

}  // namespace

uint32_t EncodeDdnsRequest(const char *hostText, const char *nickName, uint16_t nickNameLen, const char *serial,
                           uint16_t serialLen, char *out, uint32_t capacity) {
    // The serial number wins when both are given; this one flag then picks the name, the document
    // and the request path, which have to match.
    const bool bySerial = serial && serialLen != 0;
    const char *name = bySerial ? serial : nickName;
    const uint16_t nameLen = bySerial ? serialLen : nickNameLen;
    if (!hostText || !out || !name || nameLen == 0) return 0;
    // strnlen stops at a terminator inside the given length, so names in fixed-size, zero-padded
    // fields work too.
    const std::string escaped = EscapeAttribute(name, strnlen(name, nameLen));
    char document[DDNS_DOCUMENT_MAX];
    int docLen = snprintf(document, sizeof(document), bySerial ? kDocumentBySerial : kDocumentByNickName,
                          escaped.c_str());
    // snprintf returns the length it wanted to write, so a value of 200 or more means the document
    // was cut off. It is refused, not sent incomplete.
    if (docLen < 0 || docLen >= (int)sizeof(document)) return 0;
    const uint32_t limit = capacity < (uint32_t)DDNS_REQUEST_MAX ? capacity : (uint32_t)DDNS_REQUEST_MAX;
    // `docLen` becomes the Content-Length, so it must be the length of exactly the document
    // appended here, counted after escaping.
    int reqLen = snprintf(out, limit, bySerial ? kRequestBySerial : kRequestByNickName, hostText, docLen, document);
    // On this failure `out` may already hold truncated text; only a non-zero return makes it
    // usable.
    if (reqLen < 0 || (uint32_t)reqLen >= limit) return 0;
    return (uint32_t)reqLen;
}

// Checks the result code first, then the address, then the port. The address is copied before the
// port is checked, so after an error `addressText` may have changed, while `port` is written only
// on success.
int32_t DecodeDdnsReply(const char *reply, uint32_t length, char addressText[DDNS_ADDRESS_TEXT], uint32_t *port) {
    if (!reply || !addressText || !port) return NET_VIG_PARAMETER_ERROR;
    const char *end = reply + length;
    static const char kRet[] = "<ret>";
    const char *ret = static_cast<const char *>(memmem(reply, length, kRet, sizeof(kRet) - 1));
    if (!ret) return kErrDdnsReply;
    ret += sizeof(kRet) - 1;
    // Looks at the first character only; anything but 1 goes on to the address. The bound covers a
    // reply that ends right after the tag.
    if (ret < end && *ret == '1') return kErrUnknownDevice;

    const char *text = nullptr;
    size_t textLen = 0;
    // Up to 15 characters fit beside the terminator, enough for 255.255.255.255.
    if (!Between(reply, end, "<ip>", "</ip>", &text, &textLen) || textLen >= DDNS_ADDRESS_TEXT) return kErrDdnsReply;
    memcpy(addressText, text, textLen);
    addressText[textLen] = '\0';

    if (!Between(reply, end, "<commport>", "</commport>", &text, &textLen) || textLen == 0 || textLen > kPortTextMax)
        return kErrDdnsReply;
    uint32_t value = 0;
    for (size_t i = 0; i < textLen; ++i) {
        // Signs and blanks are refused as well, so ` 8000` is an unusable reply.
        if (text[i] < '0' || text[i] > '9') return kErrDdnsReply;
        value = value * 10 + (uint32_t)(text[i] - '0');
    }
    *port = value;
    return NET_VIG_NOERROR;
}

