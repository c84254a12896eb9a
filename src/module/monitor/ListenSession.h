// What arrives on a listen server: alarm datagrams (no socket) and requests on
// connections that devices opened (push logon, and links the device offers
// for live view, playback, alarms, searches and device tasks).
//
// A request is answered with a status reply that echoes its 20-byte header;
// when the status is 1 the connection belongs to the session started for it,
// otherwise it is closed.
#ifndef LISTEN_SESSION_H
#define LISTEN_SESSION_H

#include <stddef.h>
#include <stdint.h>

#include "QprSocket.h"

class CListenSession;

// The listen server's message callback (user: the CListenSession).
int32_t ListenMessCallBack(const QPR_ADDR_T *peer, void *user, void *data, uint32_t length, int32_t status,
                           QPR_SOCK_T sock);

namespace listensvc {

// Reply statuses.
enum : uint8_t {
    kStatusAccepted = 1,
    kStatusRegisterRefused = 3,
    kStatusRefused = 4,
    kStatusReconnectDisabled = 13,
    kStatusBadLength = 14,
    kStatusBadUser = 30,
    kStatusCannotStart = 33,
};

constexpr uint32_t kRequestHeadSize = 20;

// One request on a device-opened link. The handler owns `sock`: it hands it
// to a session (status 1) or closes it.
struct ListenRequest {
    const QPR_ADDR_T *peer;
    CListenSession *listener;
    uint8_t *data;
    uint32_t length;
    QPR_SOCK_T sock;
    uint32_t command;
};

// How a reply sets the flags byte.
enum class ReplyFlag { OrIntoRequest, Exactly };

// Sends the 20-byte reply header with `status` followed by `content`.
void SendReply(const ListenRequest &r, uint8_t status, ReplyFlag flag, const uint8_t *content = nullptr,
               uint32_t contentLength = 0);
void CloseRequestSocket(ListenRequest &r);

// A session that fails to start may or may not have taken (and closed) the
// socket it was given. The socket's identity is noted before the start; after
// a failure it is closed only when the descriptor still names that socket.
struct SocketMark {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool valid = false;
};
SocketMark MarkSocket(QPR_SOCK_T sock);
void CloseIfStillOurs(ListenRequest &r, const SocketMark &mark);

// The request's user id is a push login of the device that opened the link:
// the login is in use, was made by a push logon, and its heart link came from
// the same address as this connection. Logs the refusal.
bool RequestFromPushLogin(const ListenRequest &r, int32_t userId);

// The listener the request came on is being stopped: nothing more goes to
// the application.
bool ListenerStopping(const ListenRequest &r);

// Push logon bookkeeping: the address of the device's heart link per login.
void RememberPushPeer(int32_t userId, const QPR_ADDR_T &peer);

// Handlers (ListenRequests.cpp, ListenPushLogon.cpp).
void HandlePushLogon(ListenRequest &r);
void HandlePreview(ListenRequest &r);
void HandlePlayback(ListenRequest &r);
void HandleAlarmSetup(ListenRequest &r);
void HandleVoice(ListenRequest &r);
void HandleTask(ListenRequest &r);
void HandlePicView(ListenRequest &r);

// Alarm datagrams (ListenDatagram.cpp): decoded and delivered to the
// listener's callback or the library's message callback. 0, or -1.
int32_t ProcessAlarmDatagram(CListenSession *listener, const uint8_t *message, size_t length,
                             const QPR_ADDR_T *peer);

}  // namespace listensvc

#endif  // LISTEN_SESSION_H
