// Commands on behalf of a logged-in device: one request and its reply over a
// short connection (or over the heart link of a login that a device opened
// through the listen module), with the receive time-out of the command, and a
// relogin when the device answers that it no longer knows the session.
//
// Results are 0 for success and -1 for failure with the reason in the calling
// thread's last error: that of the short exchange, of the
// device's status, or 47 when the device forgot the session and the relogin
// is switched off or fails. A device that forgets every renewed session is
// logged in again at most kCommandMaxRelogons times for one command.
#ifndef COMMAND_WITH_USER_H
#define COMMAND_WITH_USER_H

#include <stdint.h>

// Relogins that one command (or one keep-alive test) makes at most.
constexpr int32_t kCommandMaxRelogons = 3;

// Receive time-out of a command in ms: `timeOutMs` when it is not 0, else the
// library's receive time-out times the command's factor (12, 6, 3 or 1).
uint32_t GetCommandRecvTimeOut(uint32_t command, uint32_t timeOutMs);
// The factor of a command (1 for every command outside the table).
uint32_t GetCommandTimeOutFactor(uint32_t command);

// Sends `command` with the content `sendBuf`/`sendLen` for login `u` and reads
// the reply. On entry `recvBuf` is the reply buffer and `recvLen` its size;
// with a null `recvBuf` a reply content is received into a buffer the link
// allocates, handed back in `recvBuf` for the caller to free(). On return
// `recvLen` holds the received length, on failure too; on failure no buffer
// is handed back (`recvBuf` is the caller's again).
int32_t CommandWithUser(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen, uint32_t timeOutMs,
                        void *&recvBuf, uint32_t &recvLen);

// The front end of the one-command exports: the reply, if any, goes into
// `recvBuf` (`recvBufSize` bytes) and the received length to `*recvLen` when
// given. The three trailing arguments stay 0 for a command without reply
// content (a content the device sends anyway is read and dropped).
int32_t SimpleCommandToDvr(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen, uint32_t timeOutMs,
                           void *recvBuf = nullptr, uint32_t recvBufSize = 0, uint32_t *recvLen = nullptr);

// A read whose reply content must be exactly `replyLen` bytes. The content is
// received whole whatever its length (into a buffer of the link's, within the
// link's limit for such buffers) and copied into `reply` only when it has that
// length; a shorter or longer content, or none, fails with error 6 (a reply of
// the wrong length) and leaves `reply` unchanged. Other failures are those of
// SimpleCommandToDvr.
int32_t SimpleCommandToDvrExact(int32_t u, uint32_t command, const void *sendBuf, uint32_t sendLen,
                                uint32_t timeOutMs, void *reply, uint32_t replyLen);

// Sends a configuration file: a request whose header content is the length
// (or, for 0x1111ED, the first 16 bytes of `data`), then the file itself on
// the same connection, and reads the device's 12-byte answer. 17 for null
// data, a length of 0, or fewer than 16 bytes for 0x1111ED.
int32_t SendConfigFileWithUser(int32_t u, uint32_t command, const void *data, uint32_t length);

#endif  // COMMAND_WITH_USER_H
