/*
 * Runs file and log searches on a device and hands the results out one record per call. The engine
 * picks the module by kind, and the templates start, poll or attach a session in one of its slots.
 * A session stores its condition, prepares its buffers and then opens a link, or sends a push
 * request and waits for the device to connect back. The link's receive callback appends records
 * and signals progress through two semaphores, while find-next converts stored records and reads
 * those signals. The two sides share the record buffer through an atomic write index; the read
 * index belongs to find-next.
 */
#include "module/search/NetSearchEngine.h"

#include <string.h>

#include <new>

#include "Brevant.h"
#include "QprTime.h"
#include "base/common/TimeScale.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/search/SearchPacket.h"

using namespace search;

namespace {

constexpr uint32_t kClientVersion = 0x04012E05;
constexpr uint32_t kSendAreaSize = 1024;
// FindNext waits at most twice for this long, so a call that finds no record blocks for about 20
// ms while it holds the slot mutex.
constexpr int32_t kSignalWaitMs = 10;
constexpr uint32_t kLinkTimeOutMs = 5000;
constexpr uint32_t kLinkTimeOutSlowNetMs = 15000;
constexpr uint32_t kStatusSessionUnknown = 30;
// Device version whose matrix log numbers are shifted.
constexpr uint32_t kMatrixShiftVersion = 0x0300209C;
uint64_t NowUs() { return (uint64_t)QPR_GetHighResTime(); }

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

}  // namespace

// ---- session ------------------------------------------------------------------------------------

CNetSearchBase::CNetSearchBase(int32_t kind) : m_kind(kind) {}

// The link goes first because its receive callback posts both semaphores; destroying them earlier
// would leave a running callback with dead handles.
CNetSearchBase::~CNetSearchBase() {
    CloseLink();
    if (m_searching) QPR_SemDestroy(&m_searching);
    if (m_done) QPR_SemDestroy(&m_done);
}

// Call this with the link closed, since the receive callback writes into these buffers. Setting
// both indexes to 0 makes the session look empty, so find-next has no reason to read freed memory.
void CNetSearchBase::FreeRecords() {
    m_records.reset();
    m_scratch.reset();
    m_written.store(0, std::memory_order_release);
    m_read = 0;
}

void CNetSearchBase::CloseLink() {
    if (m_link < 0) return;
    // Waits for a running receive callback; none follows.
    DestroyCommandConnection(m_link);
    // The -1 turns a repeated call into a no-op, which Stop, Fini and the destructor rely on when
    // they follow one another.
    m_link = -1;
}

// Closing the link before the resets keeps a late packet from raising the counters again or
// storing into freed buffers. The semaphores stay for Fini or the destructor.
int32_t CNetSearchBase::Stop() {
    CloseLink();
    m_linkHealthy.store(1);
    m_silentPeriods.store(0);
    m_total.store(0);
    FreeRecords();
    if (m_linkCounted) {
        GetUserCtrl()->DecLinkNum(ModuleId(), m_user);
        // Clearing the flag keeps a second Stop from taking the user's link count down twice. Push
        // searches do not set it, because StartIn counts just the links it opens itself.
        m_linkCounted = false;
    }
    return 0;
}

int32_t CNetSearchBase::Fini() {
    CloseLink();
    if (m_searching) QPR_SemDestroy(&m_searching);
    if (m_done) QPR_SemDestroy(&m_done);
    FreeRecords();
    return 0;
}

// Must succeed before Init, which takes its buffer sizes from the command entry found here. The
// condition is kept in the session because BuildRequest reads it again when a link is reopened
// after a new login.
int32_t CNetSearchBase::SetSearchParam(int32_t user, int32_t handle, uint32_t command, const void *condition,
                                       uint32_t length) {
    m_user = user;
    m_handle = handle;
    m_command = command;
    m_info = FindSearchCommand(m_kind, command);
    if (!m_info) return Fail(NET_VIG_PARAMETER_ERROR);
    m_condition.reset(new (std::nothrow) uint8_t[m_info->conditionSize]);
    if (!m_condition) return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    if (StoreSearchCondition(*m_info, condition, length, m_condition.get()) != 0)
        return Fail(NET_VIG_PARAMETER_ERROR);
    return 0;
}

// Has to run before a link can deliver, as it resets the indexes without any lock against the
// receive callback. Semaphores and buffers that already exist are kept, so a repeated call
// allocates nothing new.
int32_t CNetSearchBase::Init() {
    if (!m_info) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d] Unknown command", m_handle);
        return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    }
    if ((!m_searching && QPR_SemCreate(&m_searching, 0) != 0) || (!m_done && QPR_SemCreate(&m_done, 0) != 0))
        return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
    if (!m_records) {
        // The whole capacity is allocated at once, so the receive callback never moves the buffer
        // under a reader. The cast makes the product size_t instead of a possibly overflowing
        // 32-bit value.
        const size_t bytes = (size_t)m_info->capacity * m_info->recordSize;
        m_records.reset(new (std::nothrow) uint8_t[bytes]);
        // One conversion buffer serves all layouts; ConvertSearchRecord gets this same size as its
        // limit.
        m_scratch.reset(new (std::nothrow) uint8_t[kMaxSearchApiRecord]);
        if (!m_records || !m_scratch) {
            FreeRecords();
            return Fail(NET_VIG_ALLOC_RESOURCE_ERROR);
        }
    }
    m_written.store(0, std::memory_order_release);
    m_read = 0;
    m_lastActivityUs.store(NowUs());
    return 0;
}

// Writes the request from the stored condition and leaves its length in m_sendLength for the
// sender. The size test comes before the memset, so a buffer that is too small is not touched.
int32_t CNetSearchBase::BuildRequest(uint8_t *buffer, uint32_t size) {
    if (!m_info || size < m_info->requestSize) return Fail(NET_VIG_PARAMETER_ERROR);
    memset(buffer, 0, m_info->requestSize);
    const int32_t r = BuildSearchRequest(*m_info, m_condition.get(), buffer);
    // A failure whose code is kNoError names no cause, so it is reported as a parameter error;
    // other codes pass through.
    if (r != 0) return Fail(r == cfg::kNoError ? NET_VIG_PARAMETER_ERROR : r);
    m_sendLength = m_info->requestSize;
    return 0;
}

// Used when the device logged in by push: the request goes out as an ordinary command and the
// results come later over a connection the device opens, which AttachPushLink takes in.
int32_t CNetSearchBase::SendPushRequest() {
    uint8_t content[kSendAreaSize];
    // Four bytes of the 1024 are held back for AddPushHandle, so the request itself may take up to
    // 1020.
    if (BuildRequest(content, sizeof(content) - 4) != 0) return -1;
    const uint32_t length = AddPushHandle(m_command, m_handle, content, m_sendLength);
    return SimpleCommandToDvr(m_user, m_command, content, length, 0) == 0 ? 0 : -1;
}

// Opens the link, sends the request unless push already did, and enables the callback last. On
// failure no link is left open, and m_link is -1 again if it had been set.
int32_t CNetSearchBase::OpenSearchLink() {
    UserCtrl *users = GetUserCtrl();
    USER_LOGIN_RECORD login;
    int32_t relogons = 0;
    for (;;) {
        // Read again on each pass, because a new login can change the device user id that goes
        // into the link parameters.
        if (users->GetLoginRecord(m_user, &login) != 0) return -1;
        m_sendLength = kSendAreaSize;
        COMMAND_LINK_PARAM link;
        memset(&link, 0, sizeof(link));
        link.nLinkMode = 0;
        link.nCommand = m_command;
        link.nUserId = login.devUserId;
        link.nDevVersion = login.devVersion;
        link.nDevProtocol = 0;
        link.nClientVersion = kClientVersion;
        link.nPushSocket = (uint32_t)m_pushSocket;
        link.nPushFlag = login.summary.pushLogin;
        link.struDevAddr = login.devAddress;

        int32_t environment = 0;
        GetGlobalCtrl()->GetNetworkEnvironment(&environment);
        const uint32_t period = environment != 0 ? kLinkTimeOutSlowNetMs : kLinkTimeOutMs;
        // A receive time-out shorter than one period still allows one silent period.
        m_silentLimit = (int32_t)(GetGlobalCtrl()->GetScaledRecvTimeOut() / period);
        // With a period of 5000 a receive time-out of 12000 allows 2 silent periods; with 15000
        // the division gives 0, which becomes 1. A limit of 0 would equal the initial count of
        // silent periods and fail the search on its first packet.
        if (m_silentLimit < 1) m_silentLimit = 1;
        m_linkTimeOutMs = ScaleLongPeriodMs(period);

        int32_t index = -1;
        if (OpenCommandConnection(&link, &CNetSearchBase::SearchRecvCallBack, this, &index) != 0) return -1;
        m_link = index;
        CommandSetRecvTimeOut(m_link, m_linkTimeOutMs);
        // For a push login SendPushRequest has already delivered the request, so this link just
        // receives.
        if (login.summary.pushLogin != 1) {
            uint8_t content[kSendAreaSize];
            if (BuildRequest(content, sizeof(content)) != 0) {
                CloseLink();
                return -1;
            }
            COMMAND_SEND_BUF send = {content, m_sendLength};
            uint8_t reply[64];
            COMMAND_RECV_BUF recv;
            // Zeroing keeps the status test below meaningful when the command fails before a
            // status arrives; a leftover value could otherwise start a needless login.
            memset(&recv, 0, sizeof(recv));
            recv.pBuf = reply;
            recv.len = sizeof(reply);
            if (SendCommandWithRecv(m_link, m_command, &send, &recv) != 0) {
                // Closed before the new login because the next pass opens a fresh link and
                // overwrites m_link.
                CloseLink();
                // A device that forgot the login: log in again and link again
                // (a few times at most, as for any command).
                if (recv.nDvrStatus == kStatusSessionUnknown && relogons < kCommandMaxRelogons &&
                    ReLogonDevice(m_user) == 0) {
                    ++relogons;
                    continue;
                }
                return -1;
            }
        }
        // The silence clock restarts here, so time spent on login, connection and request does not
        // count against the device.
        m_lastActivityUs.store(NowUs());
        // From here on OnPacket may run at the same time as find-next, so everything it reads has
        // to be set by now.
        if (CommandCallBackContrl(m_link, 1) != 0) {
            CloseLink();
            return -1;
        }
        return 0;
    }
}

int32_t CNetSearchBase::AttachPushLink(QPR_SOCK_T socket) {
    // A device that connects again replaces its earlier link: that one is
    // closed first (its running receive callback is waited for, and it never
    // takes the slot mutex), so only one link delivers into the session.
    CloseLink();
    // Has to be stored before OpenSearchLink, which copies it into the link parameters.
    m_pushSocket = socket;
    return OpenSearchLink();
}

// Both the receive callback and find-next call this; the exchange lets just the first of them log.
// It sets a flag and leaves the link open, because closing waits for a running callback and would
// wait for itself when called from one.
void CNetSearchBase::NetworkFailed() {
    if (m_linkHealthy.exchange(0) != 0) SDK_LOG(SDK_LOG_DEBUG, "[%d] Search Network failed", m_handle);
}

int32_t CNetSearchBase::SearchRecvCallBack(void *user, void *data, uint32_t length, int32_t status) {
    CNetSearchBase *session = static_cast<CNetSearchBase *>(user);
    if (!session) return -1;
    return session->OnPacket(static_cast<const uint8_t *>(data), length, status);
}

// Runs in the link's receive callback and sorts packets into signals and records. It takes no slot
// mutex, since a close or a new attach waits for it to end and may hold that mutex.
int32_t CNetSearchBase::OnPacket(const uint8_t *data, uint32_t length, int32_t status) {
    if (status == COMMAND_RECV_TIMEOUT) {
        // Counts time-outs in a row: data of any kind sets the count back to 0.
        m_silentPeriods.fetch_add(1);
    } else if (status == COMMAND_RECV_DATA) {
        m_silentPeriods.store(0);
        m_lastActivityUs.store(NowUs());
        // A packet too short for its head carries nothing.
        SearchPacket packet;
        if (ParseSearchPacket(data, length, &packet)) {
            if (packet.status == SEARCH_PACKET_SEARCHING) {
                QPR_SemPost(&m_searching);
            } else if (packet.status == SEARCH_PACKET_DONE) {
                // Set before the post, so that the silence check no longer applies once find-next
                // can see the end signal.
                m_doneSeen.store(1);
                QPR_SemPost(&m_done);
                // A finished search counts as healthy even if find-next had already declared the
                // link silent, so its result is reported instead of a failure.
                m_linkHealthy.store(1);
                CommandEnableCallBack(m_link, 0);
            } else if (packet.status == SEARCH_PACKET_RECORDS) {
                // fetch_add returns the old value, so the count is added once more to get the
                // total including this packet. The total also covers records that SaveRecords
                // drops, which is why find-next compares indexes, not totals, to see whether all
                // were read.
                const int64_t total = m_total.fetch_add(packet.count) + packet.count;
                SaveRecords(packet.records, packet.count, total, packet.recordBytes);
            }
        }
    }
    // A closed connection sends nothing more: it fails the search as a receive failure does.
    if (m_silentPeriods.load() == m_silentLimit || status == COMMAND_RECV_FAILED ||
        status == COMMAND_RECV_CLOSED) {
        NetworkFailed();
        return -1;
    }
    return 0;
}

// Since the total never shrinks during a search, one dropped packet means all later record packets
// are dropped too. With a capacity of 100 and 90 stored, a packet of 20 makes 110 and is refused;
// a following packet of 5 makes 115 and is refused as well, though it would fit.
int32_t CNetSearchBase::SaveRecords(const uint8_t *records, uint32_t count, int64_t total, uint32_t bytes) {
    if (!m_info || !m_records) return 0;
    // Records beyond the capacity are dropped with their whole packet.
    if ((int64_t)m_info->capacity < total) return 0;
    // A smart log record may be shorter than its slot.
    const uint32_t written =
        StoreSearchRecords(m_records.get(), m_info->capacity, m_info->recordSize,
                           m_written.load(std::memory_order_relaxed), records, bytes, count,
                           m_command == CMD_FINDLOG_SMART);
    // Published after the bytes are in place: the release pairs with the acquire in FindNext, so a
    // reader that sees the new index also sees the records below it.
    m_written.store(written, std::memory_order_release);
    return 0;
}

// Measures silence by the clock from the caller's side, so a link that stops reporting even
// time-outs is still noticed. It does not apply after the end signal, nor while a push search has
// no link yet.
bool CNetSearchBase::SilentTooLong() const {
    if (m_doneSeen.load() || m_link < 0) return false;
    // A limit of 2 with a time-out of 5000 ms gives 10,000,000 microseconds; the 64-bit cast comes
    // first so that the product cannot wrap at 32 bits.
    const uint64_t limitUs = (uint64_t)m_silentLimit * m_linkTimeOutMs * 1000u;
    return NowUs() - m_lastActivityUs.load() >= limitUs;
}

// Works in place on the converted record, not on the device's form, so the offsets below are those
// of the application's layout.
int32_t CNetSearchBase::ShiftMatrixNumbers(uint8_t *api) {
    USER_LOGIN_RECORD login;
    if (GetUserCtrl()->GetLoginRecord(m_user, &login) != 0) return -1;
    if (login.devVersion != kMatrixShiftVersion) return 0;
    const USER_DEVICE_SUMMARY &s = login.summary;
    // Bytes 48 to 52 of the device information as the summary keeps them.
    const uint32_t channels = s.channelCount;  // byte 52
    const uint32_t byte51 = s.byte48;          // byte 51
    const uint32_t byte48 = s.byte51;          // byte 48
    const uint32_t byte49 = s.byte52;          // byte 49
    uint32_t minor, at212, at220, at224;
    // memcpy is used because the record is a plain byte buffer that promises neither alignment nor
    // type.
    memcpy(&minor, api + 28, 4);
    memcpy(&at212, api + 212, 4);
    memcpy(&at220, api + 220, 4);
    memcpy(&at224, api + 224, 4);
    // Numbers above the device's own count are moved to start after 32. With 16 channels, 16 stays
    // 16 and 17 becomes 17 + 32 - 16 = 33. The two lines below do the same against their own
    // counts.
    if (at212 > channels && byte51 != 100 && minor != 0x7C && minor != 0x7D) at212 = at212 + 32 - channels;
    if (at220 > byte48) at220 = at220 + 32 - byte48;
    if (at224 > byte49) at224 = at224 + 32 - byte49;
    memcpy(api + 212, &at212, 4);
    memcpy(api + 220, &at220, 4);
    memcpy(api + 224, &at224, 4);
    return 0;
}

// The caller must have checked that m_read is below m_written and must have zeroed the buffer,
// because the early returns write nothing to it.
int32_t CNetSearchBase::ConvertNext(uint8_t *buffer, uint32_t size) {
    const RecordLayout *layout = SelectRecordLayout(*m_info, size);
    const uint8_t *record = m_records.get() + (size_t)m_read * m_info->recordSize;
    // Moves on before anything can fail, so a record that cannot be converted is passed over
    // instead of blocking the ones behind it.
    ++m_read;
    if (!layout) return 0;
    const uint32_t apiSize = layout->kind->appSize;
    // The scratch area is reused, so bytes the conversion does not set would otherwise show the
    // previous record.
    memset(m_scratch.get(), 0, apiSize);
    const int32_t r =
        ConvertSearchRecord(*m_info, *layout, record, m_info->recordSize, m_scratch.get(), kMaxSearchApiRecord);
    if (r != 0) {
        // A record the conversion refuses (a wrong size word) leaves the caller's record zero.
        SetSdkLastError(r == cfg::kNoError ? NET_VIG_PARAMETER_ERROR : r);
        return 0;
    }
    // Without the login record the matrix numbers stay as the device sent
    // them and the call fails after the copy (the record is still returned).
    int32_t result = 0;
    if (m_command == CMD_FINDLOG_MATRIX) result = ShiftMatrixNumbers(m_scratch.get());
    // The caller's size may differ from the layout's: only what fits is copied.
    memcpy(buffer, m_scratch.get(), size < apiSize ? size : apiSize);
    return result;
}

int32_t CNetSearchBase::Failed() const {
    // The receive side stores a failed link's last records before it reports
    // the failure: records that arrived while find-next looked are still
    // handed out first.
    return m_read < m_written.load(std::memory_order_acquire) ? FIND_NEXT_SEARCHING : FIND_NEXT_FAILED;
}

// Checks in a fixed order: stored records, a failed link, the searching signal, then the end
// signal. Records come first so that neither a failure nor the end hides results that already
// arrived. The outcome of the search is in the status; the return value tells whether the call
// itself worked.
int32_t CNetSearchBase::FindNext(void *buffer, uint32_t size, int32_t *status) {
    if (!buffer || !status) return Fail(NET_VIG_PARAMETER_ERROR);
    if (!m_info || !m_records || !m_searching || !m_done) return Fail(NET_VIG_ORDER_ERROR);
    uint8_t *out = static_cast<uint8_t *>(buffer);
    memset(out, 0, size);
    // Log searches whose caller size selects the layout convert no other size.
    if (m_info->sizeSelects && !SelectRecordLayout(*m_info, size)) return 0;

    if (m_read < m_written.load(std::memory_order_acquire)) {
        *status = FIND_NEXT_FOUND;
        return ConvertNext(out, size);
    }
    if (SilentTooLong()) NetworkFailed();
    // A log search gives up here, before looking at the signals. A file search goes on, and
    // reports the failure only when neither signal is pending.
    if (IsLog() && m_linkHealthy.load() == 0) {
        *status = Failed();
        return 0;
    }
    // Each searching packet posted once, and each call takes one post, so several such packets
    // answer several calls.
    if (QPR_SemTimedWait(&m_searching, kSignalWaitMs) == 0) {
        *status = FIND_NEXT_SEARCHING;
        return 0;
    }
    if (QPR_SemTimedWait(&m_done, kSignalWaitMs) != 0) {
        *status = IsLog() || m_linkHealthy.load() == 1 ? FIND_NEXT_SEARCHING : Failed();
        return 0;
    }
    if (m_total.load() == 0) {
        *status = FIND_NEXT_NOTHING;
        // The signal is put back so that later calls give the same answer.
        QPR_SemPost(&m_done);
    } else if (m_read != m_written.load(std::memory_order_acquire)) {
        *status = FIND_NEXT_SEARCHING;
        // Records came in after the first check above, so the end must wait. With 3 read and 5
        // written this call says searching, the next two return records, and the one after them
        // finds the signal again and reports no more.
        QPR_SemPost(&m_done);
    } else {
        *status = FIND_NEXT_NO_MORE;
    }
    return 0;
}

// ---- engine -------------------------------------------------------------------------------------

namespace {

// Fills the handle early because the session needs its slot number, which the push request carries
// to the device. Every failure after the allocation gives the slot back and sets the handle to -1.
template <class Module>
int32_t StartIn(Module &module, int32_t user, int32_t kind, int32_t *handle, const SearchStartParam *param) {
    if (module.AllocSession(handle) != 0) return -1;
    const int32_t slot = *handle;
    CNetSearchBase *session = module.GetSessionUnchecked(slot);
    // Nothing has been sent to the device yet, so this failure path needs neither the slot mutex
    // nor Fini.
    if (session->SetSearchParam(user, slot, param->command, param->condition, param->conditionLength) != 0) {
        Module::DestroySessionByIndex(slot);
        *handle = -1;
        return -1;
    }
    // StartSearchSession.
    int32_t result = -1;
    USER_LOGIN_RECORD login;
    if (GetUserCtrl()->GetLoginRecord(user, &login) == 0 && session->Init() == 0) {
        if (login.summary.pushLogin == 1) {
            result = session->SendPushRequest();
        } else if (session->OpenSearchLink() == 0) {
            GetUserCtrl()->IncLinkNum(kind == kSearchKindFile ? 2 : 3, user);
            // Set together with the count above, so that Stop gives back exactly what was taken.
            session->SetLinkCounted();
            result = 0;
        }
    }
    if (result != 0) {
        // A device may already be connecting back: its attach holds the slot mutex.
        CQprMutexGuard guard(Module::GetSlotMutex(slot));
        session->Fini();
        Module::DestroySessionByIndex(slot);
        *handle = -1;
        return -1;
    }
    // Done last, because NextIn refuses a slot whose user is still -1; until here find-next cannot
    // enter a half-started session.
    Module::SetSlotUser(slot, user);
    return 0;
}

template <class Module>
int32_t NextIn(Module &module, int32_t handle, void *buffer, uint32_t size, int32_t *status) {
    if (module.CheckHandle(handle, nullptr) != 0) return -1;
    QPR_MUTEX_T *lock = Module::GetSlotMutex(handle);
    if (!lock) return Fail(NET_VIG_ORDER_ERROR);
    // Held through the whole find-next, including its waits, so the session cannot be freed in the
    // middle of a call.
    CQprMutexGuard guard(lock);
    // A session closed meanwhile, or one still starting, is not there for find-next.
    CNetSearchBase *session = Module::GetSessionUnchecked(handle);
    if (!session || Module::GetSlotUser(handle) == -1) return Fail(NET_VIG_ORDER_ERROR);
    return session->FindNext(buffer, size, status);
}

// The device connected back for the search. Under the slot mutex, so that a
// close cannot free the session meanwhile (a close empties the slot under the
// same mutex before it stops the session).
template <class Module>
int32_t Start3GIn(Module &module, int32_t user, int32_t handle, QPR_SOCK_T socket) {
    if (module.CheckHandle(handle, nullptr) != 0) return -1;
    QPR_MUTEX_T *lock = Module::GetSlotMutex(handle);
    if (!lock) return Fail(NET_VIG_ORDER_ERROR);
    CQprMutexGuard guard(lock);
    CNetSearchBase *session = Module::GetSessionUnchecked(handle);
    // The slot user is not tested as in NextIn, because the device may connect back before StartIn
    // has set it. The session's own user is compared instead.
    if (!session) return Fail(NET_VIG_ORDER_ERROR);
    if (session->GetUserID() != user) return -1;
    return session->AttachPushLink(socket);
}

// The forced-close callbacks of both modules are registered at load.
struct RegisterAtLoad {
    // The counts are discarded; the calls are made for their side effect.
    RegisterAtLoad() {
        (void)CNetSearchEngine::FileModule::GetUseCount();
        (void)CNetSearchEngine::LogModule::GetUseCount();
    }
} g_registerAtLoad;

}  // namespace

int32_t CNetSearchEngine::Init(int32_t kind) {
    if (kind == kSearchKindFile) return m_file.Init();
    if (kind == kSearchKindLog) return m_log.Init();
    return -1;
}

// Releases nothing and just checks the kind; sessions end through CloseSearch.
int32_t CNetSearchEngine::Fini(int32_t kind) { return kind == kSearchKindFile || kind == kSearchKindLog ? 0 : -1; }

int32_t CNetSearchEngine::StartSearch(int32_t user, int32_t kind, int32_t *handle, const SearchStartParam *param) {
    if (GetUserCtrl()->CheckUserIndex(user) != 0) return -1;
    if (kind != kSearchKindFile && kind != kSearchKindLog) return -1;
    // The handle is preset to -1 after this check, so a start that fails in the module leaves no
    // stale number behind.
    if (!handle || !param) return Fail(NET_VIG_PARAMETER_ERROR);
    *handle = -1;
    return kind == kSearchKindFile ? StartIn(m_file, user, kind, handle, param)
                                   : StartIn(m_log, user, kind, handle, param);
}

int32_t CNetSearchEngine::CloseSearch(int32_t handle, int32_t kind) {
    if (kind == kSearchKindFile) return m_file.DestroySession(handle);
    if (kind == kSearchKindLog) return m_log.DestroySession(handle);
    return Fail(NET_VIG_PARAMETER_ERROR);
}

int32_t CNetSearchEngine::SearchNext(int32_t handle, int32_t kind, void *buffer, uint32_t size, int32_t *status) {
    if (kind == kSearchKindFile) return NextIn(m_file, handle, buffer, size, status);
    if (kind == kSearchKindLog) return NextIn(m_log, handle, buffer, size, status);
    return Fail(NET_VIG_PARAMETER_ERROR);
}

int32_t CNetSearchEngine::Start3GSearch(int32_t user, int32_t handle, int32_t kind, QPR_SOCK_T socket) {
    if (kind == kSearchKindFile) return Start3GIn(m_file, user, handle, socket);
    if (kind == kSearchKindLog) return Start3GIn(m_log, user, handle, socket);
    return -1;
}

// Any kind other than file is answered with the log module's count, and SessionCount does the
// same.
int32_t CNetSearchEngine::UseCount(int32_t kind) {
    return kind == kSearchKindFile ? FileModule::GetUseCount() : LogModule::GetUseCount();
}

int32_t CNetSearchEngine::SessionCount(int32_t kind) {
    return kind == kSearchKindFile ? FileModule::GetSessionCount() : LogModule::GetSessionCount();
}

// The engine is built on the first call, and C++ guarantees a single construction even when
// threads call at the same time.
CNetSearchEngine *GetNetSearchEngine() {
    static CNetSearchEngine engine;
    return &engine;
}
