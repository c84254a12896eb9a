// Binary ability records of decoders, matrix systems and screen controllers
// (ability types 0x200-0x270, 0x600, 0x610): the device's reply converted into
// the application record, newer records built from older replies for devices
// too old to answer the newer type. Device to application only.
#ifndef CONVERT_DECODER_ABILITY_H
#define CONVERT_DECODER_ABILITY_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfg {

extern const RecordKind kAbilityType0200Kind;     // 196 device bytes read / 276
extern const RecordKind kAbilityType0210Kind;     // 17304 / 17304
extern const RecordKind kAbilityType0211Kind;     // 46 / 144
extern const RecordKind kAbilityType0220Kind;     // 552 / 1032
extern const RecordKind kAbilityType0230Kind;     // 25144 / 25624
extern const RecordKind kAbilityType0230OldKind;  // 0x210 reply, 16667 / 25624
extern const RecordKind kAbilityType0240Kind;     // 868 / 868, device size word checked (6)
extern const RecordKind kAbilityType0260Kind;     // 1184 / 1184, device size word checked (6)
extern const RecordKind kAbilityType0270FromOldKind;  // 0x220 application record 1032 -> 4032
extern const RecordKind kAbilityType0600Kind;     // 554 / 608
extern const RecordKind kAbilityType0610Kind;     // 432 / 456

// The 0x260 record (1184) from the 0x200 application record (276). 0, or
// kNoError for a flag whose resolution code is refused or a list beyond 32
// words (what was built before stays).
int32_t ConvertAbilityType0260FromOld(const uint8_t *old200, size_t oldLen, uint8_t *out, size_t outLen);

// The ability type the device is asked for `abilityType` at `deviceVersion`
// (the same type, or the older one a converter builds from).
uint32_t DecoderAbilityRequestType(uint32_t abilityType, uint32_t deviceVersion);

// True for the ability types converted here at `deviceVersion`.
bool IsDecoderAbilityType(uint32_t abilityType, uint32_t deviceVersion);

// Converts the device's reply (`replyLen` bytes; a shorter reply than the
// record reads as zero bytes beyond it) for `abilityType` into `out`, which
// must hold the type's application record (else 17). 0, an error code, or
// kNoError for a refused resolution code or an over-long list.
int32_t ConvertDecoderAbility(uint32_t abilityType, uint32_t deviceVersion, const uint8_t *reply, size_t replyLen,
                              uint8_t *out, size_t outLen);

// Every kind of these records (validation and fuzzing).
const RecordKind *const *DecoderAbilityKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_DECODER_ABILITY_H
