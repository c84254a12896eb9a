// The local adapter list, built from a hand-made system interface list.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <string.h>

#include <deque>
#include <string>
#include <vector>

#include "QprBase.h"
#include "QprSocket.h"
#include "QprUtil.h"

namespace {

// Owns the entries and addresses of a fake interface list.
class FakeInterfaces {
public:
    // The length field keeps the full size of mac while at most 8 bytes, the room in sll_addr, are
    // copied. A 20-byte address is therefore announced as 20 without writing past the field.
    void Packet(const char *name, unsigned flags, int index, std::vector<uint8_t> mac, uint16_t type = ARPHRD_ETHER) {
        sockaddr_ll &ll = lls_.emplace_back();
        memset(&ll, 0, sizeof(ll));
        ll.sll_family = AF_PACKET;
        ll.sll_ifindex = index;
        ll.sll_hatype = type;
        ll.sll_halen = (unsigned char)mac.size();
        memcpy(ll.sll_addr, mac.data(), mac.size() < 8 ? mac.size() : 8);
        Add(name, flags, reinterpret_cast<sockaddr *>(&ll), nullptr);
    }
    void Inet(const char *name, unsigned flags, const char *addr, const char *mask) {
        // Both references stay valid because a deque does not move its elements when it grows at
        // the end. In a vector, the second emplace_back could leave the first one dangling.
        sockaddr_in &a = ins_.emplace_back();
        sockaddr_in &m = ins_.emplace_back();
        memset(&a, 0, sizeof(a));
        memset(&m, 0, sizeof(m));
        a.sin_family = m.sin_family = AF_INET;
        inet_pton(AF_INET, addr, &a.sin_addr);
        inet_pton(AF_INET, mask, &m.sin_addr);
        Add(name, flags, reinterpret_cast<sockaddr *>(&a), reinterpret_cast<sockaddr *>(&m));
    }
    void Inet6(const char *name, unsigned flags, const char *addr) {
        sockaddr_in6 &a = in6s_.emplace_back();
        memset(&a, 0, sizeof(a));
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, addr, &a.sin6_addr);
        Add(name, flags, reinterpret_cast<sockaddr *>(&a), nullptr);
    }
    // Links the entries only now, when all are present; the last one keeps the null next from Add.
    // The list points into this object, so it must not outlive it, and entries added later need
    // another call.
    const ifaddrs *List() {
        for (size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
        return entries_.empty() ? nullptr : &entries_[0];
    }

private:
    void Add(const char *name, unsigned flags, sockaddr *addr, sockaddr *mask) {
        ifaddrs &e = entries_.emplace_back();
        memset(&e, 0, sizeof(e));
        // The entry borrows its text from names_, whose strings stay in place. The cast only
        // satisfies the system struct's non-const field.
        e.ifa_name = const_cast<char *>(names_.emplace_back(name).c_str());
        e.ifa_flags = flags;
        e.ifa_addr = addr;
        e.ifa_netmask = mask;
    }
    // Deques throughout, because the entries hold raw pointers to one another and into the other
    // containers.
    std::deque<ifaddrs> entries_;
    std::deque<std::string> names_;
    std::deque<sockaddr_ll> lls_;
    std::deque<sockaddr_in> ins_;
    std::deque<sockaddr_in6> in6s_;
};

std::vector<std::string> Captured;
void Capture(const char *text, void *) { Captured.push_back(text); }

// An adapter without addresses has a null list, which counts as 0.
size_t Count(const QPR_IPADDR_NODE_T *n) {
    size_t c = 0;
    for (; n; n = n->next) ++c;
    return c;
}

// The system reports one entry per address, mixed across interfaces. The builder has to gather
// them under one record per name, in the order of first appearance, and drop lo in all three of
// its forms.
TEST(QprAdapter, GroupsAddressesPerAdapterAndLeavesLoopbackOut) {
    FakeInterfaces f;
    f.Packet("lo", IFF_UP | IFF_LOOPBACK, 1, {0, 0, 0, 0, 0, 0}, ARPHRD_LOOPBACK);
    f.Packet("eth0", IFF_UP, 2, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
    f.Packet("eth1", IFF_UP, 3, {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE});
    f.Inet("lo", IFF_UP | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0");
    f.Inet("eth0", IFF_UP, "192.0.2.2", "255.255.255.0");
    f.Inet("eth0", IFF_UP, "198.51.100.7", "255.255.0.0");
    f.Inet("eth1", IFF_UP, "203.0.113.9", "255.255.255.128");
    f.Inet6("lo", IFF_UP | IFF_LOOPBACK, "::1");
    f.Inet6("eth0", IFF_UP, "fd00::2");
    f.Inet6("eth0", IFF_UP, "fe80::fc:ff:fe00:1");
    // Route text in the layout of the Linux route table, with addresses as little-endian hex:
    // 010200C0 is the bytes C0 00 02 01 reversed, so 192.0.2.1. The second row has a zero gateway
    // and must add none, which leaves one gateway for eth0.
    const char *routes =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";

    QPR_ADAPTER_INFO_T *list = nullptr;
    ASSERT_EQ(QprBuildAdapterList(f.List(), routes, &list), 0);
    ASSERT_NE(list, nullptr);
    QPR_ADAPTER_INFO_T *eth0 = list;
    ASSERT_NE(eth0->next, nullptr);
    QPR_ADAPTER_INFO_T *eth1 = eth0->next;
    EXPECT_EQ(eth1->next, nullptr);

    EXPECT_STREQ(eth0->name, "eth0");
    EXPECT_EQ(eth0->index, 2u);
    EXPECT_EQ(eth0->type, (uint32_t)ARPHRD_ETHER);
    ASSERT_EQ(eth0->hwAddrLen, 6u);
    EXPECT_EQ(memcmp(eth0->hwAddr, "\x02\x11\x22\x33\x44\x55", 6), 0);
    ASSERT_EQ(Count(eth0->ipv4List), 2u);
    EXPECT_STREQ(eth0->ipv4List->v4.addr, "192.0.2.2");
    EXPECT_STREQ(eth0->ipv4List->v4.mask, "255.255.255.0");
    EXPECT_STREQ(eth0->ipv4List->next->v4.addr, "198.51.100.7");
    ASSERT_EQ(Count(eth0->ipv6List), 2u);
    // The IPv6 nodes hold raw bytes, not text like the IPv4 ones, so the expected values are
    // converted first.
    uint8_t want[16];
    inet_pton(AF_INET6, "fd00::2", want);
    EXPECT_EQ(memcmp(eth0->ipv6List->addr6, want, 16), 0);
    inet_pton(AF_INET6, "fe80::fc:ff:fe00:1", want);
    EXPECT_EQ(memcmp(eth0->ipv6List->next->addr6, want, 16), 0);
    ASSERT_EQ(Count(eth0->gatewayList), 1u);
    EXPECT_STREQ(eth0->gatewayList->v4.addr, "192.0.2.1");

    EXPECT_STREQ(eth1->name, "eth1");
    ASSERT_EQ(Count(eth1->ipv4List), 1u);
    EXPECT_STREQ(eth1->ipv4List->v4.mask, "255.255.255.128");
    EXPECT_EQ(eth1->ipv6List, nullptr);
    // Neither route row names eth1, so it gets no gateway even though it has an address.
    EXPECT_EQ(eth1->gatewayList, nullptr);
    QPR_FreeAdapterList(list);
}

TEST(QprAdapter, AnOversizedHardwareAddressSkipsOnlyThatAdapter) {
    Captured.clear();
    QPR_SetDebugSink(Capture, nullptr);
    FakeInterfaces f;
    // Twenty bytes exceed what an adapter record can hold. The adapter is left out as a whole, not
    // stored with a shortened address.
    f.Packet("ib0", IFF_UP, 4, std::vector<uint8_t>(20, 0x80), 32);
    f.Packet("eth0", IFF_UP, 2, {0x02, 1, 2, 3, 4, 5});
    // An address entry that follows for the skipped adapter must not bring it back into the list.
    f.Inet("ib0", IFF_UP, "10.9.9.9", "255.0.0.0");
    f.Inet("eth0", IFF_UP, "192.0.2.2", "255.255.255.0");
    QPR_ADAPTER_INFO_T *list = nullptr;
    // Route text is optional: null still builds the list.
    ASSERT_EQ(QprBuildAdapterList(f.List(), nullptr, &list), 0);
    QPR_SetDebugSink(nullptr, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "eth0");
    EXPECT_EQ(list->next, nullptr);
    ASSERT_EQ(Captured.size(), 1u);
    const std::string line =
        "rtdiag GetAdapterInfo_Inter_Windows error pAdapterTmp->nMacAddrLen > QPR_MAX_ADAPTER_ADDRESS_LEN\n";
    // Compares only the start of the captured line, so whatever follows the fixed text is left
    // open.
    EXPECT_EQ(Captured[0].substr(0, line.size()), line);
    QPR_FreeAdapterList(list);

    // No interfaces is a success with a null list, not an error.
    ASSERT_EQ(QprBuildAdapterList(nullptr, nullptr, &list), 0);
    EXPECT_EQ(list, nullptr);
}

TEST(QprAdapter, SystemListNeedsTheRuntime) {
    // A marker that is never dereferenced. It lets the test see that a failed call sets the
    // caller's pointer to null.
    QPR_ADAPTER_INFO_T *list = reinterpret_cast<QPR_ADAPTER_INFO_T *>(1);
    EXPECT_EQ(QPR_GetAdapterList(&list), -1);
    EXPECT_EQ(list, nullptr);
    ASSERT_EQ(QPR_Init(), 0);
    ASSERT_EQ(QPR_GetAdapterList(&list), 0);
    for (QPR_ADAPTER_INFO_T *a = list; a; a = a->next) {
        EXPECT_NE(a->name[0], '\0');
        // Keeps every hardware address within the 8-byte buffers that are used for the comparison
        // below.
        EXPECT_LE(a->hwAddrLen, 8u);
        for (QPR_IPADDR_NODE_T *n = a->ipv4List; n; n = n->next) EXPECT_STRNE(n->v4.addr, "127.0.0.1");
    }
    // The hardware address of the first adapter with an IPv4 address.
    for (QPR_ADAPTER_INFO_T *a = list; a; a = a->next) {
        if (!a->ipv4List) continue;
        uint8_t mac[8];
        // Goes in as the room in the buffer and comes back as the length of the address found.
        uint32_t len = sizeof(mac);
        ASSERT_EQ(QPR_GetMacAddr(a->ipv4List->v4.addr, mac, &len), 0);
        EXPECT_EQ(len, a->hwAddrLen);
        EXPECT_EQ(memcmp(mac, a->hwAddr, len), 0);
        break;
    }
    QPR_FreeAdapterList(list);
    // A buffer length of 0 must make the call fail instead of writing to mac.
    uint32_t len = 0;
    uint8_t mac[8];
    EXPECT_EQ(QPR_GetMacAddr("192.0.2.2", mac, &len), -1);
    len = sizeof(mac);
    // An address from a range reserved for documentation, so no adapter is expected to own it. The
    // buffer is large enough this time, which leaves the lookup itself to fail.
    EXPECT_EQ(QPR_GetMacAddr("203.0.113.250", mac, &len), -1);
    QPR_Fini();
}

}  // namespace
