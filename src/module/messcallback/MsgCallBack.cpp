/*
 * Keeps the callback pairs set by the application and hands events to them. Setters write under
 * m_storeLock, and each delivery method copies what it needs under the same lock, releases it and
 * then calls, so a callback may itself call a setter. A replaced callback may still run from such
 * a copy after its setter has returned. PostExceptionMessage posts to a window or queues a heap
 * work item that RunExceptionWork consumes on a pool worker. One object is shared through an
 * atomic pointer, and destroying it requires that no other thread still uses it.
 */
#include "module/messcallback/MsgCallBack.h"

#include <stddef.h>

#include <atomic>
#include <new>

#include "VvWindow.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

// Style 4 hands this struct to the application as it is, so a shifted offset would change what a
// callback reads; the build stops instead.
static_assert(offsetof(NET_VIG_ALARMER, dwDeviceValue) == 60, "alarmer device value at 60");
static_assert(offsetof(NET_VIG_ALARMER, wDevicePort) == 102, "alarmer device port at 102");
static_assert(offsetof(NET_VIG_ALARMER, sSenderAddr) == 232, "alarmer sender address at 232");
static_assert(offsetof(NET_VIG_ALARMER, byAddrFamily) == 360, "alarmer family at 360");
// 4 + 4 + 128 + 128 = 264: the two address texts must follow the two 32-bit fields without
// padding.
static_assert(offsetof(ALARMER_RECORD, devicePort) == 264, "record device port after the 256-byte block");

namespace {
std::atomic<CMsgCallBack *> g_instance{nullptr};
std::atomic<bool> g_failNextCreate{false};

constexpr int32_t kExceptionPoolInitial = 1;
constexpr int32_t kExceptionPoolMax = 10;
constexpr int32_t kExceptionPoolStack = 0x80000;
}  // namespace

// One posted exception on its way to the exception callback.
struct CMsgCallBack::ExceptionWork {
    uint32_t type;
    int32_t userId;
    int32_t handle;
    // Plain pointer: the object must outlive its queued items, because the worker locks the
    // owner's m_storeLock.
    CMsgCallBack *owner;
};

CMsgCallBack::CMsgCallBack() {
    QPR_MutexCreate(&m_storeLock, -1);
    QPR_MutexCreate(&m_poolLock, -1);
}

CMsgCallBack::~CMsgCallBack() {
    // The pool goes first: its workers lock m_storeLock through their work item, so the mutexes
    // may be destroyed only after it.
    if (m_exceptionPool) QPR_ThreadPool_Destroy(m_exceptionPool);
    m_exceptionPool = nullptr;
    QPR_MutexDestroy(&m_poolLock);
    QPR_MutexDestroy(&m_storeLock);
}

template <typename F>
void CMsgCallBack::Store(CallbackPair<F> &slot, F callback, void *user) {
    CQprMutexGuard guard(&m_storeLock);
    slot.callback = callback;
    slot.user = user;
}

template <typename F>
CallbackPair<F> CMsgCallBack::Load(const CallbackPair<F> &slot) {
    CQprMutexGuard guard(&m_storeLock);
    return slot;
}

int32_t CMsgCallBack::AlarmCallbackStyle() {
    CQprMutexGuard guard(&m_storeLock);
    return m_alarmStyle;
}

int32_t CMsgCallBack::SetMessCallBack(NET_VIG_MessCallBackProc callback) {
    CQprMutexGuard guard(&m_storeLock);
    // Only this style's pair is replaced; the pairs of other styles stay stored but unused while
    // m_alarmStyle names this one. A null callback still selects the style, so alarms then reach
    // nobody.
    m_mess = {callback, nullptr};
    m_alarmStyle = 0;
    return 0;
}

int32_t CMsgCallBack::SetMessCallBackEx(NET_VIG_MessCallBackExProc callback) {
    CQprMutexGuard guard(&m_storeLock);
    m_messEx = {callback, nullptr};
    m_alarmStyle = 1;
    return 0;
}

int32_t CMsgCallBack::SetMessCallBackNew(NET_VIG_MessCallBackNewProc callback) {
    CQprMutexGuard guard(&m_storeLock);
    m_messNew = {callback, nullptr};
    m_alarmStyle = 2;
    return 0;
}

int32_t CMsgCallBack::SetMessageCallBack(NET_VIG_MessageCallBackProc callback, void *user) {
    CQprMutexGuard guard(&m_storeLock);
    m_message = {callback, user};
    m_alarmStyle = 3;
    return 0;
}

int32_t CMsgCallBack::SetMessageCallBackV30(NET_VIG_MessageCallBackV30Proc callback, void *user) {
    CQprMutexGuard guard(&m_storeLock);
    m_messageV30 = {callback, user};
    m_alarmStyle = 4;
    return 0;
}

int32_t CMsgCallBack::SetRegisterCallBack(NET_VIG_RegisterCallBackProc callback, void *user) {
    Store(m_register, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetPreviewResponseCallBack(NET_VIG_PreviewResponseProc callback, void *user) {
    Store(m_previewResponse, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetPlaybackResponseCallBack(NET_VIG_PlaybackResponseProc callback, void *user) {
    Store(m_playbackResponse, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetVoiceResponseCallBack(NET_VIG_VoiceResponseProc callback, void *user) {
    Store(m_voiceResponse, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetAlarmSetupResponseCallBack(NET_VIG_AlarmSetupResponseProc callback, void *user) {
    Store(m_alarmSetupResponse, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetPicViewResponseCallBack(NET_VIG_PicViewResponseProc callback, void *user) {
    Store(m_picViewResponse, callback, user);
    return 0;
}

int32_t CMsgCallBack::SetExceptionCallBackV30(uint32_t messageId, HWND window, NET_VIG_ExceptionCallBackProc callback,
                                              void *user) {
    CQprMutexGuard guard(&m_storeLock);
    // All parts change in one locked step, since PostExceptionMessage copies them together. A
    // non-null window takes precedence, and the callback then stays idle.
    m_exception.messageId = messageId;
    m_exception.window = window;
    m_exception.callback = {callback, user};
    return 0;
}

int32_t CMsgCallBack::SetExceptionMessage(uint32_t messageId, HWND window) {
    CQprMutexGuard guard(&m_storeLock);
    m_exception.messageId = messageId;
    m_exception.window = window;
    return 0;
}

int32_t CMsgCallBack::CallDVRMessCallBack(ALARMER_RECORD *record, char *buffer, uint32_t length) {
    if (!record || !buffer) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    int32_t style;
    CallbackPair<NET_VIG_MessCallBackProc> mess;
    CallbackPair<NET_VIG_MessCallBackExProc> messEx;
    CallbackPair<NET_VIG_MessCallBackNewProc> messNew;
    CallbackPair<NET_VIG_MessageCallBackProc> message;
    CallbackPair<NET_VIG_MessageCallBackV30Proc> messageV30;
    {
        // Style and pairs are copied in one locked step: read separately, a setter in between
        // could pair the new style with an old, perhaps null, callback.
        CQprMutexGuard guard(&m_storeLock);
        style = m_alarmStyle;
        mess = m_mess;
        messEx = m_messEx;
        messNew = m_messNew;
        message = m_message;
        messageV30 = m_messageV30;
    }
    LONG command = (LONG)record->command;
    // A style without a callback, and the initial -1, drop the message, yet 0 is still returned:
    // the result does not tell whether anybody was called.
    switch (style) {
        case 0:
            if (mess.callback) mess.callback(command, record->deviceAddress, buffer, length);
            break;
        case 1:
            if (messEx.callback) messEx.callback(command, record->userId, buffer, length);
            break;
        case 2:
            if (messNew.callback) messNew.callback(command, record->deviceAddress, buffer, length, record->devicePort);
            break;
        case 3:
            if (message.callback) message.callback(command, record->deviceAddress, buffer, length, message.user);
            break;
        case 4:
            if (messageV30.callback) messageV30.callback(command, &record->alarmer, buffer, length, messageV30.user);
            break;
        default: break;
    }
    return 0;
}

// A missing callback and a null device both give -1, but of these two only the null device sets
// the last error here.
int32_t CMsgCallBack::RegMessageCallBack(int32_t userId, char *device, void *response) {
    if (!device) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    CallbackPair<NET_VIG_RegisterCallBackProc> pair = Load(m_register);
    return pair.callback ? pair.callback(userId, device, response, pair.user) : -1;
}

int32_t CMsgCallBack::CallPreviewResponseCallBack(int32_t userId, int32_t index, void *info) {
    CallbackPair<NET_VIG_PreviewResponseProc> pair = Load(m_previewResponse);
    return pair.callback ? pair.callback(userId, index, info, pair.user) : -1;
}

int32_t CMsgCallBack::CallPlaybackResponseCallBack(int32_t userId, int32_t handle, void *info) {
    CallbackPair<NET_VIG_PlaybackResponseProc> pair = Load(m_playbackResponse);
    return pair.callback ? pair.callback(userId, handle, info, pair.user) : -1;
}

int32_t CMsgCallBack::CallVoiceResponseCallBack(int32_t userId, int32_t handle, int32_t channel, uint8_t audioType) {
    CallbackPair<NET_VIG_VoiceResponseProc> pair = Load(m_voiceResponse);
    return pair.callback ? pair.callback(userId, handle, channel, audioType, pair.user) : -1;
}

int32_t CMsgCallBack::CallAlarmSetupResponseCallBack(int32_t userId, int32_t handle) {
    CallbackPair<NET_VIG_AlarmSetupResponseProc> pair = Load(m_alarmSetupResponse);
    return pair.callback ? pair.callback(userId, handle, pair.user) : -1;
}

int32_t CMsgCallBack::CallPicViewResponseCallBack(void *info) {
    CallbackPair<NET_VIG_PicViewResponseProc> pair = Load(m_picViewResponse);
    return pair.callback ? pair.callback(info, pair.user) : -1;
}

// Creates the pool lazily under its own lock, so two first exceptions on different threads share
// one pool and setters do not wait for its creation. A failed creation is not remembered: the
// pointer stays null and the next exception tries again.
QPR_THREADPOOL_T CMsgCallBack::ExceptionPool() {
    CQprMutexGuard guard(&m_poolLock);
    if (!m_exceptionPool) {
        m_exceptionPool =
            QPR_ThreadPool_CreateWithStack(kExceptionPoolInitial, kExceptionPoolMax, kExceptionPoolStack);
        if (!m_exceptionPool) SDK_ERROR("thread pool create failed! syserr: %d", (int)QPR_GetSystemLastError());
    }
    return m_exceptionPool;
}

// Runs on a pool worker: the exception callback as it is stored now, so a
// callback cleared meanwhile is not called any more.
void *CMsgCallBack::RunExceptionWork(void *arg) {
    ExceptionWork *work = static_cast<ExceptionWork *>(arg);
    CallbackPair<NET_VIG_ExceptionCallBackProc> pair;
    {
        CQprMutexGuard guard(&work->owner->m_storeLock);
        pair = work->owner->m_exception.callback;
    }
    // The window is not looked at again: an item queued in callback mode goes to the callback even
    // if a window has been set since.
    if (pair.callback) pair.callback(work->type, work->userId, work->handle, pair.user);
    delete work;
    return nullptr;
}

int32_t CMsgCallBack::PostExceptionMessage(uint32_t type, int32_t userId, int32_t handle) {
    ExceptionTarget target;
    {
        CQprMutexGuard guard(&m_storeLock);
        target = m_exception;
    }
    // The window is tested first, so with both set the callback is not used. The message carries
    // the type and the handle; the user ID has no place in it.
    if (target.window) {
        VvWindow_PostMessage(target.window, target.messageId, (WPARAM)type, (LPARAM)handle);
        return 0;
    }
    if (!target.callback.callback) return 0;

    ExceptionWork *work = new (std::nothrow) ExceptionWork{type, userId, handle, this};
    if (!work) {
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    QPR_THREADPOOL_T pool = ExceptionPool();
    // On either failure the item is still owned here. After a successful queueing it must not be
    // touched, as a worker may already have deleted it.
    if (!pool || QPR_ThreadPool_Work(pool, RunExceptionWork, work, 1) != 0) {
        delete work;
        return -1;
    }
    return 0;
}

int32_t CreateMsgCallBackInstance() {
    CMsgCallBack *object = nullptr;
    // The exchange reads and clears the test flag, so one armed failure affects one call. It comes
    // before the check for an existing object, so that call fails even when one exists.
    if (!g_failNextCreate.exchange(false)) {
        if (g_instance.load()) return 0;
        object = new (std::nothrow) CMsgCallBack();
    }
    if (!object) {
        SDK_ERROR("CreateMsgCallBackInstance alloc memory failed!");
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    CMsgCallBack *expected = nullptr;
    // When two threads create at once, one exchange wins and the other thread deletes its own
    // object; both return 0.
    if (!g_instance.compare_exchange_strong(expected, object)) delete object;
    return 0;
}

// The pointer is cleared before the delete, so GetMsgCallBackInstance already gives null while the
// destructor runs, and a second call deletes null, which does nothing.
void DestroyMsgCallBackInstance() { delete g_instance.exchange(nullptr); }

CMsgCallBack *GetMsgCallBackInstance() { return g_instance.load(); }

void MsgCallBackTestFailNextCreate() { g_failNextCreate.store(true); }
