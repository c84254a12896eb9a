// Records the exports convert themselves, with literal records at the
// documented offsets: labels and their deletion request, dead pixels, file
// locks, long-configuration inputs, the ability answer of type 0x271, the
// inquest and remote-control records and the discovery entries.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "config/ConfigTestUtil.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertExportRecords.h"

namespace {

using configtest::Bytes;
using configtest::FirstDifference;
using configtest::Hex;
using configtest::LastError;
using configtest::Put;
using configtest::PutLE16;
using configtest::PutLE32;
using configtest::PutText;
using namespace cfg;

class ExportRecords : public ::testing::Test {
protected:
    void SetUp() override {
        // Label times are converted between seconds and calendar fields, and the literal values
        // assume UTC. The C library takes up the changed TZ with tzset, so without these calls the
        // result could depend on the machine.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

TEST_F(ExportRecords, KindsValidate) {
    // The kinds are listed by hand, so a new one is checked only once it is added here. `why` is
    // declared inside the loop, which keeps the reason of one kind out of the message of the next.
    for (const RecordKind *k : {&kRecordLabelKind, &kDelRecordLabelKind, &kCorrectDeadPixelKind,
                                &kLockFileByTimeCondKind, &kLockStreamFileByTimeCondKind,
                                &kLockFileByTimeResultKind, &kAccessCameraInfoKind, &kVehicleGpsInfoKind,
                                &kAbilityType0271Kind, &kInquestUploadParamKind, &kControlRecord76Kind,
                                &kControlRecord6144Kind, &kMirnInfoKind, &kMirnUpdateKind}) {
        std::string why;
        EXPECT_TRUE(ValidateRecordKind(*k, &why)) << k->name << ": " << why;
    }
}

TEST_F(ExportRecords, RecordLabels) {
    // The API form is 20 bytes longer because the 4-byte device time becomes six u32 values. What
    // follows moves by the same amount: the number from 68 to 88, the text from 72 to 92.
    Bytes wire(112, 0), api(132, 0);
    memset(wire.data(), 0xA5, 64);
    Put(wire, 64, "4E3BC3EE");  // 2011-08-05 10:20:30 UTC = 1312539630 seconds
    Put(wire, 68, "00000007");
    PutText(wire, 72, "label name");
    memset(api.data(), 0xA5, 64);
    // These are little-endian u32 values: 0x07DB is 2011, then 8, 5, 10, 20 and 30. The device
    // sends the time as one big-endian word.
    Put(api, 64, "DB070000 08000000 05000000 0A000000 14000000 1E000000");
    Put(api, 88, "07000000");
    PutText(api, 92, "label name");
    Bytes got(132, 0);
    ASSERT_EQ(ConvertRecordLabel(wire.data(), got.data(), 1), 0);
    EXPECT_EQ(got, api) << FirstDifference(got, api);
    Bytes back(112, 0);
    ASSERT_EQ(ConvertRecordLabel(back.data(), api.data(), 0), 0);
    EXPECT_EQ(back, wire) << FirstDifference(back, wire);
    // Device seconds 0: the caller's date-time stays.
    Put(wire, 64, "00000000");
    // `kept` starts as a full API record, so the date-time from the earlier conversion is the
    // caller's value that has to survive.
    Bytes kept = api;
    ASSERT_EQ(ConvertRecordLabel(wire.data(), kept.data(), 1), 0);
    EXPECT_EQ(Bytes(kept.begin() + 64, kept.begin() + 88), Bytes(api.begin() + 64, api.begin() + 88));

    // The deletion request: 1608 bytes, 20 slots 72 bytes apart, 160 zero bytes at the end.
    Bytes del(1448, 0);
    // The size word of the API record is left 0, so the 1608 expected in the request (0x0648) has
    // to come from the converter.
    del[4] = 3;
    PutLE16(del, 6, 0x0102);
    // Each slot has its own fill value, so a swapped or shifted slot is noticed. Only 64 of the 72
    // bytes are filled; the other 8 stay zero.
    for (int i = 0; i < 20; ++i) memset(del.data() + 8 + 72 * i, 0x10 + i, 64);
    Bytes sent(1608, 0xEE);
    ASSERT_EQ(ConvertDelRecordLabelHostToNet(sent.data(), del.data(), 0), 0);
    Bytes want(1608, 0);
    Put(want, 0, "00000648 03 00 0102");
    for (int i = 0; i < 20; ++i) memset(want.data() + 8 + 72 * i, 0x10 + i, 64);
    EXPECT_EQ(sent, want) << FirstDifference(sent, want);
    // The request is only ever sent, so the receiving direction is refused with -1.
    EXPECT_EQ(ConvertDelRecordLabelHostToNet(sent.data(), del.data(), 1), -1);
}

TEST_F(ExportRecords, FixedRecordsBothWays) {
    // The wire record is the first argument of `convert` in both directions; direction 1 reads it
    // and direction 0 writes it.
    struct Case {
        const char *name;
        int32_t (*convert)(void *, void *, int32_t);
        Bytes wire;
        Bytes api;
    };
    Bytes lockWire(76, 0), lockApi(76, 0);
    Put(lockWire, 0, "0000004C");
    Put(lockApi, 0, "4C000000");
    for (int i = 0; i < 15; ++i) {
        // The value 0x01000000 + i has different first and last bytes, so a missing swap shows:
        // the API bytes are i 00 00 01 and the wire bytes 01 00 00 i.
        PutLE32(lockApi, 4 + 4 * i, 0x01000000u + i);
        lockWire[4 + 4 * i] = 1;
        lockWire[7 + 4 * i] = (uint8_t)i;
    }
    Bytes streamWire(144, 0), streamApi(144, 0);
    Put(streamWire, 0, "00000090");
    Put(streamApi, 0, "90000000");
    Put(streamWire, 52, "00000005");
    Put(streamApi, 52, "05000000");
    PutText(streamWire, 56, "stream-id");
    PutText(streamApi, 56, "stream-id");
    Put(streamWire, 88, "00000002");
    Put(streamApi, 88, "02000000");
    Put(streamWire, 124, "00000003 00000004");
    Put(streamApi, 124, "03000000 04000000");
    Bytes gpsWire(68, 0), gpsApi(68, 0);
    // Swapping goes by field width: bytes 0-3 and 24-31 are copied as they are, 4-7 are two u16
    // values and 8-23 four u32 values. The six u32 values at 32-55 are swapped too, the last 12
    // bytes are not.
    Put(gpsWire, 0, "01020304 0005 0006 00000007 00000008 00000009 0000000A 0B0C0D0E 0F101112");
    Put(gpsApi, 0, "01020304 0500 0600 07000000 08000000 09000000 0A000000 0B0C0D0E 0F101112");
    Put(gpsWire, 32, "000007DB 00000008 00000005 0000000A 00000014 0000001E 13141516 17181920 21222324");
    Put(gpsApi, 32, "DB070000 08000000 05000000 0A000000 14000000 1E000000 13141516 17181920 21222324");
    Bytes mirnWire(256, 0), mirnApi(956, 0);
    // Wire addresses are stored with the last part first, so 01 01 A8 C0 becomes 192.168.1.1. The
    // zero IPv6 part beside it becomes the text "::", not an empty one.
    Put(mirnWire, 0, "0101A8C0");
    PutText(mirnApi, 0, "192.168.1.1");
    PutText(mirnApi, 16, "::");
    Put(mirnWire, 24, "1F90 0050");
    Put(mirnApi, 144, "901F 5000");
    PutText(mirnWire, 28, "serial");
    PutText(mirnApi, 148, "serial");
    Put(mirnWire, 76, "01020304 05060708 090A0B0C 0D0E0F10 0011 AABBCCDDEEFF");
    Put(mirnApi, 196, "01020304 05060708 090A0B0C 0D0E0F10 1100 AABBCCDDEEFF");
    for (int i = 0; i < 4; ++i) {
        PutText(mirnApi, 220 + 144 * i, "0.0.0.0");
        PutText(mirnApi, 236 + 144 * i, "::");
    }
    Put(mirnWire, 124, "0201000A");
    memset(mirnApi.data() + 364, 0, 16);
    PutText(mirnApi, 364, "10.0.1.2");
    Put(mirnWire, 196, "07 08");
    Put(mirnApi, 796, "07 08");
    const Case cases[] = {
        {"dead pixels", ConvertCorrectDeadPixel, Hex("0000001C 00000001 00000002 00000003" + std::string(24, '0')),
         Hex("1C000000 01000000 02000000 03000000" + std::string(24, '0'))},
        {"file lock condition", ConvertLockFileByTimeCond, lockWire, lockApi},
        {"stream file lock condition", ConvertLockStreamFileByTimeCond, streamWire, streamApi},
        {"vehicle GPS record", ConvertVehicleGpsInfo, gpsWire, gpsApi},
        {"inquest upload", ConvertInquestUploadParam, Hex("0000002C 0001 0002 03" + std::string(70, '0')),
         Hex("2C000000 0100 0200 03" + std::string(70, '0'))},
        {"control record 76", ConvertControlRecord76,
         Hex("0000004C 41424344" + std::string(56, '0') + "0102 03 00 00000004" + std::string(64, '0')),
         Hex("4C000000 41424344" + std::string(56, '0') + "0201 03 00 04000000" + std::string(64, '0'))},
        {"discovery entry", ConvertMirnInfo, mirnWire, mirnApi},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both targets start as 0xEE, so bytes expected to be zero must have been written. The way
        // back starts from the literal API record and not from the result above, which keeps the
        // two directions independent.
        Bytes wire = c.wire, api(c.api.size(), 0xEE);
        ASSERT_EQ(c.convert(wire.data(), api.data(), 1), 0) << LastError();
        EXPECT_EQ(api, c.api) << FirstDifference(api, c.api);
        Bytes back(c.wire.size(), 0xEE), in = c.api;
        ASSERT_EQ(c.convert(back.data(), in.data(), 0), 0) << LastError();
        EXPECT_EQ(back, c.wire) << FirstDifference(back, c.wire);
    }
}

TEST_F(ExportRecords, SizeChecks) {
    // 0x1D is 29, one more than the record's 28 bytes. The refusal must come before anything is
    // written, as the 0xEE fill shows.
    Bytes wire = Hex("0000001D" + std::string(48, '0')), api(28, 0xEE);
    EXPECT_EQ(ConvertCorrectDeadPixel(wire.data(), api.data(), 1), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(api, Bytes(28, 0xEE));
    // The 76-byte control record: a wrong size word is 6 in both directions.
    Bytes c76(76, 0), out(76, 0xEE);
    Put(c76, 0, "0000004D");
    EXPECT_EQ(ConvertControlRecord76(c76.data(), out.data(), 1), -1);
    EXPECT_EQ(LastError(), 6);
    Put(c76, 0, "4D000000");
    EXPECT_EQ(ConvertControlRecord76(out.data(), c76.data(), 0), -1);
    EXPECT_EQ(LastError(), 6);
    // Inquest upload: a wrong API size on a send is 17.
    Bytes inquest(44, 0), inquestWire(44, 0xEE);
    // The size is 40 where 44 is expected. The control record above reports 6 for a wrong size on
    // a send, so the error code depends on the record.
    PutLE32(inquest, 0, 40);
    EXPECT_EQ(ConvertInquestUploadParam(inquestWire.data(), inquest.data(), 0), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(inquestWire, Bytes(44, 0xEE));
}

TEST_F(ExportRecords, LongConfigurationInputs) {
    // Access camera: API 68 to wire 72.
    Bytes camera(68, 0), cameraWire(72, 0xEE);
    PutText(camera, 4, "gate camera");
    camera[36] = 9;
    PutLE32(camera, 40, 0x01020304);
    ASSERT_EQ(ConvertAccessCameraInfo(cameraWire.data(), camera.data(), 0), 0);
    Bytes wantCamera(72, 0);
    // The field order changes: the number at API offset 40 comes first on the wire, followed by
    // the wire length 72 (0x48). The text and the byte after it move up by 4.
    Put(wantCamera, 0, "01020304 00000048");
    PutText(wantCamera, 8, "gate camera");
    wantCamera[40] = 9;
    EXPECT_EQ(cameraWire, wantCamera) << FirstDifference(cameraWire, wantCamera);

    // GPS condition: mode 0 with a range, mode 1 with one time.
    Bytes cond(132, 0), condWire(132, 0xEE);
    // Offset 0 holds the mode, left 0 here. Start and stop are six u32 values each, at 4 and 28:
    // 10:20:30 and 11:00:00 on the same day.
    Put(cond, 4, "DB070000 08000000 05000000 0A000000 14000000 1E000000");
    Put(cond, 28, "DB070000 08000000 05000000 0B000000 00000000 00000000");
    Put(cond, 52, "05000000");
    ASSERT_EQ(ConvertVehicleGpsInfoCond(condWire.data(), cond.data(), 0), 0) << LastError();
    Bytes wantCond(132, 0);
    Put(wantCond, 4, "000007DB 00000008 00000005 0000000A 00000014 0000001E");
    Put(wantCond, 28, "000007DB 00000008 00000005 0000000B 00000000 00000000");
    Put(wantCond, 52, "00000005");
    EXPECT_EQ(condWire, wantCond) << FirstDifference(condWire, wantCond);
    Bytes condBack(132, 0xEE);
    ASSERT_EQ(ConvertVehicleGpsInfoCond(condWire.data(), condBack.data(), 1), 0);
    EXPECT_EQ(condBack, cond);
    // The stop time before the start time: 17, nothing written.
    Put(cond, 28, "DB070000 08000000 05000000 09000000 00000000 00000000");
    Bytes untouched(132, 0xEE);
    EXPECT_EQ(ConvertVehicleGpsInfoCond(untouched.data(), cond.data(), 0), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(untouched, Bytes(132, 0xEE));
    // Mode 1: one valid time; 13 as a month is refused.
    Bytes one(132, 0);
    PutLE32(one, 0, 1);
    Put(one, 4, "DB070000 0D000000 05000000 0A000000 14000000 1E000000");
    EXPECT_EQ(ConvertVehicleGpsInfoCond(untouched.data(), one.data(), 0), -1);
    EXPECT_EQ(LastError(), 17);
    // Another mode: -1 without a last error.
    PutLE32(one, 0, 2);
    // The refusals above left 17 as the last error. It has to be cleared first, or a mode that
    // sets no error could not be told from one that does.
    SetConfigLastError(0);
    EXPECT_EQ(ConvertVehicleGpsInfoCond(untouched.data(), one.data(), 0), -1);
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(untouched, Bytes(132, 0xEE));
}

TEST_F(ExportRecords, AbilityAnswerOfType0271) {
    Bytes wire(5352, 0);
    Put(wire, 8, "00000001");          // passes unchanged
    Put(wire, 16, "00000002");         // block 0, list 0
    // Blocks are 660 bytes from offset 16, each with four lists of 128 bytes, 512 in all, and a
    // tail that is copied unswapped. List 3 starts at 384.
    Put(wire, 16 + 660 + 384, "00000003");  // block 1, list 3
    Put(wire, 16 + 512, "00000004");   // the unswapped tail of block 0
    Put(wire, 5300, "00000005");       // the unswapped end
    Bytes api(5352, 0xEE);
    ASSERT_EQ(ConvertAbilityType0271(wire.data(), api.data(), 1), 0);
    Bytes want(5352, 0);
    // The wire record has 0 in its size word; the API form gets its own length, 0x14E8 = 5352.
    Put(want, 0, "E8140000");
    Put(want, 8, "00000001");
    Put(want, 16, "02000000");
    Put(want, 16 + 660 + 384, "03000000");
    Put(want, 16 + 512, "00000004");
    Put(want, 5300, "00000005");
    EXPECT_EQ(api, want) << FirstDifference(api, want);
}

TEST_F(ExportRecords, RemoteControlAndDiscoveryUpdateRequests) {
    // The wire form is longer, 272 bytes against 144. The four u32 values are swapped in place,
    // and the extra bytes from 144 on must be zero.
    Bytes control(144, 0), controlWire(272, 0xEE);
    PutLE32(control, 0, 1);
    PutText(control, 4, "name");
    PutLE32(control, 36, 2);
    PutLE32(control, 72, 3);
    PutLE32(control, 76, 4);
    memset(control.data() + 80, 0x66, 64);
    ASSERT_EQ(ConvertControlRecord6144(controlWire.data(), control.data(), 0), 0);
    Bytes wantControl(272, 0);
    Put(wantControl, 0, "00000001");
    PutText(wantControl, 4, "name");
    Put(wantControl, 36, "00000002");
    Put(wantControl, 72, "00000003 00000004");
    memset(wantControl.data() + 80, 0x66, 64);
    EXPECT_EQ(controlWire, wantControl) << FirstDifference(controlWire, wantControl);
    Bytes same = controlWire;
    EXPECT_EQ(ConvertControlRecord6144(same.data(), control.data(), 1), 0);
    EXPECT_EQ(same, controlWire) << "a get does nothing";

    // A 12-character text: its 16-character encoding fills W 0-15 exactly.
    Bytes entry(956, 0), request(104, 0);
    PutText(entry, 0, "abcdefghijkl");
    PutText(entry, 16, "10.0.0.1");
    PutText(entry, 32, "::");
    PutLE16(entry, 160, 8000);
    ASSERT_EQ(ConvertMirnUpdateHostToNet(request.data(), entry.data(), 0), 0);
    Bytes want(104, 0);
    // This is the Base64 form of the text, which makes 4 characters of every 3: 12 become 16,
    // leaving no room for a terminator in the 16 bytes.
    PutText(want, 0, "YWJjZGVmZ2hpamts");
    Put(want, 16, "0100000A");
    Put(want, 40, "1F40");
    EXPECT_EQ(request, want) << FirstDifference(request, want);
    // A longer text keeps the first 16 characters of its encoding.
    PutText(entry, 0, "abcdefghijklmnop");
    ASSERT_EQ(ConvertMirnUpdateHostToNet(request.data(), entry.data(), 0), 0);
    EXPECT_EQ(std::string(request.begin(), request.begin() + 16), "YWJjZGVmZ2hpamts");
    EXPECT_EQ(ConvertMirnUpdateHostToNet(request.data(), entry.data(), 1), -1);
}

}  // namespace
