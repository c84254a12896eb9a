// Exported face-database and snapshot-database queries: the four starts, the
// progress reads and the stop. Each start hands the face-search engine the
// user id followed by the caller's condition; the records arrive through the
// caller's callback.
#include <string.h>

#include <vector>

#include "Brevant.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConvertFaceSearch.h"
#include "module/transfer/FaceSearchEngine.h"

namespace {

// The condition first (17), then the user id.
bool ConditionAndUser(LONG userId, const void *condition) {
    // The check order decides the error the caller sees: a null condition is refused with the
    // parameter error before the user index is looked at.
    if (!condition) {
        ExportFailure(NET_VIG_PARAMETER_ERROR);
        return false;
    }
    // No ExportFailure here: a bad index yields just false, and each start turns that into -1.
    return GetUserCtrl()->CheckUserIndex(userId) == 0;
}

// `head` (0 or 4 bytes) and the condition behind the user id, to the engine.
LONG StartQuery(LONG userId, int32_t kind, const void *head, uint32_t headLength, const void *condition,
                NET_VIG_FaceSearchResultProc callBack, void *user) {
    cfg::FaceSearchKindInfo info;
    cfg::GetFaceSearchKindInfo(kind, &info);
    // conditionLength already includes the head, so only the user id adds to the size. With a
    // conditionLength of 100 and a 4-byte head the block is 104 bytes: user id at 0 to 3, head at
    // 4 to 7, then 96 bytes of the caller's condition.
    std::vector<uint8_t> block(4 + info.conditionLength);
    memcpy(block.data(), &userId, 4);
    if (headLength) memcpy(block.data() + 4, head, headLength);
    // The caller passes no length, so its condition must be readable for conditionLength -
    // headLength bytes, and conditionLength must not be smaller than the head.
    memcpy(block.data() + 4 + headLength, condition, info.conditionLength - headLength);
    CFaceSearchEngine *engine = GetFaceSearchEngine();
    // Init comes before Start and stays in force after a successful start; the matching Fini is in
    // NET_VIG_StopSearchDB. When Start fails no session exists to stop, so Fini is called here.
    if (engine->Init() != 0) return -1;
    int32_t handle = -1;
    // The public callback takes the same arguments as the engine's.
    const FaceSearchResultCallBack engineCallBack = reinterpret_cast<FaceSearchResultCallBack>(callBack);
    if (engine->Start(block.data(), (uint32_t)block.size(), kind, engineCallBack, user, &handle) != 0) {
        engine->Fini();
        return -1;
    }
    // The last error is reset only when a real handle came back.
    if (handle != -1) SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

BOOL Progress(LONG handle, DWORD *progress) {
    if (!ExportInitialised()) return FALSE;
    if (!progress) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    // The engine writes to a local first, so the caller's value stays untouched when the read
    // fails.
    int32_t value = 0;
    if (GetFaceSearchEngine()->GetProgress(handle, &value) != 0) return FALSE;
    *progress = (DWORD)value;
    return ExportSuccess();
}

}  // namespace

LONG NET_VIG_InquireFaceDBRecord(LONG lUserID, void *lpInquireCond, NET_VIG_FaceSearchResultProc fCallBack,
                                 void *pUser) {
    if (!ExportInitialised()) return -1;
    if (!ConditionAndUser(lUserID, lpInquireCond)) return -1;
    return StartQuery(lUserID, FACE_SEARCH_INQUIRE_FACEDB, nullptr, 0, lpInquireCond, fCallBack, pUser);
}

LONG NET_VIG_SearchFaceDB(LONG lUserID, void *lpSearchCond, NET_VIG_FaceSearchResultProc fCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (!ConditionAndUser(lUserID, lpSearchCond)) return -1;
    return StartQuery(lUserID, FACE_SEARCH_SEARCH_FACEDB, nullptr, 0, lpSearchCond, fCallBack, pUser);
}

// The only start with a head: dwValue goes between the user id and the condition, so the condition
// supplies 4 bytes fewer than the kind's full length.
LONG NET_VIG_InquireSnapDBRecord(LONG lUserID, DWORD dwValue, void *lpInquireCond,
                                 NET_VIG_FaceSearchResultProc fCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (!ConditionAndUser(lUserID, lpInquireCond)) return -1;
    return StartQuery(lUserID, FACE_SEARCH_INQUIRE_SNAPDB, &dwValue, 4, lpInquireCond, fCallBack, pUser);
}

LONG NET_VIG_SearchSnapDB(LONG lUserID, void *lpSearchCond, NET_VIG_FaceSearchResultProc fCallBack, void *pUser) {
    if (!ExportInitialised()) return -1;
    if (!ConditionAndUser(lUserID, lpSearchCond)) return -1;
    return StartQuery(lUserID, FACE_SEARCH_SEARCH_SNAPDB, nullptr, 0, lpSearchCond, fCallBack, pUser);
}

// The four progress exports are interchangeable here, because the engine gets the handle alone and
// not the kind of query.
BOOL NET_VIG_GetInquireFaceDBProgress(LONG lHandle, DWORD *pProgress) { return Progress(lHandle, pProgress); }
BOOL NET_VIG_GetSearchFaceDBProgress(LONG lHandle, DWORD *pProgress) { return Progress(lHandle, pProgress); }
BOOL NET_VIG_GetInquireSnapDBProgress(LONG lHandle, DWORD *pProgress) { return Progress(lHandle, pProgress); }
BOOL NET_VIG_GetSearchSnapDBProgress(LONG lHandle, DWORD *pProgress) { return Progress(lHandle, pProgress); }

// Fini pairs with the Init of the start, so it runs only after Stop succeeds; a refused handle
// must not release the engine.
BOOL NET_VIG_StopSearchDB(LONG lHandle) {
    if (!ExportInitialised()) return FALSE;
    CFaceSearchEngine *engine = GetFaceSearchEngine();
    if (engine->Stop(lHandle) != 0) return FALSE;
    if (engine->Fini() != 0) return FALSE;
    return ExportSuccess();
}
