// The records that only arrive in alarm datagrams: each converter against its
// literal fixture, the records it refuses (with the error it leaves), and the
// mobile data record's pointer into the device bytes.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>

#include "alarm/DatagramRecordFixtures.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/alarm/AlarmRecordsDatagram.h"

namespace {

using namespace alarmrec;
using alarmfix::Build;

int32_t LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

TEST(DatagramRecords, EachRecordConvertsToItsFixture) {
    // The fixtures drive the test: each one names its datagram type, through which the converter
    // is looked up, and gives the literal bytes before and after conversion.
    for (const alarmfix::RecordFixture &f : alarmfix::DatagramRecordFixtures()) {
        SCOPED_TRACE(f.name);
        const AlarmTypeRow *row = FindDatagramRecordRow(f.datagramType);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->command, f.command);
        EXPECT_EQ(row->apiSize, f.apiSize);
        EXPECT_FALSE(row->deliverOnFailure) << "a record that does not convert is dropped";
        const std::vector<uint8_t> wire = Build(f.wireSize, f.wire);
        // Zeroed beforehand and compared in full, so a byte that the converter writes outside the
        // expected fields fails the case as well.
        std::vector<uint8_t> api(f.apiSize, 0);
        ASSERT_EQ(row->convert(wire.data(), wire.size(), api.data(), api.size()), 0) << LastError();
        EXPECT_EQ(api, Build(f.apiSize, f.api));
    }
    EXPECT_EQ(FindDatagramRecordRow(141), nullptr) << "the data record is delivered with its block, not by a row";
    EXPECT_EQ(FindDatagramRecordRow(38), nullptr);
}

TEST(DatagramRecords, RefusedRecords) {
    using Fn = std::function<int32_t(const std::vector<uint8_t> &, std::vector<uint8_t> &)>;
    const Fn snapStat = [](const std::vector<uint8_t> &w, std::vector<uint8_t> &a) {
        return ConvertSnapStatResult(w.data(), w.size(), a.data(), a.size());
    };
    const Fn traffic = [](const std::vector<uint8_t> &w, std::vector<uint8_t> &a) {
        return ConvertInterComm5069NetToHost(w.data(), w.size(), a.data(), a.size());
    };
    const Fn mobileV30 = [](const std::vector<uint8_t> &w, std::vector<uint8_t> &a) {
        return ConvertMobileAlarmInfoV30Dg(w.data(), w.size(), a.data(), a.size());
    };
    // This converter fills a typed record, not a byte buffer, so the output argument is ignored
    // and only the result and the error count here.
    const Fn mobileData = [](const std::vector<uint8_t> &w, std::vector<uint8_t> &) {
        ApiMobileDataRecord r;
        return ConvertMobileDataRecord(w.data(), w.size(), &r);
    };
    const auto &fx = alarmfix::DatagramRecordFixtures();
    // Takes the message by value, so the shared base messages stay unchanged from one case to the
    // next. The patch overwrites bytes in place and must fit inside the message.
    auto with = [](std::vector<uint8_t> w, uint32_t at, std::initializer_list<uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), w.begin() + at);
        return w;
    };
    auto cut = [](std::vector<uint8_t> w, size_t n) {
        w.resize(n);
        return w;
    };
    // The positions rely on the order of the fixture list: statistics first, then traffic, then
    // mobile V30. Reordering that list would feed the cases below the wrong records.
    const std::vector<uint8_t> stat = Build(fx[0].wireSize, fx[0].wire);
    const std::vector<uint8_t> traf = Build(fx[1].wireSize, fx[1].wire);
    const std::vector<uint8_t> v30 = Build(fx[2].wireSize, fx[2].wire);
    const std::vector<uint8_t> data = Build(alarmfix::kMobileDataWireSize, alarmfix::MobileDataWire());
    struct Case {
        const char *what;
        Fn convert;
        std::vector<uint8_t> wire;
        int32_t error;
    };
    // Words are big-endian: 0x01 0x63 is 355 and 0x0E 0x7F is 3711, each one below the accepted
    // size. In the V30 case with 33 text bytes the message is cut to 108 bytes, so byte 107, the
    // text length, is its last. Error 17 instead of 6 shows that the limit on the text is checked
    // before the missing text is noticed. A mobile data block that runs past the message has its
    // own error, 11.
    const Case cases[] = {
        {"statistics with size word 355", snapStat, with(stat, 2, {0x01, 0x63}), 6},
        {"statistics one byte short", snapStat, cut(stat, 355), 6},
        {"traffic record with size word 3711", traffic, with(traf, 2, {0x0E, 0x7F}), 6},
        {"traffic record one byte short", traffic, cut(traf, 3711), 6},
        {"mobile V30 whose length word misses the text", mobileV30, with(v30, 0, {0x00, 0x6E}), 6},
        {"mobile V30 with a text of 33 bytes", mobileV30, with(with(cut(v30, 108), 2, {0}), 107, {33}), 17},
        {"mobile V30 whose text runs past", mobileV30, cut(v30, 110), 6},
        {"mobile V30 head cut", mobileV30, cut(v30, 107), 6},
        {"mobile data head cut", mobileData, cut(data, 75), 6},
        {"mobile data with a text of 33 bytes", mobileData, with(data, 75, {33}), 17},
        {"mobile data whose block runs past", mobileData, with(data, 43, {5}), 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so an error left by the case before cannot pass for this one's.
        GetGlobalCtrl()->SetLastError(0);
        std::vector<uint8_t> api(4096, 0);
        EXPECT_EQ(c.convert(c.wire, api), -1);
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST(DatagramRecords, MobileDataRecordPointsAtItsBlock) {
    const std::vector<uint8_t> wire = Build(alarmfix::kMobileDataWireSize, alarmfix::MobileDataWire());
    ApiMobileDataRecord r;
    // The filler makes any byte that the converter leaves unwritten show up as 0xEE in the
    // comparison below.
    memset(&r, 0xEE, sizeof r);
    ASSERT_EQ(ConvertMobileDataRecord(wire.data(), wire.size(), &r), 0);
    // The fixture's size and pointer offset are confirmed against the real struct first, because
    // the byte comparison below relies on both.
    ASSERT_EQ(sizeof r, alarmfix::kMobileDataApiSize);
    ASSERT_EQ(offsetof(ApiMobileDataRecord, data), alarmfix::kMobileDataPointerAt);
    std::vector<uint8_t> bytes(sizeof r);
    memcpy(bytes.data(), &r, sizeof r);
    // The address differs from run to run, so it is blanked in the copy and checked separately
    // against the wire buffer.
    memset(bytes.data() + alarmfix::kMobileDataPointerAt, 0, sizeof(void *));
    EXPECT_EQ(bytes, Build(alarmfix::kMobileDataApiSize, alarmfix::MobileDataApi()));
    // The record borrows the device bytes and does not copy them, so r.data is valid only as long
    // as wire is.
    EXPECT_EQ(r.data, wire.data() + alarmfix::kMobileDataAt);

    // No data: a null pointer, and a message that ends after the text is whole.
    std::vector<uint8_t> none = wire;
    // Cut exactly where the block would begin. Byte 43 has to become 0 as well, since a block
    // length that is still set would run past the shortened message and be refused with 11.
    none.resize(alarmfix::kMobileDataAt);
    none[43] = 0;
    // The same record is used again with the pointer from the first conversion still in it, so the
    // null below must have been written by this call.
    ASSERT_EQ(ConvertMobileDataRecord(none.data(), none.size(), &r), 0);
    EXPECT_EQ(r.dataLength, 0u);
    EXPECT_EQ(r.data, nullptr);
}

}  // namespace
