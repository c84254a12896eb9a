// The blocking command link: sockets with poll-based time limits, requests and
// replies read on the caller's thread, and an optional receive thread of its
// own that hands everything the device sends afterwards to the receive
// callback, either as raw stream blocks or as length-prefixed packets.
//
// The receive thread starts paused: the owner first reads the reply to its
// start command itself and then resumes delivery with CallBackContrl(1).
// While paused the thread does not read the socket at all, so the owner can
// run synchronous exchanges on the link between CallBackContrl(0) and (1).
//
// Over UDP each datagram is read whole and served as a byte stream, so a
// reply header and its content may arrive in one datagram.
#ifndef COMMAND_INSTANCE_H
#define COMMAND_INSTANCE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/protocol/CommandFactory.h"
#include "base/protocol/ICommandInterface.h"

class IVeyProtocolInstance : public ICommandInterface {
public:
    IVeyProtocolInstance();
    ~IVeyProtocolInstance() override;
    IVeyProtocolInstance(const IVeyProtocolInstance &) = delete;
    IVeyProtocolInstance &operator=(const IVeyProtocolInstance &) = delete;

    int32_t OpenConnection(const COMMAND_LINK_PARAM *pParam) override;
    int32_t SendHeaderWithRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) override;
    int32_t SetLinkParam(const COMMAND_LINK_PARAM *pParam) override;
    int32_t SendHeaderWithoutRecv(uint32_t dwCommand, const COMMAND_SEND_BUF *pSend) override;
    int32_t SendContentWithRecv(const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv) override;
    int32_t SendContentWithoutRecv(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs) override;
    int32_t SendContentCounted(const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs, uint32_t *pSent) override;
    int32_t SetRecvDataCallBack(CommandDataCallBack fnCallBack, void *pUser) override;
    int32_t DestroySocket() override;
    int32_t CloseConnection() override;
    int32_t EnlargeSocketBuffer(uint32_t nSendFactor, uint32_t nRecvFactor) override;
    int32_t ReduceSocketBuffer(uint32_t nSendDivisor, uint32_t nRecvDivisor) override;
    int32_t SetRecvTimeOut(uint32_t nTimeOutMs) override;
    int32_t AbandonDataInSocketBuffer() override;
    int32_t CallBackContrl(int32_t nFlag) override;
    int32_t EnableCallBack(int32_t nFlag) override;
    int32_t OpenConnectionBySocket(const COMMAND_LINK_PARAM *pParam, QPR_SOCK_T sock, CommandDataCallBack fnCallBack,
                                   void *pUser) override;
    bool OnOwnReceiveThread() const override { return OnRecvThread(); }

    // The kind's functions for the factory (type COMMAND_TYPE_BLOCKING).
    static const COMMAND_INSTANCE_FUNCS *Funcs();

private:
    // Outcome of waiting for the socket to become readable.
    enum WaitResult { WAIT_READY, WAIT_TIMEOUT, WAIT_ERROR, WAIT_WOKEN };
    // Framing of the receive thread.
    enum Framing { FRAMING_RAW, FRAMING_PACKETS };

    int32_t DoOpen();
    int32_t CreateSocket();
    int32_t CheckEnableBind();
    int32_t DoRealConnect();
    int32_t CreateMCastConnection();
    void CloseSocketNow();

    // A reply read on the caller's thread, under m_replyLock.
    int32_t GuardedReplyRecv(COMMAND_RECV_BUF *pRecv, int32_t (IVeyProtocolInstance::*read)(COMMAND_RECV_BUF *));
    int32_t DoReplyRecv(COMMAND_RECV_BUF *pRecv);
    int32_t DoLengthPrefixedRecv(COMMAND_RECV_BUF *pRecv);
    int32_t DoHttpReplyRecv(COMMAND_RECV_BUF *pRecv);
    int32_t DoRealContentRecv(COMMAND_RECV_BUF *pRecv, uint32_t contentLength, uint32_t waitMs);

    // Receives exactly `wanted` bytes within `timeoutMs`: 0, or the receive
    // status 9, 10 or 73 (the last error set unless the link is closing, or
    // always with `recordAlways`). `got` counts the bytes received. With
    // `wakeable` a wake-up of the receive thread before the first byte ends
    // the wait early (a negative result, nothing consumed).
    int32_t DoRealRecvEx(uint8_t *dest, uint32_t wanted, uint32_t *got, uint32_t timeoutMs, bool wakeable,
                         bool recordAlways);
    // Waits until the socket is readable (or, with `wakeable`, the thread is woken).
    WaitResult WaitReadable(int32_t timeoutMs, bool wakeable);
    // One receive without blocking: bytes (> 0), 0 for an orderly close, -1
    // for an error (errno), -2 when nothing is waiting.
    int32_t RecvSome(uint8_t *dest, uint32_t size);
    // Bytes waiting to be read (datagram bytes already read included); -1 on error.
    int32_t BytesWaiting();

    static uint32_t RecvThreadFunc(void *arg);
    void RecvLoop();
    int32_t DoRealStreamRecvInFollow(uint8_t *buf, uint32_t size);
    int32_t DoRealCommonRecvInFollow(uint8_t *buf, uint32_t size);
    struct FramedRead;
    static int32_t ReadForFramed(void *user, uint8_t *dest, uint32_t wanted, uint32_t *got, bool first);
    int32_t Deliver(void *data, uint32_t count, int32_t status);
    void StopRecvThread();
    void Wake();
    void DrainWake();
    bool OnRecvThread() const;

    int32_t SendAll(const void *data, uint32_t length, int32_t timeoutMs);
    // What the socket takes within the time limit: the count of bytes sent.
    uint32_t SendSome(const void *data, uint32_t length, int32_t timeoutMs);

    std::atomic<QPR_SOCK_T> m_socket{QPR_INVALID_SOCKET};
    bool m_bIPv6 = false;
    bool m_bDatagram = false;  // UDP or multicast socket
    bool m_bMCastJoined = false;

    QPR_THREAD_T m_hRecvThread = nullptr;
    std::atomic<bool> m_bStop{false};
    CommandDataCallBack m_fnCallBack = nullptr;
    void *m_pUser = nullptr;
    int m_wakeFd = -1;  // eventfd that interrupts the receive thread's waits

    std::atomic<uint32_t> m_dwRecvTimeOut{5000};
    COMMAND_LINK_PARAM m_struParam{};

    std::atomic<bool> m_bEnableCallBack{true};
    // Pause handshake with the receive thread, guarded by m_pauseLock.
    std::mutex m_pauseLock;
    std::condition_variable m_pauseCond;
    bool m_bPauseRequest = false;
    bool m_bPauseAck = false;
    bool m_bPauseControl = false;  // on while a receive thread runs

    std::atomic<bool> m_bClosing{false};

    std::mutex m_sendLock;      // one request at a time in the request area and on the socket
    // Held by a caller thread while it reads a reply; the close takes it after
    // the shutdown so the descriptor is never given back under a reader.
    std::mutex m_replyLock;
    uint8_t m_byRequest[1024];  // request area
    uint8_t m_byRecvSmall[1024];  // receive buffer of packet links

    // Datagram sockets: the datagram being served and how much of it is used.
    std::unique_ptr<uint8_t[]> m_pDatagram;
    uint32_t m_dwDatagramLen = 0;
    uint32_t m_dwDatagramPos = 0;
};

#endif  // COMMAND_INSTANCE_H
