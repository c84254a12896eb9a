// What a firmware upgrade sends, and from where: a push-mode device tells how
// many bytes of the file it already holds (the continue offset) and the first
// bytes of what it holds (its head); the upload resumes only when that head is
// the file's own. Other devices get the stretch that the package reader
// picked, announced by a leading count.
#ifndef UPGRADE_RESUME_H
#define UPGRADE_RESUME_H

#include <stdint.h>

constexpr uint32_t kUpgradeResumeHeadMax = 2048;

// The device's answer to the resume query: [0] 32-bit continue offset,
// [4] 16-bit head length, [8] the head (big-endian).
struct UpgradeResumeReply {
    uint32_t continueOffset = 0;
    uint32_t headLength = 0;
    const uint8_t *head = nullptr;  // inside the reply
    bool headComplete = true;       // the reply holds the whole head
};
// 0, or 11 for a head longer than 2048 bytes.
int32_t ParseUpgradeResumeReply(const uint8_t *reply, uint32_t length, UpgradeResumeReply *out);

// The offset to go on from: the device's continue offset when its head equals
// the file's first bytes (`fileHead`, `fileHeadLength` of them read) byte for
// byte and the offset lies within the file; else 0 (the upload starts over).
// A head that the reply does not hold whole proves nothing: 0.
uint32_t UpgradeContinueOffset(const UpgradeResumeReply &reply, const uint8_t *fileHead, uint32_t fileHeadLength,
                               uint32_t fileLength);

struct UpgradeSendPlan {
    uint32_t start = 0;      // file offset of the first byte to send
    uint32_t count = 0;      // bytes to send
    bool prefixed = false;   // the first packet starts with a count
    uint32_t prefix = 0;     // that count (the bytes announced plus 4)
};
// Push-mode device: from the continue offset to the end, announced as the
// whole file only when the upload starts over. Otherwise the package stretch.
UpgradeSendPlan PlanUpgradeSend(bool pushed, uint32_t continueOffset, uint32_t fileLength, uint32_t packageStart,
                                uint32_t packageLength);

#endif  // UPGRADE_RESUME_H
