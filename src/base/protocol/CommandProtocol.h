// Wire records of the private device command protocol: the request header in
// its normal, login and push forms, the 16-byte reply header, length-prefixed
// packets, the size limits, and the builders and parsers the command links use.
//
// Every multi-byte field is big-endian on the wire, except the client IPv4
// field of the request headers (the octets of a.b.c.d stored as d, c, b, a)
// and a reply length word that the receive record asks to read in host order.
// The record structs below describe the byte layout (their fields hold wire
// bytes); the builders and parsers do every byte-order conversion.
//
// Parsers have no side effects: they return NET_VIG_NOERROR or the error code
// that the caller sets as the thread's last error.
#ifndef COMMAND_PROTOCOL_H
#define COMMAND_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "base/protocol/DeviceCommandCode.h"

// ---------------------------------------------------------------------------
// Constants

// Devices from this version on get header version byte 99, older ones 90.
constexpr uint32_t kDeviceVersionHeaderV99 = 0x0300209C;
constexpr uint8_t kRequestHeaderVersionOld = 90;
constexpr uint8_t kRequestHeaderVersionNew = 99;

constexpr uint32_t kNormalHeaderLenV4 = 32;
constexpr uint32_t kNormalHeaderLenV6 = 48;
constexpr uint32_t kLoginHeaderLenV4 = 36;
constexpr uint32_t kLoginHeaderLenV6 = 52;
constexpr uint32_t kPushHeadLen = 20;
constexpr uint32_t kReplyHeaderLen = 16;
constexpr uint32_t kLengthPrefixLen = 4;
// Longest request header of any form.
constexpr uint32_t kMaxRequestHeaderLen = kLoginHeaderLenV6;

// A request is assembled in a link's area of this size, or on the heap when larger.
constexpr uint32_t kCommandRequestAreaSize = 1024;
// Reply content that the library allocates itself.
constexpr uint32_t kReplyContentLimit = 3145728;         // 3 MiB
constexpr uint32_t kReplyContentLargeLimit = 31457280;   // 30 MiB, CMD_GET_CONFIG_FILE and CMD_GET_VIDEOWALL_SCENE_CFG
// A length-prefixed packet on a receive link: total (prefix included) above 4, at most 3 MiB.
constexpr uint32_t kFramedPacketMaxTotal = 3145728;

// Push header constants.
constexpr uint8_t kPushMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};
constexpr uint8_t kPushVersion = 1;
constexpr uint8_t kPushKind = 1;
constexpr uint8_t kPushFlags = 0x80;
// Bytes of a push header that must be read before its full length is known.
constexpr uint32_t kPushHeadPrefixLen = 8;

// Reply statuses with a meaning to the links.
constexpr uint32_t kReplyStatusOk = 1;
constexpr uint32_t kReplyStatusEncryptedLogin = 39;   // device asks for the encrypted login
constexpr uint32_t kReplyStatusLoginChallenge = 100;  // device sends a login challenge

// ---------------------------------------------------------------------------
// Wire records (byte layout; fields hold wire-order bytes)

#pragma pack(push, 1)
// Normal form, IPv4 (32 bytes).
struct COMMAND_REQUEST_HEADER {
    uint8_t dwLength[4];
    uint8_t byVersion;
    uint8_t byIPFamily;
    uint8_t byRes1[6];
    uint8_t dwCommand[4];
    uint8_t dwClientIP[4];      // octets reversed
    uint8_t dwUserID[4];
    uint8_t byClientMac[6];
    uint8_t byRes2[2];
};
// Normal form, IPv6 (48 bytes).
struct COMMAND_REQUEST_HEADER_V6 {
    uint8_t dwLength[4];
    uint8_t byVersion;
    uint8_t byIPFamily;
    uint8_t byRes1[6];
    uint8_t dwCommand[4];
    uint8_t byRes2[4];
    uint8_t dwUserID[4];
    uint8_t byClientMac[6];
    uint8_t byRes3[2];
    uint8_t byClientIPv6[16];
};
// Login form, IPv4 (36 bytes).
struct COMMAND_REQUEST_HEADER_LOGIN {
    uint8_t dwLength[4];
    uint8_t byVersion;
    uint8_t byIPFamily;
    uint8_t byRes1[6];
    uint8_t dwCommand[4];
    uint8_t dwClientVersion[4];
    uint8_t byRes2[4];
    uint8_t dwClientIP[4];      // octets reversed
    uint8_t byClientMac[6];
    uint8_t byMarker;           // 1
    uint8_t byRes3;
};
// Login form, IPv6 (52 bytes).
struct COMMAND_REQUEST_HEADER_LOGIN_V6 {
    uint8_t dwLength[4];
    uint8_t byVersion;
    uint8_t byIPFamily;
    uint8_t byRes1[6];
    uint8_t dwCommand[4];
    uint8_t dwClientVersion[4];
    uint8_t byRes2[8];
    uint8_t byClientMac[6];
    uint8_t byRes3[2];
    uint8_t byClientIPv6[16];
};
// Push form and head of the packets a push-mode device sends (20 bytes).
struct PUSH_HEAD {
    uint8_t byMagic[4];
    uint8_t byVersion;
    uint8_t byHeadLength;
    uint8_t byKind;
    uint8_t byFlags;
    uint8_t dwCommand[4];
    uint8_t byRes[4];
    uint8_t dwContentLength[4];  // content only, the header not counted
};
typedef PUSH_HEAD struPushHead;
// Reply header (16 bytes).
struct COMMAND_REPLY_HEADER {
    uint8_t dwLength[4];
    uint8_t byRes[4];
    uint8_t dwStatus[4];
    uint8_t dwValue[4];
};
#pragma pack(pop)

static_assert(sizeof(COMMAND_REQUEST_HEADER) == kNormalHeaderLenV4);
static_assert(sizeof(COMMAND_REQUEST_HEADER_V6) == kNormalHeaderLenV6);
static_assert(sizeof(COMMAND_REQUEST_HEADER_LOGIN) == kLoginHeaderLenV4);
static_assert(sizeof(COMMAND_REQUEST_HEADER_LOGIN_V6) == kLoginHeaderLenV6);
static_assert(sizeof(PUSH_HEAD) == kPushHeadLen);
static_assert(sizeof(COMMAND_REPLY_HEADER) == kReplyHeaderLen);

// ---------------------------------------------------------------------------
// Byte-order helpers

inline uint32_t LoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline uint32_t LoadLE32(const uint8_t *p) {
    return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | (uint32_t)p[0];
}
inline void StoreBE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}
inline void StoreLE32(uint8_t *p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// ---------------------------------------------------------------------------
// Request headers

enum CommandHeaderForm : int32_t {
    HEADER_FORM_NORMAL_V4 = 0,
    HEADER_FORM_NORMAL_V6 = 1,
    HEADER_FORM_LOGIN_V4 = 2,
    HEADER_FORM_LOGIN_V6 = 3,
    HEADER_FORM_PUSH = 4,
};

// What a request header carries besides its length.
struct CommandHeaderInput {
    uint32_t command;
    uint32_t deviceVersion;   // decides the version byte
    uint32_t userId;          // device user id (normal forms)
    uint32_t clientVersion;   // client version value (login forms)
    bool ipv6;                // the link's device address is IPv6
    bool push;                // the link parameters carry the push flag
    uint32_t clientIPv4;      // a.b.c.d as a<<24 | b<<16 | c<<8 | d
    uint8_t clientIPv6[16];   // network order
    uint8_t clientMac[6];
};

// Push form when `push`; else the login form for CMD_LOGIN and
// CMD_LOGIN_ENCRYPTED; else the normal form; IPv6 variants when `ipv6`.
CommandHeaderForm ChooseCommandHeaderForm(uint32_t command, bool ipv6, bool push);
uint32_t CommandHeaderLength(CommandHeaderForm form);
bool IsLoginCommand(uint32_t command);
// 90 below kDeviceVersionHeaderV99 (unsigned comparison), else 99.
uint8_t RequestHeaderVersionByte(uint32_t deviceVersion);

// Fills clientIPv4, clientIPv6 and clientMac from the library's selected local
// adapter. For the login commands (unless `push`) the adapter table is
// refreshed first (global control limits that to once every 4 seconds).
void FillCommandClientAddress(CommandHeaderInput *input);

// Writes the header of the chosen form for `contentLength` content bytes into
// `out`. Returns the header length, or 0 when `out` is null, `capacity` is
// too small or the total length would not fit in 32 bits.
uint32_t BuildCommandRequestHeader(const CommandHeaderInput &input, uint32_t contentLength, uint8_t *out,
                                   uint32_t capacity);

// Header plus content in one buffer: the caller's request area when it holds
// both, else a heap buffer of exactly header plus content, freed by the
// destructor or the next Assemble. One object serves one request at a time.
class CommandRequestBuffer {
public:
    CommandRequestBuffer(uint8_t *area, uint32_t areaSize) : m_area(area), m_areaSize(areaSize) {}
    ~CommandRequestBuffer();
    CommandRequestBuffer(const CommandRequestBuffer &) = delete;
    CommandRequestBuffer &operator=(const CommandRequestBuffer &) = delete;

    // Returns NET_VIG_NOERROR, NET_VIG_PARAMETER_ERROR (content pointer null
    // with a length, or a total above 32 bits) or NET_VIG_ALLOC_RESOURCE_ERROR.
    // A null `content` or a zero length means no content.
    int32_t Assemble(const CommandHeaderInput &input, const uint8_t *content, uint32_t contentLength);
    const uint8_t *Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    bool OnHeap() const { return m_heap != nullptr; }

private:
    void Release();

    uint8_t *m_area;
    uint32_t m_areaSize;
    uint8_t *m_heap = nullptr;
    const uint8_t *m_data = nullptr;
    uint32_t m_size = 0;
};

// ---------------------------------------------------------------------------
// Replies

struct CommandReplyInfo {
    uint32_t totalLength;
    uint32_t contentLength;  // totalLength - 16
    uint32_t status;
    uint32_t value;
};

// Reads a 16-byte reply header; the length word in host order (little-endian)
// when `hostOrder`, else big-endian; status and value always big-endian.
// A total length below 16 is refused with NET_VIG_NETWORK_ERRORDATA (no
// content length is derived from it).
int32_t ParseCommandReplyHeader(const uint8_t bytes[kReplyHeaderLen], bool hostOrder, CommandReplyInfo *out);

// Reads the 4-byte prefix of a length-prefixed reply (the prefix counts
// itself). A total below 4 is refused with NET_VIG_NETWORK_ERRORDATA; 4 gives
// no content.
int32_t ParseLengthPrefix(const uint8_t bytes[kLengthPrefixLen], bool hostOrder, uint32_t *contentLength);

// Largest reply content the library allocates for a link of `command`.
uint32_t CommandReplyContentLimit(uint32_t command);

// Check of a length-prefixed packet's total on a receive link.
enum FramedPacketCheck : int32_t {
    FRAMED_PACKET_OK = 0,
    FRAMED_PACKET_TOO_SHORT = 1,  // total of 4 or less
    FRAMED_PACKET_TOO_LARGE = 2,  // total above 3 MiB
};
FramedPacketCheck CheckFramedPacketTotal(uint32_t total);

// ---------------------------------------------------------------------------
// Push headers

// Writes the 20-byte push header for `command` and `contentLength` content bytes.
void BuildPushHead(uint32_t command, uint32_t contentLength, uint8_t out[kPushHeadLen]);

struct PushHeadInfo {
    uint8_t version;
    uint32_t headLength;     // byHeadLength
    uint32_t command;
    uint32_t contentLength;  // the header's last four bytes
};

// Checks the first 8 bytes of a received push header and gives its full
// length. Errors (NET_VIG_VERSIONNOMATCH): magic missing, version 0, version 1
// with a header length other than 20, a higher version with a header length
// below 20.
int32_t ParsePushHeadPrefix(const uint8_t bytes[kPushHeadPrefixLen], uint32_t *headLength);
// Parses a whole received push header (`length` must cover byHeadLength
// bytes; NET_VIG_NETWORK_ERRORDATA otherwise). The content length is taken
// from the header's last four bytes.
int32_t ParsePushHead(const uint8_t *bytes, size_t length, PushHeadInfo *out);

// ---------------------------------------------------------------------------
// Status conversion

// Maps a device status to the library's error code: true with `*error` set
// for the table and the identity ranges, false for an unknown status.
bool LookupCommandStatusError(uint32_t status, int32_t *error);

// Sets the calling thread's last error to the mapped code and returns 0; for
// an unknown status sets the status number itself, writes
// "ConvertCommandStatusToErrorCode: unknown status [%u]" at debug level and
// returns -1.
int32_t ConvertCommandStatusToErrorCode(uint32_t status);

#endif  // COMMAND_PROTOCOL_H
