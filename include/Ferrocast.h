/*
 * Ferrocast.h - interface of libferrocast.so, a small RTSP/RTP client.
 *
 * One session plays one RTSP URL: OPTIONS, DESCRIBE (SDP), SETUP of every
 * media of the description, PLAY, keep-alives while it runs and TEARDOWN on
 * Ferrocast_Stop. Received RTP packets go to the session's data callback,
 * events to its message callback. Both callbacks run on the library's own
 * I/O thread of that session, never inside the caller's Ferrocast_ call
 * except where a function says so.
 *
 * Usage
 *   Ferrocast_SetWriteLogFun(hook);        optional, any time
 *   Ferrocast_InitLib();                   once per process (reference counted)
 *   Ferrocast_SetLocalIP(addr, family);    optional: local address to bind
 *   id = Ferrocast_CreateSessionEx(onMessage, onData, 0);
 *   Ferrocast_Start(id, url, agent, kind, base64("user:password"));
 *       blocks until PLAY is answered (0) or the start failed (-1, reason in
 *       Ferrocast_GetLastErrorByTls() of the calling thread). The stream
 *       header (message code 1) is delivered before Start returns 0.
 *   ... data callbacks ...
 *   Ferrocast_Stop(id);                    TEARDOWN, stops the I/O thread
 *   Ferrocast_DestroySession(id);          frees the id
 *   Ferrocast_FiniLib();
 *
 * Every function that can fail sets the calling thread's last error
 * (0 on success). Ferrocast_Stop and Ferrocast_DestroySession never wait
 * longer than a few seconds, even on a server that no longer answers.
 * All functions are safe to call from any thread; the session table holds
 * FERROCAST_MAX_SESSIONS ids (0 .. 511).
 *
 * Requests the server itself sends on the RTSP connection are answered: OPTIONS and
 * GET_PARAMETER with 200, anything else with 501. Over the HTTP tunnel, authentication applies
 * to the RTSP requests inside it; the tunnel's own GET and POST carry none.
 *
 * URLs: rtsp://[user[:password]@]host[:port]/path, host a name, an IPv4
 * address or an IPv6 address in brackets; port 554 when none is given.
 * Credentials given in the URL are ignored; those of Ferrocast_Start count.
 */
#ifndef FERROCAST_H
#define FERROCAST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(FERROCAST_BUILD)
#define FERROCAST_API __attribute__((visibility("default")))
#else
#define FERROCAST_API
#endif

/* ---- limits ------------------------------------------------------------------------------------- */

#define FERROCAST_MAX_SESSIONS 512
/* Heartbeat limit: a running session that receives neither media nor RTSP replies for this long
 * gets FERROCAST_MSG_HEARTBEAT_TIMEOUT once. The environment variable FERROCAST_HEARTBEAT_MS
 * (milliseconds, read at each Ferrocast_Start) replaces it; tests shorten it that way. */
#define FERROCAST_HEARTBEAT_DEFAULT_MS 10000
/* Time limit of the TCP connect and of each RTSP reply during Ferrocast_Start (milliseconds);
 * the environment variable FERROCAST_REPLY_TIMEOUT_MS (read at each Start) replaces it. */
#define FERROCAST_REPLY_TIMEOUT_DEFAULT_MS 10000
/* Time limit of the TEARDOWN reply in Ferrocast_Stop (milliseconds). */
#define FERROCAST_TEARDOWN_TIMEOUT_MS 2000
/* Session time-out assumed when the server's Session header gives none (seconds); keep-alives are
 * sent at half the time-out. */
#define FERROCAST_SESSION_TIMEOUT_DEFAULT_S 60

/* ---- transport kinds (Ferrocast_Start) ---------------------------------------------------------- */

/* RTP interleaved on the RTSP TCP connection ('$' framing); each RTP packet delivered whole,
 * without the 4-byte '$' prefix. */
#define FERROCAST_TRANSPORT_TCP 0
/* Same TCP interleaving; each RTP packet delivered as a frame: 0x03, 0x00, total length
 * (4 + RTP length) as 16-bit little-endian, then the RTP packet whose SSRC field (bytes 8-11 of
 * the packet, 12-15 of the frame) is replaced by 0x55 0x66 0x77 0x88. */
#define FERROCAST_TRANSPORT_TCP_FRAMED 1
/* RTP over UDP unicast; client port pairs bound by the library; packets delivered whole. */
#define FERROCAST_TRANSPORT_UDP 2
/* RTP over UDP multicast; the group and ports are those the server's Transport header gives;
 * packets delivered whole. */
#define FERROCAST_TRANSPORT_MULTICAST 3
/* RTSP tunnelled over HTTP (GET/POST pair with x-sessioncookie, base64 POST body); media
 * interleaved and delivered as with FERROCAST_TRANSPORT_TCP. */
#define FERROCAST_TRANSPORT_HTTP 4

/* ---- message codes (message callback) ----------------------------------------------------------- */

/* Session description: data points to a record
 *   bytes 0-3  length of the text below, without its terminator (uint32 little-endian) = 80
 *   bytes 4-7  zero
 *   bytes 8..  NUL-terminated text of 80 upper-case hexadecimal digits: the 40-byte stream header
 *              (VIDMO_STREAM_HEADER of Vidmoctl.h), byte 0 first.
 * value1 = total record size in bytes (8 + 80 + 1). The header is the SDP attribute
 * "a=x-stream-header:<80 hex digits>" (session or media level) when present, else synthesized
 * from the first video media: rtpmap H264/90000 -> VIDMO_SYSTEM_RTP_H264, MP2P/90000 ->
 * VIDMO_SYSTEM_RTP_MPEG_PS (magic, version 1, size 40, codec H.264, all else 0). Delivered once,
 * on the thread that called Ferrocast_Start, before Start returns 0. */
#define FERROCAST_MSG_SESSION_DESCRIPTION 1
/* SSRC of one media as NUL-terminated hexadecimal text (data), from the SETUP reply's ssrc= or,
 * when it gave none, the first RTP packet of that media; value1 = media index. Once per media. */
#define FERROCAST_MSG_SSRC 11
/* Informational codes; data NULL unless said otherwise, value1 = 0 unless said otherwise. The
 * receiver may ignore them. */
#define FERROCAST_MSG_OPTIONS_DONE 21   /* OPTIONS answered */
#define FERROCAST_MSG_DESCRIBE_DONE 22  /* DESCRIBE answered with a usable description */
#define FERROCAST_MSG_SETUP_DONE 23     /* SETUP of one media answered; value1 = media index */
#define FERROCAST_MSG_PLAY_DONE 31      /* PLAY answered: the session runs */
#define FERROCAST_MSG_KEEPALIVE_DONE 41 /* a keep-alive request was answered */
#define FERROCAST_MSG_SERVER_CLOSED 51  /* the server closed the RTSP connection */
#define FERROCAST_MSG_STREAM_BYE 61     /* RTCP BYE received; value1 = media index */
#define FERROCAST_MSG_TEARDOWN_SENT 71  /* Ferrocast_Stop sent TEARDOWN */
#define FERROCAST_MSG_STOPPED 91        /* the session's I/O has ended (Stop) */
/* Heartbeat time-out: no media and no RTSP reply for the heartbeat limit. Once per Start. */
#define FERROCAST_MSG_HEARTBEAT_TIMEOUT 62

/* ---- error numbers (Ferrocast_GetLastErrorByTls) ------------------------------------------------ */

#define FERROCAST_ERR_NONE 0
#define FERROCAST_ERR_FORBIDDEN 1 /* RTSP 403: refused */
#define FERROCAST_ERR_NOT_FOUND 2 /* RTSP 404: no such stream */
/* Any other RTSP status 401..446 the server answered: FERROCAST_ERR_STATUS_BASE + status (100401
 * for a 401 that authentication could not satisfy: no credentials, a second 401 after answering
 * a challenge, or a scheme other than Basic and Digest/MD5). */
#define FERROCAST_ERR_STATUS_BASE 100000
#define FERROCAST_ERR_NOT_INIT 3         /* Ferrocast_InitLib not called */
#define FERROCAST_ERR_PARAMETER 4        /* null or invalid argument, unknown transport kind */
#define FERROCAST_ERR_BAD_SESSION 5      /* session id out of range or not created */
#define FERROCAST_ERR_NO_SESSION_SLOT 6  /* all FERROCAST_MAX_SESSIONS ids in use */
#define FERROCAST_ERR_STATE 7            /* Start on a session that is starting or running */
#define FERROCAST_ERR_BAD_URL 8          /* URL not rtsp://host[:port]/... */
#define FERROCAST_ERR_RESOLVE 9          /* host name did not resolve */
#define FERROCAST_ERR_CONNECT 10         /* TCP connect failed or timed out */
#define FERROCAST_ERR_NETWORK 11         /* send/receive failed, connection closed by the server */
#define FERROCAST_ERR_TIMEOUT 12         /* no (complete) reply in time */
#define FERROCAST_ERR_BAD_REPLY 13       /* malformed reply: status line, headers, lengths */
#define FERROCAST_ERR_CSEQ 14            /* reply CSeq differs from the request's */
#define FERROCAST_ERR_SERVER_STATUS 15   /* any status not 2xx outside 401..446 (3xx, 5xx, ...) */
#define FERROCAST_ERR_BAD_SDP 16         /* description without media, or not parsable */
#define FERROCAST_ERR_UNKNOWN_MEDIA 17   /* no stream header and no known rtpmap (H264, MP2P) */
#define FERROCAST_ERR_BAD_TRANSPORT 18   /* SETUP reply Transport unusable for the kind asked */
#define FERROCAST_ERR_SOCKET 19          /* local socket/bind/join failed */
#define FERROCAST_ERR_NO_MEMORY 20
#define FERROCAST_ERR_STOPPED 21         /* Stop or DestroySession ended a pending Start */
#define FERROCAST_ERR_NOT_SUPPORTED 22   /* function this client does not offer */
#define FERROCAST_ERR_BAD_CREDENTIALS 23 /* credentials not valid base64 of "user:password" */

/* ---- callbacks ---------------------------------------------------------------------------------- */

/* Message callback: session id, FERROCAST_MSG_* code, data (see the code), value1, value2 (0) and
 * value3 (NULL). Its result is ignored. */
typedef int32_t (*FerrocastMessageCallback)(int32_t session, int32_t code, void *data, int32_t value1,
                                            int32_t value2, void *value3);
/* Data callback: session id, value1 = media index (order of SETUP, 0 first), value2 = transport
 * kind, one RTP packet (or one frame of FERROCAST_TRANSPORT_TCP_FRAMED) and its length. The
 * packet is valid only during the call. Its result is ignored. */
typedef int32_t (*FerrocastDataCallback)(int32_t session, int32_t value1, int32_t value2, uint8_t *packet,
                                         uint32_t length);
/* Log hook: level 1 error, 2 debug, 3 information; one line of text without newline. Never carries
 * credentials or the Authorization header. */
typedef void (*FerrocastLogCallback)(int32_t level, const char *text);

/* ---- entry points ------------------------------------------------------------------------------- */

/* Sets (or with NULL removes) the log hook. Always 0. */
FERROCAST_API int32_t Ferrocast_SetWriteLogFun(FerrocastLogCallback hook);
/* Starts the library (reference counted). 0, or -1. */
FERROCAST_API int32_t Ferrocast_InitLib(void);
/* Local address that new sessions bind their sockets to. address: a NUL-terminated IPv4 text of
 * at most 16 characters (family 2) or 16 IPv6 address bytes (family 23). An empty IPv4 text
 * clears the setting. 0, or -1 (FERROCAST_ERR_PARAMETER). */
FERROCAST_API int32_t Ferrocast_SetLocalIP(const char *address, int32_t family);
/* Releases one Ferrocast_InitLib reference; the last one stops and destroys every session. 0. */
FERROCAST_API int32_t Ferrocast_FiniLib(void);
/* Creates a session; reserved must be NULL/0. Session id 0..511, or -1. */
FERROCAST_API int32_t Ferrocast_CreateSessionEx(FerrocastMessageCallback onMessage, FerrocastDataCallback onData,
                                                void *reserved);
/* Plays url (see the top) with the User-Agent text userAgent (NULL: none), transport kind
 * FERROCAST_TRANSPORT_* and base64Credentials = base64 of "user:password" (NULL or empty: no
 * credentials). Blocking; 0 once PLAY is answered, else -1. A session may be started again after
 * Ferrocast_Stop. */
FERROCAST_API int32_t Ferrocast_Start(int32_t session, const char *url, const char *userAgent,
                                      int32_t transportKind, const char *base64Credentials);
/* Ends the session's dialogue: TEARDOWN (a bounded wait for its reply), closes the sockets, joins
 * the I/O thread; no callback of the session runs after it returns. A pending Start on another
 * thread fails with FERROCAST_ERR_STOPPED. 0, or -1 for a bad id. Stopping an idle session is 0. */
FERROCAST_API int32_t Ferrocast_Stop(int32_t session);
/* Stops (as Ferrocast_Stop) and frees the id. 0, or -1 for a bad id. Must not be called from
 * inside the session's own callbacks (nor may Ferrocast_Stop). */
FERROCAST_API int32_t Ferrocast_DestroySession(int32_t session);
/* Last error of the calling thread (FERROCAST_ERR_*). */
FERROCAST_API int32_t Ferrocast_GetLastErrorByTls(void);

/* Entry points of the binder's table that this client does not offer: each returns -1 with
 * FERROCAST_ERR_NOT_SUPPORTED (after checking the session id where one is given:
 * FERROCAST_ERR_BAD_SESSION). */
FERROCAST_API int32_t Ferrocast_SetUDPRetrans(int32_t session, int32_t enable);
FERROCAST_API int32_t Ferrocast_Pause(int32_t session);
FERROCAST_API int32_t Ferrocast_Resume(int32_t session);
FERROCAST_API int32_t Ferrocast_RandomPlay(int32_t session, int32_t startSeconds, int32_t endSeconds);
FERROCAST_API int32_t Ferrocast_ChangeRate(int32_t session, int32_t rate);
FERROCAST_API int32_t Ferrocast_PrivateTrans(int32_t session, int32_t value1, int32_t value2, int32_t value3,
                                             void *value4, int32_t value5);

/* Replaces the session's data callback (NULL: packets are dropped); calls already running finish
 * with the old one. 0, or -1 for a bad id. */
FERROCAST_API int32_t Ferrocast_ResetDataCallBackEx(int32_t session, FerrocastDataCallback onData);

/* Local port ranges (inclusive) for new sessions: the RTSP TCP connection's local port and the
 * UDP client port pairs (even RTP port, RTP + 1 for RTCP). 0, 0 = any port (the default). 0, or
 * -1 (FERROCAST_ERR_PARAMETER) for an invalid range; a UDP range must hold at least one pair. */
FERROCAST_API int32_t Ferrocast_SetTCPPortRange(int32_t low, int32_t high);
FERROCAST_API int32_t Ferrocast_SetUDPPortRange(int32_t low, int32_t high);

#ifdef __cplusplus
}
#endif

#endif /* FERROCAST_H */
