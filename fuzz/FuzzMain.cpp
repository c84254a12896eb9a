// libFuzzer's entry for one fuzz target: the build names the target's entry
// function in VV_FUZZ_ENTRY.
#include <stddef.h>
#include <stdint.h>

int VV_FUZZ_ENTRY(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return VV_FUZZ_ENTRY(data, size); }

// A report of the undefined-behaviour checker shows the calls that led to it.
extern "C" const char *__ubsan_default_options() { return "print_stacktrace=1"; }
