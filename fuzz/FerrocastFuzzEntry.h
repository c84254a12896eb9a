// Entries of the RTSP client's fuzz targets, one per parser family of what a server sends:
// - FerroReplyFuzzOne: the RTSP connection's byte stream (replies, requests of the server, '$'
//   interleaved frames) item after item, and the HTTP reply that opens a tunnel;
// - FerroHeaderFuzzOne: one header value as Session, CSeq, Public, Content-Base and URL;
// - FerroTransportFuzzOne: the Transport header of a SETUP reply;
// - FerroAuthFuzzOne: WWW-Authenticate challenges and the Authorization built from them;
// - FerroSdpFuzzOne: the session description and the request URIs drawn from its controls;
// - FerroRtcpFuzzOne: RTCP compound packets;
// - FerroRtpFuzzOne: RTP packets taken in from datagrams and frames, and the standard frames
//   made of them.
// A broken rule aborts, so libFuzzer and the corpus replay tests both report it.
#ifndef FERROCAST_FUZZ_ENTRY_H
#define FERROCAST_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

int FerroReplyFuzzOne(const uint8_t *data, size_t size);
int FerroHeaderFuzzOne(const uint8_t *data, size_t size);
int FerroTransportFuzzOne(const uint8_t *data, size_t size);
int FerroAuthFuzzOne(const uint8_t *data, size_t size);
int FerroSdpFuzzOne(const uint8_t *data, size_t size);
int FerroRtcpFuzzOne(const uint8_t *data, size_t size);
int FerroRtpFuzzOne(const uint8_t *data, size_t size);

#endif  // FERROCAST_FUZZ_ENTRY_H
