/*
 * Opens and drives non-blocking sockets: TCP connections, UDP port pairs for RTP and RTCP, and
 * multicast receivers. ConnectTcp and SendAll wait through WaitFd, which ends on readiness, at the
 * deadline, or when the wake descriptor becomes readable, so another thread can interrupt them.
 * Settings come in as arguments and no state is kept here. A descriptor that is returned belongs
 * to the caller, while the failure paths close what they opened and report a FERROCAST_ERR number.
 */
#include "Net.h"

#include "Ferrocast.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ferrocast {

namespace {

// A deadline already past gives 0, which makes poll return at once. Long waits are cut to 60000 so
// the value fits an int; WaitFd then loops, so 90 seconds are waited as 60 and 30.
int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60000 ? 60000 : int(left);
}

// The family must already be set, since it selects the structure; anything but AF_INET is treated
// as IPv6.
void SetPort(sockaddr_storage &addr, uint16_t port) {
    if (addr.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in &>(addr).sin_port = htons(port);
    else
        reinterpret_cast<sockaddr_in6 &>(addr).sin6_port = htons(port);
}

uint16_t GetPort(const sockaddr_storage &addr) {
    return ntohs(addr.ss_family == AF_INET ? reinterpret_cast<const sockaddr_in &>(addr).sin_port
                                           : reinterpret_cast<const sockaddr_in6 &>(addr).sin6_port);
}

socklen_t AddrLen(const sockaddr_storage &addr) {
    return addr.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
}

// Any-address of the family, or the configured local address when it has that family.
sockaddr_storage LocalFor(int family, const NetSettings &settings) {
    sockaddr_storage addr{};
    if (settings.hasLocalAddress && settings.localAddress.ss_family == family) return settings.localAddress;
    addr.ss_family = sa_family_t(family);
    return addr;
}

// Non-blocking mode is what lets the deadline and the wake descriptor govern waits; SOCK_CLOEXEC
// keeps the socket out of programs started by exec.
int NewSocket(int family, int type) { return socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Binds fd to a port of the range (any port when the range is empty).
bool BindInRange(int fd, sockaddr_storage local, const PortRange &range) {
    if (range.low == 0 && range.high == 0) {
        SetPort(local, 0);
        return bind(fd, reinterpret_cast<sockaddr *>(&local), AddrLen(local)) == 0;
    }
    // The counter is an int because a 16-bit one would wrap from 65535 to 0 and never pass a high
    // end of 65535.
    for (int port = range.low; port <= range.high; ++port) {
        SetPort(local, uint16_t(port));
        if (bind(fd, reinterpret_cast<sockaddr *>(&local), AddrLen(local)) == 0) return true;
    }
    return false;
}

} // namespace

// Setting -1 makes a second call on the same variable do nothing, so a reused descriptor number is
// not closed by mistake.
void CloseFd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// A wake-up takes priority over readiness. The wake descriptor is not read here, so it stays
// readable and also ends later waits. A poll failure other than EINTR is reported as kWoken too.
WaitResult WaitFd(int fd, short events, Clock::time_point deadline, int wakeFd) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(fds, wakeFd >= 0 ? 2 : 1, RemainingMs(deadline));
        if (n < 0) {
            if (errno == EINTR) continue;
            return WaitResult::kWoken;
        }
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return WaitResult::kWoken;
        // Errors and hang-ups also set revents, so kReady only means that the next call on fd will
        // not have to wait.
        if (fds[0].revents) return WaitResult::kReady;
        // Poll may also return because the wait was cut to 60 seconds, so only the clock decides
        // on a timeout.
        if (Clock::now() >= deadline) return WaitResult::kTimeout;
    }
}

// Tries IPv4 before IPv6 and does no name lookup. The port stays 0, and after a failure so does
// the family.
bool ParseNumericAddress(const std::string &text, sockaddr_storage &out) {
    out = sockaddr_storage{};
    auto *v4 = reinterpret_cast<sockaddr_in *>(&out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        return true;
    }
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&out);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        return true;
    }
    return false;
}

// Tries the resolved addresses in order and returns the first that connects. They share one
// deadline, so a slow address leaves less time for the next.
int ConnectTcp(const std::string &host, uint16_t port, const NetSettings &settings, Clock::time_point deadline,
               int wakeFd, int32_t &error) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
        error = FERROCAST_ERR_RESOLVE;
        return -1;
    }
    // The answer if no address connects, unless a failed bind or a wake-up replaces it.
    error = FERROCAST_ERR_CONNECT;
    int result = -1;
    for (addrinfo *ai = list; ai && result < 0; ai = ai->ai_next) {
        int fd = NewSocket(ai->ai_family, SOCK_STREAM);
        if (fd < 0) continue;
        // Without a configured address of this family or a port range, binding is left to connect,
        // which picks both.
        bool needBind = (settings.hasLocalAddress && settings.localAddress.ss_family == ai->ai_family) ||
                        settings.tcp.low != 0 || settings.tcp.high != 0;
        if (needBind && !BindInRange(fd, LocalFor(ai->ai_family, settings), settings.tcp)) {
            error = FERROCAST_ERR_SOCKET;
            close(fd);
            continue;
        }
        // EINPROGRESS is the normal start of a non-blocking connect; its outcome is collected
        // after the wait.
        if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0 && errno != EINPROGRESS) {
            close(fd);
            continue;
        }
        WaitResult w = WaitFd(fd, POLLOUT, deadline, wakeFd);
        int soError = 0;
        socklen_t len = sizeof soError;
        // A refused connection also makes the socket writable, so SO_ERROR has to tell success
        // from failure.
        if (w == WaitResult::kReady && getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
            result = fd;
            break;
        }
        close(fd);
        // A wake-up ends the whole attempt, while a refusal or timeout only moves on to the next
        // address.
        if (w == WaitResult::kWoken) {
            error = FERROCAST_ERR_STOPPED;
            break;
        }
    }
    freeaddrinfo(list);
    if (result >= 0) {
        int one = 1;
        // Small requests go out at once instead of being held back to be merged with later data.
        setsockopt(result, IPPROTO_TCP, 1 /* TCP_NODELAY */, &one, sizeof one);
        error = FERROCAST_ERR_NONE;
    }
    return result;
}

// Continues after partial sends: if 600 of 1000 bytes are taken, p moves by 600 and 400 remain.
// After a failure part of the data may already be sent, so the stream cannot simply carry on with
// a new message.
bool SendAll(int fd, const void *data, size_t length, Clock::time_point deadline, int wakeFd, int32_t &error) {
    const auto *p = static_cast<const uint8_t *>(data);
    while (length > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
        // SIGPIPE that could end the process.
        ssize_t n = send(fd, p, length, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            length -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The send buffer is full, so wait for room and try the same bytes again.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            WaitResult w = WaitFd(fd, POLLOUT, deadline, wakeFd);
            if (w == WaitResult::kReady) continue;
            error = w == WaitResult::kWoken ? FERROCAST_ERR_STOPPED : FERROCAST_ERR_TIMEOUT;
            return false;
        }
        error = FERROCAST_ERR_NETWORK;
        return false;
    }
    return true;
}

// Gives an even RTP port and the next higher one for RTCP. On failure both descriptors are -1 and
// rtpPort is left as it was.
bool OpenUdpPair(int family, const NetSettings &settings, int &rtpFd, int &rtcpFd, int &rtpPort, int32_t &error) {
    rtpFd = rtcpFd = -1;
    sockaddr_storage local = LocalFor(family, settings);
    const bool anyPort = settings.udp.low == 0 && settings.udp.high == 0;
    // Rounds the low end up to an even port: 5001 becomes 5002 and 5000 stays. A range of 5001 to
    // 5005 then offers the pairs 5002/5003 and 5004/5005.
    int first = anyPort ? 0 : (settings.udp.low + 1) & ~1;
    // Any port: let the system pick the RTP port and take the next one for RTCP; retry when the
    // pick is odd or its neighbour is taken.
    for (int attempt = 0; anyPort ? attempt < 64 : first + 2 * attempt + 1 <= settings.udp.high; ++attempt) {
        // Each attempt takes fresh sockets, because one that is already bound cannot be bound to
        // another port.
        int a = NewSocket(family, SOCK_DGRAM);
        int b = NewSocket(family, SOCK_DGRAM);
        if (a < 0 || b < 0) {
            if (a >= 0) close(a);
            if (b >= 0) close(b);
            break;
        }
        SetPort(local, uint16_t(anyPort ? 0 : first + 2 * attempt));
        if (bind(a, reinterpret_cast<sockaddr *>(&local), AddrLen(local)) == 0) {
            sockaddr_storage bound{};
            socklen_t len = sizeof bound;
            // With port 0 the system chose the number, so it has to be read back before the
            // neighbour can be tried.
            getsockname(a, reinterpret_cast<sockaddr *>(&bound), &len);
            int port = GetPort(bound);
            if (port % 2 == 0 && port < 65535) {
                SetPort(local, uint16_t(port + 1));
                if (bind(b, reinterpret_cast<sockaddr *>(&local), AddrLen(local)) == 0) {
                    // Asks for 1 MiB to absorb bursts on the RTP socket. The result is not
                    // checked, as a smaller buffer does not prevent reception.
                    int size = 1 << 20;
                    setsockopt(a, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
                    rtpFd = a;
                    rtcpFd = b;
                    rtpPort = port;
                    return true;
                }
            }
        }
        close(a);
        close(b);
    }
    error = FERROCAST_ERR_SOCKET;
    return false;
}

// The group must be a numeric address. A localAddress of another family than the group leaves the
// choice of interface to the system.
int OpenMulticast(const std::string &group, int port, const sockaddr_storage &localAddress, int32_t &error) {
    error = FERROCAST_ERR_SOCKET;
    sockaddr_storage groupAddr;
    if (!ParseNumericAddress(group, groupAddr)) {
        error = FERROCAST_ERR_BAD_TRANSPORT;
        return -1;
    }
    int fd = NewSocket(groupAddr.ss_family, SOCK_DGRAM);
    if (fd < 0) return -1;
    int one = 1;
    // Must come before bind; it lets several sockets on this machine use the same group and port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Bound to the group itself: only datagrams sent to the group arrive on this socket.
    sockaddr_storage bindAddr = groupAddr;
    SetPort(bindAddr, uint16_t(port));
    bool joined = false;
    if (bind(fd, reinterpret_cast<sockaddr *>(&bindAddr), AddrLen(bindAddr)) == 0) {
        if (groupAddr.ss_family == AF_INET) {
            ip_mreq req{};
            req.imr_multiaddr = reinterpret_cast<sockaddr_in &>(groupAddr).sin_addr;
            if (localAddress.ss_family == AF_INET)
                req.imr_interface = reinterpret_cast<const sockaddr_in &>(localAddress).sin_addr;
            // IN_MULTICAST expects host byte order, hence ntohl. An address outside the multicast
            // range is not joined and ends in FERROCAST_ERR_SOCKET.
            joined = IN_MULTICAST(ntohl(req.imr_multiaddr.s_addr)) &&
                     setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0;
        } else {
            ipv6_mreq req{};
            req.ipv6mr_multiaddr = reinterpret_cast<sockaddr_in6 &>(groupAddr).sin6_addr;
            // IPv6 names the interface by index, which the scope id holds; 0 lets the system
            // choose.
            if (localAddress.ss_family == AF_INET6)
                req.ipv6mr_interface = reinterpret_cast<const sockaddr_in6 &>(localAddress).sin6_scope_id;
            joined = IN6_IS_ADDR_MULTICAST(&req.ipv6mr_multiaddr) &&
                     setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &req, sizeof req) == 0;
        }
    }
    if (!joined) {
        close(fd);
        return -1;
    }
    error = FERROCAST_ERR_NONE;
    return fd;
}

// Compares addresses without their ports. An IPv4 address equals its IPv4-mapped IPv6 form, which
// is how a dual-stack socket reports an IPv4 peer.
bool SameAddress(const sockaddr_storage &a, const sockaddr_storage &b) {
    auto v4 = [](const sockaddr_storage &s, in_addr &out) {
        if (s.ss_family == AF_INET) {
            out = reinterpret_cast<const sockaddr_in &>(s).sin_addr;
            return true;
        }
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(s).sin6_addr;
        if (s.ss_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&v6)) {
            // The last four of the 16 bytes hold the IPv4 address, already in network order like
            // in_addr.
            memcpy(&out, v6.s6_addr + 12, 4);
            return true;
        }
        return false;
    };
    in_addr x{}, y{};
    bool xa = v4(a, x), ya = v4(b, y);
    // Once one side is IPv4, the other must be as well; only two genuine IPv6 addresses reach the
    // comparison of all 16 bytes.
    if (xa || ya) return xa && ya && x.s_addr == y.s_addr;
    if (a.ss_family != AF_INET6 || b.ss_family != AF_INET6) return false;
    return memcmp(&reinterpret_cast<const sockaddr_in6 &>(a).sin6_addr,
                  &reinterpret_cast<const sockaddr_in6 &>(b).sin6_addr, sizeof(in6_addr)) == 0;
}

} // namespace ferrocast
