// One owner of the local audio input at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Brevant.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/voice/AudioMonopolize.h"

namespace {

// Exercises the lock on the audio input through EnterAudioIn and LeaveAudioIn, first step by step
// with the expected error codes, then with threads racing for it. The owner is state shared by the
// whole process, so each test has to end with the input free. LastError reads the code that a
// refused call left behind.
int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

TEST(AudioMonopolize, OneOwnerAtATime) {
    struct Step {
        const char *what;
        bool enter;
        int32_t id;
        int32_t result;
        int32_t error;  // checked when the result is -1
    };
    // The steps build on each other and must keep their order. An entry while the input is held
    // gives 69, even for the holder itself. Leaving gives 12 when nobody holds it and 69 when
    // someone else does.
    const Step steps[] = {
        {"leave while free", false, 3, -1, 12},
        {"talk 3 takes it", true, 3, 0, 0},
        {"talk 3 again", true, 3, -1, 69},
        {"the broadcast capture", true, kAudioInOwnerBroadcast, -1, 69},
        {"the broadcast leaves what it does not hold", false, kAudioInOwnerBroadcast, -1, 69},
        {"talk 3 still holds it and leaves", false, 3, 0, 0},
        {"leave twice", false, 3, -1, 12},
        {"any id takes it next", true, kAudioInOwnerBroadcast, 0, 0},
        {"broadcast leaves", false, kAudioInOwnerBroadcast, 0, 0},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Cleared so that a code left by an earlier step cannot pass for this one's.
        SetSdkLastError(0);
        EXPECT_EQ(s.enter ? EnterAudioIn(s.id) : LeaveAudioIn(s.id), s.result);
        if (s.result == -1) {
            EXPECT_EQ(LastError(), s.error);
        }
    }
}

TEST(AudioMonopolize, ConcurrentEntriesHaveOneWinner) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> winners{0};
        std::atomic<int> winner{-1};
        std::vector<std::thread> threads;
        for (int id = 0; id < 8; ++id) {
            // The id is captured by value because the loop goes on changing it. The rest may be
            // captured by reference, as the threads are joined within the round.
            threads.emplace_back([&, id] {
                if (EnterAudioIn(id) == 0) {
                    ++winners;
                    winner = id;
                }
            });
        }
        for (std::thread &t : threads) t.join();
        // No thread leaves again, so exactly one of the eight entries can succeed, whatever their
        // order.
        ASSERT_EQ(winners.load(), 1);
        // Leaving with the winner's id confirms who held the input and frees it for the next
        // round.
        ASSERT_EQ(LeaveAudioIn(winner.load()), 0);
    }
}

}  // namespace
