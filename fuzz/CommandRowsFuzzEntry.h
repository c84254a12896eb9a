// One input for the replies of the one-command exports: the first two bytes
// pick a row (of any family's table) whose reply converts into a record, the
// rest is the reply as it arrived, of any length. A broken rule aborts, so
// libFuzzer and the corpus replay test both report it.
#ifndef COMMAND_ROWS_FUZZ_ENTRY_H
#define COMMAND_ROWS_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

int CommandRowsFuzzOne(const uint8_t *data, size_t size);

#endif  // COMMAND_ROWS_FUZZ_ENTRY_H
