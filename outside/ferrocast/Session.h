// One RTSP session: the blocking start dialogue (OPTIONS, DESCRIBE, SETUP per media, PLAY)
// on the caller's thread, then one I/O thread that receives the media (interleaved or UDP),
// answers the keep-alive timer, watches the heartbeat and sends TEARDOWN when stopped.
#pragma once

#include "Auth.h"
#include "Ferrocast.h"
#include "Net.h"
#include "RtspMessage.h"
#include "Sdp.h"
#include "Url.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrocast {

struct StartParams {
    std::string url;
    std::string userAgent;
    int32_t kind = FERROCAST_TRANSPORT_TCP;
    std::string credentials; // base64 of "user:password"
    NetSettings net;
    int heartbeatMs = FERROCAST_HEARTBEAT_DEFAULT_MS;
    int replyTimeoutMs = FERROCAST_REPLY_TIMEOUT_DEFAULT_MS;
};

class Session {
public:
    Session(int32_t id, FerrocastMessageCallback onMessage, FerrocastDataCallback onData);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // 0 once PLAY is answered, else the error number.
    int32_t Start(const StartParams &params);
    // Ends a running or starting session; returns when no callback of it runs any more.
    void Stop();
    void SetDataCallback(FerrocastDataCallback onData) { m_onData.store(onData); }

private:
    struct Media {
        std::string controlUri;
        int rtpFd = -1, rtcpFd = -1;
        int channelRtp = -1, channelRtcp = -1;
        bool ssrcReported = false;
    };

    int32_t Dialogue(const StartParams &params);
    int32_t OpenTunnel(Clock::time_point deadline);
    int32_t SetupMedia(size_t index, const SdpMedia &sdpMedia, const std::string &base);
    int32_t Transact(const char *method, const std::string &uri, const std::string &extra, RtspReply &reply);
    bool SendRequest(const char *method, const std::string &uri, const std::string &extra, long &cseq,
                     Clock::time_point deadline, int wakeFd, int32_t &error);
    int32_t ReadReply(long cseq, RtspReply &reply, Clock::time_point deadline);
    // Receives more bytes into the buffer: 1 got some, 0 closed by the peer, -1 error (errno).
    int ReceiveSome();
    void HandleFrame(InterleavedFrame &frame);
    void AnswerServerRequest(const RtspReply &request);
    void DeliverRtp(size_t mediaIndex, uint8_t *packet, size_t length, bool framedRoom);
    void HandleRtcp(size_t mediaIndex, const uint8_t *packet, size_t length);
    void ReportSsrc(size_t mediaIndex, uint32_t ssrc);
    void Message(int32_t code, void *data = nullptr, int32_t value1 = 0);

    void IoLoop();
    void ProcessRtspInput(bool &rtspOpen);
    void SendKeepAlive();
    void Teardown();
    void CloseAll();

    const int32_t m_id;
    const FerrocastMessageCallback m_onMessage;
    std::atomic<FerrocastDataCallback> m_onData;

    // Start/Stop coordination.
    std::mutex m_ctl;
    std::condition_variable m_ctlCv;
    bool m_starting = false;
    bool m_running = false;
    bool m_stopRequested = false;
    std::mutex m_stopSerial; // one Stop at a time
    int m_wakeFd = -1;       // eventfd: Stop wakes the dialogue and the I/O thread
    std::thread m_io;

    // Dialogue and I/O state: owned by Start's thread until the I/O thread starts, then by it.
    int32_t m_kind = FERROCAST_TRANSPORT_TCP;
    RtspUrl m_url;
    std::string m_userAgent;
    Authenticator m_auth;
    long m_cseq = 0;
    std::string m_sessionId;
    int m_sessionTimeoutS = FERROCAST_SESSION_TIMEOUT_DEFAULT_S;
    bool m_useGetParameter = false;
    std::string m_playUri;
    int m_fd = -1;     // RTSP connection (the GET connection of a tunnel)
    int m_postFd = -1; // tunnel: requests go here, base64 encoded
    std::vector<uint8_t> m_buf;
    size_t m_rd = 0, m_wr = 0;
    std::vector<uint8_t> m_udpBuf;
    std::vector<Media> m_media;
    int16_t m_channelMedia[256];
    sockaddr_storage m_peer{}, m_local{};
    bool m_checkSource = false;
    sockaddr_storage m_source{};
    int m_heartbeatMs = FERROCAST_HEARTBEAT_DEFAULT_MS;
    int m_replyTimeoutMs = FERROCAST_REPLY_TIMEOUT_DEFAULT_MS;
    NetSettings m_net;
    Clock::time_point m_lastActivity;
    long m_keepAliveCSeq = -1;
    bool m_keepAliveRetried = false;
};

} // namespace ferrocast
