// Loopback helpers shared by the network tests.
#ifndef QPR_NET_TEST_UTIL_H
#define QPR_NET_TEST_UTIL_H

#include <gtest/gtest.h>

#include "QprSocket.h"

namespace nettest {

inline const char *LoopbackText(int32_t family) { return family == QPR_AF_INET ? "127.0.0.1" : "::1"; }

// A listening TCP socket on an ephemeral loopback port.
inline QPR_SOCK_T Listen(int32_t family, QPR_ADDR_T *bound, int32_t backlog = 16) {
    QPR_SOCK_T s = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
    EXPECT_GE(s, 0);
    QPR_ADDR_T a{};
    EXPECT_EQ(QPR_MakeAddrByString(family, LoopbackText(family), 0, &a), 0);
    EXPECT_EQ(QPR_Bind(s, &a), 0);
    EXPECT_EQ(QPR_Listen(s, backlog), 0);
    EXPECT_EQ(QPR_GetSocketAddr(s, bound, nullptr), 0);
    return s;
}

// A connected pair of TCP sockets.
struct Pair {
    QPR_SOCK_T client = -1;
    QPR_SOCK_T server = -1;
};

// Connecting before accepting works on a single thread because the listener's backlog completes
// the connection. The listener is closed here, while both ends of the pair are left for the caller
// to close.
inline Pair Connect(int32_t family) {
    Pair p;
    QPR_ADDR_T addr{};
    QPR_SOCK_T ls = Listen(family, &addr);
    p.client = QPR_CreateSocket(family, QPR_SOCK_STREAM, 0);
    EXPECT_EQ(QPR_ConnectWithTimeOut(p.client, &addr, 2000), 0);
    p.server = QPR_Accept(ls, nullptr, 2000);
    EXPECT_GE(p.server, 0);
    QPR_CloseSocket(ls, 0);
    return p;
}

// Names the parameterised cases; gtest accepts only letters, digits and underscores here.
inline std::string FamilyName(const testing::TestParamInfo<int32_t> &info) {
    return info.param == QPR_AF_INET ? "IPv4" : "IPv6";
}

}  // namespace nettest

#endif
