// The factory of command links: a registry of link kinds (each with its own
// block pool), the rule that picks the kind from a link's command and mode,
// and short connections (one request and its reply on a link of their own).
//
// The factory registers the blocking, asynchronous and RTSP kinds on its
// first use. A kind that is not registered makes CreateCommandInstance fail
// with "not supported" (error 23).
#ifndef COMMAND_FACTORY_H
#define COMMAND_FACTORY_H

#include <stdint.h>

#include "base/protocol/ICommandInterface.h"

// Link kinds (type numbers of the registry).
enum CommandInstanceType : int32_t {
    COMMAND_TYPE_BLOCKING = 0,  // IVeyProtocolInstance
    COMMAND_TYPE_RTSP = 1,      // IRtspProtocolInstance
    COMMAND_TYPE_UNUSED = 2,
    COMMAND_TYPE_ASYNC = 3,  // IVeyAsyncIOInstance
    COMMAND_TYPE_COUNT = 4,
};

// The three functions of a link kind.
struct COMMAND_INSTANCE_FUNCS {
    // Takes an object from the kind's pool and constructs it; null on failure
    // (logs "CreateInstance failed", or "CreateInstance exception!!" with error 41).
    ICommandInterface *(*pfnCreate)();
    // Checks the object's kind, destructs it and gives it back to the pool: 0 / -1.
    int32_t (*pfnDestroy)(ICommandInterface *pInstance);
    // 0 when the object is of this kind, else -1.
    int32_t (*pfnIsType)(const ICommandInterface *pInstance);
};

// Registers a kind. `funcs` must stay valid for the life of the process (a
// static object of the registering module). Returns 0; -1 for a bad type
// number, missing functions or a kind already registered with other functions.
int32_t RegisterCommandInstanceType(int32_t nType, const COMMAND_INSTANCE_FUNCS *pFuncs);

// The kind the factory rule picks for a command and link mode.
int32_t GetCommandInstanceType(uint32_t dwCommand, uint32_t dwLinkMode);

// A new link object of the kind the rule picks, or null with the last error
// set (23 kind not available, 41 no object, 17 no parameters).
ICommandInterface *CreateCommandInstance(const COMMAND_LINK_PARAM *pParam);
// Gives a link object back to its kind's pool: 0, or -1 with error 17 when no
// registered kind owns it.
int32_t DestroyCommandInstance(ICommandInterface *pInstance);

// The block of one short exchange.
struct SHORT_COMMAND_PARAM {
    uint32_t dwSize;  // must be sizeof(SHORT_COMMAND_PARAM)
    COMMAND_LINK_PARAM struLinkParam;  // its command is also the command of the request
    COMMAND_SEND_BUF struSendBuf;
    COMMAND_RECV_BUF struRecvBuf;
    uint8_t byRes[8];
};

class ShellExecuteCommand {
public:
    // Opens a link of its own, sends the parameters' command with the send
    // buffer, reads the reply into the receive record and destroys the link.
    // 0 when the reply status is 1; else -1 with the last error set. A reply
    // content buffer the link allocated belongs to the caller (free()).
    static int32_t CreateCommandInstance(SHORT_COMMAND_PARAM *pParam);
};

#endif  // COMMAND_FACTORY_H
