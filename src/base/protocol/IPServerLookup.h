// Lookup of a device at an IP server: the device's current IPv4 address and
// command port by nickname and/or serial number (query type 1), or its name
// by address (type 2). One exchange of a small little-endian binary protocol
// over a blocking link of the link table, closed again afterwards.
#ifndef IP_SERVER_LOOKUP_H
#define IP_SERVER_LOOKUP_H

#include <stdint.h>

#include "QprSocket.h"
#include "base/protocol/ICommandInterface.h"

enum ResolveSvrQueryType : uint32_t {
    RESOLVE_QUERY_BY_NAME = 1,     // address and port by nickname and/or serial number
    RESOLVE_QUERY_BY_ADDRESS = 2,  // name by address
};

enum ResolveSvrReplyKind : uint8_t {
    RESOLVE_REPLY_ADDRESS = 1,
    RESOLVE_REPLY_NAME = 3,
};

enum {
    RESOLVE_NICKNAME_FIELD = 36,
    RESOLVE_NICKNAME_MAX = 32,
    RESOLVE_SERIAL_FIELD = 48,  // read up to its terminator or its end
    RESOLVE_ADDRESS_TEXT = 16,
    RESOLVE_NAME_LEN = 32,
};

struct RESOLVE_SVR_QUERY {
    uint32_t dwQueryType;     // ResolveSvrQueryType
    QPR_ADDR_T struSvrAddr;   // the IP server
    union {
        struct {
            char sNickName[RESOLVE_NICKNAME_FIELD];    // up to 32 characters, terminated
            char sSerialNumber[RESOLVE_SERIAL_FIELD];  // up to 48 characters
        } struByName;
        QPR_ADDR_T struDevAddr;  // type 2: the device's address
    };
};

struct RESOLVE_SVR_RESULT {
    uint8_t byReplyKind;  // ResolveSvrReplyKind as the server answered
    uint8_t byRes[7];
    uint32_t dwValue1;    // passed on unread (reply bytes 8-11)
    uint32_t dwValue2;    // passed on unread (reply bytes 13-16)
    union {
        struct {
            char sAddress[RESOLVE_ADDRESS_TEXT];  // kind 1: dotted IPv4 text
            uint16_t wPort;                       // kind 1: command port
            uint8_t byRes2[14];
        } struAddress;
        char sName[RESOLVE_NAME_LEN];  // kind 3: the device name (not always terminated)
    };
};
static_assert(sizeof(RESOLVE_SVR_RESULT) == 48, "the lookup result is 48 bytes");

// Builds the binary request of a query into `out` (at least 128 bytes).
// Returns its length, or 0 with error 17 for another query type, a missing
// argument or a nickname above 32 characters.
uint32_t BuildResolveSvrRequest(const RESOLVE_SVR_QUERY *query, uint8_t *out, uint32_t capacity);

// Fills the result from the server's reply content (the bytes behind the
// 4-byte length prefix, `length` of them). 0, or -1 with error 96 for another
// query type, or error 11 when the reply is too short for what it says.
int32_t ParseResolveSvrReply(uint32_t queryType, const uint8_t *content, uint32_t length, RESOLVE_SVR_RESULT *result);

// The same without side effects, for callers that set the error themselves:
// EncodeResolveSvrRequest returns the length or 0 (error 17);
// DecodeResolveSvrReply returns NET_VIG_NOERROR, 17 for a missing argument,
// 11 or 96 as above.
uint32_t EncodeResolveSvrRequest(const RESOLVE_SVR_QUERY *query, uint8_t *out, uint32_t capacity);
int32_t DecodeResolveSvrReply(uint32_t queryType, const uint8_t *content, uint32_t length, RESOLVE_SVR_RESULT *result);

// One lookup at the IP server of the query. 0 with the result filled (the
// caller checks the reply kind), or -1 with the error of the request, the
// link or the reply.
int32_t QueryResolveSvr(const RESOLVE_SVR_QUERY *query, RESOLVE_SVR_RESULT *result);

// The exchange both lookups make: opens a blocking TCP link to `server`
// (command 0), sends `request` as raw content, reads the reply into the
// receive record and destroys the link. 0, or -1 with the link's error.
int32_t ResolveSvrExchange(const QPR_ADDR_T *server, const void *request, uint32_t length, COMMAND_RECV_BUF *recv);

#endif  // IP_SERVER_LOOKUP_H
