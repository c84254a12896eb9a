#include "module/player/HardDecodeCard.h"

#include <atomic>

#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "module/player/HardPlayerDLinker.h"

namespace {

constexpr SdkErrorCode kErrorLibraryLoad = 66;
constexpr SdkErrorCode kErrorFunctionMissing = 67;
constexpr SdkErrorCode kErrorCardCall = 68;

struct CardChannel {
    std::atomic<int32_t> handle{-1};
    std::atomic<int32_t> inUse{0};
};

// The card state of the process. The table has a fixed capacity so that the
// entries never move: players read their handle without the lock.
struct CardState {
    CQprMutex lock;  // CardLock, recursive: the opening runs the release and the display set-up
    CardChannel table[kCardTableCapacity];  // CardChannelTable
    std::atomic<uint32_t> tableSize{0};
    std::atomic<uint32_t> channelCount{0};
    int32_t deviceOpen = 0;  // CardDeviceOpen
    // The library reference the card holds (taken by the opening).
    bool holdsReference = false;
    // CardPendingDisplay: the two display values last given to the display set-up.
    uintptr_t pendingFirst = 0;
    uint32_t pendingSecond = 0;
    std::atomic<int32_t> lastResult{0};
};

CardState &Card() {
    // Kept until the process ends: players may outlive static destruction order.
    static CardState *state = new CardState;
    return *state;
}

HardPlayerFunctionTable &Fns() { return *GetHardPlayerFunctions(); }

unsigned Word(uintptr_t value) { return static_cast<unsigned>(value); }

int32_t Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return -1;
}

// A recorded card call: 0 on success, else error 68.
int32_t Checked(int32_t result) {
    CardRecordResult(result);
    return result == 0 ? 0 : Fail(kErrorCardCall);
}

// Closes the channels, empties the table and releases the card; drops the
// card's reference when it holds one. Called with the lock held and the two
// functions bound, or after a failed opening (then with whatever is bound).
void ReleaseLocked(CardState &card) {
    HardPlayerFunctionTable &fns = Fns();
    const uint32_t size = card.tableSize.load();
    for (uint32_t i = 0; i < size; ++i) {
        const int32_t handle = card.table[i].handle.exchange(-1);
        if (handle != -1 && fns.HW_ChannelClose) fns.HW_ChannelClose(handle);
        card.table[i].inUse.store(0);
    }
    card.tableSize.store(0);
    card.channelCount.store(0);
    if (fns.HW_ReleaseDecDevice) fns.HW_ReleaseDecDevice();
    card.deviceOpen = 0;
    if (card.holdsReference) {
        card.holdsReference = false;
        UnloadHardPlayerLib();
    }
}

// Calls a card function that needs no channel and takes no lock of the card:
// not bound gives error 12, a refusal error 68.
template <typename Fn, typename... Args>
int32_t Unlocked(Fn HardPlayerFunctionTable::*member, Args... args) {
    HardPlayerLibLock bound;
    Fn fn = Fns().*member;
    if (!fn) return Fail(NET_VIG_ORDER_ERROR);
    return Checked(fn(args...));
}

}  // namespace

void CardRecordResult(int32_t result) { Card().lastResult.store(result, std::memory_order_relaxed); }

int32_t CardLastResult() { return Card().lastResult.load(std::memory_order_relaxed); }

uint32_t CardChannelCount() { return Card().channelCount.load(); }

int32_t CardInitDecDevice(uint32_t *channelCount) {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    SDK_DEBUG("CardInitDecDevice before %u", card.channelCount.load());
    if (card.deviceOpen) {
        if (channelCount) *channelCount = card.channelCount.load();
        return 0;
    }
    // A missing library is reported as such rather than with a stale code.
    if (LoadHardPlayerLib() != 0) return Fail(kErrorLibraryLoad);
    card.holdsReference = true;
    HardPlayerFunctionTable &fns = Fns();
    if (!fns.HW_InitDecDevice || !fns.HW_ChannelOpen) {
        card.holdsReference = false;
        UnloadHardPlayerLib();
        return Fail(kErrorFunctionMissing);
    }
    card.tableSize.store(0);
    card.channelCount.store(0);
    int32_t count = 0;
    int32_t result = fns.HW_InitDecDevice(&count);
    CardRecordResult(result);
    if (result != 0) {
        SDK_ERROR("card HW_InitDecDevice failed[%#08x]", (unsigned)result);
        ReleaseLocked(card);
        return Fail(kErrorCardCall);
    }
    // A negative count from the card is taken as no channels.
    const uint32_t channels = count > 0 ? static_cast<uint32_t>(count) : 0;
    card.channelCount.store(channels);
    SDK_DEBUG("card HW_InitDecDevice %d", (int)count);
    for (uint32_t i = 0; i < channels; ++i) {
        int32_t handle = -1;
        result = fns.HW_ChannelOpen(static_cast<int32_t>(i), &handle);
        CardRecordResult(result);
        if (result != 0) {
            SDK_ERROR("card HW_ChannelOpen failed[%#08x] in %u", (unsigned)result, i);
            ReleaseLocked(card);
            return Fail(kErrorCardCall);
        }
        SDK_DEBUG("card HW_ChannelOpen in %u", i);
        const uint32_t size = card.tableSize.load();
        if (size >= kCardTableCapacity) {
            // The channel stays open on the card but cannot be used here;
            // the release closes it by its handle all the same.
            SDK_ERROR("push_back allo exception");
            if (fns.HW_ChannelClose) fns.HW_ChannelClose(handle);
            continue;
        }
        card.table[size].handle.store(handle);
        card.table[size].inUse.store(0);
        card.tableSize.store(size + 1);
    }
    card.deviceOpen = 1;
    if (card.pendingFirst != 0) {
        CardInitDirectDraw(card.pendingFirst, card.pendingSecond);
        card.pendingFirst = 0;
        card.pendingSecond = 0;
    }
    if (channelCount) *channelCount = channels;
    return 0;
}

int32_t CardReleaseDecDevice() {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    HardPlayerLibLock bound;
    if (!Fns().HW_ReleaseDecDevice || !Fns().HW_ChannelClose) return Fail(NET_VIG_ORDER_ERROR);
    ReleaseLocked(card);
    card.pendingFirst = 0;
    card.pendingSecond = 0;
    return 0;
}

int32_t CardInitDirectDraw(uintptr_t first, uint32_t second) {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    SDK_DEBUG("card HW_InitDirectDraw[%#08x-%#08x]", Word(first), second);
    card.pendingFirst = first;
    card.pendingSecond = second;
    if (!card.deviceOpen) return 0;
    // The open card holds a reference: the table stays bound.
    auto fn = Fns().HW_InitDirectDraw;
    if (!fn) return Fail(kErrorFunctionMissing);
    const int32_t result = fn(first, second);
    CardRecordResult(result);
    if (result == 0) {
        SDK_DEBUG("card HW_InitDirectDraw[%#08x-%#08x] success", Word(first), second);
        return 0;
    }
    SDK_ERROR("card HW_InitDirectDraw[%#08x-%#08x] failed[%#08x]", Word(first), second, (unsigned)result);
    return Fail(kErrorCardCall);
}

int32_t CardReleaseDirectDraw() {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    HardPlayerLibLock bound;
    auto fn = Fns().HW_ReleaseDirectDraw;
    if (!fn) return Fail(NET_VIG_ORDER_ERROR);
    const int32_t result = fn();
    CardRecordResult(result);
    card.pendingFirst = 0;
    card.pendingSecond = 0;
    return result == 0 ? 0 : Fail(kErrorCardCall);
}

int32_t CardRefreshSurface() { return Unlocked(&HardPlayerFunctionTable::HW_RefreshSurface); }
int32_t CardRestoreSurface() { return Unlocked(&HardPlayerFunctionTable::HW_RestoreSurface); }
int32_t CardClearSurface() { return Unlocked(&HardPlayerFunctionTable::HW_ClearSurface); }

int32_t CardSetDspErrMsg(uintptr_t first, uint32_t second) {
    return Unlocked(&HardPlayerFunctionTable::HW_SetDspDeadlockMsg, first, second);
}

int32_t CardResetDsp(int32_t channelIndex) {
    CardState &card = Card();
    HardPlayerLibLock bound;
    auto reset = Fns().HW_ResetDsp;
    if (!reset) return Fail(NET_VIG_ORDER_ERROR);
    if (channelIndex < 0 || static_cast<uint32_t>(channelIndex) >= card.tableSize.load())
        return Fail(NET_VIG_PARAMETER_ERROR);
    const int32_t handle = card.table[channelIndex].handle.exchange(-1);
    if (handle != -1 && Fns().HW_ChannelClose) Fns().HW_ChannelClose(handle);
    return Checked(reset(channelIndex));
}

int32_t CardGetSerialNum(int32_t channelIndex, uint8_t *buffer) {
    CardState &card = Card();
    HardPlayerLibLock bound;
    auto fn = Fns().HW_GetDeviceSerialNo;
    if (!fn) return Fail(NET_VIG_ORDER_ERROR);
    if (channelIndex < 0 || static_cast<uint32_t>(channelIndex) >= card.tableSize.load() || !buffer)
        return Fail(NET_VIG_PARAMETER_ERROR);
    return Checked(fn(card.table[channelIndex].handle.load(), buffer));
}

int32_t CardTakeChannel(int32_t channelIndex) {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    const uint32_t size = card.tableSize.load();
    if (channelIndex < 0) {
        const uint32_t count = card.channelCount.load();
        for (uint32_t i = 0; i < size && i < count; ++i) {
            if (card.table[i].inUse.load() != 0) continue;
            card.table[i].inUse.store(1);
            SDK_INFO("decaro get channel index[%u]", i);
            return static_cast<int32_t>(i);
        }
        SDK_ERROR("decaro get channel index failed, possibly no channel could be used");
        return Fail(NET_VIG_CHANNEL_ERROR);
    }
    if (static_cast<uint32_t>(channelIndex) >= size) {
        SDK_ERROR("decaro specified channel index[%d] invalid", (int)channelIndex);
        return Fail(NET_VIG_CHANNEL_ERROR);
    }
    if (card.table[channelIndex].inUse.load() != 0) {
        // Two players then share the channel.
        SDK_DEBUG("Channel[%d] in Decaro is used!", (int)channelIndex);
    } else {
        card.table[channelIndex].inUse.store(1);
        SDK_INFO("decaro get channel index[%d]", (int)channelIndex);
    }
    return channelIndex;
}

void CardGiveChannel(int32_t channelIndex) {
    CardState &card = Card();
    CQprLockGuard guard(&card.lock);
    if (channelIndex >= 0 && static_cast<uint32_t>(channelIndex) < kCardTableCapacity)
        card.table[channelIndex].inUse.store(0);
}

int32_t CardChannelHandle(int32_t channelIndex) {
    CardState &card = Card();
    if (channelIndex < 0 || static_cast<uint32_t>(channelIndex) >= card.tableSize.load()) return -1;
    return card.table[channelIndex].handle.load();
}
