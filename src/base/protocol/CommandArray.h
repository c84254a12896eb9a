// The link table: every lasting command link of the library lives in one of
// 32 rows of 4096 slots and is known to its owner only by its link id, the
// CommandIndex (row * 4096 + column, -1 = no link). OpenCommandConnection creates, opens
// and stores a link; the forwarders below act on the link of an id;
// DestroyCommandConnection closes it and frees its slot.
//
// The forwarders take no lock: an owner must not destroy a link while another
// of its threads still calls forwarders with its id. Close and destroy of one
// link are serialised by the link's slot lock.
#ifndef COMMAND_ARRAY_H
#define COMMAND_ARRAY_H

#include <stdint.h>

#include <functional>

#include "base/protocol/ICommandInterface.h"

enum {
    COMMAND_ARRAY_ROWS = 32,
    COMMAND_ARRAY_COLUMNS = 4096,
    COMMAND_ARRAY_MAX = COMMAND_ARRAY_ROWS * COMMAND_ARRAY_COLUMNS,
};

// Creates the link kind that the parameters' command and mode call for, opens
// it (or takes the push socket of the parameters), starts its receive
// callback (a blocking link's thread starts paused) and stores it. 0 with the
// link id in *pIndex, or -1 with the last error set.
int32_t OpenCommandConnection(const COMMAND_LINK_PARAM *pParam, CommandDataCallBack fnCallBack, void *pUser,
                              int32_t *pIndex);
// Ends the link's traffic and delivery; the link keeps its slot.
int32_t CloseCommandConnection(int32_t nIndex);
// Closes the link, frees its slot and gives the object back to its pool.
// Called on the link's own receive thread (inside its callback) it ends the
// deliveries and frees the slot at once; the join of the receive thread and
// the release of the object then run on a RunLater thread.
int32_t DestroyCommandConnection(int32_t nIndex);
// Destroys the links (ids below 0 are skipped) on a thread of their own, then
// runs `then` there (RunLater): for a caller on a link's own receive thread,
// whose link can only be destroyed once the callback has returned. The
// library's last clean-up waits for it (WaitForLaterWork).
void DestroyCommandConnectionsLater(int32_t first, int32_t second, std::function<void()> then = nullptr);

// Forwarders: an invalid id or an empty slot fails with error 17.
int32_t CommandCallBackContrl(int32_t nIndex, int32_t nFlag);
int32_t CommandSetLinkParam(int32_t nIndex, const COMMAND_LINK_PARAM *pParam);
int32_t CommandEnableCallBack(int32_t nIndex, int32_t nFlag);
int32_t SendCommandWithRecv(int32_t nIndex, uint32_t dwCommand, const COMMAND_SEND_BUF *pSend,
                            COMMAND_RECV_BUF *pRecv);
int32_t SendCommandWithoutRecv(int32_t nIndex, uint32_t dwCommand, const COMMAND_SEND_BUF *pSend);
int32_t SendCommandContentWithRecv(int32_t nIndex, const COMMAND_SEND_BUF *pSend, COMMAND_RECV_BUF *pRecv);
int32_t SendCommandContentWithoutRecv(int32_t nIndex, const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs);
// As SendCommandContentWithoutRecv; *pSent: the bytes that went, also on a failure.
int32_t SendCommandContentCounted(int32_t nIndex, const COMMAND_SEND_BUF *pSend, int32_t nTimeOutMs, uint32_t *pSent);
int32_t CommandEnlargeSocketBuffer(int32_t nIndex, uint32_t nSendFactor, uint32_t nRecvFactor);
int32_t CommandReduceSocketBuffer(int32_t nIndex, uint32_t nSendDivisor, uint32_t nRecvDivisor);
int32_t CommandSetRecvTimeOut(int32_t nIndex, uint32_t nTimeOutMs);
int32_t CommandAbandonDataInSocketBuffer(int32_t nIndex);

#endif  // COMMAND_ARRAY_H
