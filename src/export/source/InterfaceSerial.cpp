// Exported transparent serial channels: the serial port, the algorithm-debug
// port and the alarm host's serial bus, each a session of the serial engine.
#include "Brevant.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/transfer/NetSerialEngine.h"

// Three families of start, send and stop calls share one path. A start fills a
// NetSerialStartRecord with its own command and callback and hands it to StartChannel, which
// returns the engine's handle or -1. That handle is what SendOn and NET_VIG_SerialStop work on,
// and they treat the three kinds alike. A successful start leaves one engine Init open, which the
// matching stop gives back with Fini.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t), "callback types match");

namespace {

LONG StartChannel(LONG lUserID, const NetSerialStartRecord &record) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    CNetSerialEngine *engine = GetNetSerialEngine();
    engine->Init();
    int32_t handle = -1;
    // Init has to come before this call. A failed start calls Fini at once, so only a caller that
    // received a handle still owes a stop.
    if (engine->StartSerial(&record, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

NetSerialStartRecord Record(LONG lUserID, LONG port, uint32_t command) {
    NetSerialStartRecord record;
    record.userId = lUserID;
    record.port = (uint32_t)port;
    record.command = command;
    return record;
}

BOOL SendOn(LONG handle, LONG channel, const char *buffer, DWORD length) {
    if (!ExportInitialised()) return FALSE;
    if (GetNetSerialEngine()->SendData(handle, channel, buffer, length) != 0) return FALSE;
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_SerialStart(LONG lUserID, LONG lSerialPort, NET_VIG_SerialDataCallBack fnCallBack, void *pUser) {
    NetSerialStartRecord record = Record(lUserID, lSerialPort, NET_SERIAL_CMD_SERIAL);
    // The cast changes only the pointer's type. The engine later calls through its own signature,
    // which is why LONG and DWORD are checked against the fixed-width types at the top.
    record.serialCallBack = reinterpret_cast<NetSerialDataCallBack>(fnCallBack);
    record.serialUser = pUser;
    return StartChannel(lUserID, record);
}

LONG NET_VIG_AlgoDebugStart(LONG lUserID, LONG lPort, NET_VIG_AlgoDebugDataCallBack fnCallBack, void *pUser) {
    NetSerialStartRecord record = Record(lUserID, lPort, NET_SERIAL_CMD_ALGO_DEBUG);
    record.algoDebugCallBack = reinterpret_cast<NetSerialAlgoDebugCallBack>(fnCallBack);
    record.otherUser = pUser;
    return StartChannel(lUserID, record);
}

LONG NET_VIG_AlarmHostSerialStart(LONG lUserID, LONG lSerialPort, NET_VIG_AlarmHostSerialDataCallBack fnCallBack,
                                  void *pUser) {
    NetSerialStartRecord record = Record(lUserID, lSerialPort, NET_SERIAL_CMD_ALARM_HOST);
    record.alarmHostCallBack = reinterpret_cast<NetSerialAlarmHostCallBack>(fnCallBack);
    record.otherUser = pUser;
    return StartChannel(lUserID, record);
}

BOOL NET_VIG_SerialSend(LONG lSerialHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize) {
    return SendOn(lSerialHandle, lChannel, pSendBuf, dwBufSize);
}

BOOL NET_VIG_AlgoDebugSend(LONG lHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize) {
    return SendOn(lHandle, lChannel, pSendBuf, dwBufSize);
}

BOOL NET_VIG_AlarmHostSerialSend(LONG lHandle, LONG lChannel, char *pSendBuf, DWORD dwBufSize) {
    return SendOn(lHandle, lChannel, pSendBuf, dwBufSize);
}

BOOL NET_VIG_SerialStop(LONG lSerialHandle) {
    if (!ExportInitialised()) return FALSE;
    CNetSerialEngine *engine = GetNetSerialEngine();
    // Fini runs only once the session is gone. A handle the engine rejects returns FALSE without
    // it, so the Init held by another open channel is not given back by mistake.
    if (engine->DestroySession(lSerialHandle) != 0) return FALSE;
    engine->Fini();
    return ExportSuccess();
}

BOOL NET_VIG_AlgoDebugStop(LONG lHandle) { return NET_VIG_SerialStop(lHandle); }

BOOL NET_VIG_AlarmHostSerialStop(LONG lHandle) { return NET_VIG_SerialStop(lHandle); }
