// One command link to a device over the private command protocol: the
// parameter record a link is opened from, the send and receive records of its
// exchanges, the receive callback and the abstract interface that each link
// kind implements (blocking sockets with a receive thread, the completion
// queue, RTSP sessions).
//
// Callers never hold a link object: the link table (CommandFactory.h) hands
// out link ids and forwards each call to the link. Every operation returns 0
// on success and -1 on failure with the calling thread's last error set; -2
// means that the link kind does not offer the operation.
//
// Link objects live in block pools: they are made and released only through
// CreateCommandInstance / DestroyCommandInstance, never with new or delete.
#ifndef I_COMMAND_INTERFACE_H
#define I_COMMAND_INTERFACE_H

#include <stdint.h>

#include "QprSocket.h"

// Result of an operation that a link kind does not offer.
#define COMMAND_NOT_OFFERED (-2)

// Link modes (COMMAND_LINK_PARAM::nLinkMode).
enum CommandLinkMode : uint32_t {
    COMMAND_LINK_TCP = 0,
    COMMAND_LINK_UDP = 1,
    COMMAND_LINK_MCAST = 2,
    COMMAND_LINK_RTP_UDP = 3,  // RTP over a UDP socket
    COMMAND_LINK_RTSP = 4,     // 4 and above: the RTSP kinds
};

// Statuses handed to a CommandDataCallBack.
enum CommandRecvStatus : int32_t {
    COMMAND_RECV_DATA = 0,
    COMMAND_RECV_FAILED = 9,
    COMMAND_RECV_TIMEOUT = 10,
    COMMAND_RECV_NO_MEMORY = 41,
    COMMAND_RECV_CLOSED = 73,  // the device closed the connection
};

// Receive kind of SendContentWithRecv (COMMAND_RECV_BUF::nValue on input):
// the reply is an HTTP reply instead of a length-prefixed packet.
#define COMMAND_RECV_KIND_HTTP 5

// The parameter record of a link. Holds no pointer: 128 bytes.
struct COMMAND_LINK_PARAM {
    uint32_t nLinkMode;        // CommandLinkMode
    uint32_t nCommand;         // the command the link is opened for: kind, framing, reply limits
    uint32_t nUserId;          // device user id (0 before login)
    uint32_t nDevVersion;      // device version word
    uint32_t nDevProtocol;     // device protocol value from the login reply
    uint32_t nClientVersion;   // client version value (login requests only)
    uint32_t nPushSocket;      // connected socket handed over by the listen path
    uint32_t nPushFlag;        // requests use the push header; only the low byte counts
    QPR_ADDR_T struDevAddr;    // device address
    QPR_ADDR_T struBindAddr;   // local bind address (family 0: none)
    QPR_ADDR_T struMCastAddr;  // multicast group
    uint32_t nConnectTimeOut;  // ms, 0 = the library's connect time
    uint32_t nReserved[2];     // carried along, not read by the links
};
static_assert(sizeof(COMMAND_LINK_PARAM) == 128, "link parameter record is 128 bytes");

// Content of a request. An absent record, a null pointer or a zero length all
// mean that there is no content.
struct COMMAND_SEND_BUF {
    const void *pBuf;
    uint32_t len;
};

// The receive record of the operations that read a reply.
struct COMMAND_RECV_BUF {
    uint32_t nTimeOut;          // ms, 0 = the library's receive time-out
    uint32_t nDvrStatus;        // out: reply status (1 = success)
    uint32_t nValue;            // out: reply value; in for SendContentWithRecv: the receive kind
    void *pBuf;                 // in: reply buffer; null: the link allocates one (malloc) that the caller frees
    uint32_t len;               // in: size of pBuf; out: the allocated size when the link allocated
    uint32_t nActualRecvBytes;  // out: bytes received
    uint32_t bHostOrder;        // in: the reply's length word is little-endian
};

// Receive callback: user value, received bytes (valid during the call only),
// their count and a CommandRecvStatus. A non-zero result asks a blocking
// link's receive thread to end (see the link kind for when it is honoured).
typedef int32_t (*CommandDataCallBack)(void *pUser, void *pData, uint32_t dwLen, int32_t nStatus);

class ICommandInterface {
public:
    virtual ~ICommandInterface() = default;
    // Copies the parameters and connects (or binds, for push and multicast links).
    virtual int32_t OpenConnection(const COMMAND_LINK_PARAM *pParam) = 0;
    // Sends a request (header of the command plus content), then reads the reply.
    virtual int32_t SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend,
                                       COMMAND_RECV_BUF *pRecv) = 0;
    // Replaces the link parameters between two requests.
    virtual int32_t SetLinkParam(const COMMAND_LINK_PARAM *pParam) = 0;
    virtual int32_t SendHeaderWithoutRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) = 0;
    // Sends raw content, then reads a length-prefixed reply (or an HTTP reply
    // when pRecv->nValue is COMMAND_RECV_KIND_HTTP).
    virtual int32_t SendContentWithRecv(const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) = 0;
    // Sends raw content within the time limit (ms, -1 = none).
    virtual int32_t SendContentWithoutRecv(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) = 0;
    // As SendContentWithoutRecv, and tells in *pSent how many bytes went, also
    // when the time ran out part way: a caller that tries again goes on from
    // there instead of putting bytes twice into the stream. A link that hands
    // content over whole or not at all reports all or nothing.
    virtual int32_t SendContentCounted(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs, uint32_t *pSent) {
        const int32_t result = SendContentWithoutRecv(pSend, nTimeOutMs);
        *pSent = result == 0 && pSend && pSend->pBuf ? pSend->len : 0;
        return result;
    }
    // Sets the callback and starts receiving; a null callback stops receiving.
    virtual int32_t SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) = 0;
    // Shuts the connection down and closes it.
    virtual int32_t DestroySocket() = 0;
    virtual int32_t CloseConnection() = 0;
    // Multiplies (divides) the socket buffer sizes by the factors; 0 = unchanged.
    virtual int32_t EnlargeSocketBuffer(uint32_t nSendFactor, uint32_t nRecvFactor) = 0;
    virtual int32_t ReduceSocketBuffer(uint32_t nSendDivisor, uint32_t nRecvDivisor) = 0;
    virtual int32_t SetRecvTimeOut(uint32_t nTimeOutMs) = 0;
    // Drains the length-prefixed packets already waiting on the socket.
    virtual int32_t AbandonDataInSocketBuffer() = 0;
    // 0 pauses delivery to the callback, 1 resumes it.
    virtual int32_t CallBackContrl(int32_t nFlag) = 0;
    // 0 stops handing received data to the callback (they are still read), 1 hands them again.
    virtual int32_t EnableCallBack(int32_t nFlag) = 0;
    // Takes the parameters and an already connected socket, then sets the callback.
    virtual int32_t OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock,
                                           CommandDataCallBack fnCallBack, void *pUser) = 0;
    // True when the calling thread is the link's own receive thread (inside
    // its receive callback): such a caller can end the link's deliveries but
    // can neither join that thread nor free the link under it.
    virtual bool OnOwnReceiveThread() const { return false; }
};

#endif  // I_COMMAND_INTERFACE_H
