// The RTSP command link (link kind 1): one session of the stream-transport
// library (TransUnitMgr.h) made to look like a command link.
//
//   OpenConnection      loads the library (once) and creates a session;
//                       delivery starts paused.
//   SendHeaderWithRecv  starts the session. The send buffer holds the RTSP URL
//                       (its length without terminator); the receive record's
//                       buffer holds "user:password" with `len` its length on
//                       entry, and must have room for the 40-byte stream
//                       header, which it receives (nActualRecvBytes 40). The
//                       credentials are wiped from the buffer and never logged.
//   CallBackContrl(1)   resumes delivery: each media packet of the session
//                       goes to the receive callback (status 0); a heartbeat
//                       time-out of the session arrives as status 73.
//   DestroySocket       stops the session; CloseConnection destroys it.
//
// Transport kind from the link mode: 4 -> 1 (interleaved frames, reassembled
// here), 5 -> 2 (UDP), 6 -> 3 (multicast, filtered by the announced SSRCs),
// 7 -> 0 (interleaved), 8 -> 4 (HTTP tunnel); any other mode -> 2.
#ifndef RTSP_PROTOCOL_INSTANCE_H
#define RTSP_PROTOCOL_INSTANCE_H

#include <stdint.h>

#include "base/protocol/ICommandInterface.h"
#include "base/protocol/rtsp/RtspStreamInput.h"

// Sessions a process may hold (the session table and the link pool).
constexpr int32_t kRtspMaxSessions = 512;
// Reassembly buffer of interleaved-frame links (transport kind 1).
constexpr uint32_t kRtspTcpBufferSize = CRtspFrameAssembler::kBufferSize;

// Transport kind of the stream-transport library for a link mode.
int32_t RtspTransportKind(uint32_t linkMode);

// The kind's three registry functions (CommandFactory.h).
ICommandInterface *CreateRtspProtocolInstance();
int32_t DestroyRtspProtocolInstance(ICommandInterface *pInstance);
int32_t IsRtspProtocolInstance(const ICommandInterface *pInstance);
// Registers the kind with the factory (done by the factory on first use).
int32_t RegisterRtspProtocolInstanceType();

#endif  // RTSP_PROTOCOL_INSTANCE_H
