/*
 * Runs one RTSP client session: the dialogue on the thread that calls Start sets up the media,
 * then an I/O thread receives RTP, RTCP and replies and passes them to the callbacks. The thread
 * is created after the dialogue has ended, so the two do not share the receive buffer at the same
 * time; its unparsed bytes lie between m_rd and m_wr. Stop signals the wake descriptor, joins the
 * thread and closes the sockets after that. m_ctl guards the start, run and stop flags and is free
 * while the dialogue runs.
 */
#include "Session.h"

#include "LastError.h"
#include "Log.h"
#include "Rtcp.h"
#include "Rtp.h"
#include "Transport.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrocast {

namespace {

// Has to stay well above the 80 KiB of a largest head plus body. With no room left recv would be
// asked for 0 bytes and return 0, which the callers take for a closed connection.
constexpr size_t kRecvBufferBytes = 256 * 1024;
// Larger than any UDP payload, so recvfrom does not cut a datagram.
constexpr size_t kUdpPacketBytes = 65536;
// Media beyond the eighth in the description get no SETUP.
constexpr size_t kMaxMedia = 8;
constexpr int kUdpBurst = 64; // datagrams read per socket and wake-up before the others get a turn

bool IsSuccess(int status) { return status >= 200 && status < 300; }

std::string RandomHex(size_t bytes) {
    std::vector<uint8_t> random(bytes);
    // A short or failed read falls back on the clock count, spread over the bytes and repeated
    // from the ninth on, so the text has two digits per byte either way: 22 for the 11 bytes of
    // the tunnel cookie.
    if (getrandom(random.data(), bytes, 0) != ssize_t(bytes)) {
        uint64_t v = uint64_t(Clock::now().time_since_epoch().count());
        for (size_t i = 0; i < bytes; ++i) random[i] = uint8_t(v >> (8 * (i % 8)));
    }
    return HexUpper(random.data(), bytes);
}

const char *KindName(int32_t kind) {
    static const char *const kNames[] = {"tcp", "tcp-framed", "udp", "multicast", "http"};
    return kind >= 0 && kind <= 4 ? kNames[kind] : "?";
}

} // namespace

Session::Session(int32_t id, FerrocastMessageCallback onMessage, FerrocastDataCallback onData)
    : m_id(id), m_onMessage(onMessage), m_onData(onData) {
    // A failure is kept as a negative descriptor and reported by Start, since a constructor has no
    // error code to return.
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Bytes of 0xFF make every signed entry read as -1, the mark of a channel without media.
    memset(m_channelMedia, -1, sizeof m_channelMedia);
}

Session::~Session() {
    // Has to come first: the I/O thread uses the members and polls the wake descriptor until Stop
    // has joined it.
    Stop();
    CloseFd(m_wakeFd);
}

void Session::Message(int32_t code, void *data, int32_t value1) {
    // Runs on the calling thread, which is that of Start during the dialogue and the I/O thread
    // afterwards.
    if (m_onMessage) m_onMessage(m_id, code, data, value1, 0, nullptr);
}

int32_t Session::Start(const StartParams &params) {
    {
        std::lock_guard<std::mutex> lock(m_ctl);
        if (m_wakeFd < 0) return FERROCAST_ERR_NO_MEMORY;
        // m_running stays set until Stop, even when the loop has ended by itself, so a further
        // Start needs a Stop first.
        if (m_starting || m_running) return FERROCAST_ERR_STATE;
        m_starting = true;
        m_stopRequested = false;
        uint64_t drain;
        // Empties the signal of an earlier Stop, which would otherwise end the first wait of the
        // new dialogue. The descriptor is non-blocking, so read fails once it is empty. Holding
        // m_ctl keeps a new Stop from signalling between the reset of the flag and this loop.
        while (read(m_wakeFd, &drain, sizeof drain) > 0) {
        }
    }
    // The dialogue ends with the stream header message, so it goes out before Start returns and
    // before any media of the I/O thread.
    int32_t error = Dialogue(params);
    std::unique_lock<std::mutex> lock(m_ctl);
    // A Stop may come after the last wait of the dialogue, where no poll notices it, so the flag
    // is tested again under the lock before the thread is made.
    if (error == FERROCAST_ERR_NONE && m_stopRequested) error = FERROCAST_ERR_STOPPED;
    if (error == FERROCAST_ERR_NONE) {
        // The heartbeat limit counts from here, not from the last media seen during the dialogue.
        m_lastActivity = Clock::now();
        try {
            m_io = std::thread(&Session::IoLoop, this);
            m_running = true;
        } catch (...) {
            error = FERROCAST_ERR_NO_MEMORY;
        }
    }
    if (error != FERROCAST_ERR_NONE) {
        // Teardown can wait for the server and calls back, so it runs without m_ctl. m_starting is
        // still set, which makes a second Start fail and a Stop wait until the cleanup is done.
        lock.unlock();
        // An id exists once a SETUP reply has been read; before that there is no session to end.
        if (!m_sessionId.empty()) Teardown();
        CloseAll();
        lock.lock();
        Log(kLogError, "[%d] start of %s failed, error %d", m_id, m_url.requestUri.c_str(), error);
    }
    m_starting = false;
    m_ctlCv.notify_all();
    return error;
}

void Session::Stop() {
    // A second Stop waits here until the first has joined and closed everything, then finds both
    // flags clear and returns. Callbacks must not call Stop: on the I/O thread it would join
    // itself, and during the dialogue it would wait for the very Start that is waiting for the
    // callback.
    std::lock_guard<std::mutex> serial(m_stopSerial);
    std::thread io;
    {
        std::unique_lock<std::mutex> lock(m_ctl);
        if (!m_starting && !m_running) return;
        m_stopRequested = true;
        uint64_t one = 1;
        if (m_wakeFd >= 0 && write(m_wakeFd, &one, sizeof one) < 0) {
            // The counter cannot overflow with one write per Stop; nothing else can fail here.
        }
        // The wait releases m_ctl, which Start needs to finish. The signal above makes the
        // dialogue's current wait end early.
        m_ctlCv.wait(lock, [this] { return !m_starting; });
        // Moved out so that the join happens without m_ctl held.
        io = std::move(m_io);
    }
    // The sockets are closed after the join, because the loop still polls them and sends TEARDOWN
    // on its way out.
    if (io.joinable()) io.join();
    std::lock_guard<std::mutex> lock(m_ctl);
    // Still false when Start failed or was interrupted, as Start then did the closing itself.
    if (m_running) {
        CloseAll();
        m_running = false;
        Log(kLogInfo, "[%d] session stopped", m_id);
    }
}

// ---- dialogue -------------------------------------------------------------------------------------

int32_t Session::Dialogue(const StartParams &params) {
    // The object can be started again after Stop, so request numbers, session id, media and buffer
    // positions begin afresh.
    m_kind = params.kind;
    m_userAgent = params.userAgent;
    m_net = params.net;
    m_heartbeatMs = params.heartbeatMs;
    m_replyTimeoutMs = params.replyTimeoutMs;
    m_cseq = 0;
    m_sessionId.clear();
    m_sessionTimeoutS = FERROCAST_SESSION_TIMEOUT_DEFAULT_S;
    m_useGetParameter = false;
    m_media.clear();
    memset(m_channelMedia, -1, sizeof m_channelMedia);
    m_rd = m_wr = 0;
    m_keepAliveCSeq = -1;
    m_checkSource = false;
    if (m_buf.size() != kRecvBufferBytes) m_buf.assign(kRecvBufferBytes, 0);
    if (!ParseRtspUrl(params.url, m_url)) return FERROCAST_ERR_BAD_URL;
    if (!m_auth.SetCredentials(params.credentials)) return FERROCAST_ERR_BAD_CREDENTIALS;
    Log(kLogInfo, "[%d] start %s over %s", m_id, m_url.requestUri.c_str(), KindName(m_kind));

    int32_t error = FERROCAST_ERR_NONE;
    // One limit covers the connect and, over HTTP, the opening of the whole tunnel. Later requests
    // get a limit of their own in Transact.
    auto deadline = Clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
    m_fd = ConnectTcp(m_url.host, m_url.port, m_net, deadline, m_wakeFd, error);
    if (m_fd < 0) return error;
    // The peer address gives the family and the accepted sender for UDP, the local one below
    // selects the interface for multicast.
    socklen_t len = sizeof m_peer;
    getpeername(m_fd, reinterpret_cast<sockaddr *>(&m_peer), &len);
    len = sizeof m_local;
    getsockname(m_fd, reinterpret_cast<sockaddr *>(&m_local), &len);
    if (m_kind == FERROCAST_TRANSPORT_HTTP && (error = OpenTunnel(deadline)) != FERROCAST_ERR_NONE) return error;

    RtspReply reply;
    if ((error = Transact("OPTIONS", m_url.requestUri, "", reply)) != FERROCAST_ERR_NONE) return error;
    // Without a Public header the flag stays false and keep-alives are sent as OPTIONS.
    if (const std::string *pub = reply.Header("Public")) m_useGetParameter = PublicListsMethod(*pub, "GET_PARAMETER");
    Message(FERROCAST_MSG_OPTIONS_DONE);

    if ((error = Transact("DESCRIBE", m_url.requestUri, "Accept: application/sdp\r\n", reply)) != FERROCAST_ERR_NONE)
        return error;
    SdpSession sdp;
    if (!ParseSdp(reply.body, sdp)) {
        Log(kLogError, "[%d] DESCRIBE reply holds no usable session description", m_id);
        return FERROCAST_ERR_BAD_SDP;
    }
    uint8_t header[kStreamHeaderBytes];
    // Done before the first SETUP, so an unsupported description fails while the server has no
    // session to tear down.
    if ((error = BuildStreamHeader(sdp, header)) != FERROCAST_ERR_NONE) {
        Log(kLogError, "[%d] session description names no stream header and no known video format", m_id);
        return error;
    }
    std::string base = DescriptionBase(reply.Header("Content-Base"), reply.Header("Content-Location"), m_url.requestUri);
    Message(FERROCAST_MSG_DESCRIBE_DONE);

    size_t count = sdp.media.size() < kMaxMedia ? sdp.media.size() : kMaxMedia;
    // The index in the description is also the media number in messages and data callbacks, and
    // the channel numbers are derived from it.
    for (size_t i = 0; i < count; ++i)
        if ((error = SetupMedia(i, sdp.media[i], base)) != FERROCAST_ERR_NONE) return error;

    m_playUri = SessionControlUri(base, sdp.control);
    if ((error = Transact("PLAY", m_playUri, "Range: npt=0.000-\r\n", reply)) != FERROCAST_ERR_NONE) return error;
    Message(FERROCAST_MSG_PLAY_DONE);

    // The session description record: length, zero word, the header as 80 hexadecimal digits.
    std::string hex = HexUpper(header, sizeof header);
    // 89 bytes in all: the length 80 as 50 00 00 00, four zero bytes, 80 digits and a terminating
    // zero. It lies on the stack, so the receiver has to copy it before returning.
    uint8_t record[8 + 2 * kStreamHeaderBytes + 1] = {};
    uint32_t textLength = uint32_t(hex.size());
    for (int i = 0; i < 4; ++i) record[i] = uint8_t(textLength >> (8 * i));
    memcpy(record + 8, hex.c_str(), hex.size() + 1);
    Message(FERROCAST_MSG_SESSION_DESCRIPTION, record, int32_t(sizeof record));
    return FERROCAST_ERR_NONE;
}

int32_t Session::OpenTunnel(Clock::time_point deadline) {
    // GET and POST carry the same cookie, by which the server joins the two connections into one
    // tunnel.
    std::string cookie = RandomHex(11);
    std::string agent = m_userAgent.empty() ? "" : "User-Agent: " + m_userAgent + "\r\n";
    std::string get = "GET " + m_url.path + " HTTP/1.0\r\n" + agent + "x-sessioncookie: " + cookie +
                      "\r\nAccept: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: no-cache\r\n\r\n";
    int32_t error = FERROCAST_ERR_NONE;
    if (!SendAll(m_fd, get.data(), get.size(), deadline, m_wakeFd, error)) return error;
    for (;;) {
        RtspReply reply;
        InterleavedFrame frame;
        size_t consumed = 0;
        // The buffer is parsed before each wait. The last argument asks for an HTTP head, for
        // which no body is read.
        ParseResult r = ParseIncoming(m_buf.data() + m_rd, m_wr - m_rd, consumed, reply, frame, true);
        if (r == ParseResult::kMalformed) return FERROCAST_ERR_BAD_REPLY;
        if (r == ParseResult::kReply) {
            // Bytes after the HTTP head stay in the buffer and are parsed as RTSP by the first
            // ReadReply.
            m_rd += consumed;
            if (reply.status != 200) {
                Log(kLogError, "[%d] tunnel GET answered %d", m_id, reply.status);
                return ErrorFromStatus(reply.status);
            }
            break;
        }
        WaitResult w = WaitFd(m_fd, POLLIN, deadline, m_wakeFd);
        if (w == WaitResult::kWoken) return FERROCAST_ERR_STOPPED;
        if (w == WaitResult::kTimeout) return FERROCAST_ERR_TIMEOUT;
        int got = ReceiveSome();
        if (got == 0) return FERROCAST_ERR_NETWORK;
        if (got < 0 && errno != EAGAIN && errno != EINTR) return FERROCAST_ERR_NETWORK;
    }
    // Opened after the GET was accepted. From now on requests leave through m_postFd while replies
    // and media arrive on m_fd; no answer to the POST is awaited.
    m_postFd = ConnectTcp(m_url.host, m_url.port, m_net, deadline, m_wakeFd, error);
    if (m_postFd < 0) return error;
    std::string post = "POST " + m_url.path + " HTTP/1.0\r\n" + agent + "x-sessioncookie: " + cookie +
                       "\r\nContent-Type: application/x-rtsp-tunnelled\r\nPragma: no-cache\r\nCache-Control: "
                       "no-cache\r\nContent-Length: 32767\r\nExpires: Sun, 9 Jan 1972 00:00:00 GMT\r\n\r\n";
    if (!SendAll(m_postFd, post.data(), post.size(), deadline, m_wakeFd, error)) return error;
    return FERROCAST_ERR_NONE;
}

int32_t Session::SetupMedia(size_t index, const SdpMedia &sdpMedia, const std::string &base) {
    Media media;
    if (!MediaControlUri(base, sdpMedia.control, media.controlUri)) return FERROCAST_ERR_BAD_SDP;
    std::string transport;
    bool interleaved = m_kind == FERROCAST_TRANSPORT_TCP || m_kind == FERROCAST_TRANSPORT_TCP_FRAMED ||
                       m_kind == FERROCAST_TRANSPORT_HTTP;
    int32_t error = FERROCAST_ERR_NONE;
    if (interleaved) {
        // Media 0 asks for channels 0-1, media 1 for 2-3 and so on.
        transport = "RTP/AVP/TCP;unicast;interleaved=" + std::to_string(2 * index) + "-" + std::to_string(2 * index + 1);
    } else if (m_kind == FERROCAST_TRANSPORT_UDP) {
        int port = 0;
        // The sockets have to exist before the request, which names their ports.
        if (!OpenUdpPair(m_peer.ss_family, m_net, media.rtpFd, media.rtcpFd, port, error)) return error;
        transport = "RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1);
    } else {
        transport = "RTP/AVP;multicast";
    }
    // Stored ahead of the request, so that CloseAll finds the sockets if SETUP fails. The
    // reference below stays valid because nothing is added to m_media until the next SetupMedia.
    m_media.push_back(media);
    Media &m = m_media.back();

    RtspReply reply;
    if ((error = Transact("SETUP", m.controlUri, "Transport: " + transport + "\r\n", reply)) != FERROCAST_ERR_NONE)
        return error;
    const std::string *session = reply.Header("Session");
    std::string id;
    int timeout = 0;
    if (!session || !ParseSessionHeader(*session, id, timeout)) {
        Log(kLogError, "[%d] SETUP reply without a usable Session header", m_id);
        return FERROCAST_ERR_BAD_REPLY;
    }
    // The id of the first SETUP is kept. SendRequest puts it into the later ones, which adds their
    // media to the same session.
    if (m_sessionId.empty()) {
        m_sessionId = id;
        // A timeout of 0 means the reply named none, and the default from Dialogue stays.
        if (timeout > 0) m_sessionTimeoutS = timeout;
    }
    TransportReply tr;
    const std::string *trText = reply.Header("Transport");
    if (!trText || !ParseTransport(*trText, tr)) {
        Log(kLogError, "[%d] SETUP reply without a usable Transport header", m_id);
        return FERROCAST_ERR_BAD_TRANSPORT;
    }
    if (interleaved) {
        // A server that names no channels is taken to use the ones requested.
        if (!tr.interleaved) tr.channelRtp = int(2 * index), tr.channelRtcp = int(2 * index + 1);
        // HandleFrame finds the media by channel number alone, so a channel may belong to one
        // media and to one of its two roles.
        if (m_channelMedia[tr.channelRtp] >= 0 || m_channelMedia[tr.channelRtcp] >= 0 ||
            tr.channelRtp == tr.channelRtcp)
            return FERROCAST_ERR_BAD_TRANSPORT;
        m.channelRtp = tr.channelRtp;
        m.channelRtcp = tr.channelRtcp;
        m_channelMedia[tr.channelRtp] = int16_t(index);
        m_channelMedia[tr.channelRtcp] = int16_t(index);
    } else if (m_kind == FERROCAST_TRANSPORT_UDP) {
        // Media are taken only from the server (or the sender its Transport names).
        m_checkSource = true;
        m_source = m_peer;
        sockaddr_storage named;
        // A source given as a host name is not numeric and leaves the RTSP peer as the accepted
        // sender.
        if (!tr.source.empty() && ParseNumericAddress(tr.source, named)) m_source = named;
    } else {
        if (!tr.multicast || tr.destination.empty() || tr.port <= 0) {
            Log(kLogError, "[%d] SETUP reply gives no multicast group", m_id);
            return FERROCAST_ERR_BAD_TRANSPORT;
        }
        m.rtpFd = OpenMulticast(tr.destination, tr.port, m_local, error);
        if (m.rtpFd < 0) return error;
        // A second socket is opened when the reply names a separate RTCP port; otherwise rtcpFd is
        // left as it was and no RTCP socket is polled.
        if (tr.portRtcp > 0 && tr.portRtcp != tr.port) {
            m.rtcpFd = OpenMulticast(tr.destination, tr.portRtcp, m_local, error);
            if (m.rtcpFd < 0) return error;
        }
    }
    Message(FERROCAST_MSG_SETUP_DONE, nullptr, int32_t(index));
    // An SSRC from the reply is reported before any packet arrives; ReportSsrc then ignores the
    // one found in the packets.
    if (tr.hasSsrc) ReportSsrc(index, tr.ssrc);
    return FERROCAST_ERR_NONE;
}

bool Session::SendRequest(const char *method, const std::string &uri, const std::string &extra, long &cseq,
                          Clock::time_point deadline, int wakeFd, int32_t &error) {
    // Every sending takes a new number, also the repetition after a 401, so a reply can be matched
    // to one attempt.
    cseq = ++m_cseq;
    std::string text = std::string(method) + " " + uri + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    if (!m_userAgent.empty()) text += "User-Agent: " + m_userAgent + "\r\n";
    if (!m_sessionId.empty()) text += "Session: " + m_sessionId + "\r\n";
    // Computed for this method and URI on each call, so a request repeated after TakeChallenge
    // uses the new challenge.
    std::string authorization = m_auth.Authorization(method, uri);
    if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
    // extra consists of complete header lines, each with its own CR LF; the empty line after it
    // ends the head.
    text += extra;
    text += "\r\n";
    Log(kLogDebug, "[%d] %s %s CSeq %ld", m_id, method, uri.c_str(), cseq);
    if (m_postFd >= 0) {
        // Each request is encoded by itself, with its own padding at the end.
        std::string encoded = Base64Encode(reinterpret_cast<const uint8_t *>(text.data()), text.size());
        return SendAll(m_postFd, encoded.data(), encoded.size(), deadline, wakeFd, error);
    }
    return SendAll(m_fd, text.data(), text.size(), deadline, wakeFd, error);
}

int32_t Session::Transact(const char *method, const std::string &uri, const std::string &extra, RtspReply &reply) {
    // One answer per challenge: a 401 is answered once; a second one only when the server
    // marked the first nonce stale. Anything further fails with status 401.
    int answered = 0;
    bool staleRetryUsed = false;
    for (;;) {
        // Each attempt has the full reply time, so a request with two repetitions can take three
        // times m_replyTimeoutMs.
        auto deadline = Clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
        long cseq = 0;
        int32_t error = FERROCAST_ERR_NONE;
        if (!SendRequest(method, uri, extra, cseq, deadline, m_wakeFd, error)) return error;
        if ((error = ReadReply(cseq, reply, deadline)) != FERROCAST_ERR_NONE) return error;
        Log(kLogDebug, "[%d] %s answered %d", m_id, method, reply.status);
        if (IsSuccess(reply.status)) return FERROCAST_ERR_NONE;
        if (reply.status != 401) return ErrorFromStatus(reply.status);
        bool stale = false;
        // TakeChallenge fills stale, so it has to run before the test below.
        if (!m_auth.HasCredentials() || !m_auth.TakeChallenge(reply.Headers("WWW-Authenticate"), stale)) {
            Log(kLogError, "[%d] %s needs authentication this client cannot give", m_id, method);
            return FERROCAST_ERR_STATUS_BASE + 401;
        }
        // First 401: sent again. Second 401: sent again if marked stale. Third 401: staleRetryUsed
        // is set and the request fails.
        if (answered > 0) {
            if (!stale || staleRetryUsed) {
                Log(kLogError, "[%d] %s: credentials refused", m_id, method);
                return FERROCAST_ERR_STATUS_BASE + 401;
            }
            staleRetryUsed = true;
        }
        ++answered;
    }
}

int Session::ReceiveSome() {
    // With everything parsed the buffer restarts at the front without a copy. Returns 1 for data,
    // 0 for a closed connection and -1 with errno, which the caller has to read before any other
    // call.
    if (m_rd == m_wr) m_rd = m_wr = 0;
    // Keep room for the largest interleaved frame or reply; move the unparsed rest to the start.
    if (m_buf.size() - m_wr < kMaxReplyHeadBytes + kMaxReplyBodyBytes && m_rd > 0) {
        // This moves the bytes that an InterleavedFrame points to, so a frame has to be handled
        // before the next receive.
        memmove(m_buf.data(), m_buf.data() + m_rd, m_wr - m_rd);
        m_wr -= m_rd;
        m_rd = 0;
    }
    ssize_t n = recv(m_fd, m_buf.data() + m_wr, m_buf.size() - m_wr, 0);
    if (n > 0) {
        m_wr += size_t(n);
        return 1;
    }
    if (n == 0) return 0;
    return -1;
}

int32_t Session::ReadReply(long cseq, RtspReply &reply, Clock::time_point deadline) {
    for (;;) {
        // Parsing comes before waiting, because an earlier receive may already have brought the
        // reply and poll would then wait in vain.
        while (m_rd < m_wr) {
            InterleavedFrame frame;
            size_t consumed = 0;
            ParseResult r = ParseIncoming(m_buf.data() + m_rd, m_wr - m_rd, consumed, reply, frame);
            if (r == ParseResult::kNeedMore) break;
            if (r == ParseResult::kMalformed) {
                Log(kLogError, "[%d] malformed reply from the server", m_id);
                return FERROCAST_ERR_BAD_REPLY;
            }
            m_rd += consumed;
            if (r == ParseResult::kFrame) {
                // Media that arrive ahead of the PLAY reply are delivered here, on the thread that
                // called Start.
                HandleFrame(frame);
                continue;
            }
            if (r == ParseResult::kRequest) {
                AnswerServerRequest(reply);
                continue;
            }
            long got = ReplyCSeq(reply);
            if (got < 0) {
                Log(kLogError, "[%d] reply without CSeq", m_id);
                return FERROCAST_ERR_BAD_REPLY;
            }
            // The dialogue has one request open at a time, so another number means the two sides
            // are out of step.
            if (got != cseq) {
                Log(kLogError, "[%d] reply CSeq %ld, request CSeq %ld", m_id, got, cseq);
                return FERROCAST_ERR_CSEQ;
            }
            return FERROCAST_ERR_NONE;
        }
        WaitResult w = WaitFd(m_fd, POLLIN, deadline, m_wakeFd);
        if (w == WaitResult::kWoken) return FERROCAST_ERR_STOPPED;
        if (w == WaitResult::kTimeout) {
            Log(kLogError, "[%d] no reply in %d ms", m_id, m_replyTimeoutMs);
            return FERROCAST_ERR_TIMEOUT;
        }
        int got = ReceiveSome();
        if (got == 0) {
            Log(kLogError, "[%d] server closed the connection%s", m_id, m_rd < m_wr ? " inside a reply" : "");
            // Left-over bytes show that an item was cut off; an empty buffer is a plain loss of
            // the connection.
            return m_rd < m_wr ? FERROCAST_ERR_BAD_REPLY : FERROCAST_ERR_NETWORK;
        }
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return FERROCAST_ERR_NETWORK;
    }
}

// ---- media ----------------------------------------------------------------------------------------

void Session::ReportSsrc(size_t mediaIndex, uint32_t ssrc) {
    Media &m = m_media[mediaIndex];
    // One report per media: a later change of the SSRC in the stream is not announced.
    if (m.ssrcReported) return;
    m.ssrcReported = true;
    // Eight digits and the zero: 0x1A2B gives "00001A2B". The text is gone once the callback
    // returns.
    char text[9];
    snprintf(text, sizeof text, "%08X", ssrc);
    Message(FERROCAST_MSG_SSRC, text, int32_t(mediaIndex));
}

void Session::HandleFrame(InterleavedFrame &frame) {
    int16_t index = m_channelMedia[frame.channel];
    if (index < 0) return; // a channel nobody asked for
    // RTCP counts as activity just like RTP, so either holds off the heartbeat message.
    m_lastActivity = Clock::now();
    // The table holds just the two channels of a media, so one that is not its RTP channel is its
    // RTCP channel.
    if (frame.channel == m_media[size_t(index)].channelRtp)
        DeliverRtp(size_t(index), frame.data, frame.length, true);
    else
        HandleRtcp(size_t(index), frame.data, frame.length);
}

void Session::AnswerServerRequest(const RtspReply &request) {
    // Keep-alives of the server are answered; anything else it asks is not offered here.
    bool known = request.method == "OPTIONS" || request.method == "GET_PARAMETER";
    long cseq = ReplyCSeq(request);
    Log(kLogDebug, "[%d] server sent %s, CSeq %ld", m_id, request.method.c_str(), cseq);
    // Without a CSeq the server could not match an answer, so none is sent.
    if (cseq < 0) return;
    std::string text = std::string("RTSP/1.0 ") + (known ? "200 OK" : "501 Not Implemented") +
                       "\r\nCSeq: " + std::to_string(cseq) + "\r\n";
    if (!m_sessionId.empty()) text += "Session: " + m_sessionId + "\r\n";
    text += "\r\n";
    int32_t error = FERROCAST_ERR_NONE;
    // A short limit, as this runs between media packets. A failed send is left alone here; a
    // broken connection shows up at the next receive.
    auto deadline = Clock::now() + std::chrono::milliseconds(FERROCAST_TEARDOWN_TIMEOUT_MS);
    if (m_postFd >= 0) {
        std::string encoded = Base64Encode(reinterpret_cast<const uint8_t *>(text.data()), text.size());
        SendAll(m_postFd, encoded.data(), encoded.size(), deadline, m_wakeFd, error);
    } else {
        SendAll(m_fd, text.data(), text.size(), deadline, m_wakeFd, error);
    }
}

void Session::DeliverRtp(size_t mediaIndex, uint8_t *packet, size_t length, bool framedRoom) {
    if (!IsRtpPacket(packet, length)) return;
    // The callback is taken before the SSRC report, so a receiver that reacts to the report
    // by replacing the callback sees this packet go to the one that was set when it arrived.
    FerrocastDataCallback onData = m_onData.load();
    ReportSsrc(mediaIndex, RtpSsrc(packet));
    if (!onData) return;
    // framedRoom says that four writable bytes lie before the packet. A datagram starts at the
    // very front of m_udpBuf and has none, so it is passed on as it is.
    if (m_kind == FERROCAST_TRANSPORT_TCP_FRAMED && framedRoom) {
        // The 4 bytes before the packet held the '$' prefix; the frame head takes their place.
        const uint32_t total = RtpToFrame(packet, length);
        if (total == 0) {
            Log(kLogError, "[%d] RTP packet of %zu bytes too long for a frame, dropped", m_id, length);
            return;
        }
        onData(m_id, int32_t(mediaIndex), m_kind, packet - 4, total);
        return;
    }
    // The packet lies in the receive buffer, which is used again after the return, so the receiver
    // has to copy what it wants to keep.
    onData(m_id, int32_t(mediaIndex), m_kind, packet, uint32_t(length));
}

void Session::HandleRtcp(size_t mediaIndex, const uint8_t *packet, size_t length) {
    // Sender reports and other parts without a BYE end here unreported.
    if (FindRtcpBye(packet, length) < 0) return;
    Log(kLogInfo, "[%d] media %zu: RTCP BYE", m_id, mediaIndex);
    Message(FERROCAST_MSG_STREAM_BYE, nullptr, int32_t(mediaIndex));
}

// ---- running --------------------------------------------------------------------------------------

void Session::SendKeepAlive() {
    const char *method = m_useGetParameter ? "GET_PARAMETER" : "OPTIONS";
    int32_t error = FERROCAST_ERR_NONE;
    long cseq = 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(m_replyTimeoutMs);
    // Does not wait for the reply, so media keep flowing; ProcessRtspInput recognises it later by
    // this number. If the next keep-alive goes out first, the older reply no longer matches and is
    // ignored.
    if (SendRequest(method, m_playUri, "", cseq, deadline, m_wakeFd, error))
        m_keepAliveCSeq = cseq;
    else
        Log(kLogError, "[%d] keep-alive not sent, error %d", m_id, error);
}

void Session::ProcessRtspInput(bool &rtspOpen) {
    int got = ReceiveSome();
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {
        Log(kLogError, "[%d] server closed the RTSP connection", m_id);
        // The loop then stops polling this socket and sends neither keep-alives nor TEARDOWN, but
        // goes on reading the UDP sockets.
        rtspOpen = false;
        Message(FERROCAST_MSG_SERVER_CLOSED);
        return;
    }
    while (m_rd < m_wr) {
        RtspReply reply;
        InterleavedFrame frame;
        size_t consumed = 0;
        ParseResult r = ParseIncoming(m_buf.data() + m_rd, m_wr - m_rd, consumed, reply, frame);
        // The partial item stays between m_rd and m_wr until the next receive completes it.
        if (r == ParseResult::kNeedMore) return;
        if (r == ParseResult::kMalformed) {
            // No way to find the next item boundary: stop reading this connection.
            Log(kLogError, "[%d] malformed data on the RTSP connection, no longer read", m_id);
            m_rd = m_wr = 0;
            rtspOpen = false;
            Message(FERROCAST_MSG_SERVER_CLOSED);
            return;
        }
        m_rd += consumed;
        if (r == ParseResult::kFrame) {
            HandleFrame(frame);
            continue;
        }
        // A keep-alive reply is activity too, so a quiet stream with an answering server raises no
        // heartbeat message.
        m_lastActivity = Clock::now();
        if (r == ParseResult::kRequest) {
            AnswerServerRequest(reply);
            continue;
        }
        long cseq = ReplyCSeq(reply);
        if (cseq < 0 || cseq != m_keepAliveCSeq) {
            Log(kLogError, "[%d] reply CSeq %ld matches no request, ignored", m_id, cseq);
            continue;
        }
        m_keepAliveCSeq = -1;
        bool stale = false;
        // One repetition per keep-alive: the first 401 sets the flag and sends again, a second one
        // falls through, is logged and clears the flag for the next interval.
        if (reply.status == 401 && !m_keepAliveRetried && m_auth.HasCredentials() &&
            m_auth.TakeChallenge(reply.Headers("WWW-Authenticate"), stale)) {
            m_keepAliveRetried = true;
            SendKeepAlive();
            continue;
        }
        m_keepAliveRetried = false;
        if (IsSuccess(reply.status))
            Message(FERROCAST_MSG_KEEPALIVE_DONE);
        else
            Log(kLogError, "[%d] keep-alive answered %d", m_id, reply.status);
    }
}

void Session::IoLoop() {
    bool rtspOpen = true;
    bool heartbeatReported = false;
    // Half the session time-out leaves room for a late request: 60 s gives 30 s, 3 s gives 1 s,
    // and 2 s or less gives 1 s.
    const auto keepAliveInterval = std::chrono::seconds(m_sessionTimeoutS > 2 ? m_sessionTimeoutS / 2 : 1);
    const auto heartbeat = std::chrono::milliseconds(m_heartbeatMs);
    auto nextKeepAlive = Clock::now() + keepAliveInterval;
    if (m_udpBuf.size() != kUdpPacketBytes) m_udpBuf.assign(kUdpPacketBytes, 0);

    // Whatever followed the PLAY reply in the buffer comes first.
    while (m_rd < m_wr) {
        RtspReply reply;
        InterleavedFrame frame;
        size_t consumed = 0;
        ParseResult r = ParseIncoming(m_buf.data() + m_rd, m_wr - m_rd, consumed, reply, frame);
        // The item stays in the buffer, and ProcessRtspInput judges it again when more bytes
        // arrive.
        if (r == ParseResult::kNeedMore || r == ParseResult::kMalformed) break;
        m_rd += consumed;
        if (r == ParseResult::kFrame) HandleFrame(frame);
        if (r == ParseResult::kRequest) AnswerServerRequest(reply);
    }

    std::vector<pollfd> fds;
    std::vector<std::pair<size_t, bool>> udpOf; // poll slot -> media index, is RTCP
    for (;;) {
        fds.clear();
        udpOf.clear();
        fds.push_back({m_wakeFd, POLLIN, 0});
        // poll skips a negative descriptor. Keeping the slot holds the UDP sockets at index 2 and
        // up, which the lookup in udpOf[k - 2] relies on.
        fds.push_back({rtspOpen ? m_fd : -1, POLLIN, 0});
        for (size_t i = 0; i < m_media.size(); ++i) {
            if (m_media[i].rtpFd >= 0) {
                fds.push_back({m_media[i].rtpFd, POLLIN, 0});
                udpOf.emplace_back(i, false);
            }
            if (m_media[i].rtcpFd >= 0) {
                fds.push_back({m_media[i].rtcpFd, POLLIN, 0});
                udpOf.emplace_back(i, true);
            }
        }
        auto now = Clock::now();
        auto wakeAt = nextKeepAlive;
        if (!heartbeatReported && m_lastActivity + heartbeat < wakeAt) wakeAt = m_lastActivity + heartbeat;
        // The cast cuts off fractions; without the added millisecond 0.4 ms would become 0 and the
        // loop would spin until the time had come.
        long waitMs = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - now).count() + 1;
        if (waitMs < 0) waitMs = 0;
        // Keeps the value well inside int. Waking early does no harm, since the times are checked
        // again below.
        if (waitMs > 60000) waitMs = 60000;
        int n = poll(fds.data(), fds.size(), int(waitMs));
        if (n < 0 && errno != EINTR) {
            Log(kLogError, "[%d] poll failed, errno %d", m_id, errno);
            break;
        }
        if (n > 0) {
            if (fds[0].revents) break; // Stop
            if (fds[1].revents) ProcessRtspInput(rtspOpen);
            for (size_t k = 2; k < fds.size(); ++k) {
                if (!fds[k].revents) continue;
                auto [index, isRtcp] = udpOf[k - 2];
                for (int burst = 0; burst < kUdpBurst; ++burst) {
                    sockaddr_storage from{};
                    socklen_t fromLen = sizeof from;
                    ssize_t got = recvfrom(fds[k].fd, m_udpBuf.data(), m_udpBuf.size(), 0,
                                           reinterpret_cast<sockaddr *>(&from), &fromLen);
                    // The usual end of a burst: the non-blocking socket has no more datagrams.
                    if (got < 0) break;
                    if (m_checkSource && !SameAddress(from, m_source)) continue; // not from the server
                    m_lastActivity = Clock::now();
                    if (isRtcp)
                        HandleRtcp(index, m_udpBuf.data(), size_t(got));
                    else
                        DeliverRtp(index, m_udpBuf.data(), size_t(got), false);
                }
            }
        }
        now = Clock::now();
        if (now >= nextKeepAlive) {
            if (rtspOpen) SendKeepAlive();
            // Counted from now and not from the missed time, so a long delay does not cause
            // several keep-alives in a row.
            nextKeepAlive = now + keepAliveInterval;
        }
        if (!heartbeatReported && now - m_lastActivity >= heartbeat) {
            // Reported once per run; the loop goes on, and it is up to the receiver to call Stop.
            heartbeatReported = true;
            Log(kLogError, "[%d] no media and no reply for %d ms", m_id, m_heartbeatMs);
            Message(FERROCAST_MSG_HEARTBEAT_TIMEOUT);
        }
    }
    if (rtspOpen) Teardown();
    // The last message of the loop, sent after the TEARDOWN exchange and before the sockets are
    // closed.
    Message(FERROCAST_MSG_STOPPED);
}

void Session::Teardown() {
    if (m_fd < 0 || m_sessionId.empty()) return;
    // Bounded: the server may have stopped answering. The wake descriptor is not watched here
    // because Stop has already signalled it.
    auto deadline = Clock::now() + std::chrono::milliseconds(FERROCAST_TEARDOWN_TIMEOUT_MS);
    long cseq = 0;
    int32_t error = FERROCAST_ERR_NONE;
    std::string uri = m_playUri.empty() ? m_url.requestUri : m_playUri;
    if (!SendRequest("TEARDOWN", uri, "", cseq, deadline, -1, error)) {
        Log(kLogError, "[%d] TEARDOWN not sent, error %d", m_id, error);
        return;
    }
    Message(FERROCAST_MSG_TEARDOWN_SENT);
    // Wait for its reply, skipping media and other replies, until the limit.
    for (;;) {
        while (m_rd < m_wr) {
            RtspReply reply;
            InterleavedFrame frame;
            size_t consumed = 0;
            ParseResult r = ParseIncoming(m_buf.data() + m_rd, m_wr - m_rd, consumed, reply, frame);
            if (r == ParseResult::kNeedMore) break;
            if (r == ParseResult::kMalformed) return;
            m_rd += consumed;
            // Frames and requests are dropped here without a callback, and the reply to an open
            // keep-alive is passed over by its number.
            if (r == ParseResult::kReply && ReplyCSeq(reply) == cseq) {
                Log(kLogDebug, "[%d] TEARDOWN answered %d", m_id, reply.status);
                return;
            }
        }
        // The deadline is fixed before the loop, so a steady flow of data cannot make each single
        // wait start afresh.
        if (WaitFd(m_fd, POLLIN, deadline, -1) != WaitResult::kReady) {
            Log(kLogError, "[%d] TEARDOWN not answered", m_id);
            return;
        }
        int got = ReceiveSome();
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

void Session::CloseAll() {
    // Needs the I/O thread to be gone: Stop calls this after the join, Start when no thread was
    // created.
    CloseFd(m_fd);
    CloseFd(m_postFd);
    for (Media &m : m_media) {
        CloseFd(m.rtpFd);
        CloseFd(m.rtcpFd);
    }
    m_media.clear();
    memset(m_channelMedia, -1, sizeof m_channelMedia);
    // An empty id makes a later Teardown return at once.
    m_sessionId.clear();
    m_rd = m_wr = 0;
}

} // namespace ferrocast
