// One input for the wire parsers: the library's reply, length-prefix and push
// parsers, the simulator's request decoder, and a round trip from the
// library's request builder through the simulator's decoder. A broken rule
// aborts, so libFuzzer and the corpus replay test both report it.
#ifndef PROTOCOL_FUZZ_ENTRY_H
#define PROTOCOL_FUZZ_ENTRY_H

#include <stddef.h>
#include <stdint.h>

int ProtocolWireFuzzOne(const uint8_t *data, size_t size);

#endif  // PROTOCOL_FUZZ_ENTRY_H
