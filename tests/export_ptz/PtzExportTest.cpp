// The PTZ exports against a simulated device: the command bodies on the wire
// for every form by user id, cruise packing by device version, the protocol
// list (device answer, built-in list, bad lengths), argument and handle
// errors, and device refusals.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "Brevant.h"
#include "LoginTestUtil.h"

namespace {

using devsim::LoginConfig;
using devsim::Request;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

// The exports are called with a user id from LoginTo, and the requests the simulated device
// recorded are then read back. A form is judged by what went out on the wire as well as by its
// return value and last error.
class PtzExportTest : public logintest::LoginTest {
protected:
    // The device has to run before the login can reach it, so the order here matters. A failed
    // login comes back as a negative id, which the callers assert on before using it.
    LONG LoginTo(const LoginConfig &config = LoginConfig()) {
        StartDevice(config);
        return LoginAdmin();
    }
    // Counts only PTZ traffic, so the requests of the login itself do not disturb a check for
    // zero. The mask drops the low byte: 0x30210 and 0x30290 both become 0x30200. The raw-bytes
    // command 0x30601 and the protocol list 0x111080 lie outside that range and are named
    // separately.
    size_t PtzRequestCount() const {
        size_t n = 0;
        for (const Request &r : Requests())
            n += (r.command & 0xFFFF00) == 0x30200 || r.command == 0x30601 || r.command == 0x111080 ? 1 : 0;
        return n;
    }
};

// The whole table runs on one login, so a case must neither depend on nor disturb the requests of
// an earlier one. The first body word is the channel, except for the raw protocol bytes, where the
// channel comes second.
TEST_F(PtzExportTest, EveryFormByUserIdSendsItsBody) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    // The cast is needed because 0xA0 does not fit a signed char, and brace initialisation refuses
    // a narrowing constant. The bit pattern is kept and goes out as A0.
    char trans[3] = {(char)0xA0, 0x01, 0x02};
    // Different values in the five fields make a swapped field visible on the wire: 300 becomes
    // 0000012C and 400 becomes 00000190.
    NET_VIG_PTZ_ZOOM_RECT rect = {10, 20, 300, 400, 1};
    // Only a destination for the cruise query; its contents are not examined here, so it needs no
    // initial value.
    BYTE cruiseRecord[128];
    struct Case {
        const char *name;
        // One signature serves every form, and a lambda ignores the arguments it has no use for.
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer; buffers of the test therefore have to come in as parameters.
        BOOL (*call)(LONG u, char *trans, NET_VIG_PTZ_ZOOM_RECT *rect, BYTE *cruise);
        uint32_t command;
        const char *body;
    };
    // Body words are 32-bit and big-endian, so command 21 is sent as 00000015.
    const Case cases[] = {
        {"control, stop 1 complements", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             // A stop is carried by the command word itself and not by a separate field: 21 is
             // 0x00000015, and its complement is 0xFFFFFFEA.
             return NET_VIG_PTZControl_Other(id, 1, 21, 1); }, 0x30200, "00000001 FFFFFFEA"},
        {"control, stop 2 complements too", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_PTZControl_Other(id, 1, 21, 2); }, 0x30200, "00000001 FFFFFFEA"},
        {"control, start", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_PTZControl_Other(id, 2, 21, 0); }, 0x30200, "00000002 00000015"},
        {"control with speed", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             // The speed follows as a third word under a command of its own, 0x30203. A stop
             // complements only the command word and leaves the 7 as it is, as the next case
             // shows.
             return NET_VIG_PTZControlWithSpeed_Other(id, 1, 21, 0, 7); }, 0x30203, "00000001 00000015 00000007"},
        {"control with speed, stop", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_PTZControlWithSpeed_Other(id, 1, 21, 1, 7); }, 0x30203, "00000001 FFFFFFEA 00000007"},
        {"preset", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_PTZPreset_Other(id, 3, 8, 17); }, 0x30200, "00000003 00000008 00000011"},
        {"cruise on a 3.0 device: unchanged", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             // The last word packs three values: route in the top byte, point in the next, value
             // in the low 16 bits. Route 1, point 1 and value 5 give 01010005.
             return NET_VIG_PTZCruise_Other(id, 1, 30, 1, 1, 5); }, 0x30200, "00000001 0000001E 01010005"},
        {"track", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_PTZTrack_Other(id, 1, 35); }, 0x30200, "00000001 00000023"},
        {"raw protocol bytes", [](LONG id, char *t, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             // The first word is 2 both for three bytes and for none, so it is no length. The raw
             // bytes follow the two words without padding, which makes this body 11 bytes long.
             return NET_VIG_TransPTZ_Other(id, 1, t, 3); }, 0x30601, "00000002 00000001 A00102"},
        {"raw protocol bytes, length 0: header only", [](LONG id, char *t, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_TransPTZ_Other(id, 4, t, 0); }, 0x30601, "00000002 00000004"},
        {"control query", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *) {
             return NET_VIG_GetPTZCtrl_Other(id, 5); }, 0x30201, "00000005"},
        {"zoom to rectangle", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *r, BYTE *) {
             return NET_VIG_PTZSelZoomIn_EX(id, 1, r); }, 0x30290,
         "00000001 0000000A 00000014 0000012C 00000190 00000001"},
        {"cruise query", [](LONG id, char *, NET_VIG_PTZ_ZOOM_RECT *, BYTE *c) {
             return NET_VIG_GetPTZCruise(id, 1, 2, c); }, 0x30210, "00000001 00000002"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share command 0x30200, so the number of requests is compared with the
        // count before the call and not with a fixed number.
        const size_t before = Sent(c.command).size();
        NET_VIG_GetPTZProtocol(u, nullptr);  // leaves error 17: the success below must clear it
        EXPECT_EQ(c.call(u, trans, &rect, cruiseRecord), TRUE) << "error " << LastError();
        EXPECT_EQ(LastError(), 0);
        std::vector<Request> sent = Sent(c.command);
        // Exactly one new request rules out a repeated send, and it guarantees that back() below
        // is the request of this case.
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back().content, Hex(c.body));
    }
}

TEST_F(PtzExportTest, CruiseBelowVersion3LowersRoutePointAndValueOfCommand30) {
    LoginConfig config;
    // The highest version value for which this file expects the older packing. It has to be set
    // before the login, because the device is started with this configuration.
    config.deviceVersion = 0x0300209B;
    const LONG u = LoginTo(config);
    ASSERT_GE(u, 0);
    // For command 30 the three parts each drop by one: route 1 to 0, point 1 to 0 and value 5 to
    // 4, which packs to 00000004.
    ASSERT_EQ(NET_VIG_PTZCruise_Other(u, 1, 30, 1, 1, 5), TRUE) << LastError();
    // For command 31 only route and point drop: 3 to 2 and 2 to 1, while the value stays 5. The
    // packed word is 02010005. Unequal route and point also show which byte belongs to which.
    ASSERT_EQ(NET_VIG_PTZCruise_Other(u, 1, 31, 3, 2, 5), TRUE) << LastError();
    std::vector<Request> sent = Sent(0x30200);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].content, Hex("00000001 0000001E 00000004"));
    EXPECT_EQ(sent[1].content, Hex("00000001 0000001F 02010005"));
}

TEST_F(PtzExportTest, CruiseQueryCopiesTheReplyUnchanged) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // Ten bytes against a buffer of 128 show that a short reply is accepted and that only its own
    // length is copied.
    reply.content = Hex("0102030405060708090A");
    m_sim->SetReply(0x30210, reply);
    BYTE record[128];
    // The fill value does not occur in the reply, so a byte that was cleared or overwritten past
    // the tenth can be told from one left alone.
    memset(record, 0xEE, sizeof(record));
    ASSERT_EQ(NET_VIG_GetPTZCruise(u, 2, 1, record), TRUE) << LastError();
    EXPECT_EQ(Bytes(record, record + 10), Hex("0102030405060708090A"));
    EXPECT_EQ(record[10], 0xEE) << "bytes the device did not send stay as they were";
}

TEST_F(PtzExportTest, ProtocolListFromTheDevice) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    // The device's list is a 4-byte first field, 200 entries of 20 bytes and a 4-byte count: 4 +
    // 4000 + 4 = 4008. An entry is a 4-byte type followed by a 16-byte name.
    Bytes content(4008, 0);
    const Bytes head = Hex("00000FA8" "00000005" "50524F544F5F4100000000000000000000");  // 4008; type 5 "PROTO_A"
    // The first 24 bytes hold the first field (4), the type of entry 0 (4) and its name (16). The
    // copy stops there so that entry 1 stays zero.
    std::copy(head.begin(), head.begin() + 24, content.begin());
    const Bytes last = Hex("01020304" "4142434445464748494A4B4C4D4E4F50");  // entry 199: 16 letters, no zero
    // Entry 199 starts at 4 + 199 * 20 = 3984 and ends at 4004, right where the count begins. An
    // error in the entry size or in the number of entries would show up here.
    std::copy(last.begin(), last.end(), content.begin() + 4 + 199 * 20);
    const Bytes count = Hex("00000002");
    std::copy(count.begin(), count.end(), content.begin() + 4004);
    devsim::Reply reply;
    reply.content = content;
    m_sim->SetReply(0x111080, reply);

    NET_VIG_PTZ_PROTOCOL_LIST list;
    // A non-zero fill exposes any field the call leaves unwritten; entry 1 below must read 0 and
    // not 0xCCCCCCCC.
    memset(&list, 0xCC, sizeof(list));
    ASSERT_EQ(NET_VIG_GetPTZProtocol(u, &list), TRUE) << LastError();
    EXPECT_EQ(LastError(), 0);
    // The application's structure has its own size, 4016, which is not the 4008 the device put in
    // its first field.
    EXPECT_EQ(list.dwSize, 4016u);
    EXPECT_EQ(list.struEntries[0].dwType, 5u);
    // Both strings are built with an explicit length of 16, so the zeros after the name are
    // compared too. A plain C-string comparison would stop at the first one.
    EXPECT_EQ(std::string(list.struEntries[0].sName, 16), std::string("PROTO_A\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(list.struEntries[1].dwType, 0u);
    // Entry 199 is filled although the count says 2: the conversion covers the full table and does
    // not stop at the count.
    EXPECT_EQ(list.struEntries[199].dwType, 0x01020304u);
    // This name uses all 16 bytes and has no terminator, so it must be read with a length.
    EXPECT_EQ(std::string(list.struEntries[199].sName, 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(list.dwCount, 2u);
    std::vector<Request> sent = Sent(0x111080);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].content.empty());
}

TEST_F(PtzExportTest, ProtocolListBuiltInWhenTheDeviceDoesNotSupportIt) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply reply;
    // For this query the refusal is not passed on as an error. The caller gets TRUE and a list
    // that did not come from the device.
    reply.status = 13;  // not supported
    m_sim->SetReply(0x111080, reply);
    NET_VIG_PTZ_PROTOCOL_LIST list;
    memset(&list, 0xCC, sizeof(list));
    NET_VIG_GetPTZProtocol(u, nullptr);  // leaves error 17: the success below must clear it
    ASSERT_EQ(NET_VIG_GetPTZProtocol(u, &list), TRUE) << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(list.dwSize, 4016u);
    // In the entries checked here the type equals the index, from 0 to 102, which gives 103
    // entries.
    EXPECT_EQ(list.dwCount, 103u);
    EXPECT_EQ(list.struEntries[8].dwType, 8u);
    EXPECT_EQ(std::string(list.struEntries[8].sName, 16), std::string("PELCO_D\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(list.struEntries[0].dwType, 0u);
    EXPECT_STREQ(list.struEntries[0].sName, "YOULI");
    EXPECT_EQ(list.struEntries[102].dwType, 102u);
    EXPECT_STREQ(list.struEntries[102].sName, "I3_Z2200");
    // The name has 13 characters, so three zeros fill the field. The fixed-length comparison
    // proves that the 0xCC fill is gone from there.
    EXPECT_EQ(std::string(list.struEntries[71].sName, 16), std::string("KLT_NVD2200PS\0\0\0", 16));
}

// Both conditions must hold: the reply is 4008 bytes long, and its first field, read as
// big-endian, says 4008. Each case breaks at least one of them.
TEST_F(PtzExportTest, ProtocolListOfTheWrongLengthOrFirstFieldIsError6) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    struct Case {
        const char *name;
        size_t length;
        const char *first;
    };
    // In the first case the field agrees with the length (0xFA0 is 4000), yet the reply is
    // refused, so agreement alone is not enough. The last case holds the right number in the wrong
    // byte order.
    const Case cases[] = {
        {"4000 bytes", 4000, "00000FA0"},
        {"4012 bytes with first field 4008", 4012, "00000FA8"},
        {"4008 bytes with first field 4000", 4008, "00000FA0"},
        {"4008 bytes with first field little-endian", 4008, "A80F0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes content(c.length, 0);
        const Bytes first = Hex(c.first);
        std::copy(first.begin(), first.end(), content.begin());
        devsim::Reply reply;
        reply.content = content;
        // Setting the reply again replaces the one of the previous case, so a single login serves
        // the whole table.
        m_sim->SetReply(0x111080, reply);
        NET_VIG_PTZ_PROTOCOL_LIST list;
        EXPECT_EQ(NET_VIG_GetPTZProtocol(u, &list), FALSE);
        EXPECT_EQ(LastError(), 6);
    }
}

TEST_F(PtzExportTest, DeviceRefusalsPassThrough) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    devsim::Reply refused;
    // Status 13 from the device becomes last error 23 in the library for these commands. Only the
    // protocol list treats the same status as a reason to succeed.
    refused.status = 13;
    m_sim->SetReply(0x30200, refused);
    m_sim->SetReply(0x30201, refused);
    EXPECT_EQ(NET_VIG_PTZControl_Other(u, 1, 21, 0), FALSE);
    EXPECT_EQ(LastError(), 23);
    EXPECT_EQ(NET_VIG_GetPTZCtrl_Other(u, 1), FALSE) << "no control when the device refuses";
    EXPECT_EQ(LastError(), 23);
}

TEST_F(PtzExportTest, ArgumentAndUserErrorsSendNothing) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    NET_VIG_PTZ_ZOOM_RECT rect = {};
    // A valid byte lets the raw-bytes call below get past its pointer check, so that the user id
    // is the only thing wrong with it.
    char byte = 1;
    EXPECT_EQ(NET_VIG_TransPTZ_Other(u, 1, nullptr, 4), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_PTZSelZoomIn_EX(u, 1, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetPTZProtocol(u, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_GetPTZCruise(u, 1, 1, nullptr), FALSE);
    EXPECT_EQ(LastError(), 17);
    // Ids outside the valid range, such as -1 and 2048, are argument errors and give 17. An id in
    // range that belongs to no login gives 47, as the call with u + 1 shows.
    EXPECT_EQ(NET_VIG_PTZControl_Other(-1, 1, 21, 0), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_PTZSelZoomIn_EX(2048, 1, &rect), FALSE);
    EXPECT_EQ(LastError(), 17);
    EXPECT_EQ(NET_VIG_TransPTZ_Other(u + 1, 1, &byte, 1), FALSE);
    EXPECT_EQ(LastError(), 47);
    // Checked once at the end over the whole PTZ range, so a request sent by any call above would
    // be noticed here.
    EXPECT_EQ(PtzRequestCount(), 0u);
}

TEST_F(PtzExportTest, HandleFormsWithoutARunningLiveViewSendNothing) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    char byte = 1;
    NET_VIG_PTZ_ZOOM_RECT rect = {};
    struct Case {
        const char *name;
        // These forms take a live-view handle in place of a user id and channel; byte and
        // rectangle are valid, leaving the handle as the only cause of failure.
        BOOL (*call)(LONG handle, char *bytes, NET_VIG_PTZ_ZOOM_RECT *rect);
    };
    const Case cases[] = {
        {"PTZControl", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZControl(h, 21, 0); }},
        {"PTZControlWithSpeed",
         [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZControlWithSpeed(h, 21, 0, 3); }},
        {"PTZPreset", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZPreset(h, 8, 1); }},
        {"PTZCruise", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZCruise(h, 30, 1, 1, 5); }},
        {"PTZTrack", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZTrack(h, 35); }},
        {"TransPTZ", [](LONG h, char *b, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_TransPTZ(h, b, 1); }},
        {"GetPTZCtrl", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_GetPTZCtrl(h); }},
        {"PTZSelZoomIn", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *r) { return NET_VIG_PTZSelZoomIn(h, r); }},
        {"PTZControl_EX", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZControl_EX(h, 21, 1); }},
        {"PTZControlWithSpeed_EX",
         [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZControlWithSpeed_EX(h, 21, 0, 3); }},
        {"PTZPreset_EX", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZPreset_EX(h, 8, 1); }},
        {"PTZCruise_EX",
         [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZCruise_EX(h, 30, 1, 1, 5); }},
        {"PTZTrack_EX", [](LONG h, char *, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_PTZTrack_EX(h, 35); }},
        {"TransPTZ_EX", [](LONG h, char *b, NET_VIG_PTZ_ZOOM_RECT *) { return NET_VIG_TransPTZ_EX(h, b, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Handle 3 is a plausible handle, but no live view was started, so every form gives 12.
        EXPECT_EQ(c.call(3, &byte, &rect), FALSE);
        EXPECT_EQ(LastError(), 12) << "no live view with this handle";
        // For 512 either code is accepted: a form may reject the number itself (17) or find no
        // live view for it (12). The return value must be FALSE in both cases.
        EXPECT_EQ(c.call(512, &byte, &rect), FALSE);
        EXPECT_TRUE(LastError() == 12 || LastError() == 17) << LastError();
    }
    EXPECT_EQ(PtzRequestCount(), 0u);
}

TEST_F(PtzExportTest, LiveLinkFormsCheckTheirArgumentsFirst) {
    // No device is started and nobody logs in. Handle 3 has no live view in any of these calls, so
    // an answer of 17 proves that the arguments were looked at before the handle.
    char byte = 1;
    // The forms by user id take 2 as a stop as well; this one accepts it neither as a stop nor as
    // a start.
    EXPECT_EQ(NET_VIG_PTZControl_EX(3, 21, 2), FALSE);
    EXPECT_EQ(LastError(), 17) << "stop flag 2 is refused on the live link";
    EXPECT_EQ(NET_VIG_TransPTZ_EX(3, nullptr, 1), FALSE);
    EXPECT_EQ(LastError(), 17);
    // With valid arguments the same call gets as far as the handle and gives 12, which shows that
    // the 17 above came from the null pointer.
    EXPECT_EQ(NET_VIG_TransPTZ_EX(3, &byte, 1), FALSE);
    EXPECT_EQ(LastError(), 12);
}

}  // namespace
