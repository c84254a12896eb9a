#include "module/monitor/ListenSession.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "QprBase.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/MonitorMessage.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenEngine.h"

namespace listensvc {

namespace {

constexpr uint8_t kPushMagic[4] = {0xD7, 0xC9, 0xCE, 0xC4};

uint32_t LoadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Address of each push login's heart link, tied to the login it was seen for.
struct PushPeer {
    uint32_t generation = 0;
    bool known = false;
    QPR_ADDR_T address{};
};

struct PushPeerTable {
    CQprMutex lock;
    PushPeer peers[USER_TABLE_SIZE];
};

PushPeerTable &PushPeers() {
    static PushPeerTable table;
    return table;
}

// Same host: family and address bytes (the port of each link differs).
bool SameHost(const QPR_ADDR_T &a, const QPR_ADDR_T &b) {
    if (a.family != b.family) return false;
    if (a.family == 2) return a.addr4 == b.addr4;
    return memcmp(a.addr6, b.addr6, sizeof(a.addr6)) == 0;
}

}  // namespace

void SendReply(const ListenRequest &r, uint8_t status, ReplyFlag flag, const uint8_t *content,
               uint32_t contentLength) {
    uint8_t reply[kRequestHeadSize + 64] = {0};
    if (contentLength > sizeof(reply) - kRequestHeadSize) contentLength = sizeof(reply) - kRequestHeadSize;
    memcpy(reply, r.data, kRequestHeadSize);
    reply[4] = 1;
    reply[5] = (uint8_t)kRequestHeadSize;
    reply[6] = status;
    reply[7] = flag == ReplyFlag::OrIntoRequest ? (uint8_t)(r.data[7] | 0x80) : (uint8_t)0x80;
    reply[16] = (uint8_t)(contentLength >> 24);
    reply[17] = (uint8_t)(contentLength >> 16);
    reply[18] = (uint8_t)(contentLength >> 8);
    reply[19] = (uint8_t)contentLength;
    if (contentLength) memcpy(reply + kRequestHeadSize, content, contentLength);
    QPR_Send(r.sock, reply, (int32_t)(kRequestHeadSize + contentLength));
}

void CloseRequestSocket(ListenRequest &r) {
    if (r.sock == QPR_INVALID_SOCKET) return;
    QPR_CloseSocket(r.sock, 0);
    r.sock = QPR_INVALID_SOCKET;
}

SocketMark MarkSocket(QPR_SOCK_T sock) {
    SocketMark mark;
    struct stat st;
    if (sock >= 0 && fstat(sock, &st) == 0) {
        mark.device = (uint64_t)st.st_dev;
        mark.inode = (uint64_t)st.st_ino;
        mark.valid = true;
    }
    return mark;
}

void CloseIfStillOurs(ListenRequest &r, const SocketMark &mark) {
    if (r.sock == QPR_INVALID_SOCKET) return;
    const SocketMark now = MarkSocket(r.sock);
    if (mark.valid && now.valid && now.device == mark.device && now.inode == mark.inode) QPR_CloseSocket(r.sock, 0);
    r.sock = QPR_INVALID_SOCKET;
}

void RememberPushPeer(int32_t userId, const QPR_ADDR_T &peer) {
    if (userId < 0 || userId >= USER_TABLE_SIZE) return;
    PushPeerTable &table = PushPeers();
    CQprLockGuard guard(&table.lock);
    PushPeer &entry = table.peers[userId];
    entry.generation = GetUserCtrl()->GetUserGeneration(userId);
    entry.known = true;
    entry.address = peer;
}

bool RequestFromPushLogin(const ListenRequest &r, int32_t userId) {
    UserCtrl *users = GetUserCtrl();
    if (users->CheckUserIndex(userId) != 0) {
        SDK_ERROR("Listen request %#x: user[%d] is not logged in", r.command, userId);
        return false;
    }
    bool match = false;
    {
        PushPeerTable &table = PushPeers();
        CQprLockGuard guard(&table.lock);
        const PushPeer &entry = table.peers[userId];
        match = entry.known && users->IsSameLogin(userId, entry.generation) == 0 && r.peer &&
                SameHost(entry.address, *r.peer);
    }
    if (!match) {
        char text[64] = {0};
        if (r.peer) QPR_GetAddrStringEx(r.peer, text, sizeof(text));
        SDK_ERROR("Listen request %#x from %s for user[%d]: not the push device of that login", r.command, text,
                  userId);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
    }
    return match;
}

bool ListenerStopping(const ListenRequest &r) { return r.listener && r.listener->stopping.load(); }

namespace {

// Requests whose engines live in the transfer module.
enum : uint32_t {
    CMD_SERIAL = 0x30600,
    CMD_UPGRADE = 0x30B00,
    CMD_FORMAT_DISK = 0x30C00,
    CMD_PICVIEW = 0x1119D0,
};

// Dispatch by the command at offset 8.
void HandleRequest(ListenRequest &r) {
    switch (r.command) {
        case 0x10000:
        case 0x10010: HandlePushLogon(r); return;
        case 0x30000:
        case 0x30001: HandlePreview(r); return;
        case 0x30101:
        case 0x30102: HandlePlayback(r); return;
        case 0x30400:
        case 0x111020: HandleAlarmSetup(r); return;
        case 0x30500:
        case 0x111030: HandleVoice(r); return;
        case 0x30100:
        case 0x90413:
        case 0x111040:
        case CMD_SERIAL:
        case CMD_UPGRADE:
        case CMD_FORMAT_DISK:
        case 0x30E00:
        case 0x111000:
        case 0x111001:
        case 0x1118A5:
        case 0x11601E: HandleTask(r); return;
        case CMD_PICVIEW: HandlePicView(r); return;
        default: break;
    }
    // No reply; the connection is closed so that it does not stay open
    // without an owner.
    SDK_DEBUG("Listen request with unknown command %#x ignored", r.command);
    CloseRequestSocket(r);
}

}  // namespace

}  // namespace listensvc

int32_t ListenMessCallBack(const QPR_ADDR_T *peer, void *user, void *data, uint32_t length, int32_t status,
                           QPR_SOCK_T sock) {
    if (status != 0) return 0;  // a receive error of the connection
    CListenSession *listener = static_cast<CListenSession *>(user);
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    // A push packet hands its socket over; a length-prefixed message only
    // lends it for the call, so a handler that keeps the link gets its own
    // descriptor of the connection.
    const bool lent = !(length >= 4 && memcmp(bytes, listensvc::kPushMagic, 4) == 0);
    if (listener && listener->stopping.load()) {
        // A stopped listener delivers nothing more.
        if (!lent && sock != QPR_INVALID_SOCKET) QPR_CloseSocket(sock, 0);
        return 0;
    }
    // The application may stop the listener, or clean the library up, from
    // inside any callback that runs for this message: the stop then leaves
    // the wait for this worker to a thread of its own.
    CCallbackScope scope(listener);
    if (sock == QPR_INVALID_SOCKET) return listensvc::ProcessAlarmDatagram(listener, bytes, length, peer);

    if (lent) sock = dup(sock);
    listensvc::ListenRequest request{peer, listener, static_cast<uint8_t *>(data), length, sock, 0};
    if (sock < 0) return 0;
    if (length < listensvc::kRequestHeadSize) {
        SDK_ERROR("Listen request of %u bytes has no header", length);
        listensvc::CloseRequestSocket(request);
        return 0;
    }
    request.command = listensvc::LoadBE32(bytes + 8);
    listensvc::HandleRequest(request);
    return 0;
}
