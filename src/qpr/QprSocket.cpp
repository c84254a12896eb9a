// Socket layer: address records, sockets with time-limited waits, select,
// multicast, options, name resolution and the local adapter list.
//
// Every single-socket wait uses poll (no descriptor limit); select itself is
// only offered for callers that hand in their own sets. Sends always carry
// MSG_NOSIGNAL so that a closed peer gives an error instead of a signal.
#include "QprSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/if_packet.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "QprAsyncIO.h"
#include "QprStartup.h"
#include "QprUtil.h"

namespace {

// Translates between the runtime's own address records and the system's socket structures, and
// wraps the socket calls around them. A call that takes or gives an address passes through ToSys
// or FromSys, and records hold ports and IPv4 words in network byte order throughout. Calls with a
// time limit turn it into one monotonic deadline, then alternate WaitSocket with a socket call, so
// retries never extend the limit. Most failures come back as QPR_ERROR, null or an invalid socket
// with the cause in errno, which is why several paths save errno around clean-up. Address-info and
// adapter results are heap lists that the caller releases with the matching free function.
std::atomic<bool> g_networkStarted{false};

// ---- address record <-> system socket address ----------------------------------

bool ToSys(const QPR_ADDR_T *addr, sockaddr_storage *ss, socklen_t *len) {
    // Clearing the whole storage first leaves the padding bytes of the IPv4 form zero, whatever
    // the stack held before.
    memset(ss, 0, sizeof(*ss));
    if (addr->family == QPR_AF_INET) {
        auto *sin = reinterpret_cast<sockaddr_in *>(ss);
        sin->sin_family = AF_INET;
        // No byte swap here: the record already keeps its port in network order. Port 80 was
        // stored as htons(80) by the address makers, and a second htons would send it out as 20480
        // on a little-endian machine.
        sin->sin_port = addr->port;
        sin->sin_addr.s_addr = addr->addr4;
        *len = sizeof(sockaddr_in);
        return true;
    }
    if (addr->family == QPR_AF_INET6) {
        auto *sin6 = reinterpret_cast<sockaddr_in6 *>(ss);
        sin6->sin6_family = AF_INET6;
        sin6->sin6_port = addr->port;
        sin6->sin6_flowinfo = addr->flowInfo;
        memcpy(&sin6->sin6_addr, addr->addr6, 16);
        sin6->sin6_scope_id = addr->scopeId;
        *len = sizeof(sockaddr_in6);
        return true;
    }
    // For an unknown family the length is not set, so callers must test the result before they use
    // either output.
    errno = EAFNOSUPPORT;
    return false;
}

// The family field decides how many bytes are read, so the source must hold a full sockaddr_in or
// sockaddr_in6 for those families. For other families just the family number is kept and the rest
// of the record stays zero.
void FromSys(const sockaddr *sa, QPR_ADDR_T *out) {
    memset(out, 0, sizeof(*out));
    if (sa->sa_family == AF_INET) {
        auto *sin = reinterpret_cast<const sockaddr_in *>(sa);
        out->family = QPR_AF_INET;
        out->port = sin->sin_port;
        out->addr4 = sin->sin_addr.s_addr;
    } else if (sa->sa_family == AF_INET6) {
        auto *sin6 = reinterpret_cast<const sockaddr_in6 *>(sa);
        out->family = QPR_AF_INET6;
        out->port = sin6->sin6_port;
        out->flowInfo = sin6->sin6_flowinfo;
        memcpy(out->addr6, &sin6->sin6_addr, 16);
        out->scopeId = sin6->sin6_scope_id;
    } else {
        out->family = sa->sa_family;
    }
}

// Maps the IPv6 constant alone; other values pass through as they are. IPv4 sockets and look-ups
// therefore depend on QPR_AF_INET having the same value as the system's AF_INET.
int SysFamily(int32_t family) { return family == QPR_AF_INET6 ? AF_INET6 : family; }

// ---- waiting ---------------------------------------------------------------------

int64_t NowMs() {
    // The monotonic clock does not jump when the wall clock is set, so a deadline built on it
    // stays valid. A limit of 200 ms taken at 5000 gives the deadline 5200, which is compared with
    // later readings of this same clock.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Microsecond twin of NowMs, for QPR_SelectEx, whose timeval would lose precision in milliseconds.
int64_t NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

// Deadline of a time limit in ms; -1 (any negative limit) means none.
int64_t DeadlineOf(int32_t timeoutMs) { return timeoutMs < 0 ? -1 : NowMs() + timeoutMs; }

// Waits until the socket is ready for `events` or the deadline passes.
// 1 ready (including error and hang-up, which the next call reports),
// 0 time-out (errno ETIMEDOUT), -1 poll failure.
int WaitSocket(int fd, short events, int64_t deadline) {
    // poll ignores a negative descriptor and would simply sleep until the time ran out, so it is
    // reported as an error up front.
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    for (;;) {
        // The wait is worked out afresh on each pass, so an interrupted poll continues with what
        // is left and not with the full limit. With the deadline at 5200 and the clock at 5150,
        // poll gets 50; at 5200 or later it gets 0 and just looks at the socket once. The cap
        // keeps a long remainder within poll's int argument.
        int wait = -1;
        if (deadline >= 0) {
            int64_t left = deadline - NowMs();
            wait = left > 0 ? (int)(left > 0x7fffffff ? 0x7fffffff : left) : 0;
        }
        pollfd p{fd, events, 0};
        int rc = poll(&p, 1, wait);
        if (rc > 0) {
            // poll counts a descriptor that is not open as ready. Passing that on as 1 would make
            // the caller go ahead on a dead descriptor, so it becomes EBADF.
            if (p.revents & POLLNVAL) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (rc == 0) {
            if (deadline < 0) continue;
            // poll can return 0 while time remains, for example after a capped wait. The clock
            // decides whether the limit has really passed.
            if (NowMs() < deadline) continue;
            errno = ETIMEDOUT;
            return 0;
        }
        // A signal only restarts the loop; other poll errors go to the caller with errno as poll
        // left it.
        if (errno != EINTR) return -1;
    }
}

// Lets the transfer loops stop after a call that made no progress. A negative deadline means no
// limit and so does not expire.
bool Expired(int64_t deadline) { return deadline >= 0 && NowMs() >= deadline; }

// For options whose value is a plain int. Options with a structure, such as timeouts and linger,
// call setsockopt themselves.
int SetOpt(QPR_SOCK_T sock, int level, int name, int value) {
    return setsockopt(sock, level, name, &value, sizeof(value)) == 0 ? 0 : QPR_ERROR;
}

// The value is read into a local int and copied out on success, so a failed call leaves the
// caller's variable as it was.
int GetOpt(QPR_SOCK_T sock, int level, int name, int32_t *value) {
    if (!value) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    int v = 0;
    socklen_t len = sizeof(v);
    if (getsockopt(sock, level, name, &v, &len) != 0) return QPR_ERROR;
    *value = v;
    return 0;
}

// Reads the current flags and changes the one bit, because F_SETFL replaces the whole set and
// would otherwise drop flags such as O_APPEND. The second call is skipped when the mode is already
// right.
int SetNonBlockFlag(int fd, bool nonBlocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return QPR_ERROR;
    int want = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (want != flags && fcntl(fd, F_SETFL, want) != 0) return QPR_ERROR;
    return 0;
}

// ---- text forms of addresses --------------------------------------------------------

bool ParseIPv4(const char *text, uint8_t out[4], const char **end) {
    const char *p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (*p != '.') return false;
            ++p;
        }
        if (*p < '0' || *p > '9') return false;
        unsigned value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (unsigned)(*p - '0');
            // Tested after each digit, so a long run of digits stops at the first value above 255
            // and cannot overflow.
            if (value > 255) return false;
            ++p;
        }
        out[part] = (uint8_t)value;
    }
    *end = p;
    return true;
}

// The -1 for other characters, the terminating zero included, is what ends the digit scan in
// ParseIPv6.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// RFC 4291 section 2.2 text forms.
bool ParseIPv6(const char *text, uint8_t out[16]) {
    // Groups are collected left to right without regard to the gap; where "::" stood is remembered
    // in `gap`, and the groups after it are moved to the end once the count is known.
    uint16_t groups[8] = {0};
    int count = 0;
    int gap = -1;  // index of the group where "::" stands
    const char *p = text;
    // A leading colon is valid only as part of "::". The text "::" alone ends here with no groups
    // and becomes sixteen zero bytes.
    if (p[0] == ':') {
        if (p[1] != ':') return false;
        gap = 0;
        p += 2;
        if (*p == '\0') goto done;
    }
    for (;;) {
        // A dotted IPv4 tail takes the place of the last two groups.
        const char *q = p;
        while (HexValue(*q) >= 0) ++q;
        if (*q == '.') {
            // The tail needs two free groups of the eight, so at most six may come before it.
            if (count > 6) return false;
            uint8_t v4[4];
            const char *end = nullptr;
            if (!ParseIPv4(p, v4, &end) || *end != '\0') return false;
            groups[count++] = (uint16_t)(v4[0] << 8 | v4[1]);
            groups[count++] = (uint16_t)(v4[2] << 8 | v4[3]);
            break;
        }
        int digits = (int)(q - p);
        // Refuses an empty group (as in ":::"), more than four hex digits and a ninth group. The
        // last test also keeps the write to `groups` in bounds.
        if (digits < 1 || digits > 4 || count >= 8) return false;
        unsigned value = 0;
        for (; p < q; ++p) value = value * 16 + (unsigned)HexValue(*p);
        groups[count++] = (uint16_t)value;
        if (*p == '\0') break;
        if (*p != ':') return false;
        ++p;
        if (*p == ':') {
            // A second "::" would leave the length of both gaps undecided, so just one is allowed.
            if (gap >= 0) return false;
            gap = count;
            ++p;
            if (*p == '\0') break;
        } else if (*p == '\0') {
            // A single colon at the end, as in "1:2:", has no group after it and is refused, while
            // "1::" ended in the branch above.
            return false;
        }
    }
done:
    if (gap >= 0) {
        // "::" must stand for at least one group, so eight written groups plus a gap are refused.
        if (count > 7) return false;
        // Spreads the groups around the gap. For "fe80::1" count is 2 and gap is 1, so tail is 1:
        // fe80 goes to index 0, 1 goes to index 8 - 1 + 0 = 7, and the six groups between stay
        // zero.
        int tail = count - gap;
        uint16_t full[8] = {0};
        for (int i = 0; i < gap; ++i) full[i] = groups[i];
        for (int i = 0; i < tail; ++i) full[8 - tail + i] = groups[gap + i];
        memcpy(groups, full, sizeof(groups));
    } else if (count != 8) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = (uint8_t)(groups[i] >> 8);
        out[2 * i + 1] = (uint8_t)(groups[i] & 0xff);
    }
    return true;
}

// Writes the text form into `buf` (at least 64 bytes); gives its length.
int FormatIPv6(const uint8_t *b, char *buf) {
    uint16_t g[8];
    for (int i = 0; i < 8; ++i) g[i] = (uint16_t)(b[2 * i] << 8 | b[2 * i + 1]);
    // Finds the longest run of zero groups, which will be written as "::". The strict comparison
    // below keeps the first of two equally long runs: in 1:0:0:2:0:0:3:4 the run at index 1 wins
    // over the one at index 4.
    int bestStart = -1, bestLen = 0;
    for (int i = 0; i < 8;) {
        if (g[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && g[j] == 0) ++j;
        if (j - i > bestLen) {
            bestStart = i;
            bestLen = j - i;
        }
        i = j;
    }
    // A single zero group is written as "0" and not shortened.
    if (bestLen < 2) bestStart = -1;
    bool dotted = bestStart == 0 && (bestLen == 6 || (bestLen == 5 && g[5] == 0xffff));
    int n = 0;
    int last = dotted ? 6 : 8;
    // In the middle of an address the group before the run has already written one colon, and the
    // run adds the second. A run at the start has no group before it, so its first colon is
    // written here.
    if (bestStart == 0) n += sprintf(buf + n, ":");
    for (int i = 0; i < last; ++i) {
        if (bestStart >= 0 && i >= bestStart && i < bestStart + bestLen) {
            if (i == bestStart) n += sprintf(buf + n, ":");
            continue;
        }
        n += sprintf(buf + n, "%x", g[i]);
        if (i + 1 < 8) n += sprintf(buf + n, ":");
    }
    if (dotted) n += sprintf(buf + n, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
    return n;
}

// ---- adapter list -----------------------------------------------------------------------

QPR_IPADDR_NODE_T *NewNode(QPR_IPADDR_NODE_T **head) {
    // calloc leaves the fields and the next pointer zero, so the node is a valid list end at once.
    // It is appended, which keeps addresses in the order the system reported them; QPR_GetMacAddr
    // looks at the first one.
    auto *node = static_cast<QPR_IPADDR_NODE_T *>(calloc(1, sizeof(QPR_IPADDR_NODE_T)));
    if (!node) return nullptr;
    QPR_IPADDR_NODE_T **tail = head;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return node;
}

void FreeNodes(QPR_IPADDR_NODE_T *node) {
    while (node) {
        QPR_IPADDR_NODE_T *next = node->next;
        free(node);
        node = next;
    }
}

void Ipv4Text(const sockaddr *sa, char *out) {
    if (sa && sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, out, QPR_IPADDR_TEXT_LEN);
    } else {
        snprintf(out, QPR_IPADDR_TEXT_LEN, "0.0.0.0");
    }
}

// Cuts text that is too long and always ends it with a zero; a null source gives an empty string.
void CopyText(char *dst, size_t cap, const char *src) {
    snprintf(dst, cap, "%s", src ? src : "");
}

// Adds the default gateways of `adapter` found in the kernel's IPv4 routing
// table text (columns: Iface Destination Gateway Flags RefCnt Use Metric Mask).
bool AddGateways(QPR_ADAPTER_INFO_T *adapter, const char *routeText) {
    // No routing table means no gateways, not a failure. The function gives false just when memory
    // runs out.
    if (!routeText) return true;
    const char *line = strchr(routeText, '\n');  // skip the heading
    while (line && *line) {
        ++line;
        char iface[64];
        unsigned dest = 0, gw = 0, flags = 0, mask = 0;
        int refCnt, use, metric;
        // All eight columns must be read for a line to count, so short lines and the empty text
        // after the last newline are passed over. The width in %63s keeps a long name inside
        // `iface`.
        if (sscanf(line, "%63s %x %x %x %d %d %d %x", iface, &dest, &gw, &flags, &refCnt, &use, &metric, &mask) == 8 &&
            strcmp(iface, adapter->name) == 0 && dest == 0 && (flags & 0x2) != 0) {
            QPR_IPADDR_NODE_T *node = NewNode(&adapter->gatewayList);
            if (!node) return false;
            // The hex word is in the machine's own order, so storing it unchanged restores the
            // network-order bytes. On a little-endian machine 0101A8C0 is laid out as C0 A8 01 01,
            // which prints as 192.168.1.1.
            in_addr a{};
            a.s_addr = gw;  // the table prints the address word as stored
            inet_ntop(AF_INET, &a, node->v4.addr, QPR_IPADDR_TEXT_LEN);
            a.s_addr = mask;
            inet_ntop(AF_INET, &a, node->v4.mask, QPR_IPADDR_TEXT_LEN);
        }
        line = strchr(line, '\n');
    }
    return true;
}

std::string ReadRouteTable() {
    std::string text;
    // The file is read until fread gives nothing, since files under /proc do not report a usable
    // size. If it cannot be opened the text is empty, and QPR_GetAdapterList then builds the list
    // without gateways.
    FILE *f = fopen("/proc/net/route", "re");
    if (!f) return text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
    fclose(f);
    return text;
}

}  // namespace

// The length is output only and is not read as a capacity: the caller's area must have room for a
// sockaddr_in or sockaddr_in6, as the record's family requires. On failure both outputs stay
// untouched.
int32_t QprAddrToSys(const QPR_ADDR_T *addr, void *sysAddr, uint32_t *sysLen) {
    if (!addr || !sysAddr || !sysLen) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len;
    if (!ToSys(addr, &ss, &len)) return QPR_ERROR;
    memcpy(sysAddr, &ss, len);
    *sysLen = len;
    return 0;
}

void QprAddrFromSys(const void *sysAddr, QPR_ADDR_T *addr) {
    if (sysAddr && addr) FromSys(static_cast<const sockaddr *>(sysAddr), addr);
}

// ---- socket layer start and stop ---------------------------------------------------------

int32_t QPR_InitNetwork() {
    // Nothing to start on POSIX beyond remembering that the layer is up;
    // sends use MSG_NOSIGNAL so no process-wide signal setting is needed.
    g_networkStarted.store(true);
    return 0;
}

int32_t QPR_FiniNetwork() {
    g_networkStarted.store(false);
    return 0;
}

// ---- sockets --------------------------------------------------------------------------------

QPR_SOCK_T QPR_CreateSocket(int32_t family, int32_t type, int32_t protocol) {
    // The close-on-exec flag is set in the same call, so a program started by another thread at
    // that moment cannot inherit the socket.
    int fd = socket(SysFamily(family), type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? QPR_INVALID_SOCKET : fd;
}

int32_t QPR_CloseSocket(QPR_SOCK_T sock, int32_t shutdownFirst) {
    if (sock < 0) {
        errno = EBADF;
        return QPR_ERROR;
    }
    // Operations pending on the socket in a completion queue fail first, so
    // that none of them can touch the descriptor once it is closed.
    QprAsyncIODetachHandle(sock);
    // The result is ignored because shutdown fails on a socket that is not connected, and the
    // descriptor must be closed all the same. Unlike close, shutdown ends the connection even if
    // duplicates of the descriptor are still open.
    if (shutdownFirst) shutdown(sock, SHUT_RDWR);
    return close(sock) == 0 ? 0 : QPR_ERROR;
}

int32_t QPR_ShutDown(QPR_SOCK_T sock, int32_t direction) {
    int how = direction == QPR_SHUT_RD ? SHUT_RD : direction == QPR_SHUT_WR ? SHUT_WR : SHUT_RDWR;
    // The choice above turns an unknown number into SHUT_RDWR, so the range is checked before
    // `how` is used; 7, for example, is refused and does not close both directions.
    if (direction < 0 || direction > 2) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    return shutdown(sock, how) == 0 ? 0 : QPR_ERROR;
}

int32_t QPR_Bind(QPR_SOCK_T sock, const QPR_ADDR_T *addr) {
    if (!addr) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len;
    if (!ToSys(addr, &ss, &len)) return QPR_ERROR;
    return bind(sock, reinterpret_cast<sockaddr *>(&ss), len) == 0 ? 0 : QPR_ERROR;
}

int32_t QPR_Listen(QPR_SOCK_T sock, int32_t backlog) { return listen(sock, backlog) == 0 ? 0 : QPR_ERROR; }

QPR_SOCK_T QPR_Accept(QPR_SOCK_T sock, QPR_ADDR_T *peer, int32_t timeoutMs) {
    // A negative limit skips the wait and leaves it to accept itself. On time-out errno is
    // ETIMEDOUT, as set by WaitSocket.
    if (timeoutMs >= 0 && WaitSocket(sock, POLLIN, DeadlineOf(timeoutMs)) <= 0) return QPR_INVALID_SOCKET;
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    int fd;
    do {
        // The accepted socket does not take over close-on-exec from the listening one, so the flag
        // is asked for again here.
        fd = accept4(sock, reinterpret_cast<sockaddr *>(&ss), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return QPR_INVALID_SOCKET;
    if (peer) FromSys(reinterpret_cast<sockaddr *>(&ss), peer);
    return fd;
}

int32_t QPR_ConnectWithTimeOut(QPR_SOCK_T sock, const QPR_ADDR_T *addr, int32_t timeoutMs) {
    if (!addr) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len;
    if (!ToSys(addr, &ss, &len)) return QPR_ERROR;
    const sockaddr *sa = reinterpret_cast<sockaddr *>(&ss);
    if (timeoutMs < 0) {
        if (connect(sock, sa, len) == 0) return 0;
        if (errno != EINTR) return QPR_ERROR;
        // Interrupted: the connect goes on; wait for its outcome.
        if (WaitSocket(sock, POLLOUT, -1) <= 0) return QPR_ERROR;
        // Writability only says that the connect has finished. Whether it worked is held in
        // SO_ERROR: 0 for success, otherwise the error number, which is moved to errno.
        int err = 0;
        socklen_t elen = sizeof(err);
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) return QPR_ERROR;
        errno = err;
        return err == 0 ? 0 : QPR_ERROR;
    }
    // A blocking connect has no time limit of its own. In non-blocking mode it returns at once
    // with EINPROGRESS and the wait below sets the limit.
    if (SetNonBlockFlag(sock, true) != 0) return QPR_ERROR;
    int result = QPR_ERROR;
    if (connect(sock, sa, len) == 0) {
        result = 0;
    } else if (errno != EINPROGRESS && errno != EINTR) {
        // Refused or unreachable at once: the cause stays in errno.
    } else {
        int rc = WaitSocket(sock, POLLOUT, DeadlineOf(timeoutMs));
        if (rc > 0) {
            int err = 0;
            socklen_t elen = sizeof(err);
            if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &elen) != 0) err = errno;
            if (err != 0) {
                QPR_OutputDebug("rtdiag !!! QPR_ConnectWithTimeOut getsockopt !iError return error, %d, Error\n", err);
                errno = err;
            } else {
                result = 0;
            }
        } else if (rc < 0) {
            QPR_OutputDebug("rtdiag !!! QPR_ConnectWithTimeOut select/poll return error, %d, Error\n", errno);
        } else {
            // A time-out is told apart from a real failure by errno: the result is QPR_ERROR in
            // both cases, but errno is 0 here.
            errno = 0;
        }
    }
    // Leaving through this one point puts the socket into blocking mode on success and failure
    // alike, whatever mode it had on entry. errno is kept across that call because it carries the
    // outcome.
    int saved = errno;
    SetNonBlockFlag(sock, false);
    errno = saved;
    return result;
}

// Common body of join and leave, which need the same record and differ in the option name. The
// group's family picks the branch; an IPv4 group also needs the local address, which names the
// interface, while for IPv6 `local` is not looked at and may be null.
static int32_t Membership(QPR_SOCK_T sock, const QPR_ADDR_T *local, const QPR_ADDR_T *group, bool join) {
    if (!group) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    if (group->family == QPR_AF_INET) {
        if (!local) {
            errno = EINVAL;
            return QPR_ERROR;
        }
        ip_mreq m{};
        m.imr_multiaddr.s_addr = group->addr4;
        m.imr_interface.s_addr = local->addr4;
        return setsockopt(sock, IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &m, sizeof(m)) == 0
                   ? 0
                   : QPR_ERROR;
    }
    if (group->family == QPR_AF_INET6) {
        ipv6_mreq m{};
        memcpy(&m.ipv6mr_multiaddr, group->addr6, 16);
        m.ipv6mr_interface = group->flowInfo;
        return setsockopt(sock, IPPROTO_IPV6, join ? IPV6_ADD_MEMBERSHIP : IPV6_DROP_MEMBERSHIP, &m, sizeof(m)) == 0
                   ? 0
                   : QPR_ERROR;
    }
    errno = EAFNOSUPPORT;
    return QPR_ERROR;
}

int32_t QPR_JoinMultiCastGroup(QPR_SOCK_T sock, const QPR_ADDR_T *local, const QPR_ADDR_T *group) {
    return Membership(sock, local, group, true);
}

int32_t QPR_LeaveMultiCastGroup(QPR_SOCK_T sock, const QPR_ADDR_T *local, const QPR_ADDR_T *group) {
    return Membership(sock, local, group, false);
}

int32_t QPR_SetNonBlock(QPR_SOCK_T sock, int32_t on) { return SetNonBlockFlag(sock, on != 0); }

int32_t QPR_Send(QPR_SOCK_T sock, const void *data, int32_t length) {
    if (!data || length < 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // One send call with no retry: the result may be less than the length, and an interrupted call
    // gives QPR_ERROR with EINTR.
    ssize_t n = send(sock, data, (size_t)length, MSG_NOSIGNAL);
    return n < 0 ? QPR_ERROR : (int32_t)n;
}

// Gives the number of bytes sent, also when it stops early. After the argument check it does not
// return QPR_ERROR, so a caller detects time-out or failure by a result below `length`, with 0 if
// nothing went out.
int32_t QPR_SendWithTimeOut(QPR_SOCK_T sock, const void *data, int32_t length, int32_t timeoutMs) {
    if (!data || length < 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    const char *p = static_cast<const char *>(data);
    int64_t deadline = DeadlineOf(timeoutMs);
    int32_t sent = 0;
    while (sent < length) {
        if (WaitSocket(sock, POLLOUT, deadline) <= 0) break;
        // Never blocks past the deadline: only what the socket takes now.
        ssize_t n = send(sock, p + sent, (size_t)(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        // Readiness was only a hint: another thread may have filled the buffer since, or a signal
        // came in. Nothing was sent, so it waits again unless the time is up.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (Expired(deadline)) break;
            continue;
        }
        if (n <= 0) break;
        sent += (int32_t)n;
        // Checked after progress too, so a peer that drains slowly cannot keep the loop running
        // past the deadline.
        if (sent < length && Expired(deadline)) break;
    }
    return sent;
}

// Waits as the socket's own mode dictates. A result of 0 means the peer closed its side, unlike
// QPR_RecvWithTimeOut, which reports that as an error.
int32_t QPR_Recv(QPR_SOCK_T sock, void *buffer, int32_t size) {
    if (!buffer || size < 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    ssize_t n;
    do {
        n = recv(sock, buffer, (size_t)size, 0);
    } while (n < 0 && errno == EINTR);
    return n < 0 ? QPR_ERROR : (int32_t)n;
}

int32_t QPR_RecvWithTimeOut(QPR_SOCK_T sock, void *buffer, int32_t size, int32_t timeoutMs) {
    // Size 0 is refused because recv would then return 0, which the code below takes for a closed
    // connection.
    if (!buffer || size <= 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    int64_t deadline = DeadlineOf(timeoutMs);
    for (;;) {
        if (WaitSocket(sock, POLLIN, deadline) <= 0) return QPR_ERROR;
        ssize_t n = recv(sock, buffer, (size_t)size, MSG_DONTWAIT);
        // Gives whatever has arrived, which may be less than `size`; QPR_Recvn is the call that
        // collects a full count.
        if (n > 0) return (int32_t)n;
        if (n == 0) {
            errno = ECONNRESET;
            return QPR_ERROR;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return QPR_ERROR;
        if (Expired(deadline)) {
            errno = ETIMEDOUT;
            return QPR_ERROR;
        }
    }
}

// Collects exactly `count` bytes over as many reads as it takes, under one deadline. A result
// between 0 and count - 1 means the time ran out. If 100 bytes are wanted and 60 come in time, it
// gives 60 and those are in the buffer.
int32_t QPR_Recvn(QPR_SOCK_T sock, void *buffer, int32_t count, int32_t timeoutMs) {
    if (!buffer || count < 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    char *p = static_cast<char *>(buffer);
    int64_t deadline = DeadlineOf(timeoutMs);
    int32_t got = 0;
    while (got < count) {
        int rc = WaitSocket(sock, POLLIN, deadline);
        if (rc == 0) return got;  // time ran out: what arrived
        if (rc < 0) return QPR_ERROR;
        ssize_t n = recv(sock, p + got, (size_t)(count - got), MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            if (Expired(deadline)) return got;
            continue;
        }
        // A close before the full count is an error even if some bytes came in; they are in the
        // buffer, but their number is not reported.
        if (n == 0) {
            errno = ECONNRESET;
            return QPR_ERROR;
        }
        if (n < 0) return QPR_ERROR;
        got += (int32_t)n;
    }
    return count;
}

int32_t QPR_SendTo(QPR_SOCK_T sock, const void *data, int32_t length, const QPR_ADDR_T *dest) {
    if (!data || length < 0 || !dest) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len;
    if (!ToSys(dest, &ss, &len)) return QPR_ERROR;
    // The wait for buffer space, if there is one, follows the socket's mode, as no time limit
    // applies here.
    ssize_t n = sendto(sock, data, (size_t)length, MSG_NOSIGNAL, reinterpret_cast<sockaddr *>(&ss), len);
    return n < 0 ? QPR_ERROR : (int32_t)n;
}

int32_t QPR_RecvFrom(QPR_SOCK_T sock, void *buffer, int32_t size, QPR_ADDR_T *sender) {
    if (!buffer || size < 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len = sizeof(ss);
    ssize_t n;
    // Only interruption is retried. A datagram longer than `size` is cut to fit and the rest is
    // lost, so the buffer must suit the largest one expected.
    do {
        n = recvfrom(sock, buffer, (size_t)size, 0, reinterpret_cast<sockaddr *>(&ss), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return QPR_ERROR;
    if (sender) FromSys(reinterpret_cast<sockaddr *>(&ss), sender);
    return (int32_t)n;
}

int32_t QPR_IoCtl(QPR_SOCK_T sock, uint32_t command, uint32_t *argument) {
    if (!argument) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // The command works on a local int and the caller's word is updated on success alone. This
    // suits commands that take a pointer to an int, such as FIONREAD, and not those that expect a
    // structure.
    int value = (int)*argument;
    if (ioctl(sock, command, &value) != 0) return QPR_ERROR;
    *argument = (uint32_t)value;
    return 0;
}

int32_t QPR_GetSocketAddr(QPR_SOCK_T sock, QPR_ADDR_T *local, QPR_ADDR_T *peer) {
    if (!local && !peer) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    sockaddr_storage ss;
    socklen_t len;
    if (peer) {
        // The length is both input and output of these calls, so it is set anew before each one.
        // The peer is asked first: on an unconnected socket the call fails there and `local` is
        // not filled.
        len = sizeof(ss);
        if (getpeername(sock, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return QPR_ERROR;
        FromSys(reinterpret_cast<sockaddr *>(&ss), peer);
    }
    if (local) {
        len = sizeof(ss);
        if (getsockname(sock, reinterpret_cast<sockaddr *>(&ss), &len) != 0) return QPR_ERROR;
        FromSys(reinterpret_cast<sockaddr *>(&ss), local);
    }
    return 0;
}

// ---- select -------------------------------------------------------------------------------------

void QPR_FdZero(QPR_FD_SET_T *set) {
    if (set) FD_ZERO(set);
}

int32_t QPR_FdSet(QPR_SOCK_T sock, QPR_FD_SET_T *set) {
    // FD_SET does no range check, and a descriptor at or above FD_SETSIZE would write outside the
    // set. QPR_FdClr and QPR_FdIsSet keep the same range.
    if (!set || sock < 0 || sock >= FD_SETSIZE) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    FD_SET(sock, set);
    return 0;
}

void QPR_FdClr(QPR_SOCK_T sock, QPR_FD_SET_T *set) {
    if (set && sock >= 0 && sock < FD_SETSIZE) FD_CLR(sock, set);
}

int32_t QPR_FdIsSet(QPR_SOCK_T sock, QPR_FD_SET_T *set) {
    // A null set or a descriptor out of range counts as not in the set, and errno is left alone.
    if (!set || sock < 0 || sock >= FD_SETSIZE) return 0;
    return FD_ISSET(sock, set) ? 1 : 0;
}

int32_t QPR_Select(int32_t /*count*/, QPR_FD_SET_T *readSet, QPR_FD_SET_T *writeSet, QPR_FD_SET_T *errorSet,
                   struct timeval *timeout) {
    // The sets hold descriptors below FD_SETSIZE only, so scanning all of
    // them is always in range.
    return select(FD_SETSIZE, readSet, writeSet, errorSet, timeout);
}

int32_t QPR_SelectEx(int32_t count, QPR_FD_SET_T *readSet, QPR_FD_SET_T *writeSet, QPR_FD_SET_T *errorSet,
                     struct timeval *timeout) {
    if (!timeout) return QPR_Select(count, readSet, writeSet, errorSet, nullptr);
    // The limit is copied out before the call, because select on Linux changes the timeval itself.
    // The remainder is then computed here: of 2.5 s (2500000) with 1.2 s used, 1300000 is left,
    // written back as 1 s and 300000 microseconds. It stops at 0 when the wait overran.
    int64_t limit = (int64_t)timeout->tv_sec * 1000000 + timeout->tv_usec;
    int64_t start = NowUs();
    int rc = QPR_Select(count, readSet, writeSet, errorSet, timeout);
    int saved = errno;
    int64_t left = limit - (NowUs() - start);
    if (left < 0) left = 0;
    timeout->tv_sec = (time_t)(left / 1000000);
    timeout->tv_usec = (suseconds_t)(left % 1000000);
    // The caller needs select's own errno, so it is put back after the clock call and the
    // arithmetic.
    errno = saved;
    return rc;
}

// ---- socket options ---------------------------------------------------------------------------------

int32_t QPR_SetTTL(QPR_SOCK_T sock, int32_t ttl) { return SetOpt(sock, IPPROTO_IP, IP_TTL, ttl); }
int32_t QPR_GetTTL(QPR_SOCK_T sock, int32_t *ttl) { return GetOpt(sock, IPPROTO_IP, IP_TTL, ttl); }
// IPv6 calls this the hop limit and keeps it under a separate option, so the IPv4 setters do not
// affect an IPv6 socket's unicast hops.
int32_t QPR_SetTTL6(QPR_SOCK_T sock, int32_t hops) { return SetOpt(sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, hops); }
int32_t QPR_GetTTL6(QPR_SOCK_T sock, int32_t *hops) { return GetOpt(sock, IPPROTO_IPV6, IPV6_UNICAST_HOPS, hops); }
int32_t QPR_SetMultiCastTTL(QPR_SOCK_T sock, int32_t ttl) { return SetOpt(sock, IPPROTO_IP, IP_MULTICAST_TTL, ttl); }
int32_t QPR_SetMultiCastTTL6(QPR_SOCK_T sock, int32_t hops) {
    return SetOpt(sock, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, hops);
}
int32_t QPR_SetTOS(QPR_SOCK_T sock, int32_t tos) { return SetOpt(sock, IPPROTO_IP, IP_TOS, tos); }
int32_t QPR_GetTOS(QPR_SOCK_T sock, int32_t *tos) { return GetOpt(sock, IPPROTO_IP, IP_TOS, tos); }
int32_t QPR_SetReuseAddr(QPR_SOCK_T sock, int32_t on) { return SetOpt(sock, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

// A value of 0 leaves that direction as it is, so one can be set alone. Milliseconds are split for
// the timeval: 1500 becomes 1 s and 500000 microseconds. If the send side fails the receive side
// is still tried, and the result reports either failure.
int32_t QPR_SetTimeOut(QPR_SOCK_T sock, int32_t sendMs, int32_t recvMs) {
    int32_t result = 0;
    if (sendMs != 0) {
        timeval tv{sendMs / 1000, (sendMs % 1000) * 1000};
        if (setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) != 0) result = QPR_ERROR;
    }
    if (recvMs != 0) {
        timeval tv{recvMs / 1000, (recvMs % 1000) * 1000};
        if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) result = QPR_ERROR;
    }
    return result;
}

int32_t QPR_LingerOff(QPR_SOCK_T sock) {
    // With linger off, close returns at once and the system goes on delivering unsent data in the
    // background.
    linger l{0, 0};
    return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0 ? 0 : QPR_ERROR;
}

int32_t QPR_LingerOn(QPR_SOCK_T sock, uint16_t seconds) {
    // close may now block for up to `seconds` while unsent data goes out. With 0 seconds a TCP
    // connection is reset on close and its unsent data dropped.
    linger l{1, seconds};
    return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) == 0 ? 0 : QPR_ERROR;
}

// Turning this on sends small writes at once and no longer gathers them while earlier data is
// unacknowledged.
int32_t QPR_SetNoDelay(QPR_SOCK_T sock, int32_t on) { return SetOpt(sock, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }
int32_t QPR_SetBroadCast(QPR_SOCK_T sock) { return SetOpt(sock, SOL_SOCKET, SO_BROADCAST, 1); }

// 0 keeps the current size of that buffer. Linux doubles the requested number for its own
// bookkeeping, so QPR_GetBuffSize can report 131072 after 65536 was set.
int32_t QPR_SetBuffSize(QPR_SOCK_T sock, int32_t sendSize, int32_t recvSize) {
    int32_t result = 0;
    if (sendSize != 0 && SetOpt(sock, SOL_SOCKET, SO_SNDBUF, sendSize) != 0) result = QPR_ERROR;
    if (recvSize != 0 && SetOpt(sock, SOL_SOCKET, SO_RCVBUF, recvSize) != 0) result = QPR_ERROR;
    return result;
}

int32_t QPR_GetBuffSize(QPR_SOCK_T sock, int32_t *sendSize, int32_t *recvSize) {
    if (sendSize && GetOpt(sock, SOL_SOCKET, SO_SNDBUF, sendSize) != 0) return QPR_ERROR;
    if (recvSize && GetOpt(sock, SOL_SOCKET, SO_RCVBUF, recvSize) != 0) return QPR_ERROR;
    return 0;
}

// ---- addresses -------------------------------------------------------------------------------------------

int32_t QPR_MakeAddrByString(int32_t family, const char *text, uint16_t port, QPR_ADDR_T *addr) {
    if (!addr || (family != QPR_AF_INET && family != QPR_AF_INET6)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // No text means the wildcard address (all zero), which is what a bind to every local interface
    // uses.
    if (!text || !*text) {
        if (family == QPR_AF_INET)
            addr->addr4 = 0;
        else
            memset(addr->addr6, 0, 16);
    } else if (family == QPR_AF_INET) {
        uint8_t b[4];
        // The broadcast address is refused as it always has been: callers
        // treat it as no usable device address.
        if (QPR_InetPton(QPR_AF_INET, text, b) != 0 || (b[0] & b[1] & b[2] & b[3]) == 0xff) {
            errno = EINVAL;
            return QPR_ERROR;
        }
        memcpy(&addr->addr4, b, 4);
    } else {
        uint8_t b[16];
        if (QPR_InetPton(QPR_AF_INET6, text, b) != 0) return QPR_ERROR;
        memcpy(addr->addr6, b, 16);
    }
    // Family and port are written last, after the text was accepted, so a refused text leaves the
    // record unchanged. The flow and scope fields are not written here; a caller that passes the
    // record on for IPv6 should have set or cleared them.
    addr->family = (uint16_t)family;
    addr->port = htons(port);
    return 0;
}

int32_t QPR_MakeAddr4ByInt(uint32_t addr4, uint16_t port, QPR_ADDR_T *addr) {
    if (!addr) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    addr->family = QPR_AF_INET;
    addr->port = htons(port);
    addr->addr4 = addr4;
    return 0;
}

int32_t QPR_MakeAddr6ByBytes(const uint8_t *bytes, uint16_t port, QPR_ADDR_T *addr) {
    if (!addr || !bytes) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    addr->family = QPR_AF_INET6;
    addr->port = htons(port);
    memcpy(addr->addr6, bytes, 16);
    return 0;
}

int32_t QPR_CopyAddr(const void *source, uint32_t count, void *dest) {
    if (!source || !dest || count == 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // memmove allows source and destination to overlap. The caller answers for both areas holding
    // `count` bytes, as neither type nor size is checked.
    memmove(dest, source, count);
    return 0;
}

int32_t QPR_SetAddrPort(QPR_ADDR_T *addr, uint16_t port) {
    if (!addr) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    addr->port = htons(port);
    return 0;
}

int32_t QPR_GetAddrType(const QPR_ADDR_T *addr) { return addr ? addr->family : QPR_ERROR; }

// The port comes back in host order. A null record gives 0, the same as a record whose port is 0.
uint16_t QPR_GetAddrPort(const QPR_ADDR_T *addr) { return addr ? ntohs(addr->port) : 0; }

int32_t QPR_GetAddr4Int(const QPR_ADDR_T *addr, uint32_t *addr4) {
    if (!addr || !addr4 || addr->family != QPR_AF_INET) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    *addr4 = addr->addr4;
    return 0;
}

int32_t QPR_GetAddr6Bytes(const QPR_ADDR_T *addr, uint8_t *bytes) {
    if (!addr || !bytes || addr->family == QPR_AF_INET) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    memcpy(bytes, addr->addr6, 16);
    return 0;
}

int32_t QPR_GetAddrDetail(const QPR_ADDR_T *addr, QPR_ADDR_DETAIL_T *detail) {
    if (!addr || !detail || (addr->family != QPR_AF_INET && addr->family != QPR_AF_INET6)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // An IPv4 address fills the first four bytes of the detail's address area; this clearing makes
    // the rest zero. The address bytes stay in network order while the port is converted to host
    // order.
    memset(detail, 0, sizeof(*detail));
    detail->family = addr->family;
    if (addr->family == QPR_AF_INET)
        memcpy(detail->addr, &addr->addr4, 4);
    else
        memcpy(detail->addr, addr->addr6, 16);
    detail->port = ntohs(addr->port);
    return 0;
}

char *QPR_GetAddrStringEx(const QPR_ADDR_T *addr, char *buffer, uint32_t length) {
    if (!addr || !buffer || length == 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (addr->family == QPR_AF_INET) return QPR_InetNtop(QPR_AF_INET, &addr->addr4, buffer, length);
    if (addr->family == QPR_AF_INET6) return QPR_InetNtop(QPR_AF_INET6, addr->addr6, buffer, length);
    errno = EAFNOSUPPORT;
    return nullptr;
}

const char *QPR_GetAddrString(const QPR_ADDR_T *addr) {
    // Each thread has its own buffer, so threads do not disturb one another, but the next call on
    // the same thread overwrites the text. Two calls in one print statement would show the same
    // address twice; QPR_GetAddrStringEx with separate buffers avoids that.
    static thread_local char text[128];
    return QPR_GetAddrStringEx(addr, text, sizeof(text));
}

char *QPR_InetNtop(int32_t family, const void *raw, char *buffer, uint32_t length) {
    if (!raw || !buffer || length == 0) {
        errno = EINVAL;
        return nullptr;
    }
    // The text is built here first and copied only if it fits, so the caller never gets half an
    // address. The longest IPv6 form, eight groups of four digits, takes 39 characters.
    char text[64];
    int n;
    const uint8_t *b = static_cast<const uint8_t *>(raw);
    if (family == QPR_AF_INET) {
        n = snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    } else if (family == QPR_AF_INET6) {
        n = FormatIPv6(b, text);
    } else {
        errno = EAFNOSUPPORT;
        return nullptr;
    }
    if ((uint32_t)n + 1 > length) {
        errno = ENOSPC;
        return nullptr;
    }
    memcpy(buffer, text, (size_t)n + 1);
    return buffer;
}

// Gives 0 for success and QPR_ERROR for bad text, unlike the system's inet_pton, which gives 1 and
// 0. Parsing goes to a local array, so bad text leaves `raw` unchanged; it must hold 4 bytes for
// IPv4 and 16 for IPv6.
int32_t QPR_InetPton(int32_t family, const char *text, void *raw) {
    if (!text || !raw) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    bool ok;
    if (family == QPR_AF_INET) {
        uint8_t b[4];
        const char *end = nullptr;
        ok = ParseIPv4(text, b, &end) && *end == '\0';
        if (ok) memcpy(raw, b, 4);
    } else if (family == QPR_AF_INET6) {
        uint8_t b[16];
        ok = ParseIPv6(text, b);
        if (ok) memcpy(raw, b, 16);
    } else {
        errno = EAFNOSUPPORT;
        return QPR_ERROR;
    }
    if (!ok) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    return 0;
}

int32_t QPR_InetPtonAuto(const char *text, void *raw) {
    if (!text || !raw) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    // A colon occurs in every IPv6 text and in no IPv4 text, so it settles the family. The result
    // does not say which was chosen, so the caller must provide 16 bytes unless it knows the text
    // is IPv4.
    return QPR_InetPton(strchr(text, ':') ? QPR_AF_INET6 : QPR_AF_INET, text, raw);
}

// ---- name resolution -------------------------------------------------------------------------------

int32_t QPR_FreeAddrInfo(QPR_ADDRINFO_T *list) {
    // Goes through the list reading each next pointer before its node is freed. Null is an empty
    // list, and free accepts the null name of a node without one, so a partly built list can be
    // passed too.
    while (list) {
        QPR_ADDRINFO_T *next = list->next;
        free(list->canonName);
        free(list);
        list = next;
    }
    return 0;
}

int32_t QPR_GetAddrInfo(const char *name, const char *service, const QPR_ADDRINFO_T *hints, QPR_ADDRINFO_T **list) {
    if (!list || (!name && !service)) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    *list = nullptr;
    addrinfo sysHints{};
    if (hints) {
        sysHints.ai_flags = hints->flags;
        sysHints.ai_family = SysFamily(hints->family);
        sysHints.ai_socktype = hints->sockType;
        sysHints.ai_protocol = hints->protocol;
    }
    addrinfo *result = nullptr;
    int rc = getaddrinfo(name, service, hints ? &sysHints : nullptr, &result);
    if (rc != 0) {
        // Resolver failures have their own code range and are put in errno as they are, so a
        // caller must not read them as ordinary errno values. With EAI_SYSTEM the real cause is
        // already in errno.
        if (rc != EAI_SYSTEM) errno = rc;
        return QPR_ERROR;
    }
    QPR_ADDRINFO_T **tail = list;
    for (addrinfo *ai = result; ai; ai = ai->ai_next) {
        auto *node = static_cast<QPR_ADDRINFO_T *>(calloc(1, sizeof(QPR_ADDRINFO_T)));
        // The new node is not linked yet, so it is freed apart from the list. If copying the name
        // failed, its name pointer is null and nothing else hangs on it.
        if (!node || (ai->ai_canonname && !(node->canonName = strdup(ai->ai_canonname)))) {
            free(node);
            QPR_FreeAddrInfo(*list);
            *list = nullptr;
            freeaddrinfo(result);
            errno = ENOMEM;
            return QPR_ERROR;
        }
        node->flags = ai->ai_flags;
        node->family = ai->ai_family == AF_INET6 ? QPR_AF_INET6 : ai->ai_family;
        node->sockType = ai->ai_socktype;
        node->protocol = ai->ai_protocol;
        // FromSys runs just for the two families it can convert; for others the address part stays
        // zero from calloc.
        if (ai->ai_addr && (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)) FromSys(ai->ai_addr, &node->addr);
        *tail = node;
        tail = &node->next;
    }
    freeaddrinfo(result);
    return 0;
}

struct hostent *QPR_GetHostByName(const char *name) {
    if (!name) {
        errno = EINVAL;
        return nullptr;
    }
    // The result is in static storage owned by the C library and may be overwritten by a later
    // look-up, so it must be copied if kept and must not be freed. Look-up failures are reported
    // in h_errno and not in errno.
    return gethostbyname(name);
}

int32_t QPR_GetHostName(char *buffer, int32_t size) {
    if (!buffer || size <= 0) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    return gethostname(buffer, (size_t)size) == 0 ? 0 : QPR_ERROR;
}

// ---- byte order ---------------------------------------------------------------------------------------

uint16_t QPR_Htons(uint16_t value) { return htons(value); }
uint16_t QPR_Ntohs(uint16_t value) { return ntohs(value); }
uint32_t QPR_Htonl(uint32_t value) { return htonl(value); }
uint32_t QPR_Ntohl(uint32_t value) { return ntohl(value); }

// ---- adapters ----------------------------------------------------------------------------------------------

int32_t QPR_FreeAdapterList(QPR_ADAPTER_INFO_T *list) {
    // Each adapter owns its four address lists, which are freed before the adapter itself. An
    // adapter taken out of a list must have its next pointer cleared first, or the rest of that
    // list goes with it.
    while (list) {
        QPR_ADAPTER_INFO_T *next = list->next;
        FreeNodes(list->ipv4List);
        FreeNodes(list->gatewayList);
        FreeNodes(list->dhcpServerList);
        FreeNodes(list->ipv6List);
        free(list);
        list = next;
    }
    return 0;
}

// Works on the interface records and route text it is given and copies what it needs, so both may
// be released afterwards. The system reports one record per address, so an interface with a
// hardware, an IPv4 and an IPv6 address comes up three times; the records are merged by name into
// one adapter. `list` is null unless the whole build succeeds.
int32_t QprBuildAdapterList(const struct ifaddrs *ifList, const char *routeText, QPR_ADAPTER_INFO_T **list) {
    if (!list) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    *list = nullptr;
    QPR_ADAPTER_INFO_T *head = nullptr;
    QPR_ADAPTER_INFO_T **tail = &head;
    // Interfaces whose hardware address does not fit the record are left out.
    std::string skipped;
    auto fail = [&]() {
        QPR_OutputDebug("rtdiag GetAdapterList_Inter_Windows malloc memory 1st error\n");
        // Frees everything built so far, and sets errno last so that the debug output and the
        // frees cannot change it.
        QPR_FreeAdapterList(head);
        errno = ENOMEM;
        return QPR_ERROR;
    };
    for (const ifaddrs *ifa = ifList; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_name || (ifa->ifa_flags & IFF_LOOPBACK)) continue;
        // Later records of a left-out interface must not create it again. The bars on both sides
        // make the match exact: "|eth1|" is not found in "|eth10|".
        if (skipped.find(std::string("|") + ifa->ifa_name + "|") != std::string::npos) continue;
        QPR_ADAPTER_INFO_T *adapter = head;
        while (adapter && strncmp(adapter->name, ifa->ifa_name, QPR_MAX_ADAPTER_NAME_LEN - 1) != 0)
            adapter = adapter->next;
        // First record for this name. The look-up above compares no more characters than the
        // stored, possibly shortened name can hold.
        if (!adapter) {
            adapter = static_cast<QPR_ADAPTER_INFO_T *>(calloc(1, sizeof(QPR_ADAPTER_INFO_T)));
            if (!adapter) return fail();
            CopyText(adapter->name, sizeof(adapter->name), ifa->ifa_name);
            CopyText(adapter->description, sizeof(adapter->description), ifa->ifa_name);
            *tail = adapter;
            tail = &adapter->next;
        }
        const sockaddr *sa = ifa->ifa_addr;
        // The interface stays in the list without this address; records with no address are
        // normal, for example on a tunnel.
        if (!sa) continue;
        if (sa->sa_family == AF_PACKET) {
            auto *ll = reinterpret_cast<const sockaddr_ll *>(sa);
            if (ll->sll_halen > QPR_MAX_ADAPTER_ADDRESS_LEN) {
                QPR_OutputDebug(
                    "rtdiag GetAdapterInfo_Inter_Windows error pAdapterTmp->nMacAddrLen > QPR_MAX_ADAPTER_ADDRESS_LEN\n");
                skipped += std::string("|") + ifa->ifa_name + "|";
                // Unlink and free the adapter made for this interface.
                QPR_ADAPTER_INFO_T **link = &head;
                while (*link != adapter) link = &(*link)->next;
                *link = adapter->next;
                adapter->next = nullptr;
                QPR_FreeAdapterList(adapter);
                // `tail` may still point at the next field of the adapter just freed, so it is
                // found again from the head. Without this the following interface would be written
                // into freed memory.
                tail = &head;
                while (*tail) tail = &(*tail)->next;
                continue;
            }
            adapter->index = (uint32_t)ll->sll_ifindex;
            adapter->hwAddrLen = ll->sll_halen;
            memcpy(adapter->hwAddr, ll->sll_addr, ll->sll_halen);
            adapter->type = ll->sll_hatype;
        } else if (sa->sa_family == AF_INET) {
            QPR_IPADDR_NODE_T *node = NewNode(&adapter->ipv4List);
            if (!node) return fail();
            Ipv4Text(sa, node->v4.addr);
            Ipv4Text(ifa->ifa_netmask, node->v4.mask);
        } else if (sa->sa_family == AF_INET6) {
            QPR_IPADDR_NODE_T *node = NewNode(&adapter->ipv6List);
            if (!node) return fail();
            memcpy(node->addr6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, 16);
        }
    }
    for (QPR_ADAPTER_INFO_T *a = head; a; a = a->next) {
        // The index comes from the hardware address record. An interface that had none still shows
        // 0 and is looked up by name.
        if (a->index == 0) a->index = if_nametoindex(a->name);
        if (!AddGateways(a, routeText)) return fail();
    }
    *list = head;
    return 0;
}

int32_t QPR_GetAdapterList(QPR_ADAPTER_INFO_T **list) {
    if (!list) {
        errno = EINVAL;
        return QPR_ERROR;
    }
    *list = nullptr;
    const QprAdapterApi *api = QprGetAdapterApi();
    // Both functions are required: a list that could be fetched but not released would leak on
    // every call.
    if (!api || !api->getIfAddrs || !api->freeIfAddrs) {
        errno = ENOSYS;
        return QPR_ERROR;
    }
    ifaddrs *ifList = nullptr;
    if (api->getIfAddrs(&ifList) != 0) {
        QPR_OutputDebug("rtdiag GetAdapterList_Inter_Windows GetAdaptersInfo 1st error\n");
        return QPR_ERROR;
    }
    // The string must outlive the build, which reads its characters through c_str. An empty table
    // is passed as null, meaning no gateways.
    std::string routes = ReadRouteTable();
    int32_t rc = QprBuildAdapterList(ifList, routes.empty() ? nullptr : routes.c_str(), list);
    // Released on success and failure alike, since the adapter list holds its own copies.
    api->freeIfAddrs(ifList);
    return rc;
}

int32_t QPR_GetMacAddr(const char *ipText, uint8_t *buffer, uint32_t *length) {
    if (!ipText || !buffer || !length || *length == 0) {
        QPR_OutputDebug("rtdiag QPR_GetMacAddr parameter error, return QPR_ERROR\n");
        errno = EINVAL;
        return QPR_ERROR;
    }
    QPR_ADAPTER_INFO_T *list = nullptr;
    if (QPR_GetAdapterList(&list) != 0) return QPR_ERROR;
    int32_t result = QPR_ERROR;
    for (QPR_ADAPTER_INFO_T *a = list; a; a = a->next) {
        if (a->ipv4List && strcmp(a->ipv4List->v4.addr, ipText) == 0) {
            // Copies no more than fits: a 6-byte hardware address with a capacity of 4 gives the
            // first 4 bytes and a length of 4, still with result 0.
            uint32_t n = a->hwAddrLen < *length ? a->hwAddrLen : *length;
            memcpy(buffer, a->hwAddr, n);
            *length = n;
            result = 0;
            break;
        }
    }
    QPR_FreeAdapterList(list);
    // Set after the list is freed so that the clean-up cannot replace it. ENODEV means that no
    // adapter matched, while a list that could not be fetched keeps its own error.
    if (result != 0) errno = ENODEV;
    return result;
}
