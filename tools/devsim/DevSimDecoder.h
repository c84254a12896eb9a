// A simulated decoder (or matrix system): the binary ability records it
// answers to ability queries (command 0x11000), by its generation. A decoder
// older than version 4.0 build 2010-03-01 (0x040028C1) knows neither the V40
// output type 0x230 nor the newer ones; one older than 4.1 build 2011-08-05
// (0x04012E05) does not know 0x260 and 0x270. Types it does not know are
// refused as not supported.
#ifndef DEVSIM_DECODER_H
#define DEVSIM_DECODER_H

#include <stdint.h>

#include <string>

#include "DevSimAbility.h"

namespace devsim {

// The record the simulated decoder sends for ability `type`, big-endian as on
// the wire; empty for a type it has no record of.
std::string DecoderAbilityRecord(uint32_t type);

// Answers every ability type a decoder of `deviceVersion` knows with its record.
void AddDecoderAbilities(AbilityResponder &responder, uint32_t deviceVersion);

}  // namespace devsim

#endif  // DEVSIM_DECODER_H
