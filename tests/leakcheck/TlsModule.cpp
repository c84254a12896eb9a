// A library with a thread-local variable, loaded at run time by the test, so
// that each thread's copy lives in a dynamic TLS block that glibc allocates on
// the thread's first access.
#include <cstdint>

namespace {
thread_local uint8_t slot[24];
}

extern "C" __attribute__((visibility("default"))) uintptr_t LeakCheckTlsSlotAddress() {
    return reinterpret_cast<uintptr_t>(&slot[0]);
}
