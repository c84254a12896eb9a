// Shared pieces of the command-link tests: library start-up per test, link
// parameters towards a loopback peer, a recorder of receive callbacks and a
// scripted one-connection TCP peer for replies the device simulator does not
// speak (HTTP).
#ifndef LINK_TEST_UTIL_H
#define LINK_TEST_UTIL_H

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevSim.h"
#include "QprSocket.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/ICommandInterface.h"

namespace linktest {

// Lets a test choose transport and address family once and derive everything else from that
// choice. The same value feeds the link parameters, the simulator's options and the port lookup,
// so both ends agree. Received data arrives through a static callback that stores copies under a
// lock and wakes the waiting test; the free functions on event lists serve as its wait conditions.
// The scripted peer runs on a thread of its own, which its destructor stops through a pipe. Links
// are to be opened after the fixture has started the library.
struct Net {
    const char *name;
    bool udp;
    bool v6;
};

// The name becomes part of the test's name unchanged, so it may hold letters, digits and
// underscores and has to be unique within the suite.
inline std::string NetName(const ::testing::TestParamInfo<Net> &info) { return info.param.name; }

// Read it directly after the call under test, since a later library call may store a code of its
// own.
inline int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

inline QPR_ADDR_T Loopback(bool v6, uint16_t port) {
    QPR_ADDR_T addr{};
    QPR_MakeAddrByString(v6 ? QPR_AF_INET6 : QPR_AF_INET, v6 ? "::1" : "127.0.0.1", port, &addr);
    return addr;
}

inline COMMAND_LINK_PARAM MakeParam(uint32_t command, const Net &net, uint16_t port) {
    // Zeroing leaves the push flag and the client version at 0; tests that need them set them
    // afterwards.
    COMMAND_LINK_PARAM p{};
    p.nLinkMode = net.udp ? COMMAND_LINK_UDP : COMMAND_LINK_TCP;
    p.nCommand = command;
    p.nUserId = 0x11223344;
    // This is the lowest version in the header tests that gets 0x63 as the fifth header byte;
    // 0x0300209B still gets 0x5A.
    p.nDevVersion = 0x0300209C;
    p.struDevAddr = Loopback(net.v6, port);
    p.nConnectTimeOut = 2000;
    return p;
}

// Starts the library for the test and stops it afterwards.
class LibraryTest : public ::testing::Test {
protected:
    // A failed assertion here makes the framework skip the test body, but TearDown still runs and
    // calls Fini.
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    void TearDown() override { GetGlobalCtrl()->Fini(); }
};

// A simulator serving one transport and family.
inline std::unique_ptr<devsim::Simulator> StartSim(const Net &net) {
    devsim::Options o;
    o.address = net.v6 ? "::1" : "127.0.0.1";
    o.tcp = !net.udp;
    o.udp = net.udp;
    auto sim = std::make_unique<devsim::Simulator>(o);
    std::string error;
    // An ASSERT would not compile in a function that returns a value. After a failed start the
    // simulator is still returned, so the test is marked as failed and goes on.
    EXPECT_TRUE(sim->Start(&error)) << error;
    return sim;
}

inline uint16_t SimPort(const devsim::Simulator &sim, const Net &net) {
    return net.udp ? sim.UdpPort() : sim.TcpPort();
}

// What the receive callback saw.
struct Event {
    int32_t status;
    std::vector<uint8_t> bytes;
};

class Recorder {
public:
    // Static so that it fits a plain callback pointer; the recorder comes back through the user
    // argument, which must be non-null and must outlive the link that calls it.
    static int32_t CallBack(void *user, void *data, uint32_t length, int32_t status) {
        Recorder *self = static_cast<Recorder *>(user);
        const uint8_t *p = static_cast<const uint8_t *>(data);
        std::lock_guard<std::mutex> guard(self->m_lock);
        // The bytes are copied during the call, so the event does not depend on the caller's
        // buffer afterwards. A length of 0 gives an event with no bytes.
        self->m_events.push_back({status, std::vector<uint8_t>(p, p + length)});
        self->m_cond.notify_all();
        return self->m_result;
    }
    // Waits until `pred` holds for the events; false on time-out.
    bool WaitFor(const std::function<bool(const std::vector<Event> &)> &pred, int ms) {
        std::unique_lock<std::mutex> lock(m_lock);
        // The condition is tested before the first wait, so events that came earlier count. It
        // runs with the lock held and must not call Events, Data or CountStatus, which would lock
        // the same mutex again.
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(m_events); });
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }
    // All data bytes delivered with status 0, in order.
    std::vector<uint8_t> Data() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<uint8_t> all;
        for (const Event &e : m_events)
            if (e.status == 0) all.insert(all.end(), e.bytes.begin(), e.bytes.end());
        return all;
    }
    size_t CountStatus(int32_t status) {
        std::lock_guard<std::mutex> guard(m_lock);
        size_t n = 0;
        for (const Event &e : m_events) n += e.status == status ? 1 : 0;
        return n;
    }
    // The value is returned to the link from the callbacks that follow; without this call they
    // return 0.
    void SetResult(int32_t result) { m_result = result; }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Event> m_events;
    int32_t m_result = 0;
};

// Takes the list as an argument and no lock, so it can be used inside WaitFor. The test is "at
// least", because the split into events is not fixed: pieces of 60 and 50 bytes satisfy a size of
// 100.
inline bool DataSize(const std::vector<Event> &events, size_t size) {
    size_t n = 0;
    for (const Event &e : events) n += e.status == 0 ? e.bytes.size() : 0;
    return n >= size;
}

inline bool HasStatus(const std::vector<Event> &events, int32_t status) {
    for (const Event &e : events)
        if (e.status == status) return true;
    return false;
}

// Byte i of a simulator stream is (i & 0xFF).
inline bool IsPattern(const std::vector<uint8_t> &bytes) {
    // A lost byte shifts all that follow: without byte 10, index 10 holds 11 and the test fails.
    // An empty vector passes, and so does a gap of exactly 256 bytes, so the size needs a check of
    // its own.
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] != (uint8_t)(i & 0xFF)) return false;
    return true;
}

// A TCP peer on 127.0.0.1 that accepts one connection, waits for the first
// bytes of a request and answers with scripted pieces.
class ScriptedPeer {
public:
    explicit ScriptedPeer(std::vector<std::string> pieces, int pauseMs = 0)
        : m_pieces(std::move(pieces)), m_pauseMs(pauseMs) {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        // The port stays 0, so the system picks one and getsockname reads it back below.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        EXPECT_EQ(listen(m_listen, 1), 0);
        socklen_t len = sizeof(a);
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len);
        m_port = ntohs(a.sin_port);
        EXPECT_EQ(pipe(m_stop), 0);
        // The thread starts last because it uses the listening socket and the pipe. The socket is
        // already listening, so a client can connect as soon as the constructor returns.
        m_thread = std::thread([this] { Run(); });
    }
    ~ScriptedPeer() {
        // The byte is never read, so the pipe stays readable and each later poll in the thread
        // sees the stop as well.
        ssize_t n = write(m_stop[1], "x", 1);
        (void)n;
        // The join comes before the closes, since the thread may still be polling these
        // descriptors.
        m_thread.join();
        close(m_listen);
        close(m_stop[0]);
        close(m_stop[1]);
    }
    uint16_t Port() const { return m_port; }

private:
    bool WaitFor(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        // False stands for a time-out after five seconds, an error or a stop request; the stop
        // wins even when fd is ready too.
        return poll(fds, 2, 5000) > 0 && !(fds[1].revents & POLLIN);
    }
    void Run() {
        if (!WaitFor(m_listen)) return;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        char buf[4096];
        // One successful read is enough to start the answer; the request is not parsed or checked.
        if (WaitFor(fd) && recv(fd, buf, sizeof(buf), 0) > 0) {
            for (const std::string &piece : m_pieces) {
                // MSG_NOSIGNAL turns a write to a closed connection into an error return instead
                // of a signal that would end the test program.
                send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
                // The pause lets the client receive the pieces in separate reads.
                if (m_pauseMs) std::this_thread::sleep_for(std::chrono::milliseconds(m_pauseMs));
            }
        }
        // Keep the connection open until the test ends.
        pollfd p = {m_stop[0], POLLIN, 0};
        poll(&p, 1, 10000);
        close(fd);
    }

    std::vector<std::string> m_pieces;
    int m_pauseMs;
    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    uint16_t m_port = 0;
    std::thread m_thread;
};

}  // namespace linktest

#endif  // LINK_TEST_UTIL_H
