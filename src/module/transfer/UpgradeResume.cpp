/*
 * Decides where an upgrade upload begins, in three steps without shared state: the device's reply
 * is parsed, its offset is checked against the local file, and the result becomes a send plan.
 * Doubt about the offset leads to 0, a full upload.
 */
#include "module/transfer/UpgradeResume.h"

#include <string.h>

int32_t ParseUpgradeResumeReply(const uint8_t *reply, uint32_t length, UpgradeResumeReply *out) {
    *out = UpgradeResumeReply();
    if (!reply || length < 4) return 0;
    out->continueOffset = ((uint32_t)reply[0] << 24) | ((uint32_t)reply[1] << 16) | ((uint32_t)reply[2] << 8) | reply[3];
    if (out->continueOffset == 0) return 0;
    // A reply of 4 or 5 bytes has an offset but no head length, which counts as 0.
    const uint32_t headLength = length >= 6 ? ((uint32_t)reply[4] << 8) | reply[5] : 0;
    if (headLength > kUpgradeResumeHeadMax) return 11;
    out->headLength = headLength;
    out->head = reply + 8;
    // A head of 100 bytes needs a reply of at least 108.
    out->headComplete = headLength == 0 || 8 + headLength <= length;
    return 0;
}

uint32_t UpgradeContinueOffset(const UpgradeResumeReply &reply, const uint8_t *fileHead, uint32_t fileHeadLength,
                               uint32_t fileLength) {
    if (reply.continueOffset == 0 || reply.continueOffset > fileLength) return 0;
    if (!reply.headComplete || reply.headLength > fileHeadLength) return 0;
    if (reply.headLength > 0 && memcmp(reply.head, fileHead, reply.headLength) != 0) return 0;
    return reply.continueOffset;
}

UpgradeSendPlan PlanUpgradeSend(bool pushed, uint32_t continueOffset, uint32_t fileLength, uint32_t packageStart,
                                uint32_t packageLength) {
    UpgradeSendPlan plan;
    if (pushed) {
        if (continueOffset > fileLength) continueOffset = 0;
        plan.start = continueOffset;
        // With a file of 1000 bytes, offset 400 sends 600 bytes without a count; offset 0 sends
        // all 1000 after the count 1004.
        plan.count = fileLength - continueOffset;
        plan.prefixed = continueOffset == 0;
        plan.prefix = plan.prefixed ? fileLength + 4 : 0;
        return plan;
    }
    plan.start = packageStart;
    plan.count = packageLength;
    plan.prefixed = true;
    plan.prefix = packageLength + 4;
    return plan;
}
