// Framing of heart-link messages: finding whole messages in buffered bytes,
// the library's request and response headers, the notification record.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "module/cms/CmsMessage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a message whose header numbers are big-endian. contentLength is only what the header
// claims, while present is how many bytes really follow, so the two can disagree: (10, 9) is one
// byte short and (10, 15) has five bytes of a next message behind it.
Bytes Message(uint32_t command, uint32_t sequence, uint32_t contentLength, size_t present) {
    Bytes m = {0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 3, 0,
               (uint8_t)(command >> 24), (uint8_t)(command >> 16), (uint8_t)(command >> 8), (uint8_t)command,
               (uint8_t)(sequence >> 24), (uint8_t)(sequence >> 16), (uint8_t)(sequence >> 8), (uint8_t)sequence,
               (uint8_t)(contentLength >> 24), (uint8_t)(contentLength >> 16), (uint8_t)(contentLength >> 8),
               (uint8_t)contentLength};
    m.resize(20 + present, 0x61);
    return m;
}

Bytes Head19() {
    Bytes m = Message(1, 2, 0, 0);
    m.resize(19);
    return m;
}

TEST(CmsMessage, NextMessageFindsWholeMessagesOnly) {
    struct Case {
        const char *name;
        Bytes bytes;
        size_t capacity;
        CmsFrameResult result;
        uint32_t total;
    };
    // The capacity bounds header and content together: 20 + 4076 = 4096 can still become whole, 20
    // + 4077 = 4097 never can. In the last case a 32-bit sum would wrap, 20 + 0xFFFFFFFF giving
    // 19, and the message would pass for a tiny one.
    const Case cases[] = {
        {"nothing", {}, 4096, CMS_FRAME_NEED_MORE, 0},
        {"19 header bytes", Head19(), 4096, CMS_FRAME_NEED_MORE, 0},
        {"header only", Message(0x10200, 9, 0, 0), 4096, CMS_FRAME_COMPLETE, 20},
        {"content missing a byte", Message(0x20001, 9, 10, 9), 4096, CMS_FRAME_NEED_MORE, 0},
        {"whole with the next behind", Message(0x20001, 9, 10, 15), 4096, CMS_FRAME_COMPLETE, 30},
        {"exactly the capacity", Message(0x20001, 9, 4076, 0), 4096, CMS_FRAME_NEED_MORE, 0},
        {"one beyond the capacity", Message(0x20001, 9, 4077, 0), 4096, CMS_FRAME_TOO_LARGE, 0},
        {"largest length", Message(0x20001, 9, 0xFFFFFFFF, 0), 0x200000, CMS_FRAME_TOO_LARGE, 0},
    };
    for (const Case &c : cases) {
        CmsPushHeader h{};
        uint32_t total = 0;
        EXPECT_EQ(CmsNextMessage(c.bytes.data(), c.bytes.size(), c.capacity, &h, &total), c.result) << c.name;
        EXPECT_EQ(total, c.total) << c.name;
    }
    // The four sequence bytes all differ, so a wrong byte order cannot go unnoticed.
    const Bytes m = Message(0x116144, 0x01020304, 4, 4);
    CmsPushHeader h{};
    uint32_t total = 0;
    ASSERT_EQ(CmsNextMessage(m.data(), m.size(), 4096, &h, &total), CMS_FRAME_COMPLETE);
    EXPECT_EQ(h.command, 0x116144u);
    EXPECT_EQ(h.sequence, 0x01020304u);
    EXPECT_EQ(h.contentLength, 4u);
    EXPECT_EQ(h.status, 3);
    EXPECT_EQ(h.version, 1);
    EXPECT_EQ(h.headerLength, 20);
}

TEST(CmsMessage, RequestAndResponseHeaders) {
    uint8_t out[20];
    CmsBuildRequestHeader(out, 0x30101, 0xA0B0C0D0, 1005);
    EXPECT_EQ(Bytes(out, out + 20), Bytes({0xD7, 0xC9, 0xCE, 0xC4, 2, 20, 1, 0, 0, 3, 1, 1, 0xA0, 0xB0, 0xC0, 0xD0, 0,
                                           0, 0x03, 0xED}));
    // Only the version byte is of interest here: 0x30101 above gets version 2, 0x30103 gets 1.
    CmsBuildRequestHeader(out, 0x30103, 1, 0);
    EXPECT_EQ(out[4], 1);
    // A device's heartbeat of version 3 with content and flags 0x10.
    const Bytes received = {0xD7, 0xC9, 0xCE, 0xC4, 3, 24, 0, 0x10, 0, 1, 2, 0, 0, 0, 0, 9, 0, 0, 0, 4};
    // Command and sequence are taken over from the received header. The rest changes: version 3
    // becomes 1, header length 24 becomes 20, flags 0x10 gain bit 0 and become 0x11, and the
    // content length 4 becomes 0.
    CmsBuildResponseHeader(out, received.data(), 1);
    EXPECT_EQ(Bytes(out, out + 20),
              Bytes({0xD7, 0xC9, 0xCE, 0xC4, 1, 20, 1, 0x11, 0, 1, 2, 0, 0, 0, 0, 9, 0, 0, 0, 0}));
}

TEST(CmsMessage, NotificationRecordTakesWhatTheMessageHas) {
    Bytes m(104, 0);
    // Each byte holds its own offset, so an expected value names its source: 0x14151617 is the
    // message's bytes 20 to 23.
    for (size_t i = 0; i < m.size(); ++i) m[i] = (uint8_t)i;
    uint8_t record[116];
    CmsBuildNotificationRecord(m.data(), m.size(), record);
    auto word = [&](size_t at) {
        uint32_t v;
        memcpy(&v, record + at, 4);
        return v;
    };
    EXPECT_EQ(word(0), 0x14151617u);   // big-endian at 20
    EXPECT_EQ(word(4), 0x18191A1Bu);   // at 24
    EXPECT_EQ(Bytes(record + 8, record + 40), Bytes(m.begin() + 28, m.begin() + 60));
    EXPECT_EQ(word(40), 0x3C3D3E3Fu);  // at 60
    // Message bytes 64 to 95 are not zero, yet they do not show up in the record.
    EXPECT_EQ(Bytes(record + 44, record + 76), Bytes(32, 0));
    EXPECT_EQ(word(76), 0x60616263u);  // at 96
    EXPECT_EQ(word(80), 0x64656667u);  // at 100
    EXPECT_EQ(Bytes(record + 84, record + 116), Bytes(32, 0));

    // A short message: only the fields it holds whole.
    CmsBuildNotificationRecord(m.data(), 40, record);
    // Of the 32 bytes from message offset 28 only 12 are there, and these are still copied. The
    // record was full from the call before, so the zeros behind them show that each call clears
    // what it does not fill.
    EXPECT_EQ(word(0), 0x14151617u);
    EXPECT_EQ(Bytes(record + 8, record + 20), Bytes(m.begin() + 28, m.begin() + 40));
    EXPECT_EQ(Bytes(record + 20, record + 116), Bytes(96, 0));
    // A bare header has nothing from offset 20 on, so the whole record is zero.
    CmsBuildNotificationRecord(m.data(), 20, record);
    EXPECT_EQ(Bytes(record, record + 116), Bytes(116, 0));
}

}  // namespace
