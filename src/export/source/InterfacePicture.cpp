// Exported picture upload, screen pictures and picture preview: each a
// session of the picture engine. The exports turn the caller's records into
// the device's request bodies; the engine sends them.
#include <string.h>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConfigBaseFun.h"
#include "module/transfer/PicUploadEngine.h"
#include "module/transfer/TaskLink.h"

// Uploads pictures to a device and runs picture previews as engine sessions known to the caller by
// handle, and sends a one-shot picture-view request that opens no session. Each start checks SDK
// initialisation, the user id and, where there is one, the caller's record, builds a zeroed header
// with big-endian fields, then calls the engine's Init before asking for a session. A failed start
// calls Fini at once; a successful one leaves that to CloseSession, so each handle must be closed
// once. Progress, state and callback changes work on the handle in between. This assertion lets
// the engine fill int32_t values and take callbacks cast from the exported type.
static_assert(sizeof(LONG) == sizeof(int32_t) && sizeof(DWORD) == sizeof(uint32_t), "callback types match");

namespace {

// The picture-view request: the caller's 180-byte record names the client
// address (144-byte address record at 4, port at 148, a flag byte at 150) to
// which the device opens its picture-view link.
constexpr uint32_t kPicViewRequestRecordLen = 180;
constexpr uint32_t kPicViewRequestLen = 60;

// Copies through memcpy because the offset is a plain byte position in an untyped record, so the
// address need not be aligned. The value keeps the caller's byte order; callers swap it when they
// store it in a header.
uint32_t LoadHost32(const void *record, uint32_t offset) {
    uint32_t value = 0;
    memcpy(&value, static_cast<const uint8_t *>(record) + offset, 4);
    return value;
}

uint16_t LoadHost16(const void *record, uint32_t offset) {
    uint16_t value = 0;
    memcpy(&value, static_cast<const uint8_t *>(record) + offset, 2);
    return value;
}

// Writes the high byte first whatever the host's order: 8080 is 0x1F90 and becomes the bytes 1F
// 90.
void StoreBE16(uint8_t *p, uint16_t value) {
    p[0] = (uint8_t)(value >> 8);
    p[1] = (uint8_t)value;
}

// The device's upload header from the caller's 80-byte picture record.
void UploadHeader(const void *record, uint8_t header[kPicUploadBodyLen]) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    // Bytes 6, 7, 10 and 11 and everything from 16 on are not copied from the record, so this
    // clearing is what gives them a defined value.
    memset(header, 0, kPicUploadBodyLen);
    // The first word on the wire is the header's own length in big-endian order, not a copy of the
    // record's size field, which is in host order.
    TaskStoreBE32(header, kPicUploadBodyLen);
    header[4] = r[4];
    header[5] = r[5];
    header[8] = r[8];
    header[9] = r[9];
    StoreBE16(header + 12, LoadHost16(record, 12));
    StoreBE16(header + 14, LoadHost16(record, 14));
}

// The device's preview header from the caller's 56-byte preview record.
void PreviewHeader(const void *record, uint8_t header[kPicPreviewBodyLen]) {
    const uint8_t *r = static_cast<const uint8_t *>(record);
    memset(header, 0, kPicPreviewBodyLen);
    TaskStoreBE32(header, kPicPreviewBodyLen);
    TaskStoreBE32(header + 4, LoadHost32(record, 4));
    // These 16 bytes, 8 to 23, go out without a byte swap, unlike the words at 4, 28, 32 and 36.
    memcpy(header + 8, r + 8, 16);  // the third to sixth fields as they are
    header[24] = r[24];
    // Offsets are the same in record and header, so one number serves both sides. Bytes 25 to 27
    // and those after 40 stay 0 from the clearing above.
    for (uint32_t offset : {28u, 32u, 36u}) TaskStoreBE32(header + offset, LoadHost32(record, offset));
    header[40] = r[40];
}

// Shared tail of both preview starts; the caller has already checked the user and built the
// header. Init comes before the session is asked for, and a failure is matched by Fini here, so -1
// leaves nothing for the application to close.
LONG StartPreview(LONG lUserID, const uint8_t header[kPicPreviewBodyLen], NET_VIG_PicViewDataCallBack fnCallBack,
                  void *pUser) {
    CPicUploadEngine *engine = GetPicUploadEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartPicPreview(lUserID, header, reinterpret_cast<PicViewDataCallBack>(fnCallBack), pUser,
                                &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("Start Picture Preview %d succ!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

// Ends an upload or a preview alike, since both are sessions of one engine. Fini runs only after
// the session was really destroyed: a handle the engine rejects must not give back the Init that
// belongs to another session.
BOOL CloseSession(LONG handle) {
    if (!ExportInitialised()) return FALSE;
    CPicUploadEngine *engine = GetPicUploadEngine();
    if (engine->DestroySession(handle) != 0) return FALSE;
    engine->Fini();
    SDK_INFO("Close upload handle %d succ!", (int32_t)handle);
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_PicUpload(LONG lUserID, char *sFileName, LPVOID lpPictureInfo) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!sFileName || !lpPictureInfo) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // The record's first word must state the exact length this code reads, in host order. A caller
    // built with another layout is turned away here, before any other field is touched.
    if (LoadHost32(lpPictureInfo, 0) != kPicUploadBodyLen) {
        SetSdkLastError(NET_VIG_VERSIONNOMATCH);
        return -1;
    }
    uint8_t header[kPicUploadBodyLen];
    UploadHeader(lpPictureInfo, header);
    CPicUploadEngine *engine = GetPicUploadEngine();
    engine->Init();
    int32_t handle = -1;
    if (engine->StartUpload(lUserID, sFileName, header, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    SDK_INFO("Start upload %d succ!", handle);
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

LONG NET_VIG_GetPicUploadProgress(LONG lUploadHandle) {
    if (!ExportInitialised()) return -1;
    int32_t progress = 0;
    // The value comes back through the out parameter, so the return value can keep -1 for failure
    // and the progress is never mixed up with the engine's result code.
    if (GetPicUploadEngine()->GetProgress(lUploadHandle, &progress) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return progress;
}

LONG NET_VIG_GetPicUploadState(LONG lUploadHandle) {
    if (!ExportInitialised()) return -1;
    int32_t state = 0;
    if (GetPicUploadEngine()->GetState(lUploadHandle, &state) != 0) return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    return state;
}

BOOL NET_VIG_CloseUploadHandle(LONG lUploadHandle) { return CloseSession(lUploadHandle); }

LONG NET_VIG_StartScreenPic(LONG lUserID, LONG lScreenNo, NET_VIG_PicViewDataCallBack fnCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    uint8_t header[kPicPreviewBodyLen] = {};
    TaskStoreBE32(header, kPicPreviewBodyLen);
    // Older devices read the screen number in the sender's byte order.
    if (GetUserCtrl()->GetDevVersion(lUserID) >= kPicViewNewVersion) {
        // Screen 1 is sent as 00 00 00 01 here, while the other branch sends 01 00 00 00 from a
        // little-endian host.
        TaskStoreBE32(header + 4, (uint32_t)lScreenNo);
    } else {
        const uint32_t screen = (uint32_t)lScreenNo;
        memcpy(header + 4, &screen, 4);
    }
    return StartPreview(lUserID, header, fnCallBack, pUser);
}

LONG NET_VIG_StartPicPreview(LONG lUserID, LPVOID lpPicPreview, NET_VIG_PicViewDataCallBack fnCallBack,
                             void *pUser) {
    if (!ExportInitialised()) return -1;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return -1;
    if (!lpPicPreview) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    // Checked before PreviewHeader, which reads fixed offsets up to byte 40 and relies on the
    // record having this layout.
    if (LoadHost32(lpPicPreview, 0) != kPicPreviewBodyLen) {
        SetSdkLastError(NET_VIG_VERSIONNOMATCH);
        return -1;
    }
    uint8_t header[kPicPreviewBodyLen];
    PreviewHeader(lpPicPreview, header);
    return StartPreview(lUserID, header, fnCallBack, pUser);
}

BOOL NET_VIG_StopScreenPic(LONG lHandle) { return CloseSession(lHandle); }

BOOL NET_VIG_SetPicViewDataCallBack(LONG lHandle, NET_VIG_PicViewDataCallBack fnCallBack, void *pUser) {
    if (!ExportInitialised()) return FALSE;
    if (GetPicUploadEngine()->SetPicViewDataCallBack(lHandle, reinterpret_cast<PicViewDataCallBack>(fnCallBack),
                                                     pUser) != 0)
        return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_PicViewRequest(LONG lUserID, LPVOID lpPicViewInfo) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    if (!lpPicViewInfo) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    if (LoadHost32(lpPicViewInfo, 0) != kPicViewRequestRecordLen) return ExportFailure(NET_VIG_VERSIONNOMATCH);
    uint8_t record[kPicViewRequestRecordLen];
    // Works on a local copy of the whole record, so the fields below all come from one snapshot.
    memcpy(record, lpPicViewInfo, sizeof(record));
    uint8_t request[kPicViewRequestLen] = {};
    TaskStoreBE32(request, kPicViewRequestLen);
    // The IPv4 word as the caller's machine holds it.
    ConvertIpAddress(request + 4, record + 4, 0, kIpv4ReversedOrder);
    // The port moves from byte 148 of the record to byte 28 of the request and the flag from 150
    // to 30. Unlike the two header builders, this request does not keep the record's offsets.
    StoreBE16(request + 28, LoadHost16(record, 148));
    request[30] = record[150];
    if (SimpleCommandToDvr(lUserID, CMD_PICVIEW, request, sizeof(request), 0) != 0) return FALSE;
    return ExportSuccess();
}
