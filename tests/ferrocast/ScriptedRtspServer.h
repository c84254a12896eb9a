// A scripted RTSP server for the client tests: loopback, port 0, one thread. Each request is
// handed to the test's handler, which answers with raw text (so replies can be malformed on
// purpose). HTTP tunnels (GET + POST with x-sessioncookie) are joined: requests decoded from the
// POST body, replies written to the GET connection.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ferrotest {

struct Request {
    std::string method;
    std::string uri;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string Header(const char *name) const; // "" when missing
    long CSeq() const;
};

class ScriptedRtspServer;

// One client connection as the handler sees it.
class Connection {
public:
    void Send(const std::string &bytes);
    void SendBytes(const uint8_t *data, size_t length);
    void Close(); // closes the connection (the output one for a tunnel)
    std::string PeerAddress() const { return m_peer; }

private:
    friend class ScriptedRtspServer;
    int m_fd = -1;    // where replies go
    int m_inFd = -1;  // where requests come from
    bool m_tunnelPost = false;
    std::string m_in;       // undecoded input
    std::string m_base64;   // tunnel: base64 not yet decoded
    std::string m_peer;
    bool m_headSeen = false; // tunnel POST: HTTP head consumed
};

class ScriptedRtspServer {
public:
    using Handler = std::function<void(Connection &, const Request &)>;

    explicit ScriptedRtspServer(Handler handler);
    ~ScriptedRtspServer();

    uint16_t Port() const { return m_port; }
    std::string Url(const std::string &path = "/mpeg4/ch01/main/av_stream") const;

    // Requests seen so far, in order; WaitForRequest waits (up to the limit) for one of that method.
    std::vector<Request> Requests();
    bool WaitForRequest(const std::string &method, int timeoutMs, size_t count = 1);
    // Closes every client connection (a crashed server); the listener stays.
    void DropClients();

private:
    void Run();
    void Accept();
    void ReadFrom(size_t index);
    void Dispatch(Connection &conn);

    Handler m_handler;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_conns;
    std::map<std::string, int> m_tunnelGets; // cookie -> GET fd
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Request> m_requests;
    bool m_dropClients = false;
    bool m_quit = false;
    std::thread m_thread;
};

// RTP packet of version 2 with the given sequence number, SSRC and payload bytes.
std::vector<uint8_t> MakeRtp(uint16_t seq, uint32_t ssrc, size_t payload, uint8_t payloadType = 96);
// The same packet behind the '$' prefix of the channel.
std::string Interleave(uint8_t channel, const std::vector<uint8_t> &rtp);

} // namespace ferrotest
