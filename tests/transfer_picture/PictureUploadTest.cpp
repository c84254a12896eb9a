// Picture uploads against the simulated sink: the request body built from the
// caller's record, pictures of several sizes arriving byte for byte in
// packets of at most 1024 picture bytes, the device's faults (acknowledgements
// doubled, early, missing; a refusal; a close mid-transfer), a picture that
// grows after its start, and the argument and handle errors.
#include <string.h>

#include "PictureTestUtil.h"
#include "module/transfer/PicUploadEngine.h"

namespace {

using namespace picturetest;

// The caller's 80-byte picture record: size 80, then marked bytes and two 16-bit fields.
Bytes PictureRecord() {
    Bytes r(80, 0);
    const uint32_t size = 80;
    memcpy(r.data(), &size, 4);
    for (size_t i = 4; i < 80; ++i) r[i] = (uint8_t)(0xA0 + i);  // every byte marked; only some are carried
    const uint16_t a = 0x1234, b = 0xBEEF;
    memcpy(r.data() + 12, &a, 2);
    memcpy(r.data() + 14, &b, 2);
    return r;
}

// What the device must receive for PictureRecord() and a picture of `length` bytes.
Bytes ExpectedBody(uint32_t length) {
    Bytes body(80, 0);
    body[3] = 80;
    body[4] = 0xA4;
    body[5] = 0xA5;
    body[8] = 0xA8;
    body[9] = 0xA9;
    body[12] = 0x12;
    body[13] = 0x34;
    body[14] = 0xBE;
    body[15] = 0xEF;
    const Bytes len = BE32(length);
    std::copy(len.begin(), len.end(), body.begin() + 16);
    return body;
}

LONG FinalState(LONG handle) {
    LONG state = -2;
    WaitUntil([&] {
        state = NET_VIG_GetPicUploadState(handle);
        return state != 2;
    });
    return state;
}

class PictureUploadTest : public PictureTest {
protected:
    LONG StartSink(const devsim::PictureSinkConfig &config) {
        return StartPictureDevice(config, devsim::PicturePreviewConfig());
    }
    void TearDown() override {
        CPicUploadSession::SetRecvTimeOutForTest(0);
        PictureTest::TearDown();
    }
    Bytes m_record = PictureRecord();
};

TEST_F(PictureUploadTest, PicturesArriveWholeInPacketsOfAtMost1024Bytes) {
    struct Case {
        size_t size;
        std::vector<uint32_t> lengthWords;
    };
    const std::vector<Case> cases = {
        {2500, {1028, 1028, 456}},
        {0, {4}},
        {1, {5}},
        {1024, {1028}},
        {1025, {1028, 5}},
        {20000, {1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028, 1028,
                 1028, 1028, 1028, 548}},
    };
    const LONG u = StartSink(devsim::PictureSinkConfig());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.size);
        const Bytes picture = Pattern(c.size, (uint32_t)i);
        TempFile file(picture);
        const LONG h = NET_VIG_PicUpload(u, file.Path(), m_record.data());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalState(h), 1);
        EXPECT_EQ(NET_VIG_GetPicUploadProgress(h), 100);
        ASSERT_TRUE(m_sink->WaitForEnded(i + 1, kGuardMs));
        const devsim::PictureUpload up = m_sink->Uploads()[i];
        EXPECT_EQ(up.startBody, ExpectedBody((uint32_t)c.size));
        EXPECT_EQ(up.lengthWords, c.lengthWords);
        EXPECT_TRUE(up.complete);
        EXPECT_EQ(up.data, picture);
        EXPECT_EQ(up.beyond, 0u);
        EXPECT_EQ(GetPicUploadEngine()->GetState(h, nullptr), -1);
        EXPECT_EQ(LastError(), 17);
        EXPECT_TRUE(NET_VIG_CloseUploadHandle(h));
        EXPECT_EQ(NET_VIG_GetPicUploadState(h), -1);
        EXPECT_EQ(LastError(), 12);
    }
}

// Whatever the device does, the picture it receives is never more than the
// announced bytes, and the state says how the upload ended.
TEST_F(PictureUploadTest, DeviceFaultsEndInTheirStates) {
    struct Case {
        const char *name;
        devsim::PictureSinkConfig config;
        LONG state;
        bool complete;
        size_t packets;  // the packets that the device received
        uint32_t stallAt = 0;  // the device's packet it stops inside, the link left open (0: none)
    };
    auto config = [](auto set) {
        devsim::PictureSinkConfig c;
        set(c);
        return c;
    };
    const std::vector<Case> cases = {
        {"acknowledgements doubled", config([](auto &c) { c.acksPerPacket = 2; }), 1, true, 5},
        {"acknowledgements ahead of the packets", config([](auto &c) { c.acksAhead = 3; }), 1, true, 5},
        {"device refuses the picture", config([](auto &c) { c.finalStatus = 23; }), 3, true, 5},
        {"acknowledgements stop", config([](auto &c) { c.acksUntil = 1; }), 4, false, 2},
        {"device closes mid-transfer", config([](auto &c) { c.closeAfter = 2; }), 4, false, 2},
        // As when the acknowledgements stop after the first, but inside the
        // second: the link's receive thread ends at its first time-out.
        {"device stalls inside an acknowledgement", devsim::PictureSinkConfig(), 4, false, 2, 2},
    };
    // Six silent receive periods end a silent upload: short periods keep the case short.
    CPicUploadSession::SetRecvTimeOutForTest(100);
    const Bytes picture = Pattern(4500, 9);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const LONG u = StartSink(c.config);
        m_sim->SetStallMidFrame(devsim::kCmdPicUpload, c.stallAt);
        TempFile file(picture);
        const LONG h = NET_VIG_PicUpload(u, file.Path(), m_record.data());
        ASSERT_GE(h, 0) << LastError();
        EXPECT_EQ(FinalState(h), c.state);
        ASSERT_TRUE(m_sink->WaitForEnded(1, kGuardMs));
        const devsim::PictureUpload up = m_sink->Uploads()[0];
        EXPECT_EQ(up.complete, c.complete);
        EXPECT_EQ(up.lengthWords.size(), c.packets);
        EXPECT_EQ(up.beyond, 0u);
        EXPECT_FALSE(up.bad);
        EXPECT_EQ(Bytes(picture.begin(), picture.begin() + (std::ptrdiff_t)up.data.size()), up.data);
        if (c.state == 1) {
            EXPECT_EQ(NET_VIG_GetPicUploadProgress(h), 100);
        }
        if (c.state == 3) {
            EXPECT_EQ(NET_VIG_GetPicUploadProgress(h), 100 * 4096 / 4500);  // the fourth acknowledgement
        }
        EXPECT_TRUE(NET_VIG_CloseUploadHandle(h));
        EndDevice();
    }
}

// A picture that grows after its start is sent as announced: the bytes it had.
TEST_F(PictureUploadTest, APictureLongerThanAnnouncedIsSentAsAnnounced) {
    devsim::PictureSinkConfig config;
    config.holdAfter = 1;
    const LONG u = StartSink(config);
    const Bytes picture = Pattern(2500, 4);
    TempFile file(picture);
    const LONG h = NET_VIG_PicUpload(u, file.Path(), m_record.data());
    ASSERT_GE(h, 0) << LastError();
    ASSERT_TRUE(m_sink->WaitForPackets(1, kGuardMs));
    file.Append(Pattern(3000, 5));
    m_sink->ReleaseHold();
    EXPECT_EQ(FinalState(h), 1);
    ASSERT_TRUE(m_sink->WaitForEnded(1, kGuardMs));
    const devsim::PictureUpload up = m_sink->Uploads()[0];
    EXPECT_EQ(up.announced, 2500u);
    EXPECT_EQ(up.lengthWords, (std::vector<uint32_t>{1028, 1028, 456}));
    EXPECT_EQ(up.data, picture);
    EXPECT_EQ(up.beyond, 0u);
    EXPECT_TRUE(NET_VIG_CloseUploadHandle(h));
}

TEST_F(PictureUploadTest, StartAnswersDecideTheStart) {
    struct Case {
        const char *name;
        uint32_t startStatus;
        uint32_t relogins;
        bool started;
        SdkErrorCode error;
    };
    const std::vector<Case> cases = {
        {"accepted after a relogin", 1, 1, true, 0},
        {"no resource", 32, 0, false, 28},
        {"refused", 14, 0, false, 11},
    };
    const Bytes picture = Pattern(100, 2);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devsim::PictureSinkConfig config;
        config.startStatus = c.startStatus;
        config.relogins = c.relogins;
        const LONG u = StartSink(config);
        TempFile file(picture);
        const LONG h = NET_VIG_PicUpload(u, file.Path(), m_record.data());
        if (c.started) {
            ASSERT_GE(h, 0) << LastError();
            EXPECT_EQ(FinalState(h), 1);
            EXPECT_TRUE(NET_VIG_CloseUploadHandle(h));
        } else {
            EXPECT_EQ(h, -1);
            EXPECT_EQ(LastError(), c.error);
        }
        EndDevice();
    }
}

TEST_F(PictureUploadTest, BadArgumentsAndHandlesAreRefused) {
    const LONG u = StartSink(devsim::PictureSinkConfig());
    TempFile file(Pattern(10, 1));
    Bytes shortRecord = m_record;
    shortRecord[0] = 79;
    char missing[] = "/tmp/vv_picture_missing/none.jpg";
    LONG value = 0;
    struct Case {
        const char *name;
        std::function<LONG()> call;
        LONG result;
        SdkErrorCode error;
    };
    const std::vector<Case> cases = {
        {"no file name", [&] { return NET_VIG_PicUpload(u, nullptr, m_record.data()); }, -1, 17},
        {"no record", [&] { return NET_VIG_PicUpload(u, file.Path(), nullptr); }, -1, 17},
        {"record size 79", [&] { return NET_VIG_PicUpload(u, file.Path(), shortRecord.data()); }, -1, 6},
        {"missing file", [&] { return NET_VIG_PicUpload(u, missing, m_record.data()); }, -1, 35},
        {"unknown user", [&] { return NET_VIG_PicUpload(u + 1, file.Path(), m_record.data()); }, -1, 47},
        {"state of handle 512", [&] { return NET_VIG_GetPicUploadState(512); }, -1, 17},
        {"progress of handle -1", [&] { return NET_VIG_GetPicUploadProgress(-1); }, -1, 17},
        {"state of an empty slot", [&] { return NET_VIG_GetPicUploadState(511); }, -1, 12},
        {"close of an empty slot", [&] { return (LONG)NET_VIG_CloseUploadHandle(511); }, FALSE, 12},
        {"engine: no handle output",
         [&] { return (LONG)GetPicUploadEngine()->StartUpload(u, file.Path(), m_record.data(), nullptr); }, -1, 17},
        {"engine: progress of 600", [&] { return (LONG)GetPicUploadEngine()->GetProgress(600, &value); }, -1, 17},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.result);
        EXPECT_EQ(LastError(), c.error);
    }
    EXPECT_TRUE(m_sink->Uploads().empty());
}

}  // namespace
