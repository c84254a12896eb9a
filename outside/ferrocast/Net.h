// Socket helpers of the sessions: non-blocking sockets, every wait a poll with a deadline that
// also watches the session's wake descriptor (Stop), so no call blocks beyond its limit.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace ferrocast {

using Clock = std::chrono::steady_clock;

struct PortRange {
    int low = 0, high = 0; // 0, 0: any port
};

// Local settings a session takes at Start (Ferrocast_SetLocalIP, port ranges).
struct NetSettings {
    bool hasLocalAddress = false;
    sockaddr_storage localAddress{}; // port 0
    PortRange tcp, udp;
};

enum class WaitResult { kReady, kTimeout, kWoken };

// Waits until fd has one of events, the deadline passes or wakeFd becomes readable.
WaitResult WaitFd(int fd, short events, Clock::time_point deadline, int wakeFd);

// Connects to host:port (any address the name resolves to, in order). Returns the connected
// non-blocking socket or -1 with error set (FERROCAST_ERR_*).
int ConnectTcp(const std::string &host, uint16_t port, const NetSettings &settings, Clock::time_point deadline,
               int wakeFd, int32_t &error);

// Sends all bytes; false with error set on failure, time-out or wake.
bool SendAll(int fd, const void *data, size_t length, Clock::time_point deadline, int wakeFd, int32_t &error);

// Binds a pair of UDP sockets of the family, RTP on an even port and RTCP on the next one.
bool OpenUdpPair(int family, const NetSettings &settings, int &rtpFd, int &rtcpFd, int &rtpPort, int32_t &error);

// Opens a UDP socket on port that has joined the group on the interface of localAddress.
int OpenMulticast(const std::string &group, int port, const sockaddr_storage &localAddress, int32_t &error);

// True when both hold the same IP address (ports ignored; IPv4-mapped IPv6 compares as IPv4).
bool SameAddress(const sockaddr_storage &a, const sockaddr_storage &b);

// Numeric address text into a socket address; false when not numeric.
bool ParseNumericAddress(const std::string &text, sockaddr_storage &out);

void CloseFd(int &fd);

} // namespace ferrocast
