/*
 * Runs device requests whose answers arrive as a series of packets, one session per request. The
 * engine creates a session through its gate, and the session either opens a link itself or sends
 * the request as one command and waits for the device to open the link. Received packets go
 * through OnReceive and Dispatch to a handler chosen by command, whose Outcome decides whether
 * receiving goes on. Results reach the application through callbacks or, for a stream-information
 * list without one, through a ring that GetNext reads. Stop must release a blocked receive path
 * and wait for held callers before it destroys the link.
 */
#include "module/longcfg/LongCfgEngine.h"

#include <string.h>

#include <chrono>
#include <vector>

#include "base/common/SessionLifetime.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertRemoteCtrlCfg.h"
#include "module/longcfg/LongCfgPacket.h"

// A status without a branch of its own, 0 included, becomes state 2 and ends the operation. For a
// scan, 702 gives {3, false} and receiving goes on, while 701 gives {2, true}. DispatchState
// relies on this to turn a failed link into a failure.
bool LongCfgMapStatus(uint32_t command, uint32_t s, LongCfgStatusAnswer *answer) {
    switch (command) {
        case LONGCFG_CMD_ACCESS_CAMERA:
            if (s == 500) *answer = {1, true};
            else if (s == 502) *answer = {3, false};
            else *answer = {2, true};
            return true;
        case LONGCFG_CMD_RAID_PULL_DISK:
            if (s == 600) *answer = {1, true};
            else if (s == 602) *answer = {3, false};
            else if (s == 603) *answer = {4, true};
            else if (s == 604) *answer = {5, true};
            else *answer = {2, true};
            return true;
        case LONGCFG_CMD_RAID_SCAN:
            if (s == 700) *answer = {1, true};
            else if (s == 702) *answer = {3, false};
            else if (s == 703) *answer = {4, true};
            else *answer = {2, true};
            return true;
        default: return false;
    }
}

namespace {
// What the log says of a final state, by command and state.
const char *StateLogLine(uint32_t command, int32_t state) {
    switch (command) {
        case LONGCFG_CMD_ACCESS_CAMERA:
            return state == 1 ? "SET_ACCESS_CAMERA_SUC!" : "SET_ACCESS_CAMERA_FAIL!";
        case LONGCFG_CMD_RAID_PULL_DISK:
            if (state == 1) return "RAID_SECURE_PULL_DISK_SUC!";
            if (state == 4) return "RAID_STOP_ARRAY_NO_ARRAY!";
            if (state == 5) return "RAID_STOP_ARRAY_NOT_SUPPORT!";
            return "RAID_SECURE_PULL_DISK_FAIL!";
        // This covers the RAID scan: DispatchState gets here only after LongCfgMapStatus has
        // accepted the command.
        default:
            if (state == 1) return "RAID_SCAN_RAID_SUC!";
            if (state == 4) return "RAID_SCAN_RAID_NOT_SUPPORT!";
            return "RAID_SCAN_RAID_FAIL!";
    }
}
}  // namespace

namespace {

// The kStatus values come from the device. The list statuses are passed on to the application
// unchanged, but the GPS ones are translated to kGpsEvent numbers, so 25 is reported as 0 and 70
// as 2. The kWord values are sent to the device.
enum : uint32_t {
    kStatusListRecords = 1001,
    kStatusListDone = 1000,
    kStatusListFailed = 1002,
    kStatusGpsRecords = 20,
    kStatusGpsMore = 25,
    kStatusGpsEnd = 70,
    kGpsEventMore = 0,
    kGpsEventRecord = 1,
    kGpsEventEnd = 2,
    kGpsEventFailed = 3,
    kWordNext = 0x2000,      // GetNext found nothing queued
    kWordFinished = 0x2001,  // the queued list is complete
};
// GetNext can use this wait twice, once for the finish and once for a record, so about 100 ms pass
// before it sends a word.
constexpr int32_t kNextWaitMs = 50;
constexpr int32_t kWordSendMs = 500;
constexpr auto kRingFullWait = std::chrono::milliseconds(100);

int32_t SendPushRequest(int32_t userId, uint32_t command, const void *body, uint32_t length) {
    return SimpleCommandToDvr(userId, command, body, length, 0);
}
// Atomic because it can be replaced on one thread while a session starts on another.
std::atomic<LongCfgPushRequest> g_pushRequest{&SendPushRequest};

}  // namespace

// ---- session ----------------------------------------------------------------------------

void CLongCfgSession::SetPushRequest(LongCfgPushRequest send) {
    // Null brings back the default sender, so Start can call the loaded pointer without checking
    // it.
    g_pushRequest.store(send ? send : &SendPushRequest);
}

// The fields and the ring must be set before the link starts, because packets may then arrive on
// the receive thread and read them.
int32_t CLongCfgSession::Start(int32_t handle, const StartParam &param) {
    m_handle = handle;
    m_userId = param.userId;
    m_command = param.command;
    m_remote = param.remote;
    m_stateCallBack = param.state;
    m_gps = param.gps;
    m_user = param.user;
    m_link.Bind(handle, param.userId, 19);
    // A null input counts as empty whatever length came with it, so nothing is copied from it
    // below.
    const uint32_t inputLength = param.input ? param.inputLength : 0;
    // Only a list without a remote callback needs the ring; in other sessions it stays unallocated
    // and m_queueing stays false.
    if (m_command == LONGCFG_CMD_STREAM_INFO && !m_remote) {
        m_queueing = true;
        if (!m_ring.Allocate()) {
            SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
            return -1;
        }
    }
    const bool listOrGps = m_command == LONGCFG_CMD_STREAM_INFO || m_command == LONGCFG_CMD_VEHICLE_GPS;
    // State requests are not sent this way even for a push-mode login; they go on to LinkStart.
    if (param.pushRequest && listOrGps && CTaskLink::IsPushLogin(m_userId)) {
        // The request, then the session index (big-endian 16 bits) and two zero bytes.
        std::vector<uint8_t> body(inputLength + 4, 0);
        if (inputLength) memcpy(body.data(), param.input, inputLength);
        // Handle 300 (0x012C) is written as 01 2C 00 00 after the request. The device's link is
        // later matched to this session by that index.
        body[inputLength] = (uint8_t)(handle >> 8);
        body[inputLength + 1] = (uint8_t)handle;
        // On success the session has no link yet and stays idle until StartOnDeviceLink is called.
        return g_pushRequest.load()(m_userId, m_command, body.data(), (uint32_t)body.size()) == 0 ? 0 : -1;
    }
    return LinkStart(param.input, inputLength);
}

// The body is empty because the request already travelled with the push command. The socket has to
// be attached before LinkStart.
int32_t CLongCfgSession::StartOnDeviceLink(int32_t userId, int32_t socket) {
    if (userId != m_userId) {
        SDK_ERROR("session id:[%d] device link of user %d refused", m_handle, userId);
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    m_link.AttachPushSocket(socket);
    return LinkStart(nullptr, 0);
}

// The link gets this session as its callback argument, so the session must live until Stop has
// destroyed the link. Time-outs and counting are applied only once the link has started.
int32_t CLongCfgSession::LinkStart(const void *body, uint32_t bodyLength) {
    TaskLinkStart start;
    start.command = m_command;
    start.body = body;
    start.bodyLength = bodyLength;
    if (m_link.Start(start, &CLongCfgSession::RecvCallBack, this) != 0) return -1;
    m_link.ApplyRecvTimeOut();
    m_link.Count();
    return 0;
}

// The flag is set first, so a packet that arrives before the link has stopped delivering is turned
// away by OnReceive.
void CLongCfgSession::EndDeliveries() {
    m_ended.store(true);
    m_link.StopDeliveries();
}

int32_t CLongCfgSession::Stop() {
    // Inside a callback the link layer ends the deliveries at once and
    // releases the link once its receive thread (this one) has left it.
    CCallbackScope::StopInside(this);
    {
        // A receive path waiting for room in the ring gives up.
        std::lock_guard<std::mutex> guard(m_spaceLock);
        // Set under the lock, so Enqueue cannot check the flag, miss the change and then go to
        // sleep.
        m_stopping = true;
    }
    m_space.notify_all();
    {
        // No GetNext or GetState begins from here, and the session goes only
        // after the last one under way has given its hold back.
        m_holds.Close();
        // One finish post serves several held callers, because GetNext posts it again after taking
        // it.
        if (m_holds.Held()) {
            // Its waits end at once (it reports the end, or nothing yet).
            m_finish.Post();
            m_records.Post();
        }
        // This must come before the link is destroyed: a held GetNext may still be sending a word
        // on it.
        m_holds.WaitReleased();
    }
    // Read before Destroy for the log line below; -1 means there is no link, as in SendWord.
    const int32_t id = m_link.Id();
    m_link.Destroy();
    if (id != -1) SDK_DEBUG("[CLongCfgSession::LinkClose] session id:%d command index: %d!", m_handle, -1);
    m_link.Uncount();
    return 0;
}

int32_t CLongCfgSession::RecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    return static_cast<CLongCfgSession *>(user)->OnReceive(static_cast<const uint8_t *>(data), length, status);
}

// Returns 0 to go on receiving and -1 to end it. A packet for an ended session or a user who is
// gone is dropped without a callback.
int32_t CLongCfgSession::OnReceive(const uint8_t *data, uint32_t length, int32_t status) {
    if (m_ended.load() || TaskUserGone(m_userId)) return -1;
    if (status == COMMAND_RECV_DATA) {
        m_link.ResetTimeOuts();
        const Outcome outcome = Dispatch(data, length);
        if (outcome == Outcome::GoOn) return 0;
        // Only Done may touch the link here. After Gone the session no longer exists, so the code
        // returns without using a member.
        if (outcome == Outcome::Done) m_link.StopDeliveries();
        return -1;
    }
    if (status == COMMAND_RECV_TIMEOUT) {
        // Until the time-out count reaches its limit, silence on the link is not a failure.
        if (!m_link.CountTimeOut()) return 0;
        SDK_DEBUG("session id:[%d]long config timeout!", m_handle);
    } else {
        SDK_ERROR("session id:[%d] long config recv error status:[%d]!", m_handle, status);
    }
    // Cleared before Dispatch posts the finish, so a GetNext woken by it reports
    // LONGCFG_NEXT_FAILED and not LONGCFG_NEXT_FINISHED.
    m_linkAlive.store(false);
    // The null packet makes each handler report failure in its own form: state 2, list status 1002
    // or GPS event 3. The outcome is not needed, since receiving ends either way.
    Dispatch(nullptr, 0);
    return -1;
}

CLongCfgSession::Outcome CLongCfgSession::Dispatch(const uint8_t *packet, uint32_t length) {
    switch (m_command) {
        case LONGCFG_CMD_STREAM_INFO:
            // Queueing runs no application callback, so this path cannot end as Gone.
            if (m_queueing) return QueueStreamInfo(packet, length) ? Outcome::Done : Outcome::GoOn;
            return DeliverStreamInfo(packet, length);
        case LONGCFG_CMD_VEHICLE_GPS: return DeliverGps(packet, length);
        default: return DispatchState(packet, length);
    }
}

CLongCfgSession::Outcome CLongCfgSession::DispatchState(const uint8_t *packet, uint32_t length) {
    // Stays 0 for a null packet or one too short to hold a status, which maps to state 2 and ends
    // the operation.
    uint32_t deviceStatus = 0;
    if (packet && length >= 8) deviceStatus = TaskLoadBE32(packet + 4);
    LongCfgStatusAnswer answer;
    if (!LongCfgMapStatus(m_command, deviceStatus, &answer)) {
        SDK_ERROR("session id:[%d] Unknow long config type!", m_handle);
        return Outcome::Done;
    }
    if (answer.done) {
        if (answer.state == 1) SDK_INFO("session id:[%d] %s", m_handle, StateLogLine(m_command, answer.state));
        else SDK_DEBUG("session id:[%d] %s", m_handle, StateLogLine(m_command, answer.state));
    }
    // Stored before the callbacks run, so GetState called inside one already returns the new
    // state.
    m_state.exchange(answer.state);
    // The status itself travels in the buffer argument.
    if (m_remote && !Call([&] { m_remote(0, reinterpret_cast<void *>((intptr_t)answer.state), 4, m_user); }))
        return Outcome::Gone;
    // Reached only if the session survived the remote callback; otherwise this member could not be
    // read any more.
    if (m_stateCallBack && !Call([&] { m_stateCallBack(m_handle, answer.state, m_user); })) return Outcome::Gone;
    return answer.done ? Outcome::Done : Outcome::GoOn;
}

// The pointer argument is the number itself, so the callback must not dereference it. The caller
// makes sure m_remote is set.
bool CLongCfgSession::RemoteStatus(uint32_t status) {
    return Call([&] { m_remote(0, reinterpret_cast<void *>((uintptr_t)status), 4, m_user); });
}

CLongCfgSession::Outcome CLongCfgSession::DeliverStreamInfo(const uint8_t *packet, uint32_t length) {
    if (!m_remote) return Outcome::Done;
    LongCfgPacket parsed;
    if (!LongCfgParsePacket(packet, length, kStatusListRecords, kLongCfgStreamInfoSize, &parsed))
        return RemoteStatus(kStatusListFailed) ? Outcome::Done : Outcome::Gone;
    switch (parsed.status) {
        case kStatusListDone:
        case kStatusListFailed: return RemoteStatus(parsed.status) ? Outcome::Done : Outcome::Gone;
        case kStatusListRecords: break;
        // An unknown status ends the list without telling the application.
        default: return Outcome::Done;
    }
    for (uint32_t i = 0; i < parsed.count; ++i) {
        uint8_t wire[kLongCfgStreamInfoSize];
        // Zeroed for each record, so bytes the conversion leaves alone reach the application as
        // zeros.
        uint8_t record[kLongCfgStreamInfoSize] = {};
        memcpy(wire, parsed.records + (size_t)i * kLongCfgStreamInfoSize, sizeof(wire));
        if (cfg::ConvertStreamInfo(wire, record, cfg::kDirGet) != 0) {
            SDK_ERROR("session id:[%d] stream information record %u not converted", m_handle, i);
            // A record that cannot be converted is logged and left out; the rest of the packet is
            // still delivered.
            continue;
        }
        // After a stop inside the callback the loop must end at once, even with records left,
        // because m_remote and m_user are gone.
        if (!Call([&] { m_remote(2, record, kLongCfgStreamInfoSize, m_user); })) return Outcome::Gone;
    }
    return Outcome::GoOn;
}

// The GPS callback gets the event as its type, the remote callback as a status in the buffer
// argument. The end event is therefore (handle, 2, null, 0) for the first and (0, 2, 4) for the
// second.
bool CLongCfgSession::GpsEvent(uint32_t event) {
    if (m_gps) return Call([&] { m_gps(m_handle, event, nullptr, 0, m_user); });
    return Call([&] { m_remote(0, reinterpret_cast<void *>((uintptr_t)event), 4, m_user); });
}

CLongCfgSession::Outcome CLongCfgSession::DeliverGps(const uint8_t *packet, uint32_t length) {
    // Exactly one of the two callbacks says where the results go.
    if ((m_remote != nullptr) == (m_gps != nullptr)) return Outcome::Done;
    LongCfgPacket parsed;
    if (!LongCfgParsePacket(packet, length, kStatusGpsRecords, kLongCfgGpsRecordSize, &parsed))
        return GpsEvent(kGpsEventFailed) ? Outcome::Done : Outcome::Gone;
    switch (parsed.status) {
        case kStatusGpsMore: return GpsEvent(kGpsEventMore) ? Outcome::GoOn : Outcome::Gone;
        // The end event is the last callback; 25 above also carries no records but keeps the link
        // receiving.
        case kStatusGpsEnd: return GpsEvent(kGpsEventEnd) ? Outcome::Done : Outcome::Gone;
        case kStatusGpsRecords: break;
        default: return Outcome::Done;
    }
    for (uint32_t i = 0; i < parsed.count; ++i) {
        uint8_t wire[kLongCfgGpsRecordSize];
        uint8_t record[kLongCfgGpsRecordSize] = {};
        memcpy(wire, parsed.records + (size_t)i * kLongCfgGpsRecordSize, sizeof(wire));
        if (cfg::ConvertVehicleGpsInfo(wire, record, cfg::kDirGet) != 0) {
            SDK_ERROR("session id:[%d] GPS record %u not converted", m_handle, i);
            continue;
        }
        // The same record is type 1 for the GPS callback and type 2 for the remote callback.
        const bool kept = m_gps ? Call([&] { m_gps(m_handle, kGpsEventRecord, record, kLongCfgGpsRecordSize, m_user); })
                                : Call([&] { m_remote(2, record, kLongCfgGpsRecordSize, m_user); });
        if (!kept) return Outcome::Gone;
    }
    return Outcome::GoOn;
}

// Returns true when the list is over, whatever the reason. The final status is kept in m_state,
// set before Finish so that a reader who sees the end can already get it from GetState.
bool CLongCfgSession::QueueStreamInfo(const uint8_t *packet, uint32_t length) {
    LongCfgPacket parsed;
    if (!LongCfgParsePacket(packet, length, kStatusListRecords, kLongCfgStreamInfoSize, &parsed)) {
        m_state.exchange((int32_t)kStatusListFailed);
        Finish();
        return true;
    }
    switch (parsed.status) {
        case kStatusListDone:
            m_state.exchange((int32_t)kStatusListDone);
            // Finishing before the send keeps a waiting GetNext from being held up by the word,
            // which may take up to 500 ms.
            Finish();
            SendWord(kWordFinished, kWordSendMs);
            return true;
        case kStatusListFailed:
            m_state.exchange((int32_t)kStatusListFailed);
            Finish();
            return true;
        case kStatusListRecords: break;
        default:
            // The list ends here: GetNext reports the end once the queued records are read.
            Finish();
            return true;
    }
    for (uint32_t i = 0; i < parsed.count; ++i) {
        uint8_t wire[kLongCfgStreamInfoSize];
        uint8_t record[kLongCfgStreamInfoSize] = {};
        memcpy(wire, parsed.records + (size_t)i * kLongCfgStreamInfoSize, sizeof(wire));
        if (cfg::ConvertStreamInfo(wire, record, cfg::kDirGet) != 0) {
            SDK_ERROR("session id:[%d] stream information record %u not converted", m_handle, i);
            continue;
        }
        // Enqueue fails only when the session is stopping, so the remaining records are dropped.
        if (!Enqueue(record, sizeof(record))) return true;
        // Posted after the write, so a reader woken by it finds the record in the ring.
        m_records.Post();
    }
    return false;
}

// Blocks the receive thread while the ring is full, so no record is lost to a slow reader.
bool CLongCfgSession::Enqueue(const uint8_t *record, uint32_t size) {
    std::unique_lock<std::mutex> lock(m_spaceLock);
    for (;;) {
        if (m_stopping) return false;
        // Taken before the write and under the lock. A read counted after this point changes
        // m_reads and ends the wait below, even if it came just after the write failed.
        const uint64_t reads = m_reads;
        if (m_ring.Write(record, size)) return true;
        // Full: wait for the reader (at most 100 ms at a time), or the stop.
        ++m_fullWaits;
        // Wakes WaitForFullRing, which shares this condition variable with the ring's writer.
        m_space.notify_all();
        m_space.wait_for(lock, kRingFullWait, [&] { return m_stopping || m_reads != reads; });
    }
}

// Posts once however often it is called; GetNext keeps that single post in circulation.
void CLongCfgSession::Finish() {
    if (!m_finished.exchange(true)) m_finish.Post();
}

// A failed send is only logged and changes no session state. Word 0x2000 goes out as 00 00 20 00.
void CLongCfgSession::SendWord(uint32_t word, int32_t timeOutMs) {
    const int32_t id = m_link.Id();
    if (id == -1) return;
    uint8_t bytes[4];
    TaskStoreBE32(bytes, word);
    COMMAND_SEND_BUF send = {bytes, sizeof(bytes)};
    if (SendCommandContentWithoutRecv(id, &send, timeOutMs) != 0)
        SDK_DEBUG("session id:[%d] content word %#x not sent", m_handle, word);
}

int32_t CLongCfgSession::GetNext(void *buffer, uint32_t size, int32_t *status) {
    bool read = false;
    // A record already queued is handed out at once: the waits below would
    // end with the same record.
    if (m_records.TimedWait(0) == 0 && m_ring.Read(buffer, size)) {
        read = true;
        *status = LONGCFG_NEXT_RECORD;
    } else if (m_finish.TimedWait(kNextWaitMs) == 0) {
        // Complete: what is left in the ring, then the end for every later call too.
        read = m_ring.Read(buffer, size);
        *status = read ? LONGCFG_NEXT_RECORD : (m_linkAlive.load() ? LONGCFG_NEXT_FINISHED : LONGCFG_NEXT_FAILED);
        // Gives the post back, so later calls come straight to this branch. Record posts left over
        // from records drained here do no harm: the ring read fails and the call falls through to
        // the finish.
        m_finish.Post();
    } else if (m_records.TimedWait(kNextWaitMs) == 0) {
        // A post can come without a record, such as the one from Stop, so an empty ring means wait
        // and not an error.
        read = m_ring.Read(buffer, size);
        *status = read ? LONGCFG_NEXT_RECORD : LONGCFG_NEXT_WAIT;
    } else {
        // A stop under way waits for this call: it does not wait for the device too.
        if (!Closing()) SendWord(kWordNext, kWordSendMs);
        *status = LONGCFG_NEXT_WAIT;
    }
    if (read) {
        {
            std::lock_guard<std::mutex> guard(m_spaceLock);
            // Counted under the lock so that Enqueue, which compares m_reads under it, cannot miss
            // the change.
            ++m_reads;
        }
        m_space.notify_all();
    }
    return 0;
}

bool CLongCfgSession::WaitForFullRing(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> lock(m_spaceLock);
    // The count is never reset, so this returns true at once if the ring was full at some earlier
    // time.
    return m_space.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_fullWaits > 0; });
}

// ---- engine ------------------------------------------------------------------------------

int32_t CLongCfgEngine::Create(const CLongCfgSession::StartParam &param, int32_t *handle) {
    if (!TakeHandleOutput(handle)) return -1;
    // The slot number becomes the session's handle, which is also the index sent in a push
    // request.
    return m_gate.Create(*this, handle,
                         [&](CLongCfgSession *session, int32_t slot) { return session->Start(slot, param); });
}

int32_t CLongCfgEngine::Start(int32_t userId, uint32_t command, const void *request, uint32_t requestSize,
                              LongCfgRemoteCallBack callback, void *user, int32_t *handle) {
    // A null callback is accepted here; for the stream-information list it selects the ring and
    // GetNext.
    return Create({userId, command, request, requestSize, callback, nullptr, nullptr, user, true}, handle);
}

int32_t CLongCfgEngine::CreateStateSession(int32_t userId, uint32_t command, const void *request,
                                           uint32_t requestSize, LongCfgStateCallBack callback, void *user,
                                           int32_t *handle) {
    // The last argument is false, so the request goes over the session's own link even for a
    // push-mode login.
    return Create({userId, command, request, requestSize, nullptr, callback, nullptr, user, false}, handle);
}

int32_t CLongCfgEngine::CreateGpsSession(int32_t userId, uint32_t command, const void *request,
                                         uint32_t requestSize, LongCfgGpsCallBack callback, void *user,
                                         int32_t *handle) {
    return Create({userId, command, request, requestSize, nullptr, nullptr, callback, user, true}, handle);
}

CLongCfgSession *CLongCfgEngine::HoldSession(int32_t handle, CLongCfgSession *session) {
    // Under the slot mutex the slot's session cannot be freed; a stop empties
    // the slot's user under it before the session's Stop waits for the holds.
    QPR_MUTEX_T *mutex = Module::GetSlotMutex(handle);
    bool held = false;
    if (mutex) {
        QPR_MutexLock(mutex);
        // The session may have been freed since CheckHandle, and the slot reused. The pointer is
        // therefore only compared here, and used for Hold once it matches.
        if (Module::GetSessionUnchecked(handle) == session && Module::GetSlotUser(handle) != -1)
            held = session->Hold();
        QPR_MutexUnlock(mutex);
    }
    if (held) return session;
    // A missing mutex, a replaced session and a refused hold all end in this same error.
    SetSdkLastError(NET_VIG_ORDER_ERROR);
    return nullptr;
}

// The handle is checked before the outputs, so a bad handle is reported even if status is null
// too.
int32_t CLongCfgEngine::GetNext(int32_t handle, void *buffer, uint32_t size, int32_t *status) {
    CLongCfgSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    if (!status) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (!HoldSession(handle, session)) return -1;
    // No lock while it waits: a stop on another thread waits for the hold instead.
    const int32_t result = session->GetNext(buffer, size, status);
    // A waiting stop may free the session from here on, so the result was copied out first.
    session->Release();
    return result;
}

int32_t CLongCfgEngine::GetState(int32_t handle, int32_t *state) {
    CLongCfgSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return -1;
    if (!state) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return -1;
    }
    if (!HoldSession(handle, session)) return -1;
    *state = session->State();
    // The state has to be read before this, for the same reason as in GetNext.
    session->Release();
    return 0;
}

int32_t CLongCfgEngine::PassiveStart(int32_t userId, uint16_t sessionIndex, int32_t socket) {
    // The index is the one Start appended to the request, so bytes 01 2C lead back to handle 300.
    return StartOnDeviceLink((int32_t)sessionIndex, [&](CLongCfgSession &session) {
        return session.StartOnDeviceLink(userId, socket);
    });
}

bool CLongCfgEngine::WaitForFullRingForTest(int32_t handle, uint32_t timeoutMs) {
    CLongCfgSession *session = nullptr;
    if (Module::CheckHandle(handle, &session) != 0) return false;
    return session->WaitForFullRing(timeoutMs);
}

CLongCfgEngine *GetLongCfgEngine() {
    // Built on the first call, and shared by all callers after that.
    static CLongCfgEngine engine;
    return &engine;
}
