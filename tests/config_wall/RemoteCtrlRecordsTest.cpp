// The remote-control records (video-wall control, recorder controls), the
// stream-information record and the records of commands 1102-1107, against
// literal device and application bytes; the two remote-control lookups and
// converter steps.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "WallFixture.h"
#include "config/ConfigTestUtil.h"
#include "module/config/ConvertRemoteCtrlCfg.h"

namespace {

using configtest::Bytes;
using configtest::LastError;
using walltest::ByKind;
using walltest::Case;
using walltest::H;
using walltest::Rec;
using walltest::T;
using walltest::Ways;

// Checks the remote-control, stream-information and 4217/4218 records against literal bytes, then
// their error codes, then the path a command takes through lookup and conversion. A lookup turns a
// command into a device command and two buffer sizes; the converter step then reads the same
// parameter block, with struTempBuf as the device side and struSdkBuf as the application side.
// Failures show as -1 with the code in the last error, which the tests read straight after the
// call.
TEST(RemoteCtrlRecords, LiteralRecords) {
    // Size words are part of the literals: 0x4C is 76, and the 40-byte controls use a 16-bit size,
    // 0x0028. In 4218 two 16-bit thousandths become two 4-byte floats, 0x01F4 = 500 giving 0.5, so
    // the application record is four bytes longer and its texts move from 10 to 14 and from 42 to
    // 46. The EE and FF bytes on the application side must not reach the device.
    const Case cases[] = {
        {"ConvertCtrlRecord76", ByKind(cfg::kCtrlRecord76Kind),
         Rec(76, {H(0, "0000004C"), T(4, "wall-control"), H(36, "0102 03"), H(40, "04050607")}),
         Rec(76, {H(0, "4C000000"), T(4, "wall-control"), H(36, "0201 03"), H(40, "07060504")}), Ways::Both},
        {"ConvertXvrCtrl40", ByKind(cfg::kXvrCtrl40Kind), Rec(40, {H(0, "0028"), H(4, "00000005")}),
         Rec(40, {H(0, "2800"), H(4, "05000000")}), Ways::Both},
        {"ConvertXvrCtrl40Ex", ByKind(cfg::kXvrCtrl40ExKind), Rec(40, {H(0, "0028"), H(4, "00000005 09")}),
         Rec(40, {H(0, "2800"), H(4, "05000000 09")}), Ways::Both},
        // Three big-endian words and twelve zero bytes, whatever the caller left there.
        {"ConvertXvrCtrl24", ByKind(cfg::kXvrCtrl24Kind), Rec(24, {H(0, "00000001 00000002 00000003")}),
         Rec(24, {H(0, "01000000 02000000 03000000 FFFFFFFF FFFFFFFF FFFFFFFF")}), Ways::Set},
        {"ConvertXvrCtrl272HostToNet", ByKind(cfg::kXvrCtrl272Kind),
         Rec(272, {H(0, "00000001"), T(4, "thirty-two bytes"), H(36, "00000002"), H(72, "00000003 00000004"),
                   T(80, "sixty-four bytes")}),
         Rec(272, {H(0, "01000000"), T(4, "thirty-two bytes"), H(36, "02000000"), H(40, "EEEE"),
                   H(72, "03000000 04000000"), T(80, "sixty-four bytes")}),
         Ways::Set},
        {"ConvertStreamInfo", ByKind(cfg::kStreamInfoKind), Rec(72, {H(0, "00000048"), T(4, "stream-1"), H(36, "00000003")}),
         Rec(72, {H(0, "48000000"), T(4, "stream-1"), H(36, "03000000")}), Ways::Both},
        {"ConvertCfg4217", ByKind(cfg::kCfg4217Kind),
         Rec(48, {H(0, "00000030 01020304 00000005 00000006"), T(16, "name-4217")}),
         Rec(48, {H(0, "30000000 01020304 05000000 06000000"), T(16, "name-4217")}), Ways::Both},
        // The point: 500 and 1000 thousandths, 0.5 and 1.0.
        {"ConvertCfg4218", ByKind(cfg::kCfg4218Kind),
         Rec(72, {H(0, "00000048 01F403E8 0708"), T(10, "text-4218"), T(42, "tail-4218")}),
         Rec(76, {H(0, "4C000000 0000003F 0000803F 0708"), T(14, "text-4218"), T(46, "tail-4218")}), Ways::Both},
    };
    for (const Case &c : cases) walltest::Run(c);
}

TEST(RemoteCtrlRecords, SizeFieldsAndNullRecords) {
    std::string why;
    EXPECT_TRUE(cfg::ValidateRemoteCtrlKinds(&why)) << why;
    // A 16-bit size of 36 on the application side: 17; on the device side: 6.
    Bytes api = Rec(40, {H(0, "2400"), H(4, "05000000")}), wire(40, 0xEE);
    // Direction 0 sends, so the application record is the source and its size is the one checked.
    EXPECT_EQ(cfg::ConvertXvrCtrlParam(6015, wire.data(), 40, api.data(), 40, 0, 0), -1);
    EXPECT_EQ(LastError(), 17);
    wire = Rec(40, {H(0, "0024")});
    // The application record still holds its bad size of 36, yet the code is 6: a get looks at the
    // device record's size.
    EXPECT_EQ(ByKind(cfg::kXvrCtrl40Kind)(wire, api, 1), -1);
    EXPECT_EQ(LastError(), 6);
    // The 76-byte record reports a wrong size on either side as 6.
    Bytes ctrl(76, 0), ctrlApi(76, 0);
    // Sending would give 17 for most records here; this one answers 6 in the same direction.
    EXPECT_EQ(ByKind(cfg::kCtrlRecord76Kind)(ctrl, ctrlApi, 0), -1);
    EXPECT_EQ(LastError(), 6);
    // Records 4217/4218 check both sizes.
    Bytes w48(48, 0), a48(48, 0), w72(72, 0), a76(76, 0);
    EXPECT_EQ(cfg::ConvertCfg4217(w48.data(), 48, a48.data(), 48, 1), -1);
    EXPECT_EQ(LastError(), 6);
    EXPECT_EQ(cfg::ConvertCfg4218(w72.data(), 72, a76.data(), 76, 0), -1);
    EXPECT_EQ(LastError(), 17);
    // The stream-information record checks no size, and refuses null records.
    Bytes info(72, 0), infoApi(72, 0);
    EXPECT_EQ(cfg::ConvertStreamInfo(info.data(), infoApi.data(), 1), 0);
    // The source size word was zero, so the 72 in the result comes from the converter and is not a
    // swapped copy.
    EXPECT_EQ(infoApi, Rec(72, {H(0, "48000000")}));
    // The last error is already 17 from the 4218 call, so it is cleared to prove that the null
    // record sets it again.
    SetConfigLastError(0);
    EXPECT_EQ(cfg::ConvertStreamInfo(info.data(), nullptr, 1), -1);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(cfg::ConvertStreamInfo(nullptr, infoApi.data(), 0), -1);
    // The 272-byte record converts nothing device to application.
    Bytes w272(272, 0x11), a272(272, 0x22);
    // A return of 0 does not mean that output was written: the 0x22 fill must survive.
    EXPECT_EQ(cfg::ConvertXvrCtrlParam(6144, w272.data(), 272, a272.data(), 272, 1, 0), 0);
    EXPECT_EQ(a272, Bytes(272, 0x22));
}

TEST(RemoteCtrlRecords, LookupsAndConverterSteps) {
    struct Row {
        uint32_t command;
        bool videoWall;
        uint32_t devCommand;
        uint32_t size;
    } const rows[] = {{1617, true, 0x1119AE, 76},  {6015, false, 0x116130, 40}, {6016, false, 0x116131, 40},
                      {6106, false, 0x11612E, 24}, {6107, false, 0x11612F, 40}, {6144, false, 0x116145, 272}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.command);
        CFG_PARAM p;
        memset(&p, 0, sizeof p);
        p.dwCommand = r.command;
        // Both lookups run on the same block. A lookup answers -2 for a command outside its table
        // and must leave the block alone, otherwise the second call would spoil what the first
        // filled in for 1617. The two buffer sizes agree because these records are equally long on
        // both sides.
        EXPECT_EQ(cfg::LookupVideoWallCtrlCmd(&p), r.videoWall ? 0 : -2);
        EXPECT_EQ(cfg::LookupXvrCtrlCmd(&p), r.videoWall ? -2 : 0);
        EXPECT_EQ(p.dwCommToDVR, r.devCommand);
        EXPECT_EQ(p.struTempBuf.dwBufSize, r.size);
        EXPECT_EQ(p.struSdkBuf.dwBufSize, r.size);
    }
    CFG_PARAM p;
    memset(&p, 0, sizeof p);
    p.dwCommand = 6015;
    EXPECT_EQ(cfg::ConvertVideoWallCtrlParam(&p), -1) << "another command goes on to the next member";
    // The video-wall control through its step, in the send direction.
    Bytes wire(76, 0xEE), api = Rec(76, {H(0, "4C000000"), H(36, "0201 03")});
    // The block was zeroed above and no direction is set afterwards, which selects sending. Both
    // buffers must be in place before the step runs.
    p.dwCommand = 1617;
    p.struTempBuf = {wire.data(), 76};
    p.struSdkBuf = {api.data(), 76};
    ASSERT_EQ(cfg::ConvertVideoWallCtrlParam(&p), 0);
    EXPECT_EQ(wire, Rec(76, {H(0, "0000004C"), H(36, "0102 03")}));
    // 6106: three big-endian words and twelve zero bytes.
    Bytes w24(24, 0xEE), a24 = Rec(24, {H(0, "01000000 02000000 03000000 FFFF")});
    // The 0xEE fill and the FFFF after the third word show that the last twelve bytes are written
    // as zeros, neither left alone nor copied.
    ASSERT_EQ(cfg::ConvertXvrCtrlParam(6106, w24.data(), 24, a24.data(), 24, 0, 0), 0);
    EXPECT_EQ(w24, Rec(24, {H(0, "00000001 00000002 00000003")}));
    // This converter refuses the video-wall command with -1, where the lookup answers -2.
    EXPECT_EQ(cfg::ConvertXvrCtrlParam(1617, w24.data(), 24, a24.data(), 24, 0, 0), -1);
}

}  // namespace
