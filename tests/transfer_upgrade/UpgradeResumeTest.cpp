// What a firmware upgrade sends: the resume decision of a push-mode device
// from its answer to the resume query, and the stretch and leading count of
// the upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "module/transfer/UpgradeResume.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The device's answer: continue offset, head length, 2 bytes, head.
Bytes Reply(uint32_t offset, uint16_t headLength, const Bytes &head) {
    // The vector starts out zeroed, so bytes 6 and 7, which are not set below, are 0. The stated
    // head length is not tied to head.size(), which lets a case make the two disagree.
    Bytes r(8 + head.size());
    // The offset is written with its high byte first: 40000 is 0x9C40 and becomes 0, 0, 0x9C,
    // 0x40.
    for (int i = 0; i < 4; ++i) r[i] = (uint8_t)(offset >> (24 - 8 * i));
    r[4] = (uint8_t)(headLength >> 8);
    r[5] = (uint8_t)headLength;
    std::copy(head.begin(), head.end(), r.begin() + 8);
    return r;
}

TEST(UpgradeResume, DeviceResumesOnlyTheFileItHolds) {
    Bytes file(100000);
    for (size_t i = 0; i < file.size(); ++i) file[i] = (uint8_t)(i * 13);
    file[3] = 0;  // a head with zero bytes early on
    Bytes other(file.begin(), file.begin() + 64);
    // A comparison that treated the heads as text would stop at the zero in byte 3 and call them
    // equal, resuming another file.
    other[50] ^= 0xFF;  // differs after the first zero byte
    struct Case {
        const char *name;
        Bytes reply;
        uint32_t fileLength;
        uint32_t offset;
    };
    const Bytes head64(file.begin(), file.begin() + 64);
    const Bytes whole = Reply(40000, 64, head64);
    // Without a head there is nothing to compare, so the device's offset is taken as it is, also
    // when the reply is just the 4 offset bytes. An offset equal to the file length is still
    // valid; one more starts over at 0.
    const std::vector<Case> cases = {
        {"same head", Reply(40000, 64, head64), 100000, 40000},
        {"another file's head", Reply(40000, 64, other), 100000, 0},
        {"no head", Reply(40000, 0, {}), 100000, 40000},
        {"nothing held", Reply(0, 64, head64), 100000, 0},
        {"offset past the file", Reply(100001, 64, head64), 100000, 0},
        {"offset at the end", Reply(100000, 64, head64), 100000, 100000},
        {"head cut short in the reply", Bytes(whole.begin(), whole.end() - 1), 100000, 0},
        {"head longer than the file", Reply(10, 64, head64), 20, 0},
        {"offset only", Bytes{0, 0, 0x9C, 0x40}, 100000, 40000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeResumeReply reply;
        // Parsing succeeds in every case, even with the head cut short. A doubtful reply is no
        // error but leads to offset 0.
        ASSERT_EQ(ParseUpgradeResumeReply(c.reply.data(), (uint32_t)c.reply.size(), &reply), 0);
        // At most 64 bytes of the file's start are offered for the comparison. The 20-byte file
        // offers 20, too few for a head of 64, so the upload starts over.
        const uint32_t readable = c.fileLength < 64 ? c.fileLength : 64;
        EXPECT_EQ(UpgradeContinueOffset(reply, file.data(), readable, c.fileLength), c.offset);
    }
    UpgradeResumeReply reply;
    // A head of 2048 bytes is the longest accepted; one byte more gives error 11.
    const Bytes tooLong = Reply(40000, 2049, Bytes(2049, 1));
    EXPECT_EQ(ParseUpgradeResumeReply(tooLong.data(), (uint32_t)tooLong.size(), &reply), 11);
    const Bytes longest = Reply(40000, 2048, Bytes(2048, 1));
    EXPECT_EQ(ParseUpgradeResumeReply(longest.data(), (uint32_t)longest.size(), &reply), 0);
    EXPECT_EQ(reply.headLength, 2048u);
}

TEST(UpgradeResume, PlanOfTheUpload) {
    struct Case {
        const char *name;
        bool pushed;
        uint32_t continueOffset, fileLength, packageStart, packageLength;
        uint32_t start, count;
        bool prefixed;
        uint32_t prefix;
    };
    // The leading count is the number of bytes sent plus 4, as in 2500 and 2504 for the package
    // image. A resumed upload sends 100000 - 40000 = 60000 bytes without it. The pushed cases give
    // an empty package range, so their count comes from the file length.
    const std::vector<Case> cases = {
        {"plain file", false, 0, 5000, 0, 5000, 0, 5000, true, 5004},
        {"package image", false, 0, 9000, 3000, 2500, 3000, 2500, true, 2504},
        {"push, resume from 40000", true, 40000, 100000, 0, 0, 40000, 60000, false, 0},
        {"push, start over", true, 0, 100000, 0, 0, 0, 100000, true, 100004},
        {"push, offset past the file", true, 100001, 100000, 0, 0, 0, 100000, true, 100004},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const UpgradeSendPlan plan =
            PlanUpgradeSend(c.pushed, c.continueOffset, c.fileLength, c.packageStart, c.packageLength);
        EXPECT_EQ(plan.start, c.start);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_EQ(plan.prefixed, c.prefixed);
        EXPECT_EQ(plan.prefix, c.prefix);
    }
}

}  // namespace
