// The IP server's request and reply, without a link: see IPServerLookup.h.
#include <stdio.h>
#include <string.h>

#include "Brevant.h"
#include "base/protocol/CommandProtocol.h"
#include "base/protocol/IPServerLookup.h"

namespace {

constexpr uint32_t kRequestBuffer = 128;
// 4 + 8 + 1 + 4 + 4 = 21, which is the whole by-address request: its last four bytes are the
// address.
constexpr uint32_t kRequestFixedLen = 21;  // length, 8 zero bytes, type, first length, 4 more bytes
constexpr uint32_t kByAddressValueLen = 4;
constexpr int32_t kErrUnknownDevice = 96;

// Offsets in the reply content, that is the reply without its 4-byte prefix.
constexpr uint32_t kReplyValue1 = 8 - 4;
// Positions in the whole reply minus the prefix: the kind, byte 12 on the wire, is content[8].
constexpr uint32_t kReplyKind = 12 - 4;
constexpr uint32_t kReplyValue2 = 13 - 4;
constexpr uint32_t kReplyAddress = 17 - 4;
constexpr uint32_t kReplyPort = 21 - 4;
constexpr uint32_t kReplyName = 17 - 4;

}  // namespace

uint32_t EncodeResolveSvrRequest(const RESOLVE_SVR_QUERY *query, uint8_t *out, uint32_t capacity) {
    // All 128 bytes are zeroed whatever the request needs, so a smaller buffer is refused. The
    // longest request fits: 25 + 32 + 48 = 105.
    if (!query || !out || capacity < kRequestBuffer) return 0;
    memset(out, 0, kRequestBuffer);
    uint32_t total = 0;
    if (query->dwQueryType == RESOLVE_QUERY_BY_NAME) {
        const char *nick = query->struByName.sNickName;
        const char *serial = query->struByName.sSerialNumber;
        // An unterminated nickname counts as 36 and fails the limit of 32 below, while a serial
        // number may fill its 48 bytes without a terminator.
        const uint32_t n1 = (uint32_t)strnlen(nick, RESOLVE_NICKNAME_FIELD);
        const uint32_t n2 = (uint32_t)strnlen(serial, RESOLVE_SERIAL_FIELD);
        if (n1 > RESOLVE_NICKNAME_MAX) return 0;
        // A nickname of 4 and a serial number of 9 characters give 25 + 4 + 9 = 38: the second
        // length is at 21, the serial number at 25 and the closing bytes at 34.
        total = 25 + n1 + n2;
        StoreLE32(out + 13, n1);
        memcpy(out + 17, nick, n1);
        StoreLE32(out + 17 + n1, n2);
        memcpy(out + 21 + n1, serial, n2);
        // The closing four bytes stay zero.
    } else if (query->dwQueryType == RESOLVE_QUERY_BY_ADDRESS) {
        total = kRequestFixedLen;
        StoreLE32(out + 13, kByAddressValueLen);
        // An address that is not IPv4 is sent as 0.
        if (query->struDevAddr.family == QPR_AF_INET) memcpy(out + 17, &query->struDevAddr.addr4, 4);
    } else {
        return 0;
    }
    StoreLE32(out, total);
    out[12] = (uint8_t)query->dwQueryType;
    return total;
}

int32_t DecodeResolveSvrReply(uint32_t queryType, const uint8_t *content, uint32_t length,
                              RESOLVE_SVR_RESULT *result) {
    if (!content || !result) return NET_VIG_PARAMETER_ERROR;
    // The kind and both values need 9 + 4 = 13 bytes; a shorter reply leaves the result untouched.
    if (length < kReplyValue2 + 4) return NET_VIG_NETWORK_ERRORDATA;
    result->byReplyKind = content[kReplyKind];
    result->dwValue1 = LoadLE32(content + kReplyValue1);
    result->dwValue2 = LoadLE32(content + kReplyValue2);
    if (queryType == RESOLVE_QUERY_BY_NAME) {
        // Another kind is no error, but the union is then not filled, so the caller must check
        // byReplyKind before reading it.
        if (result->byReplyKind != RESOLVE_REPLY_ADDRESS) return NET_VIG_NOERROR;
        if (length < kReplyPort + 2) return NET_VIG_NETWORK_ERRORDATA;
        const uint8_t *a = content + kReplyAddress;
        memset(result->struAddress.sAddress, 0, sizeof(result->struAddress.sAddress));
        snprintf(result->struAddress.sAddress, sizeof(result->struAddress.sAddress), "%u.%u.%u.%u", a[0], a[1], a[2],
                 a[3]);
        // Low byte first: 0x40 followed by 0x1F gives 0x1F40, port 8000.
        result->struAddress.wPort = (uint16_t)(content[kReplyPort] | content[kReplyPort + 1] << 8);
        return NET_VIG_NOERROR;
    }
    if (queryType == RESOLVE_QUERY_BY_ADDRESS) {
        if (result->byReplyKind != RESOLVE_REPLY_NAME) return NET_VIG_NOERROR;
        if (length < kReplyName + RESOLVE_NAME_LEN) return NET_VIG_NETWORK_ERRORDATA;
        memcpy(result->sName, content + kReplyName, RESOLVE_NAME_LEN);
        return NET_VIG_NOERROR;
    }
    // The query type is judged last, so the kind and both values are already filled in when this
    // is returned.
    return kErrUnknownDevice;
}

