// The context record of one configuration call (`struCfgParam`): built by the
// configuration exports, completed by a lookup step, read by the converter
// steps. Sizes are byte counts.
#ifndef CFG_PARAM_H
#define CFG_PARAM_H

#include <stdint.h>

struct CFG_BUFFER {
    void *pBuf;
    uint32_t dwBufSize;
};

struct CFG_PARAM {
    uint32_t dwReserved;
    int32_t lUserID;
    uint32_t dwDevVersion;    // the login's device version word
    uint32_t dwCommand;       // the SDK command
    uint32_t dwInterComm;     // conversion id (lookup step)
    uint32_t dwCommToDVR;     // device command (lookup step)
    int32_t dwDirection;      // 1 get, 0 set
    CFG_BUFFER struCondBuf;     // batch: the caller's condition list
    CFG_BUFFER struTempBuf;     // the wire record(s)
    CFG_BUFFER struSdkBuf;      // the API record(s)
    CFG_BUFFER struSendProBuf;  // what is sent after the request header
    CFG_BUFFER struRecvProBuf;  // batch get: the reply
    CFG_BUFFER struOutBuf;      // gets: the caller's output buffer
    CFG_BUFFER struStatusBuf;   // batch: the status list
    uint32_t dwDVRReturn;     // length of the device's reply
    int32_t bSendChannel;     // 1: the channel goes in front of the request as a big-endian u32
    int32_t lChannel;
    uint32_t dwDevInfoByte55;
    uint32_t dwItemCount;     // batch: the item count (0 taken as 1; 0xFFFFFFFF all); 0 on single requests
    uint32_t dwAbility1;      // single requests: device-information byte 56
    uint32_t dwAbility2;      // batch requests: device-information byte 57
    int16_t wDevType;
};

constexpr uint32_t kCfgAllItems = 0xFFFFFFFF;
constexpr uint32_t kCfgMaxItems = 256;

#endif  // CFG_PARAM_H
