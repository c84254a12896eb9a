/*
 * Runs one query against an IP server and turns the codec's returned error codes into the last
 * error. A lookup encodes its request on the stack, sends it over a link that lives for that one
 * exchange, and decodes the reply from a second stack buffer. Each step starts only if the one
 * before it succeeded.
 */
#include "base/protocol/IPServerLookup.h"

#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/protocol/CommandProtocol.h"
#include "base/sdklog/SdkLog.h"

namespace {

constexpr uint32_t kRequestBuffer = 128;
constexpr uint32_t kReplyBuffer = 256;

}  // namespace

uint32_t BuildResolveSvrRequest(const RESOLVE_SVR_QUERY *query, uint8_t *out, uint32_t capacity) {
    const uint32_t length = EncodeResolveSvrRequest(query, out, capacity);
    if (length == 0) SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    return length;
}

int32_t ParseResolveSvrReply(uint32_t queryType, const uint8_t *content, uint32_t length, RESOLVE_SVR_RESULT *result) {
    const int32_t error = DecodeResolveSvrReply(queryType, content, length, result);
    if (error == NET_VIG_NOERROR) return 0;
    SetSdkLastError(error);
    return -1;
}

// The caller sets the buffer, its size and the byte order in recv beforehand. A failed open
// returns at once, as there is no link to destroy; after that the link is destroyed whether the
// exchange worked or not.
int32_t ResolveSvrExchange(const QPR_ADDR_T *server, const void *request, uint32_t length, COMMAND_RECV_BUF *recv) {
    COMMAND_LINK_PARAM param{};
    param.nLinkMode = COMMAND_LINK_TCP;
    param.nCommand = 0;
    param.struDevAddr = *server;
    int32_t link = -1;
    if (OpenCommandConnection(&param, nullptr, nullptr, &link) != 0) return -1;
    const COMMAND_SEND_BUF send{request, length};
    const int32_t result = SendCommandContentWithRecv(link, &send, recv);
    // The exchange's error outlives the link's destruction.
    SdkErrorCode error = 0;
    GetGlobalCtrl()->GetLastError(&error);
    DestroyCommandConnection(link);
    SetSdkLastError(error);
    return result == 0 ? 0 : -1;
}

int32_t QueryResolveSvr(const RESOLVE_SVR_QUERY *query, RESOLVE_SVR_RESULT *result) {
    if (!query || !result) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    uint8_t request[kRequestBuffer];
    const uint32_t length = BuildResolveSvrRequest(query, request, sizeof(request));
    if (length == 0) return -1;

    uint8_t reply[kReplyBuffer] = {};
    COMMAND_RECV_BUF recv{};
    recv.nTimeOut = 0;
    recv.pBuf = reply;
    recv.len = sizeof(reply);
    // This protocol's length word is little-endian, as in the request; without the flag the prefix
    // would be read in the other byte order.
    recv.bHostOrder = 1;
    if (ResolveSvrExchange(&query->struSvrAddr, request, length, &recv) != 0) {
        SDK_ERROR("QueryResolveSvr exchange with the IP server failed");
        return -1;
    }
    // The received length counts the content behind the prefix. (A reply of
    // the prefix alone also reads 4; every usable reply is longer.)
    const uint32_t contentLength = recv.nActualRecvBytes;
    // A count above the 256 bytes of reply cannot describe what is stored there, so it is reported
    // as bad data before decoding.
    if (contentLength > sizeof(reply)) {
        SetSdkLastError(NET_VIG_NETWORK_ERRORDATA);
        return -1;
    }
    if (ParseResolveSvrReply(query->dwQueryType, reply, contentLength, result) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return 0;
}
