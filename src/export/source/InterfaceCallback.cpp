// Exported setters of the application's callbacks and exception window: each
// stores its arguments in the message-callback object, which delivers alarms,
// device requests and exceptions.
#include "Brevant.h"
#include "export/ExportFrame.h"
#include "module/messcallback/MsgCallBack.h"

namespace {

// The object exists while the library is initialised; a clean-up racing the
// setter leaves nothing to store into.
template <typename Store>
BOOL StoreInMsgCallBack(Store store) {
    // Checked before the instance is fetched. This line adds no error code of its own, whereas a
    // null object below is reported through ExportFailure as NET_VIG_NOINIT.
    if (!ExportInitialised()) return FALSE;
    CMsgCallBack *object = GetMsgCallBackInstance();
    if (!object) return ExportFailure(NET_VIG_NOINIT);
    // The functor runs before this function returns, which is why the setters' lambdas may capture
    // their parameters by reference; keeping it for later use would leave those references
    // dangling. Its outcome is not examined: once the object is found the setter reports success
    // whatever was passed, null procedures included.
    store(object);
    return ExportSuccess();
}

}  // namespace

extern "C" {

BOOL NET_VIG_SetDVRMessage(UINT nMessage, HWND hWnd) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetExceptionMessage(nMessage, hWnd); });
}

// Message number, window, procedure and user pointer reach the object in one call, so it receives
// the set together; NET_VIG_SetDVRMessage hands over only the first two.
BOOL NET_VIG_SetExceptionCallBack_V30(UINT nMessage, HWND hWnd, NET_VIG_ExceptionCallBackProc fExceptionCallBack,
                                      void *pUser) {
    return StoreInMsgCallBack(
        [&](CMsgCallBack *o) { o->SetExceptionCallBackV30(nMessage, hWnd, fExceptionCallBack, pUser); });
}

BOOL NET_VIG_SetDVRMessCallBack(NET_VIG_MessCallBackProc fMessCallBack) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetMessCallBack(fMessCallBack); });
}

// This variant, the plain one above and the _NEW one below differ in procedure type and each reach
// a setter of their own. The types are not interchangeable: calling a procedure through the wrong
// one is undefined behaviour.
BOOL NET_VIG_SetDVRMessCallBack_EX(NET_VIG_MessCallBackExProc fMessCallBack) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetMessCallBackEx(fMessCallBack); });
}

BOOL NET_VIG_SetDVRMessCallBack_NEW(NET_VIG_MessCallBackNewProc fMessCallBack) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetMessCallBackNew(fMessCallBack); });
}

BOOL NET_VIG_SetDVRMessageCallBack(NET_VIG_MessageCallBackProc fMessageCallBack, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetMessageCallBack(fMessageCallBack, pUser); });
}

BOOL NET_VIG_SetDVRMessageCallBack_V30(NET_VIG_MessageCallBackV30Proc fMessageCallBack, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetMessageCallBackV30(fMessageCallBack, pUser); });
}

BOOL NET_VIG_SetRegisterCallBack(NET_VIG_RegisterCallBackProc fRegisterCallBack, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetRegisterCallBack(fRegisterCallBack, pUser); });
}

// The user pointer is only forwarded and not dereferenced here, so null is accepted at this level.
BOOL NET_VIG_SetPreviewResponseCallBack(NET_VIG_PreviewResponseProc fResponse, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetPreviewResponseCallBack(fResponse, pUser); });
}

BOOL NET_VIG_SetPlaybackResponseCallBack(NET_VIG_PlaybackResponseProc fResponse, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetPlaybackResponseCallBack(fResponse, pUser); });
}

BOOL NET_VIG_SetVoiceResponseCallBack(NET_VIG_VoiceResponseProc fResponse, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetVoiceResponseCallBack(fResponse, pUser); });
}

BOOL NET_VIG_SetAlarmSetupResponseCallBack(NET_VIG_AlarmSetupResponseProc fResponse, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetAlarmSetupResponseCallBack(fResponse, pUser); });
}

BOOL NET_VIG_SetPicViewResponseCallBack(NET_VIG_PicViewResponseProc fResponse, void *pUser) {
    return StoreInMsgCallBack([&](CMsgCallBack *o) { o->SetPicViewResponseCallBack(fResponse, pUser); });
}

}  // extern "C"
