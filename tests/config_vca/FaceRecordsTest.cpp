// Face-database, black-list and snapshot records against literal fixtures,
// and the replies whose pictures follow their device record: pointers into
// the reply, bounded by the bytes received.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertFaceCfg.h"

namespace {

using namespace cfg;
using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE32;
using configtest::PutText;

int32_t Convert(const RecordKind &k, Bytes &w, Bytes &a, int32_t direction) {
    return ConvertRecord(k, w.data(), w.size(), a.data(), a.size(), direction);
}

TEST(FaceTables, EveryKindIsValid) {
    size_t n = 0;
    const RecordKind *const *kinds = FaceFamilyKinds(&n);
    std::string why;
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(ValidateRecordKind(*kinds[i], &why)) << why;
    static_assert(sizeof(NET_VIG_PICTURE_ITEM) == 40 || sizeof(NET_VIG_PICTURE_ITEM) == 48, "natural layout");
}

// The face database record: person block, picture model with its rectangle, texts.
TEST(FaceRecords, FaceDatabaseRecordBothWays) {
    Bytes w(280, 0), a(288, 0);
    Put(w, 0, "00000118"), PutLE32(a, 0, 288);
    Put(w, 4, "00000007"), PutLE32(a, 4, 7);
    Put(w, 8, "0102"), Put(a, 8, "0102");
    PutText(w, 8 + 12, "person"), PutText(a, 8 + 12, "person");
    Put(w, 8 + 44, "0001000200030004"), Put(a, 8 + 44, "0100020003000400");
    Put(w, 116, "00000001 00000002 01F400FA 006400C8"), PutLE32(a, 116, 1), PutLE32(a, 120, 2);
    PutFloat(a, 124, 0.5f), PutFloat(a, 128, 0.25f), PutFloat(a, 132, 0.1f), PutFloat(a, 136, 0.2f);
    PutText(w, 152, "text one"), PutText(a, 160, "text one");
    Put(w, 184, "A1A2A3"), Put(a, 192, "A1A2A3");
    configtest::ExpectBothWays(
        [](Bytes &wire, Bytes &api, int32_t d) { return Convert(kFaceDBRecordKind, wire, api, d); }, w, a);
    // Sizes: a wrong device size on a get is 6, a wrong application size on a set 17.
    Bytes bad = w;
    Put(bad, 0, "00000117");
    EXPECT_EQ(Convert(kFaceDBRecordKind, bad, a, 1), 6);
    Bytes badApi = a;
    PutLE32(badApi, 0, 280);
    EXPECT_EQ(Convert(kFaceDBRecordKind, w, badApi, 0), 17);
    // A picture rectangle out of range goes out as zero; the record still converts.
    PutFloat(a, 132, 70.0f);
    Bytes out(280, 0xEE);
    EXPECT_EQ(Convert(kFaceDBRecordKind, out, a, 0), 0);
    EXPECT_EQ(Bytes(out.begin() + 124, out.begin() + 132), Bytes(8, 0));
}

TEST(FaceRecords, RequestOnlyRecordsByMode) {
    {   // Mode 2: the mode word alone.
        Bytes a(102, 0x77), w(102, 0xEE);
        PutLE32(a, 0, 2);
        ASSERT_EQ(Convert(kDeleteFaceDBRecordKind, w, a, 0), 0);
        Bytes want(102, 0);
        Put(want, 0, "00000002");
        EXPECT_EQ(w, want);
    }
    {   // Mode 1: the match block; mode 0: a number.
        Bytes a(102, 0), w(102, 0);
        PutLE32(a, 0, 1), Put(a, 4, "0506"), Put(a, 4 + 54, "0100");
        ASSERT_EQ(Convert(kDeleteFaceDBRecordKind, w, a, 0), 0);
        EXPECT_EQ(Bytes(w.begin(), w.begin() + 6), Hex("00000001 0506"));
        EXPECT_EQ(Bytes(w.begin() + 58, w.begin() + 60), Hex("0001"));
        PutLE32(a, 0, 0), PutLE32(a, 4, 9);
        ASSERT_EQ(Convert(kDeleteFaceDBRecordKind, w, a, 0), 0);
        EXPECT_EQ(Bytes(w.begin(), w.begin() + 10), Hex("00000000 00000009 0000"));
    }
    {   // Advanced snapshot condition, mode 0: the picture model at 80.
        Bytes a(104, 0), w(96, 0);
        PutLE32(a, 0, 3), Put(a, 52, "08"), PutLE32(a, 76, 0), PutLE32(a, 80, 5), PutFloat(a, 88, 0.5f);
        ASSERT_EQ(Convert(kAdvanceSnapPictureCondKind, w, a, 0), 0);
        EXPECT_EQ(Bytes(w.begin(), w.begin() + 4), Hex("00000003"));
        EXPECT_EQ(w[52], 8);
        EXPECT_EQ(Bytes(w.begin() + 76, w.begin() + 90), Hex("00000000 00000005 00000000 01F4"));
    }
    // A request-only record refuses a get without an error.
    SetConfigLastError(0);
    Bytes w(80, 0), a(80, 0);
    EXPECT_EQ(Convert(kFindMatchPictureCondKind, w, a, 1), kNoError);
    EXPECT_EQ(LastError(), 0);
}

TEST(FacePictures, BlackListPicturesFollowTheRecord) {
    // Item 0: length 1 = 0, length 2 = 500; item 1: 3 and 4.
    Bytes reply(308 + 507, 0);
    Put(reply, 0, "00000134 00000009");
    Put(reply, 28, "00000000 000001F4");
    Put(reply, 56, "00000003 00000004");
    NET_VIG_BLACKLIST_PICTURE api;
    memset(&api, 0xEE, sizeof api);
    ASSERT_EQ(ConvertBlackListPictureNetToHost(reply.data(), reply.size(), &api), 0) << LastError();
    EXPECT_EQ(api.dwSize, sizeof api);
    EXPECT_EQ(api.dwValue, 9u);
    EXPECT_EQ(api.struPicture[0].pPicture1, nullptr);
    EXPECT_EQ(api.struPicture[0].pPicture2, reply.data() + 308);
    EXPECT_EQ(api.struPicture[1].pPicture1, reply.data() + 808);
    EXPECT_EQ(api.struPicture[1].pPicture2, reply.data() + 811);
    EXPECT_EQ(api.struPicture[2].pPicture1, nullptr);
    uint8_t copy[388];
    CopyBlackListPictureResult(api, copy);
    EXPECT_EQ(Bytes(copy, copy + 8), Hex("84010000 09000000"));
    EXPECT_EQ(Bytes(copy + 28, copy + 36), Hex("00000000 F4010000"));
    EXPECT_EQ(Bytes(copy + 64, copy + 72), Hex("03000000 04000000"));
    // One byte fewer than the pictures announce: refused (6), nothing points past the reply.
    SetConfigLastError(0);
    EXPECT_EQ(ConvertBlackListPictureNetToHost(reply.data(), reply.size() - 1, &api), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(api.struPicture[1].pPicture2, nullptr);
    // A wrong record size.
    Put(reply, 0, "00000135");
    EXPECT_EQ(ConvertBlackListPictureNetToHost(reply.data(), reply.size(), &api), -1);
    EXPECT_EQ(LastError(), 6);
}

TEST(FacePictures, OtherReplies) {
    {   // Detect-image result: items of lengths 10, 0, 20.
        Bytes reply(1112 + 30, 0);
        Put(reply, 0, "00000458 00000001"), Put(reply, 28, "00000002");
        Put(reply, 32, "0000000A 00000005 01F400FA 00640000");
        Put(reply, 32 + 72, "00000014");
        NET_VIG_DETECT_IMAGE_RESULT api;
        ASSERT_EQ(ConvertDetectImageResultNetToHost(reply.data(), reply.size(), &api), 0) << LastError();
        EXPECT_EQ(api.dwValue2, 2u);
        EXPECT_EQ(api.struItem[0].fRect[0], 0.5f);
        EXPECT_EQ(api.struItem[0].pPicture, reply.data() + 1112);
        EXPECT_EQ(api.struItem[1].pPicture, nullptr);
        EXPECT_EQ(api.struItem[2].pPicture, reply.data() + 1122);
    }
    {   // Face-match picture: two pictures right after the 32-byte record.
        Bytes reply(32 + 7, 0);
        Put(reply, 0, "00000020 00000003 00000004");
        NET_VIG_FACE_MATCH_PIC_RESULT api;
        ASSERT_EQ(ConvertFaceMatchPicResultNetToHost(reply.data(), reply.size(), &api), 0);
        EXPECT_EQ(api.pPicture1, reply.data() + 32);
        EXPECT_EQ(api.pPicture2, reply.data() + 35);
        EXPECT_EQ(ConvertFaceMatchPicResultNetToHost(reply.data(), 31, &api), -1);
    }
    {   // Picture model: no size word; a length larger than the reply is refused.
        Bytes reply(28 + 2, 0);
        Put(reply, 0, "00000000 FFFFFFFF");
        NET_VIG_PICTURE_MODEL_RESULT api;
        SetConfigLastError(0);
        EXPECT_EQ(ConvertPictureModelResultNetToHost(reply.data(), reply.size(), &api), -1);
        EXPECT_EQ(LastError(), 6);
        EXPECT_EQ(api.pPicture2, nullptr);
        Put(reply, 4, "00000002");
        ASSERT_EQ(ConvertPictureModelResultNetToHost(reply.data(), reply.size(), &api), 0);
        EXPECT_EQ(api.pPicture1, nullptr);
        EXPECT_EQ(api.pPicture2, reply.data() + 28);
    }
    {   // Find-match picture: one picture after the 84-byte record.
        Bytes reply(84 + 1, 0);
        Put(reply, 0, "00000054 00000001 00000002 00000003 00000001");
        NET_VIG_FIND_MATCH_PICTURE_RESULT api;
        ASSERT_EQ(ConvertFindMatchPictureResultNetToHost(reply.data(), reply.size(), &api), 0);
        EXPECT_EQ(api.dwValue[2], 3u);
        EXPECT_EQ(api.pPicture, reply.data() + 84);
    }
}

TEST(FacePictures, SnapshotRecordCopiesAtMost6144Bytes) {
    Bytes dev(52 + 10000, 0x5A);
    Put(dev, 0, "00000001 00002710");
    Bytes api(kSnapPictureRecordSize + 1, 0xEE);
    ASSERT_EQ(ConvertSnapPictureRecordNetToHost(dev.data(), dev.size(), api.data(), api.size()), 0);
    EXPECT_EQ(Bytes(api.begin(), api.begin() + 8), Hex("01000000 10270000"));
    EXPECT_EQ(api[52 + 6143], 0x5A);
    EXPECT_EQ(api[kSnapPictureRecordSize], 0xEE);
    // A record holding fewer picture bytes than announced: only those.
    ASSERT_EQ(ConvertSnapPictureRecordNetToHost(dev.data(), 60, api.data(), api.size()), 0);
    EXPECT_EQ(api[59], 0x5A);
    EXPECT_EQ(api[60], 0);
}

}  // namespace
