// Hex texts and a small blocking loopback client for the simulator tests.
#ifndef DEVSIM_TEST_UTIL_H
#define DEVSIM_TEST_UTIL_H

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>
#include "common/HexBytes.h"

namespace devsimtest {

using testhex::Hex;
using testhex::ToHex;

// A connected socket to the simulator, closed by the destructor.
class Client {
public:
    Client(const char *address, uint16_t port, int type = SOCK_STREAM) : m_datagram(type == SOCK_DGRAM) {
        sockaddr_storage ss{};
        socklen_t len;
        auto *v4 = reinterpret_cast<sockaddr_in *>(&ss);
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&ss);
        if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(port);
            len = sizeof(*v4);
        } else {
            inet_pton(AF_INET6, address, &v6->sin6_addr);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(port);
            len = sizeof(*v6);
        }
        m_fd = socket(ss.ss_family, type, 0);
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr *>(&ss), len) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Client() {
        if (m_fd >= 0) close(m_fd);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    bool Send(const std::vector<uint8_t> &bytes) {
        return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t)bytes.size();
    }
    // Reads up to `n` bytes (one datagram on UDP), giving up after `ms` of
    // silence. `*end` tells why fewer came: 0 time-out, 1 closed, 2 reset/error.
    std::vector<uint8_t> Recv(size_t n, int ms, int *end = nullptr) {
        std::vector<uint8_t> out;
        int reason = 0;
        while (out.size() < n) {
            pollfd p = {m_fd, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            std::vector<uint8_t> piece(n - out.size());
            ssize_t r = recv(m_fd, piece.data(), piece.size(), 0);
            if (r == 0) {
                reason = 1;
                break;
            }
            if (r < 0) {
                reason = 2;
                break;
            }
            out.insert(out.end(), piece.begin(), piece.begin() + r);
            if (m_datagram) break;
        }
        if (end) *end = reason;
        return out;
    }

private:
    int m_fd = -1;
    bool m_datagram;
};

}  // namespace devsimtest

#endif  // DEVSIM_TEST_UTIL_H
