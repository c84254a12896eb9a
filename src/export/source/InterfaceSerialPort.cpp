// Exported one-shot writes to a serial port of the device: the bytes travel
// in one command (0x30601) after the port type and the serial channel, with
// no channel session of their own.
#include <string.h>

#include "Brevant.h"
#include "base/usercontrol/CommandWithUser.h"
#include "export/ExportFrame.h"
#include "module/transfer/TaskLink.h"

namespace {

constexpr uint32_t kCmdSendToSerialPort = 0x30601;
constexpr uint32_t kMaxSerialBytes = 1016;
constexpr uint32_t kRs232 = 1;

BOOL SendToPort(LONG lUserID, uint32_t port, uint32_t channel, const char *buffer, uint32_t length) {
    if (!ExportInitialised()) return FALSE;
    if (!buffer || length > kMaxSerialBytes) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // Port type and channel big-endian, then the bytes: at most 1024 bytes in all.
    uint8_t request[8 + kMaxSerialBytes];
    TaskStoreBE32(request, port);
    TaskStoreBE32(request + 4, channel);
    memcpy(request + 8, buffer, length);
    if (SimpleCommandToDvr(lUserID, kCmdSendToSerialPort, request, 8 + length, 0) != 0) return FALSE;
    return ExportSuccess();
}

}  // namespace

BOOL NET_VIG_SendTo232Port(LONG lUserID, char *pSendBuf, DWORD dwBufSize) {
    return SendToPort(lUserID, kRs232, 0, pSendBuf, dwBufSize);
}

BOOL NET_VIG_SendToSerialPort(LONG lUserID, DWORD dwSerialPort, DWORD dwSerialIndex, char *pSendBuf,
                              DWORD dwBufSize) {
    return SendToPort(lUserID, dwSerialPort, dwSerialIndex, pSendBuf, dwBufSize);
}
