// libFuzzer target over the wire parsers.
#include "ProtocolFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) { return ProtocolWireFuzzOne(data, size); }
