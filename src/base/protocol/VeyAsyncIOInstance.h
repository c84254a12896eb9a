// The asynchronous command link (link kind 3): a command link without a
// thread of its own. Its socket is bound to the library's one completion queue
// (AsyncIOQueue.h); requests and receives are posted as overlapped operations
// and the queue's workers run the completions, which hand received data to the
// link's callback and post the next receive.
//
// Receiving starts with CallBackContrl(1), after the owner has read the reply
// to its start command. The link's command picks how received bytes are cut:
//   - live view (0x30000-0x30005, 0x130000-0x130003) and passive decoding
//     (0x40538): raw stream, each receive delivered as it arrived;
//   - the push heart link (0x111FFF): raw, as received;
//   - every other command: length-prefixed packets (4-byte big-endian total
//     that counts itself), each delivered whole, prefix included.
// A receive failure is delivered once (73 for a socket error, 9 when the
// device closed the connection, 41 when a large packet buffer cannot be had)
// and ends receiving; recovery is the owner's.
//
// Objects come from the kind's block pool through the factory
// (CommandFactory.h); this module registers the kind from a static
// initialiser. Neither CloseConnection nor SetRecvDataCallBack may be called
// from the link's own receive callback: both wait for that callback to end.
#ifndef VEY_ASYNC_IO_INSTANCE_H
#define VEY_ASYNC_IO_INSTANCE_H

#include <stdint.h>

#include "base/protocol/ICommandInterface.h"

// Receive area (stream data, framed packets up to this size).
constexpr uint32_t kAsyncRecvAreaSize = 256 * 1024;
// Send area; a request (header plus content) may take at most 65535 bytes of it.
constexpr uint32_t kAsyncSendAreaSize = 64 * 1024;
constexpr uint32_t kAsyncMaxRequestSize = 65535;
// Packet buffer taken once a framed packet does not fit the receive area;
// larger packets cannot be received.
constexpr uint32_t kAsyncLargePacketSize = 2621440;
// Reply wait when the receive record says 0 (the library's receive time-out
// does not apply to this link).
constexpr uint32_t kAsyncDefaultReplyWaitMs = 5000;

// The kind's three registry functions (CommandFactory.h).
ICommandInterface *CreateVeyAsyncIOInstance();
int32_t DestroyVeyAsyncIOInstance(ICommandInterface *pInstance);
int32_t IsVeyAsyncIOInstance(const ICommandInterface *pInstance);

// Registers the kind with the factory; done by a static initialiser of this
// module. Programs that link the static archive without referring to this
// module call it once themselves. Returns RegisterCommandInstanceType's result.
int32_t RegisterVeyAsyncIOInstanceType();

#endif  // VEY_ASYNC_IO_INSTANCE_H
