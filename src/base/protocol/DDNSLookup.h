// Lookup of a device at a DDNS web service: an HTTP POST of a small XML
// document naming the device by serial number or nickname; the reply body
// carries the device's address and command port. One exchange over a
// blocking link of the link table, closed again afterwards.
#ifndef DDNS_LOOKUP_H
#define DDNS_LOOKUP_H

#include <stdint.h>

enum {
    DDNS_DOCUMENT_MAX = 200,
    DDNS_REQUEST_MAX = 600,
    DDNS_REPLY_BUFFER = 2048,
    DDNS_ADDRESS_TEXT = 16,
};

// Builds the HTTP request for the serial number (when given with a non-zero
// length) or else the nickname, with `hostText` as the Host header. The name
// is written as XML attribute text. Returns the request length, or 0 with
// error 17 when no name is given or the document or request would not fit.
uint32_t BuildDdnsRequest(const char *hostText, const char *nickName, uint16_t nickNameLen, const char *serial,
                          uint16_t serialLen, char *out, uint32_t capacity);

// Reads the address text (16 bytes, terminated) and the port from a reply.
// -1 with error 96 when the service knows no such device, 97 when the reply
// cannot be used.
int32_t ParseDdnsReply(const char *reply, uint32_t length, char addressText[DDNS_ADDRESS_TEXT], uint32_t *port);

// The same without side effects, for callers that set the error themselves:
// EncodeDdnsRequest returns the length or 0 (error 17); DecodeDdnsReply returns
// NET_VIG_NOERROR, 17 for a missing argument, 96 or 97 as above.
uint32_t EncodeDdnsRequest(const char *hostText, const char *nickName, uint16_t nickNameLen, const char *serial,
                           uint16_t serialLen, char *out, uint32_t capacity);
int32_t DecodeDdnsReply(const char *reply, uint32_t length, char addressText[DDNS_ADDRESS_TEXT], uint32_t *port);

// One lookup at the DDNS service at `svrAddrText` (dotted IPv4) and `port`.
// 0 with the address text and port filled, or -1 with the error.
int32_t QueryResolveSvrHttp(const char *svrAddrText, uint16_t port, const char *nickName, uint16_t nickNameLen,
                            const char *serial, uint16_t serialLen, char addressText[DDNS_ADDRESS_TEXT],
                            uint32_t *outPort);

#endif  // DDNS_LOOKUP_H
