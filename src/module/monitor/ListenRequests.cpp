// Links a push-mode device opens to hand over a live view, a playback, an
// alarm channel, a search or a device task: each starts the matching session
// on the device's socket, asks the application where a response callback
// exists, and answers the device with a status reply.
#include <string.h>

#include "Brevant.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/alarm/AlarmEngine.h"
#include "module/longcfg/LongCfgEngine.h"
#include "module/messcallback/MsgCallBack.h"
#include "module/monitor/ListenRequestFields.h"
#include "module/monitor/ListenSession.h"
#include "module/preview/NetPreviewEngine.h"
#include "module/search/NetSearchEngine.h"
#include "module/transfer/NetFormatEngine.h"
#include "module/transfer/NetSerialEngine.h"
#include "module/transfer/NetUpgradeEngine.h"
#include "module/transfer/PicUploadEngine.h"
#include "module/vod/NetVODEngine.h"
#include "module/voice/VoiceTalkEngine.h"
#include "module/voice/VoiceTalkSession.h"

namespace listensvc {

namespace {

void StoreBE16(uint8_t *p, uint16_t v) {
    // The high byte goes first whatever the host's byte order: 0x0102 is stored as 01 02.
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}

// Ends a handler: the reply, then the socket unless a session took it.
void Finish(ListenRequest &r, uint8_t status, ReplyFlag flag, const uint8_t *content = nullptr,
            uint32_t contentLength = 0) {
    // The reply has to go out before the close, since it travels on the same socket. The handlers
    // call this only with a failure status and before any engine has seen the socket, so closing
    // it here cannot hit a session's link.
    SendReply(r, status, flag, content, contentLength);
    if (status != kStatusAccepted) CloseRequestSocket(r);
}

CMsgCallBack *Callbacks() { return GetMsgCallBackInstance(); }

// Static members belong to one template instantiation, so these arguments have to match the module
// that holds the voice sessions. With any other argument AskAbout would look handles up in a
// different class.
typedef CBaseModule<CVoiceTalkSession, 8, CVoiceTalkSession, CVoiceTalkEngine::kMaxSessions> TalkModule;

// Runs the application's response callback `ask` about the session `handle`
// of `Module` that the request started, inside that session's callback scope.
// *ended tells whether the application ended the session from inside the
// callback (its stop, a logout, the clean-up): the scope says so when the
// stop knew where it ran, and the handle no longer naming the session says
// so in any case. Such a session's handle and the socket it took are not
// touched again. A listener being stopped asks nothing: a refusal (-1).
template <class Module, class Ask>
int32_t AskAbout(const ListenRequest &r, int32_t handle, bool *ended, Ask &&ask) {
    *ended = false;
    // *ended stays false here, so the caller treats this like a refusal by the application and
    // goes on to reply and deal with the running session itself.
    if (ListenerStopping(r)) return -1;
    // The pointer is kept only as an identity to compare after the callback. Comparing pointers
    // also notices a handle that has meanwhile been given to a different session, which a plain
    // test for null would miss.
    const void *session = Module::GetSessionUnchecked(handle);
    CCallbackScope scope(session);
    const int32_t answer = ask(Callbacks());
    *ended = scope.Stopped() || Module::GetSessionUnchecked(handle) != session;
    return answer;
}

// -1 (a refusal) when there is no callback object.
int32_t AskPreview(const ListenRequest &r, int32_t user, int32_t index, void *info, bool *ended) {
    // The index passed here is the handle of the started live view, not the index the device sent
    // in its request.
    return AskAbout<CNetPreviewEngine::Module>(r, index, ended, [&](CMsgCallBack *c) {
        return c ? c->CallPreviewResponseCallBack(user, index, info) : -1;
    });
}

}  // namespace

// ---- live view ----------------------------------------------------------------------------------

void HandlePreview(ListenRequest &r) {
    PreviewRequestFields f;
    // The result is kept instead of returning at once, because even the refusal of a short request
    // echoes the index, which is 0 if the request ended before it.
    const bool fields = ReadPreviewRequest(r, &f);
    const uint32_t user = f.user, tag = f.tag;
    const uint16_t channel = f.channel, index = f.index, udpPort = f.udpPort, blockLength = f.blockLength;
    const uint8_t stream = f.stream, reconnect = f.reconnect;
    uint8_t content[4] = {0};
    // Only the first two of the four content bytes carry the index; the other two stay zero.
    StoreBE16(content, index);
    int32_t enabled = 0, interval = 0;
    GetGlobalCtrl()->GetReconnect(&enabled, &interval);
    if (!fields) {
        Finish(r, kStatusBadLength, ReplyFlag::OrIntoRequest, content, sizeof(content));
        SDK_INFO("ProcessPreviewQuest out nRet[%d]", -1);
        return;
    }
    // The user id is just what the request states, so no engine is started for it until this check
    // has passed.
    if (!RequestFromPushLogin(r, (int32_t)user)) {
        Finish(r, kStatusBadUser, ReplyFlag::OrIntoRequest, content, sizeof(content));
        SDK_INFO("ProcessPreviewQuest out nRet[%d]", -1);
        return;
    }
    PassivePreviewParam param;
    memset(&param, 0, sizeof(param));
    param.userId = (int32_t)user;
    param.channel = channel;
    param.linkMode = r.command == 0x30001 ? 1 : 0;
    param.streamType = stream;
    param.attachedConnection = r.sock;
    param.headerLength = blockLength;
    // The reader has already limited the length to 1-100 bytes.
    memcpy(param.header, f.block, blockLength);
    param.udpPort = udpPort;
    param.streamTag = tag;
    // Any value other than zero counts as a reconnect and is reduced to 1.
    param.restart = reconnect ? 1 : 0;

    CNetPreviewEngine *engine = GetNetPreviewEngine();
    // Goes into the start as the device's index and is read afterwards as the live view's handle.
    // If no start is reached, the log lines below show the index.
    int32_t handle = index;
    uint8_t status = kStatusAccepted;
    // Taken before the engine sees the socket. After a failed start the socket number alone does
    // not tell whether the socket was closed and its number given to another connection, so the
    // later close needs this mark.
    const SocketMark mark = MarkSocket(r.sock);
    bool handed = false;
    bool ended = false;
    // A failure after a successful Init has to be balanced by Fini, as the next two branches do. A
    // failed Init gets none, and neither does a started live view, which is still using the engine
    // or is ended through PreviewStop.
    if (engine->Init() != 0) {
        SDK_ERROR("2010-11-10 PreviewInit failed bReconnect: %d,bSupportReconnect = %d, nIndex = %d!", reconnect,
                  enabled, handle);
        status = kStatusCannotStart;
    } else if (reconnect && !enabled) {
        engine->Fini();
        status = kStatusReconnectDisabled;
    } else if (engine->PassivePreviewStart(&param, &handle) != 0) {
        // From the moment the start was tried, the socket may have been taken or closed by the
        // engine. The flag separates this failure from the two above, where the handler is still
        // the only one using the socket.
        handed = true;
        SDK_ERROR("2010-11-10 failed bReconnect: %d,bSupportReconnect = %d, nIndex = %d!", reconnect, enabled,
                  handle);
        engine->Fini();
        status = kStatusCannotStart;
    } else {
        SDK_INFO("2010-11-10 success,reconnect: %d,bSupportReconnect = %d, nIndex = %d!", reconnect, enabled, handle);
        // A reconnect is accepted without asking the application again.
        if (!reconnect) {
            // channel u32, link type, stream, 2 bytes 0, 4 bytes 0, u32 from offset 36
            uint8_t info[16] = {0};
            const uint32_t ch = channel;
            memcpy(info, &ch, 4);
            info[4] = (uint8_t)param.linkMode;
            info[5] = stream;
            memcpy(info + 12, &tag, 4);
            // Only an answer of 0 accepts. The live view is already running at this point, so a
            // refusal has to stop it again further down.
            if (AskPreview(r, (int32_t)user, handle, info, &ended) != 0) status = kStatusRefused;
        }
    }
    // This has to come before any reply: the live view may have closed the socket, and its number
    // could by now belong to another connection.
    if (ended) {
        // The live view took the socket and is gone: nothing of it is touched.
        r.sock = QPR_INVALID_SOCKET;
        SDK_INFO("ProcessPreviewQuest out nRet[%d]", -1);
        return;
    }
    SDK_INFO("2010-11-10 bReconnect: %d,bSupportReconnect = %d, nIndex = %d,status = %d!", reconnect, enabled, handle,
             status);
    // An accepted device learns the handle, a refused one gets its own index back. With index 7
    // and handle 2, success sends 00 02 and a failure 00 07.
    StoreBE16(content, (uint16_t)(status == kStatusAccepted ? handle : index));
    // The reply must precede PreviewStop, which closes the socket the refusal is sent on.
    SendReply(r, status, ReplyFlag::OrIntoRequest, content, sizeof(content));
    if (status == kStatusRefused) {
        // The live view owns the socket now: its stop closes it.
        engine->PreviewStop(handle);
        r.sock = QPR_INVALID_SOCKET;
    } else if (handed) {
        CloseIfStillOurs(r, mark);
    } else if (status != kStatusAccepted) {
        // Reached only when Init failed or reconnecting is switched off, before the socket was
        // passed to the engine.
        CloseRequestSocket(r);
    }
    SDK_INFO("ProcessPreviewQuest out nRet[%d]", status == kStatusAccepted ? 0 : -1);
}

// ---- playback ----------------------------------------------------------------------------------

void HandlePlayback(ListenRequest &r) {
    PlaybackRequestFields f;
    // One read fills both the start record for the engine and the information for the callback, so
    // the two describe the same selection.
    if (!ReadPlaybackRequest(r, &f)) {
        Finish(r, kStatusBadLength, ReplyFlag::OrIntoRequest);
        SDK_INFO("ProcessPlayBackQuest out nRet[%d]", -1);
        return;
    }
    const uint32_t user = f.user;
    PassivePlayBackParam &param = f.param;
    uint8_t *info = f.info;
    if (!RequestFromPushLogin(r, (int32_t)user)) {
        Finish(r, kStatusBadUser, ReplyFlag::OrIntoRequest);
        SDK_INFO("ProcessPlayBackQuest out nRet[%d]", -1);
        return;
    }
    // The reader sees only the request's bytes, so the command, the checked user and the socket
    // are added here, before the start uses the record.
    param.command = r.command;
    param.userId = (int32_t)user;
    param.attachedConnection = r.sock;

    CNetVODEngine *engine = GetNetVODEngine();
    int32_t handle = -1;
    uint8_t status = kStatusAccepted;
    const SocketMark mark = MarkSocket(r.sock);
    bool handed = false;
    bool ended = false;
    // Each step of this chain runs only if the one before it succeeded: Init, then the start, then
    // the question to the application. The status and the handed flag together record how far it
    // got, and the code after the reply picks the matching way to release the socket.
    if (engine->Init() != 0) {
        status = kStatusCannotStart;
    } else if (engine->PassivePlayBackStart(&param, &handle) != 0) {
        handed = true;
        engine->Fini();
        status = kStatusCannotStart;
    } else if (AskAbout<CNetVODEngine::Module>(r, handle, &ended, [&](CMsgCallBack *c) {
                   return c ? c->CallPlaybackResponseCallBack((int32_t)user, handle, info) : -1;
               }) != 0) {
        status = kStatusRefused;
    }
    if (ended) {
        r.sock = QPR_INVALID_SOCKET;  // the playback took it and is gone
        SDK_INFO("ProcessPlayBackQuest out nRet[%d]", -1);
        return;
    }
    // Unlike the live view, the reply carries no content, so the device is not told the handle.
    SendReply(r, status, ReplyFlag::OrIntoRequest);
    if (status == kStatusRefused) {
        engine->StopPlayBack(handle);  // closes the link it took over
        r.sock = QPR_INVALID_SOCKET;
    } else if (handed) {
        CloseIfStillOurs(r, mark);
    } else if (status != kStatusAccepted) {
        CloseRequestSocket(r);
    }
    SDK_INFO("ProcessPlayBackQuest out nRet[%d]", status == kStatusAccepted ? 0 : -1);
}

// ---- alarm channel ------------------------------------------------------------------------------

void HandleAlarmSetup(ListenRequest &r) {
    uint32_t user = 0, deviceCommand = 0;
    // The word read here is the one inside the request, and it is what the session is created
    // with. r.command plays no part in this handler.
    if (!ReadAlarmSetupRequest(r, &user, &deviceCommand)) {
        Finish(r, kStatusBadLength, ReplyFlag::Exactly);
        SDK_INFO("ProcessAlarmSetupQuest out nRet[%d]", -1);
        return;
    }
    if (!RequestFromPushLogin(r, (int32_t)user)) {
        Finish(r, kStatusBadUser, ReplyFlag::Exactly);
        SDK_INFO("ProcessAlarmSetupQuest out nRet[%d]", -1);
        return;
    }
    CAlarmEngine *engine = GetAlarmEngine();
    int32_t handle = -1;
    uint8_t status = kStatusAccepted;
    const SocketMark mark = MarkSocket(r.sock);
    bool handed = false;
    bool ended = false;
    if (engine->Init() != 0) {
        status = kStatusCannotStart;
    } else if (engine->CreateSession((int32_t)user, deviceCommand, &handle, r.sock, nullptr) != 0) {
        handed = true;
        // Only the Init is undone here. The socket is dealt with after the reply, because the
        // device still has to be told the status.
        engine->Fini();
        status = kStatusCannotStart;
    } else if (AskAbout<CAlarmEngine::Module>(r, handle, &ended, [&](CMsgCallBack *c) {
                   return c ? c->CallAlarmSetupResponseCallBack((int32_t)user, handle) : -1;
               }) != 0) {
        status = kStatusRefused;
    }
    if (ended) {
        r.sock = QPR_INVALID_SOCKET;  // the channel took it and is gone
        SDK_INFO("ProcessAlarmSetupQuest out nRet[%d]", -1);
        return;
    }
    SendReply(r, status, ReplyFlag::Exactly);
    if (status == kStatusRefused) {
        // The channel keeps running on its socket: the application may still
        // close it with its handle.
        r.sock = QPR_INVALID_SOCKET;
    } else if (handed) {
        // Init had succeeded and the session was tried, so the socket is closed only by way of the
        // mark taken before.
        CloseIfStillOurs(r, mark);
    } else if (status != kStatusAccepted) {
        CloseRequestSocket(r);
    }
    SDK_INFO("ProcessAlarmSetupQuest out nRet[%d]", status == kStatusAccepted ? 0 : -1);
}

// ---- device tasks and searches ----------------------------------------------------------------

namespace {

// The kind selects the engine, the reply flag and the log name. A new kind needs a case in
// StartTask and in TaskLogName, and a place in HandleTask's flag test if its reply uses
// OrIntoRequest.
enum class TaskKind { Serial, Format, FileSearch, LogSearch, Upgrade, LongConfig };

struct TaskRoute {
    uint32_t command;
    TaskKind kind;
};

// Several commands may share a kind, but a command should appear only once: the lookup in
// HandleTask does not stop at a match, so the last entry would win.
constexpr TaskRoute kTaskRoutes[] = {
    {0x30600, TaskKind::Serial},     {0x30C00, TaskKind::Format},     {0x30100, TaskKind::FileSearch},
    {0x90413, TaskKind::FileSearch}, {0x111040, TaskKind::FileSearch}, {0x30E00, TaskKind::LogSearch},
    {0x111000, TaskKind::LogSearch}, {0x111001, TaskKind::LogSearch}, {0x30B00, TaskKind::Upgrade},
    {0x1118A5, TaskKind::LongConfig}, {0x11601E, TaskKind::LongConfig},
};

// Init, the passive start and, on its failure, Fini of the task's engine.
// 0 or -1; `*initFailed` tells which.
int32_t StartTask(TaskKind kind, int32_t user, int32_t handle, QPR_SOCK_T sock, uint32_t *continueOffset,
                  bool *initFailed) {
    *initFailed = false;
    // The engines offer the same Init and Fini but are handled as separate types, hence a generic
    // lambda. The search engine stays outside it because its Init and Fini take a module number.
    auto run = [&](auto *engine, auto &&start) {
        if (engine->Init() != 0) {
            *initFailed = true;
            return -1;
        }
        if (start(engine) != 0) {
            // Fini follows only a failed start. After a successful one the engine stays
            // initialised for the running task.
            engine->Fini();
            return -1;
        }
        return 0;
    };
    switch (kind) {
        case TaskKind::Serial:
            return run(GetNetSerialEngine(), [&](CNetSerialEngine *e) { return e->SerialStart3G(user, handle, sock); });
        case TaskKind::Format:
            return run(GetNetFormatEngine(), [&](CNetFormatEngine *e) { return e->FormatStart3G(user, handle, sock); });
        case TaskKind::LongConfig:
            return run(GetLongCfgEngine(), [&](CLongCfgEngine *e) { return e->PassiveStart(user, handle, sock); });
        case TaskKind::Upgrade:
            // This is the only start that receives continueOffset; for the other kinds the
            // caller's 0 stays.
            return run(GetNetUpgradeEngine(),
                       [&](CNetUpgradeEngine *e) { return e->Upgrade3GStart(user, handle, sock, continueOffset); });
        case TaskKind::FileSearch:
        case TaskKind::LogSearch: {
            // The same number must go to Init, the start and Fini, so that a failed log search (1)
            // does not release the file search module (0).
            const int32_t module = kind == TaskKind::FileSearch ? 0 : 1;
            CNetSearchEngine *engine = GetNetSearchEngine();
            if (engine->Init(module) != 0) {
                *initFailed = true;
                return -1;
            }
            if (engine->Start3GSearch(user, handle, module, sock) != 0) {
                if (module == 1)
                    SDK_DEBUG("2010-11-04*Start3GSearch failed : %d!", handle);
                else
                    SDK_DEBUG("2010-11-04*Start3GSearch failed!");
                engine->Fini(module);
                return -1;
            }
            return 0;
        }
    }
    return -1;
}

// A null name means that HandleTask writes no closing log line for that kind.
const char *TaskLogName(TaskKind kind) {
    switch (kind) {
        case TaskKind::Serial: return "ProcessSerialQuest";
        case TaskKind::Format: return "ProcessFormatQuest";
        case TaskKind::LogSearch: return "ProcessLogSearchQuest";
        case TaskKind::Upgrade: return "ProcessUpgradeQuest";
        case TaskKind::FileSearch:
        case TaskKind::LongConfig: return nullptr;
    }
    return nullptr;
}

}  // namespace

void HandleTask(ListenRequest &r) {
    const TaskRoute *route = nullptr;
    for (const TaskRoute &t : kTaskRoutes)
        if (t.command == r.command) route = &t;
    // A command outside the table gets no reply, and its socket is left as it is.
    if (!route) return;
    const bool formatFlagOr = route->kind == TaskKind::Format || route->kind == TaskKind::FileSearch ||
                              route->kind == TaskKind::LongConfig;
    // The reply form depends on the kind alone, so it is settled before the request is read and
    // also holds for the refusals of short requests and wrong users.
    const ReplyFlag flag = formatFlagOr ? ReplyFlag::OrIntoRequest : ReplyFlag::Exactly;
    uint32_t user = 0;
    uint16_t value = 0;
    uint8_t status = kStatusAccepted;
    uint32_t continueOffset = 0;
    bool started = false;
    bool handed = false;
    const SocketMark mark = MarkSocket(r.sock);
    if (!ReadTaskRequest(r, &user, &value)) {
        status = kStatusBadLength;
    } else if (!RequestFromPushLogin(r, (int32_t)user)) {
        status = kStatusBadUser;
    } else {
        bool initFailed = false;
        // The 16-bit value from the request is passed as the handle. Unlike the other handlers,
        // this one gets no new handle back and does not ask the application.
        started = StartTask(route->kind, (int32_t)user, value, r.sock, &continueOffset, &initFailed) == 0;
        // True for a successful start as well, but it is only looked at when the task did not
        // start. It stays false for a short request or a wrong user, whose socket no engine has
        // seen.
        handed = !initFailed;
        status = started ? kStatusAccepted : kStatusCannotStart;
    }
    if (route->kind == TaskKind::Upgrade) {
        // The first byte is 1 only for a started upgrade with an offset other than zero: 4096
        // gives 1, while 0 gives 2. Every failure also sends 2, next to its failure status.
        const uint8_t content[4] = {(uint8_t)(started && continueOffset != 0 ? 1 : 2), 0, 0, 0};
        SendReply(r, status, flag, content, sizeof(content));
    } else {
        SendReply(r, status, flag);
    }
    // A started task keeps the socket, so nothing is closed.
    if (!started) {
        if (handed)
            CloseIfStillOurs(r, mark);
        else
            CloseRequestSocket(r);
    }
    if (route->kind == TaskKind::FileSearch || route->kind == TaskKind::LogSearch)
        SDK_DEBUG("2010-11-04*File search finish : %d!", status);
    if (const char *name = TaskLogName(route->kind))
        SDK_INFO("%s out nRet[%d]", name, status == kStatusAccepted ? 0 : -1);
}

// ---- voice and picture-view links ----------------------------------------------------------------

void HandleVoice(ListenRequest &r) {
    uint32_t user = 0;
    uint8_t channel = 0, audioType = 0;
    // The audio type at 28 is the last byte needed, so a request of 29 bytes is long enough.
    if (!ReadVoiceRequest(r, &user, &channel, &audioType)) {
        Finish(r, kStatusBadLength, ReplyFlag::Exactly);
        SDK_INFO("ProcessVoiceQuest out nRet[%d]", -1);
        return;
    }
    if (!RequestFromPushLogin(r, (int32_t)user)) {
        Finish(r, kStatusBadUser, ReplyFlag::Exactly);
        SDK_INFO("ProcessVoiceQuest out nRet[%d]", -1);
        return;
    }
    int32_t handle = -1;
    uint8_t status = kStatusAccepted;
    const SocketMark mark = MarkSocket(r.sock);
    bool handed = false;
    bool ended = false;
    // A single call starts the talk, with no separate Init whose failure would show that the
    // socket was never passed on. Every failure therefore counts as handed.
    if (StartPushedVoiceTalk((int32_t)user, r.command, channel, (int32_t)r.sock, audioType, &handle) != 0) {
        handed = true;
        status = kStatusCannotStart;
    } else if (AskAbout<TalkModule>(r, handle, &ended, [&](CMsgCallBack *c) {
                   // The channel and audio type are passed as they are, so no information block is
                   // built as for playback or picture view.
                   return c ? c->CallVoiceResponseCallBack((int32_t)user, handle, channel, audioType) : -1;
               }) != 0) {
        status = kStatusRefused;
    }
    // A talk ended from inside the callback gets no reply and no DestroySession, since its handle
    // may no longer name it.
    if (ended) {
        r.sock = QPR_INVALID_SOCKET;  // the talk's link took it and is gone
        SDK_INFO("ProcessVoiceQuest out nRet[%d]", -1);
        return;
    }
    SendReply(r, status, ReplyFlag::Exactly);
    if (status == kStatusRefused) {
        // The application does not take the talk: it ends with its link, which owns the socket.
        GetVoiceTalkEngine()->DestroySession(handle);
        r.sock = QPR_INVALID_SOCKET;
    } else if (status == kStatusAccepted) {
        r.sock = QPR_INVALID_SOCKET;  // the talk's link owns the socket now
    } else if (handed) {
        // No further branch is needed: handed is set on the only path that leads to
        // kStatusCannotStart, and the two earlier refusals have already returned through Finish.
        CloseIfStillOurs(r, mark);
    }
    SDK_INFO("ProcessVoiceQuest out nRet[%d]", status == kStatusAccepted ? 0 : -1);
}

void HandlePicView(ListenRequest &r) {
    PicViewRequestFields f;
    // After a successful read f still points into r.data, so the request's bytes must stay
    // unchanged until the info has been built.
    if (!ReadPicViewRequest(r, &f)) {
        Finish(r, kStatusBadLength, ReplyFlag::Exactly);
        SDK_INFO("ProcessPicViewQuest out nRet[%d]", -1);
        return;
    }
    const uint32_t user = f.user;
    if (!RequestFromPushLogin(r, (int32_t)user)) {
        Finish(r, kStatusBadUser, ReplyFlag::Exactly);
        SDK_INFO("ProcessPicViewQuest out nRet[%d]", -1);
        return;
    }
    CPicUploadEngine *engine = GetPicUploadEngine();
    int32_t handle = -1;
    uint8_t status = kStatusAccepted;
    const SocketMark mark = MarkSocket(r.sock);
    bool handed = false;
    bool ended = false;
    if (engine->Init() != 0) {
        status = kStatusCannotStart;
    } else if (engine->StartPassivePreview((int32_t)user, &handle, r.sock) != 0) {
        handed = true;
        // A failed start can leave a session behind. The handle begins at -1, so a value of 0 or
        // more names a session that has to be destroyed here.
        if (handle >= 0) engine->DestroySession(handle);
        status = kStatusCannotStart;
    } else {
        uint8_t info[kPicViewInfoSize];
        // The info carries the handle at 20-23, so it can only be built once the preview has
        // started.
        BuildPicViewInfo(f, handle, info);
        if (AskAbout<CPicUploadEngine::Module>(r, handle, &ended, [&](CMsgCallBack *c) {
                return c ? c->CallPicViewResponseCallBack(info) : -1;
            }) != 0)
            status = kStatusRefused;
    }
    if (ended) {
        r.sock = QPR_INVALID_SOCKET;  // the preview took it and is gone
        SDK_INFO("ProcessPicViewQuest out nRet[%d]", -1);
        return;
    }
    // The refusal has to be sent while the preview still exists, because destroying it closes the
    // link the reply uses.
    SendReply(r, status, ReplyFlag::Exactly);
    if (status == kStatusRefused) {
        // The preview took the socket over: destroying it closes the link.
        engine->DestroySession(handle);
        r.sock = QPR_INVALID_SOCKET;
    } else if (handed) {
        CloseIfStillOurs(r, mark);
    } else if (status != kStatusAccepted) {
        // Only a failed Init leads here, so the socket is still the handler's own and can be
        // closed without the mark.
        CloseRequestSocket(r);
    }
    SDK_INFO("ProcessPicViewQuest out nRet[%d]", status == kStatusAccepted ? 0 : -1);
}

}  // namespace listensvc
