// The ring of 500 slots: lifetime of a returned text, unknown numbers, concurrent callers.
#include "StringTestSupport.h"

#include <gtest/gtest.h>

#include <barrier>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr int kRing = 500;

std::unique_ptr<CVeyStrSrc> EnglishSource()
{
    auto source = std::make_unique<CVeyStrSrc>();
    source->fSetLangue(1033);
    return source;
}

} // namespace

TEST(StringRing, TextLastsFor499CallsAndThe500thReusesItsSlot)
{
    auto source = EnglishSource();
    const char *first = source->fGetString(3);   // "Exit"
    std::map<const char *, int> seen{{first, 1}};
    for (int call = 1; call < kRing; ++call)
        ++seen[source->fGetString(call % 2 ? 25 : 26)];   // "Play", "Stop"
    EXPECT_STREQ(first, "Exit");
    EXPECT_EQ(seen.size(), static_cast<size_t>(kRing)) << "500 calls in a row use 500 different slots";

    const char *reused = source->fGetString(47);   // "Pause"
    EXPECT_EQ(reused, first);
    EXPECT_STREQ(first, "Pause");
}

TEST(StringRing, UnknownNumberTakesASlotButLeavesItsText)
{
    auto source = EnglishSource();
    const char *first = source->fGetString(3);    // "Exit"
    const char *second = source->fGetString(2);   // "Max"
    for (int call = 2; call < kRing; ++call)
        source->fGetString(25);
    const char *unknown = source->fGetString(48);   // the call that reuses first's slot
    EXPECT_STREQ(unknown, "???");
    EXPECT_NE(unknown, first);
    EXPECT_STREQ(first, "Exit");
    EXPECT_EQ(source->fGetString(1), second) << "the ring advanced past the unknown number";
    EXPECT_STREQ(second, "Min");
}

TEST(StringRing, LanguageChangeAppliesToTheNextCallOnly)
{
    auto source = EnglishSource();
    const char *english = source->fGetString(43);
    source->fSetLangue(1036);
    const char *french = source->fGetString(43);
    EXPECT_STREQ(english, "Cancel");
    EXPECT_STRNE(french, "Cancel");
}

// Threads call in rounds of fewer than 500 calls in all, so no slot may be
// handed out twice within a round: each thread's texts must still read as
// its own when the round ends. Over all rounds every slot serves equally often.
TEST(StringRing, ConcurrentCallersNeverShareASlot)
{
    constexpr int kThreads = 4;
    constexpr int kCallsPerRound = 100;   // 4 x 100 = 400 calls per round
    constexpr int kRounds = 25;           // 10000 calls: 20 per slot
    const DWORD numbers[kThreads] = {3, 25, 40, 128};

    auto source = EnglishSource();
    std::string expected[kThreads];
    for (int t = 0; t < kThreads; ++t)
        expected[t] = source->fGetString(numbers[t]);
    // Restart the ring so the counts below cover whole turns of the ring.
    for (int call = kThreads; call < kRing; ++call)
        source->fGetString(1);

    std::barrier sync(kThreads);
    std::map<const char *, int> uses[kThreads];
    int mismatches[kThreads] = {};
    std::thread threads[kThreads];
    for (int t = 0; t < kThreads; ++t) {
        threads[t] = std::thread([&, t] {
            const char *got[kCallsPerRound];
            for (int round = 0; round < kRounds; ++round) {
                for (const char *&text : got)
                    text = source->fGetString(numbers[t]);
                sync.arrive_and_wait();   // every call of the round is done
                for (const char *text : got) {
                    ++uses[t][text];
                    if (expected[t] != text)
                        ++mismatches[t];
                }
                sync.arrive_and_wait();   // every check is done before the next writes
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();

    std::map<const char *, int> total;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        for (const auto &[slot, count] : uses[t])
            total[slot] += count;
    }
    EXPECT_EQ(total.size(), static_cast<size_t>(kRing));
    for (const auto &[slot, count] : total)
        EXPECT_EQ(count, kThreads * kCallsPerRound * kRounds / kRing);
}
