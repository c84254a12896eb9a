// One input for the search formats: the first byte picks a search command,
// the second the caller's record size, the rest is a search packet as it
// arrived (any length) and, read as a condition, the caller's condition.
#ifndef SEARCH_FUZZ_ENTRY_H
#define SEARCH_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

int SearchFuzzOne(const uint8_t *data, size_t size);

#endif  // SEARCH_FUZZ_ENTRY_H
