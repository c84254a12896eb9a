// One input for the record converters' device side: the first byte picks a
// record kind (every kind of the converter tables and the batch lists), the
// rest is the device record as it arrived, of any length. A broken rule
// aborts, so libFuzzer and the corpus replay test both report it.
#ifndef CONFIG_FUZZ_ENTRY_H
#define CONFIG_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

int ConfigConvertFuzzOne(const uint8_t *data, size_t size);

#endif  // CONFIG_FUZZ_ENTRY_H
