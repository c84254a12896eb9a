// Exported configuration functions: one record (optionally for a channel) or
// a batch of records by SDK command. Each call describes itself in a
// CFG_PARAM, asks the lookup chain for the device command and record sizes,
// converts through the converter chain and sends exactly one device command.
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/CfgParam.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConfigChain.h"
#include "module/config/LookupCfgCmd.h"

// The application records keep the documented sizes and offsets.
#define VV_PIN_SIZE(type, size) static_assert(sizeof(type) == (size), #type " is " #size " bytes")
// Both checks run at compile time and cost nothing at run time. Applications pass these records as
// raw memory with a byte size, so a field that moves by even one byte would be misread without any
// error; here it stops the build instead.
#define VV_PIN_AT(type, field, at) static_assert(offsetof(type, field) == (at), #type "." #field " at " #at)
// Two address texts back to back: the second starts at 16 and has the remaining 128 bytes, 16 +
// 128 = 144. The larger records below build on this size.
VV_PIN_SIZE(NET_VIG_IPADDR_PAIR, 144);
VV_PIN_AT(NET_VIG_IPADDR_PAIR, sIpV6, 16);
// Two address pairs take 2 * 144 = 288 bytes, which is where dwValue must start; the small fields
// behind it end at 304.
VV_PIN_SIZE(NET_VIG_NETIF_V30, 304);
VV_PIN_AT(NET_VIG_NETIF_V30, struAddr2, 144);
VV_PIN_AT(NET_VIG_NETIF_V30, dwValue, 288);
VV_PIN_AT(NET_VIG_NETIF_V30, wValue2, 292);
VV_PIN_AT(NET_VIG_NETIF_V30, wMTU, 294);
VV_PIN_AT(NET_VIG_NETIF_V30, byMACAddr, 296);
// The interfaces start at 4 and leave 608 bytes before struAddr1, room for two records of 304. The
// 432 bytes from 612 to 1044 are room for three address pairs of 144.
VV_PIN_SIZE(NET_VIG_NETCFG_V30, 1956);
VV_PIN_AT(NET_VIG_NETCFG_V30, struInterface, 4);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr1, 612);
VV_PIN_AT(NET_VIG_NETCFG_V30, wValue1, 1044);
VV_PIN_AT(NET_VIG_NETCFG_V30, byValue4, 1050);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr4, 1052);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr5, 1196);
VV_PIN_AT(NET_VIG_NETCFG_V30, sText, 1340);
VV_PIN_AT(NET_VIG_NETCFG_V30, wValue5, 1404);
VV_PIN_AT(NET_VIG_NETCFG_V30, wValue6, 1406);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr6, 1408);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr7, 1552);
VV_PIN_AT(NET_VIG_NETCFG_V30, dwValue7, 1696);
VV_PIN_AT(NET_VIG_NETCFG_V30, sText2, 1700);
VV_PIN_AT(NET_VIG_NETCFG_V30, byOpaque, 1732);
VV_PIN_AT(NET_VIG_NETCFG_V30, struAddr8, 1748);
VV_PIN_AT(NET_VIG_NETCFG_V30, byRes, 1892);
VV_PIN_SIZE(NET_VIG_NETIF_MULTI, 740);
VV_PIN_AT(NET_VIG_NETIF_MULTI, dwValue, 288);
VV_PIN_AT(NET_VIG_NETIF_MULTI, wMTU, 294);
VV_PIN_AT(NET_VIG_NETIF_MULTI, byMACAddr, 296);
VV_PIN_AT(NET_VIG_NETIF_MULTI, byValue, 304);
VV_PIN_AT(NET_VIG_NETIF_MULTI, struAddr3, 308);
VV_PIN_AT(NET_VIG_NETIF_MULTI, struAddr4, 452);
VV_PIN_AT(NET_VIG_NETIF_MULTI, struAddr5, 596);
// Here the interface area runs from 8 to 2968, which is 2960 bytes or four records of 740. A
// changed NET_VIG_NETIF_MULTI therefore breaks the offsets from struAddr1 on as well as its own
// size check.
VV_PIN_SIZE(NET_VIG_NETCFG_MULTI, 3848);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, byMode1, 4);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, byMode2, 5);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, struInterface, 8);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, struAddr1, 2968);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, wValue1, 3400);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, sText, 3406);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, wValue5, 3470);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, wValue8, 3472);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, wValue6, 3474);
// 3482 is not a multiple of 4, so this layout depends on the address pair needing no 4-byte
// alignment. The pair ends at 3626 and the next pinned field starts at 3628.
VV_PIN_AT(NET_VIG_NETCFG_MULTI, struAddr6, 3482);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, dwValue7, 3628);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, sText2, 3632);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, byOpaque, 3664);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, struAddr8, 3680);
VV_PIN_AT(NET_VIG_NETCFG_MULTI, byRes, 3824);
VV_PIN_SIZE(NET_VIG_NETIF, 44);
VV_PIN_AT(NET_VIG_NETIF, sIpV4Second, 16);
VV_PIN_AT(NET_VIG_NETIF, dwValue, 32);
VV_PIN_AT(NET_VIG_NETIF, wValue2, 36);
VV_PIN_AT(NET_VIG_NETIF, byMACAddr, 38);
// The older form holds plain 44-byte interfaces: 4 + 2 * 44 = 92, the offset of sIpV4Text1.
VV_PIN_SIZE(NET_VIG_NETCFG, 376);
VV_PIN_AT(NET_VIG_NETCFG, struInterface, 4);
VV_PIN_AT(NET_VIG_NETCFG, sIpV4Text1, 92);
VV_PIN_AT(NET_VIG_NETCFG, wValue3, 108);
VV_PIN_AT(NET_VIG_NETCFG, sIpV4Text2, 110);
VV_PIN_AT(NET_VIG_NETCFG, sText, 174);
VV_PIN_AT(NET_VIG_NETCFG, dwValue7, 304);
VV_PIN_AT(NET_VIG_NETCFG, sText2, 308);
VV_PIN_AT(NET_VIG_NETCFG, byOpaque, 340);
VV_PIN_AT(NET_VIG_NETCFG, sIpV4Text6, 356);
VV_PIN_AT(NET_VIG_NETCFG, wValue6, 372);
VV_PIN_SIZE(NET_VIG_NTPCFG, 80);
VV_PIN_AT(NET_VIG_NTPCFG, wInterval, 64);
VV_PIN_AT(NET_VIG_NTPCFG, byValue, 66);
VV_PIN_AT(NET_VIG_NTPCFG, wPort, 70);
// The NTP record sits inside this one: it starts at 20 and its 80 bytes end at 100, where byBlock2
// begins.
VV_PIN_SIZE(NET_VIG_NETSERVICECFG, 692);
VV_PIN_AT(NET_VIG_NETSERVICECFG, sServerIpV4, 4);
VV_PIN_AT(NET_VIG_NETSERVICECFG, struNtp, 20);
VV_PIN_AT(NET_VIG_NETSERVICECFG, byBlock2, 100);
VV_PIN_AT(NET_VIG_NETSERVICECFG, byBlock3, 228);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_244, 68);
VV_PIN_AT(NET_VIG_CFG_RECORD_244, sIpV4Second, 20);
VV_PIN_AT(NET_VIG_CFG_RECORD_244, byBlock, 36);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_120, 24);
VV_PIN_AT(NET_VIG_CFG_RECORD_120, wValue, 6);
VV_PIN_AT(NET_VIG_CFG_RECORD_120, byBlock, 8);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_1044, 288);
VV_PIN_AT(NET_VIG_CFG_RECORD_1044, wValue, 6);
VV_PIN_AT(NET_VIG_CFG_RECORD_1044, byBlock, 8);
VV_PIN_AT(NET_VIG_CFG_RECORD_1044, byRes, 264);
VV_PIN_SIZE(NET_VIG_CFG_BLOCK10, 10);
VV_PIN_AT(NET_VIG_CFG_BLOCK10, wValue, 2);
VV_PIN_AT(NET_VIG_CFG_BLOCK10, byValue3, 8);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_122, 36);
VV_PIN_AT(NET_VIG_CFG_RECORD_122, struBlock, 4);
VV_PIN_AT(NET_VIG_CFG_RECORD_122, wValue1, 24);
VV_PIN_AT(NET_VIG_CFG_RECORD_122, dwValue, 28);
VV_PIN_AT(NET_VIG_CFG_RECORD_122, wValue2, 32);
VV_PIN_SIZE(NET_VIG_CFG_ENTRY8, 8);
VV_PIN_SIZE(NET_VIG_CFG_ENTRY80, 80);
VV_PIN_AT(NET_VIG_CFG_ENTRY80, wValue2, 64);
VV_PIN_AT(NET_VIG_CFG_ENTRY80, byBlock, 66);
VV_PIN_AT(NET_VIG_CFG_ENTRY80, byValue3, 78);
// From 44 to 76 there is room for four entries of 8 bytes, and from 76 to 1356 for sixteen entries
// of 80 bytes. Changing either entry type moves what follows it.
VV_PIN_SIZE(NET_VIG_CFG_RECORD_1028, 1372);
VV_PIN_AT(NET_VIG_CFG_RECORD_1028, struEntry8, 44);
VV_PIN_AT(NET_VIG_CFG_RECORD_1028, struEntry80, 76);
VV_PIN_AT(NET_VIG_CFG_RECORD_1028, byRes, 1356);
VV_PIN_SIZE(NET_VIG_CFG_FLAG_ENTRY, 8);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_126, 132);
VV_PIN_SIZE(NET_VIG_CFG_FLAG96_ENTRY, 100);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_1034, 3204);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_128, 68);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, byBlock, 4);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, dwValue, 20);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, byValue1, 24);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, byValue2, 25);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, byValue3, 27);
VV_PIN_AT(NET_VIG_CFG_RECORD_128, dwValue2, 28);
VV_PIN_SIZE(NET_VIG_CFG_RECORD_294, 12);
VV_PIN_SIZE(NET_VIG_IPC_DEVINFO, 296);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, sText, 4);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, byBlock, 36);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, byBlock2, 52);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, struAddr, 116);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, wValue, 260);
VV_PIN_AT(NET_VIG_IPC_DEVINFO, byBlock3, 262);
VV_PIN_SIZE(NET_VIG_IPC_CHANINFO, 36);
#undef VV_PIN_AT
#undef VV_PIN_SIZE

namespace {

// Reported by the four exported get and set functions below when a C++ exception reaches them.
constexpr SdkErrorCode kErrorException = 76;

// The buffers come from calloc, so they must go back through free; the default deleter of
// unique_ptr would use delete, which does not match.
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// A zero-filled buffer of `size` bytes (at least one, so that a size of 0
// still gives a valid pointer); null when memory runs out.
Buffer Allocate(uint32_t size) { return Buffer(static_cast<uint8_t *>(calloc(size ? size : 1, 1))); }

// The login facts the lookup steps test.
void FillFromLogin(CFG_PARAM *p, LONG u, bool batch) {
    // The lookups go by user index, so the exports call CheckUserIndex before they get here. The
    // caller must also have zeroed *p, because some fields are left alone on purpose.
    UserCtrl *users = GetUserCtrl();
    p->lUserID = u;
    p->dwDevVersion = users->GetDevVersion(u);
    p->dwDevInfoByte55 = users->GetDevInfoByte55(u);
    // Exactly one ability field is filled: batch calls take byte 57 into dwAbility2, single-record
    // calls take byte 56 into dwAbility1. The other keeps the 0 from the caller's memset.
    if (batch)
        p->dwAbility2 = users->GetDevInfoByte57(u);
    else
        p->dwAbility1 = users->GetDevInfoByte56(u);
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    // A record that cannot be read is not an error here: wDevType stays 0 and the call goes on to
    // the lookup with that value.
    if (users->GetLoginRecord(u, &record) == 0) p->wDevType = (int16_t)record.summary.value62;
    // The copy holds the credentials: wipe them.
    memset(record.userName, 0, sizeof(record.userName));
    memset(record.password, 0, sizeof(record.password));
}

// Result of the lookup chain for the export: true to go on; otherwise *done
// is the export's result.
bool RunLookup(CFG_PARAM *p, BOOL *done) {
    // 0 means the sizes and the device command are known and the caller continues. 1 means the
    // call is already answered, so success is returned without sending a command. -2 becomes a
    // parameter error. With any other result this function sets no error and leaves the last error
    // as it stands.
    const int32_t result = cfg::LookupCfgCmdChain(p);
    if (result == 0) return true;
    if (result == 1) {
        *done = ExportSuccess();
    } else if (result == -2) {
        *done = ExportFailure(NET_VIG_PARAMETER_ERROR);
    } else {
        *done = FALSE;
    }
    return false;
}

// Reads one record. The work is done in two private buffers, one for the device's form and one for
// the application's, and the copy to the caller comes last. A failed command, a wrong reply length
// or a failed conversion therefore ends the call before that copy and before *returned is set.
BOOL GetDvrConfig(LONG u, DWORD command, LONG channel, void *out, DWORD outSize, DWORD *returned) {
    if (!out || outSize == 0 || !returned) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    CFG_PARAM p;
    // Fields not set below start at 0; FillFromLogin relies on this for the ability field and
    // device type it may skip.
    memset(&p, 0, sizeof(p));
    FillFromLogin(&p, u, false);
    p.dwCommand = command;
    // 1 is the reading direction, device form to application form; the set functions use 0.
    p.dwDirection = 1;
    p.lChannel = channel;
    // Gives the lookup access to the caller's buffer. The converter's application record goes to
    // struSdkBuf, which gets its private memory further down.
    p.struOutBuf = {out, outSize};
    BOOL done = FALSE;
    if (!RunLookup(&p, &done)) {
        // A call answered by the lookup has no record size to report, so the whole buffer counts
        // as returned.
        if (done) *returned = outSize;
        return done;
    }
    // The lookup supplies only the sizes, and these can differ between the two forms. The pointers
    // are attached after the allocation below.
    const uint32_t apiSize = p.struSdkBuf.dwBufSize;
    const uint32_t wireSize = p.struTempBuf.dwBufSize;
    // A larger buffer is fine: with a 68-byte record and a 100-byte buffer, 68 bytes are written
    // and *returned becomes 68. A smaller one is refused before anything is sent to the device.
    if (outSize < apiSize) {
        SDK_ERROR("dwOutBufferSize[%d]< sdk outbuffersize[%d]", (int)outSize, (int)apiSize);
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    Buffer wire = Allocate(wireSize);
    Buffer api = Allocate(apiSize);
    if (!wire || !api) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    p.struTempBuf.pBuf = wire.get();
    p.struSdkBuf.pBuf = api.get();
    uint8_t request[4];
    uint32_t requestLen = 0;
    // Commands that take a channel get it as one big-endian word, so channel 1 is sent as 00 00 00
    // 01. The others are sent with a null request of length 0.
    if (p.bSendChannel) {
        CfgStoreBE32(request, (uint32_t)channel);
        requestLen = 4;
    }
    if (SimpleCommandToDvr(u, p.dwCommToDVR, requestLen ? request : nullptr, requestLen, 0, wire.get(),
                           wireSize, &p.dwDVRReturn) != 0) {
        SDK_ERROR("dwCommToDVR[%#x] SimpleCommandToDvr", p.dwCommToDVR);
        return FALSE;
    }
    // The length must match exactly, since the converter reads the reply as a fixed layout. A
    // shorter or longer reply means the device uses another form of the record, hence the version
    // error.
    if (p.dwDVRReturn != wireSize) {
        SDK_ERROR("dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
                  (int)wireSize);
        return ExportFailure(NET_VIG_VERSIONNOMATCH);
    }
    if (!ConvertCfgParamChain(&p)) {
        SDK_ERROR("dwCommToDVR[%#x] convert", p.dwCommToDVR);
        return FALSE;
    }
    *returned = apiSize;
    memcpy(out, api.get(), apiSize);
    return ExportSuccess();
}

// Writes one record, in the opposite order to GetDvrConfig: convert first, then send. No reply
// buffer is passed, so the command's own result decides the outcome.
BOOL SetDvrConfig(LONG u, DWORD command, LONG channel, void *in, DWORD inSize) {
    if (!in || inSize == 0) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    FillFromLogin(&p, u, false);
    p.dwCommand = command;
    p.dwDirection = 0;
    p.lChannel = channel;
    // The converter's source is the caller's memory itself, without a private copy, so that memory
    // must stay valid and unchanged during the call.
    p.struSdkBuf = {in, inSize};
    BOOL done = FALSE;
    if (!RunLookup(&p, &done)) return done;
    // dwBufSize went in as inSize; after the lookup it holds the record size the chain chose. The
    // check must stay ahead of the conversion, which would otherwise read past the end of a short
    // input.
    if (inSize < p.struSdkBuf.dwBufSize) {
        SDK_ERROR("nInBufferSize[%d]< sdk struct size[%d]", (int)inSize, (int)p.struSdkBuf.dwBufSize);
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    const uint32_t wireSize = p.struTempBuf.dwBufSize;
    // The channel word and the record in one buffer: the record after 4 bytes.
    Buffer send = Allocate(wireSize + 4);
    if (!send) {
        SDK_ERROR("struCfgParam.struSendProBuf.pBuf alloc failed!");
        return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
    // Converting behind a 4-byte gap lets the channel word be put in front without moving the
    // record. With a 68-byte record the buffer has 72 bytes: 68 are sent from offset 4 without a
    // channel, or all 72 from offset 0 with one.
    p.struTempBuf.pBuf = send.get() + 4;
    if (!ConvertCfgParamChain(&p)) return FALSE;
    uint8_t *body = send.get() + 4;
    uint32_t bodyLen = wireSize;
    if (p.bSendChannel) {
        CfgStoreBE32(send.get(), (uint32_t)channel);
        body = send.get();
        bodyLen = wireSize + 4;
    }
    SDK_DEBUG("set dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
              (int)p.struSdkBuf.dwBufSize);
    if (SimpleCommandToDvr(u, p.dwCommToDVR, body, bodyLen, 0) != 0) return FALSE;
    return ExportSuccess();
}

// Copies `bytes` status bytes into the caller's list and turns them into
// error codes there (the last error ends at the last item's code).
void FillStatusList(uint32_t count, const uint8_t *statuses, uint32_t bytes, void *list) {
    // The exports take no length for the list, so the application must provide room for the full
    // status size of its command.
    memcpy(list, statuses, bytes);
    // Source and target are the same memory: the statuses are converted in place after the copy.
    ConvertCfgStatusNetToHost(count, list, list, bytes);
}

// Reads a batch of records selected by conditions. The request is built from the conditions, and
// the reply is split into a record part, converted through wire and api, and a status part for the
// caller's list. Asking for all items changes the input checks, the accepted reply length and the
// output layout.
BOOL GetDeviceConfig(LONG u, DWORD command, DWORD count, void *cond, DWORD condSize, void *statusList, void *out,
                     DWORD outSize) {
    const bool all = count == kCfgAllItems;
    // Only the all-items form may come without conditions. Other calls need them and a count from
    // 0 to kCfgMaxItems.
    if ((count > kCfgMaxItems && !all) || ((!cond || condSize == 0) && !all) || !out || outSize == 0)
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    FillFromLogin(&p, u, true);
    p.dwCommand = command;
    // A count of 0 is treated as one item.
    p.dwItemCount = count == 0 ? 1 : count;
    p.dwDirection = 1;
    p.struCondBuf = {cond, condSize};
    // Starts as the size of the conditions alone; the value after the lookup is what gets
    // allocated and sent.
    p.struSendProBuf.dwBufSize = condSize;
    p.struOutBuf = {out, outSize};
    // Only the pointer is known at this point; the status size is read back after the lookup.
    p.struStatusBuf.pBuf = statusList;
    BOOL done = FALSE;
    if (!RunLookup(&p, &done)) return done;
    const uint32_t apiSize = p.struSdkBuf.dwBufSize;
    const uint32_t wireSize = p.struTempBuf.dwBufSize;
    const uint32_t recvSize = p.struRecvProBuf.dwBufSize;
    const uint32_t statusSize = p.struStatusBuf.dwBufSize;
    // The all-items form writes the count word first.
    if ((!all && outSize < apiSize) || (all && outSize < 4)) {
        SDK_ERROR("dwOutBufferSize[%d]< sdk outbuffersize[%d]", (int)outSize, (int)apiSize);
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    // The reply holds the records and then the statuses.
    if (recvSize < wireSize || (uint64_t)wireSize + statusSize > recvSize) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The sum of record and status sizes was compared in 64 bits just above, so a wrapped 32-bit
    // sum cannot pass and the later reads from recv stay inside its allocation.
    Buffer wire = Allocate(wireSize);
    Buffer api = Allocate(apiSize);
    Buffer send = Allocate(p.struSendProBuf.dwBufSize);
    Buffer recv = Allocate(recvSize);
    if (!wire || !api || !send || !recv) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    p.struTempBuf.pBuf = wire.get();
    p.struSdkBuf.pBuf = api.get();
    p.struSendProBuf.pBuf = send.get();
    p.struRecvProBuf.pBuf = recv.get();
    // Must run after the buffers are attached and before the command is sent, since it prepares
    // the request in the send buffer.
    if (ConvertCfgCondHostToNet(&p) != 0) {
        SDK_ERROR("ConvertCfgCondHostToNet Failed");
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    if (SimpleCommandToDvr(u, p.dwCommToDVR, send.get(), p.struSendProBuf.dwBufSize, 0, recv.get(), recvSize,
                           &p.dwDVRReturn) != 0) {
        SDK_ERROR("dwCommToDVR[%#x] SimpleCommandToDvr", p.dwCommToDVR);
        return FALSE;
    }
    // These two move together: when the count word is written, the position advances by 4 and the
    // room shrinks by 4.
    uint8_t *outPos = static_cast<uint8_t *>(out);
    uint32_t outRoom = outSize;
    if (!all) {
        // A counted request has a known reply size, so anything but the full length is refused.
        if (p.dwDVRReturn != recvSize) {
            SDK_ERROR("dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
                      (int)wireSize);
            return ExportFailure(NET_VIG_VERSIONNOMATCH);
        }
        memcpy(wire.get(), recv.get(), wireSize);
    } else {
        // The device states the count; its records are converted only as far
        // as it sent them and the buffers hold them.
        if (p.dwDVRReturn < 4 || p.dwDVRReturn > recvSize) {
            SDK_ERROR("dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
                      (int)wireSize);
            return ExportFailure(NET_VIG_VERSIONNOMATCH);
        }
        p.dwItemCount = CfgLoadBE32(recv.get());
        // The application finds the count in its own byte order in the first 4 bytes, with the
        // records behind it. memcpy also works when the caller's buffer is not aligned.
        memcpy(outPos, &p.dwItemCount, 4);
        outPos += 4;
        outRoom -= 4;
        // A short reply fills only the front of the wire buffer; the rest keeps the zeros from
        // Allocate.
        memcpy(wire.get(), recv.get(), p.dwDVRReturn < wireSize ? p.dwDVRReturn : wireSize);
    }
    const bool converted = ConvertCfgParamChain(&p);
    SdkErrorCode convertError = 0;
    if (converted) {
        uint32_t bytes = apiSize;
        // The amount follows the reply and is then cut to what api holds and what the caller has
        // left. For a 204-byte reply that is 200 bytes, but a caller's buffer of 104 bytes leaves
        // room for only 100 after the count.
        if (all) {
            bytes = p.dwDVRReturn - 4;
            if (bytes > apiSize) bytes = apiSize;
            if (bytes > outRoom) bytes = outRoom;
        }
        memcpy(outPos, api.get(), bytes);
    } else {
        SDK_ERROR("dwCommToDVR[%#x] convert", p.dwCommToDVR);
        // The error is saved now because filling the status list below changes the last error.
        GetGlobalCtrl()->GetLastError(&convertError);
    }
    bool statusesGiven = false;
    if (statusList && statusSize) {
        // The statuses lie directly behind the record part of the reply, at offset wireSize.
        FillStatusList(p.dwItemCount, recv.get() + wireSize, statusSize, statusList);
        statusesGiven = true;
    }
    SDK_DEBUG("dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn, (int)apiSize);
    // A failed conversion keeps its error although the statuses were filled.
    if (!converted) return ExportFailure(convertError);
    // Returns plain TRUE instead of ExportSuccess, so the last error set from the statuses is left
    // for the application to read.
    if (statusesGiven) return TRUE;
    return ExportSuccess();
}

// Writes a batch of records. The request holds a 4-byte count, the conditions and then the
// converted records, in that order; the reply consists of statuses only.
BOOL SetDeviceConfig(LONG u, DWORD command, DWORD count, void *cond, DWORD condSize, void *statusList, void *param,
                     DWORD paramSize) {
    // There is no all-items form for writing: conditions and records are both required.
    if (count > kCfgMaxItems || !cond || condSize == 0 || !param || paramSize == 0)
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    CFG_PARAM p;
    memset(&p, 0, sizeof(p));
    FillFromLogin(&p, u, true);
    p.dwCommand = command;
    p.dwItemCount = count == 0 ? 1 : count;
    p.dwDirection = 0;
    p.struCondBuf = {cond, condSize};
    p.struSendProBuf.dwBufSize = condSize;
    p.struSdkBuf = {param, paramSize};
    BOOL done = FALSE;
    if (!RunLookup(&p, &done)) return done;
    // These sizes must fit together: with 16 bytes of conditions and 272 bytes of records the send
    // buffer needs at least 4 + 16 + 272 = 292 bytes. The 64-bit sum below keeps large sizes from
    // wrapping past the check.
    const uint32_t wireSize = p.struTempBuf.dwBufSize;
    const uint32_t sendSize = p.struSendProBuf.dwBufSize;
    const uint32_t statusSize = p.struStatusBuf.dwBufSize;
    // The converter reads the caller's records: they must all be there, and
    // the records go behind the count word and the conditions.
    if (paramSize < p.struSdkBuf.dwBufSize || (uint64_t)4 + condSize + wireSize > sendSize) {
        SDK_ERROR("nInBufferSize[%d]< sdk struct size[%d]", (int)paramSize, (int)p.struSdkBuf.dwBufSize);
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    Buffer wire = Allocate(wireSize);
    Buffer send = Allocate(sendSize);
    // The device's statuses are read (and their length checked) with or
    // without a caller's list.
    Buffer statuses = Allocate(statusSize);
    if (!wire || !send || !statuses) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    p.struTempBuf.pBuf = wire.get();
    p.struSendProBuf.pBuf = send.get();
    // Points to private memory, not to the caller's list, which is written only after the reply
    // length has been accepted.
    p.struStatusBuf.pBuf = statuses.get();
    if (ConvertCfgCondHostToNet(&p) != 0) {
        SDK_ERROR("ConvertCfgCondHostToNet Failed");
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    }
    if (!ConvertCfgParamChain(&p)) return FALSE;
    // The records go in behind the count and conditions, at offset 20 when condSize is 16.
    // sendSize bytes are sent, so space beyond the records goes out too.
    memcpy(send.get() + 4 + condSize, wire.get(), wireSize);
    SDK_DEBUG("set dwCommToDVR[%#x] dwDVRReturn[%d]  dwoutBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
              (int)paramSize);
    if (SimpleCommandToDvr(u, p.dwCommToDVR, send.get(), sendSize, 0, statuses.get(), statusSize,
                           &p.dwDVRReturn) != 0)
        return FALSE;
    if (p.dwDVRReturn != statusSize) {
        SDK_ERROR("dwCommToDVR[%#x] dwDVRReturn[%d] != dwTempBufSize[%d]", p.dwCommToDVR, (int)p.dwDVRReturn,
                  (int)statusSize);
        return ExportFailure(NET_VIG_VERSIONNOMATCH);
    }
    // Without a list the statuses are read but not turned into error codes, and the call ends
    // through ExportSuccess. With a list, plain TRUE keeps the last item's code as the last error.
    if (statusList && statusSize) {
        FillStatusList(p.dwItemCount, statuses.get(), statusSize, statusList);
        return TRUE;
    }
    return ExportSuccess();
}

}  // namespace

extern "C" {

BOOL NET_VIG_GetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpOutBuffer, DWORD dwOutBufferSize,
                          DWORD *lpBytesReturned) {
    if (!ExportInitialised()) return FALSE;
    // A failed check returns here without setting an error; NET_VIG_GetDeviceConfig below
    // overrides it with its own code.
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    // The catch keeps C++ exceptions inside the library, since callers of a C interface cannot be
    // expected to handle them. Buffers are released on the way out by their unique_ptr.
    try {
        return GetDvrConfig(lUserID, dwCommand, lChannel, lpOutBuffer, dwOutBufferSize, lpBytesReturned);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_SetDVRConfig(LONG lUserID, DWORD dwCommand, LONG lChannel, LPVOID lpInBuffer, DWORD dwInBufferSize) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    try {
        return SetDvrConfig(lUserID, dwCommand, lChannel, lpInBuffer, dwInBufferSize);
    } catch (...) {
        SDK_ERROR("NET_VIG_SetDVRConfig exception!");
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_GetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer, DWORD dwInBufferSize,
                             LPVOID lpStatusList, LPVOID lpOutBuffer, DWORD dwOutBufferSize) {
    if (!ExportInitialised()) return FALSE;
    // This export reports every failed user check as 17.
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    try {
        return GetDeviceConfig(lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList, lpOutBuffer,
                               dwOutBufferSize);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_SetDeviceConfig(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer, DWORD dwInBufferSize,
                             LPVOID lpStatusList, LPVOID lpInParamBuffer, DWORD dwInParamBufferSize) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    try {
        return SetDeviceConfig(lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList, lpInParamBuffer,
                               dwInParamBufferSize);
    } catch (...) {
        SDK_ERROR("NET_VIG_SetDeviceConfig exception!");
        return ExportFailure(kErrorException);
    }
}

BOOL NET_VIG_GetDeviceStatus(LONG lUserID, DWORD dwCommand, DWORD dwCount, LPVOID lpInBuffer, DWORD dwInBufferSize,
                             LPVOID lpStatusList, LPVOID lpOutBuffer, DWORD dwOutBufferSize) {
    // Chooses between the two read paths by whether conditions are given. Without them the call
    // becomes a single-record read for channel 0, and dwCount and lpStatusList have no effect.
    // Both paths do their own initialisation and user checks.
    if (lpInBuffer && dwInBufferSize)
        return NET_VIG_GetDeviceConfig(lUserID, dwCommand, dwCount, lpInBuffer, dwInBufferSize, lpStatusList,
                                       lpOutBuffer, dwOutBufferSize);
    // GetDvrConfig rejects a null length pointer, so a local receives the length, which is then
    // dropped because this export has no parameter for it.
    DWORD returned = 0;
    return NET_VIG_GetDVRConfig(lUserID, dwCommand, 0, lpOutBuffer, dwOutBufferSize, &returned);
}

}  // extern "C"
