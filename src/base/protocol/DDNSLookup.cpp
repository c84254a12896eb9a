/*
 * Asks a DDNS service for a device's address and port, and turns the results of the
 * side-effect-free encoder and decoder into the SDK's last error. QueryResolveSvrHttp builds the
 * request, hands it to ResolveSvrExchange and parses what was received, stopping at the first step
 * that fails. The two wrappers set the error themselves, so the query just returns -1 after them.
 */
#include "base/protocol/DDNSLookup.h"

#include <string.h>

#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/ICommandInterface.h"
#include "base/protocol/IPServerLookup.h"
#include "base/sdklog/SdkLog.h"

uint32_t BuildDdnsRequest(const char *hostText, const char *nickName, uint16_t nickNameLen, const char *serial,
                          uint16_t serialLen, char *out, uint32_t capacity) {
    const uint32_t length = EncodeDdnsRequest(hostText, nickName, nickNameLen, serial, serialLen, out, capacity);
    // Length 0 is the encoder's only sign of failure, so a missing name and an oversized request
    // give the same error.
    if (length == 0) SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return length;
}

int32_t ParseDdnsReply(const char *reply, uint32_t length, char addressText[DDNS_ADDRESS_TEXT], uint32_t *port) {
    const int32_t error = DecodeDdnsReply(reply, length, addressText, port);
    if (error == NET_VIG_NOERROR) return 0;
    SetSdkLastError(error);
    return -1;
}

int32_t QueryResolveSvrHttp(const char *svrAddrText, uint16_t port, const char *nickName, uint16_t nickNameLen,
                            const char *serial, uint16_t serialLen, char addressText[DDNS_ADDRESS_TEXT],
                            uint32_t *outPort) {
    if (!svrAddrText || !addressText || !outPort) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    QPR_ADDR_T server{};
    if (QPR_MakeAddrByString(QPR_AF_INET, svrAddrText, port, &server) != 0) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    char request[DDNS_REQUEST_MAX];
    // The server address text doubles as the Host header, without the port.
    const uint32_t length =
        BuildDdnsRequest(svrAddrText, nickName, nickNameLen, serial, serialLen, request, sizeof(request));
    if (length == 0) return -1;

    char reply[DDNS_REPLY_BUFFER] = {};
    COMMAND_RECV_BUF recv{};
    recv.nTimeOut = 0;
    recv.nValue = COMMAND_RECV_KIND_HTTP;
    recv.pBuf = reply;
    recv.len = sizeof(reply);
    if (ResolveSvrExchange(&server, request, length, &recv) != 0) {
        SDK_ERROR("QueryResolveSvrHttp exchange with the DDNS service failed");
        return -1;
    }
    // A count of 2048 or more is cut to 2047, so parsing never runs past the buffer.
    const uint32_t received = recv.nActualRecvBytes < sizeof(reply) ? recv.nActualRecvBytes : sizeof(reply) - 1;
    if (ParseDdnsReply(reply, received, addressText, outPort) != 0) return -1;
    // Success replaces whatever error an earlier call left behind.
    SetSdkLastError(NET_VIG_NOERROR);
    return 0;
}
