// The leak check at exit stays sound with a live thread whose dynamic TLS block
// starts 16 bytes past a page boundary. The address sanitizer's __tls_get_addr
// hook takes the heap chunk header in front of such a block for a glibc TLS
// header and records a made-up range; the tracer of the exit-time leak check
// then reads it and dies, failing the process after its tests passed. The case
// leaves such a thread running, so this binary's exit is the check.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <memory>
#include <thread>

namespace {

using SlotAddressFn = uintptr_t (*)();

// Starts threads that read their block's address in the module until one block
// starts at the wanted page offset; that thread is left running (in pause()) until
// the process ends, the others end at once.
bool LeaveThreadWithBlockAtPageOffset(SlotAddressFn slotAddress, uintptr_t offset, int attempts) {
    for (int i = 0; i < attempts; ++i) {
        // The thread owns its share of the hand-over state: the one left
        // running outlives this function's frame.
        struct HandOver {
            std::promise<uintptr_t> address;
            std::promise<bool> keep;
        };
        auto state = std::make_shared<HandOver>();
        std::future<uintptr_t> addressRead = state->address.get_future();
        std::future<bool> keepDecided = state->keep.get_future();
        std::thread thread([state, decided = std::move(keepDecided), slotAddress]() mutable {
            state->address.set_value(slotAddress());
            if (!decided.get()) return;
            for (;;) pause();
        });
        const bool hit = addressRead.get() % 4096 == offset;
        state->keep.set_value(hit);
        if (hit) {
            thread.detach();
            return true;
        }
        thread.join();
    }
    return false;
}

TEST(ExitLeakCheck, LiveThreadWithDynamicTlsBlockAtPageOffset16) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "checks the address sanitizer's exit-time leak check";
#endif
    void *module = dlopen(TLS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto slotAddress = reinterpret_cast<SlotAddressFn>(dlsym(module, "LeakCheckTlsSlotAddress"));
    ASSERT_NE(slotAddress, nullptr);
    // The module stays loaded: the thread left running uses its block until exit.
    // Blocks of ended threads are held back by the sanitizer's quarantine, so every
    // attempt gets a new heap chunk and the wanted offset comes within a few hundred.
    EXPECT_TRUE(LeaveThreadWithBlockAtPageOffset(slotAddress, 16, 20000));
}

}  // namespace
