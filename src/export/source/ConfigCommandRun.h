// The interpreter of the one-command export rows (ConfigCommandTable.h):
// builds a row's request from a call, sends the row's command, checks the
// reply and converts it into the caller's record. Every export family whose
// functions are one device command each calls it with its own rows.
#ifndef CONFIG_COMMAND_RUN_H
#define CONFIG_COMMAND_RUN_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "Brevant.h"
#include "base/globalcontrol/SdkErrorCode.h"
#include "export/source/ConfigCommandTable.h"

namespace cfgcmd {

// One call of a row.
struct Call {
    LONG user = -1;
    LONG channel = 0;
    int32_t index = 0;
    uint32_t words[4] = {0, 0, 0, 0};
    uint32_t wordCount = 0;
    void *source = nullptr;    // the caller's record the request is converted from
    size_t sourceLen = 0;
    void *second = nullptr;    // the caller's record the row's second request record is converted from
    size_t secondLen = 0;
    void *target = nullptr;    // the caller's record the reply is converted into (or Raw output)
    size_t targetLen = 0;
    const void *caller = nullptr;  // Caller requests: the bytes sent unchanged
    uint32_t callerLen = 0;
    std::vector<uint8_t> reply;    // rows without reply record: the checked reply
    uint32_t returned = 0;
    bool listCounted = false;      // List replies: the reply's count was read
    uint32_t listCount = 0;        // List replies: the reply's count
};

enum class Outcome { Done, Failed, Unsupported };

// The last error of the calling thread.
SdkErrorCode LastError();
// Sets the last error to `code`: Outcome::Failed.
Outcome Fail(SdkErrorCode code);

// Sends `row`'s command for `c`, checks the reply and converts it (into
// c.target, or c.reply for rows without a reply record).
Outcome Run(const Row &row, Call &c);
// The export's result after a row ran: success resets the last error unless the row says not to.
BOOL Finish(const Row &row);
// Runs the named row to the export's result (17 when there is no such row).
BOOL RunExport(const char *name, Call &c);

// The device takes the newer commands (version 3.0, build 2008-02-28 on).
bool NewDevice(LONG user);
// The common first steps of an export: the library is initialised and `user` is a valid login.
bool Enter(LONG user);
// A call for `user` and `channel`.
Call For(LONG user, LONG channel = 0);
// A call whose request is the channel alone (or nothing).
BOOL ChannelOnly(const char *name, LONG user, LONG channel);
// One record (`size` bytes) with the channel and optional index: the record a
// get converts the reply into, or the one a set converts the request from.
BOOL GetRecord(const char *name, LONG user, LONG channel, int32_t index, void *record, size_t size);
BOOL SetRecord(const char *name, LONG user, LONG channel, int32_t index, void *record, size_t size);

}  // namespace cfgcmd

#endif  // CONFIG_COMMAND_RUN_H
