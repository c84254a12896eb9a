// The device side of a push heart link: a push-mode device keeps the
// connection it logged on over, sends heartbeats, notifications and its
// logout over it, and answers the commands the client sends over it. Each
// command can be answered with a status and content, with a wrong sequence
// or command, with silence, or by closing the link.
//
// Messages in both directions: 20-byte header (magic D7 C9 CE C4, version,
// header length 20, status, flags, u32 BE command, sequence, content
// length) and the content.
#ifndef DEVSIM_HEART_LINK_H
#define DEVSIM_HEART_LINK_H

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace devsim {

constexpr uint32_t kCmdHeartLinkLogout = 0x10100;
constexpr uint32_t kCmdHeartLinkKeepAlive = 0x10200;
constexpr uint32_t kCmdHeartLinkNotification = 0x116144;

struct HeartLinkMessage {
    std::vector<uint8_t> header;  // the 20 header bytes as received
    uint8_t version = 0;
    uint8_t status = 0;
    uint8_t flags = 0;
    uint32_t command = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> content;
};

// A whole message as it goes over the link.
std::vector<uint8_t> EncodeHeartLinkMessage(uint32_t command, uint32_t sequence, uint8_t status, uint8_t flags,
                                            const std::vector<uint8_t> &content, uint8_t version = 1);

enum class HeartLinkAnswer {
    Reply,          // status and content, same sequence and command
    WrongSequence,  // status and content, sequence + 1000
    WrongCommand,   // status and content, command + 1
    Silence,        // nothing
    Close,          // the device closes the link
};

struct HeartLinkReply {
    HeartLinkAnswer answer = HeartLinkAnswer::Reply;
    uint8_t status = 1;
    std::vector<uint8_t> content;
};

class HeartLinkDevice {
public:
    // Takes the device end of a connected stream socket.
    explicit HeartLinkDevice(int socket);
    ~HeartLinkDevice();
    HeartLinkDevice(const HeartLinkDevice &) = delete;
    HeartLinkDevice &operator=(const HeartLinkDevice &) = delete;

    // A connected TCP pair over the loopback: the client's end and the
    // device's end. False when the system refuses.
    static bool MakeLoopbackPair(int *clientEnd, int *deviceEnd);

    // How commands are answered (default: status 1, no content).
    void SetReply(uint32_t command, const HeartLinkReply &reply);

    // The device's own messages; false when the link is gone.
    bool SendKeepAlive(uint32_t sequence);
    bool SendLogout(uint32_t sequence);
    bool SendNotification(uint32_t sequence, const std::vector<uint8_t> &content);
    bool SendBytes(const std::vector<uint8_t> &bytes);
    // Sends a heartbeat every `periodMs` (sequence numbers from 1) until
    // Close or the end of the object, as a device keeping its link does.
    void StartKeepAlives(uint32_t periodMs);
    // Heartbeats that StartKeepAlives' thread has begun to send so far: a
    // higher sequence number goes out only after this call.
    uint32_t KeepAlivesBegun() const { return m_keepAlivesBegun.load(); }
    // Closes the link from the device's side.
    void Close();

    // Commands received (flag bit 0 clear) and responses to the device's
    // own messages (flag bit 0 set), in order.
    std::vector<HeartLinkMessage> Commands() const;
    std::vector<HeartLinkMessage> Responses() const;
    bool WaitForCommands(size_t count, uint32_t guardMs) const;
    bool WaitForResponses(size_t count, uint32_t guardMs) const;
    // Waits until the connection ended (the client closed its end, or
    // Close); false after `guardMs`.
    bool WaitClientClosed(uint32_t guardMs) const;

private:
    void Run();
    void Answer(const HeartLinkMessage &command);

    int m_socket;
    std::thread m_reader;
    std::thread m_keepAlive;
    std::atomic<uint32_t> m_keepAlivesBegun{0};
    std::mutex m_sendLock;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::map<uint32_t, HeartLinkReply> m_replies;
    std::vector<HeartLinkMessage> m_commands;
    std::vector<HeartLinkMessage> m_responses;
    bool m_clientClosed = false;
    bool m_closed = false;
};

}  // namespace devsim

#endif  // DEVSIM_HEART_LINK_H
