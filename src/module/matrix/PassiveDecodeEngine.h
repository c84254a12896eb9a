// Passive decoding (module 11): the application pushes a stream (live or
// from a file) into one decoding channel of a decoder device.
//
// The session opens a control link to the decoder with the start command
// 0x40538 and, for UDP transport, a UDP data link. Each block that the
// application hands over (less than 512 KiB) is copied once into the
// session and leaves in pieces of at most 10240 bytes on the data link,
// sent by the session's worker thread while the caller waits. Unless the
// decoder takes data at once (start reply value 1 with stream type 1), a
// 20-byte announcement with the block's length goes first on the control
// link and the block follows when the decoder reports "normal" (status 1).
// The decoder reports its state in 16-byte records on the control link;
// after more than five receive time-outs in a row (or a failed link) the
// worker relinks as the library's reconnect setting allows and posts
// exception 0x8012 when it gives up.
//
// The worker only sends a block that a caller is still waiting for: a
// "normal" report without a pending block sends nothing, and a caller that
// gives up withdraws its block before the next one can replace it.
#ifndef PASSIVE_DECODE_ENGINE_H
#define PASSIVE_DECODE_ENGINE_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "base/baseengine/BaseEngine.h"
#include "module/matrix/PassiveDecodeStatus.h"
#include "module/transfer/TaskEngine.h"

enum : uint32_t {
    PASSIVE_DECODE_CMD_START = 0x40538,
    PASSIVE_DECODE_CMD_STOP = 0x40539,
};

// Blocks of this length or more are refused (17).
constexpr uint32_t kPassiveDecodeMaxBlock = 0x80000;
// Largest piece of a block on the data link.
constexpr uint32_t kPassiveDecodePiece = 10240;
// The caller's parameter record: [0] 16-bit transport (0 TCP, 1 UDP), [2]
// 16-bit UDP port, [4] IPv4 address text, [148] 8-bit stream type.
constexpr uint32_t kPassiveDecodeParamSize = 149;
constexpr uint32_t kPassiveDecodeWireParamSize = 36;
constexpr uint32_t kPassiveDecodeStartBodySize = 40;

// Decoder statuses of the control link.
enum : int32_t {
    PASSIVE_DECODE_NORMAL = 1,
    PASSIVE_DECODE_PAUSE = 2,
    PASSIVE_DECODE_RESUME = 3,
    PASSIVE_DECODE_ERROR = 4,
    PASSIVE_DECODE_HEARTBEAT = 5,
};

// The 36-byte wire parameter from the caller's record (transport and port
// big-endian, the address octets last first, the stream type, the relink
// mark 0 and the constant 1).
void BuildPassiveDecodeWireParam(const uint8_t *record, uint8_t wire[kPassiveDecodeWireParamSize]);

class CPassiveDecodeSession : public CBaseSession<CPassiveDecodeSession> {
public:
    CPassiveDecodeSession() = default;
    ~CPassiveDecodeSession() override;
    int32_t GetUserID() override { return m_userId; }
    // Sends the stop command once, ends both links and the worker; -1 when
    // the stop command failed (the engine ignores it).
    int32_t Stop() override;
    int32_t Fini() override { return 0; }

    int32_t Start(int32_t handle, int32_t userId, int32_t channel, const uint8_t *record);
    // 0 once the worker sent the whole block; -1 with 24 while the decoder
    // pauses the session, -1 without a new error when the block could not be
    // sent (a failed link, or no "normal" report within the wait).
    int32_t Send(const void *buffer, uint32_t length);
    // The decoder's last status, -1 before its first report.
    int32_t GetState() const { return m_lastStatus.load(); }

    // Test hooks: the control link's receive time-out (ms; 0: the library's)
    // and the caller's wait for its block (ms; 0: 2000).
    static void SetRecvTimeOutForTest(uint32_t ms);
    static void SetSendWaitForTest(uint32_t ms);

private:
    int32_t LinkToDvr();
    int32_t OpenUdpLink();
    void ApplyLinkSettings();
    void DestroyLinks();
    bool Relink();
    void WorkLoop();
    bool SendAnnouncement(uint32_t length);
    bool SendBlock();
    static int32_t RecvCallBack(void *user, void *data, uint32_t length, int32_t status);
    static void StatusCallBack(void *user, int32_t status);
    void OnReceive(const uint8_t *data, uint32_t length, int32_t status);
    void OnStatus(int32_t status, uint32_t length);
    bool Direct() const { return m_startReply.load() == 1 && m_streamType == 1; }

    int32_t m_handle = -1;
    int32_t m_userId = -1;
    int32_t m_channel = 0;
    uint16_t m_transport = 0;
    uint16_t m_udpPort = 0;
    uint8_t m_streamType = 0;
    std::atomic<uint8_t> m_startReply{0};  // rewritten by a relink while a caller sends
    uint8_t m_wireParam[kPassiveDecodeWireParamSize] = {};
    bool m_relinkFlag = false;
    bool m_opened = false;  // the decoder accepted a start: the stop command is due
    bool m_counted = false;  // the link count of the login holds this session

    // Link ids; changed by the start, the worker's relink and the stop.
    std::mutex m_linkLock;
    std::atomic<int32_t> m_controlLink{-1};
    std::atomic<int32_t> m_udpLink{-1};

    std::atomic<int32_t> m_timeOuts{0};
    std::atomic<int32_t> m_errors{0};
    std::atomic<int32_t> m_lastStatus{-1};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopping{false};
    // The decoder's status records, one split across two receives kept
    // (control link thread only).
    CPassiveDecodeStatusRecords m_statusRecords;

    std::mutex m_sendLock;  // one caller at a time
    // Between the caller, the worker and the receive callback.
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stopRequest = false;
    bool m_blockActive = false;  // a caller waits for its block
    bool m_announceDue = false;
    bool m_announced = false;
    bool m_dataReady = false;    // the decoder asked for data (or takes it at once)
    bool m_sent = false;
    bool m_blockFailed = false;
    uint32_t m_pendingLength = 0;
    uint32_t m_pendingOffset = 0;
    std::unique_ptr<uint8_t[]> m_pending;  // kPassiveDecodeMaxBlock bytes
    uint8_t m_piece[kPassiveDecodePiece] = {};
    std::thread m_thread;
};

class CPassiveDecodeInterface {
public:
    virtual ~CPassiveDecodeInterface() {}
    virtual int32_t Init() = 0;
    virtual int32_t Fini() = 0;
    virtual int32_t CreateSession(int32_t userId, int32_t channel, const void *record, int32_t *handle) = 0;
    virtual int32_t DestroySession(int32_t handle) = 0;
    virtual int32_t SendData(int32_t handle, const void *buffer, uint32_t length) = 0;
    virtual int32_t GetState(int32_t handle) = 0;
};

class CPassiveDecodeEngine : public CTaskModule<CPassiveDecodeInterface, CPassiveDecodeSession, 11> {
public:
    static constexpr uint32_t kMaxSendLength = kPassiveDecodeMaxBlock;
    // A null record: 17.
    int32_t CreateSession(int32_t userId, int32_t channel, const void *record, int32_t *handle) override;
    // Under the slot's lock: a null buffer or a block of 512 KiB or more: 17.
    int32_t SendData(int32_t handle, const void *buffer, uint32_t length) override;
    // The decoder's last status; -1 with 12 or 17 for a bad handle.
    int32_t GetState(int32_t handle) override;
};

CPassiveDecodeEngine *GetPassiveDecodeEngine();

#endif  // PASSIVE_DECODE_ENGINE_H
