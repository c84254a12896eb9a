// One input for a push-mode device's answer to the upgrade resume query: the
// first four bytes are the file length (little-endian), the rest is the
// answer. The head is compared with a file made of the answer's own bytes,
// so that equal heads occur.
#include "FuzzCheck.h"

#include <string.h>

#include "module/transfer/UpgradeResume.h"

int UpgradeResumeFuzzOne(const uint8_t *data, size_t size) {
    if (size < 4 || size - 4 > 0xFFFFFFFFu) return 0;
    const uint32_t fileLength = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 |
                                (uint32_t)data[3] << 24;
    const uint8_t *reply = data + 4;
    const uint32_t length = (uint32_t)(size - 4);
    UpgradeResumeReply parsed;
    const int32_t result = ParseUpgradeResumeReply(reply, length, &parsed);
    FUZZ_CHECK(result == 0 || result == 11);
    if (result != 0) return 0;
    FUZZ_CHECK(parsed.headLength <= kUpgradeResumeHeadMax);
    if (parsed.headComplete && parsed.headLength > 0) FUZZ_CHECK(8 + (uint64_t)parsed.headLength <= length);
    // The file's first bytes: the head itself when the reply holds it whole, so that it matches.
    const uint8_t *fileHead = parsed.headComplete && parsed.headLength > 0 ? parsed.head : reply;
    const uint32_t readable = parsed.headComplete ? parsed.headLength : 0;
    const uint32_t offset = UpgradeContinueOffset(parsed, fileHead, readable, fileLength);
    FUZZ_CHECK(offset <= fileLength);
    FUZZ_CHECK(offset == 0 || offset == parsed.continueOffset);
    const UpgradeSendPlan plan = PlanUpgradeSend(true, offset, fileLength, 0, 0);
    FUZZ_CHECK((uint64_t)plan.start + plan.count == fileLength);
    FUZZ_CHECK(plan.prefixed == (offset == 0));
    return 0;
}
