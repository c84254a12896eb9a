// Portable runtime: the address record, sockets with time-limited waits,
// select, multicast, socket options, name resolution, byte order and the
// local network adapters (POSIX implementation).
//
// Families: the record and every function here take 2 (QPR_AF_INET) and 23
// (QPR_AF_INET6); the IPv6 value is translated to the system's own at every
// system call and back in every address handed out.
//
// Functions return 0 (or a count) on success and QPR_ERROR (-1) on failure,
// with the cause in the calling thread's system last error.
#ifndef QPR_SOCKET_H
#define QPR_SOCKET_H

#include <stdint.h>
#include <sys/select.h>
#include <sys/time.h>

#include "QprBase.h"

#define QPR_AF_INET 2
#define QPR_AF_INET6 23

#define QPR_SOCK_STREAM 1
#define QPR_SOCK_DGRAM 2

#define QPR_SHUT_RD 0
#define QPR_SHUT_WR 1
#define QPR_SHUT_RDWR 2

typedef int32_t QPR_SOCK_T;
#define QPR_INVALID_SOCKET (-1)

// The address record: 28 bytes, laid out as an IPv6 socket address whose
// first 16 bytes are an IPv4 socket address when the family is 2.
struct QPR_ADDR_T {
    uint16_t family;  // 2 or 23, host byte order
    uint16_t port;    // network byte order
    union {
        uint32_t addr4;     // family 2: IPv4 address, network byte order
        uint32_t flowInfo;  // family 23: flow information
    };
    uint8_t addr6[16];  // family 23: address bytes, network order
    uint32_t scopeId;   // family 23: scope identifier
};
static_assert(sizeof(QPR_ADDR_T) == 28, "address record is 28 bytes");

// Family, address bytes (IPv4 in the first 4) and port in host order.
struct QPR_ADDR_DETAIL_T {
    int32_t family;
    uint8_t addr[16];
    uint16_t port;
};

// One node of a resolution result; the same record serves as hints.
struct QPR_ADDRINFO_T {
    int32_t flags;
    int32_t family;
    int32_t sockType;
    int32_t protocol;
    QPR_ADDR_T addr;  // filled for families 2 and 23
    char *canonName;  // owned, or null
    QPR_ADDRINFO_T *next;
};

// ---- local network adapters ---------------------------------------------------
#define QPR_MAX_ADAPTER_NAME_LEN 260
#define QPR_MAX_ADAPTER_DESC_LEN 132
#define QPR_MAX_ADAPTER_ADDRESS_LEN 8
#define QPR_IPADDR_TEXT_LEN 16

// One address of an adapter. The IPv4, gateway and DHCP-server lists use the
// two texts (dotted decimal, terminated); the IPv6 list uses the 16 bytes.
struct QPR_IPADDR_NODE_T {
    QPR_IPADDR_NODE_T *next;
    union {
        struct {
            char addr[QPR_IPADDR_TEXT_LEN];
            char mask[QPR_IPADDR_TEXT_LEN];
        } v4;
        uint8_t addr6[16];
    };
};

// One network adapter (loopback interfaces are not listed). `type` is the
// system's hardware type of the interface (ARPHRD_*), 0 when unknown.
struct QPR_ADAPTER_INFO_T {
    QPR_ADAPTER_INFO_T *next;
    uint32_t index;
    char name[QPR_MAX_ADAPTER_NAME_LEN];
    char description[QPR_MAX_ADAPTER_DESC_LEN];
    uint32_t hwAddrLen;
    uint8_t hwAddr[QPR_MAX_ADAPTER_ADDRESS_LEN];
    uint32_t type;
    uint32_t dhcpEnabled;
    QPR_IPADDR_NODE_T *ipv4List;
    QPR_IPADDR_NODE_T *gatewayList;
    QPR_IPADDR_NODE_T *dhcpServerList;
    QPR_IPADDR_NODE_T *ipv6List;
};

// Gives 0 with a new list (possibly empty, then null) or -1 when the adapter
// functions are unavailable (runtime not started) or the query fails.
int32_t QPR_GetAdapterList(QPR_ADAPTER_INFO_T **list);
int32_t QPR_FreeAdapterList(QPR_ADAPTER_INFO_T *list);
// Hardware address of the adapter whose first IPv4 address is `ipText`;
// `length` holds the buffer size on entry and the address length on return.
int32_t QPR_GetMacAddr(const char *ipText, uint8_t *buffer, uint32_t *length);

// ---- socket layer start and stop are in QprStartup.h -----------------------------

// ---- sockets --------------------------------------------------------------------
QPR_SOCK_T QPR_CreateSocket(int32_t family, int32_t type, int32_t protocol);
int32_t QPR_CloseSocket(QPR_SOCK_T sock, int32_t shutdownFirst);
int32_t QPR_ShutDown(QPR_SOCK_T sock, int32_t direction);
int32_t QPR_Bind(QPR_SOCK_T sock, const QPR_ADDR_T *addr);
int32_t QPR_Listen(QPR_SOCK_T sock, int32_t backlog);
// Time limits in milliseconds, -1 for none.
QPR_SOCK_T QPR_Accept(QPR_SOCK_T sock, QPR_ADDR_T *peer, int32_t timeoutMs);
int32_t QPR_ConnectWithTimeOut(QPR_SOCK_T sock, const QPR_ADDR_T *addr, int32_t timeoutMs);
int32_t QPR_JoinMultiCastGroup(QPR_SOCK_T sock, const QPR_ADDR_T *local, const QPR_ADDR_T *group);
int32_t QPR_LeaveMultiCastGroup(QPR_SOCK_T sock, const QPR_ADDR_T *local, const QPR_ADDR_T *group);
int32_t QPR_SetNonBlock(QPR_SOCK_T sock, int32_t on);
int32_t QPR_Send(QPR_SOCK_T sock, const void *data, int32_t length);
int32_t QPR_SendWithTimeOut(QPR_SOCK_T sock, const void *data, int32_t length, int32_t timeoutMs);
int32_t QPR_Recv(QPR_SOCK_T sock, void *buffer, int32_t size);
int32_t QPR_RecvWithTimeOut(QPR_SOCK_T sock, void *buffer, int32_t size, int32_t timeoutMs);
int32_t QPR_Recvn(QPR_SOCK_T sock, void *buffer, int32_t count, int32_t timeoutMs);
int32_t QPR_SendTo(QPR_SOCK_T sock, const void *data, int32_t length, const QPR_ADDR_T *dest);
int32_t QPR_RecvFrom(QPR_SOCK_T sock, void *buffer, int32_t size, QPR_ADDR_T *sender);
// `command` is the system's request (FIONREAD, FIONBIO) on a 32-bit argument.
int32_t QPR_IoCtl(QPR_SOCK_T sock, uint32_t command, uint32_t *argument);
int32_t QPR_GetSocketAddr(QPR_SOCK_T sock, QPR_ADDR_T *local, QPR_ADDR_T *peer);

// ---- select -------------------------------------------------------------------
// The sets are the system's fd_set, which holds descriptors below FD_SETSIZE
// only: QPR_FdSet refuses larger ones (-1) and QPR_FdIsSet reports them as not
// set. The count argument is ignored; the highest descriptor is found here.
typedef fd_set QPR_FD_SET_T;
void QPR_FdZero(QPR_FD_SET_T *set);
int32_t QPR_FdSet(QPR_SOCK_T sock, QPR_FD_SET_T *set);
void QPR_FdClr(QPR_SOCK_T sock, QPR_FD_SET_T *set);
int32_t QPR_FdIsSet(QPR_SOCK_T sock, QPR_FD_SET_T *set);
int32_t QPR_Select(int32_t count, QPR_FD_SET_T *readSet, QPR_FD_SET_T *writeSet, QPR_FD_SET_T *errorSet,
                   struct timeval *timeout);
// As QPR_Select; the time limit is reduced by the time the call took.
int32_t QPR_SelectEx(int32_t count, QPR_FD_SET_T *readSet, QPR_FD_SET_T *writeSet, QPR_FD_SET_T *errorSet,
                     struct timeval *timeout);

// ---- socket options ---------------------------------------------------------------
int32_t QPR_SetTTL(QPR_SOCK_T sock, int32_t ttl);
int32_t QPR_GetTTL(QPR_SOCK_T sock, int32_t *ttl);
int32_t QPR_SetTTL6(QPR_SOCK_T sock, int32_t hops);
int32_t QPR_GetTTL6(QPR_SOCK_T sock, int32_t *hops);
int32_t QPR_SetMultiCastTTL(QPR_SOCK_T sock, int32_t ttl);
int32_t QPR_SetMultiCastTTL6(QPR_SOCK_T sock, int32_t hops);
int32_t QPR_SetTOS(QPR_SOCK_T sock, int32_t tos);
int32_t QPR_GetTOS(QPR_SOCK_T sock, int32_t *tos);
int32_t QPR_SetReuseAddr(QPR_SOCK_T sock, int32_t on);
int32_t QPR_SetTimeOut(QPR_SOCK_T sock, int32_t sendMs, int32_t recvMs);
int32_t QPR_LingerOff(QPR_SOCK_T sock);
int32_t QPR_LingerOn(QPR_SOCK_T sock, uint16_t seconds);
int32_t QPR_SetNoDelay(QPR_SOCK_T sock, int32_t on);
int32_t QPR_SetBroadCast(QPR_SOCK_T sock);
int32_t QPR_SetBuffSize(QPR_SOCK_T sock, int32_t sendSize, int32_t recvSize);
int32_t QPR_GetBuffSize(QPR_SOCK_T sock, int32_t *sendSize, int32_t *recvSize);

// ---- addresses -------------------------------------------------------------------
int32_t QPR_MakeAddrByString(int32_t family, const char *text, uint16_t port, QPR_ADDR_T *addr);
int32_t QPR_MakeAddr4ByInt(uint32_t addr4, uint16_t port, QPR_ADDR_T *addr);
int32_t QPR_MakeAddr6ByBytes(const uint8_t *bytes, uint16_t port, QPR_ADDR_T *addr);
int32_t QPR_CopyAddr(const void *source, uint32_t count, void *dest);
int32_t QPR_SetAddrPort(QPR_ADDR_T *addr, uint16_t port);
int32_t QPR_GetAddrType(const QPR_ADDR_T *addr);
uint16_t QPR_GetAddrPort(const QPR_ADDR_T *addr);
int32_t QPR_GetAddr4Int(const QPR_ADDR_T *addr, uint32_t *addr4);
int32_t QPR_GetAddr6Bytes(const QPR_ADDR_T *addr, uint8_t *bytes);
int32_t QPR_GetAddrDetail(const QPR_ADDR_T *addr, QPR_ADDR_DETAIL_T *detail);
char *QPR_GetAddrStringEx(const QPR_ADDR_T *addr, char *buffer, uint32_t length);
// Text in a 128-byte buffer of the calling thread, valid until its next call.
const char *QPR_GetAddrString(const QPR_ADDR_T *addr);
char *QPR_InetNtop(int32_t family, const void *raw, char *buffer, uint32_t length);
int32_t QPR_InetPton(int32_t family, const char *text, void *raw);
int32_t QPR_InetPtonAuto(const char *text, void *raw);

// ---- name resolution --------------------------------------------------------------
int32_t QPR_GetAddrInfo(const char *name, const char *service, const QPR_ADDRINFO_T *hints,
                        QPR_ADDRINFO_T **list);
int32_t QPR_FreeAddrInfo(QPR_ADDRINFO_T *list);
struct hostent *QPR_GetHostByName(const char *name);
int32_t QPR_GetHostName(char *buffer, int32_t size);

// ---- byte order ---------------------------------------------------------------------
uint16_t QPR_Htons(uint16_t value);
uint16_t QPR_Ntohs(uint16_t value);
uint32_t QPR_Htonl(uint32_t value);
uint32_t QPR_Ntohl(uint32_t value);

// ---- internal (not exported) --------------------------------------------------------
// Record <-> system socket address (storage of at least 28 bytes); the first
// gives -1 for a family other than 2 and 23.
int32_t QprAddrToSys(const QPR_ADDR_T *addr, void *sysAddr, uint32_t *sysLen);
void QprAddrFromSys(const void *sysAddr, QPR_ADDR_T *addr);

// ---- test hooks (not exported) --------------------------------------------------------
struct ifaddrs;
// Builds an adapter list from a system interface list and the text of the
// kernel's IPv4 routing table (null for no gateways).
int32_t QprBuildAdapterList(const struct ifaddrs *ifList, const char *routeText, QPR_ADAPTER_INFO_T **list);

#endif  // QPR_SOCKET_H
