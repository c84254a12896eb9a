// The face black-list, face-database and snapshot-database exports against a
// simulated face server: one row per export with the request bytes it must
// send (records and the pictures behind them), the server's reply and what
// the caller's record and picture buffers hold afterwards; then the inputs
// and replies the exports refuse.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"

namespace {

using cmdcase::Case;
using cmdcase::RunCases;

using configtest::Cat;
using configtest::Put;
using configtest::PutFloat;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }

class FaceExportTest : public logintest::LoginTest {
protected:
    LONG Login() {
        devsim::LoginConfig config;
        config.deviceVersion = 0x0300209C;
        config.content = devsim::LoginContentWithAbility("DEVSIM-FACE-01", 4, 0, 0, 0, 0);
        StartDevice(config);
        return LoginAdmin();
    }
    void Script(uint32_t command, const Bytes &content, uint32_t status = 1) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};



// Application records as the caller fills them (host order), by offset.
Bytes AppRecord(size_t size) {
    // The size word comes first, low byte first. Exports such as AddDataBase check it: 127 in
    // place of 128 is refused in the second test.
    Bytes b = Zeros(size);
    PutLE32(b, 0, (uint32_t)size);
    return b;
}

// The records and picture buffers the cases fill, kept for their checks.
struct State {
    // Each picture has its own fill byte and length, so pictures sent in the wrong order or cut
    // short change the request bytes.
    Bytes pictureA0 = Fill(1000, 0xA0), pictureA1 = Fill(500, 0xA1), pictureB1 = Fill(20, 0xB1);
    NET_VIG_BLACKLIST blackList;
    NET_VIG_FAST_ADD_BLACKLIST fastBlack;
    NET_VIG_FAST_ADD_FACEDB_RECORD fastFace;
    NET_VIG_DETECT_IMAGE detect;
    NET_VIG_DETECT_IMAGE_RESULT detectResult;
    NET_VIG_PICTURE_MODEL_RESULT model;
    NET_VIG_BLACKLIST_PICTURE blackPicture;
    NET_VIG_FACE_MATCH_PIC_RESULT match;
    NET_VIG_FIND_MATCH_PICTURE_RESULT found;
    // One 64-byte cell for each picture an export writes; the pictures in the replies are a few
    // bytes long, which leaves room to see a write that runs on.
    BYTE buf[8][64];
    BYTE background[16];
    // Goes in as the room in the caller's buffer and comes back as the length of the picture.
    DWORD length;
    Bytes faceRecord, dataBase, deleteDataBase, deleteFace, deleteSnap, modelCond, matchCond, findCond;
};
// The calls and checks in the case tables are lambdas without captures, so they reach their
// records through this pointer. Each test must point it at a State before its cases run, as it is
// null until then.
State *s;

// Run at the start of a call that receives pictures, so that bytes left by an earlier case cannot
// satisfy the check.
void ClearBuffers() { memset(s->buf, 0xEE, sizeof s->buf); }
// The checks ask for one byte more than the picture holds: a trailing EE proves that nothing was
// written behind it. n must stay within the 64 bytes of a cell.
Bytes Buf(size_t i, size_t n) { return Bytes(s->buf[i], s->buf[i] + n); }

TEST_F(FaceExportTest, EveryExportSendsItsRequestAndHandlesItsReply) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    // Static, so that `s` does not dangle once the test has returned.
    static State state;
    s = &state;

    // Black list: two items, pictures of 1000 and 0 bytes, then 500 and 20 bytes.
    memset(&s->blackList, 0, sizeof s->blackList);
    s->blackList.dwSize = sizeof(NET_VIG_BLACKLIST);
    s->blackList.dwValue = 2;
    // An item is two lengths, reserved bytes and two picture pointers. Item 0 has no second
    // picture, so its null pointer goes with length 0; a null pointer with a length is refused, as
    // the second test shows.
    s->blackList.struPicture[0] = {1000, 0, {}, s->pictureA0.data(), nullptr};
    s->blackList.struPicture[1] = {500, 20, {}, s->pictureA1.data(), s->pictureB1.data()};
    // The pointers are not sent. Items on the wire are 28 bytes from offset 184, beginning with
    // the two lengths: 0x3E8 is 1000, 0x1F4 is 500 and 0x14 is 20. The size word 0x1F8 is 504.
    Bytes blackWire = Zeros(504);
    Put(blackWire, 0, "000001F8");
    Put(blackWire, 180, "00000002");
    Put(blackWire, 184, "000003E8 00000000");
    Put(blackWire, 212, "000001F4 00000014");

    // Fast add to the black list: the picture's length at 180.
    static Bytes fastPicture = Hex("5A5B5C5D5E");
    memset(&s->fastBlack, 0, sizeof s->fastBlack);
    // The size of the host struct with its pointer, not the 312 of the wire record; 312 is refused
    // in the second test.
    s->fastBlack.dwSize = sizeof s->fastBlack;
    s->fastBlack.dwPicLen = 5;
    // The record just points at the picture, so the vector must live and keep its storage until
    // the cases have run.
    s->fastBlack.pPicture = fastPicture.data();
    // 312 is 0x138. The five picture bytes are not part of the record; they follow it in the
    // request.
    Bytes fastBlackWire = Zeros(312);
    Put(fastBlackWire, 0, "00000138");
    Put(fastBlackWire, 180, "00000005");

    // Fast add of a face record: the picture's length at 208.
    memset(&s->fastFace, 0, sizeof s->fastFace);
    s->fastFace.dwSize = sizeof s->fastFace;
    s->fastFace.dwPicLen = 5;
    s->fastFace.pPicture = fastPicture.data();
    // Built like the black-list record, but 292 bytes long (0x124) and with the picture length at
    // 208.
    Bytes fastFaceWire = Zeros(292);
    Put(fastFaceWire, 0, "00000124");
    Put(fastFaceWire, 208, "00000005");

    // Face record: a value, a name in the person block, a picture model and two texts.
    s->faceRecord = AppRecord(288);
    PutLE32(s->faceRecord, 4, 7);
    PutText(s->faceRecord, 8 + 12, "Person-1");
    // Two different bytes make a missed swap visible: 0x0102 lies here as 02 01 and is sent as 01
    // 02.
    PutLE16(s->faceRecord, 8 + 44, 0x0102);
    PutLE32(s->faceRecord, 116, 1);
    PutLE32(s->faceRecord, 120, 2);
    // Four floats become four 16-bit thousandths on the wire: 0.5 is sent as 500 (0x01F4), 0.25 as
    // 250 (0x00FA), 0.125 as 125 (0x007D) and 0.375 as 375 (0x0177).
    PutFloat(s->faceRecord, 124, 0.5f);
    PutFloat(s->faceRecord, 128, 0.25f);
    PutFloat(s->faceRecord, 132, 0.125f);
    PutFloat(s->faceRecord, 136, 0.375f);
    PutText(s->faceRecord, 160, "T32");
    PutText(s->faceRecord, 192, "T64");
    // The four values shrink from 16 bytes to 8, so everything behind them moves up by 8: the
    // texts at 160 and 192 are sent at 152 and 184, and the 288 bytes of the caller become 280
    // (0x118).
    Bytes faceWire = Zeros(280);
    Put(faceWire, 0, "00000118 00000007");
    PutText(faceWire, 8 + 12, "Person-1");
    Put(faceWire, 8 + 44, "0102");
    Put(faceWire, 116, "00000001 00000002 01F4 00FA 007D 0177");
    PutText(faceWire, 152, "T32");
    PutText(faceWire, 184, "T64");

    // Databases.
    s->dataBase = AppRecord(128);
    PutLE32(s->dataBase, 4, 1);
    PutLE32(s->dataBase, 8, 2);
    PutText(s->dataBase, 12, "db-one");
    PutText(s->dataBase, 44, "first database");
    // Length and offsets are the same on both sides; just the three words change their byte order.
    Bytes dataBaseWire = Zeros(128);
    Put(dataBaseWire, 0, "00000080 00000001 00000002");
    PutText(dataBaseWire, 12, "db-one");
    PutText(dataBaseWire, 44, "first database");
    s->deleteDataBase = AppRecord(76);
    // Behind the size (76 is 0x4C) and these two words, 64 bytes stay zero and are sent as zeros.
    PutLE32(s->deleteDataBase, 4, 3);
    PutLE32(s->deleteDataBase, 8, 4);

    // Delete conditions by number (mode 0).
    s->deleteFace = Zeros(164);
    // The first word is the mode, not a size, and stays 0; the number follows at 4. The request
    // puts the export's own number argument in front of the record, so 0x1234 is its third word.
    PutLE32(s->deleteFace, 4, 0x1234);
    s->deleteSnap = Zeros(196);
    PutLE32(s->deleteSnap, 4, 0x55);

    // Detect image: two type bytes, three words (the last the picture length) and the picture.
    static Bytes detectPicture = Hex("0102030405060708");
    memset(&s->detect, 0, sizeof s->detect);
    s->detect.dwSize = sizeof s->detect;
    s->detect.byInfo[0] = 1;
    s->detect.byInfo[1] = 2;
    s->detect.dwValue[0] = 0x11;
    s->detect.dwValue[1] = 0x22;
    // Must equal the length of detectPicture, whose bytes are expected behind the record.
    s->detect.dwPicLen = 8;
    s->detect.pPicture = detectPicture.data();
    Bytes detectWire = Zeros(144);
    // 0x90 is 144. The picture length is the third word from 92, so it lies at 100.
    Put(detectWire, 0, "00000090 0102");
    Put(detectWire, 92, "00000011 00000022 00000008");
    // Its result: two faces, the pictures behind the 1112-byte record.
    Bytes detectReply = Zeros(1112);
    // 0x458 is 1112, the length without the pictures; the next word is the number of faces.
    Put(detectReply, 0, "00000458 00000002");
    Put(detectReply, 28, "00000005");
    // Items are 36 bytes apart, the first at 32 and the second at 68: a picture length, a value,
    // then four thousandths.
    Put(detectReply, 32, "00000003 00000007 01F4 00FA 007D 0177");
    Put(detectReply, 68, "00000002 00000008");
    // The pictures lie end to end without separators, so the lengths alone split them: 3 bytes for
    // item 0, then 2 for item 1.
    detectReply = Cat({detectReply, Hex("C1C2C3 D1D2")});

    // Picture model: the condition block and a reply of two pictures.
    s->modelCond = Zeros(24);
    // There is no size word. Two words and four floats, 24 bytes, become 8 + 8 bytes and 20 zeros:
    // 36 bytes in the request.
    PutLE32(s->modelCond, 0, 1);
    PutLE32(s->modelCond, 4, 2);
    PutFloat(s->modelCond, 8, 0.5f);
    PutFloat(s->modelCond, 12, 0.25f);
    PutFloat(s->modelCond, 16, 0.125f);
    PutFloat(s->modelCond, 20, 0.375f);
    // Face-match pictures and matched pictures: conditions of three words.
    s->matchCond = AppRecord(36);
    PutLE32(s->matchCond, 4, 1);
    PutLE32(s->matchCond, 8, 2);
    PutLE32(s->matchCond, 12, 3);
    s->findCond = Zeros(80);
    // Unlike the face-match condition this one carries no size: the word at 0 stays zero and is
    // sent as zero.
    PutLE32(s->findCond, 4, 4);
    PutLE32(s->findCond, 8, 5);
    PutLE32(s->findCond, 12, 6);
    // Black-list pictures: item 0 has pictures of 2 and 1 bytes, item 3 one of 3 bytes.
    Bytes blackPictureReply = Zeros(308);
    // 0x134 is 308, which is 28 bytes and ten items of 28. An item begins with the lengths of its
    // two pictures.
    Put(blackPictureReply, 0, "00000134 00000009");
    Put(blackPictureReply, 28, "00000002 00000001");
    Put(blackPictureReply, 28 + 3 * 28, "00000003 00000000");
    // Items 1 and 2 announce nothing, so the picture of item 3 follows directly behind the two of
    // item 0: AABB, CC, 313233.
    blackPictureReply = Cat({blackPictureReply, Hex("AABB CC 313233")});

    // A row gives the call, the command and the request content it must send, the content of the
    // reply, then the expected result and error and a check of the caller's buffers. An export
    // that takes a number together with a record sends the number first, high byte first.
    const std::vector<Case> cases = {
        {"DelBlackList", [](LONG u) { return NET_VIG_DelBlackList(u, 5, 6); }, 0x115008, Hex("00000005 00000006"),
         {}, TRUE, 0, nullptr},
        {"AddBlackList: the record, then the pictures in item order, A before B",
         [](LONG u) { return NET_VIG_AddBlackList(u, 0x10, &s->blackList); }, 0x115006,
         Cat({Hex("00000010"), blackWire, s->pictureA0, s->pictureA1, s->pictureB1}), {}, TRUE, 0, nullptr},
        {"UpdateBlackList", [](LONG u) { return NET_VIG_UpdateBlackList(u, 0x11, &s->blackList); }, 0x115007,
         Cat({Hex("00000011"), blackWire, s->pictureA0, s->pictureA1, s->pictureB1}), {}, TRUE, 0, nullptr},
        {"FastAddBlackList", [](LONG u) { return NET_VIG_FastAddBlackList(u, 3, &s->fastBlack); }, 0x115010,
         Cat({Hex("00000003"), fastBlackWire, fastPicture}), {}, TRUE, 0, nullptr},
        {"AddFaceDBRecord", [](LONG u) { return NET_VIG_AddFaceDBRecord(u, 9, s->faceRecord.data()); }, 0x115016,
         Cat({Hex("00000009"), faceWire}), {}, TRUE, 0, nullptr},
        {"UpdateFaceDBRecord", [](LONG u) { return NET_VIG_UpdateFaceDBRecord(u, 9, s->faceRecord.data()); },
         0x115019, Cat({Hex("00000009"), faceWire}), {}, TRUE, 0, nullptr},
        {"FastAddFaceDBRecord", [](LONG u) { return NET_VIG_FastAddFaceDBRecord(u, 4, &s->fastFace); }, 0x115017,
         Cat({Hex("00000004"), fastFaceWire, fastPicture}), {}, TRUE, 0, nullptr},
        {"DeleteFaceDBRecord", [](LONG u) { return NET_VIG_DeleteFaceDBRecord(u, 9, s->deleteFace.data()); },
         0x11501A, Cat({Hex("00000009 00000000 00001234"), Zeros(156)}), {}, TRUE, 0, nullptr},
        {"AddDataBase", [](LONG u) { return NET_VIG_AddDataBase(u, s->dataBase.data()); }, 0x11501E, dataBaseWire,
         {}, TRUE, 0, nullptr},
        {"UpdateDataBase", [](LONG u) { return NET_VIG_UpdateDataBase(u, s->dataBase.data()); }, 0x115020,
         dataBaseWire, {}, TRUE, 0, nullptr},
        {"DeleteDataBase", [](LONG u) { return NET_VIG_DeleteDataBase(u, s->deleteDataBase.data()); }, 0x115021,
         Cat({Hex("0000004C 00000003 00000004"), Zeros(64)}), {}, TRUE, 0, nullptr},
        {"DeleteSnapDBRecord", [](LONG u) { return NET_VIG_DeleteSnapDBRecord(u, 3, s->deleteSnap.data()); },
         0x115023, Cat({Hex("00000003 00000000 00000055"), Zeros(188)}), {}, TRUE, 0, nullptr},
        {"FindBackgroundPic",
         [](LONG u) {
             memset(s->background, 0xEE, sizeof s->background);
             // The room offered is 16 bytes; the reply's picture needs 4.
             s->length = sizeof s->background;
             return NET_VIG_FindBackgroundPic(u, 2, s->background, &s->length);
         },
         0x115009, Hex("00000002"), Hex("00000004 DEADBEEF"), TRUE, 0,
         [] {
             // The first word of the reply is the length and is not copied as picture data, so the
             // fifth byte of the buffer is still EE.
             EXPECT_EQ(s->length, 4u);
             EXPECT_EQ(Bytes(s->background, s->background + 5), Hex("DEADBEEF EE"));
         }},
        {"DetectImage",
         [](LONG u) {
             ClearBuffers();
             memset(&s->detectResult, 0, sizeof s->detectResult);
             // The buffers go in after the memset, which would otherwise wipe the pointers.
             s->detectResult.struItem[0].pPicture = s->buf[0];
             s->detectResult.struItem[1].pPicture = s->buf[1];
             return NET_VIG_DetectImage(u, &s->detect, &s->detectResult);
         },
         0x115003, Cat({detectWire, detectPicture}), detectReply, TRUE, 0,
         [] {
             EXPECT_EQ(s->detectResult.dwValue1, 2u);
             EXPECT_EQ(s->detectResult.dwValue2, 5u);
             EXPECT_EQ(s->detectResult.struItem[0].dwLength, 3u);
             EXPECT_EQ(s->detectResult.struItem[0].dwValue, 7u);
             // EXPECT_EQ compares floats exactly, so the expected value is written as thousandths
             // times 0.001f: 0x01F4 is 500 and the fourth value, 0x0177, is 375.
             EXPECT_EQ(s->detectResult.struItem[0].fRect[0], 500 * 0.001f);
             EXPECT_EQ(s->detectResult.struItem[0].fRect[3], 375 * 0.001f);
             EXPECT_EQ(s->detectResult.struItem[1].dwLength, 2u);
             EXPECT_EQ(s->detectResult.struItem[0].pPicture, s->buf[0]) << "the caller's buffers stay";
             EXPECT_EQ(Buf(0, 4), Hex("C1C2C3 EE"));
             EXPECT_EQ(Buf(1, 3), Hex("D1D2 EE"));
         }},
        {"GetPictureModel",
         [](LONG u) {
             ClearBuffers();
             // Two lengths, reserved bytes, then the two buffers. The lengths start at 0 and are
             // filled from the reply.
             s->model = {0, 0, {}, s->buf[0], s->buf[1]};
             return NET_VIG_GetPictureModel(u, s->modelCond.data(), &s->model);
         },
         0x11501C, Cat({Hex("00000001 00000002 01F4 00FA 007D 0177"), Zeros(20)}),
         Cat({Hex("00000004 00000002"), Zeros(20), Hex("01020304 0506")}), TRUE, 0,
         [] {
             EXPECT_EQ(s->model.dwLength1, 4u);
             EXPECT_EQ(s->model.dwLength2, 2u);
             // The lengths 4 and 2 split the six bytes behind the 28-byte head of the reply.
             EXPECT_EQ(Buf(0, 5), Hex("01020304 EE"));
             EXPECT_EQ(Buf(1, 3), Hex("0506 EE"));
         }},
        {"GetBlackListPicture",
         [](LONG u) {
             ClearBuffers();
             memset(&s->blackPicture, 0, sizeof s->blackPicture);
             // The three pictures the reply carries get a buffer; the other pointers stay null,
             // which goes with their lengths of 0.
             s->blackPicture.struPicture[0].pPicture1 = s->buf[0];
             s->blackPicture.struPicture[0].pPicture2 = s->buf[1];
             s->blackPicture.struPicture[3].pPicture1 = s->buf[2];
             return NET_VIG_GetBlackListPicture(u, 0x77, &s->blackPicture);
         },
         0x115005, Hex("00000077"), blackPictureReply, TRUE, 0,
         [] {
             // The size is that of the host struct with its pointers, not the 0x134 that came over
             // the wire.
             EXPECT_EQ(s->blackPicture.dwSize, sizeof(NET_VIG_BLACKLIST_PICTURE));
             EXPECT_EQ(s->blackPicture.dwValue, 9u);
             EXPECT_EQ(s->blackPicture.struPicture[0].dwLength1, 2u);
             EXPECT_EQ(s->blackPicture.struPicture[0].dwLength2, 1u);
             EXPECT_EQ(s->blackPicture.struPicture[3].dwLength1, 3u);
             EXPECT_EQ(Buf(0, 3), Hex("AABB EE"));
             EXPECT_EQ(Buf(1, 2), Hex("CC EE"));
             EXPECT_EQ(Buf(2, 4), Hex("313233 EE"));
         }},
        {"GetFaceMatchPic",
         [](LONG u) {
             ClearBuffers();
             s->match = {0, 0, 0, {}, s->buf[0], s->buf[1]};
             return NET_VIG_GetFaceMatchPic(u, s->matchCond.data(), &s->match);
         },
         0x11500D, Cat({Hex("00000024 00000001 00000002 00000003"), Zeros(20)}),
         Cat({Hex("00000020 00000002 00000003"), Zeros(20), Hex("1112 212223")}), TRUE, 0,
         [] {
             // Went in as 0 and comes back as the host size, while the reply's own size word is
             // 0x20, the 32 bytes in front of the pictures.
             EXPECT_EQ(s->match.dwSize, sizeof(NET_VIG_FACE_MATCH_PIC_RESULT));
             EXPECT_EQ(s->match.dwLength1, 2u);
             EXPECT_EQ(s->match.dwLength2, 3u);
             EXPECT_EQ(Buf(0, 3), Hex("1112 EE"));
             EXPECT_EQ(Buf(1, 4), Hex("212223 EE"));
         }},
        {"FindMatchPicture",
         [](LONG u) {
             ClearBuffers();
             memset(&s->found, 0, sizeof s->found);
             s->found.pPicture = s->buf[0];
             return NET_VIG_FindMatchPicture(u, s->findCond.data(), &s->found);
         },
         0x115025, Cat({Hex("00000000 00000004 00000005 00000006"), Zeros(64)}),
         Cat({Hex("00000054 0000000A 0000000B 0000000C 00000003"), Zeros(64), Hex("414243")}), TRUE, 0,
         [] {
             // 0x0A and 0x0C of the reply. Its size word 0x54 is 84: five words and 64 bytes, with
             // the picture behind them.
             EXPECT_EQ(s->found.dwValue[0], 10u);
             EXPECT_EQ(s->found.dwValue[2], 12u);
             EXPECT_EQ(s->found.dwLength, 3u);
             EXPECT_EQ(Buf(0, 4), Hex("414243 EE"));
         }},
    };
    RunCases(*m_sim, u, cases);
}

TEST_F(FaceExportTest, RepliesAndInputsTheExportsRefuse) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    static State state;
    // A State of its own, so nothing the first test filled is seen by these cases.
    s = &state;
    // A condition that is not null, for the rows in which the missing result is to be refused.
    static Bytes record = AppRecord(128);
    static BYTE untouched[16];

    const std::vector<Case> cases = {
        // Missing records, pointers and pictures: 17 before anything is sent.
        {"AddBlackList without a record", [](LONG u) { return NET_VIG_AddBlackList(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"AddBlackList with a picture length but no picture",
         [](LONG u) {
             memset(&s->blackList, 0, sizeof s->blackList);
             s->blackList.dwSize = sizeof s->blackList;
             // The memset left pPicture2 null, so this length has no picture. It sits in item 2,
             // so looking at the first item alone would not find it.
             s->blackList.struPicture[2].dwLength2 = 10;
             return NET_VIG_AddBlackList(u, 1, &s->blackList);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"FastAddBlackList with a wrong size word",
         [](LONG u) {
             memset(&s->fastBlack, 0, sizeof s->fastBlack);
             // 312 is the length of the record on the wire; the export expects the size of the
             // host struct.
             s->fastBlack.dwSize = 312;
             return NET_VIG_FastAddBlackList(u, 1, &s->fastBlack);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"DeleteDataBase without a record", [](LONG u) { return NET_VIG_DeleteDataBase(u, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"AddDataBase with a wrong size word",
         [](LONG u) {
             Bytes wrong = AppRecord(128);
             PutLE32(wrong, 0, 127);
             return NET_VIG_AddDataBase(u, wrong.data());
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetPictureModel without a result", [](LONG u) { return NET_VIG_GetPictureModel(u, record.data(), nullptr); },
         0, {}, {}, FALSE, 17, nullptr},
        {"FindMatchPicture without a result",
         [](LONG u) { return NET_VIG_FindMatchPicture(u, record.data(), nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"FindBackgroundPic without a length", [](LONG u) { return NET_VIG_FindBackgroundPic(u, 1, untouched, nullptr); },
         0, {}, {}, FALSE, 17, nullptr},

        // Replies that do not hold what they announce: 6, the caller's buffers as they were.
        {"GetPictureModel whose reply does not convert",
         [](LONG u) {
             ClearBuffers();
             s->model = {0, 0, {}, s->buf[0], s->buf[1]};
             // A local is enough, as the condition is used within the call.
             Bytes cond = Zeros(24);
             return NET_VIG_GetPictureModel(u, cond.data(), &s->model);
         },
         0x11501C, Zeros(36), Hex("00000004"), FALSE, 6,
         [] {
             // The reply is one word of a 28-byte head. Even the length that it does carry must
             // not reach the caller.
             EXPECT_EQ(s->model.dwLength1, 0u);
             EXPECT_EQ(Buf(0, 1), Hex("EE"));
         }},
        {"FindBackgroundPic: a picture longer than the reply",
         [](LONG u) {
             memset(untouched, 0xEE, sizeof untouched);
             // The reply announces five bytes and holds four. A room of 0 would be too small as
             // well, so error 6 in place of 43 shows that the reply is checked before the room.
             s->length = 0;
             return NET_VIG_FindBackgroundPic(u, 1, untouched, &s->length);
         },
         0x115009, Hex("00000001"), Hex("00000005 01020304"), FALSE, 6,
         [] {
             EXPECT_EQ(Bytes(untouched, untouched + 4), Hex("EEEEEEEE"));
             EXPECT_EQ(s->length, 0u);
         }},
        {"FindBackgroundPic: a picture longer than the caller's buffer",
         [](LONG u) {
             memset(untouched, 0xEE, sizeof untouched);
             // This reply is complete, but its 4 bytes do not fit into a room of 3, which gives
             // 43.
             s->length = 3;
             return NET_VIG_FindBackgroundPic(u, 1, untouched, &s->length);
         },
         0x115009, Hex("00000001"), Hex("00000004 01020304"), FALSE, 43,
         [] {
             EXPECT_EQ(Bytes(untouched, untouched + 4), Hex("EEEEEEEE"));
             // The word keeps the caller's 3; the length that would have been needed is not
             // reported.
             EXPECT_EQ(s->length, 3u);
         }},
        {"FindBackgroundPic: a reply without its length", 
         [](LONG u) {
             // The reply's two bytes are fewer than the four of a length word.
             s->length = 0;
             return NET_VIG_FindBackgroundPic(u, 1, untouched, &s->length);
         },
         0x115009, Hex("00000001"), Hex("0000"), FALSE, 6, nullptr},
        {"GetBlackListPicture: a picture reaching past the reply",
         [](LONG u) {
             ClearBuffers();
             memset(&s->blackPicture, 0, sizeof s->blackPicture);
             s->blackPicture.struPicture[0].pPicture1 = s->buf[0];
             return NET_VIG_GetBlackListPicture(u, 1, &s->blackPicture);
         },
         0x115005, Hex("00000001"), [] {
             // A complete record of 308 bytes whose item 0 announces 16 bytes (0x10), with 2 bytes
             // behind it.
             Bytes r = Zeros(308);
             Put(r, 0, "00000134 00000001");
             Put(r, 28, "00000010");
             return Cat({r, Hex("0102")});
         }(),
         FALSE, 6,
         [] {
             // The reply held the value 1 and a complete head, yet none of it is copied: a picture
             // that reaches too far refuses the whole reply.
             EXPECT_EQ(s->blackPicture.dwValue, 0u);
             EXPECT_EQ(Buf(0, 2), Hex("EEEE"));
         }},
        {"DetectImage: a short result",
         [](LONG u) {
             memset(&s->detect, 0, sizeof s->detect);
             // A picture length of 0 without a picture is accepted, so the request is the 144-byte
             // record alone.
             s->detect.dwSize = sizeof s->detect;
             // This fill also puts meaningless values into the picture pointers, so the case
             // depends on the reply being refused before a picture is copied. The reply has 104 of
             // the 1112 bytes needed.
             memset(&s->detectResult, 0x77, sizeof s->detectResult);
             return NET_VIG_DetectImage(u, &s->detect, &s->detectResult);
         },
         0x115003, [] {
             Bytes w = Zeros(144);
             Put(w, 0, "00000090");
             return w;
         }(),
         Cat({Hex("00000458"), Zeros(100)}), FALSE, 6,
         [] { EXPECT_EQ(s->detectResult.dwValue1, 0x77777777u) << "the caller's result as it was"; }},
        {"FindMatchPicture: a record of the wrong size",
         [](LONG u) {
             // As in the case above, the picture pointer is filled too and must not be used.
             memset(&s->found, 0x66, sizeof s->found);
             // The reply to this is 84 bytes, as long as a record without a picture; its size
             // word, 0x50 in place of 0x54, is what makes it wrong.
             Bytes cond = Zeros(80);
             return NET_VIG_FindMatchPicture(u, cond.data(), &s->found);
         },
         0x115025, Zeros(80), Cat({Hex("00000050"), Zeros(80)}), FALSE, 6,
         [] { EXPECT_EQ(s->found.dwLength, 0x66666666u); }},
    };
    RunCases(*m_sim, u, cases);
}

}  // namespace
