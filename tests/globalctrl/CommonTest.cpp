// Module registry, block pool and the small shared helpers.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "base/common/MemoryPool.h"
#include "base/common/ModuleRegistry.h"
#include "base/common/SdkHelpers.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Exercises the link registry, the fixed-size block pool, and the time and Base64 helpers. The
// registry stubs append a tag, with the user id where they get one, to g_calls, so a test can
// compare both which closers ran and in what order. Link counts live outside the test, while each
// pool test builds a pool of its own.
std::vector<std::string> g_calls;
int32_t CloseModule3(int32_t user) {
    g_calls.push_back("m3:" + std::to_string(user));
    return 0;
}
int32_t CloseModule5(int32_t user) {
    g_calls.push_back("m5:" + std::to_string(user));
    return 0;
}
int32_t CloseGlobal() {
    g_calls.push_back("global");
    return 0;
}
int32_t CloseAllUsers() {
    g_calls.push_back("users");
    return 0;
}

TEST(ModuleRegistry, CallsOnlyModulesWithOpenLinksInOrder) {
    // Module 5 is registered before module 3, yet the calls expected below run m3 first: the order
    // follows the module index, not the order of registration.
    RegisterFuncCloseUIDLink(5, CloseModule5);
    RegisterFuncCloseUIDLink(3, CloseModule3);
    RegisterFuncCloseUIDLink(26, CloseModule3);  // out of range: ignored
    RegisterFuncCloseGlobalLink(0, CloseGlobal);
    RegisterFuncCloseAllUser(CloseAllUsers);

    g_calls.clear();
    CallRigisteredFuncCloseUIDLink(7);
    EXPECT_TRUE(g_calls.empty()) << "no module has links";

    EXPECT_EQ(IncModuleLinkCount(5), 1);
    EXPECT_EQ(IncModuleLinkCount(3), 1);
    CallRigisteredFuncCloseUIDLink(7);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"m3:7", "m5:7"}));

    g_calls.clear();
    EXPECT_EQ(DecModuleLinkCount(3), 0);
    CloseAllRegisteredLinks();
    // Module 3 is back at zero links and is skipped, as is the global closer. The all-users closer
    // depends on no count, and module 5 is passed -1 in place of a user id.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"users", "m5:-1"})) << "no no-login links open";

    g_calls.clear();
    EXPECT_EQ(IncGlobalLinkCount(0), 1);
    CloseAllRegisteredLinks();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"global", "users", "m5:-1"}));
    // The counts are process-wide, so the test takes back the links it still holds.
    EXPECT_EQ(DecGlobalLinkCount(0), 0);
    EXPECT_EQ(DecModuleLinkCount(5), 0);
    EXPECT_EQ(GetModuleLinkCount(-1), 0);
    EXPECT_EQ(GetGlobalLinkCount(1), 0);
}

TEST(MemoryPool, BoundedPoolRefusesWhenFullButServesOtherSizes) {
    // Blocks of 48 bytes, added 16 at a time, with a limit of 512 blocks.
    CMemoryPool pool(48, 16, 512);
    std::set<void *> blocks;
    for (int i = 0; i < 512; ++i) {
        void *b = pool.Alloc(48);
        ASSERT_NE(b, nullptr) << i;
        memset(b, i & 0xFF, 48);
        blocks.insert(b);
    }
    // An address handed out twice would leave fewer than 512 entries in the set.
    EXPECT_EQ(blocks.size(), 512u);
    EXPECT_EQ(pool.Alloc(48), nullptr);
    EXPECT_EQ(pool.GetError(), CMemoryPool::POOL_ERROR_FULL);
    void *other = pool.Alloc(100);
    ASSERT_NE(other, nullptr);
    pool.Free(other, 100);

    // The pool is full, so this becomes its one free block and the next Alloc has to return it.
    void *some = *std::next(blocks.begin(), 200);
    pool.Free(some, 48);
    EXPECT_EQ(pool.Alloc(48), some) << "a freed block is handed out again";
    pool.Free(nullptr, 48);
    int outside = 0;
    pool.Free(&outside, 48);  // not a block of the pool: ignored
    // Still full: neither the null pointer nor the foreign address was added to the free blocks.
    EXPECT_EQ(pool.Alloc(48), nullptr);
}

TEST(MemoryPool, EmptyPoolServesOnlyOtherSizes) {
    CMemoryPool pool(64, 0, 0);
    EXPECT_EQ(pool.Alloc(64), nullptr);
    EXPECT_EQ(pool.GetError(), CMemoryPool::POOL_ERROR_FULL);
    void *p = pool.Alloc(32);
    EXPECT_NE(p, nullptr);
    pool.Free(p, 32);
}

TEST(MemoryPool, ChunksGrowOnDemand) {
    CMemoryPool pool(16, 4, 12);
    EXPECT_EQ(pool.GetAllocatedBlocks(), 0u);
    void *a = pool.Alloc(16);
    EXPECT_EQ(pool.GetAllocatedBlocks(), 4u);
    // Five blocks are now in use, one more than the first chunk of 4 holds, so a second chunk
    // brings the total to 8, within the limit of 12.
    for (int i = 0; i < 4; ++i) pool.Alloc(16);
    EXPECT_EQ(pool.GetAllocatedBlocks(), 8u);
    pool.Free(a, 16);
}

// Under the address sanitizer a block that is not handed out is poisoned, so
// a use after a pool free is reported like a use after any other free.
TEST(MemoryPool, AUseAfterAPoolFreeIsReported) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "only a build with the address sanitizer marks the blocks a pool holds back";
#else
    CMemoryPool pool(48, 4, 8);
    char *a = static_cast<char *>(pool.Alloc(48));
    char *b = static_cast<char *>(pool.Alloc(48));
    ASSERT_EQ(b, a + 48) << "blocks of a chunk are consecutive";
    EXPECT_EQ(__asan_region_is_poisoned(a, 48), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(b + 48)) << "a block not handed out yet";
    pool.Free(a, 48);
    EXPECT_TRUE(__asan_address_is_poisoned(a));
    EXPECT_TRUE(__asan_address_is_poisoned(a + 47));
    EXPECT_EQ(__asan_region_is_poisoned(b, 48), nullptr) << "its neighbour is still in use";
    // The death test runs the write in a child process, so the parent's pool is untouched. The
    // volatile access keeps the compiler from dropping the write.
    EXPECT_DEATH(static_cast<volatile char *>(a)[5] = 1, "use-after-poison");
    EXPECT_EQ(pool.Alloc(48), a);
    EXPECT_EQ(__asan_region_is_poisoned(a, 48), nullptr) << "handed out again";
    pool.Free(a, 48);
    pool.Free(b, 48);
#endif
}

SDK_TIME T(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0) {
    return SDK_TIME{y, mo, d, h, mi, s};
}

TEST(SdkHelpers, CheckTimeValid) {
    // 2000 is a leap year because 400 divides it, while 1900 is not. Hour 24 is accepted only as
    // 24:00:00, the end of the day; 24:00:01 is refused.
    struct {
        SDK_TIME t;
        int32_t expected;
    } cases[] = {
        {T(2000, 2, 29), 0},          {T(1900, 2, 29), -1},         {T(2001, 2, 29), -1},
        {T(2004, 2, 29), 0},          {T(2001, 4, 31), -1},         {T(2001, 12, 31), 0},
        {T(2001, 1, 0), -1},          {T(2001, 0, 1), -1},          {T(2001, 13, 1), -1},
        {T(2001, 1, 1, 24, 0, 0), 0}, {T(2001, 1, 1, 24, 0, 1), -1}, {T(2001, 1, 1, 23, 60, 0), -1},
        {T(2001, 1, 1, 25, 0, 0), -1}, {T(2001, 1, 1, 23, 59, 59), 0}, {T(2001, 1, 1, 0, 0, 60), -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckTimeValid(&c.t), c.expected)
            << c.t.dwYear << "-" << c.t.dwMonth << "-" << c.t.dwDay << " " << c.t.dwHour << ":" << c.t.dwMinute
            << ":" << c.t.dwSecond;
    EXPECT_EQ(CheckTimeValid(nullptr), -1);
}

TEST(SdkHelpers, CheckTimeRange) {
    SDK_TIME a = T(2012, 5, 6, 7, 8, 9), b = a;
    EXPECT_EQ(CheckTimeRange(&a, &b), 0);
    a.dwSecond = 10;
    EXPECT_EQ(CheckTimeRange(&a, &b), -1);
    // Every field of the start except the year is larger than that of the end, so the year has to
    // decide before the smaller fields are looked at.
    SDK_TIME c = T(2011, 12, 31, 23, 59, 59), d = T(2012, 1, 1);
    EXPECT_EQ(CheckTimeRange(&c, &d), 0);
    SDK_TIME bad = T(2012, 2, 30);
    EXPECT_EQ(CheckTimeRange(&c, &bad), -1);
}

TEST(SdkHelpers, Base64EncodeText) {
    struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"Man", "TWFu"}, {"M", "TQ=="}, {"Ma", "TWE="}, {"admin:12345", "YWRtaW46MTIzNDU="},
    };
    for (const auto &c : cases) {
        char *text = Base64EncodeText((uint32_t)c.in.size(), reinterpret_cast<const uint8_t *>(c.in.data()));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.out);
        free(text);
    }
    char *zeroLength = Base64EncodeText(0, reinterpret_cast<const uint8_t *>("Man"));
    EXPECT_STREQ(zeroLength, "TWFu") << "length 0 means the terminated input";
    free(zeroLength);

    // 57 bytes are 19 groups of 3 and give 19 * 4 = 76 characters, the length at which MIME
    // encoders break the line. The result must stay on one line.
    std::string long57(57, 'x');
    char *text = Base64EncodeText(57, reinterpret_cast<const uint8_t *>(long57.data()));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(strlen(text), 76u);
    EXPECT_EQ(strchr(text, '\n'), nullptr);
    free(text);
    EXPECT_EQ(Base64EncodeText(3, nullptr), nullptr);
}

}  // namespace
