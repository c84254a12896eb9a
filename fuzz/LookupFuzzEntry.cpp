// One input for the lookup services' exchanges: the input as a DDNS reply
// and as an IP-server reply for both query types, and its bytes as the names
// that go into the requests of both services.
#include "FuzzCheck.h"

#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "Brevant.h"
#include "base/protocol/DDNSLookup.h"
#include "base/protocol/IPServerLookup.h"

namespace {

// Assembles the value byte by byte, low byte first, so neither the host's byte order nor the
// alignment of `p` matters: 0D 00 00 00 reads as 13.
uint32_t LE32(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// The text between `open` and the next `close` behind it.
bool Between(const std::string &s, const char *open, const char *close, std::string *text) {
    const size_t start = s.find(open);
    if (start == std::string::npos) return false;
    // The search for `close` starts behind the opening text, so a closing tag earlier in the reply
    // is not taken. When either tag is absent, `*text` stays as the caller had it.
    const size_t from = start + strlen(open);
    const size_t stop = s.find(close, from);
    if (stop == std::string::npos) return false;
    *text = s.substr(from, stop - from);
    return true;
}

// The DDNS reply: "<ret>" must be there and not say 1; the address text
// (15 characters at most) and the port (1 to 9 decimal digits) come from the
// first elements of their names.
void CheckDdnsReply(const uint8_t *data, size_t size) {
    // Built with an explicit size, so a zero byte in the reply does not end the searches below.
    const std::string reply((const char *)data, size);
    std::unique_ptr<char[]> address(new char[DDNS_ADDRESS_TEXT]);  // exactly its size
    // The nonzero fill makes the later check of the terminating zero meaningful: that zero must
    // have been written by the decoder.
    memset(address.get(), 0x7E, DDNS_ADDRESS_TEXT);
    // A refusal must leave this value in place. It cannot be mistaken for a decoded port, since
    // nine digits give at most 999999999.
    uint32_t port = 0xDEADBEEF;
    const int32_t result = DecodeDdnsReply((const char *)data, (uint32_t)size, address.get(), &port);

    const size_t ret = reply.find("<ret>");
    if (ret == std::string::npos) {
        FUZZ_CHECK(result == 97 && port == 0xDEADBEEF);
        return;
    }
    // One character behind the tag decides, so "<ret>10" counts as 1 too. A reply that ends right
    // after the tag goes on to the address check.
    if (ret + 5 < reply.size() && reply[ret + 5] == '1') {
        FUZZ_CHECK(result == 96 && port == 0xDEADBEEF);
        return;
    }
    std::string ip, commport;
    // A text as long as the whole buffer is refused because its zero byte would not fit. An empty
    // element, "<ip></ip>", passes.
    if (!Between(reply, "<ip>", "</ip>", &ip) || ip.size() >= DDNS_ADDRESS_TEXT) {
        FUZZ_CHECK(result == 97 && port == 0xDEADBEEF);
        return;
    }
    // The address text is written before the port is read.
    FUZZ_CHECK(memcmp(address.get(), ip.data(), ip.size()) == 0 && address[ip.size()] == '\0');
    bool digits = Between(reply, "<commport>", "</commport>", &commport) && !commport.empty() && commport.size() <= 9;
    uint32_t value = 0;
    // The value is accumulated even over characters that are no digits or over a long text, where
    // it may wrap; it is compared only when `digits` held to the end. If the element is absent,
    // `commport` is empty and the loop does not run.
    for (char c : commport) {
        digits = digits && c >= '0' && c <= '9';
        value = value * 10 + (uint32_t)(c - '0');
    }
    if (!digits) {
        FUZZ_CHECK(result == 97 && port == 0xDEADBEEF);
        return;
    }
    FUZZ_CHECK(result == NET_VIG_NOERROR && port == value && value <= 999999999u);
}

// Undoes the escaping in one pass from left to right, so "&amp;lt;" gives "&lt;" and not "<".
// `*clean` turns false at a raw quote or angle bracket, or at an ampersand that starts none of the
// five entities.
std::string Unescape(const std::string &s, bool *clean) {
    static const struct {
        const char *entity;
        char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    *clean = true;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"' || c == '<' || c == '>' || c == '\'') *clean = false;
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        bool known = false;
        for (const auto &e : kEntities) {
            if (s.compare(i, strlen(e.entity), e.entity) == 0) {
                out += e.c;
                i += strlen(e.entity);
                known = true;
                break;
            }
        }
        if (!known) {
            *clean = false;
            ++i;
        }
    }
    return out;
}

// The DDNS request for a name taken from the input: the request line and
// headers as the service expects them, the Content-Length equal to the
// document's length, and the name back from its attribute text.
void CheckDdnsRequest(const uint8_t *data, size_t size) {
    if (size == 0) return;
    const bool bySerial = data[0] & 1;
    // The encoder takes the length as 16 bits; without the cap a name of 65536 bytes would be
    // passed as length 0.
    const size_t nameLength = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    const std::string nameBytes((const char *)data + 1, nameLength);
    static const char kHost[] = "192.0.2.10";
    char request[DDNS_REQUEST_MAX];
    const uint32_t length =
        EncodeDdnsRequest(kHost, bySerial ? nullptr : nameBytes.data(), bySerial ? 0 : (uint16_t)nameLength,
                          bySerial ? nameBytes.data() : nullptr, bySerial ? (uint16_t)nameLength : 0, request,
                          sizeof(request));
    // A name whose first byte is zero becomes empty here although `nameLength` is not 0, so a
    // request with an empty attribute is expected for it, not a refusal.
    const std::string name = nameBytes.c_str();  // up to its first zero byte
    size_t escaped = 0;
    // Counts the length after escaping: "a<b" takes 1 + 4 + 1 = 6 characters.
    for (char c : name) escaped += c == '&' ? 5 : c == '<' || c == '>' ? 4 : c == '"' || c == '\'' ? 6 : 1;
    // The serial form has a space before its equals sign and the nickname form has none. The
    // document is compared character by character, so the difference matters.
    const std::string documentHead = bySerial ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request serial =\""
                                              : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><request nickname=\"";
    const std::string documentTail = "\" version=\"1.0\"></request>";
    const size_t documentLength = documentHead.size() + escaped + documentTail.size();
    if (nameLength == 0 || documentLength >= DDNS_DOCUMENT_MAX) {
        FUZZ_CHECK(length == 0);
        return;
    }
    // Can be built once the document's length is known, because the number of digits in
    // Content-Length changes the length of the head itself.
    const std::string head = std::string("POST /deviceService/queryDeviceInfoBy") +
                             (bySerial ? "Serial" : "NickName") + ".do HTTP/1.1\r\nHost: " + kHost +
                             "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                             std::to_string(documentLength) + "\r\n\r\n";
    if (head.size() + documentLength >= DDNS_REQUEST_MAX) {
        FUZZ_CHECK(length == 0);
        return;
    }
    FUZZ_CHECK(length == head.size() + documentLength);
    const std::string text(request, length);
    FUZZ_CHECK(text.compare(0, head.size(), head) == 0);
    FUZZ_CHECK(FuzzNoControlChars(text.data(), text.find('\r')));
    const std::string document = text.substr(head.size());
    FUZZ_CHECK(document.compare(0, documentHead.size(), documentHead) == 0);
    FUZZ_CHECK(document.compare(document.size() - documentTail.size(), documentTail.size(), documentTail) == 0);
    bool clean = false;
    const std::string attribute =
        document.substr(documentHead.size(), document.size() - documentHead.size() - documentTail.size());
    // Getting the name back with `clean` still true shows that no character of the name could have
    // ended the attribute or opened a tag.
    FUZZ_CHECK(Unescape(attribute, &clean) == name && clean);
}

// The IP server's reply content for a query type the first byte chooses.
void CheckResolveReply(const uint8_t *data, size_t size) {
    if (size == 0) return;
    const uint32_t queryType = data[0] % 4;
    const uint8_t *content = data + 1;
    const uint32_t length = (uint32_t)(size - 1);
    std::unique_ptr<RESOLVE_SVR_RESULT> result(new RESOLVE_SVR_RESULT);
    // The fill and the copy in `before` show which fields the decoder left alone.
    memset(result.get(), 0x3C, sizeof(*result));
    const RESOLVE_SVR_RESULT before = *result;
    const int32_t error = DecodeResolveSvrReply(queryType, content, length, result.get());
    // The fixed part ends at 13: a word at 4, the kind at 8 and a word at 9 to 12. Anything
    // shorter must leave the whole record unchanged, whatever the query type.
    if (length < 13) {
        FUZZ_CHECK(error == NET_VIG_NETWORK_ERRORDATA && memcmp(result.get(), &before, sizeof(before)) == 0);
        return;
    }
    const uint8_t kind = content[8];
    // Checked ahead of the branches on the query type, so these fields must be filled even when
    // the call then reports an error.
    FUZZ_CHECK(result->byReplyKind == kind && result->dwValue1 == LE32(content + 4) &&
               result->dwValue2 == LE32(content + 9));
    FUZZ_CHECK(memcmp(result->byRes, before.byRes, sizeof(before.byRes)) == 0);
    if (queryType == RESOLVE_QUERY_BY_NAME && kind == RESOLVE_REPLY_ADDRESS) {
        // 13 bytes of fixed part, 4 of address and 2 of port make 19.
        if (length < 19) {
            FUZZ_CHECK(error == NET_VIG_NETWORK_ERRORDATA);
            return;
        }
        char text[16] = {0};
        snprintf(text, sizeof(text), "%u.%u.%u.%u", content[13], content[14], content[15], content[16]);
        FUZZ_CHECK(error == NET_VIG_NOERROR && memcmp(result->struAddress.sAddress, text, sizeof(text)) == 0);
        // The port has its low byte first: 90 1F is 0x1F90, or 8080.
        FUZZ_CHECK(result->struAddress.wPort == (content[17] | content[18] << 8));
    } else if (queryType == RESOLVE_QUERY_BY_ADDRESS && kind == RESOLVE_REPLY_NAME) {
        // 45 is the fixed part of 13 bytes and 32 more, where the name lies.
        if (length < 45) {
            FUZZ_CHECK(error == NET_VIG_NETWORK_ERRORDATA);
            return;
        }
        FUZZ_CHECK(error == NET_VIG_NOERROR && memcmp(result->sName, content + 13, RESOLVE_NAME_LEN) == 0);
    } else if (queryType == RESOLVE_QUERY_BY_NAME || queryType == RESOLVE_QUERY_BY_ADDRESS) {
        // Another kind than the query asks for: the caller sees the kind.
        FUZZ_CHECK(error == NET_VIG_NOERROR && memcmp(result->sName, before.sName, sizeof(before.sName)) == 0);
    } else {
        FUZZ_CHECK(error == 96);
    }
}

// The IP server's request for names (or an address) taken from the input:
// the layout of the request and its total length.
void CheckResolveRequest(const uint8_t *data, size_t size) {
    RESOLVE_SVR_QUERY query;
    // An input shorter than the name fields leaves their remainder zero.
    memset(&query, 0, sizeof(query));
    query.dwQueryType = size ? data[0] % 4 : 0;
    const uint8_t *rest = size ? data + 1 : data;
    const size_t restSize = size ? size - 1 : 0;
    const size_t copied = restSize < sizeof(query.struByName) ? restSize : sizeof(query.struByName);
    memcpy(&query.struByName, rest, copied);
    // Set after the input bytes are copied, so the family is 2 or 23 whatever they hold.
    if (query.dwQueryType == RESOLVE_QUERY_BY_ADDRESS) query.struDevAddr.family = (size > 1 && (data[1] & 1)) ? 23 : 2;
    std::unique_ptr<uint8_t[]> out(new uint8_t[128]);  // exactly the room the builder asks for
    const uint32_t length = EncodeResolveSvrRequest(&query, out.get(), 128);
    if (query.dwQueryType == RESOLVE_QUERY_BY_NAME) {
        // The copied bytes may fill a field without a zero byte, so the length is bounded by the
        // field's size.
        const size_t n1 = strnlen(query.struByName.sNickName, RESOLVE_NICKNAME_FIELD);
        const size_t n2 = strnlen(query.struByName.sSerialNumber, RESOLVE_SERIAL_FIELD);
        if (n1 > RESOLVE_NICKNAME_MAX) {
            FUZZ_CHECK(length == 0);
            return;
        }
        // The 25 fixed bytes are 17 up to the nickname, 4 for the serial number's length and 4 for
        // the closing zero word. With n1 = 3 and n2 = 5 the second length is at 20, the serial
        // number at 24, the zero word at 29, and the total is 33.
        FUZZ_CHECK(length == 25 + n1 + n2 && length <= 128 && LE32(out.get()) == length && out[12] == 1);
        FUZZ_CHECK(LE32(out.get() + 13) == n1 && memcmp(out.get() + 17, query.struByName.sNickName, n1) == 0);
        FUZZ_CHECK(LE32(out.get() + 17 + n1) == n2);
        FUZZ_CHECK(memcmp(out.get() + 21 + n1, query.struByName.sSerialNumber, n2) == 0);
        FUZZ_CHECK(LE32(out.get() + 21 + n1 + n2) == 0);
    } else if (query.dwQueryType == RESOLVE_QUERY_BY_ADDRESS) {
        FUZZ_CHECK(length == 21 && LE32(out.get()) == 21 && out[12] == 2 && LE32(out.get() + 13) == 4);
        // With any family but 2, four zero bytes are expected in place of the address, and the
        // length stays 21.
        const uint32_t address = query.struDevAddr.family == 2 ? query.struDevAddr.addr4 : 0;
        FUZZ_CHECK(memcmp(out.get() + 17, &address, 4) == 0);
    } else {
        FUZZ_CHECK(length == 0);
    }
}

}  // namespace

int LookupFuzzOne(const uint8_t *data, size_t size) {
    CheckDdnsReply(data, size);
    CheckDdnsRequest(data, size);
    CheckResolveReply(data, size);
    CheckResolveRequest(data, size);
    return 0;
}
