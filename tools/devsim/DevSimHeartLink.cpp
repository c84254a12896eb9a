/*
 * Plays the device end of a message link over a connected stream socket. A reader thread takes in
 * messages: those flagged as responses are only recorded, while commands are recorded and then
 * answered as set up for their code. A second thread can send keep-alives at a fixed period, and
 * callers may send messages of their own. One lock guards the recorded state and wakes waiting
 * threads; another keeps each outgoing message in one piece. Closing shuts the socket down, which
 * ends both threads, and the descriptor is released only after they are joined.
 */
#include "DevSimHeartLink.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace devsim {

namespace {

// Four fixed bytes, four single bytes and three 32-bit words make up the 20.
constexpr size_t kHeader = 20;
// A device never takes more than this in one message.
constexpr uint32_t kMaxContent = 16u << 20;

void PutBe32(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back((uint8_t)(v >> 24));
    out.push_back((uint8_t)(v >> 16));
    out.push_back((uint8_t)(v >> 8));
    out.push_back((uint8_t)v);
}

uint32_t GetBe32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// A stream may deliver a message in pieces, so it reads on until n bytes are there. False means
// the connection ended or failed, and bytes read up to then are of no use to the caller.
bool ReadAll(int fd, uint8_t *dest, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = recv(fd, dest + got, n - got, 0);
        if (r > 0) {
            got += (size_t)r;
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// The length word counts the content alone: 3 bytes of content give a message of 23 bytes with
// length 3. Empty content gives the bare header.
std::vector<uint8_t> EncodeHeartLinkMessage(uint32_t command, uint32_t sequence, uint8_t status, uint8_t flags,
                                            const std::vector<uint8_t> &content, uint8_t version) {
    std::vector<uint8_t> out = {0xD7, 0xC9, 0xCE, 0xC4, version, (uint8_t)kHeader, status, flags};
    PutBe32(out, command);
    PutBe32(out, sequence);
    PutBe32(out, (uint32_t)content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// Needs no free port chosen beforehand and no second thread. The outputs are written only on
// success, and the caller then owns both descriptors.
bool HeartLinkDevice::MakeLoopbackPair(int *clientEnd, int *deviceEnd) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    // Binding to port 0 lets the system choose one. getsockname then writes it into addr, which
    // the connect below relies on.
    bool ok = bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 && listen(listener, 1) == 0 &&
              getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) == 0;
    int device = -1;
    int client = -1;
    if (ok) {
        device = socket(AF_INET, SOCK_STREAM, 0);
        // Connects before accept is called: the system completes the connection in the listener's
        // queue, so one thread can do both.
        ok = device >= 0 && connect(device, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    }
    if (ok) {
        client = accept(listener, nullptr, nullptr);
        ok = client >= 0;
    }
    // Needed only to make the pair; the accepted connection goes on without it.
    close(listener);
    if (!ok) {
        if (device >= 0) close(device);
        if (client >= 0) close(client);
        return false;
    }
    *clientEnd = client;
    *deviceEnd = device;
    return true;
}

// Takes over the socket, which the destructor closes. The thread starts in the body, when all
// members it uses have been constructed.
HeartLinkDevice::HeartLinkDevice(int socket) : m_socket(socket) {
    m_reader = std::thread([this] { Run(); });
}

// The order matters. Close ends the blocked read and the keep-alive wait, without which the joins
// could hang. The descriptor is closed last, so its number cannot be reused while a thread still
// works with it.
HeartLinkDevice::~HeartLinkDevice() {
    Close();
    if (m_reader.joinable()) m_reader.join();
    if (m_keepAlive.joinable()) m_keepAlive.join();
    close(m_socket);
}

// Replaces an earlier reply for the same command and applies to commands read from then on. A
// command without an entry gets a default-constructed reply.
void HeartLinkDevice::SetReply(uint32_t command, const HeartLinkReply &reply) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_replies[command] = reply;
}

// The reader, the keep-alive thread and callers may all send. The lock is held across partial
// sends, so their bytes cannot mix.
bool HeartLinkDevice::SendBytes(const std::vector<uint8_t> &bytes) {
    std::lock_guard<std::mutex> guard(m_sendLock);
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a connection the other side has closed into an error
        // instead of a SIGPIPE that would end the process.
        const ssize_t r = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        sent += (size_t)r;
    }
    return true;
}

bool HeartLinkDevice::SendKeepAlive(uint32_t sequence) {
    return SendBytes(EncodeHeartLinkMessage(kCmdHeartLinkKeepAlive, sequence, 1, 0, {}));
}

bool HeartLinkDevice::SendLogout(uint32_t sequence) {
    return SendBytes(EncodeHeartLinkMessage(kCmdHeartLinkLogout, sequence, 1, 0, {}));
}

bool HeartLinkDevice::SendNotification(uint32_t sequence, const std::vector<uint8_t> &content) {
    return SendBytes(EncodeHeartLinkMessage(kCmdHeartLinkNotification, sequence, 1, 0, content));
}

// Once started, further calls do nothing, even with another period.
void HeartLinkDevice::StartKeepAlives(uint32_t periodMs) {
    if (m_keepAlive.joinable()) return;
    m_keepAlive = std::thread([this, periodMs] {
        for (uint32_t sequence = 1;; ++sequence) {
            {
                std::unique_lock<std::mutex> lock(m_lock);
                // Waits a full period before the first message too. Closing ends the wait at once
                // instead of after the rest of the period.
                if (m_cond.wait_for(lock, std::chrono::milliseconds(periodMs), [&] { return m_closed; })) return;
            }
            // Stored before the send, so whoever has received keep-alive 5 reads at least 5 here.
            m_keepAlivesBegun.store(sequence);
            if (!SendKeepAlive(sequence)) return;
        }
    });
}

// Only the first call acts. It joins nothing, so the reader thread can call it from Answer without
// waiting for itself.
void HeartLinkDevice::Close() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closed) return;
        m_closed = true;
        m_cond.notify_all();
    }
    // Wakes the reader; the client sees the end of the connection.
    shutdown(m_socket, SHUT_RDWR);
}

void HeartLinkDevice::Run() {
    for (;;) {
        uint8_t header[kHeader];
        if (!ReadAll(m_socket, header, kHeader)) break;
        HeartLinkMessage message;
        message.header.assign(header, header + kHeader);
        message.version = header[4];
        message.status = header[6];
        message.flags = header[7];
        message.command = GetBe32(header + 8);
        message.sequence = GetBe32(header + 12);
        const uint32_t length = GetBe32(header + 16);
        // Checked before the resize, so a bad length word cannot make it allocate up to 4 GiB.
        if (length > kMaxContent) break;  // not a client of this protocol
        message.content.resize(length);
        if (length > 0 && !ReadAll(m_socket, message.content.data(), length)) break;
        // Only the lowest bit counts. A response gets no answer.
        if (message.flags & 1) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_responses.push_back(message);
            m_cond.notify_all();
            continue;
        }
        Answer(message);
    }
    // Every way out of the loop leads here, so the flag is also set after this side's own Close or
    // an oversized length, not only when the client hangs up.
    std::lock_guard<std::mutex> guard(m_lock);
    m_clientClosed = true;
    m_cond.notify_all();
}

void HeartLinkDevice::Answer(const HeartLinkMessage &command) {
    // Filled with a copy under the lock and used after it is released. Close takes the same
    // non-recursive mutex and would deadlock if it were still held.
    HeartLinkReply reply;
    {
        // Recorded before the answer: a client that has the reply finds its command here.
        std::lock_guard<std::mutex> guard(m_lock);
        m_commands.push_back(command);
        m_cond.notify_all();
        auto it = m_replies.find(command.command);
        if (it != m_replies.end()) reply = it->second;
    }
    uint32_t sequence = command.sequence;
    uint32_t code = command.command;
    switch (reply.answer) {
    case HeartLinkAnswer::Silence:
        break;
    case HeartLinkAnswer::Close:
        Close();
        break;
    case HeartLinkAnswer::WrongSequence:
        // Sequence 7 is answered as 1007. The case below is passed through as well, and its test
        // keeps the command code right for this kind.
        sequence += 1000;
        [[fallthrough]];
    case HeartLinkAnswer::WrongCommand:
        if (reply.answer == HeartLinkAnswer::WrongCommand) code += 1;
        [[fallthrough]];
    case HeartLinkAnswer::Reply:
        SendBytes(EncodeHeartLinkMessage(code, sequence, reply.status, 0, reply.content));
        break;
    }
}

std::vector<HeartLinkMessage> HeartLinkDevice::Commands() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

std::vector<HeartLinkMessage> HeartLinkDevice::Responses() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_responses;
}

// Counts all commands since construction, so one that came before the call is not missed. False
// means the time ran out first.
bool HeartLinkDevice::WaitForCommands(size_t count, uint32_t guardMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return m_commands.size() >= count; });
}

bool HeartLinkDevice::WaitForResponses(size_t count, uint32_t guardMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return m_responses.size() >= count; });
}

bool HeartLinkDevice::WaitClientClosed(uint32_t guardMs) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, std::chrono::milliseconds(guardMs), [&] { return m_clientClosed; });
}

}  // namespace devsim
