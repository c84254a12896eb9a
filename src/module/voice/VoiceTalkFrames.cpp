/*
 * Finds the payload of a voice block behind the command's head, without copying it, and refuses
 * blocks that cannot be used.
 */
#include "module/voice/VoiceTalkFrames.h"

#include "module/voice/VoiceCoding.h"

namespace {
uint32_t LoadBE32(const uint8_t *p) {
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | (uint32_t)p[3];
}
}  // namespace

bool VoiceBlockPayload(uint32_t command, const uint8_t *block, uint32_t length, const uint8_t **payload,
                       uint32_t *payloadLength) {
    const uint32_t head = command == CMD_VOICETALK_V30 ? 8 : 4;
    // A block of just the head passes, with payload length 0.
    if (!block || length < head) return false;
    // Refused blocks leave both outputs untouched.
    if (command == CMD_VOICETALK_V30 && LoadBE32(block + 4) == 0x02000000) return false;
    *payload = block + head;
    *payloadLength = length - head;
    return true;
}
